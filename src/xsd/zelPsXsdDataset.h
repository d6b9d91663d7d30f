#pragma once
// The configured dataset as scripts are given it: the same class with one
// more operation, loading TX2 text. Scripts know it as TzelXSDDataset.

#include <string>

#include "xsd/zelXsdDataset.h"

namespace quorvix::ps {

// Keeps its base's class name (no QUORVIX_CLASS of its own): ClassName and
// InheritsFrom answer TzelXSDDataset, the name scripts use.
class TzelPsXSDDataset : public TzelXSDDataset {
public:
  explicit TzelPsXSDDataset(TComponent* owner = nullptr) : TzelXSDDataset(owner) {}

  // As the base's Criar2, creating this class.
  static TzelPsXSDDataset* Criar2(TComponent* AOwner, const std::string& aMappingFile,
                                  const std::string& aConfigSection, bool ACreateDatasets);

  // Fills the tables from TX2 text; EzelXSDException "Conteúdo TX2 não
  // informado." for an empty text. A file loaded before is not read again.
  virtual void LoadFromTx2Content(const std::string& aTx2Content);
};

}  // namespace quorvix::ps
