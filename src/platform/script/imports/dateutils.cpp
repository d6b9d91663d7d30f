/*
 * Gives scripts the date and time routines by pairing Pascal declarations with small lambdas over
 * the run-time library. Declare registers the texts in kRoutines, and Bind then attaches host code
 * to the same routines by name, so a routine added to or renamed in one list needs the same change
 * in the other. The class keeps no state of its own.
 */
#include "platform/script/imports/dateutils.h"

#include <cstdint>
#include <string>

#include "platform/rtl/sysutils/datetime.h"
#include "platform/script/library/object_handles.h"

namespace quorvix::script {

namespace {
// Each type here has its counterpart in the lambda bound below: Word is W, TDateTime is double,
// and a var parameter is a non-const reference.
const char* const kRoutines[] = {
    "function EncodeDate(Year, Month, Day: Word): TDateTime",
    "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
    "function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean",
    "function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean",
    "procedure DecodeDate(const DT: TDateTime; var Year, Month, Day: Word)",
    "procedure DecodeTime(const DT: TDateTime; var Hour, Min, Sec, MSec: Word)",
    "function DayOfWeek(const DT: TDateTime): Word",
    "function Date: TDateTime",
    "function Time: TDateTime",
    "function Now: TDateTime",
    "function DateTimeToUnix(D: TDateTime): Int64",
    "function UnixToDateTime(U: Int64): TDateTime",
    "function DateToStr(D: TDateTime): string",
    "function StrToDate(const S: string): TDateTime",
    "function FormatDateTime(const Fmt: string; D: TDateTime): string",
};

using W = std::uint16_t;
}  // namespace

void TPSImport_DateUtils::Declare(DeclarationRegistry& d) {
  for (const char* text : kRoutines) d.declareRoutine(text);
}

void TPSImport_DateUtils::Bind(RoutineRegistry& R) {
  bindNative(R, "EncodeDate", [](W y, W m, W d) { return EncodeDate(y, m, d); });
  // All four parameters have the same type, so a swapped order would still compile; n is the
  // minute.
  bindNative(R, "EncodeTime", [](W h, W n, W s, W ms) { return EncodeTime(h, n, s, ms); });
  bindNative(R, "TryEncodeDate", [](W y, W m, W d, double& out) { return TryEncodeDate(y, m, d, out); });
  bindNative(R, "TryEncodeTime", [](W h, W n, W s, W ms, double& out) { return TryEncodeTime(h, n, s, ms, out); });
  // The input counts days, with the time of day as the fraction: 1.5 is 1899-12-31 at 12:00.
  bindNative(R, "DecodeDate", [](double dt, W& y, W& m, W& d) { DecodeDate(dt, y, m, d); });
  bindNative(R, "DecodeTime", [](double dt, W& h, W& n, W& s, W& ms) { DecodeTime(dt, h, n, s, ms); });
  // The cast makes the result the Word that the declaration promises, whatever type the library
  // function returns.
  bindNative(R, "DayOfWeek", [](double dt) { return static_cast<W>(DayOfWeek(dt)); });
  bindNative(R, "Date", [] { return Date(); });
  bindNative(R, "Time", [] { return Time(); });
  bindNative(R, "Now", [] { return Now(); });
  bindNative(R, "DateTimeToUnix", [](double dt) { return DateTimeToUnix(dt); });
  bindNative(R, "UnixToDateTime", [](std::int64_t u) { return UnixToDateTime(u); });
  bindNative(R, "DateToStr", [](double dt) { return DateToStr(dt); });
  bindNative(R, "StrToDate", [](std::string_view s) { return StrToDate(s); });
  bindNative(R, "FormatDateTime", [](std::string_view f, double dt) { return FormatDateTime(f, dt); });
}

}  // namespace quorvix::script
