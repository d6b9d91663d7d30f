// The converter base: construction, the choice of a converter and the checks
// of the generator's tables.

#include "xsd/zelXsdConverters.h"

#include "errors/zelException.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"
#include "xsd/zelXsdConstants.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

TzelConvertFactory::TzelConvertFactory(TzelCustomXsdDataset* aCustomXsdDataset)
    : FMappingFile(std::make_unique<TzelMappingFile>()),
      FCommands(std::make_unique<TzelXsdStringList>()),
      FFieldNames(std::make_unique<TStringList>()),
      xsdDataset_(aCustomXsdDataset) {}

TzelConvertFactory::~TzelConvertFactory() = default;

std::unique_ptr<TzelConvertFactory> TzelConvertFactory::GetActionFactory(TzelFileType aType,
                                                                         TzelCustomXsdDataset* aCustomXsdDataset) {
  switch (aType) {
    case ftTx2: return std::make_unique<TZelConvertTx2ToDataSet>(aCustomXsdDataset);
    case ftXml: return std::make_unique<TZelConvertXMLToDataSet>(aCustomXsdDataset);
    default: return nullptr;
  }
}

// The mapping is loaded first because both section reads take their lines from it. FCommands and
// FFieldNames are filled together, so after the early return both keep what they held before.
void TzelConvertFactory::ReadMappingCommands() {
  if (!xsdDataset_ || xsdDataset_->MappingFileName().empty()) return;
  FMappingFile->LoadMapping(xsdDataset_->MappingFileName());
  FMappingFile->ReadSectionValues(MAPPING_COMANDOS, *FCommands);
  TZelXSDClientDataSet* main = xsdDataset_->DsPrincipal();
  FMappingFile->ReadSectionValues(main ? main->Name() : std::string(), *FFieldNames);
  // The whole text is lowered, names and values alike, so whatever is compared with these lines
  // must be lowercased too.
  FCommands->SetText(AnsiLowerCase(FCommands->Text()));
  FFieldNames->SetText(AnsiLowerCase(FFieldNames->Text()));
}

// The checks run from general to specific: a generator, a finished generation, at least one table.
// An empty name ends there, so callers can test the tables without asking for a particular one.
void TzelConvertFactory::CheckDataSets(TzelCustomXsdDataset* aXsdDataset, const std::string& aDataSetName) {
  if (!aXsdDataset) throw EzelXSDException(xsdmsg::kNoDataSetList);
  if (!aXsdDataset->DataSetsGerados()) throw EzelXSDException(xsdmsg::kDataSetsNotGenerated);
  if (aXsdDataset->DataSetList().Count() == 0) throw EzelXSDException(xsdmsg::kNoDataSetsInList);
  if (aDataSetName.empty()) return;
  if (aXsdDataset->DataSetList().GetDataSetByName(aDataSetName)) return;
  // The setting is read from the converter's own generator, not from the argument; a converter
  // without one treats an unknown name as an error.
  if (!xsdDataset_ || !xsdDataset_->IgnoreUnknownElements())
    throw EzelXSDException(Format(xsdmsg::kDataSetNotInList, {aDataSetName}));
}

}  // namespace quorvix
