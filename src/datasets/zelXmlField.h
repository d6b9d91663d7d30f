#pragma once
// TXmlField: a text field that carries the attributes a template gives one
// value (how it is written, the values it admits, a hint for messages). The
// XSD string field derives from it; the XSD engine itself reads none of these
// members, they are there for scripts and the template datasets.
//
// TXmlDataSet: a client dataset that is one part of a template document: the
// element that wraps its XML and the names that tie it to its master part.

#include <memory>
#include <string>

#include "platform/db/clientdataset.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

class TXmlField : public TStringField {
  QUORVIX_CLASS(TXmlField, TStringField)
public:
  explicit TXmlField(TComponent* owner = nullptr) : TStringField(owner) {}

  virtual std::string GetDica() const { return dica_; }
  virtual bool GetGeraTagVazia() const { return geraTagVazia_; }
  virtual std::string GetTagXml() const { return tagXml_; }
  virtual std::string GetTpNode() const { return tpNode_; }
  virtual void SetTpNode(const std::string& v) { tpNode_ = v; }
  virtual void SetTagXml(const std::string& v) { tagXml_ = v; }
  virtual void SetGeraTagVazia(bool v) { geraTagVazia_ = v; }
  virtual void SetDica(const std::string& v) { dica_ = v; }
  // The allowed values, each followed by CR LF.
  virtual std::string GetEnumText() const { return allowedValues_.Text(); }
  // Appends the comma-separated values as they are (not trimmed); an empty
  // text appends one empty value.
  virtual void SetEnum(const std::string& Value);
  // EzelDataSetException "Conteúdo %s é inválido para o campo %s [%s].\r\nDica: %s"
  // when there are allowed values and the non-empty value is none of them
  // (letter case ignored).
  virtual void ValidarConteudo();

  // Property-style names.
  std::string Dica() const { return GetDica(); }
  bool GeraTagVazia() const { return GetGeraTagVazia(); }
  std::string TagXml() const { return GetTagXml(); }
  std::string TpNode() const { return GetTpNode(); }

  // The values the field admits; empty means any value.
  TStringList& AllowedValues() noexcept { return allowedValues_; }
  const TStringList& AllowedValues() const noexcept { return allowedValues_; }

private:
  TStringList allowedValues_;
  std::string tpNode_;
  std::string tagXml_;
  bool geraTagVazia_ = false;
  std::string dica_;
};

class TXmlDataSet : public TClientDataSet {
  QUORVIX_CLASS(TXmlDataSet, TClientDataSet)
public:
  // Creates the table's own data source (without owner) over the table.
  explicit TXmlDataSet(TComponent* owner = nullptr);
  // Unlinks the data source it created from the table and frees it.
  ~TXmlDataSet() override;

  // A detail part follows this part through this source (SetMasterDetailLinks).
  virtual TDataSource* DataSource() const { return dataSource_; }
  virtual std::string TagXML() const { return tagXML_; }
  virtual std::string XMLKeyField() const { return xmlKeyField_; }
  virtual std::string XMLMasterField() const { return xmlMasterField_; }
  virtual std::string XMLMasterSource() const { return xmlMasterSource_; }
  virtual void SetTagXML(const std::string& v) { tagXML_ = v; }
  virtual void SetXMLMasterField(const std::string& v) { xmlMasterField_ = v; }
  virtual void SetXMLMasterSource(const std::string& v) { xmlMasterSource_ = v; }
  virtual void SetXMLKeyField(const std::string& v) { xmlKeyField_ = v; }
  // Replaces the reference only; the source made at construction stays this
  // table's to free.
  virtual void SetDataSource(TDataSource* v) { dataSource_ = v; }

private:
  std::unique_ptr<TDataSource> ownSource_;
  TDataSource* dataSource_ = nullptr;
  std::string tagXML_;
  std::string xmlMasterSource_;
  std::string xmlMasterField_;
  std::string xmlKeyField_;
};

}  // namespace quorvix
