// The Classes import through scripts: every TStrings / TStringList member,
// components, streams and object lifetime, each case run in memory and
// again from its image.
#include <gtest/gtest.h>

#include <thread>

#include "import_host.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/script/library/object_handles.h"

namespace quorvix::script::testing {
namespace {

// Runs small scripts against the Classes import and compares what they print, or the run-time
// error they end with, with exact expected text. Table entries are wrapped by program() into a
// full script and passed to runBothWays(), which runs the source directly and then through its
// image. The tests after the tables cover what a table cannot: files, errors with positions,
// objects owned by the host, and events. The last groups work below the scripts, on declarations,
// class lookup, bound variables, image loading and the handle table that threads share.
struct Case {
  // Becomes the last part of the gtest name, so it may hold only letters, digits and underscores
  // and must be unique within its table.
  const char* name;
  const char* body;    // statements of the main block
  // Compared byte for byte. Each WriteLn ends its line with a single \n, so a script that prints
  // twice needs two of them here.
  const char* output;  // what WriteLn printed
};

// Declared once for all wrapped bodies, so a body uses these names without declaring them. A body
// that needs another variable has to get it added here. Put it on an existing line if possible,
// because the number of lines in this text is part of the expected error positions further down.
const char* const kVars =
    "var sl, t: TStringList; s: string; i: Integer; b: Boolean; o: TObject;\n"
    "  c, c2, c3: TComponent; ms: TMemoryStream; ss: TStringStream; fs: TFileStream; st: TStream;\n"
    "  n64: Int64;\n";

// Changed prints the count at the moment the event fires, which is how a case can tell one batched
// notification from several: two adds inside BeginUpdate and EndUpdate print a single "changed 3".
// The cast of Sender means the handler suits string lists only.
const char* const kHandlers =
    "procedure Changed(Sender: TObject);\n"
    "begin\n"
    "  WriteLn('changed ' + IntToStr(TStringList(Sender).Count));\n"
    "end;\n"
    "procedure Changing(Sender: TObject);\n"
    "begin\n"
    "  WriteLn('changing');\n"
    "end;\n";

std::string program(const std::string& body) {
  return std::string(kVars) + kHandlers + "begin\n" + body + "\nend.\n";
}

// Expected texts follow from the state left by each statement. In ExchangeMove, a,b,c,d becomes
// d,b,c,a; Move(0, 2) then takes out d and puts it back at index 2 of the shortened list, giving
// b,c,d,a. In the Values case, setting c appends "c=3" while setting a to an empty string deletes
// its line, which leaves B=2,plain,c=3. Find returns the insert position on a miss: cherry belongs
// at 2, between banana and fig. SaveToStream writes CR LF after each line, so a,b takes 6 bytes.
const Case kStringListCases[] = {
    {"AddCountStrings",
     "sl := TStringList.Create;\n"
     "i := sl.Add('a'); sl.Append('b'); sl.Add('c');\n"
     "WriteLn(IntToStr(i) + ' ' + IntToStr(sl.Count) + ' ' + sl.Strings[1] + sl[2]);\n"
     "sl[0] := 'A'; sl.Strings[1] := 'B';\n"
     "WriteLn(sl.CommaText);\n"
     "sl.Free;",
     "0 3 bc\nA,B,c\n"},
    {"InsertDeleteClearIndexOf",
     "sl := TStringList.Create;\n"
     "sl.Add('one'); sl.Add('two');\n"
     "sl.Insert(0, 'zero'); sl.Insert(3, 'three');\n"
     "WriteLn(sl.CommaText);\n"
     "WriteLn(IntToStr(sl.IndexOf('TWO')) + ' ' + IntToStr(sl.IndexOf('none')));\n"
     "sl.Delete(1);\n"
     "WriteLn(sl.CommaText);\n"
     "sl.Clear;\n"
     "WriteLn(IntToStr(sl.Count));\n"
     "sl.Free;",
     "zero,one,two,three\n2 -1\nzero,two,three\n0\n"},
    {"ExchangeMove",
     "sl := TStringList.Create;\n"
     "sl.CommaText := 'a,b,c,d';\n"
     "sl.Exchange(0, 3);\n"
     "WriteLn(sl.CommaText);\n"
     "sl.Move(0, 2);\n"
     "WriteLn(sl.CommaText);\n"
     "sl.Free;",
     "d,b,c,a\nb,c,d,a\n"},
    {"AddStringsEquals",
     "sl := TStringList.Create; t := TStringList.Create;\n"
     "sl.Add('x'); t.Add('y'); t.Add('z');\n"
     "sl.AddStrings(t);\n"
     "WriteLn(sl.CommaText);\n"
     "if sl.Equals(t) then WriteLn('equal') else WriteLn('different');\n"
     "t.Insert(0, 'x');\n"
     "if sl.Equals(t) then WriteLn('equal') else WriteLn('different');\n"
     "sl.AddStrings(sl);\n"
     "WriteLn(IntToStr(sl.Count));\n"
     "sl.Free; t.Free;",
     "x,y,z\ndifferent\nequal\n6\n"},
    {"TextSetTextGetText",
     "sl := TStringList.Create;\n"
     "sl.Text := 'a'#13#10'b'#10'c'#13'd';\n"
     "WriteLn(IntToStr(sl.Count) + sl[3]);\n"
     "sl.SetText('x'#13#10'y');\n"
     "s := sl.GetText;\n"
     "if s = 'x'#13#10'y'#13#10 then WriteLn('crlf');\n"
     "if sl.Text = s then WriteLn('same');\n"
     "sl.Free;",
     "4d\ncrlf\nsame\n"},
    {"CommaAndDelimitedText",
     "sl := TStringList.Create;\n"
     "sl.CommaText := 'a,\"b c\",d';\n"
     "WriteLn(IntToStr(sl.Count) + ' ' + sl[1]);\n"
     "sl.Delimiter := ';'; sl.QuoteChar := '''';\n"
     "WriteLn(sl.DelimitedText);\n"
     "sl.StrictDelimiter := True;\n"
     "sl.DelimitedText := 'p q;r';\n"
     "WriteLn(IntToStr(sl.Count) + ' ' + sl[0] + '|' + sl.Delimiter + sl.QuoteChar);\n"
     "if sl.StrictDelimiter then WriteLn('strict');\n"
     "sl.Free;",
     "3 b c\na;'b c';d\n2 p q|;'\nstrict\n"},
    {"NamesValuesValueFromIndex",
     "sl := TStringList.Create;\n"
     "sl.Add('a=1'); sl.Add('B=2'); sl.Add('plain');\n"
     "WriteLn(sl.Names[0] + sl.Names[1] + '[' + sl.Names[2] + ']');\n"
     "WriteLn(sl.Values['b'] + sl.Values['A'] + '[' + sl.Values['none'] + ']');\n"
     "WriteLn(IntToStr(sl.IndexOfName('b')) + ' ' + IntToStr(sl.IndexOfName('plain')));\n"
     "sl.Values['c'] := '3';\n"
     "sl.Values['a'] := '';\n"
     "WriteLn(sl.CommaText);\n"
     "WriteLn(sl.ValueFromIndex[0] + sl.ValueFromIndex[2]);\n"
     "sl.ValueFromIndex[0] := '9';\n"
     "sl.NameValueSeparator := ':';\n"
     "sl.Add('k:v');\n"
     "WriteLn(sl.Values['k'] + sl.NameValueSeparator + sl[0]);\n"
     "sl.Free;",
     "aB[]\n21[]\n1 -1\nB=2,plain,c=3\n23\nv:B=9\n"},
    {"ObjectsAddObjectInsertObjectIndexOfObject",
     "sl := TStringList.Create; t := TStringList.Create; o := TObject.Create;\n"
     "sl.AddObject('t', t);\n"
     "sl.InsertObject(0, 'o', o);\n"
     "sl.Add('none');\n"
     "WriteLn(IntToStr(sl.IndexOfObject(t)) + IntToStr(sl.IndexOfObject(o)) + IntToStr(sl.IndexOfObject(nil)));\n"
     "if sl.Objects[1] = t then WriteLn('same object');\n"
     "if sl.Objects[2] = nil then WriteLn('nil object');\n"
     "TStringList(sl.Objects[1]).Add('inner');\n"
     "WriteLn(t[0]);\n"
     "sl.Objects[2] := t;\n"
     "WriteLn(IntToStr(sl.IndexOfObject(t)));\n"
     "sl.Free; t.Free; o.Free;",
     "102\nsame object\nnil object\ninner\n1\n"},
    {"SortFindSortedDuplicatesCaseSensitive",
     "sl := TStringList.Create;\n"
     "sl.CommaText := 'pear,Apple,fig';\n"
     "sl.Sort;\n"
     "WriteLn(sl.CommaText);\n"
     "sl.Sorted := True;\n"
     "if sl.Sorted then sl.Add('banana');\n"
     "WriteLn(sl.CommaText);\n"
     "b := sl.Find('FIG', i);\n"
     "if b then WriteLn('found ' + IntToStr(i));\n"
     "b := sl.Find('cherry', i);\n"
     "if not b then WriteLn('insert at ' + IntToStr(i));\n"
     "sl.Duplicates := dupIgnore; sl.Add('fig');\n"
     "WriteLn(IntToStr(sl.Count));\n"
     "sl.Duplicates := dupAccept; sl.Add('fig');\n"
     "WriteLn(IntToStr(sl.Count));\n"
     "if sl.Duplicates = dupAccept then WriteLn('accept');\n"
     "sl.CaseSensitive := True;\n"
     "if sl.CaseSensitive then WriteLn(IntToStr(sl.IndexOf('APPLE')));\n"
     "sl.Free;",
     "Apple,fig,pear\nApple,banana,fig,pear\nfound 2\ninsert at 2\n4\n5\naccept\n-1\n"},
    {"BeginUpdateEndUpdateAndEvents",
     "sl := TStringList.Create;\n"
     "sl.OnChange := @Changed;\n"
     "sl.OnChanging := Changing;\n"
     "sl.Add('a');\n"
     "sl.BeginUpdate; sl.Add('b'); sl.Add('c'); sl.EndUpdate;\n"
     "if Assigned(sl.OnChange) then WriteLn('assigned');\n"
     "sl.OnChange := nil; sl.OnChanging := nil;\n"
     "sl.Add('d');\n"
     "WriteLn(IntToStr(sl.Count));\n"
     "sl.Free;",
     "changing\nchanged 1\nchanging\nchanged 3\nassigned\n4\n"},
    {"Capacity",
     "sl := TStringList.Create;\n"
     "sl.Add('a');\n"
     "sl.Capacity := 10;\n"
     "WriteLn(IntToStr(sl.Capacity));\n"
     "sl.Free;",
     "10\n"},
    {"StreamsOfStrings",
     "sl := TStringList.Create; ms := TMemoryStream.Create;\n"
     "sl.CommaText := 'a,b';\n"
     "sl.SaveToStream(ms);\n"
     "WriteLn(IntToStr(ms.Size));\n"
     "ms.Position := 0;\n"
     "t := TStringList.Create;\n"
     "t.LoadFromStream(ms);\n"
     "WriteLn(t.CommaText);\n"
     "sl.Free; t.Free; ms.Free;",
     "6\na,b\n"},
    {"TrapIndexErrorIsCatchable",
     "sl := TStringList.Create;\n"
     "try\n"
     "  s := sl[5];\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "sl.Free;",
     "List index out of bounds (5)\n"},
    {"SortedListErrors",
     "sl := TStringList.Create;\n"
     "sl.Sorted := True; sl.Duplicates := dupError;\n"
     "sl.Add('b');\n"
     "try\n"
     "  sl.Add('B');\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "try\n"
     "  sl.Insert(0, 'a');\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "try\n"
     "  sl.Capacity := 0;\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "sl.Free;",
     "String list does not allow duplicates\nOperation not allowed on sorted list\nList capacity out of bounds (0)\n"},
};

// Stream counts are limited by the data at hand: Write('!', 9) stores and returns 1, and Read(s,
// 100) on a stream cut to 3 bytes yields "Jel". ReadBuffer and WriteBuffer raise an error instead
// of returning a short count. CopyFrom with a count of 3 copies from the current position, while a
// count of 0 copies the whole source from its start, hence 6 although the source stood at 5. A
// component without an owner reports ComponentIndex -1, which gives the end of "Comp-5-1".
const Case kComponentAndStreamCases[] = {
    {"ObjectCreateFree",
     "o := TObject.Create;\n"
     "if Assigned(o) then WriteLn('made');\n"
     "o.Free;\n"
     "c := TComponent.Create(nil); c.Tag := -5; c.Name := 'Comp';\n"
     "WriteLn(c.Name + IntToStr(c.Tag) + IntToStr(c.ComponentIndex));\n"
     "try\n"
     "  c.Name := '1bad';\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "c.Free;",
     "made\nComp-5-1\nComponent name \"1bad\" is not a valid identifier\n"},
    // A list keeps a raw pointer: once the object is freed it reads as nil.
    {"FreedObjectInAListReadsNil",
     "sl := TStringList.Create; t := TStringList.Create;\n"
     "sl.AddObject('t', t);\n"
     "t.Free;\n"
     "if sl.Objects[0] = nil then WriteLn('nil');\n"
     "sl.Free;",
     "nil\n"},
    {"Components",
     "c := TComponent.Create(nil);\n"
     "c2 := TComponent.Create(c); c2.Name := 'First'; c2.Tag := 7;\n"
     "c3 := TComponent.Create(c); c3.Name := 'Second';\n"
     "WriteLn(IntToStr(c.ComponentCount) + ' ' + c.Components[1].Name + ' ' + IntToStr(c3.ComponentIndex));\n"
     "if c.FindComponent('first') = c2 then WriteLn('found ' + IntToStr(c2.Tag));\n"
     "if c.FindComponent('none') = nil then WriteLn('not found');\n"
     "if c2.Owner = c then WriteLn('owner');\n"
     "c3.ComponentIndex := 0;\n"
     "WriteLn(c.Components[0].Name + IntToStr(c2.ComponentIndex));\n"
     "c.DestroyComponents;\n"
     "WriteLn(IntToStr(c.ComponentCount));\n"
     "c.Free;",
     "2 Second 1\nfound 7\nnot found\nowner\nSecond1\n0\n"},
    {"AssignCopiesLists",
     "sl := TStringList.Create; t := TStringList.Create;\n"
     "sl.CommaText := 'x,y';\n"
     "t.Assign(sl);\n"
     "WriteLn(t.CommaText);\n"
     "try\n"
     "  c := TComponent.Create(nil);\n"
     "  t.Assign(c);\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "c.Free; sl.Free; t.Free;",
     "x,y\nCannot assign a TComponent to a TStringList\n"},
    {"MemoryStream",
     "ms := TMemoryStream.Create;\n"
     "WriteLn(IntToStr(ms.Write('hello', 5)) + ' ' + IntToStr(ms.Write('!', 9)));\n"
     "WriteLn(IntToStr(ms.Position) + ' ' + IntToStr(ms.Size));\n"
     "WriteLn(IntToStr(ms.Seek(1, soFromBeginning)));\n"
     "i := ms.Read(s, 3);\n"
     "WriteLn(IntToStr(i) + s);\n"
     "ms.Seek(-1, soFromEnd);\n"
     "ms.ReadBuffer(s, 1);\n"
     "WriteLn(s);\n"
     "ms.Position := 0; ms.WriteBuffer('J', 1);\n"
     "ms.SetSize(3); ms.Position := 0;\n"
     "ms.Read(s, 100);\n"
     "WriteLn(s);\n"
     "ms.Size := 1;\n"
     "ms.Clear;\n"
     "WriteLn(IntToStr(ms.Size));\n"
     "ms.Free;",
     "5 1\n6 6\n1\n3ell\n!\nJel\n0\n"},
    {"StringStreamAndCopyFrom",
     "ss := TStringStream.Create('abcdef');\n"
     "ms := TMemoryStream.Create;\n"
     "ss.Position := 2;\n"
     "n64 := ms.CopyFrom(ss, 3);\n"
     "WriteLn(IntToStr(n64) + ' ' + IntToStr(ms.Size));\n"
     "n64 := ms.CopyFrom(ss, 0);\n"
     "WriteLn(IntToStr(n64));\n"
     "ss.Seek(0, soFromEnd); ss.Write('!', 1);\n"
     "WriteLn(ss.DataString);\n"
     "st := ss;\n"
     "WriteLn(IntToStr(st.Size));\n"
     "ss.Free; ms.Free;",
     "3 3\n6\nabcdef!\n7\n"},
    {"MemoryStreamsSaveAndLoadStreams",
     "ms := TMemoryStream.Create; ss := TStringStream.Create('');\n"
     "ms.Write('abc', 3);\n"
     "ms.SaveToStream(ss);\n"
     "WriteLn(ss.DataString);\n"
     "ms.Clear;\n"
     "ss.Position := 1;\n"
     "ms.LoadFromStream(ss);\n"
     "WriteLn(IntToStr(ms.Size) + ' ' + IntToStr(ms.Position));\n"
     "ms.Free; ss.Free;",
     "abc\n3 0\n"},
    {"TypesAndConstants",
     "WriteLn(IntToStr(fmCreate) + ' ' + IntToStr(fmOpenRead) + IntToStr(fmOpenWrite) + IntToStr(fmOpenReadWrite));\n"
     "WriteLn(IntToStr(fmShareCompat) + ' ' + IntToStr(fmShareExclusive) + ' ' + IntToStr(fmShareDenyWrite) + ' ' +\n"
     "  IntToStr(fmShareDenyRead) + ' ' + IntToStr(fmShareDenyNone));\n"
     "WriteLn(IntToStr(soFromBeginning) + IntToStr(soFromCurrent) + IntToStr(soFromEnd));\n"
     "WriteLn(IntToStr(SecsPerDay) + ' ' + IntToStr(MSecPerDay) + ' ' + IntToStr(DateDelta));\n"
     "WriteLn(IntToStr(Ord(dupError)) + IntToStr(Ord(taCenter)));",
     "65535 012\n0 16 32 48 64\n012\n86400 86400000 693594\n22\n"},
    {"ReadBufferPastTheEnd",
     "ms := TMemoryStream.Create;\n"
     "ms.Write('ab', 2); ms.Position := 0;\n"
     "try\n"
     "  ms.ReadBuffer(s, 5);\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "try\n"
     "  ms.WriteBuffer('ab', 5);\n"
     "except\n"
     "  WriteLn(ExceptionParam);\n"
     "end;\n"
     "ms.Free;",
     "Stream read error\nStream write error\n"},
};

// Carries no state of its own. It exists so that one TEST_P body can be instantiated over both
// tables, and every case builds a new host.
class ClassesImport : public ::testing::TestWithParam<Case> {};

// The case supplies only the expected output; the script comes in as source, because the file test
// has to edit its body first. A failed ASSERT leaves this function and not the calling test, so a
// caller that adds steps after it must not assume that the script ran.
void runBothWays(const Case& c, const std::string& source) {
  ImportHost host;
  Outcome direct = host.run(source);
  // Stops here when compilation fails, since the later checks would only add noise to the compiler
  // messages printed with the failure.
  ASSERT_TRUE(direct.compiled) << direct.messages;
  EXPECT_TRUE(direct.ran) << direct.error;
  EXPECT_EQ(direct.output, c.output);
  // The same host is used again, so the second run follows the first in one engine setup. Its
  // output is held against the direct run and not against the table: when the expected text itself
  // is wrong, only the first comparison fails, and a failure of the last one means that the two
  // ways differ.
  Outcome loaded = host.runImage(source);
  ASSERT_TRUE(loaded.compiled) << loaded.messages;
  EXPECT_TRUE(loaded.ran) << loaded.error;
  EXPECT_EQ(loaded.output, direct.output);
}

// GetParam() refers to an element of a static table, so the body pointer stays valid for the whole
// test.
TEST_P(ClassesImport, RunsInMemoryAndFromTheImage) { runBothWays(GetParam(), program(GetParam().body)); }

// The lambda names each test after its case, for example
// StringList/ClassesImport.RunsInMemoryAndFromTheImage/Capacity. Without it gtest would number the
// cases, and inserting one would rename those behind it.
INSTANTIATE_TEST_SUITE_P(StringList, ClassesImport, ::testing::ValuesIn(kStringListCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ComponentsAndStreams, ClassesImport, ::testing::ValuesIn(kComponentAndStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept out of the tables because both the script and the expected text contain a directory known
// only at run time. Every %DIR% in the body is a placeholder that is replaced just before the run.
TEST(ClassesFiles, StringListsAndStreamsOverFiles) {
  ScratchDir dir;
  // Not const, since the output is filled in below. The sizes can be worked out by hand: list.txt
  // holds "one" and "two", each with CR LF, so the memory stream reports 10, and s.bin holds the 4
  // bytes of "data" although the script asks for 10. The last Create raises before fs is assigned,
  // so no file stream is left to free.
  Case c{"Files",
         "sl := TStringList.Create;\n"
         "sl.CommaText := 'one,two';\n"
         "sl.SaveToFile('%DIR%/list.txt');\n"
         "t := TStringList.Create;\n"
         "t.LoadFromFile('%DIR%/list.txt');\n"
         "WriteLn(t.CommaText);\n"
         "fs := TFileStream.Create('%DIR%/s.bin', fmCreate);\n"
         "fs.Write('data', 4);\n"
         "fs.Free;\n"
         "fs := TFileStream.Create('%DIR%/s.bin', fmOpenRead or fmShareDenyWrite);\n"
         "fs.Read(s, 10);\n"
         "WriteLn(s + ' ' + IntToStr(fs.Size));\n"
         "if fs.Handle >= 0 then WriteLn('handle');\n"
         "fs.Free;\n"
         "ms := TMemoryStream.Create;\n"
         "ms.LoadFromFile('%DIR%/list.txt');\n"
         "WriteLn(IntToStr(ms.Size));\n"
         "ms.SaveToFile('%DIR%/copy.txt');\n"
         "t.LoadFromFile('%DIR%/copy.txt');\n"
         "WriteLn(t[1]);\n"
         "try\n"
         "  fs := TFileStream.Create('%DIR%/missing.bin', fmOpenRead);\n"
         "except\n"
         "  WriteLn(ExceptionParam);\n"
         "end;\n"
         "sl.Free; t.Free; ms.Free;",
         ""};
  // The error message quotes the full path, so it has to be built from the same directory string
  // that goes into the script.
  std::string expected = "one,two\ndata 4\nhandle\n10\ntwo\nCannot open file \"" + dir.str() +
                         "/missing.bin\". No such file or directory\n";
  // Only the pointer is stored. The string must stay alive and unchanged until runBothWays() has
  // returned.
  c.output = expected.c_str();
  // Both runs share the directory, so the image run finds the files of the direct run already
  // there. The script has to print the same text whether it creates them or replaces them, and
  // missing.bin must never be created.
  runBothWays(c, program(replaceAll(c.body, "%DIR%", dir.str())));
}

// Objects are weak handles: a freed object is a run-time error through every
// handle, never a crash; only objects the script created may be freed.
TEST(ClassesLifetime, FreedAndNilObjectsAreRuntimeErrors) {
  // The error text includes the position, as (line:column) in the script that program() builds.
  struct ErrorCase {
    const char* body;
    const char* error;
  };
  // To get the line of an expected error, add 12 to the line within the body. In the first case
  // t.Add is the fourth line, so 16; the nil case fails on its second line, so 14. Keep one
  // statement per line here, or the column no longer is 1.
  const ErrorCase cases[] = {
      {"sl := TStringList.Create;\nt := sl;\nsl.Free;\nt.Add('x');",
       "[Runtime error] (16:1): Null Pointer Exception"},
      {"sl := nil;\nsl.Free;", "[Runtime error] (14:1): Null Pointer Exception"},
      {"sl := TStringList.Create;\nsl.Free;\nsl.Free;", "[Runtime error] (15:1): Null Pointer Exception"},
      // An owner frees its components: the script's handle sees that.
      {"c := TComponent.Create(nil);\nc2 := TComponent.Create(c);\nc.Free;\nWriteLn(c2.Name);",
       "[Runtime error] (16:1): Null Pointer Exception"},
      {"c := TComponent.Create(nil);\nc2 := TComponent.Create(c);\nc.DestroyComponents;\nc2.Tag := 1;",
       "[Runtime error] (16:1): Null Pointer Exception"},
      // A freed object as an argument is caught too.
      {"sl := TStringList.Create;\nt := TStringList.Create;\nt.Free;\nsl.AddStrings(t);",
       "[Runtime error] (16:1): Null Pointer Exception"},
      {"ss := TStringStream.Create('x');\nss.Free;\nWriteLn(ss.DataString);",
       "[Runtime error] (15:1): Null Pointer Exception"},
      {"st := THandleStream.Create(1);",
       "[Runtime error] (13:1): Exception: Handle streams over raw handles are not available to scripts"},
  };
  // A new host per case keeps the objects and errors of one script away from the next, and the
  // trace names the body that failed.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.body);
    ImportHost host;
    Outcome o = host.run(program(c.body));
    ASSERT_TRUE(o.compiled) << o.messages;
    // Compiling has to succeed while the run fails: a freed or nil object is found at run time,
    // not by the compiler.
    EXPECT_FALSE(o.ran);
    EXPECT_EQ(o.error, c.error);
    // Comparing the whole text also requires the image run to report the same line and column as
    // the direct run.
    Outcome img = host.runImage(program(c.body));
    EXPECT_EQ(img.error, c.error);
  }
}

TEST(ClassesLifetime, HostObjectsCannotBeFreedByScripts) {
  ImportHost host;
  TStringList hostList;
  hostList.Add("kept");
  // Hand the host's list to the script through a routine of the compilation.
  host.engine().SetOnCompile([&](CompileContext& ctx) {
    ctx.AddRoutine("function HostList: TStringList", [&](HostCall& c) {
      // Called without the second argument, in contrast to the plug-in further down that passes
      // true for a list the script may free. That difference is what makes Free fail here.
      c.result->o = ObjectHandles::Instance().ToScript(&hostList);
    });
  });
  Outcome o = host.run(program("sl := HostList;\nWriteLn(sl[0]);\nsl.Add('from script');\nsl.Free;"));
  ASSERT_TRUE(o.compiled) << o.messages;
  EXPECT_FALSE(o.ran);
  EXPECT_EQ(o.output, "kept\n");
  EXPECT_EQ(o.error, "[Runtime error] (16:1): Exception: Cannot free an object the script did not create");
  EXPECT_EQ(hostList.Count(), 2);
}

// The script ends without clearing OnChange, so the host's list leaves the run with a script
// handler still attached. Adding a line afterwards must change the list and nothing else.
TEST(ClassesLifetime, EventsDoNotCallIntoAFinishedScript) {
  ImportHost host;
  TStringList hostList;
  host.engine().SetOnCompile([&](CompileContext& ctx) {
    ctx.AddRoutine("function HostList: TStringList", [&](HostCall& c) {
      c.result->o = ObjectHandles::Instance().ToScript(&hostList);
    });
  });
  // The add inside the script proves that the handler was really connected. Without "changed 1" in
  // the output, the silence after the run would prove nothing.
  Outcome o = host.run(program("sl := HostList;\nsl.OnChange := @Changed;\nsl.Add('x');"));
  ASSERT_TRUE(o.ran) << o.messages << o.error;
  EXPECT_EQ(o.output, "changed 1\n");
  hostList.Add("after the run");  // the executor is gone: no call back
  EXPECT_EQ(hostList.Count(), 2);
}

// The error crosses from script to native code and back: Add triggers the handler, the handler
// raises, and the try block around Add has to catch it. The count of 1 shows that the line is
// already in the list when the change event fires, so the exception does not undo the add.
TEST(ClassesLifetime, ErrorsInsideEventHandlersReachTheScript) {
  ImportHost host;
  // Written out in full because the handlers that program() supplies do not raise.
  Outcome o = host.run(
      "var sl: TStringList;\n"
      "procedure Boom(Sender: TObject);\n"
      "begin\n"
      "  RaiseException(erCustomError, 'in handler');\n"
      "end;\n"
      "begin\n"
      "  sl := TStringList.Create;\n"
      "  sl.OnChange := @Boom;\n"
      "  try\n"
      "    sl.Add('x');\n"
      "  except\n"
      "    WriteLn('caught ' + ExceptionParam);\n"
      "  end;\n"
      "  sl.OnChange := nil;\n"
      "  WriteLn(IntToStr(sl.Count));\n"
      "  sl.Free;\n"
      "end.\n");
  ASSERT_TRUE(o.compiled) << o.messages;
  EXPECT_TRUE(o.ran) << o.error;
  EXPECT_EQ(o.output, "caught in handler\n1\n");
}

// Each switch is turned off once, with one script that must still compile and one that must not.
// TComponent has to remain available when the lists are switched off.
TEST(ClassesDeclarations, SwitchesLeaveOutStreamsAndLists) {
  struct Switch {
    bool classes, streams;
    const char* source;
    bool compiles;
  };
  const Switch cases[] = {
      {true, false, "var s: TStringList; begin s := TStringList.Create; s.Free; end.", true},
      {true, false, "var m: TMemoryStream; begin end.", false},
      {false, true, "var s: TStringList; begin end.", false},
      {false, true, "var c: TComponent; begin c := TComponent.Create(nil); c.Free; end.", true},
  };
  for (const Switch& s : cases) {
    SCOPED_TRACE(s.source);
    // A bare engine is used so that the plug-in configured here is the only one installed.
    ScriptEngine engine;
    TPSImport_Classes classes;
    // Both switches are set before installing, as they decide which declarations the engine
    // receives.
    classes.SetEnableClasses(s.classes);
    classes.SetEnableStreams(s.streams);
    installPlugins(engine, {&classes});
    EXPECT_EQ(engine.Compile(s.source), s.compiles) << engine.MessagesText();
  }
}

// Plug-ins declare before any binds: a later plug-in may declare the parent
// or a parameter type an earlier one names.
TEST(ClassesDeclarations, ForwardNamesAcrossPlugins) {
  // Stands for a plug-in whose parent class comes from another one. It is installed before the
  // Classes import, so TStringList is still unknown when TNamedList names it as its parent.
  class Early : public ScriptPlugin {
  public:
    std::string_view Name() const override { return "Early"; }
    void Declare(DeclarationRegistry& d) override {
      ClassInfo* cls = d.declareClass("TNamedList", "TStringList");
      d.declareMethod(cls, "constructor Create");
      d.declareMethod(cls, "function Caption: string");
    }
    // Native code is attached by the text "Class.Member", so these names have to match the
    // declarations above exactly.
    void Bind(RoutineRegistry& r) override {
      // The true marks the new list as one the script may free. Nothing else would release it,
      // since the native side keeps no pointer.
      bindNative(r, "TNamedList.Create", [] { return ObjectHandles::Instance().ToScript(new TStringList, true); });
      bindNative(r, "TNamedList.Caption", [](ObjRef* o) {
        return "n=" + std::to_string(ObjectHandles::Instance().As<TStringList>(o)->Count());
      });
    }
  } early;
  ScriptEngine engine;
  TPSImport_Classes classes;
  // A bare engine has no WriteLn, so the script would not compile without this. The body may stay
  // empty because the test compiles the script and never runs it.
  engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [](HostCall&) {});
  // The order of the list is the point of the test: with classes first, the parent would already
  // be known and no forward name would be needed.
  installPlugins(engine, {&early, &classes});
  EXPECT_TRUE(engine.Compile("var n: TNamedList; begin n := TNamedList.Create; n.Add('a'); WriteLn(n.Caption); n.Free; end."))
      << engine.MessagesText();
}

}  // namespace
}  // namespace quorvix::script::testing

namespace quorvix::script::testing {
namespace {

// The tests go by the object and not by the variable's type: o is declared TObject, yet it answers
// as TStrings because it holds a string list. A nil variable is not even a TObject. A failed `is`
// gives False, while a failed `as` raises, and the script catches that.
TEST(ClassesTree, IsAsAndCastsFollowTheDeclaredClasses) {
  ImportHost host;
  const char* source =
      "var sl: TStringList; o: TObject; p: TPersistent; c: TComponent; st: TStream; ms: TMemoryStream;\n"
      "begin\n"
      "  sl := TStringList.Create; c := TComponent.Create(nil); ms := TMemoryStream.Create;\n"
      "  o := sl;\n"
      "  if o is TStrings then WriteLn('list is TStrings');\n"
      "  if not (o is TComponent) then WriteLn('list is no component');\n"
      "  if c is TPersistent then WriteLn('component is persistent');\n"
      "  st := ms;\n"
      "  if st is TCustomMemoryStream then WriteLn('memory stream');\n"
      "  (o as TStringList).Add('via as');\n"
      "  WriteLn(TStringList(o)[0]);\n"
      "  o := nil;\n"
      "  if not (o is TObject) then WriteLn('nil is nothing');\n"
      "  p := c;\n"
      "  try\n"
      "    (p as TStrings).Add('x');\n"
      "  except\n"
      "    WriteLn(ExceptionParam);\n"
      "  end;\n"
      "  sl.Free; c.Free; ms.Free;\n"
      "end.\n";
  const char* expected =
      "list is TStrings\nlist is no component\ncomponent is persistent\nmemory stream\nvia as\nnil is nothing\n"
      "Cannot cast an object\n";
  Outcome direct = host.run(source);
  ASSERT_TRUE(direct.compiled) << direct.messages;
  EXPECT_TRUE(direct.ran) << direct.error;
  EXPECT_EQ(direct.output, expected);
  Outcome loaded = host.runImage(source);
  EXPECT_EQ(loaded.output, expected) << loaded.messages << loaded.error;
}

// Objects of classes no plug-in declares get the class of their nearest
// declared ancestor, so `is` still answers for them.
TEST(ClassesTree, UndeclaredDescendantsSitUnderTheirDeclaredAncestor) {
  class TSortedNames : public TStringList {
    QUORVIX_CLASS(TSortedNames, TStringList)
  };
  // The object is created in C++ and no script is involved. The lookup must keep the class's own
  // name, TSortedNames, and still reach TStrings through the declared parent. The TComponent check
  // makes sure that the answer is not simply true for any class.
  ImportHost host;
  TSortedNames names;
  const HostClass* cls = ObjectHandles::Instance().ClassOf(&names);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->name, "TSortedNames");
  EXPECT_TRUE(hostClassIs(cls, "TStrings"));
  EXPECT_FALSE(hostClassIs(cls, "TComponent"));
}

// A script variable stands for a pointer field of the host. Calls through Params act on the list
// the field points to, and assigning to Params changes the field itself. So own ends with 2 lines,
// and params then points to the list made by the script.
TEST(ClassesHost, ObjectVariablesReadAndReplaceTheHostField) {
  ImportHost host;
  TStringList own;
  own.Add("host line");
  TStringList* params = &own;
  // Only the name and type are fixed at compile time. The storage behind the variable is supplied
  // later, when the executor starts.
  host.engine().SetOnCompile([](CompileContext& ctx) { ctx.AddVariable("Params", "TStringList"); });
  const char* source =
      "var sl: TStringList;\n"
      "begin\n"
      "  WriteLn(Params[0]);\n"
      "  Params.Add('from script');\n"
      "  sl := TStringList.Create;\n"
      "  sl.Add('replacement');\n"
      "  Params := sl;\n"
      "  WriteLn(Params[0]);\n"
      "end.\n";
  ASSERT_TRUE(host.engine().Compile(source)) << host.engine().MessagesText();
  ScriptExecutor ex(host.engine().Compiled());
  // The address of the pointer is bound, not the list, which is what lets the assignment in the
  // script reach params. The ASSERT leaves only the lambda; a failed binding is recorded, but the
  // outer test goes on.
  ex.SetOnExecute([&](ScriptExecutor& e) { ASSERT_TRUE(e.bindObject("Params", objectField(&params))); });
  ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(own.Count(), 2);
  // Must stop the test when the field was not replaced, because the delete below would then be
  // applied to a list on the stack.
  ASSERT_NE(params, &own);
  EXPECT_EQ(params->Text(), "replacement\r\n");
  delete params;  // the host took the script's list over
}

// An image refers to native routines by name and does not contain them, so an engine without the
// plug-in has to refuse it. Loading returns null and the error names the routine that could not be
// found, here the constructor.
TEST(ClassesImages, LoadingNeedsThePlugins) {
  ImportHost host;
  ASSERT_TRUE(host.engine().Compile("var sl: TStringList; begin sl := TStringList.Create; sl.Free; end."))
      << host.engine().MessagesText();
  std::string image = host.engine().Compiled()->ToImage();
  ScriptEngine bare;
  std::string err;
  EXPECT_EQ(bare.LoadImage(image, &err), nullptr);
  EXPECT_EQ(err, "Cannot Import TStringList.Create");
}

// Guards against a member that is declared but has no native code behind it. The keys are
// "Class.Method" for methods and "Class.Property:get" or ":set" for properties. Only the presence
// of a name is checked, so a binding with the wrong parameters would pass.
TEST(ClassesDeclarations, EveryDeclarationResolves) {
  ScriptEngine engine;
  TPSImport_Classes classes;
  TPSImport_DateUtils dates;
  installPlugins(engine, {&classes, &dates});
  EXPECT_TRUE(engine.Declarations().resolve()) << joinLongForms(engine.Declarations().errors());
  EXPECT_TRUE(engine.Declarations().errors().empty()) << joinLongForms(engine.Declarations().errors());
  // Every member declared is bound under its name.
  for (const auto& cls : engine.Declarations().classes()) {
    for (const auto& m : cls->methods)
      EXPECT_NE(engine.Routines().byName(cls->name + "." + m->name), nullptr) << cls->name << "." << m->name;
    for (const auto& p : cls->properties) {
      // A property needs an accessor only for the directions it declares, so a read-only one such
      // as a count must not be expected to have a setter.
      if (p->canRead) {
        EXPECT_NE(engine.Routines().byName(cls->name + "." + p->name + ":get"), nullptr) << p->name;
      }
      if (p->canWrite) {
        EXPECT_NE(engine.Routines().byName(cls->name + "." + p->name + ":set"), nullptr) << p->name;
      }
    }
  }
}

}  // namespace
}  // namespace quorvix::script::testing

namespace quorvix::script::testing {
namespace {

// Engines on several threads share the handle table.
TEST(ClassesThreads, EnginesOnTwoThreadsShareTheHandleTable) {
  // Each pass creates and frees two lists, so 20 passes in 25 runs make 1000 objects per thread. t
  // is freed while sl still refers to it, which makes sl go away holding a reference to an object
  // that is already gone.
  const char* source =
      "var sl, t: TStringList; i: Integer;\n"
      "begin\n"
      "  for i := 1 to 20 do begin\n"
      "    sl := TStringList.Create; t := TStringList.Create;\n"
      "    sl.AddObject('t', t);\n"
      "    if sl.Objects[0] is TStringList then t.Add('x');\n"
      "    t.Free; sl.Free;\n"
      "  end;\n"
      "  WriteLn('done');\n"
      "end.\n";
  // Each thread has a host of its own, so the handle table is what the two have in common. The
  // result goes out through a flag, and the first bad run ends the loop.
  auto worker = [&](bool* ok) {
    ImportHost host;
    *ok = true;
    for (int run = 0; run < 25 && *ok; ++run) {
      Outcome o = host.run(source);
      *ok = o.ran && o.output == "done\n";
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread a(worker, &ok1), b(worker, &ok2);
  // Both joins have to come before the flags are read, as the workers write them without a lock.
  // They are also needed before the thread objects are destroyed, since a joinable std::thread
  // would end the program.
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
}  // namespace quorvix::script::testing
