#pragma once
// TXmlField: a text field that carries the attributes a template gives one
// value (how it is written, the values it admits, a hint for messages). The
// XSD string field derives from it; the XSD engine itself reads none of these
// members, they are there for scripts and the template datasets.

#include <string>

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

}  // namespace quorvix
