// A procedural value handed to a host event must name a routine of the
// event's shape: an image may carry any routine index, so the check happens
// when the value becomes an event, before anything is called.
#include <gtest/gtest.h>

#include "platform/script/engine.h"
#include "platform/script/library/events.h"
#include "platform/script/library/object_handles.h"

namespace quorvix::script::testing {
namespace {

struct Shape {
  const char* routine;
  bool fits;  // as a procedure(Sender: TObject)
};

const Shape kShapes[] = {
    {"procedure Good(Sender: TObject); begin end;", true},
    {"procedure AsVariant(S: Variant); begin end;", false},
    {"procedure ByRef(var S: Integer); begin end;", false},
    {"procedure TwoArgs(A: TObject; B: TObject); begin end;", false},
    {"function WithResult(S: TObject): Integer; begin Result := 0; end;", false},
};

TEST(EventShape, RoutinesOfAnotherShapeAreRefusedWhenAssigned) {
  ScriptEngine engine;
  engine.Declarations().declareClass("TObject", "");
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.routine);
    ASSERT_TRUE(engine.Compile(std::string(s.routine) + "\nbegin end.")) << engine.MessagesText();
    ScriptExecutor ex(engine.Compiled());
    const Module& m = ex.module();
    ASSERT_FALSE(m.routines.empty());
    // The script's own routine is the first; its procedural value is index + 1.
    if (s.fits) {
      ScriptEvent<void(TObject*)> e(ex, 1);
      EXPECT_TRUE(static_cast<bool>(e));
    } else {
      EXPECT_THROW((ScriptEvent<void(TObject*)>(ex, 1)), VmError);
    }
    // An index past the routines is refused the same way.
    EXPECT_THROW((ScriptEvent<void(TObject*)>(ex, static_cast<std::int64_t>(m.routines.size()) + 5)), VmError);
  }
}

}  // namespace
}  // namespace quorvix::script::testing
