// The DateUtils import through scripts: every routine, in memory and from the
// image.
#include <gtest/gtest.h>

#include "import_host.h"

namespace quorvix::script::testing {
namespace {

// Short script bodies call the date and time routines and print results that are compared with
// fixed text. Each body is wrapped into a full program, run in memory, then run again from an
// image on the same host. The in-memory output is checked against the table, and the image output
// against the in-memory one.
struct Case {
  const char* name;
  const char* body;
  const char* output;
};

// Declares one set of variables for all the bodies, so a new case must use these names or extend
// the list. The body is placed between begin and end as it stands.
std::string program(const std::string& body) {
  return "var d, t2: TDateTime; y, m, dd, h, n, s, ms: Word; b: Boolean; u: Int64;\n"
         "begin\n" +
         body + "\nend.\n";
}

// Day 0 of TDateTime is 1899-12-30, so adding 1 prints 1899-12-31. DayOfWeek counts from Sunday as
// 1: 2 June 2024 is a Sunday and 8 June a Saturday, giving "17". 86400 seconds is one day after
// the Unix epoch, hence 1970-01-02. In format strings n stands for minutes, and am/pm turns hour
// 14 into 02. The clock case prints only fixed words, because the actual time differs from run to
// run.
const Case kCases[] = {
    {"EncodeDecodeDate",
     "d := EncodeDate(2024, 2, 29);\n"
     "DecodeDate(d, y, m, dd);\n"
     "WriteLn(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(dd));\n"
     "WriteLn(FormatDateTime('yyyy-mm-dd', EncodeDate(1899, 12, 30) + 1));",
     "2024-2-29\n1899-12-31\n"},
    {"EncodeDecodeTime",
     "d := EncodeTime(13, 45, 30, 250);\n"
     "DecodeTime(d, h, n, s, ms);\n"
     "WriteLn(IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s) + '.' + IntToStr(ms));\n"
     "WriteLn(FormatDateTime('hh:nn:ss.zzz', d));",
     "13:45:30.250\n13:45:30.250\n"},
    {"TryEncode",
     "b := TryEncodeDate(2023, 2, 29, d);\n"
     "if not b then WriteLn('no 2023-02-29');\n"
     "if TryEncodeDate(2023, 3, 1, d) then WriteLn(DateToStr(d));\n"
     "if not TryEncodeTime(24, 0, 0, 1, t2) then WriteLn('no 24:00:00.001');\n"
     "if TryEncodeTime(23, 59, 59, 999, t2) then WriteLn(FormatDateTime('hh:nn:ss', t2));",
     "no 2023-02-29\n01/03/2023\nno 24:00:00.001\n23:59:59\n"},
    {"InvalidEncodeIsCatchable",
     "try\n"
     "  d := EncodeDate(2023, 13, 1);\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "try\n"
     "  d := EncodeTime(25, 0, 0, 0);\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;",
     "Invalid argument to date encode\nInvalid argument to time encode\n"},
    {"DayOfWeek",
     "WriteLn(IntToStr(DayOfWeek(EncodeDate(2024, 6, 2))) + IntToStr(DayOfWeek(EncodeDate(2024, 6, 8))));",
     "17\n"},
    {"UnixTime",
     "u := DateTimeToUnix(EncodeDate(2000, 1, 1) + EncodeTime(0, 0, 1, 0));\n"
     "WriteLn(IntToStr(u));\n"
     "WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss', UnixToDateTime(86400)));",
     "946684801\n1970-01-02 00:00:00\n"},
    {"DateToStrStrToDate",
     "d := StrToDate('25/12/2023');\n"
     "WriteLn(DateToStr(d));\n"
     "try\n"
     "  d := StrToDate('2023-12-25x');\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;",
     "25/12/2023\n'2023-12-25x' is not a valid date\n"},
    {"FormatDateTimeSpecifiers",
     "d := EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);\n"
     "WriteLn(FormatDateTime('d/m/yy h:n:s', d));\n"
     "WriteLn(FormatDateTime('dd mmm yyyy', d));\n"
     "WriteLn(FormatDateTime('hh:nn am/pm', d));\n"
     "WriteLn(FormatDateTime('\"day\" dd', d));",
     "5/3/24 14:7:9\n05 mar 2024\n02:07 pm\nday 05\n"},
    {"NowDateTime",
     "d := Now;\n"
     "if (Date <= d) and (d < Date + 1.0001) then WriteLn('today');\n"
     "t2 := Time;\n"
     "if (t2 >= 0) and (t2 < 1) then WriteLn('time of day');\n"
     "if Trunc(Date) = Date then WriteLn('midnight');",
     "today\ntime of day\nmidnight\n"},
};

class DateUtilsImport : public ::testing::TestWithParam<Case> {};

TEST_P(DateUtilsImport, RunsInMemoryAndFromTheImage) {
  const Case& c = GetParam();
  ImportHost host;
  Outcome direct = host.run(program(c.body));
  // Stops the test at once, as there would be no meaningful output to compare the image run with.
  ASSERT_TRUE(direct.compiled) << direct.messages;
  EXPECT_TRUE(direct.ran) << direct.error;
  EXPECT_EQ(direct.output, c.output);
  Outcome loaded = host.runImage(program(c.body));
  ASSERT_TRUE(loaded.compiled) << loaded.messages;
  EXPECT_TRUE(loaded.ran) << loaded.error;
  // Comparing with the first run instead of the table means a wrong routine result is reported
  // once above, and a failure here points to a difference between the two ways of running.
  EXPECT_EQ(loaded.output, direct.output);
}

// Case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Routines, DateUtilsImport, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::script::testing
