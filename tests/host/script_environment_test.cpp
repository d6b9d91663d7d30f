// The environment table fixes the plug-in order; the converter installs the
// plug-ins present, in that order, and refuses an empty plug-in item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/zelConverter.h"
#include "host/zelScriptEnvironment.h"

namespace quorvix {
namespace {

TEST(ScriptEnvironment, TheTableListsTheFourteenPluginsInOrder) {
  const std::vector<std::string> expected = {
      "TPSImport_Classes",      "TPSImport_zelUtils",    "TPSImport_zelIniFiles",
      "TPSImport_DateUtils",    "TPSImport_DB",          "TPSImport_ComObj",
      "TPSImport_Forms",        "TPSImport_DBClient",    "TPSImport_zelXsdUtils",
      "TPSImport_zelXsdCustomDataset", "TPSImport_zelXsdDataset", "TPSImport_SysUtils",
      "TPSImport_Dialogs",      "TPSImport_zelDataSets"};
  const auto& table = ScriptPluginTable();
  // A size mismatch ends the test here, because the loop below indexes the expected list by the
  // table's size.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Numbers count from 1: the slot at index 0 carries 1 and the one at index 13 carries 14.
    EXPECT_EQ(table[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(table[i].name, expected[i]);
    // A present slot builds the plug-in it names.
    if (table[i].present()) {
      EXPECT_EQ(table[i].create()->Name(), expected[i]);
    }
  }
}

TEST(ScriptEnvironment, TheConverterInstallsThePresentPluginsInTableOrder) {
  TzelConverter conv;
  std::vector<std::string> present;
  // Absent slots are left out of the expected list, so the comparison holds for whichever plug-ins
  // are present while still checking their order and count.
  for (const auto& slot : ScriptPluginTable())
    if (slot.present()) present.emplace_back(slot.name);
  std::vector<std::string> installed;
  for (const auto& p : conv.Plugins()) installed.emplace_back(p->Name());
  EXPECT_EQ(installed, present);
}

// Deriving from the converter lets the test hand AddPlugin a null item directly.
class PluginProbe : public TzelConverter {
public:
  void addEmpty() { AddPlugin(nullptr); }
};

TEST(ScriptEnvironment, AnEmptyPluginItemIsRefused) {
  PluginProbe conv;
  // Taken after construction, which already installs the present plug-ins, so the last check
  // compares against that count and not zero.
  const std::size_t before = conv.Plugins().size();
  try {
    conv.addEmpty();
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Erro ao adicionar plugin");
  }
  EXPECT_EQ(conv.Plugins().size(), before);
}

}  // namespace
}  // namespace quorvix
