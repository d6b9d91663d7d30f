#pragma once
// Typed fields of the in-memory datasets. A field reads and writes the value
// of its dataset's current record (or of the record being edited); each class
// converts between its stored type and the As... accessors with Delphi's rules
// and messages.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/names.h"
#include "platform/db/record.h"
#include "platform/rtl/classes/object.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/variant.h"

namespace quorvix {

QUORVIX_EXCEPTION(EDatabaseError, Exception);

class TDataSet;
class TField;
class TFieldDef;
class TStrings;

// Raises EDatabaseError; the message is prefixed with "Name: " when the
// component has a name, as the dataset errors always were.
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
  ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// Names as Delphi prints them ("String", "Integer", "DateTime", ...).
std::string_view FieldTypeName(TFieldType type) noexcept;

// Delphi's "class of TField": what GetFieldClass returns and a field
// definition instantiates. Compare with TFieldClass::Of<TStringField>().
struct TFieldClass {
  using Factory = TField* (*)(TComponent* owner);
  Factory create = nullptr;

  template <class T>
  static TFieldClass Of() noexcept {
    return TFieldClass{[](TComponent* owner) -> TField* { return new T(owner); }};
  }
  TField* Create(TComponent* owner) const { return create(owner); }
  explicit operator bool() const noexcept { return create != nullptr; }
  friend bool operator==(const TFieldClass& a, const TFieldClass& b) noexcept {
    return a.create == b.create;
  }
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const std::string& text)>;

class TField : public TComponent {
  QUORVIX_CLASS(TField, TComponent)
public:
  explicit TField(TComponent* owner = nullptr);
  ~TField() override;

  const std::string& FieldName() const noexcept { return fieldName_; }
  // "Cannot perform this operation on an open dataset" while the dataset is open.
  void SetFieldName(const std::string& name);
  // The field name while no label was set.
  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
  std::string DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  int Size() const noexcept { return size_; }
  virtual void SetSize(int size);
  TFieldType DataType() const noexcept { return dataType_; }
  TFieldKind FieldKind() const noexcept { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const noexcept { return fieldKind_ == fkCalculated; }
  void SetCalculated(bool v) { SetFieldKind(v ? fkCalculated : fkData); }
  bool Lookup() const noexcept { return fieldKind_ == fkLookup; }
  void SetLookup(bool v) { SetFieldKind(v ? fkLookup : fkData); }
  bool Required() const noexcept { return required_; }
  void SetRequired(bool v) noexcept;
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool v) noexcept { visible_ = v; }
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool v) noexcept { readOnly_ = v; }
  // Position among the dataset's fields (-1 without dataset).
  int Index() const;
  void SetIndex(int index);
  // 1-based number among the dataset's fields while it is open, else 0.
  int FieldNo() const noexcept { return fieldNo_; }
  TDataSet* DataSet() const noexcept { return dataSet_; }
  // Attaches the field to a closed dataset (nullptr detaches):
  // "Duplicate field name '%s'" when the dataset has one of that name.
  virtual void SetDataSet(TDataSet* dataSet);
  virtual bool IsBlob() const { return false; }
  bool CanModify() const;

  bool IsNull() const;
  virtual void Clear();

  // Value is AsVariant.
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& v) { SetAsVariant(v); }
  // The value before the current edit (the stored record's value).
  Variant OldValue() const;

  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual std::int32_t AsInteger() const;
  virtual void SetAsInteger(std::int32_t value);
  virtual std::int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(std::int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual Variant AsVariant() const;
  // Null or Empty clears the field.
  virtual void SetAsVariant(const Variant& value);
  virtual std::u16string AsWideString() const;
  virtual void SetAsWideString(const std::u16string& value);

  // Text is the edit text, DisplayText the display text; both go through
  // OnGetText when it is assigned. SetText goes through OnSetText.
  std::string Text() const;
  void SetText(const std::string& text);
  std::string DisplayText() const;

  // The value being edited (the same as Value here).
  Variant NewValue() const { return AsVariant(); }
  void SetNewValue(const Variant& v) { SetAsVariant(v); }
  // Bytes the value takes in a record buffer, by type.
  virtual int DataSize() const;
  // Whether the character may be typed into the field (digits and signs for
  // numbers; any character for text).
  virtual bool IsValidChar(char ch) const;
  // Kept for code written against visual controls; there are none here.
  void FocusControl() {}
  // Stored only: alignment, edit mask, origin and default expression have no
  // effect on the stored values.
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment v) noexcept { alignment_ = v; }
  const std::string& EditMask() const noexcept { return editMask_; }
  void SetEditMask(const std::string& v) { editMask_ = v; }
  const std::string& Origin() const noexcept { return origin_; }
  void SetOrigin(const std::string& v) { origin_ = v; }
  const std::string& DefaultExpression() const noexcept { return defaultExpression_; }
  void SetDefaultExpression(const std::string& v) { defaultExpression_ = v; }

  // Lookup fields: value of LookupResultField in LookupDataSet's record whose
  // LookupKeyFields equal this dataset's KeyFields.
  const std::string& KeyFields() const noexcept { return keyFields_; }
  void SetKeyFields(const std::string& v) { keyFields_ = v; }
  TDataSet* LookupDataSet() const noexcept { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* ds) noexcept { lookupDataSet_ = ds; }
  const std::string& LookupKeyFields() const noexcept { return lookupKeyFields_; }
  void SetLookupKeyFields(const std::string& v) { lookupKeyFields_ = v; }
  const std::string& LookupResultField() const noexcept { return lookupResultField_; }
  void SetLookupResultField(const std::string& v) { lookupResultField_ = v; }

  const TFieldNotifyEvent& OnChange() const noexcept { return onChange_; }
  void SetOnChange(TFieldNotifyEvent e) { onChange_ = std::move(e); }
  // Called with the new value readable through the field, before it is
  // stored; raising rejects the value.
  const TFieldNotifyEvent& OnValidate() const noexcept { return onValidate_; }
  void SetOnValidate(TFieldNotifyEvent e) { onValidate_ = std::move(e); }
  const TFieldGetTextEvent& OnGetText() const noexcept { return onGetText_; }
  void SetOnGetText(TFieldGetTextEvent e) { onGetText_ = std::move(e); }
  const TFieldSetTextEvent& OnSetText() const noexcept { return onSetText_; }
  void SetOnSetText(TFieldSetTextEvent e) { onSetText_ = std::move(e); }

  // How cells of this field compare (index order, master/detail keys,
  // Locate): <0, 0, >0; Null sorts first.
  virtual int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const;
  // The value converted to this field's stored form (raises as the setters do).
  virtual dbimpl::Cell VariantToCell(const Variant& value) const;

protected:
  void SetDataType(TFieldType type) noexcept { dataType_ = type; }
  // Display and edit text; the default is AsString.
  virtual void GetText(std::string& text, bool displayText) const;
  // Stores a text (Delphi's protected SetText); the default is SetAsString.
  virtual void SetTextValue(const std::string& text);
  virtual void SetVarValue(const Variant& value);
  virtual int GetDefaultWidth() const { return 10; }
  // Fires OnChange.
  virtual void Change();
  // Fires OnValidate.
  virtual void Validate();
  [[noreturn]] void AccessError(std::string_view typeName) const;

  // The cell holding the current value (a null cell when there is none).
  const dbimpl::Cell& GetCell() const;
  // Stores a value into the record being edited: checks the dataset state and
  // ReadOnly, runs Validate, stores, marks the record modified, runs Change.
  void SetCell(dbimpl::Cell cell);

private:
  friend class TDataSet;
  friend class TFieldDef;

  std::string fieldName_;
  std::string displayLabel_;
  int displayWidth_ = 0;
  int size_ = 0;
  TFieldType dataType_ = ftUnknown;
  TFieldKind fieldKind_ = fkData;
  bool required_ = false;
  bool visible_ = true;
  bool readOnly_ = false;
  TDataSet* dataSet_ = nullptr;
  // Set by the dataset while open: 1-based number and slot in its buffers.
  int fieldNo_ = 0;
  int slot_ = -1;
  const dbimpl::Cell* validating_ = nullptr;
  std::string keyFields_, lookupKeyFields_, lookupResultField_;
  TAlignment alignment_ = taLeftJustify;
  std::string editMask_, origin_, defaultExpression_;
  TDataSet* lookupDataSet_ = nullptr;
  TFieldNotifyEvent onChange_;
  TFieldNotifyEvent onValidate_;
  TFieldGetTextEvent onGetText_;
  TFieldSetTextEvent onSetText_;
};

// Text of at most Size characters; a longer value is cut.
namespace dbimpl {
// True for a text of ASCII digits and lower-case letters only: such texts
// collate as their bytes compare.
bool CollatesAsBytes(std::string_view s) noexcept;
}  // namespace dbimpl

class TStringField : public TField {
  QUORVIX_CLASS(TStringField, TField)
public:
  explicit TStringField(TComponent* owner = nullptr);
  // Fixed-width text (ftFixedChar): trailing blanks are dropped on reading.
  bool FixedChar() const noexcept { return DataType() == ftFixedChar; }
  void SetFixedChar(bool v) noexcept { SetDataType(v ? ftFixedChar : ftString); }

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void SetVarValue(const Variant& value) override;
  int GetDefaultWidth() const override { return Size(); }
  // The stored text (UTF-16 code units for wide fields).
  virtual std::string storedText(const std::string& value) const;
};

// Unicode text, stored as UTF-16; AsString converts to the ANSI code page.
class TWideStringField : public TStringField {
  QUORVIX_CLASS(TWideStringField, TStringField)
public:
  explicit TWideStringField(TComponent* owner = nullptr);
  std::string AsString() const override;
  std::u16string AsWideString() const override;
  void SetAsWideString(const std::u16string& value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;

protected:
  void SetVarValue(const Variant& value) override;
  std::string storedText(const std::string& value) const override;
};

class TNumericField : public TField {
  QUORVIX_CLASS(TNumericField, TField)
public:
  explicit TNumericField(TComponent* owner = nullptr);
  // FormatFloat patterns for display and edit text; empty: the default form.
  const std::string& DisplayFormat() const noexcept { return displayFormat_; }
  void SetDisplayFormat(const std::string& v) { displayFormat_ = v; }
  const std::string& EditFormat() const noexcept { return editFormat_; }
  void SetEditFormat(const std::string& v) { editFormat_ = v; }

private:
  std::string displayFormat_, editFormat_;
};

// 32-bit integers; MinValue/MaxValue (both 0: no check) and the type's own
// range are checked on writing:
// "%s is not a valid value for field '%s'. The allowed range is %s to %s".
class TIntegerField : public TNumericField {
  QUORVIX_CLASS(TIntegerField, TNumericField)
public:
  explicit TIntegerField(TComponent* owner = nullptr);
  std::int32_t MinValue() const noexcept { return minValue_; }
  void SetMinValue(std::int32_t v) noexcept { minValue_ = v; }
  std::int32_t MaxValue() const noexcept { return maxValue_; }
  void SetMaxValue(std::int32_t v) noexcept { maxValue_ = v; }

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  void SetVarValue(const Variant& value) override;
  void checkRange(std::int64_t value) const;
  dbimpl::Cell intCell(std::int64_t value) const;
  std::int64_t minRange_ = INT32_MIN;
  std::int64_t maxRange_ = INT32_MAX;

private:
  std::int32_t minValue_ = 0;
  std::int32_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
  QUORVIX_CLASS(TSmallintField, TIntegerField)
public:
  explicit TSmallintField(TComponent* owner = nullptr);
};

class TWordField : public TIntegerField {
  QUORVIX_CLASS(TWordField, TIntegerField)
public:
  explicit TWordField(TComponent* owner = nullptr);
};

// Numbered by the dataset when a record without a value is posted.
class TAutoIncField : public TIntegerField {
  QUORVIX_CLASS(TAutoIncField, TIntegerField)
public:
  explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TNumericField {
  QUORVIX_CLASS(TLargeintField, TNumericField)
public:
  explicit TLargeintField(TComponent* owner = nullptr);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  void SetVarValue(const Variant& value) override;
};

// Double precision; Currency makes the display text a currency amount.
class TFloatField : public TNumericField {
  QUORVIX_CLASS(TFloatField, TNumericField)
public:
  explicit TFloatField(TComponent* owner = nullptr);
  // Delphi's Currency property (the name is taken by the type here).
  bool IsCurrency() const noexcept { return currency_; }
  void SetCurrency(bool v) noexcept { currency_ = v; }
  int Precision() const noexcept { return precision_; }
  void SetPrecision(int v) noexcept { precision_ = v < 2 ? 2 : (v > 15 ? 15 : v); }
  double MinValue() const noexcept { return minValue_; }
  void SetMinValue(double v) noexcept { minValue_ = v; }
  double MaxValue() const noexcept { return maxValue_; }
  void SetMaxValue(double v) noexcept { maxValue_ = v; }

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  void SetVarValue(const Variant& value) override;

private:
  dbimpl::Cell floatCell(double value) const;
  bool currency_ = false;
  int precision_ = 15;
  double minValue_ = 0;
  double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
  QUORVIX_CLASS(TCurrencyField, TFloatField)
public:
  explicit TCurrencyField(TComponent* owner = nullptr);
};

// Fixed-point value held as a Currency (four decimals).
class TBCDField : public TNumericField {
  QUORVIX_CLASS(TBCDField, TNumericField)
public:
  explicit TBCDField(TComponent* owner = nullptr);
  bool IsCurrency() const noexcept { return currency_; }
  void SetCurrency(bool v) noexcept { currency_ = v; }
  int Precision() const noexcept { return precision_; }
  void SetPrecision(int v) noexcept { precision_ = v; }

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  void SetVarValue(const Variant& value) override;

private:
  bool currency_ = false;
  int precision_ = 18;
};

// DisplayValues "True;False" by default: the texts read and accepted.
class TBooleanField : public TField {
  QUORVIX_CLASS(TBooleanField, TField)
public:
  explicit TBooleanField(TComponent* owner = nullptr);
  const std::string& DisplayValues() const noexcept { return displayValues_; }
  void SetDisplayValues(const std::string& v);

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  void SetVarValue(const Variant& value) override;
  int GetDefaultWidth() const override { return 5; }

private:
  std::string displayValues_ = "True;False";
  std::string trueText_ = "True", falseText_ = "False";
};

class TDateTimeField : public TField {
  QUORVIX_CLASS(TDateTimeField, TField)
public:
  explicit TDateTimeField(TComponent* owner = nullptr);
  // FormatDateTime pattern of the display text; empty: by the data type.
  const std::string& DisplayFormat() const noexcept { return displayFormat_; }
  void SetDisplayFormat(const std::string& v) { displayFormat_ = v; }

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  void SetVarValue(const Variant& value) override;
  int GetDefaultWidth() const override { return 18; }
  // Date fields keep only the day, time fields only the time of day.
  virtual TDateTime normalize(TDateTime value) const { return value; }

private:
  std::string displayFormat_;
};

class TDateField : public TDateTimeField {
  QUORVIX_CLASS(TDateField, TDateTimeField)
public:
  explicit TDateField(TComponent* owner = nullptr);

protected:
  int GetDefaultWidth() const override { return 10; }
  TDateTime normalize(TDateTime value) const override;
};

class TTimeField : public TDateTimeField {
  QUORVIX_CLASS(TTimeField, TDateTimeField)
public:
  explicit TTimeField(TComponent* owner = nullptr);

protected:
  int GetDefaultWidth() const override { return 10; }
  TDateTime normalize(TDateTime value) const override;
};

// Raw bytes (ftBytes, ftVarBytes); AsString gives the bytes.
class TBinaryField : public TField {
  QUORVIX_CLASS(TBinaryField, TField)
public:
  explicit TBinaryField(TComponent* owner = nullptr);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;

protected:
  void SetVarValue(const Variant& value) override;
};

class TBytesField : public TBinaryField {
  QUORVIX_CLASS(TBytesField, TBinaryField)
public:
  explicit TBytesField(TComponent* owner = nullptr);
};

class TVarBytesField : public TBinaryField {
  QUORVIX_CLASS(TVarBytesField, TBinaryField)
public:
  explicit TVarBytesField(TComponent* owner = nullptr);
};

// Unbounded bytes; the display text is "(BLOB)" ("(blob)" when empty).
class TBlobField : public TField {
  QUORVIX_CLASS(TBlobField, TField)
public:
  explicit TBlobField(TComponent* owner = nullptr);
  bool IsBlob() const override { return true; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  Variant AsVariant() const override;
  int CompareCells(const dbimpl::Cell& a, const dbimpl::Cell& b) const override;
  dbimpl::Cell VariantToCell(const Variant& value) const override;
  void SetBlobType(TFieldType type) noexcept { SetDataType(type); }

protected:
  void GetText(std::string& text, bool displayText) const override;
  void SetVarValue(const Variant& value) override;
};

// Unbounded text; the display text is "(MEMO)" ("(memo)" when empty).
class TMemoField : public TBlobField {
  QUORVIX_CLASS(TMemoField, TBlobField)
public:
  explicit TMemoField(TComponent* owner = nullptr);
};

class TGraphicField : public TBlobField {
  QUORVIX_CLASS(TGraphicField, TBlobField)
public:
  explicit TGraphicField(TComponent* owner = nullptr);
};

// A GUID in its 38-character text form.
class TGuidField : public TStringField {
  QUORVIX_CLASS(TGuidField, TStringField)
public:
  explicit TGuidField(TComponent* owner = nullptr);
};

// The field classes of a dataset, in order. Holds the fields, does not own
// them. An object of its own (part of its dataset, never freed apart from it)
// so that scripts reach it by a handle other than the dataset's.
class TFields : public TObject {
  QUORVIX_CLASS(TFields, TObject)
public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
  int Count() const noexcept { return static_cast<int>(list_.size()); }
  // EListError-like "List index out of bounds (%d)" outside the range.
  TField* Fields(int index) const;
  TField* operator[](int index) const { return Fields(index); }
  TField* FindField(std::string_view fieldName) const;
  // "Field '%s' not found".
  TField* FieldByName(std::string_view fieldName) const;
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;
  TDataSet* DataSet() const noexcept { return dataSet_; }
  // Attach or detach a field (its SetDataSet); Clear detaches every field.
  void Add(TField* field);
  void Remove(TField* field);
  void Clear();
  void GetFieldNames(TStrings* list) const;
  std::vector<TField*>::const_iterator begin() const { return list_.begin(); }
  std::vector<TField*>::const_iterator end() const { return list_.end(); }

private:
  friend class TDataSet;
  friend class TField;
  void add(TField* field);
  void remove(TField* field);
  void renamed(TField* field, const std::string& oldName);
  void clear() noexcept {
    list_.clear();
    byName_.clear();
  }

  TDataSet* dataSet_;
  std::vector<TField*> list_;
  // Fields by name (AnsiSameText), so that tables of many fields stay linear to build.
  dbimpl::NameMap<TField*> byName_;
};

}  // namespace quorvix
