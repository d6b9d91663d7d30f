/*
 * Pins the exact text of a diagnostic: bracketed kind, module, row and column, then message. An
 * empty module leaves nothing before the parenthesis, and joining ends each entry, the last
 * included, with CR LF.
 */
#include <gtest/gtest.h>

#include "platform/script/compiler/compiler_frontend.h"

namespace quorvix::script {
namespace {

TEST(Diagnostics, LongFormNamesKindModuleRowColumnText) {
  Diagnostic d{DiagnosticKind::Error, "main", 12, 5, "Unknown identifier 'Foo'"};
  EXPECT_EQ(d.longForm(), "[Error] main(12:5): Unknown identifier 'Foo'");
  Diagnostic h{DiagnosticKind::Hint, "", 3, 1, "Variable 'X' never used"};
  EXPECT_EQ(h.longForm(), "[Hint] (3:1): Variable 'X' never used");
  EXPECT_EQ(joinLongForms({d, h}),
            "[Error] main(12:5): Unknown identifier 'Foo'\r\n[Hint] (3:1): Variable 'X' never used\r\n");
}

}  // namespace
}  // namespace quorvix::script
