#pragma once
// The converters between the generated tables and their inputs and outputs:
// TzelConvertFactory (common data, the table checks and the XML writer),
// TZelConvertXMLToDataSet (XML documents into the tables) and
// TZelConvertTx2ToDataSet (TX2 text into the tables). A converter uses the
// tables of its generator; it owns neither.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxml/tree.h>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelMappingFile.h"
#include "xsd/zelXsdClientDataSet.h"

namespace quorvix {

class TzelCustomXsdDataset;

namespace xsdimpl {
struct WriterState;
}

class TzelConvertFactory : public TObject {
  QUORVIX_CLASS(TzelConvertFactory, TObject)
public:
  explicit TzelConvertFactory(TzelCustomXsdDataset* aCustomXsdDataset);
  ~TzelConvertFactory() override;

  // The converter for that kind of input, bound to the generator; null for
  // ftRec and ftDatabase, which have none.
  static std::unique_ptr<TzelConvertFactory> GetActionFactory(TzelFileType aType,
                                                              TzelCustomXsdDataset* aCustomXsdDataset);

  // Loads the generator's mapping file into the own copy and reads the
  // sections "comandos" and the main table's one, lower-cased. Nothing when
  // the generator has no mapping file name.
  virtual void ReadMappingCommands();
  virtual void SetNodeAttribute(TzelXPath& aDocument, const std::string& aName, const XmlNode& aNode,
                                const std::string& aValue);
  // Writes the rows of the table visible now (a child table: those of its
  // parent's current row). EzelXSDException "DataSet deve estar instanciado."
  // for a null table.
  virtual void WriteDataSet(TZelXSDClientDataSet* aDataSet, TzelXPath& aDocument);
  virtual void WriteFieldValue(const std::string& aBasePath, const std::string& aFieldPath, TField* aField,
                               TzelXPath& aDocument, TZelXSDClientDataSet* aDataSet);
  // Raises when the generator's tables are not usable (or, with a name, when
  // no table has it and unknown elements are not ignored).
  virtual void CheckDataSets(TzelCustomXsdDataset* aXsdDataset, const std::string& aDataSetName);
  virtual std::string FileName() const { return fileName_; }
  virtual void SetFileName(const std::string& value) { fileName_ = value; }
  virtual std::string FileContent() const { return fileContent_; }
  virtual void SetFileContent(const std::string& value) { fileContent_ = value; }
  // Which of the field's XPaths is written (index enters as 0).
  virtual void ChooseFieldXPath(TField* aField, int& aIndex);
  // Sets the fields' output flags for the current row.
  virtual void DoBeforeReadRecord(TZelXSDClientDataSet* aDataSet);
  virtual TzelCustomXsdDataset* XsdDataset() const { return xsdDataset_; }

  // Fills the generator's tables from the input (appending rows).
  virtual void PopulaDataSet() = 0;
  // The tables as one XML document, XMLHeader in front.
  virtual std::string GeraXMLEnvio();

  TzelMappingFile& MappingFile() noexcept { return *FMappingFile; }
  const TzelXsdStringList& Commands() const noexcept { return *FCommands; }
  const TStringList& FieldNames() const noexcept { return *FFieldNames; }

protected:
  std::unique_ptr<TzelMappingFile> FMappingFile;
  std::unique_ptr<TzelXsdStringList> FCommands;
  std::unique_ptr<TStringList> FFieldNames;
  const std::string& storedFileContent() const noexcept { return fileContent_; }

private:
  // The indexed path of the table's current row (see GeraXMLEnvio).
  std::string recordPathOf(TZelXSDClientDataSet* table) const;
  std::string recordPathUncached(TZelXSDClientDataSet* table) const;
  // recordPathOf while GeraXMLEnvio runs, into out (its buffer reused).
  void recordPathInto(TZelXSDClientDataSet* table, std::string& out) const;
  // The child table a link field of that path writes.
  TZelXSDClientDataSet* childTableOf(const std::string& linkPath) const;
  // Places the value at the path as WriteFieldValue does for a field's text.
  void placeValue(const std::string& aBasePath, const std::string& aFieldPath, const std::string& value,
                  TzelXPath& aDocument, TZelXSDClientDataSet* aDataSet);

  std::string fileName_;
  std::string fileContent_;
  TzelCustomXsdDataset* xsdDataset_ = nullptr;
  // Set while GeraXMLEnvio runs.
  xsdimpl::WriterState* writer_ = nullptr;
};

class TZelConvertXMLToDataSet : public TzelConvertFactory {
  QUORVIX_CLASS(TZelConvertXMLToDataSet, TzelConvertFactory)
public:
  explicit TZelConvertXMLToDataSet(TzelCustomXsdDataset* aCustomXsdDataset);
  ~TZelConvertXMLToDataSet() override;

  // Stores the name; a non-empty one loads that file into the document.
  void SetFileName(const std::string& value) override;
  // Stores the text and loads it into the document (an empty text leaves an
  // empty document).
  void SetFileContent(const std::string& value) override;
  void PopulaDataSet() override;

  // One child node that is neither an element nor an attribute.
  virtual bool IsTextOnlyNode(const XmlNode& aNode) const;
  // The first table of exactly that name, or null.
  virtual TZelXSDClientDataSet* FindDataSetByName(const std::string& aName) const;
  virtual void ReadNode(const XmlNode& aNode, const std::string& aPath);

  TzelXPath& Xml() noexcept { return *FXml; }
  TZelXSDClientDataSet* ReadDataSet() const noexcept { return FReadDataSet; }
  // Paths of the elements and attributes the last PopulaDataSet passed over
  // because no table or field holds them (each once, letter case ignored, in
  // document order; an element's path stands for its whole subtree).
  const std::vector<std::string>& DroppedPaths() const noexcept { return droppedPaths_; }
  // The local name of the document element the last PopulaDataSet met ("" before).
  const std::string& DocumentRootName() const noexcept { return documentRootName_; }

private:
  void readElement(xmlNodePtr node, const std::string& path, bool isRoot);
  // Whether a field of the current row took the value.
  bool storeValue(const std::string& path, const std::string& value);
  bool hasField(const std::string& path) const;
  // Records an empty element or attribute of the current row.
  void markEmpty(const std::string& path);
  void keepRootAttribute(xmlAttrPtr attribute, const std::string& value);
  void dropped(const std::string& path);
  void buildIndexes();

  std::unique_ptr<TzelXPath> FXml;
  TZelXSDClientDataSet* FReadDataSet = nullptr;
  // Per run: tables by folded XPath, and per table its value fields by
  // folded XPath (numbering and link fields left out).
  std::unordered_map<std::string, TZelXSDClientDataSet*> tablesByPath_;
  std::unordered_map<const TZelXSDClientDataSet*, std::unordered_map<std::string, TField*>> fieldsByPath_;
  // Folded paths of tables and value fields and every element path above them.
  std::unordered_set<std::string> knownPaths_;
  std::vector<std::string> droppedPaths_;
  std::unordered_set<std::string> droppedSeen_;
  std::string documentRootName_;
};

class TZelConvertTx2ToDataSet : public TzelConvertFactory {
  QUORVIX_CLASS(TZelConvertTx2ToDataSet, TzelConvertFactory)
public:
  // EzelXSDException "Lista de datasets não está criada ou atribuída." without
  // a generator and "Datasets não foram gerados." before its generation (the
  // main table's name is needed to read the mapping).
  explicit TZelConvertTx2ToDataSet(TzelCustomXsdDataset* aCustomXsdDataset);

  // Stores the name and loads the file's lines; EzelXSDException
  // "Arquivo %s não encontrado" for a missing file (the lines stay empty).
  void SetFileName(const std::string& value) override;
  void SetFileContent(const std::string& value) override;
  void PopulaDataSet() override;

  // Runs command number anIndex of the "comandos" lines; the index of its
  // table in DataSetList (their count when no table has that name).
  virtual int ExecuteCommand(int anIndex);
  // Stores the value of a field line in the current row of table number
  // aDataSetIndex.
  virtual bool SetFieldValue(int aDataSetIndex, const std::string& aLine);

  // The lines loaded (of the file, or of FileContent).
  const TStringList& Lines() const;

private:
  void buildLookups();
  // The command index of a line (first "comandos" entry of that value,
  // letter case ignored), or -1.
  int commandOf(std::string_view line) const;
  std::size_t lineCount() const noexcept;
  std::string_view lineAt(std::size_t i) const;
  // folded: the name already lowercased, or null.
  TField* fieldOf(TZelXSDClientDataSet* table, const std::string& name, const std::string* folded);

  std::unique_ptr<TStringList> FLines;
  // The lines are those of FileContent (set again with the same text, as
  // every GetConverter does, they are not split again): views into it, cut
  // as TStrings::SetText cuts, so that no line is copied to be read; FLines
  // holds them only once Lines() is asked for. Otherwise FLines holds the
  // file's lines.
  bool linesFromContent_ = false;
  std::vector<std::string_view> contentLines_;
  mutable bool contentInFLines_ = false;
  // The field line PopulaDataSet hands to SetFieldValue.
  std::string line_;
  std::unordered_map<std::string, int> commandByValue_;
  // Which line lengths a command value has (lowercasing keeps the length):
  // most lines are no command and are not lowercased to find that out.
  std::vector<bool> commandLengths_;
  mutable std::string commandScratch_;
  std::unordered_set<std::string> fieldNameSet_;
  std::unordered_map<const TZelXSDClientDataSet*, std::unordered_map<std::string, TField*>> fieldsByName_;
  // The lowercased name of the line PopulaDataSet passes to SetFieldValue
  // (its text before the '='), so the usual line is not lowercased twice.
  const std::string* foldedLine_ = nullptr;
  std::string folded_;
  // The table fieldOf answered last, with its names.
  const TZelXSDClientDataSet* lastTable_ = nullptr;
  const std::unordered_map<std::string, TField*>* lastNames_ = nullptr;
};

}  // namespace quorvix
