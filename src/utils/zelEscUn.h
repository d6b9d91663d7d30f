#pragma once
// Character entity escaping of Windows-1252 text.

#include <string>
#include <string_view>

#include "platform/rtl/classes/object.h"

namespace quorvix {

// Between plain Windows-1252 text and text in which every byte above 127 and
// every named Latin-1 entity is a decimal character reference. The object
// forms take a TzelStringStream or any TStrings; other objects read as ''
// and ignore writes.
class TzelEscUn : public TObject {
  QUORVIX_CLASS(TzelEscUn, TObject)
public:
  virtual std::string ReadAllText(TObject* object) const;
  virtual void WriteAllText(TObject* object, std::string_view text) const;
  virtual void escape(TObject* object) const;
  virtual void escape(std::string& text) const;
  // Raises EConvertError for a numeric reference whose digits are no integer.
  virtual void unescape(TObject* object) const;
  virtual void unescape(std::string& text) const;

  // The conversions themselves.
  static std::string EscapeText(std::string_view text);
  // An ampersand with no semicolon after it is copied with the rest of the
  // text; a numeric reference outside 0..255 becomes '?'.
  static std::string UnescapeText(std::string_view text);
};

}  // namespace quorvix
