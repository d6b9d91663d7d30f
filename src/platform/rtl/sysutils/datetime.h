#pragma once
// Delphi's TDateTime: days since 1899-12-30 in the integral part, the time of
// day as a fraction. Dates before 1899-12-30 are negative with a positive
// fraction (-1.25 is 1899-12-29 06:00), as Delphi stores them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/sysutils/formatsettings.h"

namespace quorvix {

using TDateTime = double;

inline constexpr double kHoursPerDay = 24;
inline constexpr double kMinsPerDay = 24 * 60;
inline constexpr double kSecsPerDay = 24 * 60 * 60;
inline constexpr double kMSecsPerDay = 24.0 * 60 * 60 * 1000;
// Days from 0001-01-01 to 1899-12-30.
inline constexpr std::int32_t kDateDelta = 693594;
// 1970-01-01 as a TDateTime.
inline constexpr double kUnixDateDelta = 25569;

bool IsLeapYear(int year) noexcept;
// Days of the month in that year (0 for a month outside 1..12).
int DaysInAMonth(int year, int month) noexcept;
int DaysInMonth(TDateTime dt) noexcept;
bool IsValidDate(int year, int month, int day) noexcept;
bool IsValidTime(int hour, int min, int sec, int msec) noexcept;

// Years 1..9999. "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& dt) noexcept;
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& dt) noexcept;
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& dt) noexcept;

// Values outside the 1..9999 years decode to 0/0/0.
void DecodeDate(TDateTime dt, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) noexcept;
void DecodeTime(TDateTime dt, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                std::uint16_t& msec) noexcept;
void DecodeDateTime(TDateTime dt, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                    std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                    std::uint16_t& msec) noexcept;
// Also returns the day of the week (1 = Sunday); true in a leap year.
bool DecodeDateFully(TDateTime dt, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& dow) noexcept;

// Local time of the system clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();
int CurrentYear();

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt) noexcept;
// Whole days between the two, ignoring the order (a half millisecond of slack).
std::int64_t DaysBetween(TDateTime a, TDateTime b) noexcept;
// Keeps the time of day, also across 1899-12-30.
TDateTime IncDay(TDateTime dt, int days = 1) noexcept;
// Keeps the time of day; the day is clamped to the target month's length.
TDateTime IncMonth(TDateTime dt, int months = 1);
TDateTime IncYear(TDateTime dt, int years = 1);
TDateTime IncHour(TDateTime dt, std::int64_t hours = 1) noexcept;
TDateTime IncMinute(TDateTime dt, std::int64_t minutes = 1) noexcept;
TDateTime IncSecond(TDateTime dt, std::int64_t seconds = 1) noexcept;
TDateTime DateOf(TDateTime dt) noexcept;
TDateTime TimeOf(TDateTime dt) noexcept;
int YearOf(TDateTime dt) noexcept;
int MonthOf(TDateTime dt) noexcept;
int DayOf(TDateTime dt) noexcept;
int HourOf(TDateTime dt) noexcept;
int MinuteOf(TDateTime dt) noexcept;
int SecondOf(TDateTime dt) noexcept;
int MilliSecondOf(TDateTime dt) noexcept;

// Seconds since 1970-01-01 00:00 (no time zone applied), rounded.
std::int64_t DateTimeToUnix(TDateTime dt) noexcept;
TDateTime UnixToDateTime(std::int64_t seconds) noexcept;

// Every Delphi specifier: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm / : 'x' "x"; m right after h or hh
// is minutes. An empty format means "c".
std::string FormatDateTime(std::string_view format, TDateTime dt);
std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs);
// "c": short date, then the long time unless the time is midnight.
std::string DateTimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs);
std::string DateToStr(TDateTime dt);
std::string DateToStr(TDateTime dt, const TFormatSettings& fs);
std::string TimeToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs);

// Parsing in the order of ShortDateFormat's d, m and y, with the settings'
// separators; a missing year is the current one, a two-digit year follows
// TwoDigitYearCenturyWindow; times h[:n[:s[.z]]] with an optional AM/PM.
// Errors: "'%s' is not a valid date", "'%s' is not a valid time",
// "'%s' is not a valid date and time".
TDateTime StrToDate(std::string_view s);
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs);
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue) noexcept;
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& fs) noexcept;
bool TryStrToDate(std::string_view s, TDateTime& dt) noexcept;
bool TryStrToDate(std::string_view s, TDateTime& dt, const TFormatSettings& fs) noexcept;
TDateTime StrToTime(std::string_view s);
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs);
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue) noexcept;
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& fs) noexcept;
bool TryStrToTime(std::string_view s, TDateTime& dt) noexcept;
bool TryStrToTime(std::string_view s, TDateTime& dt, const TFormatSettings& fs) noexcept;
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs);
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue) noexcept;
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& fs) noexcept;
bool TryStrToDateTime(std::string_view s, TDateTime& dt) noexcept;
bool TryStrToDateTime(std::string_view s, TDateTime& dt, const TFormatSettings& fs) noexcept;

}  // namespace quorvix
