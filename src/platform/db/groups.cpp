// Groups of a named index and the aggregates worked out over them.
#include <algorithm>

#include "platform/db/store.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

using dbimpl::Cell;
using dbimpl::Row;
using dbimpl::RowPtr;

// Zero means no grouping: either no named index is in use or its name has no definition.
int TClientDataSet::GroupingLevel() const {
  const TIndexDef* def = indexName_.empty() ? nullptr : indexDefs_.Find(indexName_);
  return def ? def->GroupingLevel() : 0;
}

// Returns the half-open range [lo, hi) of view rows that share the first level key fields with the
// cursor's row. It walks outwards from the cursor, relying on the index order to keep equal keys
// adjacent. For keys A A B B B with the cursor at 3 it gives {2, 5}. Level 0, or a cursor outside
// the view, gives the whole view. The level must not exceed the number of keys; callers check that
// first.
std::pair<int, int> TClientDataSet::groupBounds(int level) const {
  const dbimpl::Cursor& c = *cursor_;
  const int n = ViewCount(), cur = CursorIndex();
  if (level <= 0 || cur < 0 || cur >= n) return {0, n};
  const Row* here = ViewRow(cur);
  auto same = [&](int i) {
    const Row* r = ViewRow(i);
    for (int k = 0; k < level; ++k)
      if (c.less.compareKey(static_cast<std::size_t>(k), (*r)[c.less.keys[static_cast<std::size_t>(k)].slot],
                            (*here)[c.less.keys[static_cast<std::size_t>(k)].slot]) != 0)
        return false;
    return true;
  };
  int lo = cur, hi = cur + 1;
  while (lo > 0 && same(lo - 1)) --lo;
  while (hi < n && same(hi)) ++hi;
  return {lo, hi};
}

// A row can be both first and last, so a group of one row returns both bits. gbMiddle also answers
// when there is no usable group, as with no index, a level beyond its fields or an empty dataset.
unsigned TClientDataSet::GetGroupState(int level) const {
  if (!Active() || level <= 0 || !cursor_->index || static_cast<std::size_t>(level) > cursor_->indexFields.size() ||
      IsEmpty())
    return gbMiddle;
  auto [lo, hi] = groupBounds(level);
  unsigned bits = 0;
  if (CursorIndex() == lo) bits |= gbFirst;
  if (CursorIndex() == hi - 1) bits |= gbLast;
  return bits ? bits : gbMiddle;
}

namespace {
enum class AggFn { Sum, Min, Max, Count, Avg };

// FUNC(field) or COUNT(*): false for anything else.
bool parseAggregate(std::string_view text, AggFn& fn, std::string& field) {
  // For " sum( [Total] ) " this yields the name SUM and the field Total, trimmed and without
  // brackets. The outputs are meaningful only when the result is true.
  std::string e = Trim(std::string(text));
  std::size_t open = e.find('(');
  if (open == std::string::npos || e.empty() || e.back() != ')') return false;
  std::string name = UpperCase(Trim(e.substr(0, open)));
  field = Trim(e.substr(open + 1, e.size() - open - 2));
  if (field.size() >= 2 && field.front() == '[' && field.back() == ']') field = field.substr(1, field.size() - 2);
  // Refuses arithmetic and nested calls such as SUM(A+B). The * is in the refused set, so COUNT(*)
  // needs its own exception.
  if (field.empty() || field.find_first_of("()+-*/,") != std::string::npos) {
    if (!(name == "COUNT" && field == "*")) return false;
  }
  if (name == "SUM") fn = AggFn::Sum;
  else if (name == "MIN") fn = AggFn::Min;
  else if (name == "MAX") fn = AggFn::Max;
  else if (name == "COUNT") fn = AggFn::Count;
  else if (name == "AVG") fn = AggFn::Avg;
  else return false;
  return true;
}

// Picks the variant type by field type, since several types share one cell representation:
// booleans and BCD values are both held as integers. Expects a cell that is not null.
Variant cellValue(const TField& f, const Cell& c) {
  switch (f.DataType()) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc:
      return Variant(static_cast<std::int32_t>(c.asInt()));
    case ftLargeint: return Variant(c.asInt());
    case ftBoolean: return Variant(c.asInt() != 0);
    case ftBCD: case ftFMTBcd: return Variant(Currency::FromRaw(c.asInt()));
    case ftCurrency: return Variant(Currency::FromDouble(c.asFloat()));
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: return Variant::FromDate(c.asFloat());
    case ftFloat: return Variant(c.asFloat());
    default: return Variant(std::string(c.text()));
  }
}

}  // namespace

Variant TClientDataSet::aggregateValue(const TAggregate& agg) const {
  AggFn fn;
  std::string fieldName;
  // The expression and field are checked before any activity test, so a malformed aggregate raises
  // even while it is inactive.
  if (!parseAggregate(agg.Expression(), fn, fieldName))
    DatabaseError(Format("Invalid aggregate expression '%s'", {agg.Expression()}), this);
  const TField* f = fieldName == "*" ? nullptr : FieldByName(fieldName);
  if (f && FieldSlot(*f) < 0) DatabaseError(Format("Field '%s' cannot be aggregated", {fieldName}), this);
  if (!agg.Active() || !aggregatesActive_ || !Active()) return Variant::Null();
  int level = agg.GroupingLevel();
  if (level > 0) {
    // Group bounds come from the current index, so an aggregate tied to another index has no value
    // for now.
    if (!AnsiSameText(agg.IndexName(), indexName_) || !cursor_->index) return Variant::Null();
    if (static_cast<std::size_t>(level) > cursor_->indexFields.size())
      DatabaseError(Format("Grouping level %d exceeds the index", {level}), this);
  }
  auto [lo, hi] = groupBounds(level);
  // groupBounds falls back to the whole view when there is no current row; an empty dataset must
  // give an empty group instead.
  if (level > 0 && IsEmpty()) hi = lo;
  const std::size_t slot = f ? static_cast<std::size_t>(FieldSlot(*f)) : 0;
  std::int64_t count = 0;
  bool numeric = f && f->DataType() != ftString && f->DataType() != ftWideString && f->DataType() != ftFixedChar &&
                 f->DataType() != ftGuid && !f->IsBlob();
  double sum = 0;
  std::int64_t isum = 0;
  const Cell* best = nullptr;
  for (int i = lo; i < hi; ++i) {
    const Row* r = ViewRow(i);
    // COUNT(*) counts rows, whereas COUNT of a field skips its nulls below.
    if (!f) {
      ++count;
      continue;
    }
    const Cell& c = (*r)[slot];
    if (c.isNull()) continue;
    ++count;
    switch (fn) {
      case AggFn::Sum: case AggFn::Avg:
        // Checked per value, so SUM over a text field holding nothing but nulls returns null and
        // does not raise.
        if (!numeric) DatabaseError(Format("Field '%s' is not numeric", {fieldName}), this);
        // Integer cells are added in 64-bit integers, apart from the floating-point sum, so that
        // they gain no rounding error on the way.
        if (c.kind() == Cell::kInt) isum += c.asInt();  // BCD: raw currency units
        else sum += c.asFloat();
        break;
      case AggFn::Min:
        // The strict comparison keeps the first of equal cells. best points into the row and is
        // read after the loop, so rows must not change meanwhile.
        if (!best || f->CompareCells(c, *best) < 0) best = &c;
        break;
      case AggFn::Max:
        if (!best || f->CompareCells(c, *best) > 0) best = &c;
        break;
      case AggFn::Count: break;
    }
  }
  switch (fn) {
    // With no values COUNT gives 0, while the other functions give null.
    case AggFn::Count: return Variant(static_cast<std::int32_t>(count));
    case AggFn::Min: case AggFn::Max: return best ? cellValue(*f, *best) : Variant::Null();
    case AggFn::Avg: {
      if (!count) return Variant::Null();
      const bool bcd = f->DataType() == ftBCD || f->DataType() == ftFMTBcd;
      // BCD sums are in ten-thousandths and are scaled back: raw values 15000 and 30000 add up to
      // 45000, which is 4.5, and the average is 2.25.
      const double total = sum + static_cast<double>(isum) / (bcd ? 10000.0 : 1.0);
      return Variant(total / static_cast<double>(count));
    }
    case AggFn::Sum:
      if (!count) return Variant::Null();
      switch (f->DataType()) {
        case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: return Variant(isum);
        case ftBCD: case ftFMTBcd: return Variant(Currency::FromRaw(isum));
        case ftCurrency: return Variant(Currency::FromDouble(sum));
        default: return Variant(sum + static_cast<double>(isum));
      }
  }
  return Variant::Null();
}

// ---------------------------------------------------------------- aggregates

TAggregate::TAggregate(TAggregates* aggregates, TClientDataSet* dataSet) : TCollectionItem(aggregates) {
  TClientDataSet* ds = dataSet ? dataSet : aggregates ? aggregates->DataSet() : nullptr;
  if (ds) dataSet_ = ds->WeakRef();
}

TClientDataSet* TAggregate::DataSet() const noexcept { return static_cast<TClientDataSet*>(dataSet_.Get()); }

// Answers ftUnknown for a bad expression or missing field where aggregateValue would raise, so it
// can be asked at any time. COUNT and AVG have fixed types; the others take the field's type.
TFieldType TAggregate::DataType() const {
  AggFn fn;
  std::string field;
  if (!parseAggregate(expression_, fn, field)) return ftUnknown;
  if (fn == AggFn::Count) return ftInteger;
  if (fn == AggFn::Avg) return ftFloat;
  const TClientDataSet* ds = DataSet();
  const TField* f = ds ? ds->FindField(field) : nullptr;
  return f ? f->DataType() : ftUnknown;
}

int TAggregate::DataSize() const {
  switch (DataType()) {
    case ftUnknown: return 0;
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftBoolean: return 4;
    // Text has no fixed size, so the expression is parsed again to find the field and ask for its
    // own size.
    case ftString: case ftFixedChar: case ftWideString: case ftMemo: {
      const TClientDataSet* ds = DataSet();
      AggFn fn;
      std::string field;
      const TField* f = ds && parseAggregate(expression_, fn, field) ? ds->FindField(field) : nullptr;
      return f ? f->DataSize() : 0;
    }
    default: return 8;
  }
}

Variant TAggregate::Value() const {
  const TClientDataSet* ds = DataSet();
  return ds ? ds->aggregateValue(*this) : Variant::Null();
}

TAggregates::TAggregates(TClientDataSet* dataSet)
    : TCollection([](TCollection* c) -> TCollectionItem* { return new TAggregate(static_cast<TAggregates*>(c)); }),
      dataSet_(dataSet) {}

int TAggregates::IndexOf(std::string_view displayName) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->DisplayName(), displayName)) return i;
  return -1;
}

TAggregate* TAggregates::Find(std::string_view displayName) const {
  int i = IndexOf(displayName);
  return i < 0 ? nullptr : Items(i);
}

// ---------------------------------------------------------------- aggregate events

TStringList* TClientDataSet::ActiveAggs(int level) {
  if (level < 0 || level > GroupingLevel()) throw EListError(Format("List index out of bounds (%d)", {level}));
  if (activeAggLists_.size() <= static_cast<std::size_t>(level)) activeAggLists_.resize(static_cast<std::size_t>(level) + 1);
  auto& list = activeAggLists_[static_cast<std::size_t>(level)];
  if (!list) list = std::make_unique<TStringList>();
  list->Clear();
  if (aggregatesActive_)
    for (int i = 0; i < aggregates_->Count(); ++i) {
      TAggregate* a = aggregates_->Items(i);
      if (a->Active() && a->GroupingLevel() == level) list->AddObject(a->DisplayName(), a);
    }
  return list.get();
}

// The flag stops recursion: a handler that changes data causes events that still reach the base
// class but start no second round of notifications.
void TClientDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  TDataSet::DataEvent(event, info);
  if (aggregatesActive_ && !notifyingAggregates_) notifyAggregates();
}

void TClientDataSet::notifyAggregates() {
  notifyingAggregates_ = true;
  // Clears the flag on every way out, including an exception from a handler; otherwise
  // notifications would stay off for good.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{notifyingAggregates_};
  for (int i = 0; i < aggregates_->Count(); ++i) {
    TAggregate* a = aggregates_->Items(i);
    // The count and the active states are read again on each pass, because a handler may have
    // removed aggregates or closed the dataset.
    if (!a->onUpdate_ || !a->Active() || !Active()) continue;
    Variant now;
    try {
      now = a->Value();
    } catch (const EDatabaseError&) {
      continue;  // an expression that does not read: reading Value says why
    }
    // Types are compared first, and two nulls of the same type count as equal without using ==.
    // The first value is reported even if null; after that, null to null is silent and null to 30
    // fires.
    const bool same = a->reported_ && VarType(now) == VarType(a->reportedValue_) &&
                      (now.IsNull() || now.IsEmpty() || now == a->reportedValue_);
    if (same) continue;
    // Stored before the handler runs, so a handler that raises does not get the same value again
    // on the next event.
    a->reportedValue_ = now;
    a->reported_ = true;
    TAggUpdateEvent handler = a->onUpdate_;  // the handler may replace itself
    handler(a);
  }
}

}  // namespace quorvix
