#pragma once
// The configured dataset as scripts are given it: the same class with one
// more operation, loading TX2 text. Scripts know it as TzelXSDDataset.

#include <string>

#include "xsd/zelXsdDataset.h"

namespace quorvix::ps {

class TzelXSDDataset : public ::quorvix::TzelXSDDataset {
  QUORVIX_CLASS(TzelXSDDataset, ::quorvix::TzelXSDDataset)
public:
  explicit TzelXSDDataset(TComponent* owner = nullptr) : ::quorvix::TzelXSDDataset(owner) {}

  // As the base's Criar2, creating this class.
  static TzelXSDDataset* Criar2(TComponent* AOwner, const std::string& aMappingFile,
                                const std::string& aConfigSection, bool ACreateDatasets);

  // Fills the tables from TX2 text; EzelXSDException "Conteúdo TX2 não
  // informado." for an empty text. A file loaded before is not read again.
  virtual void LoadFromTx2Content(const std::string& aTx2Content);
};

}  // namespace quorvix::ps
