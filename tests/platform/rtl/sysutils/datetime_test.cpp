/*
 * Pins down how a date and time is held as one number and how it travels to and from text. The
 * whole part counts days from 1899-12-30 and the fraction is the time of day, so the tests go from
 * encoding and decoding to calendar arithmetic, then to formatting, then to parsing. Expected text
 * follows the default settings, day first with Portuguese names, unless a test passes its own
 * TFormatSettings. Tables feed the parameterized suites, and raises checks failures by exception
 * class and message.
 */
#include "platform/rtl/sysutils/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_helpers.h"

namespace quorvix {
namespace {

using quorvix::testing::raises;

// Day 0 is 1899-12-30 and earlier dates are negative. From 2024-01-01 at 45292, the 31 days of
// January and 28 more of February lead to 45351 for 2024-02-29.
TEST(EncodeDateTest, SerialNumbers) {
  struct {
    int y, m, d;
    double serial;
  } const cases[] = {{1899, 12, 30, 0},     {1899, 12, 31, 1},     {1900, 1, 1, 2},
                     {1899, 12, 29, -1},    {2000, 1, 1, 36526},   {2024, 1, 1, 45292},
                     {2024, 2, 29, 45351},  {1, 1, 1, -693593},    {9999, 12, 31, 2958465},
                     {1970, 1, 1, 25569}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    std::uint16_t y, m, d;
    // Decoding starts from the literal serial, not from what EncodeDate returned, so an error
    // shared by both directions cannot cancel itself out.
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(EncodeDateTest, InvalidArguments) {
  // 1900 divides by 100 but not by 400, so it has no February 29. Years 0 and 10000 lie just
  // outside the accepted range of 1 to 9999.
  const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                        {2024, 4, 31}, {0, 1, 1},     {10000, 1, 1}, {2024, 1, 0}};
  for (const auto& b : bad) {
    // The starting 123 shows that a failed TryEncodeDate leaves its output untouched.
    TDateTime dt = 123;
    EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], dt));
    EXPECT_EQ(dt, 123);
    EXPECT_FALSE(IsValidDate(b[0], b[1], b[2]));
    EXPECT_TRUE(raises([&] { EncodeDate(b[0], b[1], b[2]); }, "EConvertError",
                       "Invalid argument to date encode"));
  }
  EXPECT_TRUE(raises([] { EncodeTime(25, 0, 0, 0); }, "EConvertError", "Invalid argument to time encode"));
  EXPECT_TRUE(raises([] { EncodeTime(1, 60, 0, 0); }, "EConvertError", "Invalid argument to time encode"));
  EXPECT_TRUE(raises([] { EncodeTime(1, 0, 0, 1000); }, "EConvertError", "Invalid argument to time encode"));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(EncodeDate(2024, 4, 10)), 30);
}

TEST(EncodeTimeTest, FractionsAndDecoding) {
  // One half and one quarter are exact in binary, so plain equality needs no tolerance.
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  std::uint16_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::array<int, 7>{y, mo, d, h, mi, s, ms}), (std::array<int, 7>{2024, 3, 5, 14, 7, 9, 45}));
  // Every millisecond of a day survives the round trip through a double.
  for (int msOfDay = 0; msOfDay < 86400000; msOfDay += 86399) {
    // The step of 86399 ms samples 1001 instants whose seconds and milliseconds keep shifting; the
    // second one is 00:01:26.399. Adding 45000 uses up 16 bits of the double on the day number, so
    // the fraction is tested at the precision a present-day date leaves it.
    const TDateTime t = 45000 + EncodeTime(msOfDay / 3600000, msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
    DecodeTime(t, h, mi, s, ms);
    ASSERT_EQ(((h * 60 + mi) * 60 + s) * 1000 + ms, msOfDay);
  }
  // Before 1899-12-30 the fraction still counts forward from midnight.
  DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms);
  // The sign belongs to the day number alone: -1.25 is day -1, 1899-12-29, plus a quarter of a
  // day, which is 06:00. Numeric order therefore does not match time order within a negative day.
  EXPECT_EQ((std::array<int, 5>{y, mo, d, h, mi}), (std::array<int, 5>{1899, 12, 29, 6, 0}));
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // A value a hair before midnight rounds to the next day, not to hour 24.
  DecodeDateTime(45000.9999999999, y, mo, d, h, mi, s, ms);
  // The missing 1e-10 of a day is under 0.01 ms, so rounding to milliseconds fills the whole day
  // and must carry into the date.
  EXPECT_EQ(h, 0);
  EXPECT_EQ(d, DayOf(45001));
  DecodeDateTime(-1.9999999999, y, mo, d, h, mi, s, ms);
  // Day -1 with a fraction just short of 1 is the end of 1899-12-29, so the carry goes up to day
  // 0, not down to day -2.
  EXPECT_EQ((std::array<int, 4>{y, mo, d, h}), (std::array<int, 4>{1899, 12, 30, 0}));
}

TEST(DateArithmeticTest, DayOfWeekIncAndBetween) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);  // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 10)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 9)), 7);   // Saturday
  // Serial -1 is a Friday. A plain remainder by 7 is negative for such dates, so this row guards
  // the weekday calculation before day 0.
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 29)), 6);
  // January's 31 days and the leap February's 29 make 60. Swapping the arguments below gives the
  // same count, because the result is a distance without sign.
  EXPECT_EQ(DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 1)), 60);
  EXPECT_EQ(DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 1, 1)), 60);
  EXPECT_EQ(DaysBetween(45000.0, 45000.9), 0);
  // The shortfall of 0.0001 ms is about 1.2e-12 of a day, less than half the gap between
  // neighbouring doubles near 45000, so the sum is already 45001 and counts as a full day.
  EXPECT_EQ(DaysBetween(45000.0, 45000.0 + 86399999.9999 / kMSecsPerDay), 1);
  // IncMonth keeps the day where the target month has it and otherwise falls back to that month's
  // last day, as January 31 becomes February 29. Counts may be negative and cross years: 13 months
  // back from January 2024 is December 2022. The time of day is carried along.
  struct {
    TDateTime from;
    int months;
    TDateTime expected;
  } const inc[] = {{EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
                   {EncodeDate(2024, 3, 31), -1, EncodeDate(2024, 2, 29)},
                   {EncodeDate(2024, 12, 15), 1, EncodeDate(2025, 1, 15)},
                   {EncodeDate(2024, 1, 15), -13, EncodeDate(2022, 12, 15)},
                   {EncodeDate(2024, 2, 29), 12, EncodeDate(2025, 2, 28)},
                   {EncodeDate(2024, 5, 5) + 0.75, 2, EncodeDate(2024, 7, 5) + 0.75}};
  for (const auto& c : inc) EXPECT_EQ(IncMonth(c.from, c.months), c.expected);
  EXPECT_EQ(IncDay(EncodeDate(2024, 2, 28), 2), EncodeDate(2024, 3, 1));
  // Across 1899-12-30 the time of day stays (the fraction's sign flips).
  EXPECT_EQ(IncDay(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), 2), EncodeDateTime(1899, 12, 31, 6, 0, 0, 0));
  // The start is 1.25 and the expected result is -1.25. Plain subtraction would give -0.75, which
  // reads as 18:00 on 1899-12-30, so the day and the time have to be handled apart.
  EXPECT_EQ(IncDay(EncodeDateTime(1899, 12, 31, 6, 0, 0, 0), -2), EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
  EXPECT_EQ(IncMonth(EncodeDateTime(1899, 12, 15, 18, 0, 0, 0), 1), EncodeDateTime(1900, 1, 15, 18, 0, 0, 0));
  EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28));
  EXPECT_EQ(HourOf(IncHour(EncodeDate(2024, 1, 1), 5)), 5);
  EXPECT_EQ(DateOf(45000.75), 45000);
  // No time zone offset is applied: serial 45356 minus 25569 is 19787 days, and 19787 * 86400 +
  // 50829 seconds gives 1709647629.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), 1709647629);
  EXPECT_EQ(UnixToDateTime(0), EncodeDate(1970, 1, 1));
  // Seconds divided into a day are rarely exact in binary, hence the comparison within a few units
  // in the last place.
  EXPECT_DOUBLE_EQ(UnixToDateTime(1709647629), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  EXPECT_DOUBLE_EQ(TimeOf(45000.75), 0.75);
}

TEST(DateArithmeticTest, NowIsTheSystemClock) {
  const TDateTime now = Now();
  const std::time_t t = std::time(nullptr);
  // The broken-down time is local, so Now is held to the local calendar and not to UTC.
  std::tm tm{};
  localtime_r(&t, &tm);
  EXPECT_EQ(YearOf(now), tm.tm_year + 1900);
  EXPECT_EQ(CurrentYear(), tm.tm_year + 1900);
  // One day of tolerance lets midnight pass between the two clock reads.
  EXPECT_LE(std::fabs(Date() - std::trunc(now)), 1.0);
  EXPECT_GE(Time(), 0.0);
  EXPECT_LT(Time(), 1.0);
}

struct DtFormatCase {
  const char* format;
  const char* expected;
};

// Month, day, minute and second are single digits and the milliseconds need a leading zero, so
// padded and unpadded specifiers give different text.
class FormatDateTimeTest : public ::testing::TestWithParam<DtFormatCase> {
protected:
  // Tuesday 2024-03-05 14:07:09.045
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
};

TEST_P(FormatDateTimeTest, Specifiers) {
  EXPECT_EQ(FormatDateTime(GetParam().format, dt), GetParam().expected) << GetParam().format;
}

// An empty format acts like "c", an unclosed quote runs to the end of the text, and characters
// without a meaning are copied. An am/pm marker also turns hours before it to the 12-hour clock,
// so "hh:nn am/pm" gives 02:07 pm. The names are single-byte text, and literals are split after
// \xE7 because the following "a" would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatDateTimeTest,
    ::testing::Values(
        DtFormatCase{"d", "5"}, DtFormatCase{"dd", "05"}, DtFormatCase{"ddd", "ter"},
        DtFormatCase{"dddd", "ter\xE7" "a-feira"}, DtFormatCase{"ddddd", "05/03/2024"},
        DtFormatCase{"dddddd", "ter\xE7" "a-feira, 5 de mar\xE7o de 2024"},
        DtFormatCase{"m", "3"}, DtFormatCase{"mm", "03"}, DtFormatCase{"mmm", "mar"},
        DtFormatCase{"mmmm", "mar\xE7o"}, DtFormatCase{"MMMM", "mar\xE7o"},
        DtFormatCase{"yy", "24"}, DtFormatCase{"yyyy", "2024"}, DtFormatCase{"y", "24"},
        DtFormatCase{"h", "14"}, DtFormatCase{"hh", "14"}, DtFormatCase{"n", "7"},
        DtFormatCase{"nn", "07"}, DtFormatCase{"s", "9"}, DtFormatCase{"ss", "09"},
        DtFormatCase{"z", "45"}, DtFormatCase{"zzz", "045"}, DtFormatCase{"t", "14:07"},
        DtFormatCase{"tt", "14:07:09"}, DtFormatCase{"c", "05/03/2024 14:07:09"},
        DtFormatCase{"", "05/03/2024 14:07:09"},
        // m right after h is minutes, also across literals.
        DtFormatCase{"hh:mm", "14:07"}, DtFormatCase{"h:m", "14:7"},
        DtFormatCase{"hh'h'mm", "14h07"}, DtFormatCase{"mm/dd hh:mm", "03/05 14:07"},
        DtFormatCase{"hh:nn am/pm", "02:07 pm"}, DtFormatCase{"h AM/PM", "2 PM"},
        DtFormatCase{"h a/p", "2 p"}, DtFormatCase{"h A/P", "2 P"},
        DtFormatCase{"h ampm", "2 PM"}, DtFormatCase{"aaa", "ter"},
        DtFormatCase{"aaaa", "ter\xE7" "a-feira"},
        DtFormatCase{"yyyy-mm-dd'T'hh:nn:ss.zzz", "2024-03-05T14:07:09.045"},
        DtFormatCase{"\"dia\" d", "dia 5"}, DtFormatCase{"'unterminated", "unterminated"},
        DtFormatCase{"dd/mm/yyyy", "05/03/2024"}, DtFormatCase{"yyyymmdd", "20240305"},
        DtFormatCase{"x#", "x#"},
        DtFormatCase{"YYYY-MM-DD\"T\"hh:mm:ss.zzz", "2024-03-05T14:07:09.045"},
        DtFormatCase{"YYYY-MM-DD", "2024-03-05"},
        DtFormatCase{"dd/mm/YYYY hh:MM:ss:zzz", "05/03/2024 14:07:09:045"}));

TEST(FormatDateTimeTest, SettingsAndMidnight) {
  TFormatSettings fs;
  fs.DateSeparator = '-';
  fs.TimeSeparator = '.';
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 0, 30, 0, 0);
  // The "/" and ":" in a format are placeholders for the configured separators, not literal
  // characters.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", dt, fs), "05-03-2024 00.30");
  // On the 12-hour clock hour 0 is written as 12 am, and hour 12 stays 12 but becomes pm.
  EXPECT_EQ(FormatDateTime("h:nn am/pm", dt), "12:30 am");
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(12, 0, 0, 0)), "12:00 pm");
  // DateTimeToStr drops the time part at exact midnight; with 00:30 in the next check it is
  // written in full.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");
  EXPECT_EQ(DateTimeToStr(dt), "05/03/2024 00:30:00");
  EXPECT_EQ(DateToStr(dt), "05/03/2024");
  EXPECT_EQ(TimeToStr(dt), "00:30:00");
  EXPECT_EQ(FormatDateTime("dddd d mmmm", EncodeDate(2024, 3, 9)), "s\xE1" "bado 9 mar\xE7o");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", EncodeDate(2024, 3, 5), TFormatSettings::Invariant()), "05/03/2024");
  // The invariant settings put the month first in their short date format, whereas the explicit
  // pattern above keeps its own order.
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5), TFormatSettings::Invariant()), "03/05/2024");
  // Formats that name each other stop instead of recursing.
  fs.ShortDateFormat = "ddddd";
  // "ddddd" expands to ShortDateFormat, which here is "ddddd" again, and the nested expansion
  // yields nothing.
  EXPECT_EQ(FormatDateTime("ddddd", dt, fs), "");
}

struct DateParseCase {
  const char* text;
  int y, m, d;  // y == 0: invalid
};

class StrToDateTest : public ::testing::TestWithParam<DateParseCase> {};

TEST_P(StrToDateTest, PtBrOrder) {
  const DateParseCase& c = GetParam();
  // No row parses to -7, so finding it afterwards shows that a failed parse wrote nothing.
  TDateTime dt = -7;
  const bool ok = TryStrToDate(c.text, dt);
  EXPECT_EQ(ok, c.y != 0) << c.text;
  if (c.y != 0) {
    EXPECT_EQ(dt, EncodeDate(c.y, c.m, c.d)) << c.text;
  } else {
    EXPECT_EQ(dt, -7);
    EXPECT_TRUE(raises([&] { StrToDate(c.text); }, "EConvertError",
                       std::string("'") + c.text + "' is not a valid date"));
  }
}

// The configured separator is required and spaces around the text are ignored. A leading
// four-digit year switches to year, month, day order, but "05/13/2024" fails because day and month
// are not swapped to rescue a bad month. Trailing text, such as a time, also makes the date
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToDateTest,
    ::testing::Values(DateParseCase{"05/03/2024", 2024, 3, 5}, DateParseCase{"5/3/2024", 2024, 3, 5},
                      DateParseCase{" 05/03/2024 ", 2024, 3, 5}, DateParseCase{"29/02/2024", 2024, 2, 29},
                      DateParseCase{"31/12/9999", 9999, 12, 31}, DateParseCase{"2024/03/05", 2024, 3, 5},
                      DateParseCase{"31/02/2024", 0, 0, 0}, DateParseCase{"29/02/2023", 0, 0, 0},
                      DateParseCase{"05-03-2024", 0, 0, 0}, DateParseCase{"05/13/2024", 0, 0, 0},
                      DateParseCase{"abc", 0, 0, 0}, DateParseCase{"", 0, 0, 0},
                      DateParseCase{"05/03/2024 10:00", 0, 0, 0}, DateParseCase{"05/03/", 0, 0, 0},
                      DateParseCase{"05/03/20245", 0, 0, 0}, DateParseCase{"05", 0, 0, 0}));

TEST(StrToDateTest, ShortYearsAndMissingYear) {
  const int year = CurrentYear();
  EXPECT_EQ(StrToDate("05/03"), EncodeDate(year, 3, 5));
  // Two-digit years fall within 50 years of the current one.
  auto expand = [&](int yy) {
    // The window runs from 50 years back to 49 years ahead. If the year were 2024, base would be
    // 1974: 80 gives 1980, while 24 gives 1924, which lies below base and moves up to 2024.
    const int base = year - 50;
    int y = base / 100 * 100 + yy;
    if (y < base) y += 100;
    return y;
  };
  for (int yy : {0, 24, 49, 50, 75, 80, 99}) {
    char text[16];
    std::snprintf(text, sizeof text, "01/01/%02d", yy);
    EXPECT_EQ(StrToDate(text), EncodeDate(expand(yy), 1, 1)) << text;
  }
  TFormatSettings fs;
  fs.TwoDigitYearCenturyWindow = 0;
  // A window of 0 switches the sliding rule off, so 80 lands in the current century even when that
  // is far ahead.
  EXPECT_EQ(StrToDate("01/01/80", fs), EncodeDate(year / 100 * 100 + 80, 1, 1));
  fs = TFormatSettings::Invariant();
  EXPECT_EQ(StrToDate("03/05/2024", fs), EncodeDate(2024, 3, 5));
  // Resetting to defaults restores day-first order after the invariant settings; changing the
  // separator alone does not affect the order.
  fs = TFormatSettings();
  fs.DateSeparator = '-';
  EXPECT_EQ(StrToDate("05-03-2024", fs), EncodeDate(2024, 3, 5));
}

// A lone hour is accepted with AM or PM but not without it. Either comma or point starts the
// fraction, which is a decimal part of a second: ",5" is 500 ms and ".045" is 45 ms. With a marker
// the hour must fit the 12-hour clock, so "13:00 PM" fails.
TEST(StrToTimeTest, Forms) {
  struct {
    const char* text;
    bool ok;
    int h, m, s, ms;
  } const cases[] = {{"14:07", true, 14, 7, 0, 0},      {"14:07:09", true, 14, 7, 9, 0},
                     {"2:07 PM", true, 14, 7, 0, 0},    {"2:07 pm", true, 14, 7, 0, 0},
                     {"12:00 AM", true, 0, 0, 0, 0},    {"12:30 PM", true, 12, 30, 0, 0},
                     {"14:07:09,5", true, 14, 7, 9, 500}, {"14:07:09.045", true, 14, 7, 9, 45},
                     {" 8:05 ", true, 8, 5, 0, 0},       {"10 AM", true, 10, 0, 0, 0},
                     {"25:00", false, 0, 0, 0, 0},      {"14:60", false, 0, 0, 0, 0},
                     {"14", false, 0, 0, 0, 0},         {"13:00 PM", false, 0, 0, 0, 0},
                     {"14:07x", false, 0, 0, 0, 0},     {"", false, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    TDateTime t = -1;
    EXPECT_EQ(TryStrToTime(c.text, t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(t, EncodeTime(c.h, c.m, c.s, c.ms)) << c.text;
    } else {
      EXPECT_TRUE(raises([&] { StrToTime(c.text); }, "EConvertError",
                         std::string("'") + c.text + "' is not a valid time"));
    }
  }
}

TEST(StrToDateTimeTest, DateTimeAndTimeOnly) {
  EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024 14:07:09"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  EXPECT_EQ(StrToDateTime("05/03/2024"), EncodeDate(2024, 3, 5));
  // A time without a date is a bare fraction, which places it on day 0.
  EXPECT_DOUBLE_EQ(StrToDateTime("14:07"), EncodeTime(14, 7, 0, 0));
  // What DateTimeToStr writes reads back.
  const TDateTime dt = EncodeDateTime(2031, 11, 30, 23, 59, 58, 0);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt)), dt);
  // A fault in either half is reported with the whole text and the date-and-time message, not with
  // the message of the part that failed.
  for (const char* bad : {"x", "05/03/2024 25:00", "05/03/2024 x", ""}) {
    EXPECT_TRUE(raises([&] { StrToDateTime(bad); }, "EConvertError",
                       std::string("'") + bad + "' is not a valid date and time"));
  }
  EXPECT_EQ(StrToDateTimeDef("x", 5), 5);
  EXPECT_EQ(StrToDateDef("x", 6), 6);
  EXPECT_EQ(StrToTimeDef("x", 7), 7);
}

}  // namespace
}  // namespace quorvix
