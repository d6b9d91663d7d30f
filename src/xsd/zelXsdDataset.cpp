/*
 * Configures a schema-driven table generator from one mapping-file section, fills its tables from
 * TX2 or XML and writes them back as XML. A load records the file type and input, generates the
 * tables if there are none yet, and hands the work to a converter that is made on demand and kept
 * until the file type changes. The row hook installed at construction marks which fields hold
 * text, and AsXML switches it to a cached path for the length of the call.
 */
#include "xsd/zelXsdDataset.h"

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/inifile.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"
#include "utils/zelUtils.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

TzelXSDDataset::TzelXSDDataset(TComponent* owner)
    : TzelCustomXsdDataset(owner), handlers_(std::make_unique<TzelXsdClientDatasetHandlerList>()) {
  SetOnBeforeReadRecord([this](TZelXSDClientDataSet* table) { PrepareRecordForXML(table); });
}

// The converter was created with a pointer to this object, so it goes first, while the handlers
// and the inherited tables still exist.
TzelXSDDataset::~TzelXSDDataset() {
  converter_.reset();
  handlers_.reset();
}

TzelXSDDataset* TzelXSDDataset::Criar2(TComponent* AOwner, const std::string& aMappingFile,
                                       const std::string& aConfigSection, bool ACreateDatasets) {
  CheckFile(aMappingFile);
  // Held by unique_ptr until configure succeeds, so a failure while reading the section or
  // generating tables frees the half-configured object.
  auto dataset = std::make_unique<TzelXSDDataset>(AOwner);
  dataset->configure(aMappingFile, aConfigSection, ACreateDatasets);
  return dataset.release();
}

void TzelXSDDataset::configure(const std::string& aMappingFile, const std::string& aConfigSection,
                               bool ACreateDatasets) {
  // SetMappingFileName ends in ReadConfigSection, which throws on an empty section name, so the
  // section is stored first.
  SetConfigSection(aConfigSection);
  SetMappingFileName(aMappingFile);
  ReadConfigSection();
  if (ACreateDatasets) CreateXSDDataset();
  SetOnBeforeReadRecord([this](TZelXSDClientDataSet* table) { PrepareRecordForXML(table); });
}

void TzelXSDDataset::ReadConfigSection() {
  if (configSection_.empty()) throw EzelXSDException(xsdmsg::kConfigSectionNotSet);
  if (MappingFileName().empty()) return;
  TMemIniFile ini(MappingFileName());
  if (!ini.SectionExists(configSection_)) return;
  const std::string& s = configSection_;
  // An absolute name (POSIX, drive letter, share) is used as written; only a
  // relative one is taken from the mapping file's folder.
  const std::string xsd = ini.ReadString(s, "XsdFile", "");
  SetXsdFile(HasDrivePart(xsd) ? xsd : FindInAppFolder(ExtractFilePath(MappingFileName())) + xsd);
  TStringList ignored;
  ignored.SetDelimiter(';');
  ignored.SetQuoteChar('"');
  ignored.SetDelimitedText(ini.ReadString(s, "IgnoredXPaths", ""));
  SetIgnoredXPaths(ignored);
  // From here on, a key absent from the section overwrites its property with empty text or false,
  // so values set in code before do not survive a read.
  SetXSDElementName(ini.ReadString(s, "XSDElementName", ""));
  SetXMLHeader(ini.ReadString(s, "XMLHeader", ""));
  SetXSDStartNode(ini.ReadString(s, "XSDStartNode", ""));
  SetUseNamespacePrefixes(ini.ReadInteger(s, "UseNamespacePrefixes", 0) != 0);
  TStringList attributes;
  // One attribute per line: a=1;b=2 becomes the two lines a=1 and b=2.
  attributes.SetText(StringReplace(ini.ReadString(s, "RootAttributes", ""), ";", "\r\n", rfReplaceAll));
  SetRootAttributes(attributes);
}

void TzelXSDDataset::SetConfigSection(const std::string& value) {
  configSection_ = value;
  ReadConfigSection();
}

void TzelXSDDataset::SetMappingFileName(const std::string& value) {
  TzelCustomXsdDataset::SetMappingFileName(value);
  ReadConfigSection();
}

void TzelXSDDataset::SetFileName(const std::string& value) {
  if (value == fileName_) return;
  const std::string resolved = FindInAppFolder(value);
  if (!FileExists(resolved)) throw EzelXSDException(Format(xsdmsg::kFileNotFound, {value}));
  fileName_ = resolved;
}

void TzelXSDDataset::SetFileType(TzelFileType value) {
  if (value == fileType_) return;
  converter_.reset();
  fileType_ = value;
}

void TzelXSDDataset::PrepareRecordForXML(TZelXSDClientDataSet* aDataSet) {
  if (!aDataSet) return;
  if (writing_) {
    const TFields& fields = aDataSet->Fields();
    std::vector<PreparedField>& known = prepared_[aDataSet];
    // The cached entry holds only while the count and every field pointer match in order; a field
    // added, replaced or moved causes a rebuild. A differing count skips the comparison, so
    // neither list is indexed past its end.
    bool same = known.size() == static_cast<std::size_t>(fields.Count());
    for (std::size_t i = 0; same && i < known.size(); ++i) same = known[i].field == fields[static_cast<int>(i)];
    if (!same) {
      known.clear();
      for (TField* field : fields)
        known.push_back({field, dynamic_cast<TZelHandleField*>(field) || dynamic_cast<TZelFieldLink*>(field)
                                    ? nullptr
                                    : XsdFieldOf(field)});
    }
    for (const PreparedField& p : known)
      if (p.xsd) p.xsd->SetGenerateFieldInXML(!p.field->AsString().empty());
    return;
  }
  for (const TZelXSDClientDataSet::XsdFieldInfo& info : aDataSet->XsdFields()) {
    if (info.handle || info.link) continue;
    info.Xsd()->SetGenerateFieldInXML(!info.field->AsString().empty());
  }
}

TzelConvertFactory* TzelXSDDataset::GetConverter() {
  if (!converter_) {
    converter_ = TzelConvertFactory::GetActionFactory(fileType_, this);
    if (!converter_) throw EzelXSDException(xsdmsg::kFileTypeNotSupported);
  }
  // Passed on every call, since a kept converter may still hold the previous input. A file name
  // wins over content, so text given to SetFileContent is ignored while a name is set.
  if (!fileName_.empty())
    converter_->SetFileName(fileName_);
  else
    converter_->SetFileContent(fileContent_);
  return converter_.get();
}

void TzelXSDDataset::CreateXSDDataset() {
  SetStartNode(xsdStartNode_);
  CreateXsdDataSet(xsdElementName_);
}

void TzelXSDDataset::FillDataSets() {
  // Existing tables are reused, so a new element name or start node has no effect here until the
  // tables are generated again.
  if (!DataSetsGerados()) CreateXSDDataset();
  GetConverter()->PopulaDataSet();
}

void TzelXSDDataset::LoadFromTx2(const std::string& aFileName) {
  // Checked before SetFileType, so a missing file leaves the current type, converter and input as
  // they were.
  if (!FileExists(FindInAppFolder(aFileName))) throw EzelXSDException(Format(xsdmsg::kTx2FileMissing, {aFileName}));
  SetFileType(ftTx2);
  SetFileName(aFileName);
  FillDataSets();
}

void TzelXSDDataset::LoadFromXMLFile(const std::string& aFileName) {
  if (!FileExists(FindInAppFolder(aFileName))) throw EzelXSDException(Format(xsdmsg::kXmlFileMissing, {aFileName}));
  SetFileType(ftXml);
  SetFileName(aFileName);
  FillDataSets();
}

void TzelXSDDataset::loadContent(TzelFileType type, const std::string& content) {
  SetFileType(type);
  // Cleared directly, because GetConverter prefers a file name and SetFileName would put an empty
  // one through its existence check.
  fileName_.clear();
  SetFileContent(content);
  FillDataSets();
}

void TzelXSDDataset::LoadFromXMLContent(const std::u16string& aXmlContent) {
  if (aXmlContent.empty()) throw EzelXSDException(xsdmsg::kXmlContentEmpty);
  loadContent(ftXml, Utf16ToAnsi(aXmlContent));
}

void TzelXSDDataset::LoadFromXMLContent(const std::string& aAnsiXmlContent) {
  if (aAnsiXmlContent.empty()) throw EzelXSDException(xsdmsg::kXmlContentEmpty);
  loadContent(ftXml, aAnsiXmlContent);
}

std::string TzelXSDDataset::AsXML() {
  if (!DataSetsGerados()) CreateXSDDataset();
  // The guard ends write mode also when the converter throws. It drops the cache too, whose table
  // and field pointers could dangle once the tables are generated again.
  struct Writing {
    TzelXSDDataset* self;
    explicit Writing(TzelXSDDataset* s) : self(s) { self->writing_ = true; }
    ~Writing() {
      self->writing_ = false;
      self->prepared_.clear();
    }
  } writing(this);
  return GetConverter()->GeraXMLEnvio();
}

std::vector<std::string> TzelXSDDataset::DroppedPaths() const {
  // A dynamic_cast of null yields null, so before a converter exists, or with one of another type,
  // the result is empty and none is created.
  auto* xml = dynamic_cast<TZelConvertXMLToDataSet*>(converter_.get());
  return xml ? xml->DroppedPaths() : std::vector<std::string>{};
}

std::string TzelXSDDataset::LoadedRootName() const {
  auto* xml = dynamic_cast<TZelConvertXMLToDataSet*>(converter_.get());
  return xml ? xml->DocumentRootName() : std::string();
}

TzelXsdClientDatasetHandler* TzelXSDDataset::DataSetByName(const std::string& DataSetName) {
  TZelXSDClientDataSet* table = GetDataSetByName(DataSetName);
  if (!table) throw EzelXSDException(Format(xsdmsg::kDataSetByNameNotFound, {DataSetName}));
  return handlers_->Load(table);
}

}  // namespace quorvix
