// The SysUtils plug-in's function list: names derived from declarations.
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "script_api/uPSI_SysUtils.h"

namespace quorvix {
namespace {

TEST(TzelPluginFunctionList, ExtractNameDropsTheKeywordAndTakesWhatComesBeforeTheParameters) {
  TzelPluginFunctionList list;
  struct Case {
    const char* declaration;
    const char* name;
  };
  const Case cases[] = {
      {"function CurrentYear: Word;", "CurrentYear"},
      {"  PROCEDURE RaiseException(const Msg: string);", "RaiseException"},
      {"Function IsValidSignature( aXML : string) : boolean", "IsValidSignature"},
      {"procedure UpdateFile", ""},  // neither '(' nor ':'
      // Only the first occurrence of each keyword goes, wherever it stands.
      {"procedure Runfunction(x: Integer)", "Run"},
  };
  for (const Case& c : cases) EXPECT_EQ(list.ExtractName(c.declaration), c.name) << c.declaration;
}

TEST(TzelPluginFunctionList, AddKeepsTheTrimmedDeclarationAndItsName) {
  TzelPluginFunctionList list;
  EXPECT_EQ(list.Add("  function PadC(const s: string): string;  ", {}), 0);
  EXPECT_EQ(list.Add("procedure X;", {}), 1);
  EXPECT_EQ(list.Items(0).Declaration, "function PadC(const s: string): string;");
  EXPECT_EQ(list.Items(0).Name, "PadC");
  EXPECT_THROW(list.Items(2), EListError);
}

}  // namespace
}  // namespace quorvix
