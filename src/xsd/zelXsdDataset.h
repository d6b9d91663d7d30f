#pragma once
// TzelXSDDataset: a generator that configures itself from one section of a
// mapping file and offers one-call operations: generate the tables, fill
// them from TX2 or XML (file or text), write them as XML, reach a table
// through a handler.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xsd/zelXsdClientDataSet.h"
#include "xsd/zelXsdConverters.h"
#include "xsd/zelXsdCustomDataset.h"

namespace quorvix {

class TzelXSDDataset : public TzelCustomXsdDataset {
  QUORVIX_CLASS(TzelXSDDataset, TzelCustomXsdDataset)
public:
  // Unconfigured; FileType ftTx2; OnBeforeReadRecord is PrepareRecordForXML.
  explicit TzelXSDDataset(TComponent* owner = nullptr);
  ~TzelXSDDataset() override;

  // A dataset configured from section aConfigSection of aMappingFile (tables
  // generated at once when ACreateDatasets). A missing mapping file raises
  // EzelXSDFileNotFound before anything is created. Owned by AOwner when
  // given, by the caller otherwise.
  static TzelXSDDataset* Criar2(TComponent* AOwner, const std::string& aMappingFile,
                                const std::string& aConfigSection, bool ACreateDatasets);

  // Applies the keys of the configuration section (nothing when the mapping
  // file has no such section). EzelXSDException "Propriedade ConfigSection não
  // configurada." when ConfigSection is empty.
  virtual void ReadConfigSection();
  virtual TzelXsdClientDatasetHandlerList& DatasetHandlers() { return *handlers_; }

  virtual std::string XSDElementName() const { return xsdElementName_; }
  virtual void SetXSDElementName(const std::string& value) { xsdElementName_ = value; }
  virtual std::string XSDStartNode() const { return xsdStartNode_; }
  virtual void SetXSDStartNode(const std::string& value) { xsdStartNode_ = value; }
  virtual std::string FileName() const { return fileName_; }
  // Resolved through the application folder; EzelXSDException
  // "Arquivo não encontrado: \"%s\"" (the value as given) for a missing file.
  virtual void SetFileName(const std::string& value);
  virtual TzelFileType FileType() const { return fileType_; }
  // Another type frees the converter (a new one is made on next need).
  virtual void SetFileType(TzelFileType value);
  virtual std::string FileContent() const { return fileContent_; }
  virtual void SetFileContent(const std::string& value) { fileContent_ = value; }
  virtual std::string ConfigSection() const { return configSection_; }
  virtual void SetConfigSection(const std::string& value);

  // Sets each data field's output flag to whether its text is not empty.
  virtual void PrepareRecordForXML(TZelXSDClientDataSet* aDataSet);
  // The converter of the current FileType, given the current FileName (or,
  // without one, FileContent). EzelXSDException "Tipo de arquivo não
  // suportado para conversão." for a type without converter.
  virtual TzelConvertFactory* GetConverter();
  // Generates the tables when they are not, then fills them from the input.
  virtual void FillDataSets();
  virtual void CreateXSDDataset();
  virtual void LoadFromTx2(const std::string& aFileName);
  virtual void LoadFromXMLFile(const std::string& aFileName);
  virtual void LoadFromXMLContent(const std::u16string& aXmlContent);
  void LoadFromXMLContent(const std::string& aAnsiXmlContent);
  virtual std::string AsXML();
  // The handler of that table (the same one every time); EzelXSDException
  // "DataSet %s não foi encontrado" when no generated table has the name.
  virtual TzelXsdClientDatasetHandler* DataSetByName(const std::string& DataSetName);

  // Runs the inherited setter, then ReadConfigSection (also when unchanged).
  void SetMappingFileName(const std::string& value) override;

  // The converter held now, or null.
  TzelConvertFactory* Converter() const noexcept { return converter_.get(); }
  // What the last XML load passed over: paths of elements and attributes no
  // table or field holds, each once, in document order (empty when the
  // converter is not the XML one). For warnings; the load still succeeds.
  std::vector<std::string> DroppedPaths() const;
  // The document element's local name the last XML load met ("" when none),
  // to name it beside the main table's when the structure does not match.
  std::string LoadedRootName() const;

protected:
  // The steps of Criar2 after construction.
  void configure(const std::string& aMappingFile, const std::string& aConfigSection, bool ACreateDatasets);
  // A content load reads the given text, not a file loaded before.
  void loadContent(TzelFileType type, const std::string& content);

private:
  std::string xsdElementName_;
  std::string xsdStartNode_;
  std::string fileName_;
  TzelFileType fileType_ = ftTx2;
  std::string fileContent_;
  std::string configSection_;
  std::unique_ptr<TzelConvertFactory> converter_;
  std::unique_ptr<TzelXsdClientDatasetHandlerList> handlers_;
  // While AsXML runs: per table, its fields with their XSD interface (null
  // for the handle and link fields), so that each row is prepared without
  // type tests; checked against the table's fields before use.
  struct PreparedField {
    TField* field;
    IzelXSDField* xsd;
  };
  std::unordered_map<const TZelXSDClientDataSet*, std::vector<PreparedField>> prepared_;
  bool writing_ = false;
};

}  // namespace quorvix
