/*
 * Keeps each item's back pointer and its collection's ordered pointer list in step. Joining,
 * moving and leaving all go through SetCollection, which calls detach on the old collection and
 * then attach on the new one. Destroying an item takes the same path, so deletion code never
 * erases list entries itself.
 */
#include "platform/rtl/classes/collection.h"

#include <algorithm>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

// ------------------------------------------------------------ TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_) collection_->detach(this);
  if (collection) collection->attach(this);
}

int TCollectionItem::Index() const noexcept {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Erasing first closes the gap, so index is the final position: moving A to 2 in A B C D gives B C
// A D.
void TCollectionItem::SetIndex(int index) {
  int cur = Index();
  if (cur < 0) return;
  auto& items = collection_->items_;
  index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
  if (index == cur) return;
  items.erase(items.begin() + cur);
  items.insert(items.begin() + index, this);
}

// ---------------------------------------------------------------- TCollection

TCollection::TCollection(ItemFactory factory) : factory_(std::move(factory)) {}

TCollection::~TCollection() { Clear(); }

void TCollection::attach(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  // The counter only goes up, so an ID is not reused after its item leaves; rejoining gives a new
  // one.
  item->id_ = nextId_++;
}

void TCollection::detach(TCollectionItem* item) {
  std::erase(items_, item);
  item->collection_ = nullptr;
}

void TCollection::indexError(int index) const { throw EListError(Format("List index out of bounds (%d)", {index})); }

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) indexError(index);
  return items_[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  if (factory_) {
    TCollectionItem* item = factory_(this);
    // A factory may return an item that has not joined yet; one that already has keeps its ID.
    if (item->Collection() != this) item->SetCollection(this);
    return item;
  }
  return new TCollectionItem(this);
}

TCollectionItem* TCollection::Insert(int index) {
  if (index < 0 || index > Count()) indexError(index);
  // Add appends, so an index equal to the old Count is already in place.
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) { delete Items(index); }

// Each destructor shrinks items_, which ends the loop.
void TCollection::Clear() {
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->ID() == id) return item;
  return nullptr;
}

}  // namespace quorvix
