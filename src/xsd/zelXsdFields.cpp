/*
 * Gives callers the XSD side of a plain field and flattens a field's XPath list into one text.
 */
#include "xsd/zelXsdFields.h"

#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

IzelXSDField* XsdFieldOf(TField* field) {
  if (!field) return nullptr;
  if (auto* intf = dynamic_cast<IzelXSDField*>(field)) return intf;
  throw EIntfCastError("Interface not supported");
}

// Lines a/b and "x y" give a/b,x y; with the quotes gone, the text can't always be split back.
std::string ExtractXpathText(const TStrings& aXpathSl) {
  TStringList list;
  list.SetDelimiter(',');
  list.SetQuoteChar('"');
  for (int i = 0; i < aXpathSl.Count(); ++i) list.Add(aXpathSl.Strings(i));
  std::string text = Trim(list.DelimitedText());
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '"') result.push_back(c);
  return result;
}

}  // namespace quorvix
