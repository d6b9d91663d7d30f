#pragma once
// The locale values that every formatting and parsing routine reads. The
// process default is Brazilian Portuguese; texts are Windows-1252 bytes.

#include <array>
#include <cstdint>
#include <string>

namespace quorvix {

struct TFormatSettings {
  // Currency layout, as Windows numbers them: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  std::uint8_t CurrencyFormat = 2;
  // Negative currency layout, 0..15 as Windows numbers them; 9 is "-$ 1".
  std::uint8_t NegCurrFormat = 9;
  char ThousandSeparator = '.';
  char DecimalSeparator = ',';
  std::uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ';';
  std::string CurrencyString = "R$";
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::array<std::string, 12> ShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                 "jul", "ago", "set", "out", "nov", "dez"};
  std::array<std::string, 12> LongMonthNames = {
      "janeiro", "fevereiro", "mar\xE7o",  "abril",   "maio",     "junho",
      "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
  // Index 0 is Sunday.
  std::array<std::string, 7> ShortDayNames = {"dom", "seg", "ter", "qua",
                                              "qui", "sex", "s\xE1" "b"};
  std::array<std::string, 7> LongDayNames = {"domingo",      "segunda-feira", "ter\xE7" "a-feira",
                                             "quarta-feira", "quinta-feira",  "sexta-feira",
                                             "s\xE1" "bado"};
  // Two-digit years fall within this many years before or after the current
  // year (0: always the current century).
  std::uint16_t TwoDigitYearCenturyWindow = 50;

  // Brazilian Portuguese (the same values as a default-constructed object).
  static TFormatSettings PtBR();
  // Culture-neutral: '.' decimals, ',' thousands, month/day/year order,
  // English names, currency sign U+00A4; for machine-readable text.
  static TFormatSettings Invariant();
};

// The process-wide settings (initially pt-BR). Changing them affects every
// routine called without explicit settings; not synchronised.
TFormatSettings& FormatSettings();

}  // namespace quorvix
