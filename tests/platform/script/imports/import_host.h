#pragma once
// What the tests of the standard imports share: the script host with the
// Classes and DateUtils plug-ins, scratch folders, text replacement.

#include <gtest/gtest.h>

#include <string>

#include "platform/script/engine.h"
#include "support/scratch.h"
#include "support/script_host.h"

namespace quorvix::script::testing {

using Outcome = testsupport::ScriptRun;

// The host of these tests: Classes and DateUtils.
class ImportHost : public testsupport::ScriptHost {
public:
  ImportHost() : ScriptHost(setup()) {}

private:
  static testsupport::ScriptHostSetup setup() {
    testsupport::ScriptHostSetup s;
    s.dateUtils = true;
    return s;
  }
};

using testsupport::ScratchDir;

// Replaces every occurrence of `from` in s.
inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

}  // namespace quorvix::script::testing
