/*
 * Compiles one program mixing a function, a string list, try/finally, an open array and a loop
 * with Break, and requires an empty message list, so even a hint fails it.
 */
#include <gtest/gtest.h>
#include "test_support.h"
namespace quorvix::script::testing {
TEST(Scratch, Basic) {
  auto c = compile(R"(program P;
var i: Integer; s: string; sl: TStringList;
function Sq(x: Integer): Integer;
begin
  Result := x * x;
end;
begin
  i := Sq(3) + 7 / 2;
  s := 'a' + IntToStr(i) + #13#10;
  sl := TStringList.Create;
  try
    sl.Add(s);
    sl[0] := 'x';
    Output := sl.Text + Format('%d', [i, 'x']);
  finally
    sl.Free;
  end;
  for i := 0 to 10 do if i in [1, 3..5] then Break;
end.)");
  EXPECT_EQ(allMessages(c->result), "");
  EXPECT_TRUE(c->result.success());
}
}
