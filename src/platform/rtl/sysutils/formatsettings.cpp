/*
 * Supplies the locale values for formatting and parsing: a default set, a culture-neutral set and
 * one mutable set shared by the process. The neutral set starts as a default object and overwrites
 * its fields, so a field it does not assign, such as TwoDigitYearCenturyWindow, keeps the default.
 */
#include "platform/rtl/sysutils/formatsettings.h"

namespace quorvix {

TFormatSettings TFormatSettings::PtBR() { return TFormatSettings{}; }

TFormatSettings TFormatSettings::Invariant() {
  TFormatSettings fs;
  // Layout 0 for both signs puts the currency string directly before the number, with parentheses
  // around negatives.
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  fs.CurrencyDecimals = 2;
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.ListSeparator = ',';
  fs.CurrencyString = "\xA4";
  fs.ShortDateFormat = "MM/dd/yyyy";
  fs.LongDateFormat = "dddd, dd MMMMM yyyy";
  fs.TimeAMString = "AM";
  fs.TimePMString = "PM";
  fs.ShortTimeFormat = "HH:nn";
  fs.LongTimeFormat = "HH:nn:ss";
  fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  fs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                       "July",    "August",   "September", "October", "November", "December"};
  fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return fs;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

}  // namespace quorvix
