/*
 * Fills and checks the list of admitted values of a field, and ties each table to a data source of
 * its own for as long as the table lives.
 */
#include "datasets/zelXmlField.h"

#include "errors/zelException.h"
#include "utils/zelUtils.h"

namespace quorvix {

void TXmlField::SetEnum(const std::string& Value) {
  TzelStringParse parse;
  parse.SetDelimiter(",");
  parse.SetText(Value);
  // Items count from 1. Nothing is cleared first, so a second call widens the list.
  for (int i = 1; i <= parse.Count(); ++i) allowedValues_.Add(parse.GetItem(i));
}

void TXmlField::ValidarConteudo() {
  const std::string value = AsString();
  if (allowedValues_.Count() == 0 || value.empty() || allowedValues_.IndexOf(value) >= 0) return;
  // The literal is split after \xFA because the hex escape would otherwise swallow the d of "do".
  throw EzelDataSetException("Conte\xFA" "do %s \xE9 inv\xE1lido para o campo %s [%s].\r\nDica: %s",
                             {value, FieldName(), DisplayLabel(), dica_});
}

TXmlDataSet::TXmlDataSet(TComponent* owner)
    : TClientDataSet(owner), ownSource_(std::make_unique<TDataSource>(nullptr)) {
  ownSource_->SetDataSet(this);
  dataSource_ = ownSource_.get();
}

TXmlDataSet::~TXmlDataSet() {
  ownSource_->SetDataSet(nullptr);
  ownSource_.reset();
}

}  // namespace quorvix
