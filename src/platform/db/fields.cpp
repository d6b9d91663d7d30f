/*
 * Implements the fields through which a dataset's columns are read and written, one class per
 * family of data types, and the ordered list that holds them. Reads go through GetCell, and each
 * class decodes the cell in its own way: as an integer, a double, a raw currency amount or bytes.
 * Writes turn the input into a cell, apply the size or range rules the type has, and pass it to
 * the dataset through SetCell. VariantToCell builds such a cell without writing it, and
 * CompareCells orders two cells. Moving, renaming or resizing a field needs a dataset that is
 * inactive or still opening.
 */
#include "platform/db/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/db/dataset.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

using dbimpl::Cell;

namespace {

// GetCell returns a reference, so a field without a value needs an object that outlives the call.
const Cell kNullCell;

[[noreturn]] void fieldError(std::string_view format, std::initializer_list<FormatArg> args) {
  DatabaseError(Format(format, args));
}

// Compares instead of subtracting, because the difference of two 64-bit values can overflow.
int cmpInt(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
int cmpFloat(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Null first, then by value.
template <class F>
int compareNullable(const Cell& a, const Cell& b, F&& cmp) {
  // Two nulls count as equal. cmp runs only when both cells hold a value, so the functions passed
  // in decode them without a null test of their own.
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  return cmp(a, b);
}

int compareIntCells(const Cell& a, const Cell& b) {
  return compareNullable(a, b, [](const Cell& x, const Cell& y) { return cmpInt(x.asInt(), y.asInt()); });
}

// Text of an integer cell under a numeric field's display (or edit) format.
void integerText(const TNumericField& field, const Cell& c, bool displayText, std::string& text) {
  if (c.isNull()) {
    text.clear();
    return;
  }
  // Edit text falls back to the display format when no edit format is set; display text never uses
  // the edit format.
  const std::string& fmt = (displayText || field.EditFormat().empty()) ? field.DisplayFormat() : field.EditFormat();
  text = fmt.empty() ? IntToStr(c.asInt()) : FormatFloat(fmt, static_cast<double>(c.asInt()));
}

Cell textCell(std::string_view s) {
  Cell c;
  // Empty text leaves the cell null, so storing an empty string in a text, binary or blob field is
  // the same as clearing it.
  if (!s.empty()) c.setText(s);
  return c;
}

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
// caller has to make sure the value fits 64 bits, since the cast is undefined beyond them.
std::int64_t roundHalfEven(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

std::string floatText(double v) { return FloatToStr(v); }

}  // namespace

std::string_view FieldTypeName(TFieldType type) noexcept {
  // The enumerator's value is the index into this table, so a new field type needs its name at the
  // matching place.
  static constexpr std::string_view kNames[] = {
      "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
      "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic",
      "FmtMemo", "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString",
      "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant",
      "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd"};
  auto i = static_cast<std::size_t>(type);
  // A value outside the table, including a negative one that the cast made huge, yields the
  // fallback name.
  return i < std::size(kNames) ? kNames[i] : "Unknown";
}

// ---------------------------------------------------------------- TField

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  // An attached field has to leave its dataset here, which would otherwise be left with a pointer
  // to a destroyed object.
  if (dataSet_) dataSet_->RemoveField(this);
}

void TField::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  if (dataSet_) {
    if (dataSet_->State() != dsInactive && dataSet_->State() != dsOpening)
      DatabaseError("Cannot perform this operation on an open dataset", dataSet_);
    // The lookup may return this very field, which is no conflict; only another field under that
    // name is.
    TField* other = dataSet_->FindField(name);
    if (other && other != this)
      DatabaseError(Format("Duplicate field name '%s'", {name}), dataSet_);
  }
  std::string old = fieldName_;
  fieldName_ = name;
  // The name index still files the field under its old name, so that name is kept and handed over
  // after the change.
  if (dataSet_) dataSet_->Fields().renamed(this, old);
}

void TField::SetRequired(bool v) noexcept {
  // The dataset keeps a running count of required fields. Without this early return, setting the
  // same value twice would count the field twice.
  if (v == required_) return;
  required_ = v;
  if (dataSet_) dataSet_->requiredFields_ += v ? 1 : -1;
}

// Zero or a negative width means that none was set, and the default of the type applies.
int TField::DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : GetDefaultWidth(); }

void TField::SetSize(int size) {
  if (dataSet_ && dataSet_->State() != dsInactive && dataSet_->State() != dsOpening)
    DatabaseError("Cannot perform this operation on an open dataset", dataSet_);
  size_ = size;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (dataSet_ && dataSet_->State() != dsInactive && dataSet_->State() != dsOpening)
    DatabaseError("Cannot perform this operation on an open dataset", dataSet_);
  fieldKind_ = kind;
}

int TField::Index() const { return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1; }

// Moves the field within its dataset's order; the name index is not affected. The position is
// clamped to the list, so 10 in a list of four becomes 3. It counts after the removal: moving A to
// 2 in A B C D first leaves B C D and then gives B C A D. A field without a dataset ignores the
// call.
void TField::SetIndex(int index) {
  if (!dataSet_) return;
  auto& list = dataSet_->Fields().list_;
  int cur = dataSet_->Fields().IndexOf(this);
  if (index < 0) index = 0;
  if (index >= static_cast<int>(list.size())) index = static_cast<int>(list.size()) - 1;
  if (cur < 0 || cur == index) return;
  list.erase(list.begin() + cur);
  list.insert(list.begin() + index, this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Both the old and the new dataset must be inactive or opening. All checks come before the first
  // change, so a refused move leaves the field where it was.
  auto open = [](TDataSet* ds) { return ds->State() != dsInactive && ds->State() != dsOpening; };
  if (dataSet_ && open(dataSet_))
    DatabaseError("Cannot perform this operation on an open dataset", dataSet_);
  if (dataSet) {
    if (open(dataSet)) DatabaseError("Cannot perform this operation on an open dataset", dataSet);
    // Any hit is a conflict here, because this field is not yet in the new dataset. A field
    // without a name skips the test, so several unnamed ones can be attached.
    if (!fieldName_.empty() && dataSet->FindField(fieldName_))
      DatabaseError(Format("Duplicate field name '%s'", {fieldName_}), dataSet);
  }
  if (dataSet_) dataSet_->RemoveField(this);
  if (dataSet) dataSet->AddField(this);
}

bool TField::CanModify() const {
  return !readOnly_ && dataSet_ && dataSet_->CanModify() && fieldKind_ != fkLookup;
}

const Cell& TField::GetCell() const {
  // While validating_ is set, reads through GetCell see that cell, whatever the dataset holds for
  // the field.
  if (validating_) return *validating_;
  // A detached field, or one without a slot, reads as null instead of failing.
  if (!dataSet_ || slot_ < 0) return kNullCell;
  return dataSet_->FieldCell(*this);
}

void TField::SetCell(Cell cell) {
  // Writing is stricter than reading: a field without a dataset raises an error, where GetCell
  // would answer null.
  if (!dataSet_) DatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  dataSet_->WriteFieldCell(*this, std::move(cell));
}

bool TField::IsNull() const { return GetCell().isNull(); }

void TField::Clear() { SetCell(Cell()); }

Variant TField::OldValue() const {
  if (!dataSet_) return Variant::Null();
  TDataSet* ds = dataSet_;
  // Outside edit mode, without a saved original row, or for a field that is not plain data, there
  // is no separate old value, and the current one is returned.
  if (ds->State() != dsEdit || !ds->editOriginal_ || slot_ < 0 || fieldKind_ != fkData)
    return AsVariant();
  const dbimpl::Row* saved = ds->filterRow_;
  TDataSetState savedState = ds->state_;
  // The dataset is pointed at the original row for a moment, so that the field's own AsVariant
  // does the decoding. The state is switched along with the row, and both must be put back
  // together.
  ds->filterRow_ = ds->editOriginal_;
  ds->state_ = dsOldValue;
  // The destructor runs after the return value is built and also when AsVariant throws. It
  // restores the saved row and state instead of resetting them, so a call made while another row
  // was selected gets that row back.
  struct Restore {
    TDataSet* ds;
    const dbimpl::Row* row;
    TDataSetState st;
    ~Restore() {
      ds->filterRow_ = row;
      ds->state_ = st;
    }
  } restore{ds, saved, savedState};
  return AsVariant();
}

void TField::AccessError(std::string_view typeName) const {
  fieldError("Cannot access field '%s' as type %s", {DisplayName(), typeName});
}

// Gives the type name in brackets, and its case tells whether there is a value: a memo reads
// (MEMO) when filled and (memo) when null. TBlobField::GetText relies on this.
std::string TField::AsString() const {
  std::string name(FieldTypeName(dataType_));
  return "(" + (IsNull() ? LowerCase(name) : UpperCase(name)) + ")";
}
// The base class refuses these conversions, and a subclass overrides those it supports.
// AccessError does not return, which is why the functions below that call it need no return
// statement.
void TField::SetAsString(const std::string&) { AccessError("String"); }
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
// Wide variants lean on the narrow ones: large integers on AsInteger, currency on AsFloat, wide
// strings on AsString. A subclass that overrides the narrow one gets the other with it.
std::int64_t TField::AsLargeInt() const { return AsInteger(); }
void TField::SetAsLargeInt(std::int64_t value) {
  // Tested before the cast, so 3000000000 raises an error instead of wrapping to a negative
  // number.
  if (value < INT32_MIN || value > INT32_MAX) AccessError("LargeInt");
  SetAsInteger(static_cast<std::int32_t>(value));
}
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
Currency TField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(value.ToDouble()); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
Variant TField::AsVariant() const { AccessError("Variant"); }
// Null and empty variants end here as a cleared field, so SetVarValue is reached from this method
// only with an actual value.
void TField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty())
    Clear();
  else
    SetVarValue(value);
}
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }
std::u16string TField::AsWideString() const { return AnsiToUtf16(AsString()); }
void TField::SetAsWideString(const std::u16string& value) { SetAsString(Utf16ToAnsi(value)); }

void TField::GetText(std::string& text, bool) const { text = AsString(); }
void TField::SetTextValue(const std::string& text) { SetAsString(text); }

std::string TField::Text() const {
  std::string text;
  // A handler replaces GetText entirely; if it leaves text alone, the result is empty. The last
  // argument is false for edit text here and true in DisplayText. The cast is needed because the
  // event takes a field that is not const.
  if (onGetText_)
    onGetText_(const_cast<TField*>(this), text, false);
  else
    GetText(text, false);
  return text;
}

std::string TField::DisplayText() const {
  std::string text;
  if (onGetText_)
    onGetText_(const_cast<TField*>(this), text, true);
  else
    GetText(text, true);
  return text;
}

void TField::SetText(const std::string& text) {
  // A handler takes over the whole step: nothing is stored unless it writes to the field itself.
  if (onSetText_)
    onSetText_(this, text);
  else
    SetTextValue(text);
}

void TField::Change() {
  if (onChange_) onChange_(this);
}
void TField::Validate() {
  if (onValidate_) onValidate_(this);
}

int TField::CompareCells(const Cell& a, const Cell& b) const {
  // Two texts compare by collation. If either side is a float, both are compared as doubles, so
  // integer 2 sorts before 2.5; otherwise the integers are compared directly.
  return compareNullable(a, b, [](const Cell& x, const Cell& y) {
    if (x.isText() && y.isText()) return AnsiCompareStr(x.text(), y.text());
    if (x.kind() == Cell::kFloat || y.kind() == Cell::kFloat)
      return cmpFloat(x.kind() == Cell::kFloat ? x.asFloat() : static_cast<double>(x.asInt()),
                      y.kind() == Cell::kFloat ? y.asFloat() : static_cast<double>(y.asInt()));
    return cmpInt(x.asInt(), y.asInt());
  });
}

Cell TField::VariantToCell(const Variant& value) const {
  // Null is the one value that needs no knowledge of the type; a subclass must override this to
  // accept others.
  if (value.IsNull() || value.IsEmpty()) return Cell();
  AccessError("Variant");
}

// Size in bytes by type. Text counts one extra character, so a string of size 20 takes 21 and a
// wide string 42; variable bytes add two to their size. Types not listed, blobs among them, give
// 0.
int TField::DataSize() const {
  switch (dataType_) {
    case ftString: case ftFixedChar: case ftGuid: return size_ + 1;
    case ftWideString: return (size_ + 1) * 2;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: case ftTimeStamp: return 8;
    case ftBCD: case ftFMTBcd: return 34;
    case ftBytes: return size_;
    case ftVarBytes: return size_ + 2;
    default: return 0;
  }
}

// Judges a single character without its position, so each character of 1-2+ passes. Whether the
// whole text is a number is decided when it is converted. The decimal separator comes from the
// current format settings.
bool TField::IsValidChar(char ch) const {
  switch (dataType_) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
      return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-';
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
      return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == 'E' || ch == 'e' ||
             ch == FormatSettings().DecimalSeparator;
    default:
      return true;
  }
}

// ---------------------------------------------------------------- TStringField

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  SetSize(20);
}

std::string TStringField::storedText(const std::string& value) const {
  // Longer text is cut without an error: with size 5, abcdefg is kept as abcde. A size of 0 means
  // no limit.
  if (Size() > 0 && value.size() > static_cast<std::size_t>(Size()))
    return value.substr(0, static_cast<std::size_t>(Size()));
  return value;
}

std::string TStringField::AsString() const {
  std::string s(GetCell().text());
  // Trailing blanks are removed on reading only; the cell keeps them.
  if (FixedChar()) s = TrimRight(s);
  return s;
}
void TStringField::SetAsString(const std::string& value) { SetCell(textCell(storedText(value))); }
std::int32_t TStringField::AsInteger() const { return StrToInt(AsString()); }
// Numbers are stored as their text and pass the size limit like any other: 12345 in a field of
// size 3 is kept as 123. The setters for floats, currency and dates below take the same route.
void TStringField::SetAsInteger(std::int32_t value) { SetAsString(IntToStr(value)); }
std::int64_t TStringField::AsLargeInt() const { return StrToInt64(AsString()); }
void TStringField::SetAsLargeInt(std::int64_t value) { SetAsString(IntToStr(value)); }
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
void TStringField::SetAsFloat(double value) { SetAsString(floatText(value)); }
Currency TStringField::AsCurrency() const { return StrToCurr(AsString()); }
void TStringField::SetAsCurrency(Currency value) { SetAsString(CurrToStr(value)); }
TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString()); }
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }
bool TStringField::AsBoolean() const {
  std::string s = AsString();
  // The first letter alone decides: Yes and true are true, while 1 and empty text are false.
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }
Variant TStringField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}
void TStringField::SetVarValue(const Variant& value) { SetAsString(VarToStr(value)); }

// ASCII digits and lower-case letters each have a weight of their own that
// grows with the byte, and none is ignorable: texts made only of them (the
// handles and keys that link records) collate as their bytes compare, so
// the index skips the collation tables for them.
bool dbimpl::CollatesAsBytes(std::string_view s) noexcept {
  // One character outside the two ranges, such as an upper-case letter or a blank, is enough to
  // rule the text out. Empty text passes.
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z'))) return false;
  return true;
}

int TStringField::CompareCells(const Cell& a, const Cell& b) const {
  return compareNullable(a, b, [](const Cell& x, const Cell& y) {
    const std::string_view s = x.text(), t = y.text();
    // With equal texts out of the way, the byte comparison below cannot give 0, so choosing
    // between -1 and 1 is enough.
    if (s == t) return 0;
    // Both texts must qualify: ab1 and ab2 compare as bytes, but ab1 and Ab2 go through collation.
    if (dbimpl::CollatesAsBytes(s) && dbimpl::CollatesAsBytes(t)) return s.compare(t) < 0 ? -1 : 1;
    return AnsiCompareStr(s, t);
  });
}

Cell TStringField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  // Cuts the text as a write would, so a value given for comparison matches what the field would
  // hold: with size 3, abcd becomes abc on both routes.
  return textCell(storedText(VarToStr(value)));
}

// ---------------------------------------------------------------- TWideStringField

namespace {
// The cell stores bytes, so UTF-16 text is kept as two bytes per unit in the machine's own byte
// order. Copying with memcpy avoids reading units through a pointer that may not be aligned for
// them. bytesToWide is the inverse.
std::string wideToBytes(std::u16string_view w) {
  std::string out(w.size() * 2, '\0');
  if (!w.empty()) std::memcpy(out.data(), w.data(), out.size());
  return out;
}
std::u16string bytesToWide(std::string_view b) {
  // An odd last byte is dropped: five bytes give two units.
  std::u16string out(b.size() / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * 2);
  return out;
}
}  // namespace

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftWideString);
}

std::string TWideStringField::storedText(const std::string& value) const {
  std::u16string w = AnsiToUtf16(value);
  // Size counts UTF-16 units here, not bytes, and the cut comes before the encoding: with size 3,
  // abcd is stored as abc in six bytes.
  if (Size() > 0 && w.size() > static_cast<std::size_t>(Size())) w.resize(static_cast<std::size_t>(Size()));
  return wideToBytes(w);
}
// Characters that the ANSI code page lacks cannot survive this conversion; AsWideString and
// AsVariant keep the stored text as it is.
std::string TWideStringField::AsString() const { return Utf16ToAnsi(AsWideString()); }
std::u16string TWideStringField::AsWideString() const { return bytesToWide(GetCell().text()); }
void TWideStringField::SetAsWideString(const std::u16string& value) {
  std::u16string w = value;
  if (Size() > 0 && w.size() > static_cast<std::size_t>(Size())) w.resize(static_cast<std::size_t>(Size()));
  SetCell(textCell(wideToBytes(w)));
}
Variant TWideStringField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsWideString());
}
void TWideStringField::SetVarValue(const Variant& value) { SetAsWideString(VarToWideStr(value)); }
int TWideStringField::CompareCells(const Cell& a, const Cell& b) const {
  return compareNullable(a, b, [](const Cell& x, const Cell& y) {
    std::u16string wx = bytesToWide(x.text()), wy = bytesToWide(y.text());
    // Orders by the value of the units and not by collation as TStringField does, so Z (90) comes
    // before a (97).
    return wx < wy ? -1 : (wx > wy ? 1 : 0);
  });
}

// ---------------------------------------------------------------- numeric fields

TNumericField::TNumericField(TComponent* owner) : TField(owner) {}

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) { SetDataType(ftInteger); }

void TIntegerField::checkRange(std::int64_t value) const {
  std::int64_t lo = minRange_, hi = maxRange_;
  // Both limits at 0 means that none are set. Otherwise they can narrow the range of the type but
  // not widen it: 0 to 100000 on a small integer allows 0 to 32767. Setting only a maximum of 10
  // leaves the minimum of 0 in force, so -1 is refused.
  if (minValue_ != 0 || maxValue_ != 0) {
    lo = std::max<std::int64_t>(lo, minValue_);
    hi = std::min<std::int64_t>(hi, maxValue_);
  }
  if (value < lo || value > hi)
    fieldError("%s is not a valid value for field '%s'. The allowed range is %s to %s",
               {IntToStr(value), DisplayName(), IntToStr(lo), IntToStr(hi)});
}

Cell TIntegerField::intCell(std::int64_t value) const {
  // The values this class stores come through here, whether assigned or converted from a variant,
  // so the range check has one place.
  checkRange(value);
  Cell c;
  c.setInt(value);
  return c;
}

std::string TIntegerField::AsString() const {
  const Cell& c = GetCell();
  return c.isNull() ? std::string() : IntToStr(c.asInt());
}
void TIntegerField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  std::int64_t v;
  // Text beyond 32 bits is reported as no integer at all. A value like 70000 in a small integer
  // field passes this test and fails in intCell, with the message that names the allowed range.
  if (!TryStrToInt64(value, v) || v < INT32_MIN || v > INT32_MAX)
    fieldError("'%s' is not a valid integer value for field '%s'", {value, DisplayName()});
  SetCell(intCell(v));
}
std::int32_t TIntegerField::AsInteger() const {
  const Cell& c = GetCell();
  // Null reads as 0; call IsNull to tell the two apart.
  return c.isNull() ? 0 : static_cast<std::int32_t>(c.asInt());
}
void TIntegerField::SetAsInteger(std::int32_t value) { SetCell(intCell(value)); }
std::int64_t TIntegerField::AsLargeInt() const { return AsInteger(); }
void TIntegerField::SetAsLargeInt(std::int64_t value) { SetCell(intCell(value)); }
double TIntegerField::AsFloat() const { return AsInteger(); }
void TIntegerField::SetAsFloat(double value) {
  // Has to come before the rounding cast. 9.2e18 lies just below the 64-bit limit of about
  // 9.22e18, so whatever passes can be converted; NaN and infinity are refused as well.
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
    fieldError("%s is not a valid value for field '%s'. The allowed range is %s to %s",
               {floatText(value), DisplayName(), IntToStr(minRange_), IntToStr(maxRange_)});
  SetCell(intCell(roundHalfEven(value)));
}
Variant TIntegerField::AsVariant() const {
  const Cell& c = GetCell();
  if (c.isNull()) return Variant::Null();
  return Variant(static_cast<int>(c.asInt()));
}
void TIntegerField::SetVarValue(const Variant& value) { SetCell(VariantToCell(value)); }
void TIntegerField::GetText(std::string& text, bool displayText) const {
  integerText(*this, GetCell(), displayText, text);
}
int TIntegerField::CompareCells(const Cell& a, const Cell& b) const {
  return compareIntCells(a, b);
}
Cell TIntegerField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  if (VarIsStr(value)) {
    std::string s = VarToStr(value);
    std::int64_t v;
    // Empty text means null, as it does in SetAsString.
    if (s.empty()) return Cell();
    if (!TryStrToInt64(s, v))
      fieldError("'%s' is not a valid integer value for field '%s'", {s, DisplayName()});
    return intCell(v);
  }
  // Values that can carry a fraction are rounded like those in SetAsFloat, so 3.5 becomes 4 on
  // either route.
  if (VarIsFloat(value) || value.VarType() == varCurrency || value.VarType() == varDate)
    return intCell(roundHalfEven(value.AsDouble()));
  return intCell(value.AsInt64());
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftSmallint);
  // checkRange reads these two limits, so a narrower integer type needs no write code of its own.
  minRange_ = -32768;
  maxRange_ = 32767;
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftWord);
  minRange_ = 0;
  maxRange_ = 65535;
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) { SetDataType(ftAutoInc); }

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) { SetDataType(ftLargeint); }

std::string TLargeintField::AsString() const {
  const Cell& c = GetCell();
  return c.isNull() ? std::string() : IntToStr(c.asInt());
}
void TLargeintField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  std::int64_t v;
  if (!TryStrToInt64(value, v))
    fieldError("'%s' is not a valid integer value for field '%s'", {value, DisplayName()});
  SetAsLargeInt(v);
}
std::int32_t TLargeintField::AsInteger() const { return static_cast<std::int32_t>(AsLargeInt()); }
void TLargeintField::SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }
std::int64_t TLargeintField::AsLargeInt() const {
  const Cell& c = GetCell();
  return c.isNull() ? 0 : c.asInt();
}
// No range check is needed, as each 64-bit value is valid for this type.
void TLargeintField::SetAsLargeInt(std::int64_t value) {
  Cell c;
  c.setInt(value);
  SetCell(std::move(c));
}
double TLargeintField::AsFloat() const { return static_cast<double>(AsLargeInt()); }
void TLargeintField::SetAsFloat(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
    fieldError("'%s' is not a valid integer value for field '%s'", {floatText(value), DisplayName()});
  SetAsLargeInt(roundHalfEven(value));
}
Variant TLargeintField::AsVariant() const {
  const Cell& c = GetCell();
  if (c.isNull()) return Variant::Null();
  return Variant(static_cast<long long>(c.asInt()));
}
void TLargeintField::SetVarValue(const Variant& value) { SetCell(VariantToCell(value)); }
void TLargeintField::GetText(std::string& text, bool displayText) const {
  integerText(*this, GetCell(), displayText, text);
}
int TLargeintField::CompareCells(const Cell& a, const Cell& b) const {
  return compareIntCells(a, b);
}
// Follows the rules of TIntegerField for text, fractions and null, but applies no limits to the
// result.
Cell TLargeintField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  Cell c;
  if (VarIsStr(value)) {
    std::string s = VarToStr(value);
    std::int64_t v;
    if (s.empty()) return Cell();
    if (!TryStrToInt64(s, v))
      fieldError("'%s' is not a valid integer value for field '%s'", {s, DisplayName()});
    c.setInt(v);
  } else if (VarIsFloat(value) || value.VarType() == varCurrency || value.VarType() == varDate) {
    c.setInt(roundHalfEven(value.AsDouble()));
  } else {
    c.setInt(value.AsInt64());
  }
  return c;
}

// ---------------------------------------------------------------- TFloatField

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) { SetDataType(ftFloat); }

Cell TFloatField::floatCell(double value) const {
  // As with integers, two zeros mean no limits. The bounds themselves are allowed: with 0 to 1,
  // the value 1 is accepted.
  if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_))
    fieldError("%s is not a valid value for field '%s'. The allowed range is %s to %s",
               {floatText(value), DisplayName(), floatText(minValue_), floatText(maxValue_)});
  Cell c;
  c.setFloat(value);
  return c;
}

std::string TFloatField::AsString() const {
  const Cell& c = GetCell();
  return c.isNull() ? std::string() : floatText(c.asFloat());
}
void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  double v;
  if (!TryStrToFloat(value, v))
    fieldError("'%s' is not a valid floating point value for field '%s'", {value, DisplayName()});
  SetAsFloat(v);
}
std::int32_t TFloatField::AsInteger() const {
  double v = AsFloat();
  if (!(v >= INT32_MIN - 0.5 && v <= INT32_MAX + 0.5)) AccessError("Integer");
  return static_cast<std::int32_t>(roundHalfEven(v));
}
void TFloatField::SetAsInteger(std::int32_t value) { SetAsFloat(value); }
std::int64_t TFloatField::AsLargeInt() const {
  double v = AsFloat();
  // Written as a negated test so that NaN, for which every such comparison is false, is refused
  // too. The bound keeps the rounded value inside 64 bits.
  if (!(std::fabs(v) < 9.2e18)) AccessError("LargeInt");
  return roundHalfEven(v);
}
void TFloatField::SetAsLargeInt(std::int64_t value) { SetAsFloat(static_cast<double>(value)); }
double TFloatField::AsFloat() const {
  const Cell& c = GetCell();
  return c.isNull() ? 0.0 : c.asFloat();
}
void TFloatField::SetAsFloat(double value) { SetCell(floatCell(value)); }
Currency TFloatField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
void TFloatField::SetAsCurrency(Currency value) { SetAsFloat(value.ToDouble()); }
Variant TFloatField::AsVariant() const {
  const Cell& c = GetCell();
  if (c.isNull()) return Variant::Null();
  return Variant(c.asFloat());
}
void TFloatField::SetVarValue(const Variant& value) { SetCell(VariantToCell(value)); }
void TFloatField::GetText(std::string& text, bool displayText) const {
  const Cell& c = GetCell();
  if (c.isNull()) {
    text.clear();
    return;
  }
  const std::string& fmt = (displayText || EditFormat().empty()) ? DisplayFormat() : EditFormat();
  // An explicit format wins over the currency setting, and the general form with precision_ is the
  // last choice. For currency, display text uses the currency layout, while edit text is a plain
  // fixed number with the same count of decimals.
  if (!fmt.empty()) {
    text = FormatFloat(fmt, c.asFloat());
  } else if (currency_) {
    text = FloatToStrF(c.asFloat(), displayText ? ffCurrency : ffFixed, precision_,
                       FormatSettings().CurrencyDecimals);
  } else {
    text = FloatToStrF(c.asFloat(), ffGeneral, precision_, 0);
  }
}
int TFloatField::CompareCells(const Cell& a, const Cell& b) const {
  return compareNullable(a, b, [](const Cell& x, const Cell& y) { return cmpFloat(x.asFloat(), y.asFloat()); });
}
Cell TFloatField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  if (VarIsStr(value)) {
    std::string s = VarToStr(value);
    if (s.empty()) return Cell();
    double v;
    if (!TryStrToFloat(s, v))
      fieldError("'%s' is not a valid floating point value for field '%s'", {s, DisplayName()});
    // The limits are checked here as well, so converting a variant can fail on range even if
    // nothing is written.
    return floatCell(v);
  }
  return floatCell(value.AsDouble());
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  // The value is still a double. This setting only changes GetText, which then picks the currency
  // layout when no format is given.
  SetCurrency(true);
}

// ---------------------------------------------------------------- TBCDField

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  // The cell holds the raw integer of a Currency, not a double, so reads have to rebuild the
  // amount with FromRaw and writes have to store Raw.
  SetDataType(ftBCD);
  SetSize(4);
}

std::string TBCDField::AsString() const {
  const Cell& c = GetCell();
  return c.isNull() ? std::string() : CurrToStr(Currency::FromRaw(c.asInt()));
}
void TBCDField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  Currency v;
  if (!TryStrToCurr(value, v))
    fieldError("'%s' is not a valid floating point value for field '%s'", {value, DisplayName()});
  SetAsCurrency(v);
}
std::int32_t TBCDField::AsInteger() const {
  // Rounds first and checks afterwards, so 2147483647.4 still fits as 2147483647.
  std::int64_t v = AsCurrency().Round();
  if (v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
  return static_cast<std::int32_t>(v);
}
void TBCDField::SetAsInteger(std::int32_t value) { SetAsCurrency(Currency::FromInt64(value)); }
std::int64_t TBCDField::AsLargeInt() const { return AsCurrency().Round(); }
void TBCDField::SetAsLargeInt(std::int64_t value) { SetAsCurrency(Currency::FromInt64(value)); }
double TBCDField::AsFloat() const { return AsCurrency().ToDouble(); }
void TBCDField::SetAsFloat(double value) { SetAsCurrency(Currency::FromDouble(value)); }
Currency TBCDField::AsCurrency() const {
  const Cell& c = GetCell();
  return c.isNull() ? Currency() : Currency::FromRaw(c.asInt());
}
// The setters for text, integers and floats all end here, which keeps the raw encoding of a write
// in one place.
void TBCDField::SetAsCurrency(Currency value) {
  Cell c;
  c.setInt(value.Raw());
  SetCell(std::move(c));
}
Variant TBCDField::AsVariant() const {
  const Cell& c = GetCell();
  if (c.isNull()) return Variant::Null();
  return Variant(Currency::FromRaw(c.asInt()));
}
void TBCDField::SetVarValue(const Variant& value) { SetCell(VariantToCell(value)); }
void TBCDField::GetText(std::string& text, bool displayText) const {
  const Cell& c = GetCell();
  if (c.isNull()) {
    text.clear();
    return;
  }
  Currency v = Currency::FromRaw(c.asInt());
  const std::string& fmt = (displayText || EditFormat().empty()) ? DisplayFormat() : EditFormat();
  // Only a format takes the amount through a double; the other two branches print from the
  // Currency itself.
  if (!fmt.empty())
    text = FormatFloat(fmt, v.ToDouble());
  else if (currency_)
    text = CurrToStrF(v, displayText ? ffCurrency : ffFixed, FormatSettings().CurrencyDecimals);
  else
    text = CurrToStr(v);
}
int TBCDField::CompareCells(const Cell& a, const Cell& b) const {
  // All cells of the field use the same raw scale, so the order of the integers is the order of
  // the amounts.
  return compareIntCells(a, b);
}
Cell TBCDField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  Currency v;
  if (VarIsStr(value)) {
    std::string s = VarToStr(value);
    if (s.empty()) return Cell();
    // Text is parsed straight into a Currency without passing through a double, just as in
    // SetAsString.
    if (!TryStrToCurr(s, v))
      fieldError("'%s' is not a valid floating point value for field '%s'", {s, DisplayName()});
  } else {
    v = value.AsCurrency();
  }
  Cell c;
  c.setInt(v.Raw());
  return c;
}

// ---------------------------------------------------------------- TBooleanField

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

void TBooleanField::SetDisplayValues(const std::string& v) {
  displayValues_ = v;
  // The first semicolon separates the texts: Yes;No gives Yes for true and No for false. Further
  // semicolons stay in the false text. Without one, false has no text and reads like null in
  // AsString.
  auto p = v.find(';');
  if (p == std::string::npos) {
    trueText_ = v;
    falseText_.clear();
  } else {
    trueText_ = v.substr(0, p);
    falseText_ = v.substr(p + 1);
  }
}

std::string TBooleanField::AsString() const {
  const Cell& c = GetCell();
  if (c.isNull()) return {};
  return c.asInt() ? trueText_ : falseText_;
}
void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  // Any leading part of a text is accepted without regard to case, so y stands for Yes. The length
  // test keeps out input that is longer than the text, such as Yesterday.
  auto prefixOf = [&](const std::string& full) {
    return AnsiCompareText(value, full.substr(0, std::min(full.size(), value.size()))) == 0 &&
           value.size() <= full.size();
  };
  // False is tried first, which settles shared beginnings: with On;Off, a lone O stores false.
  if (prefixOf(falseText_))
    SetAsBoolean(false);
  else if (prefixOf(trueText_))
    SetAsBoolean(true);
  else
    fieldError("'%s' is not a valid boolean value for field '%s'", {value, DisplayName()});
}
bool TBooleanField::AsBoolean() const {
  const Cell& c = GetCell();
  // Null reads as false; only AsVariant, AsString and IsNull can show the difference.
  return !c.isNull() && c.asInt() != 0;
}
void TBooleanField::SetAsBoolean(bool value) {
  Cell c;
  c.setInt(value ? 1 : 0);
  SetCell(std::move(c));
}
Variant TBooleanField::AsVariant() const {
  const Cell& c = GetCell();
  if (c.isNull()) return Variant::Null();
  return Variant(c.asInt() != 0);
}
void TBooleanField::SetVarValue(const Variant& value) { SetCell(VariantToCell(value)); }
void TBooleanField::GetText(std::string& text, bool) const { text = AsString(); }
int TBooleanField::CompareCells(const Cell& a, const Cell& b) const {
  // Stored as 0 and 1, so false sorts before true, with null ahead of both.
  return compareIntCells(a, b);
}
Cell TBooleanField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  Cell c;
  if (VarIsStr(value)) {
    std::string s = VarToStr(value);
    if (s.empty()) return Cell();
    // Applies the same prefix rule and the same order as SetAsString, but yields a cell without
    // writing it. The two have to be changed together.
    auto prefixOf = [&](const std::string& full) {
      return s.size() <= full.size() && AnsiCompareText(s, full.substr(0, s.size())) == 0;
    };
    if (prefixOf(falseText_))
      c.setInt(0);
    else if (prefixOf(trueText_))
      c.setInt(1);
    else
      fieldError("'%s' is not a valid boolean value for field '%s'", {s, DisplayName()});
    return c;
  }
  c.setInt(value.AsBoolean() ? 1 : 0);
  return c;
}

// ---------------------------------------------------------------- date and time

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) { SetDataType(ftDateTime); }

std::string TDateTimeField::AsString() const {
  std::string text;
  // Asks for edit text, so AsString ignores the display format.
  GetText(text, false);
  return text;
}
void TDateTimeField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  // The parser follows the type of the field: a time field expects a time alone, and a date field
  // a date alone.
  switch (DataType()) {
    case ftDate: SetAsDateTime(StrToDate(value)); break;
    case ftTime: SetAsDateTime(StrToTime(value)); break;
    default: SetAsDateTime(StrToDateTime(value)); break;
  }
}
double TDateTimeField::AsFloat() const { return AsDateTime(); }
void TDateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }
TDateTime TDateTimeField::AsDateTime() const {
  const Cell& c = GetCell();
  return c.isNull() ? 0.0 : c.asFloat();
}
void TDateTimeField::SetAsDateTime(TDateTime value) {
  Cell c;
  // normalize strips the part that the type does not hold. VariantToCell does the same, so stored
  // and converted values stay comparable.
  c.setFloat(normalize(value));
  SetCell(std::move(c));
}
Variant TDateTimeField::AsVariant() const {
  const Cell& c = GetCell();
  if (c.isNull()) return Variant::Null();
  return Variant::FromDate(c.asFloat());
}
void TDateTimeField::SetVarValue(const Variant& value) { SetCell(VariantToCell(value)); }
void TDateTimeField::GetText(std::string& text, bool displayText) const {
  const Cell& c = GetCell();
  if (c.isNull()) {
    text.clear();
    return;
  }
  // Stays empty for a date with time that has no display format to use; the layout is then left to
  // FormatDateTime.
  std::string fmt;
  if (displayText && !displayFormat_.empty())
    fmt = displayFormat_;
  else if (DataType() == ftDate)
    fmt = FormatSettings().ShortDateFormat;
  else if (DataType() == ftTime)
    fmt = FormatSettings().LongTimeFormat;
  text = FormatDateTime(fmt, c.asFloat());
}
int TDateTimeField::CompareCells(const Cell& a, const Cell& b) const {
  return compareNullable(a, b, [](const Cell& x, const Cell& y) { return cmpFloat(x.asFloat(), y.asFloat()); });
}
Cell TDateTimeField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  TDateTime v;
  if (VarIsStr(value)) {
    std::string s = VarToStr(value);
    if (s.empty()) return Cell();
    // Picks the parser by type as SetAsString does, though here the result is only returned.
    v = DataType() == ftDate ? StrToDate(s) : DataType() == ftTime ? StrToTime(s) : StrToDateTime(s);
  } else {
    v = value.AsDateTime();
  }
  Cell c;
  c.setFloat(normalize(v));
  return c;
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftDate); }
// Drops the fraction, which holds the time of day: 45000.75 becomes 45000, so two moments of one
// day are stored as equal.
TDateTime TDateField::normalize(TDateTime value) const { return DateOf(value); }

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftTime); }
// Keeps only the fraction: 45000.75 becomes 0.75, which is 18:00, whatever the day was.
TDateTime TTimeField::normalize(TDateTime value) const { return TimeOf(value); }

// ---------------------------------------------------------------- binary and blobs

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}
// The string is a plain container of bytes here and may contain zeros, so its length must be used
// and not a terminator.
std::string TBinaryField::AsString() const { return std::string(GetCell().text()); }
void TBinaryField::SetAsString(const std::string& value) {
  std::string v = value;
  // Excess bytes are cut without an error; size 0 means no limit.
  if (Size() > 0 && v.size() > static_cast<std::size_t>(Size())) v.resize(static_cast<std::size_t>(Size()));
  SetCell(textCell(v));
}
Variant TBinaryField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}
void TBinaryField::SetVarValue(const Variant& value) { SetAsString(VarToStr(value)); }
int TBinaryField::CompareCells(const Cell& a, const Cell& b) const {
  return compareNullable(a, b, [](const Cell& x, const Cell& y) {
    // Compares the bytes as unsigned values, so 0x80 comes after 0x7F, and a value that is the
    // beginning of another sorts first. The result can be any number, hence the reduction to -1, 0
    // or 1.
    int r = x.text().compare(y.text());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  });
}
Cell TBinaryField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  return textCell(VarToStr(value));
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftBytes);
  SetSize(16);
}
TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftVarBytes);
  SetSize(16);
}

TBlobField::TBlobField(TComponent* owner) : TField(owner) { SetDataType(ftBlob); }
std::string TBlobField::AsString() const { return std::string(GetCell().text()); }
// Unlike the binary fields above, a blob is not cut to a size; empty content still becomes null.
void TBlobField::SetAsString(const std::string& value) { SetCell(textCell(value)); }
Variant TBlobField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}
void TBlobField::SetVarValue(const Variant& value) { SetAsString(VarToStr(value)); }
// Names the base class on purpose: the override in this class returns the content, while Text and
// DisplayText should show only the bracketed type name unless a handler supplies the text.
void TBlobField::GetText(std::string& text, bool) const { text = TField::AsString(); }
int TBlobField::CompareCells(const Cell& a, const Cell& b) const {
  return compareNullable(a, b, [](const Cell& x, const Cell& y) {
    int r = x.text().compare(y.text());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  });
}
Cell TBlobField::VariantToCell(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Cell();
  return textCell(VarToStr(value));
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftMemo); }
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { SetDataType(ftGraphic); }

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  SetSize(38);
}

// ---------------------------------------------------------------- TFields

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return list_[static_cast<std::size_t>(index)];
}

void TFields::add(TField* field) {
  list_.push_back(field);
  // A field without a name is in the list but cannot be found by name. The list and the index hold
  // plain pointers and own no field.
  if (!field->FieldName().empty()) byName_.emplace(field->FieldName(), field);
}

void TFields::remove(TField* field) {
  // From the back: Clear and the destructors detach the last field first.
  auto pos = std::find(list_.rbegin(), list_.rend(), field);
  // A reverse iterator's base lies one element further on, so it is advanced by one before the
  // conversion. For the last field, base would be the end, and this gives the element itself.
  if (pos != list_.rend()) list_.erase(std::next(pos).base());
  auto it = byName_.find(std::string_view(field->FieldName()));
  // The entry is erased only if it belongs to this field, so another field filed under the same
  // name stays reachable.
  if (it != byName_.end() && it->second == field) byName_.erase(it);
}

void TFields::renamed(TField* field, const std::string& oldName) {
  // Runs after the field has taken its new name, so the old entry can be found only through
  // oldName. A field renamed to an empty name leaves the index but stays in the list.
  auto it = byName_.find(std::string_view(oldName));
  if (it != byName_.end() && it->second == field) byName_.erase(it);
  if (!field->FieldName().empty()) byName_.insert_or_assign(field->FieldName(), field);
}

TField* TFields::FindField(std::string_view fieldName) const {
  // Unnamed fields are never indexed, so an empty name has no match.
  if (fieldName.empty()) return nullptr;
  auto it = byName_.find(fieldName);
  return it == byName_.end() ? nullptr : it->second;
}

TField* TFields::FieldByName(std::string_view fieldName) const {
  // For callers that cannot go on without the field: a missing one raises an error here, where
  // FindField returns null.
  TField* f = FindField(fieldName);
  if (!f) DatabaseError(Format("Field '%s' not found", {fieldName}), dataSet_);
  return f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  // Scans in list order and returns the first match, or null when no field has the number.
  for (TField* f : list_)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

void TFields::Add(TField* field) {
  // Goes through SetDataSet for its checks on open datasets and duplicate names, which the
  // lower-case add does not make.
  if (field) field->SetDataSet(dataSet_);
}

void TFields::Remove(TField* field) {
  // A field that belongs to another dataset is left alone.
  if (field && field->DataSet() == dataSet_) field->SetDataSet(nullptr);
}

// Fields are detached, not deleted. The loop ends only because each detached field leaves the
// list; on an open dataset the first SetDataSet throws and the list stays as it was.
void TFields::Clear() {
  while (!list_.empty()) list_.back()->SetDataSet(nullptr);
}

void TFields::GetFieldNames(TStrings* list) const {
  if (!list) return;
  // Groups the changes, so that whatever watches the list is not notified for each name.
  list->BeginUpdate();
  list->Clear();
  for (TField* f : list_) list->Add(f->FieldName());
  list->EndUpdate();
}

int TFields::IndexOf(const TField* field) const {
  // Positions are not stored in the fields, so each call scans the list, TField::Index included.
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i] == field) return static_cast<int>(i);
  return -1;
}

}  // namespace quorvix
