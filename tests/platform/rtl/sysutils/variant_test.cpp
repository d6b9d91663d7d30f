/*
 * Fixes how a Variant reports its type, converts, calculates, compares and owns interface
 * references. Most tests walk a table of rows; where a row stores a finished Variant, its
 * expression has already run when the loop starts. Failures are checked by exception class and
 * exact message, through raises and castMessage, or as plain text in the conversion table. The
 * last test counts references with a hand-made interface object on the stack. Expected texts
 * assume a decimal comma and day-first dates unless other settings are passed.
 */
#include "platform/rtl/sysutils/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_helpers.h"

namespace quorvix {

// Stands outside the unnamed namespace so that the name means quorvix::TObject, whose pointers
// give a varObject Variant below. Moved into the unnamed namespace it would be a different class.
class TObject {
public:
  virtual ~TObject() = default;
};

namespace {

using quorvix::testing::raises;

// Lets the tests build a Variant from a pointer to a subclass, which has to convert to TObject* on
// the way.
class Derived : public TObject {};

// Builds the whole text that raises compares for equality, so both names must be spelled as
// VarTypeAsText gives them, such as "String" and "Double".
std::string castMessage(const char* from, const char* to) {
  return std::string("Could not convert variant of type (") + from + ") into type (" + to + ")";
}

// The casts pick the constructor: a bare 1 is an int and gives varInteger. The character types
// differ as well, since signed char and unsigned char are numbers while a plain char becomes a
// string.
TEST(VariantTest, TypeCodesOfConstructors) {
  struct {
    Variant v;
    TVarType type;
  } const cases[] = {{Variant(), varEmpty},
                     {Null(), varNull},
                     {Variant(true), varBoolean},
                     {Variant(static_cast<signed char>(1)), varShortInt},
                     {Variant(static_cast<unsigned char>(1)), varByte},
                     {Variant(static_cast<short>(1)), varSmallint},
                     {Variant(static_cast<unsigned short>(1)), varWord},
                     {Variant(1), varInteger},
                     {Variant(1u), varLongWord},
                     {Variant(1LL), varInt64},
                     {Variant(1ULL), varUInt64},
                     {Variant(1.5f), varSingle},
                     {Variant(1.5), varDouble},
                     {Variant(Currency::FromRaw(1)), varCurrency},
                     {Variant::FromDate(1), varDate},
                     {Variant("s"), varString},
                     {Variant(std::string("s")), varString},
                     {Variant('c'), varString},
                     {Variant(u"w"), varOleStr},
                     {Variant::FromDispatch(nullptr), varDispatch},
                     {Variant::FromUnknown(nullptr), varUnknown},
                     {Variant::FromError(5), varError},
                     {Variant(static_cast<TObject*>(nullptr)), varObject}};
  for (const auto& c : cases) EXPECT_EQ(VarType(c.v), c.type) << VarTypeAsText(c.type);
  Derived d;
  // A pointer also converts to bool, so this checks that a subclass pointer is held as an object
  // and not as varBoolean.
  const Variant obj = &d;
  EXPECT_EQ(obj.VarType(), varObject);
  EXPECT_EQ(obj.AsObject(), &d);
}

// A code without a name is shown as a dollar sign and four hex digits. In 0x200C the 0x2000 bit
// marks an array and the remaining 0x0C is varVariant, hence "Array Variant".
TEST(VariantTest, TypeNames) {
  struct {
    TVarType type;
    const char* name;
  } const cases[] = {{varEmpty, "Empty"},       {varNull, "Null"},       {varSmallint, "Smallint"},
                     {varInteger, "Integer"},   {varSingle, "Single"},   {varDouble, "Double"},
                     {varCurrency, "Currency"}, {varDate, "Date"},       {varOleStr, "OleStr"},
                     {varDispatch, "Dispatch"}, {varError, "Error"},     {varBoolean, "Boolean"},
                     {varVariant, "Variant"},   {varUnknown, "Unknown"}, {varShortInt, "ShortInt"},
                     {varByte, "Byte"},         {varWord, "Word"},       {varLongWord, "LongWord"},
                     {varInt64, "Int64"},       {varUInt64, "UInt64"},   {varString, "String"},
                     {varObject, "Object"},     {0x0777, "$0777"},       {0x200C, "Array Variant"}};
  for (const auto& c : cases) EXPECT_EQ(VarTypeAsText(c.type), c.name);
}

// A third is cut to 15 significant digits. Currency is held in ten-thousandths, so raw 15000 reads
// 1,5. A date without a fraction prints no time, while .5 adds 12:00:00. A character that the
// single-byte code page lacks turns into a question mark.
TEST(VariantTest, ToString) {
  struct {
    Variant v;
    const char* text;
  } const cases[] = {{Variant(), ""},
                     {Null(), ""},
                     {Variant(true), "True"},
                     {Variant(false), "False"},
                     {Variant(-42), "-42"},
                     {Variant(4000000000u), "4000000000"},
                     {Variant(18446744073709551615ULL), "18446744073709551615"},
                     {Variant(1.5), "1,5"},
                     {Variant(1.0 / 3), "0,333333333333333"},
                     {Variant(Currency::FromRaw(15000)), "1,5"},
                     {Variant::FromDate(45356), "05/03/2024"},
                     {Variant::FromDate(45356.5), "05/03/2024 12:00:00"},
                     {Variant("abc"), "abc"},
                     {Variant(u"\u00E7\u00E3o\u4E2D"), "\xE7\xE3o?"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.AsString(), c.text) << VarTypeAsText(c.v.VarType());
    EXPECT_EQ(VarToStr(c.v), c.text);
  }
  // Only Null takes the default; an Empty Variant gives an empty string, as the next check shows.
  EXPECT_EQ(VarToStrDef(Null(), "def"), "def");
  EXPECT_EQ(VarToStrDef(Variant(), "def"), "");
  EXPECT_EQ(VarToStrDef(Variant(3), "def"), "3");
  EXPECT_EQ(Variant("\xE7").AsWideString(), u"\u00E7");
  EXPECT_EQ(Variant(1.5).AsString(TFormatSettings::Invariant()), "1.5");
  // An Error Variant has no text form, so the conversion raises rather than returning an empty
  // string.
  EXPECT_TRUE(raises([] { Variant::FromError(1).AsString(); }, "EVariantTypeCastError",
                     castMessage("Error", "String")));
}

// One row of the conversion matrix: a conversion, its expected text or error.
struct ConvCase {
  // Printed when the row fails, since the callable itself cannot be shown.
  const char* label;
  // Runs the conversion only when called, so that a raise lands in the loop's try block and not
  // while the table is being built.
  std::function<std::string()> convert;
  const char* expected;  // the value as text, or the error message
};

// Integers are rounded half to even, so 2.5 gives 2 and 3.5 gives 4, and raw Currency 25000, which
// is 2.5, gives 2 too. True converts to -1 as an integer, yet AsBoolean prints as 1 because a C++
// bool does. The text "1,00005" lies halfway between raw 10000 and 10001 and ends on the even
// 10000.
TEST(VariantTest, ConversionMatrix) {
  // Declared before the table because the object rows capture it by reference, so it has to live
  // as long as they do.
  Derived obj;
  // Empty converts to zero, false or a nil object, while Null refuses each numeric and Boolean
  // target here. A value out of range raises instead of wrapping: 3e9 does not fit Integer, nor
  // 40000 Smallint. The message names the type held and the type asked for, so "abc" and u"x" fail
  // with different texts.
  const std::vector<ConvCase> cases = {
      {"Empty->Integer", [] { return std::to_string(Variant().AsInteger()); }, "0"},
      {"Empty->Boolean", [] { return std::to_string(Variant().AsBoolean()); }, "0"},
      {"Null->Integer", [] { return std::to_string(Null().AsInteger()); }, "Could not convert variant of type (Null) into type (Integer)"},
      {"Null->Double", [] { return std::to_string(Null().AsDouble()); }, "Could not convert variant of type (Null) into type (Double)"},
      {"Null->Boolean", [] { return std::to_string(Null().AsBoolean()); }, "Could not convert variant of type (Null) into type (Boolean)"},
      {"Null->Currency", [] { return std::to_string(Null().AsCurrency().Raw()); }, "Could not convert variant of type (Null) into type (Currency)"},
      {"Boolean->Integer", [] { return std::to_string(Variant(true).AsInteger()); }, "-1"},
      {"Double->Integer half even", [] { return std::to_string(Variant(2.5).AsInteger()); }, "2"},
      {"Double->Integer half even up", [] { return std::to_string(Variant(3.5).AsInteger()); }, "4"},
      {"Double->Integer overflow", [] { return std::to_string(Variant(3e9).AsInteger()); }, "Could not convert variant of type (Double) into type (Integer)"},
      {"Int64->Integer overflow", [] { return std::to_string(Variant(3000000000LL).AsInteger()); }, "Could not convert variant of type (Int64) into type (Integer)"},
      {"Currency->Integer", [] { return std::to_string(Variant(Currency::FromRaw(25000)).AsInteger()); }, "2"},
      {"String->Integer", [] { return std::to_string(Variant("12").AsInteger()); }, "12"},
      {"String hex->Integer", [] { return std::to_string(Variant("$10").AsInteger()); }, "16"},
      {"String float->Integer", [] { return std::to_string(Variant("2,5").AsInteger()); }, "2"},
      {"String->Integer bad", [] { return std::to_string(Variant("abc").AsInteger()); }, "Could not convert variant of type (String) into type (Integer)"},
      {"OleStr->Integer bad", [] { return std::to_string(Variant(u"x").AsInteger()); }, "Could not convert variant of type (OleStr) into type (Integer)"},
      {"String->Double", [] { return std::to_string(Variant("1,5").AsDouble()); }, "1.500000"},
      {"String->Double dot", [] { return std::to_string(Variant("1.5").AsDouble()); }, "Could not convert variant of type (String) into type (Double)"},
      {"String->Boolean", [] { return std::to_string(Variant("true").AsBoolean()); }, "1"},
      {"String 0->Boolean", [] { return std::to_string(Variant("0").AsBoolean()); }, "0"},
      {"String->Boolean bad", [] { return std::to_string(Variant("x").AsBoolean()); }, "Could not convert variant of type (String) into type (Boolean)"},
      {"String->Currency", [] { return std::to_string(Variant("1,00005").AsCurrency().Raw()); }, "10000"},
      {"Double->Currency", [] { return std::to_string(Variant(1.5).AsCurrency().Raw()); }, "15000"},
      {"Double->Currency overflow", [] { return std::to_string(Variant(1e30).AsCurrency().Raw()); }, "Could not convert variant of type (Double) into type (Currency)"},
      {"String->Date", [] { return std::to_string(Variant("05/03/2024").AsDateTime()); }, "45356.000000"},
      {"String->Date bad", [] { return std::to_string(Variant("x").AsDateTime()); }, "Could not convert variant of type (String) into type (Date)"},
      {"Object->Integer", [&] { return std::to_string(Variant(&obj).AsInteger()); }, "Could not convert variant of type (Object) into type (Integer)"},
      {"Object->String", [&] { return Variant(&obj).AsString(); }, "Could not convert variant of type (Object) into type (String)"},
      {"Integer->Object", [] { return std::to_string(Variant(1).AsObject() == nullptr); }, "Could not convert variant of type (Integer) into type (Object)"},
      {"Dispatch->Double", [] { return std::to_string(Variant::FromDispatch(nullptr).AsDouble()); }, "Could not convert variant of type (Dispatch) into type (Double)"},
      {"Empty->Object", [] { return std::to_string(Variant().AsObject() == nullptr); }, "1"},
      {"AsType Smallint", [] { return Variant(40000).AsType(varSmallint).AsString(); }, "Could not convert variant of type (Integer) into type (Smallint)"},
      {"AsType Byte", [] { return VarTypeAsText(Variant("200").AsType(varByte).VarType()); }, "Byte"},
      {"AsType OleStr", [] { return VarTypeAsText(VarAsType(Variant(1.5), varOleStr).VarType()); }, "OleStr"},
      {"AsType Null->Integer", [] { return VarAsType(Null(), varInteger).AsString(); }, "Could not convert variant of type (Null) into type (Integer)"},
      {"AsType String", [] { return VarAsType(Variant(true), varString).AsString(); }, "True"},
  };
  for (const ConvCase& c : cases) {
    std::string got;
    try {
      got = c.convert();
    } catch (const EVariantTypeCastError& e) {
      // A cast error becomes the row's result, so one column can expect either a value or a
      // message. Other exceptions are not caught and fail the test.
      got = e.Message();
    }
    EXPECT_EQ(got, c.expected) << c.label;
  }
}

// The operands decide the result type. An Integer sum that overflows widens to Int64, and an Int64
// sum to Double. Two strings are joined, but a string with a number is converted, so "1" + 2 is
// the Double 3. Null makes the result Null, while Empty acts as 0 beside a number and as empty
// text beside a string.
TEST(VariantTest, Arithmetic) {
  // IntDiv cuts towards zero, so -7 by 2 gives -3, and Mod keeps the rest: -3 * 2 - 1 = -7.
  // Currency by Currency stays Currency with four decimals, 0,3333, while Currency plus Double
  // becomes Double. A date plus a number is a date, but the difference of two dates is a count of
  // days. True counts as -1, so true + 1 is 0.
  struct {
    const char* label;
    // Computed while the table is built, so an operator that raises ends the test before any row
    // is compared.
    Variant result;
    TVarType type;
    const char* text;
  } const cases[] = {
      {"int+int", Variant(1) + Variant(2), varInteger, "3"},
      {"int overflow widens", Variant(2147483647) + Variant(1), varInt64, "2147483648"},
      {"int64 overflow to double", Variant(9223372036854775807LL) + Variant(1), varDouble, "9,22337203685478E18"},
      {"str+str joins", Variant("1") + Variant("2"), varString, "12"},
      {"empty+str", Variant() + Variant("x"), varString, "x"},
      {"str+int adds", Variant("1") + Variant(2), varDouble, "3"},
      {"str comma decimal", Variant("1,5") * Variant(2), varDouble, "3"},
      {"ole+ole", Variant(u"a") + Variant(u"b"), varOleStr, "ab"},
      {"null+int", Null() + Variant(1), varNull, ""},
      {"empty+int", Variant() + Variant(5), varInteger, "5"},
      {"int-int", Variant(1) - Variant(3), varInteger, "-2"},
      {"int*double", Variant(3) * Variant(0.5), varDouble, "1,5"},
      {"int/int", Variant(7) / Variant(2), varDouble, "3,5"},
      {"div", Variant(7).IntDiv(Variant(2)), varInteger, "3"},
      {"neg div", Variant(-7).IntDiv(Variant(2)), varInteger, "-3"},
      {"mod", Variant(-7).Mod(Variant(2)), varInteger, "-1"},
      {"bool and", Variant(true) & Variant(false), varBoolean, "False"},
      {"bool or", Variant(true) | Variant(false), varBoolean, "True"},
      {"bool xor", Variant(true) ^ Variant(true), varBoolean, "False"},
      {"int and", Variant(6) & Variant(3), varInteger, "2"},
      {"int or", Variant(6) | Variant(3), varInteger, "7"},
      {"not bool", !Variant(true), varBoolean, "False"},
      {"not int", !Variant(0), varInteger, "-1"},
      {"neg", -Variant(5), varInteger, "-5"},
      {"neg str", -Variant("2,5"), varDouble, "-2,5"},
      {"shl", Variant(1).Shl(Variant(4)), varInteger, "16"},
      {"shr", Variant(256).Shr(Variant(4)), varInteger, "16"},
      {"date+int", Variant::FromDate(45356) + Variant(1), varDate, "06/03/2024"},
      {"date-date", Variant::FromDate(45356) - Variant::FromDate(45350), varDouble, "6"},
      {"curr*int", Variant(Currency::FromRaw(15000)) * Variant(3), varCurrency, "4,5"},
      {"curr/curr", Variant(Currency::FromRaw(10000)) / Variant(Currency::FromRaw(30000)), varCurrency, "0,3333"},
      {"curr+double", Variant(Currency::FromRaw(15000)) + Variant(0.25), varDouble, "1,75"},
      {"bool+int", Variant(true) + Variant(1), varInteger, "0"},
  };
  for (const auto& c : cases) {
    // Type names are compared instead of codes so that a failure reads "Int64" and not a number.
    EXPECT_EQ(VarTypeAsText(c.result.VarType()), VarTypeAsText(c.type)) << c.label;
    EXPECT_EQ(VarToStr(c.result), c.text) << c.label;
  }
}

TEST(VariantTest, ArithmeticErrors) {
  // The slash divides as floating point even for two integers, which is why 1 / 0 and 0 / 0 raise
  // different exceptions and neither is EDivByZero.
  EXPECT_TRUE(raises([] { (void)(Variant(1) / Variant(0)); }, "EZeroDivide", "Floating point division by zero"));
  EXPECT_TRUE(raises([] { (void)(Variant(0) / Variant(0)); }, "EInvalidOp", "Invalid floating point operation"));
  EXPECT_TRUE(raises([] { (void)Variant(1).IntDiv(Variant(0)); }, "EDivByZero", "Division by zero"));
  // Empty stands for zero here, so it counts as a zero divisor.
  EXPECT_TRUE(raises([] { (void)Variant(1).Mod(Variant()); }, "EDivByZero", "Division by zero"));
  // A string beside a number makes the addition a Double one, hence Double as the target in the
  // message.
  EXPECT_TRUE(raises([] { (void)(Variant("abc") + Variant(1)); }, "EVariantTypeCastError",
                     castMessage("String", "Double")));
  Derived obj;
  // The object meets an Integer, so the target named is Integer and not Double.
  EXPECT_TRUE(raises([&] { (void)(Variant(&obj) + Variant(1)); }, "EVariantTypeCastError",
                     castMessage("Object", "Integer")));
  // The quotient is 2^63, one more than Int64 can hold, and the plain C++ division would overflow.
  // The result has to move to Double.
  EXPECT_EQ(VarType(Variant(INT64_MIN).IntDiv(Variant(-1))), varDouble);
}

TEST(VariantTest, Comparisons) {
  Derived a, b;
  EXPECT_TRUE(Variant(1) == Variant(1.0));
  EXPECT_TRUE(Variant("a") < Variant("b"));
  EXPECT_FALSE(Variant("a") == Variant("A"));
  EXPECT_TRUE(Variant("10") == Variant(10));
  EXPECT_TRUE(Variant("9") < Variant(10));  // numeric, not textual
  EXPECT_TRUE(Variant("9") > Variant("10"));  // two strings: textual
  EXPECT_TRUE(Null() == Null());
  // Null differs from zero and sorts below -100, whereas Empty equals both zero and the empty
  // string.
  EXPECT_FALSE(Null() == Variant(0));
  EXPECT_TRUE(Null() < Variant(-100));
  EXPECT_TRUE(Variant() == Variant(0));
  EXPECT_TRUE(Variant() == Variant(""));
  // Follows from true counting as -1; a comparison with 1 would not hold.
  EXPECT_TRUE(Variant(true) == Variant(-1));
  EXPECT_TRUE(Variant(Currency::FromRaw(15000)) == Variant(1.5));
  // Bit 63 is the sign bit of Int64, so reading this unsigned value as signed would make it
  // negative and turn the order round.
  EXPECT_TRUE(Variant(1ULL << 63) > Variant(1));
  // Objects are equal when the pointers are equal. They have no order, so less-than raises.
  EXPECT_TRUE(Variant(&a) == Variant(&a));
  EXPECT_TRUE(Variant(&a) != Variant(&b));
  EXPECT_TRUE(raises([&] { (void)(Variant(&a) < Variant(&b)); }, "EVariantTypeCastError",
                     castMessage("Object", "Object")));
  // Even a test for equality raises when the string is no number; it does not answer false.
  EXPECT_TRUE(raises([] { (void)(Variant("x") == Variant(1)); }, "EVariantTypeCastError",
                     castMessage("String", "Double")));
  // Null gives vrNotEqual here and not an order, although the less-than operator does place Null
  // below numbers.
  EXPECT_EQ(VarCompareValue(Null(), Variant(1)), vrNotEqual);
  EXPECT_EQ(VarCompareValue(Variant(1), Variant(2)), vrLessThan);
  EXPECT_EQ(VarCompareValue(Variant(2), Variant(1)), vrGreaterThan);
  EXPECT_EQ(VarCompareValue(Variant("x"), Variant("x")), vrEqual);
  // VarSameValue keeps Empty apart from zero, unlike ==, yet still treats 2 and 2.0 as the same.
  EXPECT_FALSE(VarSameValue(Variant(), Variant(0)));
  EXPECT_TRUE(VarSameValue(Variant(2), Variant(2.0)));
}

TEST(VariantTest, Predicates) {
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_FALSE(VarIsNull(Variant()));
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  // An object Variant that holds nil counts as clear although its type is varObject.
  EXPECT_TRUE(VarIsClear(Variant(static_cast<TObject*>(nullptr))));
  EXPECT_TRUE(VarIsOrdinal(Variant(true)));
  EXPECT_TRUE(VarIsFloat(Variant::FromDate(1)));
  // The held type decides, not the content: a string of digits is not numeric, a date is a float
  // and a Boolean is ordinal.
  EXPECT_FALSE(VarIsNumeric(Variant("1")));
  EXPECT_TRUE(VarIsNumeric(Variant(Currency())));
  EXPECT_TRUE(VarIsStr(Variant(u"x")));
  EXPECT_TRUE(VarIsType(VarFromDateTime(2.5), varDate));
  // The day is the whole part and the time its fraction, so noon adds .5.
  EXPECT_EQ(VarToDateTime(Variant("05/03/2024 12:00")), 45356.5);
}

}  // namespace
// A reference a Variant holds is its own: every copy takes one, every
// clear, overwrite and destruction gives it back, and a move hands it over.
struct CountedObject {
  // Must stay the first member: an interface pointer is taken to point at the address of its
  // method table.
  const UnknownVtableView* vtbl;
  // A plain int is enough because the test uses one thread. It starts at 1 for the test's own
  // reference.
  int refs;
};
// Returns the count after the change, as AddRef is expected to.
std::uint32_t countedAddRef(void* p) { return static_cast<std::uint32_t>(++static_cast<CountedObject*>(p)->refs); }
// Reaching zero frees nothing, because the object lives on the test's stack. A release too many
// therefore shows as a wrong count and not as a crash.
std::uint32_t countedRelease(void* p) { return static_cast<std::uint32_t>(--static_cast<CountedObject*>(p)->refs); }
// The table follows the order of IUnknown, with AddRef and Release in the second and third slots.
// The first is null, so a Variant must not call through it.
const UnknownVtableView kCountedVtbl{nullptr, &countedAddRef, &countedRelease};

TEST(VariantTest, InterfaceReferencesAreCounted) {
  struct Case {
    const char* what;
    // Gets the same object twice: as the untyped pointer that goes into a Variant, and as the
    // struct whose count is read.
    std::function<void(void* obj, CountedObject& counted)> use;
  };
  const Case cases[] = {
      {"copies and destruction",
       [](void* o, CountedObject& c) {
         Variant a = Variant::FromDispatch(o);
         // One reference belongs to the test and one to the Variant.
         EXPECT_EQ(c.refs, 2);
         {
           Variant b = a;
           Variant d(b);
           // The copies b and d add one each to the 2 already held; leaving the block gives both
           // back.
           EXPECT_EQ(c.refs, 4);
         }
         EXPECT_EQ(c.refs, 2);
       }},
      {"moves hand the reference over",
       [](void* o, CountedObject& c) {
         Variant a = Variant::FromDispatch(o);
         Variant b(std::move(a));
         Variant d;
         d = std::move(b);
         // Two moves later d holds the reference that a took, so the count has neither risen nor
         // dipped.
         EXPECT_EQ(c.refs, 2);
         EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move): the source is left Empty
       }},
      {"overwrites and clears",
       [](void* o, CountedObject& c) {
         Variant a = Variant::FromUnknown(o);
         Variant b = a;
         // The copy had raised the count to 3. Overwriting b brings it to 2, and clearing a leaves
         // the test's own 1.
         b = Variant(1);
         a = Unassigned();
         EXPECT_EQ(c.refs, 1);
         a = Variant::FromDispatch(o);
         auto& alias = a;
         a = alias;  // self-assignment keeps the one reference
         EXPECT_EQ(c.refs, 2);
       }},
      {"a Variant overwritten by its own copy",
       [](void* o, CountedObject& c) {
         // Three elements and the test make 4; the temporary they are copied from gives its
         // reference back at the end of this statement.
         std::vector<Variant> v(3, Variant::FromDispatch(o));
         // Source and target hold the same object, so one reference is taken and one given back,
         // and the count stays at 4.
         v[0] = v[1];
         // Moves the last two elements down and destroys the one left over, which leaves two
         // elements plus the test's reference.
         v.erase(v.begin());
         EXPECT_EQ(c.refs, 3);
       }},
      {"conversions that throw give their copies back",
       [](void* o, CountedObject& c) {
         Variant a = Variant::FromDispatch(o);
         EXPECT_ANY_THROW(a.AsType(varInteger));
         EXPECT_ANY_THROW(a.AsString());
         // The converted Variant is a temporary with its own reference, gone by the end of the
         // statement, so the count below is back to a and the test.
         EXPECT_EQ(a.AsType(varDispatch).AsInterface(), o);
         EXPECT_EQ(c.refs, 2);
       }},
      {"nil interfaces are not touched",
       [](void*, CountedObject& c) {
         // With nil there is no method table to call, so copying and destroying must check for it
         // first. The counted object is passed in only to show that it stays at 1.
         Variant a = Variant::FromDispatch(nullptr);
         Variant b = a;
         EXPECT_TRUE(VarIsClear(b));
         EXPECT_EQ(c.refs, 1);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets a fresh object, so a wrong count in one does not spill into the next.
    CountedObject counted{&kCountedVtbl, 1};
    k.use(&counted, counted);
    // By now the Variants local to the callable are destroyed. More than 1 means a reference was
    // kept, less than 1 that one was given back twice.
    EXPECT_EQ(counted.refs, 1);
  }
}

}  // namespace quorvix
