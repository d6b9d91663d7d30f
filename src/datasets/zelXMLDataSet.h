#pragma once
// TzelXMLDataSet: a document described by an XML template file. Each child
// element of the template's document element is one part (a TXmlDataSet named
// after the element); the part's first child element declares its fields, one
// child element per field, through the attributes nome, tamanho, requerido,
// tagvazia, visible, tpnode, enum, dica and display; its second child element,
// when it has attributes, links it to a master part (mastersource,
// masterfield, keyfield). Every part declares a field named handle.
//
// Scripts start a document with Incluir, fill fields found by Campo, add and
// save records of repeating parts with IncluirPart and SalvarPart. Posting a
// record checks required fields and allowed values; new records are numbered
// per part (the numbering goes on across documents) and take their master's
// key. ExpandTemplate turns a text with markers @P(Field) and @P(*) into XML.

#include <memory>
#include <string>
#include <vector>

#include "datasets/zelXmlField.h"
#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"
#include "xml/xml_node.h"

namespace quorvix {

// The parts of a document, in template order; the list owns them. Kept
// abstract so that scripts can be handed the list in the form their object
// lists take.
class TXmlDataSetList {
public:
  virtual ~TXmlDataSetList() = default;
  virtual int PartCount() const = 0;
  // The part at index; nullptr for an item that is not a part.
  virtual TXmlDataSet* Part(int index) const = 0;
  // Takes ownership.
  virtual void AddPart(TXmlDataSet* part) = 0;
  // Frees every part, the last first (details before their masters).
  virtual void ClearParts() = 0;
  // The list as an object of the run-time library.
  virtual TObject* ListObject() = 0;
};

// The list a TzelXMLDataSet makes unless it is given another.
class TXmlDataSetObjectList : public TObject, public TXmlDataSetList {
  QUORVIX_CLASS(TXmlDataSetObjectList, TObject)
public:
  ~TXmlDataSetObjectList() override { ClearParts(); }
  int PartCount() const override { return static_cast<int>(parts_.size()); }
  TXmlDataSet* Part(int index) const override;
  void AddPart(TXmlDataSet* part) override { parts_.emplace_back(part); }
  void ClearParts() override;
  TObject* ListObject() override { return this; }

private:
  std::vector<std::unique_ptr<TXmlDataSet>> parts_;
};

class TzelXMLDataSet : public TComponent {
  QUORVIX_CLASS(TzelXMLDataSet, TComponent)
public:
  explicit TzelXMLDataSet(TComponent* owner = nullptr);
  ~TzelXMLDataSet() override;

  virtual TXmlField* CreateTemplateField(TXmlDataSet* owner);
  virtual void ApplyFieldAttributes(const XmlNode& node, TXmlField* field);
  virtual bool MasterDetailLinks() const { return masterDetailLinks_; }
  // The list in use (nullptr after a nil assignment).
  virtual TXmlDataSetList* ListDataSets() const { return list_; }
  virtual std::string XMLDicionario() const { return xmlDicionario_; }
  // Replaces the reference only: the list made at construction stays this
  // object's to free, and an assigned list stays its owner's.
  virtual void SetListDataSets(TXmlDataSetList* value) { list_ = value; }
  // A non-empty name frees the parts and builds them anew from the file.
  virtual void SetXMLDicionario(const std::string& value);
  // Links (true) or unlinks the parts master/detail through their data sources.
  virtual void SetMasterDetailLinks(bool value);
  // The template document. EzelDataSetFileNotFoundException when the file is
  // missing, EzelDataSetLoadTemplateException when it is not XML.
  virtual XmlDocument OpenTemplate();
  // The parts' before-post, before-insert and after-insert handlers.
  virtual void CheckRequiredFields(TDataSet* dataSet);
  virtual void DiscardEmptyRecord(TDataSet* dataSet);
  virtual void InitNewRecord(TDataSet* dataSet);
  virtual void LoadTemplate();
  virtual void ClearDataSets();
  virtual std::string ExpandTemplate(const std::string& text);
  virtual std::string PartXml(TXmlDataSet* part);
  virtual std::string FieldXml(TXmlField* field);
  virtual std::string FieldXmlByName(TXmlDataSet* part, const std::string& name);
  virtual std::string FieldsXml(TXmlDataSet* part, const TStrings& names);
  virtual bool RecordHasContent(TXmlDataSet* part);
  virtual int NextHandle(TXmlDataSet* part, bool advance);
  virtual TXmlDataSet* FindDataSet(const std::string& aName);
  virtual void IncluirPart(const std::string& aPartXml);
  virtual void SalvarPart(const std::string& aPartXml);
  virtual void Incluir();
  virtual TXmlField* Campo(const std::string& aNome);

  // Name=last number given out, one line per part; never cleared.
  TStringList& HandleCounters() noexcept { return handleCounters_; }
  const TStringList& HandleCounters() const noexcept { return handleCounters_; }

  int PartCount() const { return list_ ? list_->PartCount() : 0; }
  TXmlDataSet* Part(int index) const { return list_ ? list_->Part(index) : nullptr; }

protected:
  // For variants that hand scripts another form of list.
  TzelXMLDataSet(TComponent* owner, std::unique_ptr<TXmlDataSetList> list);

private:
  TXmlField* fieldOf(TXmlDataSet* part, const std::string& name) const;

  std::unique_ptr<TXmlDataSetList> ownList_;
  TXmlDataSetList* list_ = nullptr;
  std::string xmlDicionario_;
  TStringList handleCounters_;
  bool masterDetailLinks_ = false;
};

}  // namespace quorvix
