/*
 * Creates a configured dataset for scripts and lets them load TX2 text through the steps inherited
 * from the base.
 */
#include "xsd/zelPsXsdDataset.h"

#include <memory>

#include "errors/zelException.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix::ps {

TzelPsXSDDataset* TzelPsXSDDataset::Criar2(TComponent* AOwner, const std::string& aMappingFile,
                                           const std::string& aConfigSection, bool ACreateDatasets) {
  // Checked before anything is created: a missing file raises here, while an empty name passes.
  CheckFile(aMappingFile);
  auto dataset = std::make_unique<TzelPsXSDDataset>(AOwner);
  dataset->configure(aMappingFile, aConfigSection, ACreateDatasets);
  return dataset.release();
}

void TzelPsXSDDataset::LoadFromTx2Content(const std::string& aTx2Content) {
  if (aTx2Content.empty()) throw EzelXSDException(xsdmsg::kTx2ContentEmpty);
  loadContent(ftTx2, aTx2Content);
}

}  // namespace quorvix::ps
