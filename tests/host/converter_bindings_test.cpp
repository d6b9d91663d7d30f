// Every plug-in the converter installs binds each routine, method, property
// accessor and variable it declares, with the classes the declaration says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/zelConverter.h"
#include "platform/script/library/binding_check.h"

namespace quorvix {
namespace {

TEST(ConverterBindings, InstalledPluginsAreBoundAsDeclared) {
  TzelConverter conv;
  script::ScriptEngine& engine = conv.ScriptEngine();
  EXPECT_EQ(script::checkBindings(engine.Declarations(), engine.Routines()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvix
