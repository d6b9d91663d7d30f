// The converter's time limit on every script it runs, and Cancel from
// another thread.
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "host/zelConverter.h"
#include "converter_fixture.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

const std::string kStopped = "Tempo limite de execu\xE7\xE3o excedido";
const std::string kCancelled = "Execu\xE7\xE3o interrompida";
const char* const kSpin = "begin\n  while True do ;\nend.";

class ConverterLimits : public hosttest::ConverterFixture {
protected:
  ConverterLimits() : ConverterFixture("spin", kSpin) {}
};

TEST_F(ConverterLimits, TimeLimitStopsEveryKindOfRun) {
  EXPECT_EQ(conv.TimeLimit(), 0);
  conv.SetTimeLimit(0.005);
  for (const RunKind& c : everyKindOfRun())
    EXPECT_EQ(message(c.run), std::string(kMsgRunFailed) + "[Runtime error] (2:3): " + kStopped) << c.name;
  // Within the limit, and with none, scripts run as before.
  EXPECT_EQ(conv.Execute("ok", "ok", "", ""), "okok");
  conv.SetTimeLimit(0);
  EXPECT_EQ(conv.ExecuteSource("begin Output := 'free'; end.", "", ""), "free");
}

TEST_F(ConverterLimits, BadTimeLimitsAreRefused) {
  for (double bad : {-1.0, -0.001, std::nan("")}) {
    EXPECT_EQ(message([&] { conv.SetTimeLimit(bad); }), kMsgInvalidTimeLimit) << bad;
    EXPECT_EQ(conv.TimeLimit(), 0);
  }
  conv.SetTimeLimit(HUGE_VAL);  // no limit in practice, and no overflow of the clock
  EXPECT_EQ(conv.ExecuteSource("begin Output := 'x'; end.", "", ""), "x");
}

TEST_F(ConverterLimits, CancelStopsTheRunningConversion) {
  std::atomic<bool> started{false};
  conv.SetOnProgress([&](const std::string&) { started = true; });
  conv.SetTimeLimit(60);  // a net should Cancel not work: the test then fails instead of hanging
  std::thread canceller([&] {
    while (!started) std::this_thread::yield();
    conv.Cancel();
  });
  const std::string m = message([&] { conv.ExecuteSource("begin\n  Progress('go');\n  while True do ;\nend.", "", ""); });
  canceller.join();
  EXPECT_EQ(m, std::string(kMsgRunFailed) + "[Runtime error] (3:3): " + kCancelled);
  // A cancel while nothing runs is dropped: the next conversion runs.
  conv.Cancel();
  EXPECT_EQ(conv.ExecuteSource("begin Output := 'again'; end.", "", ""), "again");
}

TEST_F(ConverterLimits, CancelDuringTheLoadScriptStopsTheOutputScript) {
  conv.SetOnProgress([&](const std::string&) { conv.Cancel(); });
  testsupport::writeFile(dir + "scripts/load.txt", "begin\n  Progress('cancel me');\nend.");
  EXPECT_EQ(message([&] { conv.Execute("load", "ok", "", ""); }),
            std::string(kMsgRunFailed) + "[Runtime error] (2:3): " + kCancelled);
  EXPECT_EQ(conv.Output(), "");
}

}  // namespace
}  // namespace quorvix
