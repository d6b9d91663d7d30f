#pragma once
// Maintained aggregates of a client dataset: SUM, MIN, MAX, COUNT (of a
// field's non-null values, or COUNT(*) of records) and AVG of one field,
// over the records the dataset shows (filter, range, master). GroupingLevel
// 0 covers them all; a level n > 0 covers the current record's group: the
// records equal to it in the first n fields of the index named by
// IndexName, which must be the dataset's current index (else the value is
// Null). Values are worked out when read; Null while the aggregate or the
// dataset's AggregatesActive is off, or the dataset is closed.

#include <functional>
#include <string>
#include <string_view>

#include "platform/db/fields.h"
#include "platform/rtl/classes/collection.h"

namespace quorvix {

class TClientDataSet;
class TAggregates;
class TAggregate;

using TAggUpdateEvent = std::function<void(TAggregate* agg)>;

class TAggregate : public TCollectionItem {
  QUORVIX_CLASS(TAggregate, TCollectionItem)
public:
  explicit TAggregate(TAggregates* aggregates = nullptr, TClientDataSet* dataSet = nullptr);

  // Null once the dataset is gone (an aggregate made apart from it may outlive it).
  TClientDataSet* DataSet() const noexcept;
  const std::string& Expression() const noexcept { return expression_; }
  void SetExpression(const std::string& v) { expression_ = v; }
  const std::string& AggregateName() const noexcept { return name_; }
  void SetAggregateName(const std::string& v) { name_ = v; }
  // The name, else the expression.
  std::string DisplayName() const { return name_.empty() ? expression_ : name_; }
  bool Active() const noexcept { return active_; }
  void SetActive(bool v) noexcept { active_ = v; }
  int GroupingLevel() const noexcept { return groupingLevel_; }
  void SetGroupingLevel(int v) noexcept { groupingLevel_ = v; }
  const std::string& IndexName() const noexcept { return indexName_; }
  void SetIndexName(const std::string& v) { indexName_ = v; }
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool v) noexcept { visible_ = v; }
  // Kept for code that sets them; the dataset does not use them.
  int AggHandle() const noexcept { return aggHandle_; }
  void SetAggHandle(int v) noexcept { aggHandle_ = v; }
  bool InUse() const noexcept { return inUse_; }
  void SetInUse(bool v) noexcept { inUse_ = v; }
  // The type of the value: ftInteger for COUNT, ftFloat for AVG, the
  // field's type otherwise (ftUnknown before the expression is known).
  TFieldType DataType() const;
  // "Invalid aggregate expression '%s'" for anything but FUNC(field) or
  // COUNT(*); "Field '%s' not found"; "Grouping level %d exceeds the index".
  Variant Value() const;
  // Bytes of the value: 4 for an integer, 8 for a number or date, the
  // field's size plus one for a text (0 before the expression is known).
  int DataSize() const;
  // Called when the value has changed since the handler last saw it, after
  // the dataset's records, its current record or its group changed (the
  // first time: once the dataset shows data and the aggregate is active).
  const TAggUpdateEvent& OnUpdate() const noexcept { return onUpdate_; }
  void SetOnUpdate(TAggUpdateEvent handler) {
    onUpdate_ = std::move(handler);
    reported_ = false;
  }

private:
  friend class TClientDataSet;
  TAggUpdateEvent onUpdate_;
  Variant reportedValue_;
  bool reported_ = false;
  TWeakRef dataSet_;
  std::string expression_, name_, indexName_;
  bool active_ = false;
  bool visible_ = true;
  bool inUse_ = false;
  int groupingLevel_ = 0;
  int aggHandle_ = 0;
};

class TAggregates : public TCollection {
  QUORVIX_CLASS(TAggregates, TCollection)
public:
  explicit TAggregates(TClientDataSet* dataSet = nullptr);
  TClientDataSet* DataSet() const noexcept { return dataSet_; }
  TAggregate* Add() { return static_cast<TAggregate*>(TCollection::Add()); }
  TAggregate* Items(int index) const { return static_cast<TAggregate*>(TCollection::Items(index)); }
  // By AggregateName (or expression when unnamed), without regard to case.
  int IndexOf(std::string_view displayName) const;
  TAggregate* Find(std::string_view displayName) const;

private:
  TClientDataSet* dataSet_;
};

}  // namespace quorvix
