#include "platform/script/imports/dateutils.h"

#include <cstdint>
#include <string>

#include "platform/rtl/sysutils/datetime.h"
#include "platform/script/imports/objects.h"

namespace quorvix::script {

namespace {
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
  bindMember(R, "EncodeDate", [](W y, W m, W d) { return EncodeDate(y, m, d); });
  bindMember(R, "EncodeTime", [](W h, W n, W s, W ms) { return EncodeTime(h, n, s, ms); });
  bindMember(R, "TryEncodeDate", [](W y, W m, W d, double& out) { return TryEncodeDate(y, m, d, out); });
  bindMember(R, "TryEncodeTime", [](W h, W n, W s, W ms, double& out) { return TryEncodeTime(h, n, s, ms, out); });
  bindMember(R, "DecodeDate", [](double dt, W& y, W& m, W& d) { DecodeDate(dt, y, m, d); });
  bindMember(R, "DecodeTime", [](double dt, W& h, W& n, W& s, W& ms) { DecodeTime(dt, h, n, s, ms); });
  bindMember(R, "DayOfWeek", [](double dt) { return static_cast<W>(DayOfWeek(dt)); });
  bindMember(R, "Date", [] { return Date(); });
  bindMember(R, "Time", [] { return Time(); });
  bindMember(R, "Now", [] { return Now(); });
  bindMember(R, "DateTimeToUnix", [](double dt) { return DateTimeToUnix(dt); });
  bindMember(R, "UnixToDateTime", [](std::int64_t u) { return UnixToDateTime(u); });
  bindMember(R, "DateToStr", [](double dt) { return DateToStr(dt); });
  bindMember(R, "StrToDate", [](std::string_view s) { return StrToDate(s); });
  bindMember(R, "FormatDateTime", [](std::string_view f, double dt) { return FormatDateTime(f, dt); });
}

}  // namespace quorvix::script
