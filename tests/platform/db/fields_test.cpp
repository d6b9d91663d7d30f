// Field conversions, errors and field events.

#include <gtest/gtest.h>

#include <functional>

#include "helpers.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/numbers.h"

namespace quorvix {
namespace {

// Runs a table of field conversions through one parameterized test, then checks variant kinds,
// write guards, events, naming and wide tables. Each case pairs a write function with a read
// function; the test applies them to the only field of a new dataset and compares the resulting
// text, or the class and message of the exception when one is expected. Values can be written only
// in insert or edit state, so the tests call Append or Edit before they write. The expected texts
// use a decimal comma, day/month/year dates and the R$ currency sign.
struct ConvCase {
  const char* label;
  TFieldType type;
  int size;
  std::function<void(TField*)> write;
  std::function<std::string(TField*)> read;
  std::string expected;           // what read gives, or the error message
  const char* errorClass = nullptr;  // expected exception class, if any
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show a failing case
// by its label instead of dumping its bytes.
void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.label; }

// These readers turn every accessor's result into text, so one string comparison serves all field
// types. An accessor that the type does not support raises here, and the test catches it.
std::string str(TField* f) { return f->AsString(); }
std::string intStr(TField* f) { return IntToStr(f->AsInteger()); }
std::string floatStr(TField* f) { return FloatToStr(f->AsFloat()); }
// The lower-case words are this helper's own. The text of a boolean field itself is "True" or
// "False".
std::string boolStr(TField* f) { return f->AsBoolean() ? "true" : "false"; }
std::string nullStr(TField* f) { return f->IsNull() ? "null" : "not null"; }
// Prints the time even at midnight, so a date field that failed to drop its time would show it.
std::string dateStr(TField* f) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", f->AsDateTime()); }
// The setters return closures that hold their argument by value, because they are stored in the
// table and run long after the call has returned.
auto setStr(std::string s) { return [s](TField* f) { f->SetAsString(s); }; }
auto setInt(int v) { return [v](TField* f) { f->SetAsInteger(v); }; }
auto setFloat(double v) { return [v](TField* f) { f->SetAsFloat(v); }; }
auto setBool(bool v) { return [v](TField* f) { f->SetAsBoolean(v); }; }
auto setValue(Variant v) { return [v](TField* f) { f->SetValue(v); }; }

class FieldConversion : public ::testing::TestWithParam<ConvCase> {};

// The write and the read share one try block because either may be the step that raises. Bad text
// in a string field fails when read as an integer, while the same text in an integer field already
// fails when written.
TEST_P(FieldConversion, WritesAndReads) {
  const ConvCase& c = GetParam();
  TClientDataSet ds;
  ds.FieldDefs().Add("F", c.type, c.size);
  ds.CreateDataSet();
  ds.Append();
  TField* f = ds.FieldByName("F");
  // No exception is expected here, so one that is raised leaves the test body and GoogleTest
  // reports it as a failure.
  if (!c.errorClass) {
    c.write(f);
    EXPECT_EQ(c.read(f), c.expected);
    return;
  }
  try {
    c.write(f);
    std::string got = c.read(f);
    FAIL() << "no error; read " << got;
  } catch (const Exception& e) {
    // Compares the characters of the exact class name, so a descendant or base class of the
    // expected exception does not pass.
    EXPECT_STREQ(e.ClassName(), c.errorClass);
    EXPECT_EQ(e.Message(), c.expected);
  }
}

// Text fields accept any text and raise EConvertError on a bad read; numeric and boolean fields
// refuse bad text on write with an EDatabaseError that names the field. Halves round to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4. A currency value is held in units of 1/10000, so
// 0.125 has the raw value 1250. The wide text becomes one byte per character in the ANSI result,
// with E7 and E3 for the two accented letters.
const ConvCase kConversions[] = {
    // text fields
    {"string cut to size", ftString, 5, setStr("abcdefgh"), str, "abcde"},
    {"string as integer", ftString, 10, setStr("12"), intStr, "12"},
    {"string not an integer", ftString, 10, setStr("abc"), intStr, "'abc' is not a valid integer value",
     "EConvertError"},
    {"string as float", ftString, 10, setStr("1,5"), floatStr, "1,5"},
    {"string not a float", ftString, 10, setStr("abc"), floatStr,
     "'abc' is not a valid floating point value", "EConvertError"},
    {"string from integer", ftString, 10, setInt(42), str, "42"},
    {"string from float", ftString, 10, setFloat(2.25), str, "2,25"},
    {"string from boolean", ftString, 10, setBool(true), str, "T"},
    {"string yes is true", ftString, 10, setStr("yes"), boolStr, "true"},
    {"string no is false", ftString, 10, setStr("no"), boolStr, "false"},
    {"empty string is null", ftString, 10, setStr(""), nullStr, "null"},
    {"string as date", ftString, 20, setStr("31/01/2024"), dateStr, "31/01/2024 00:00:00"},
    {"string from variant number", ftString, 10, setValue(Variant(7)), str, "7"},
    {"null variant clears", ftString, 10, setValue(Variant::Null()), nullStr, "null"},
    {"fixed char trims", ftFixedChar, 6, setStr("ab  "), str, "ab"},
    // integers
    {"integer from text", ftInteger, 0, setStr("123"), str, "123"},
    {"integer from bad text", ftInteger, 0, setStr("abc"), str,
     "'abc' is not a valid integer value for field 'F'", "EDatabaseError"},
    {"integer from empty text", ftInteger, 0, setStr(""), nullStr, "null"},
    {"integer rounds half to even down", ftInteger, 0, setFloat(2.5), str, "2"},
    {"integer rounds half to even up", ftInteger, 0, setFloat(3.5), str, "4"},
    {"integer as float", ftInteger, 0, setInt(9), floatStr, "9"},
    {"integer as boolean", ftInteger, 0, setInt(1), boolStr, "Cannot access field 'F' as type Boolean",
     "EDatabaseError"},
    {"integer as date", ftInteger, 0, setInt(1), dateStr, "Cannot access field 'F' as type DateTime",
     "EDatabaseError"},
    {"integer from variant text", ftInteger, 0, setValue(Variant("17")), str, "17"},
    {"smallint range", ftSmallint, 0, setInt(40000), str,
     "40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767", "EDatabaseError"},
    {"word range", ftWord, 0, setInt(-1), str,
     "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535", "EDatabaseError"},
    {"largeint beyond 32 bits", ftLargeint, 0, setStr("9000000000"), str, "9000000000"},
    // floating point and fixed point
    {"float from text", ftFloat, 0, setStr("1,25"), str, "1,25"},
    {"float from bad text", ftFloat, 0, setStr("x"), str,
     "'x' is not a valid floating point value for field 'F'", "EDatabaseError"},
    {"float as integer rounds", ftFloat, 0, setFloat(2.5), intStr, "2"},
    {"float from integer", ftFloat, 0, setInt(3), str, "3"},
    {"currency field text", ftCurrency, 0, setFloat(1234.5), [](TField* f) { return f->Text(); }, "1234,50"},
    {"currency field display", ftCurrency, 0, setFloat(1234.5), [](TField* f) { return f->DisplayText(); },
     "R$ 1.234,50"},
    {"bcd from text", ftBCD, 4, setStr("10,5"), str, "10,5"},
    {"bcd as currency", ftBCD, 4, setFloat(0.125),
     [](TField* f) { return IntToStr(f->AsCurrency().Raw()); }, "1250"},
    // booleans
    {"boolean from t", ftBoolean, 0, setStr("t"), str, "True"},
    {"boolean from F", ftBoolean, 0, setStr("F"), str, "False"},
    {"boolean from bad text", ftBoolean, 0, setStr("x"), str,
     "'x' is not a valid boolean value for field 'F'", "EDatabaseError"},
    {"boolean from empty", ftBoolean, 0, setStr(""), nullStr, "null"},
    {"boolean as integer", ftBoolean, 0, setBool(true), intStr, "Cannot access field 'F' as type Integer",
     "EDatabaseError"},
    // dates and times
    {"date from text", ftDate, 0, setStr("31/12/2023"), str, "31/12/2023"},
    {"date drops the time", ftDate, 0, [](TField* f) { f->SetAsDateTime(EncodeDateTime(2023, 5, 6, 7, 8, 9, 0)); },
     dateStr, "06/05/2023 00:00:00"},
    {"time from text", ftTime, 0, setStr("10:30"), str, "10:30:00"},
    {"datetime from bad text", ftDateTime, 0, setStr("x"), str, "'x' is not a valid date and time",
     "EConvertError"},
    {"datetime as integer", ftDateTime, 0, setStr("01/02/2020"), intStr,
     "Cannot access field 'F' as type Integer", "EDatabaseError"},
    // blobs
    {"memo display", ftMemo, 0, setStr("some text"), [](TField* f) { return f->DisplayText(); }, "(MEMO)"},
    {"memo keeps text", ftMemo, 0, setStr(std::string(300, 'x')), [](TField* f) { return IntToStr(f->AsString().size()); },
     "300"},
    {"empty memo display", ftMemo, 0, [](TField* f) { f->Clear(); }, [](TField* f) { return f->DisplayText(); },
     "(memo)"},
    {"wide string to ansi", ftWideString, 10, [](TField* f) { f->SetAsWideString(u"a\u00e7\u00e3o"); }, str,
     "a\xE7\xE3o"},
    {"wide string cut to size", ftWideString, 3, [](TField* f) { f->SetAsWideString(u"\u00e7\u00e7\u00e7\u00e7"); },
     [](TField* f) { return IntToStr(f->AsWideString().size()); }, "3"},
};

// Test names may contain only letters, digits and underscores, so "string cut to size" becomes
// string_cut_to_size. Labels must stay distinct after this replacement, as GoogleTest requires
// unique names.
INSTANTIATE_TEST_SUITE_P(Matrix, FieldConversion, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<ConvCase>& info) {
                           std::string n;
                           // The cast is needed because std::isalnum is undefined for negative
                           // char values.
                           for (const char* p = info.param.label; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// The field type, not the written variant, decides the kind that is read back: the integer 5
// returns as varInt64 from a large integer field, and the double 1.5 as varCurrency from a BCD
// field.
TEST(FieldVariant, ValueKindsFollowTheFieldType) {
  struct Case {
    TFieldType type;
    Variant value;
    TVarType expected;
  };
  const Case cases[] = {
      {ftString, Variant("x"), varString},       {ftInteger, Variant(5), varInteger},
      {ftLargeint, Variant(5), varInt64},        {ftFloat, Variant(1.5), varDouble},
      {ftBCD, Variant(1.5), varCurrency},        {ftBoolean, Variant(true), varBoolean},
      {ftDateTime, Variant(45000.5), varDate},   {ftWideString, Variant("x"), varOleStr},
  };
  for (const Case& c : cases) {
    TClientDataSet ds;
    // Only the two text types take a length; the others are defined with size 0.
    ds.FieldDefs().Add("F", c.type, c.type == ftString || c.type == ftWideString ? 10 : 0);
    ds.CreateDataSet();
    ds.Append();
    // Before the first write the value is null for every type, not a zero or an empty text.
    EXPECT_TRUE(ds.FieldByName("F")->Value().IsNull()) << FieldTypeName(c.type);
    ds.FieldByName("F")->SetValue(c.value);
    EXPECT_EQ(ds.FieldByName("F")->Value().VarType(), c.expected) << FieldTypeName(c.type);
  }
}

// addPerson ends with Post, so the dataset is in browse state and the write must be refused. The
// message starts with the dataset's name, and the stored value stays "ana".
TEST(FieldWrites, NeedEditOrInsertMode) {
  auto ds = dbtest::makePeople("People");
  dbtest::addPerson(*ds, 1, "ana");
  try {
    ds->FieldByName("NAME")->SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "People: Dataset not in edit or insert mode");
  }
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "ana");
}

TEST(FieldWrites, ReadOnlyFieldRefusesValues) {
  auto ds = dbtest::makePeople();
  ds->FieldByName("NAME")->SetReadOnly(true);
  // Puts the dataset in insert state, so that the read-only flag is the only reason left to refuse
  // the write.
  ds->Append();
  try {
    ds->FieldByName("NAME")->SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'NAME' cannot be modified");
  }
}

TEST(FieldProperties, DisplayLabelDefaultsToFieldName) {
  auto ds = dbtest::makePeople();
  // Lookup ignores case, while FieldName keeps the spelling of the definition.
  TField* f = ds->FieldByName("name");
  EXPECT_EQ(f->FieldName(), "NAME");
  EXPECT_EQ(f->DisplayLabel(), "NAME");
  f->SetDisplayLabel("Nome");
  EXPECT_EQ(f->DisplayLabel(), "Nome");
  EXPECT_EQ(f->Size(), 10);
  EXPECT_EQ(f->DisplayWidth(), 10);
  // Index counts from 0 and FieldNo from 1, so the second field has 1 and 2.
  EXPECT_EQ(f->Index(), 1);
  EXPECT_EQ(f->FieldNo(), 2);
  EXPECT_EQ(f->DataSet(), ds.get());
  EXPECT_EQ(f->DataType(), ftString);
  EXPECT_EQ(f->FieldKind(), fkData);
}

TEST(FieldEvents, ValidateSeesTheNewValueAndCanRejectIt) {
  auto ds = dbtest::makePeople();
  std::vector<std::string> log;
  TField* name = ds->FieldByName("NAME");
  // The handler already reads the new value through AsString. Raising rejects it: the field goes
  // back to "ok" and OnChange does not run, so the log has no "change bad".
  name->SetOnValidate([&](TField* f) {
    log.push_back("validate " + f->AsString());
    if (f->AsString() == "bad") throw EDatabaseError("rejected");
  });
  name->SetOnChange([&](TField* f) { log.push_back("change " + f->AsString()); });
  ds->Append();
  name->SetAsString("ok");
  EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(name->AsString(), "ok");
  EXPECT_EQ(log, (std::vector<std::string>{"validate ok", "change ok", "validate bad"}));
}

TEST(FieldEvents, GetTextAndSetTextReplaceTheTextPath) {
  auto ds = dbtest::makePeople();
  TField* id = ds->FieldByName("ID");
  // The handler can call AsString because that reads the value directly. If AsString came back
  // through OnGetText, this would recurse without end.
  id->SetOnGetText([](TField* f, std::string& text, bool display) {
    text = (display ? "#" : "") + f->AsString();
  });
  // Stores the length of the text instead of parsing it, so "abcd" becomes 4. That proves the
  // handler replaces the normal conversion, which would raise for this text.
  id->SetOnSetText([](TField* f, const std::string& text) { f->SetAsInteger(static_cast<int>(text.size())); });
  ds->Append();
  id->SetText("abcd");
  EXPECT_EQ(id->AsInteger(), 4);
  EXPECT_EQ(id->Text(), "4");
  EXPECT_EQ(id->DisplayText(), "#4");
}

// Two values exist during an edit: OldValue gives the stored "ana" while AsString gives the
// unposted "bia".
TEST(FieldEvents, OldValueIsTheStoredValueWhileEditing) {
  auto ds = dbtest::makePeople();
  dbtest::addPerson(*ds, 1, "ana");
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("bia");
  EXPECT_EQ(VarToStr(ds->FieldByName("NAME")->OldValue()), "ana");
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "bia");
}

TEST(FieldStructure, DuplicateAndMissingFields) {
  TClientDataSet ds;
  ds.SetName("T");
  auto* a = new TStringField(&ds);
  a->SetFieldName("A");
  a->SetDataSet(&ds);
  auto* b = new TStringField(&ds);
  // Differs from "A" only in case, which is enough to count as a duplicate. The refused field
  // stays off the list, so it can be renamed and attached later.
  b->SetFieldName("a");
  try {
    b->SetDataSet(&ds);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "T: Duplicate field name 'a'");
  }
  ds.CreateDataSet();
  try {
    ds.FieldByName("B");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "T: Field 'B' not found");
  }
  // FindField reports a missing name with null, where FieldByName raises.
  EXPECT_EQ(ds.FindField("B"), nullptr);
  // Field names cannot change while the dataset is open.
  EXPECT_THROW(a->SetFieldName("C"), EDatabaseError);
  // Renaming a field of a closed dataset moves its name.
  ds.Close();
  a->SetFieldName("Renamed");
  EXPECT_EQ(ds.FindField("A"), nullptr);
  EXPECT_EQ(ds.FindField("RENAMED"), a);
  b->SetFieldName("B");
  b->SetDataSet(&ds);
  // The duplicate check also covers renaming an attached field, again without regard to case.
  EXPECT_THROW(b->SetFieldName("renamed"), EDatabaseError);
  // Deleting the field must also remove its name from the dataset's lookup, or FindField would
  // return a dangling pointer.
  delete a;
  EXPECT_EQ(ds.FindField("Renamed"), nullptr);
}

// Attaches, binds and looks up 3000 fields. The last one is found by a name in different case, and
// its value must appear at index 2999 with field number 3000.
TEST(FieldStructure, WideTablesBuildAndBind) {
  TClientDataSet ds;
  for (int i = 0; i < 3000; ++i) {
    auto* f = new TStringField();  // the dataset frees the fields of its list
    f->SetFieldName("Campo" + std::to_string(i));
    f->SetDataSet(&ds);
  }
  ds.CreateDataSet();
  ds.Append();
  ds.FieldByName("campo2999")->SetAsString("last");
  ds.Post();
  EXPECT_EQ(ds.Fields()[2999]->AsString(), "last");
  EXPECT_EQ(ds.Fields()[2999]->FieldNo(), 3000);
}

}  // namespace
}  // namespace quorvix
