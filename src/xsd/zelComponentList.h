#pragma once
// A list of components that owns its items: clearing or freeing the list
// frees them, and an item freed elsewhere leaves the list (it is told through
// the component free notification).

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

namespace xsdimpl {

class ComponentListBase : public TObject {
  QUORVIX_CLASS(ComponentListBase, TObject)
public:
  ComponentListBase() : listener_(*this) {}
  ~ComponentListBase() override { Clear(); }

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // Frees every item, last first.
  void Clear() {
    while (!items_.empty()) {
      TComponent* item = items_.back();
      items_.pop_back();
      item->RemoveFreeNotification(&listener_);
      delete item;
    }
  }

  // Position of item, -1 when the list does not hold it.
  int IndexOf(const TObject* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }
  // Removes every item without freeing it: the caller takes them over
  // (each once, in list order).
  std::vector<TComponent*> ReleaseAll() {
    std::vector<TComponent*> out;
    for (TComponent* item : items_) {
      if (std::find(out.begin(), out.end(), item) != out.end()) continue;
      item->RemoveFreeNotification(&listener_);
      out.push_back(item);
    }
    items_.clear();
    return out;
  }
  // Removes and frees the item at index.
  void Delete(int index) {
    TComponent* item = itemAt(index);
    items_.erase(items_.begin() + index);
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    item->RemoveFreeNotification(&listener_);
    delete item;
  }
  // The untyped face, for scripts holding the list as a list of components.
  int AddComponent(TComponent* item) { return addItem(item); }
  TComponent* Component(int index) const { return itemAt(index); }
  void SetComponent(int index, TComponent* item) { setItemAt(index, item); }

protected:
  int addItem(TComponent* item) {
    items_.push_back(item);
    if (item) item->FreeNotification(&listener_);
    return Count() - 1;
  }
  TComponent* itemAt(int index) const {
    checkIndex(index);
    return items_[static_cast<std::size_t>(index)];
  }
  // Frees the item it replaces.
  void setItemAt(int index, TComponent* item) {
    checkIndex(index);
    TComponent*& slot = items_[static_cast<std::size_t>(index)];
    if (slot == item) return;
    TComponent* old = slot;
    slot = item;
    if (item) item->FreeNotification(&listener_);
    if (old && std::find(items_.begin(), items_.end(), old) == items_.end()) {
      old->RemoveFreeNotification(&listener_);
      delete old;
    }
  }
  const std::vector<TComponent*>& items() const noexcept { return items_; }

private:
  void checkIndex(int index) const {
    if (index < 0 || index >= Count())
      throw EListError(Format("List index out of bounds (%d)", {index}));
  }

  // Hears of items destroyed elsewhere.
  class Listener : public TComponent {
  public:
    explicit Listener(ComponentListBase& list) : list_(list) {}

  protected:
    void Notification(TComponent* component, TOperation operation) override {
      TComponent::Notification(component, operation);
      if (operation == TOperation::opRemove) {
        auto& v = list_.items_;
        v.erase(std::remove(v.begin(), v.end(), component), v.end());
      }
    }

  private:
    ComponentListBase& list_;
  };

  std::vector<TComponent*> items_;
  Listener listener_;
};

}  // namespace xsdimpl

// The typed face of the list.
template <class T>
class TzelOwnedComponentList : public xsdimpl::ComponentListBase {
public:
  // Appends item (the list takes it over) and returns its index.
  int Add(T* item) { return addItem(item); }
  T* Items(int index) const { return static_cast<T*>(itemAt(index)); }
  void SetItems(int index, T* item) { setItemAt(index, item); }
};

}  // namespace quorvix
