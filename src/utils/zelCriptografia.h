#pragma once
// The text scrambler for values kept in configuration.

#include <string>
#include <string_view>

#include "platform/rtl/classes/object.h"

namespace quorvix {

// A reversible scrambler for texts kept in configuration (not encryption:
// anyone with the alphabets reads the texts back). Four alphabets pair
// position by position, the first with the second and the third with the
// fourth; a marker tells scrambled texts from plain ones. The alphabets and
// the marker come from the ini file named by QUORVIX_SCRAMBLER_FILE (section
// "Scrambler", keys "Alphabet1".."Alphabet4" and "Marker"; values may be
// quoted to keep blanks) when it is set, else from the built-in values, which
// never change. Characters in no alphabet are dropped.
class TzelCriptografia : public TObject {
  QUORVIX_CLASS(TzelCriptografia, TObject)
public:
  struct Alphabets {
    std::string first, second, third, fourth, marker;
  };
  // The built-in values: 38, 39, 36 and 36 characters, marker of 19 from the third.
  static const Alphabets& DefaultAlphabets();
  // The values in use (read once, on first use).
  static Alphabets CurrentAlphabets();
  // Reads the setting again (tests and hosts that change the variable).
  static void ReloadAlphabets();
  // '' when the values are usable, else why not.
  static std::string CheckAlphabets(const Alphabets& a);

  static std::string Encrypt(std::string_view aValue);
  static std::string Decrypt(std::string_view aValue);

  static std::string SubstituteChars(std::string_view text);
  static std::string InsertMarker(std::string_view text);
  static bool IsEncrypted(std::string_view text);
  static std::string RemoveMarker(std::string_view text);
};

}  // namespace quorvix
