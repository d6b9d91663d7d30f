/*
 * Converts between TDateTime, a double with days in its whole part and the time of day in its
 * fraction, and calendar fields, text or Unix seconds. The calendar decoders start at toTimeStamp,
 * which yields a day number and milliseconds; encoding goes through TryEncodeDate and
 * TryEncodeTime, joined by combine. Formatting decodes the value once, then walks the format
 * string and calls itself for formats held in the settings. Parsing moves a Scanner over the text
 * and leaves range checks to the encoders. Before day zero the fraction still counts forward from
 * midnight, so whole part and fraction are handled separately wherever the sign may matter.
 */
#include "platform/rtl/sysutils/datetime.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {
namespace {

// Row 0 is a common year, row 1 a leap year; the column is the month minus one.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
constexpr std::int64_t kMSecsPerDayInt = 86400000;

// Day number counted from 0001-01-01 = 1, and milliseconds of the day.
struct TimeStamp {
  std::int64_t date = 0;
  std::int64_t time = 0;
};

TimeStamp toTimeStamp(TDateTime dt) noexcept {
  TimeStamp ts;
  // Tested before the casts below, which are undefined for NaN or huge values. The result keeps
  // date 0, which decodeDayNumber refuses, so such a value decodes to year 0.
  if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6) return ts;  // outside every valid date
  const double whole = std::trunc(dt);
  ts.date = kDateDelta + static_cast<std::int64_t>(whole);
  // The absolute value makes the fraction count forward: -1.25 is day -1 at 0.25 * 86400000 =
  // 21600000 ms, 06:00.
  ts.time = static_cast<std::int64_t>(std::llround(std::fabs(dt - whole) * kMSecsPerDay));
  if (ts.time >= kMSecsPerDayInt) {
    // Rounding reached the next midnight (the fraction counts forward also
    // before 1899-12-30).
    ts.time = 0;
    ts.date += 1;
  }
  return ts;
}

// Peels off cycles of 400, 100, 4 and 1 years, then the months. The outputs are written only on
// success.
bool decodeDayNumber(std::int64_t t, int& year, int& month, int& day) noexcept {
  if (t <= 0 || t > 3652059) return false;  // 0001-01-01 .. 9999-12-31
  // Four years have 1461 days, a century lacks one leap day (36524), and four centuries get one
  // back (146097).
  constexpr std::int64_t d1 = 365, d4 = d1 * 4 + 1, d100 = d4 * 25 - 1, d400 = d100 * 4 + 1;
  // Zero-based from here on, so that the first day of a cycle divides to the right quotient.
  --t;
  std::int64_t y = 1;
  y += (t / d400) * 400;
  t %= d400;
  std::int64_t i = t / d100;
  std::int64_t d = t % d100;
  // The last day of a 400-year cycle lies one past four centuries and would open a fifth. For day
  // 146097, t is 146096: i = 4 and d = 0 become i = 3 and d = 36524, which ends as 31 December
  // 400.
  if (i == 4) {
    --i;
    d += d100;
  }
  y += i * 100;
  i = d / d4;
  d %= d4;
  y += i * 4;
  i = d / d1;
  d %= d1;
  // The same for the last day of a four-year cycle: 1460 / 365 is 4, so it is put back as day 365,
  // zero-based, of the leap year.
  if (i == 4) {
    --i;
    d += d1;
  }
  y += i;
  year = static_cast<int>(y);
  const auto& table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  int m = 0;
  // d is the zero-based day of the year: 59 in a leap year leaves 28 after January, which is 29
  // February; in a common year it is 1 March.
  while (d >= table[m]) {
    d -= table[m];
    ++m;
  }
  month = m + 1;
  day = static_cast<int>(d) + 1;
  return true;
}

// A day number and a time of day as a TDateTime (the fraction counts forward
// from midnight also before 1899-12-30).
TDateTime combine(double day, double time) noexcept { return day < 0 ? day - time : day + time; }

// tail has to bring its own leading space, as it follows the closing quote directly.
[[noreturn]] void raiseFmt(std::string_view s, const char* tail) {
  throw EConvertError("'" + std::string(s) + "'" + tail);
}

}  // namespace

bool IsLeapYear(int year) noexcept {
  return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month) noexcept {
  // Keeps the table index in range; a month of 0 days makes callers such as IncMonth end up with a
  // date that the encoder refuses.
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

int DaysInMonth(TDateTime dt) noexcept {
  std::uint16_t y, m, d;
  DecodeDate(dt, y, m, d);
  return DaysInAMonth(y, m);
}

bool IsValidDate(int year, int month, int day) noexcept {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInAMonth(year, month);
}

bool IsValidTime(int hour, int min, int sec, int msec) noexcept {
  // Besides the normal ranges, exactly 24:00:00.000 is accepted; TryEncodeTime turns it into 1.0,
  // a full day.
  return (hour >= 0 && hour < 24 && min >= 0 && min < 60 && sec >= 0 && sec < 60 && msec >= 0 &&
          msec < 1000) ||
         (hour == 24 && min == 0 && sec == 0 && msec == 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& dt) noexcept {
  if (!IsValidDate(year, month, day)) return false;
  const auto& table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  // Counts the day, the full months before it and the full years before that, with their leap
  // days. For 2000-03-01 that is 1 + 31 + 29 = 61, plus 1999 * 365 + 499 - 19 + 4 = 730119, so day
  // 730180.
  std::int64_t days = day;
  for (int m = 0; m < month - 1; ++m) days += table[m];
  const std::int64_t y = year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  dt = static_cast<double>(days - kDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime dt;
  if (!TryEncodeDate(year, month, day, dt)) throw EConvertError("Invalid argument to date encode");
  return dt;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& dt) noexcept {
  if (!IsValidTime(hour, min, sec, msec)) return false;
  // The sum stays within int, being at most 86400000. 06:00 gives 21600000 / 86400000 = 0.25.
  dt = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime dt;
  if (!TryEncodeTime(hour, min, sec, msec, dt)) throw EConvertError("Invalid argument to time encode");
  return dt;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& dt) noexcept {
  TDateTime d, t;
  // dt is written only when both parts are valid.
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t)) return false;
  dt = combine(d, t);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  TDateTime dt;
  if (!TryEncodeDateTime(year, month, day, hour, min, sec, msec, dt))
    throw EConvertError("Invalid argument to date encode");
  return dt;
}

void DecodeDate(TDateTime dt, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) noexcept {
  int y = 0, m = 0, d = 0;
  // A value outside 0001..9999 gives 0 for all three fields. Callers test year == 0 to recognise
  // it, since nothing is raised.
  if (!decodeDayNumber(toTimeStamp(dt).date, y, m, d)) y = m = d = 0;
  year = static_cast<std::uint16_t>(y);
  month = static_cast<std::uint16_t>(m);
  day = static_cast<std::uint16_t>(d);
}

void DecodeTime(TDateTime dt, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                std::uint16_t& msec) noexcept {
  const std::int64_t t = toTimeStamp(dt).time;
  hour = static_cast<std::uint16_t>(t / 3600000);
  min = static_cast<std::uint16_t>(t / 60000 % 60);
  sec = static_cast<std::uint16_t>(t / 1000 % 60);
  msec = static_cast<std::uint16_t>(t % 1000);
}

void DecodeDateTime(TDateTime dt, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                    std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                    std::uint16_t& msec) noexcept {
  // Both calls round through toTimeStamp, so a time that rounds up to midnight shows 00:00:00.000
  // together with the next day's date.
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, min, sec, msec);
}

bool DecodeDateFully(TDateTime dt, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& dow) noexcept {
  DecodeDate(dt, year, month, day);
  dow = static_cast<std::uint16_t>(year == 0 ? 0 : DayOfWeek(dt));
  // The result tells whether the year is a leap year, not whether decoding worked; a date that
  // cannot be decoded shows as year 0 and dow 0.
  return year != 0 && IsLeapYear(year);
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  TDateTime dt = 0;
  // A leap second may arrive as 60, which IsValidTime refuses; without the cut to 59 the encoding
  // would fail and dt would stay 0.
  TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000), dt);
  return dt;
}

TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() {
  // Whole part and fraction come from one reading of the clock, so midnight cannot pass between
  // them.
  const TDateTime n = Now();
  return n - std::trunc(n);
}
int CurrentYear() { return YearOf(Now()); }

int DayOfWeek(TDateTime dt) noexcept {
  const std::int64_t d = toTimeStamp(dt).date;
  // Day 1 (0001-01-01) was a Monday.
  return static_cast<int>(((d % 7) + 7) % 7) + 1;
}

std::int64_t DaysBetween(TDateTime a, TDateTime b) noexcept {
  // Half a millisecond is added so that a difference stored slightly short, such as 2.9999999999,
  // still counts as 3 days.
  const double diff = std::fabs(a - b) + 0.5 / kMSecsPerDay;
  if (!std::isfinite(diff) || diff > 1e15) return 0;
  return static_cast<std::int64_t>(diff);
}

TDateTime IncDay(TDateTime dt, int days) noexcept {
  // Adding to the plain double would change the time when the sum crosses day zero: 1.25 less 3
  // days must be -2.25 (06:00), while 1.25 - 3 = -1.75 means 18:00.
  return combine(std::trunc(dt) + days, std::fabs(dt - std::trunc(dt)));
}

TDateTime IncMonth(TDateTime dt, int months) {
  std::uint16_t y, m, d;
  DecodeDate(dt, y, m, d);
  if (y == 0) throw EConvertError("Invalid argument to date encode");
  // Counts months from year 0, in 64 bits so that no value of months overflows. 31 January 2024
  // plus one month is 24288 + 0 + 1 = 24289, that is year 2024, month 2.
  long long total = static_cast<long long>(y) * 12 + (m - 1) + months;
  const int ny = static_cast<int>(total / 12);
  const int nm = static_cast<int>(total % 12) + 1;
  int nd = d;
  // A day past the end of the target month is cut back, so 31 January 2024 plus one month gives 29
  // February.
  if (nd > DaysInAMonth(ny, nm)) nd = DaysInAMonth(ny, nm);
  // EncodeDate raises EConvertError when the new year lies outside 1..9999.
  return combine(EncodeDate(ny, nm, nd), std::fabs(dt - std::trunc(dt)));
}

// 29 February moved to a common year becomes 28 February, through IncMonth's cut.
TDateTime IncYear(TDateTime dt, int years) { return IncMonth(dt, years * 12); }
TDateTime IncHour(TDateTime dt, std::int64_t hours) noexcept {
  return dt + static_cast<double>(hours) / kHoursPerDay;
}
TDateTime IncMinute(TDateTime dt, std::int64_t minutes) noexcept {
  return dt + static_cast<double>(minutes) / kMinsPerDay;
}
TDateTime IncSecond(TDateTime dt, std::int64_t seconds) noexcept {
  return dt + static_cast<double>(seconds) / kSecsPerDay;
}
TDateTime DateOf(TDateTime dt) noexcept { return std::trunc(dt); }
// The absolute value keeps the time positive before day zero: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime dt) noexcept { return std::fabs(dt - std::trunc(dt)); }

int YearOf(TDateTime dt) noexcept {
  std::uint16_t y, m, d;
  DecodeDate(dt, y, m, d);
  return y;
}
int MonthOf(TDateTime dt) noexcept {
  std::uint16_t y, m, d;
  DecodeDate(dt, y, m, d);
  return m;
}
int DayOf(TDateTime dt) noexcept {
  std::uint16_t y, m, d;
  DecodeDate(dt, y, m, d);
  return d;
}
int HourOf(TDateTime dt) noexcept { return static_cast<int>(toTimeStamp(dt).time / 3600000); }
int MinuteOf(TDateTime dt) noexcept { return static_cast<int>(toTimeStamp(dt).time / 60000 % 60); }
int SecondOf(TDateTime dt) noexcept { return static_cast<int>(toTimeStamp(dt).time / 1000 % 60); }
int MilliSecondOf(TDateTime dt) noexcept { return static_cast<int>(toTimeStamp(dt).time % 1000); }

std::int64_t DateTimeToUnix(TDateTime dt) noexcept {
  const double secs = std::round((dt - kUnixDateDelta) * kSecsPerDay);
  // Written as a negated test because comparisons with NaN are false; NaN thus returns 0 as well
  // and does not reach the cast.
  if (!(secs > -9.2e18 && secs < 9.2e18)) return 0;
  return static_cast<std::int64_t>(secs);
}

TDateTime UnixToDateTime(std::int64_t seconds) noexcept {
  return static_cast<double>(seconds) / kSecsPerDay + kUnixDateDelta;
}

// ---- FormatDateTime ----

namespace {

// width is a minimum, filled with zeros: 5 at width 2 gives "05", while 123 is written whole.
void appendNumber(std::string& out, int value, int width) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  for (int k = static_cast<int>(r.ptr - buf); k < width; ++k) out.push_back('0');
  out.append(buf, r.ptr);
}

// i must not exceed s.size(), or the unsigned difference would wrap round.
bool startsNoCase(std::string_view s, std::size_t i, std::string_view what) {
  return s.size() - i >= what.size() && SameText(s.substr(i, what.size()), what);
}

// dow runs from 1 (Sunday) to 7; it is 0, like year, month and day, when the value has no valid
// date.
struct DateParts {
  int year, month, day, hour, min, sec, msec, dow;
};

// Scans the whole format for an am/pm marker outside quotes (12-hour clock).
bool uses12Hour(std::string_view f) {
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    // Text after an unclosed quote counts as quoted to the end, which matches how formatInto
    // writes it.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == 'a' || c == 'A') {
      if (startsNoCase(f, i, "am/pm") || startsNoCase(f, i, "a/p") || startsNoCase(f, i, "ampm"))
        return true;
    }
  }
  return false;
}

void formatInto(std::string& out, std::string_view f, const DateParts& p, TDateTime dt,
                const TFormatSettings& fs, int level) {
  if (level > 2) return;  // formats naming each other cannot recurse forever
  // Settled before the loop because the hour usually comes before the marker, as in "h:nn am/pm".
  // A nested format decides for itself.
  const bool clock12 = uses12Hour(f);
  char lastToken = 0;
  std::size_t i = 0;
  const std::size_t n = f.size();
  // Measures the run of one letter in either case (0x20 is the case bit) and moves i past it. A
  // branch that does not call it has to advance i itself, or the loop would not end.
  auto count = [&](char c) {
    std::size_t k = i;
    while (k < n && (f[k] == c || f[k] == static_cast<char>(c ^ 0x20))) ++k;
    const int cnt = static_cast<int>(k - i);
    i = k;
    return cnt;
  };
  while (i < n) {
    const char c = f[i];
    char token = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (token >= 'A' && token <= 'Z') {
      // Separators do not touch lastToken, so in "hh:mm dd.mm" the first "mm" follows H and means
      // minutes, while the second follows D and means the month.
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case 'Y': {
        const int cnt = count(c);
        // One or two letters give the last two digits, 2024 as "24"; three or more give four
        // digits.
        if (cnt <= 2) appendNumber(out, p.year % 100, 2);
        else appendNumber(out, p.year, 4);
        break;
      }
      case 'M': {
        const int cnt = count(c);
        // Without a valid date the month is 0: the number is written as zeros, and a name is left
        // out, since the index month - 1 would lie outside the array.
        if (p.month < 1) {
          if (cnt <= 2) appendNumber(out, 0, cnt);
          break;
        }
        if (cnt <= 2) appendNumber(out, p.month, cnt);
        else if (cnt == 3) out.append(fs.ShortMonthNames[static_cast<std::size_t>(p.month - 1)]);
        else out.append(fs.LongMonthNames[static_cast<std::size_t>(p.month - 1)]);
        break;
      }
      case 'D': {
        const int cnt = count(c);
        // One or two letters give the day number, three or four the weekday name, five the short
        // date format and six or more the long one.
        switch (cnt) {
          case 1:
          case 2: appendNumber(out, p.day, cnt); break;
          case 3:
            if (p.dow >= 1) out.append(fs.ShortDayNames[static_cast<std::size_t>(p.dow - 1)]);
            break;
          case 4:
            if (p.dow >= 1) out.append(fs.LongDayNames[static_cast<std::size_t>(p.dow - 1)]);
            break;
          case 5: formatInto(out, fs.ShortDateFormat, p, dt, fs, level + 1); break;
          default: formatInto(out, fs.LongDateFormat, p, dt, fs, level + 1); break;
        }
        break;
      }
      case 'H': {
        const int cnt = count(c);
        int h = p.hour;
        // Maps 0 to 12 and 13 to 1; 12 stays 12.
        if (clock12) {
          h %= 12;
          if (h == 0) h = 12;
        }
        appendNumber(out, h, cnt >= 2 ? 2 : 1);
        break;
      }
      case 'N': {
        // 'n' or an 'm' right after an hour.
        const int cnt = count(c);
        appendNumber(out, p.min, cnt >= 2 ? 2 : 1);
        break;
      }
      case 'S': {
        const int cnt = count(c);
        appendNumber(out, p.sec, cnt >= 2 ? 2 : 1);
        break;
      }
      case 'Z': {
        const int cnt = count(c);
        // Fewer than three letters leave the number unpadded, so 7 ms is "7" for "z" and "007" for
        // "zzz".
        appendNumber(out, p.msec, cnt >= 3 ? 3 : 1);
        break;
      }
      case 'T': {
        const int cnt = count(c);
        formatInto(out, cnt == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, dt, fs, level + 1);
        break;
      }
      case 'C': {
        count(c);
        formatInto(out, fs.ShortDateFormat, p, dt, fs, level + 1);
        // At exactly midnight only the date is written.
        if (p.hour != 0 || p.min != 0 || p.sec != 0 || p.msec != 0) {
          out.push_back(' ');
          formatInto(out, fs.LongTimeFormat, p, dt, fs, level + 1);
        }
        break;
      }
      case 'A': {
        const bool pm = p.hour >= 12;
        // Among these tests "aaaa" has to precede "aaa"; otherwise four letters would give the
        // short day name followed by a stray "a".
        if (startsNoCase(f, i, "am/pm")) {
          // The case of the marker follows the case of the first letter written.
          const std::string_view src = f.substr(pm ? i + 3 : i, 2);
          out.append(src);
          i += 5;
        } else if (startsNoCase(f, i, "a/p")) {
          // In "a/p" the p stands two places after the a; the letter is copied from the format and
          // keeps its case.
          out.push_back(f[pm ? i + 2 : i]);
          i += 3;
        } else if (startsNoCase(f, i, "ampm")) {
          out.append(pm ? fs.TimePMString : fs.TimeAMString);
          i += 4;
        } else if (startsNoCase(f, i, "aaaa")) {
          if (p.dow >= 1) out.append(fs.LongDayNames[static_cast<std::size_t>(p.dow - 1)]);
          i += 4;
        } else if (startsNoCase(f, i, "aaa")) {
          if (p.dow >= 1) out.append(fs.ShortDayNames[static_cast<std::size_t>(p.dow - 1)]);
          i += 3;
        } else {
          out.push_back(c);
          ++i;
        }
        break;
      }
      case '/':
        out.push_back(fs.DateSeparator);
        ++i;
        break;
      case ':':
        out.push_back(fs.TimeSeparator);
        ++i;
        break;
      case '\'':
      case '"': {
        // Only the same kind of quote closes the text, so the other kind can stand inside it.
        // Without a closing quote the rest of the format is literal.
        const std::size_t end = f.find(c, i + 1);
        if (end == std::string_view::npos) {
          out.append(f.substr(i + 1));
          i = n;
        } else {
          out.append(f.substr(i + 1, end - i - 1));
          i = end + 1;
        }
        break;
      }
      default:
        out.push_back(c);
        ++i;
        break;
    }
  }
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt) {
  return FormatDateTime(format, dt, FormatSettings());
}

std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
  DateParts p{};
  std::uint16_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
  // The weekday is asked for only when the date decoded, as DayOfWeek gives a number even for a
  // value out of range.
  p = DateParts{y, mo, d, h, mi, s, ms, y == 0 ? 0 : DayOfWeek(dt)};
  std::string out;
  // An empty format is treated as "c": short date, then the long time unless it is midnight.
  formatInto(out, format.empty() ? std::string_view("c") : format, p, dt, fs, 0);
  return out;
}

std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt, FormatSettings()); }
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("c", dt, fs); }
// Five d's select ShortDateFormat from the settings.
std::string DateToStr(TDateTime dt) { return FormatDateTime("ddddd", dt, FormatSettings()); }
std::string DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("ddddd", dt, fs); }
// Two t's select LongTimeFormat.
std::string TimeToStr(TDateTime dt) { return FormatDateTime("tt", dt, FormatSettings()); }
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("tt", dt, fs); }

// ---- parsing ----

namespace {

// A position moving through the text to be parsed. Its methods skip blanks first, so "1 . 2 .
// 2020" reads like "1.2.2020". A method that finds no match consumes nothing but those blanks.
struct Scanner {
  std::string_view s;
  std::size_t pos = 0;

  void blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool atEnd() {
    blanks();
    return pos >= s.size();
  }
  // Reads one to four digits; a longer run is refused whole, so v cannot overflow. digits lets
  // callers tell "24" from "0024" as a year and "5" from "05" as a decimal fraction.
  bool number(int& value, int& digits) {
    blanks();
    std::size_t k = pos;
    int v = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9' && k - pos < 4) v = v * 10 + (s[k++] - '0');
    if (k == pos) return false;
    if (k < s.size() && s[k] >= '0' && s[k] <= '9') return false;  // more than four digits
    digits = static_cast<int>(k - pos);
    value = v;
    pos = k;
    return true;
  }
  bool ch(char c) {
    blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // AM/PM markers: 0 none, 1 am, 2 pm.
  int ampm(const TFormatSettings& fs) {
    blanks();
    const std::string_view rest = s.substr(pos);
    auto match = [&](std::string_view w) {
      // An empty string in the settings would match everywhere, so it is ruled out first.
      return !w.empty() && rest.size() >= w.size() && AnsiSameText(rest.substr(0, w.size()), w);
    };
    // The settings' own markers come first, then the English ones, with "AM" before "A"; taking
    // "A" first would leave the "M" behind and the text would be refused. The comma expression
    // moves pos, then returns the code.
    if (match(fs.TimeAMString)) return pos += fs.TimeAMString.size(), 1;
    if (match(fs.TimePMString)) return pos += fs.TimePMString.size(), 2;
    if (match("AM")) return pos += 2, 1;
    if (match("PM")) return pos += 2, 2;
    if (match("A")) return pos += 1, 1;
    if (match("P")) return pos += 1, 2;
    return 0;
  }
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y of the format decides: "dd.mm.yyyy" gives DMY, "yyyy-mm-dd" YMD. A format
// with none of them counts as DMY.
DateOrder dateOrder(std::string_view f) {
  for (char c : f) {
    const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (u == 'D') return DateOrder::DMY;
    if (u == 'M') return DateOrder::MDY;
    if (u == 'Y') return DateOrder::YMD;
  }
  return DateOrder::DMY;
}

bool scanDate(Scanner& sc, TDateTime& dt, const TFormatSettings& fs) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!sc.number(n1, l1) || !sc.ch(fs.DateSeparator) || !sc.number(n2, l2)) return false;
  bool three = false;
  {
    // ch() skips blanks even when it fails, so the position is put back after a date of two
    // numbers.
    const std::size_t save = sc.pos;
    if (sc.ch(fs.DateSeparator)) {
      if (!sc.number(n3, l3)) return false;
      three = true;
    } else {
      sc.pos = save;
    }
  }
  int y, m, d, yl;
  const DateOrder order = dateOrder(fs.ShortDateFormat);
  if (!three) {
    // Day and month alone mean the current year. A length of 4 keeps that year out of the
    // two-digit rule below, and the YMD order reads the month first.
    y = CurrentYear();
    yl = 4;
    if (order == DateOrder::MDY) m = n1, d = n2;
    else if (order == DateOrder::DMY) d = n1, m = n2;
    else m = n1, d = n2;
  } else if (order == DateOrder::YMD || l1 > 2) {
    // A leading four-digit number is a year whatever the settings' order.
    y = n1, yl = l1, m = n2, d = n3;
  } else if (order == DateOrder::MDY) {
    m = n1, d = n2, y = n3, yl = l3;
  } else {
    d = n1, m = n2, y = n3, yl = l3;
  }
  if (yl <= 2) {
    // Places a short year in the hundred years that start at base. With the current year 2024 and
    // a window of 50, base is 1974: 80 becomes 1980, while 30 becomes 1930, lies below base and
    // moves on to 2030. A window of 0 just uses the current century.
    int base = CurrentYear() - fs.TwoDigitYearCenturyWindow;
    y += base / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
  }
  // The numbers have not been checked so far; the encoder refuses a day such as 31 February.
  return TryEncodeDate(y, m, d, dt);
}

bool scanTime(Scanner& sc, TDateTime& dt, const TFormatSettings& fs) {
  // The am/pm marker may stand before or after the time; when one was found here, none is looked
  // for at the end.
  int marker = sc.ampm(fs);
  const bool leadingMarker = marker != 0;
  int h, l, mi = 0, s = 0, ms = 0;
  if (!sc.number(h, l)) return false;
  bool hasMinutes = false;
  if (sc.ch(fs.TimeSeparator)) {
    if (!sc.number(mi, l)) return false;
    hasMinutes = true;
    if (sc.ch(fs.TimeSeparator)) {
      if (!sc.number(s, l)) return false;
      if (sc.ch(fs.DecimalSeparator) || sc.ch('.')) {
        int digits;
        // Up to four digits are taken and the fourth is cut off, so "1234" gives 123 ms.
        if (!sc.number(ms, digits)) return false;
        // "5" after the point is 500 ms, "05" is 50 ms.
        for (int k = digits; k < 3; ++k) ms *= 10;
        while (ms > 999) ms /= 10;
      }
    }
  }
  if (!leadingMarker) marker = sc.ampm(fs);
  // A bare number is not a time: "7" is refused, while "7:00" and "7 pm" are accepted.
  if (!hasMinutes && marker == 0) return false;
  if (marker != 0) {
    if (h < 1 || h > 12) {
      // Hour 0 is let through beside 1..12, so "0:30 am" is 00:30.
      if (h != 0) return false;
    }
    // 12 am becomes 0 and 12 pm stays 12; other pm hours gain 12, so 7 pm is 19.
    if (marker == 1 && h == 12) h = 0;
    else if (marker == 2 && h < 12) h += 12;
  }
  return TryEncodeTime(h, mi, s, ms, dt);
}

}  // namespace

bool TryStrToDate(std::string_view s, TDateTime& dt) noexcept { return TryStrToDate(s, dt, FormatSettings()); }
bool TryStrToDate(std::string_view s, TDateTime& dt, const TFormatSettings& fs) noexcept {
  Scanner sc{s};
  TDateTime d;
  // The whole text has to be used up except for trailing blanks. dt is assigned only on success,
  // so a failed call leaves the caller's value alone.
  if (!scanDate(sc, d, fs) || !sc.atEnd()) return false;
  dt = d;
  return true;
}
TDateTime StrToDate(std::string_view s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
  TDateTime dt;
  if (!TryStrToDate(s, dt, fs)) raiseFmt(s, " is not a valid date");
  return dt;
}
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue) noexcept {
  return StrToDateDef(s, defaultValue, FormatSettings());
}
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& fs) noexcept {
  TDateTime dt;
  // dt has no value until the parse succeeds, so it is read only in that case.
  return TryStrToDate(s, dt, fs) ? dt : defaultValue;
}

bool TryStrToTime(std::string_view s, TDateTime& dt) noexcept { return TryStrToTime(s, dt, FormatSettings()); }
bool TryStrToTime(std::string_view s, TDateTime& dt, const TFormatSettings& fs) noexcept {
  Scanner sc{s};
  TDateTime t;
  if (!scanTime(sc, t, fs) || !sc.atEnd()) return false;
  dt = t;
  return true;
}
TDateTime StrToTime(std::string_view s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime dt;
  if (!TryStrToTime(s, dt, fs)) raiseFmt(s, " is not a valid time");
  return dt;
}
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue) noexcept {
  return StrToTimeDef(s, defaultValue, FormatSettings());
}
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& fs) noexcept {
  TDateTime dt;
  return TryStrToTime(s, dt, fs) ? dt : defaultValue;
}

bool TryStrToDateTime(std::string_view s, TDateTime& dt) noexcept {
  return TryStrToDateTime(s, dt, FormatSettings());
}
bool TryStrToDateTime(std::string_view s, TDateTime& dt, const TFormatSettings& fs) noexcept {
  Scanner sc{s};
  TDateTime d;
  // Tries a date first. A date alone means midnight; once a date has been read, whatever follows
  // must be a valid time, with no second attempt at reading the text as a time.
  if (scanDate(sc, d, fs)) {
    if (sc.atEnd()) {
      dt = d;
      return true;
    }
    TDateTime t;
    if (!scanTime(sc, t, fs) || !sc.atEnd()) return false;
    // combine, not a plain sum, because a date before day zero needs its time subtracted: day -1
    // at 06:00 is -1.25.
    dt = combine(d, t);
    return true;
  }
  // Starts again from the beginning of s, since scanDate may already have moved sc past a number
  // such as the "10" of "10:30". A time alone gives a value on day zero.
  return TryStrToTime(s, dt, fs);
}
TDateTime StrToDateTime(std::string_view s) { return StrToDateTime(s, FormatSettings()); }
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime dt;
  if (!TryStrToDateTime(s, dt, fs)) raiseFmt(s, " is not a valid date and time");
  return dt;
}
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue) noexcept {
  return StrToDateTimeDef(s, defaultValue, FormatSettings());
}
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& fs) noexcept {
  TDateTime dt;
  return TryStrToDateTime(s, dt, fs) ? dt : defaultValue;
}

}  // namespace quorvix
