#pragma once
// The XSD field classes: each remembers the XPaths of the schema nodes whose
// value it holds and whether the XML writer writes it. IzelXSDField is their
// common interface; obtaining it (dynamic_cast) takes no ownership.

#include <string>
#include <string_view>

#include "datasets/zelXmlField.h"
#include "platform/db/fields.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

class TZelXSDClientDataSet;

// A field that does not implement IzelXSDField where one is required.
QUORVIX_EXCEPTION(EIntfCastError, Exception);

// {18DEB6E2-4F00-43A5-A1FB-06FAC6F50C84}
inline constexpr std::string_view kIID_IzelXSDField = "{18DEB6E2-4F00-43A5-A1FB-06FAC6F50C84}";

class IzelXSDField {
public:
  virtual ~IzelXSDField() = default;
  // The list object itself; callers may add to it.
  virtual TStringList& GetXPath() = 0;
  // Replaces the lines by a copy of Value's lines.
  virtual void SetXPath(const TStrings& Value) = 0;
  virtual bool GetGenerateFieldInXML() const = 0;
  virtual void SetGenerateFieldInXML(bool Value) = 0;
  // ExtractXpathText of the list.
  virtual std::string GetXPathText() const = 0;
};

// The interface of a field; raises EIntfCastError "Interface not supported"
// when the field has none (a null field gives null).
IzelXSDField* XsdFieldOf(TField* field);

// ExtractXpathText: the lines as ','-delimited text (quoted where needed),
// trimmed, every double quote removed.
std::string ExtractXpathText(const TStrings& aXpathSl);

namespace xsdimpl {
// State shared by the XSD field classes.
struct XsdFieldState {
  TStringList xpath;
  bool generateFieldInXML = true;
};
}  // namespace xsdimpl

// The members every XSD field class adds, written once.
#define QUORVIX_XSD_FIELD_MEMBERS                                                       \
public:                                                                                 \
  TStringList& GetXPath() override { return xsd_.xpath; }                               \
  void SetXPath(const TStrings& Value) override {                                       \
    xsd_.xpath.Clear();                                                                 \
    for (int i = 0; i < Value.Count(); ++i) xsd_.xpath.Add(Value.Strings(i));           \
  }                                                                                     \
  bool GetGenerateFieldInXML() const override { return xsd_.generateFieldInXML; }       \
  void SetGenerateFieldInXML(bool Value) override { xsd_.generateFieldInXML = Value; }  \
  std::string GetXPathText() const override { return ExtractXpathText(xsd_.xpath); }    \
  TStringList& XPath() { return xsd_.xpath; }                                           \
  const TStringList& XPath() const { return xsd_.xpath; }                               \
  bool GenerateFieldInXML() const { return xsd_.generateFieldInXML; }                   \
  std::string XPathText() const { return GetXPathText(); }                              \
                                                                                        \
private:                                                                                \
  xsdimpl::XsdFieldState xsd_;                                                          \
                                                                                        \
public:

class TZelXSDCustomField : public TXmlField {
  QUORVIX_CLASS(TZelXSDCustomField, TXmlField)
public:
  explicit TZelXSDCustomField(TComponent* owner = nullptr) : TXmlField(owner) {}
};

// Size is the declared length (the schema's facet, else 255) and shows as the
// width; a longer value is kept whole, since a document's text must come back
// as it was (certificates, signatures, long descriptions).
class TZelXSDStringField : public TZelXSDCustomField, public IzelXSDField {
  QUORVIX_CLASS(TZelXSDStringField, TZelXSDCustomField)
  QUORVIX_XSD_FIELD_MEMBERS
  explicit TZelXSDStringField(TComponent* owner = nullptr) : TZelXSDCustomField(owner) {}

protected:
  std::string storedText(const std::string& value) const override { return value; }
};

class TZelXSDIntegerField : public TIntegerField, public IzelXSDField {
  QUORVIX_CLASS(TZelXSDIntegerField, TIntegerField)
  QUORVIX_XSD_FIELD_MEMBERS
  explicit TZelXSDIntegerField(TComponent* owner = nullptr) : TIntegerField(owner) {}
};

class TZelXSDCurrencyField : public TCurrencyField, public IzelXSDField {
  QUORVIX_CLASS(TZelXSDCurrencyField, TCurrencyField)
  QUORVIX_XSD_FIELD_MEMBERS
  explicit TZelXSDCurrencyField(TComponent* owner = nullptr) : TCurrencyField(owner) {}
};

class TZelXSDDateTimeField : public TDateTimeField, public IzelXSDField {
  QUORVIX_CLASS(TZelXSDDateTimeField, TDateTimeField)
  QUORVIX_XSD_FIELD_MEMBERS
  explicit TZelXSDDateTimeField(TComponent* owner = nullptr) : TDateTimeField(owner) {}
};

// The field of a parent table standing for a child table; never written itself.
class TZelFieldLink : public TZelXSDStringField {
  QUORVIX_CLASS(TZelFieldLink, TZelXSDStringField)
public:
  explicit TZelFieldLink(TComponent* owner = nullptr) : TZelXSDStringField(owner) {
    SetGenerateFieldInXML(false);
  }
};

// A numbering field: when a record is created it copies the current HANDLE
// of DataSetLink (its own table for HANDLE, the parent for HANDLE_<parent>).
class TZelHandleField : public TZelXSDIntegerField {
  QUORVIX_CLASS(TZelHandleField, TZelXSDIntegerField)
public:
  explicit TZelHandleField(TComponent* owner = nullptr) : TZelXSDIntegerField(owner) {
    SetGenerateFieldInXML(false);
  }
  TZelXSDClientDataSet* DataSetLink() const noexcept { return dataSetLink_; }
  void SetDataSetLink(TZelXSDClientDataSet* dataSet) noexcept { dataSetLink_ = dataSet; }

private:
  TZelXSDClientDataSet* dataSetLink_ = nullptr;
};

}  // namespace quorvix
