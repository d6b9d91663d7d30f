#pragma once
// Owned, ordered collections of items that know their collection and their
// place in it: the base of the collections other units derive (aggregates,
// handler lists).

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/classes/object.h"

namespace quorvix {

class TCollection;

class TCollectionItem : public TPersistent {
  QUORVIX_CLASS(TCollectionItem, TPersistent)
public:
  // Joins collection (which then owns it) when one is given.
  explicit TCollectionItem(TCollection* collection = nullptr);
  // Leaves its collection first.
  ~TCollectionItem() override;

  TCollection* Collection() const noexcept { return collection_; }
  // Moves the item to another collection (nullptr: no collection; the caller then owns it).
  void SetCollection(TCollection* collection);
  // Position in the collection, -1 without one.
  int Index() const noexcept;
  // Moves the item inside its collection (clamped to the valid range).
  void SetIndex(int index);
  // Unique in its collection, given when it joined (0 without a collection).
  int ID() const noexcept { return id_; }

private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  QUORVIX_CLASS(TCollection, TPersistent)
public:
  using ItemFactory = std::function<TCollectionItem*(TCollection*)>;
  // Add and Insert make items with the factory; plain TCollectionItems by default.
  explicit TCollection(ItemFactory factory = {});
  ~TCollection() override;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // EListError "List index out of bounds (%d)" outside 0..Count-1.
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();
  // index may be Count (appends); EListError outside 0..Count.
  TCollectionItem* Insert(int index);
  // Destroys the item at index.
  void Delete(int index);
  // Destroys every item, last first.
  void Clear();
  // The item with that ID, or nullptr.
  TCollectionItem* FindItemID(int id) const;

private:
  friend class TCollectionItem;
  void attach(TCollectionItem* item);
  void detach(TCollectionItem* item);
  [[noreturn]] void indexError(int index) const;

  ItemFactory factory_;
  std::vector<TCollectionItem*> items_;
  int nextId_ = 0;
};

}  // namespace quorvix
