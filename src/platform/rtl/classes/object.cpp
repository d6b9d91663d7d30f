/*
 * Implements weak references, assignment between objects and the ownership tree of components. An
 * object and its weak references share one counted anchor: the object's destructor clears the
 * anchor's target, and the last holder frees the anchor. Assignment goes from the target to the
 * source and back to the target's error when no override handles it. Components keep two kinds of
 * links, an owner's list and mutual free-notification lists, and a destructor undoes both, so
 * neither list keeps a pointer to a destroyed component. Insertions and removals travel down the
 * tree through Notification.
 */
#include "platform/rtl/classes/object.h"

#include <algorithm>

#include "platform/rtl/sysutils/format.h"

namespace quorvix {

namespace objimpl {

// Folds only ASCII letters, so 'a' (97) becomes 65 and equals 'A'; bytes above 127 must match
// exactly, whatever the locale. Component names are compared with it too.
bool SameClassName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

namespace {
// Relaxed order is enough, because a new reference is made only while the object or another
// reference already holds the anchor.
void retain(WeakAnchor* a) noexcept {
  if (a) a->refs.fetch_add(1, std::memory_order_relaxed);
}
// The acquire-release decrement makes every other holder's use of the anchor finish before the
// last one deletes it.
void release(WeakAnchor* a) noexcept {
  if (a && a->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete a;
}
}  // namespace

}  // namespace objimpl

// ---------------------------------------------------------------- TWeakRef

TWeakRef::TWeakRef(objimpl::WeakAnchor* anchor) noexcept : anchor_(anchor) { objimpl::retain(anchor_); }
TWeakRef::TWeakRef(const TWeakRef& other) noexcept : anchor_(other.anchor_) { objimpl::retain(anchor_); }
// Takes over the reference of other, so the count stays the same.
TWeakRef::TWeakRef(TWeakRef&& other) noexcept : anchor_(other.anchor_) { other.anchor_ = nullptr; }
// The by-value parameter already holds its own reference; after the swap it carries the old anchor
// away and releases it. Self-assignment needs no special case.
TWeakRef& TWeakRef::operator=(TWeakRef other) noexcept {
  std::swap(anchor_, other.anchor_);
  return *this;
}
TWeakRef::~TWeakRef() { objimpl::release(anchor_); }

// The result does not hold the object, so the caller must keep it alive by other means while using
// the pointer.
TObject* TWeakRef::Get() const noexcept {
  return anchor_ ? anchor_->target.load(std::memory_order_acquire) : nullptr;
}

// ---------------------------------------------------------------- TObject

TObject::~TObject() {
  objimpl::WeakAnchor* a = anchor_.load(std::memory_order_acquire);
  if (a) {
    // Cleared before the release, since remaining weak references keep reading this anchor after
    // the object is gone.
    a->target.store(nullptr, std::memory_order_release);
    objimpl::release(a);
  }
}

// After a first call the count is 2: one for the object, one for the returned reference. Threads
// racing here end up with the same anchor, which the equality of references relies on.
TWeakRef TObject::WeakRef() const {
  objimpl::WeakAnchor* a = anchor_.load(std::memory_order_acquire);
  if (!a) {
    auto* fresh = new objimpl::WeakAnchor{};
    fresh->target.store(const_cast<TObject*>(this), std::memory_order_relaxed);
    fresh->refs.store(1, std::memory_order_relaxed);  // the object's own reference
    if (anchor_.compare_exchange_strong(a, fresh, std::memory_order_acq_rel)) {
      a = fresh;
    } else {
      delete fresh;  // another thread made it first; a holds that one
    }
  }
  return TWeakRef(a);
}

// ---------------------------------------------------------------- TPersistent

void TPersistent::Assign(const TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

// Calls the error on dest, so that the message names this object as the source and dest as the
// target.
void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  std::string sourceName = source ? source->ClassName() : std::string("nil");
  std::string destName = ClassName();
  throw EConvertError(Format("Cannot assign a %s to a %s", {sourceName, destName}));
}

// ---------------------------------------------------------------- TComponent

namespace {
// Accepts "Edit1" and "_x", rejects "1Edit" and the empty string; SetName lets an empty name
// through before asking.
bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}
}  // namespace

// The owner's opInsert notification runs while only the TComponent part exists, so handlers must
// not rely on the derived class yet. The name is still empty, so no name clash can arise.
TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Tell those that asked; each forgets us (and we them) as it is told.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    // Both sides of the link are cut before the call, so the handler may change the lists freely
    // and the loop still ends.
    freeNotifies_.pop_back();
    auto& back = other->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

// The checks come before the assignment, so a throw leaves the old name in place.
void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !isIdentifier(name))
    throw EComponentError(Format("Component name \"%s\" is not a valid identifier", {name}));
  if (!name.empty() && owner_) {
    TComponent* same = owner_->FindComponent(name);
    // Finding itself is allowed, so "edit1" can be renamed to "Edit1".
    if (same && same != this)
      throw EComponentError(Format("A component named %s already exists", {name}));
  }
  name_ = name;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(Format("List index out of bounds (%d)", {index}));
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const noexcept {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Searches direct components only, not those they own in turn.
TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (objimpl::SameClassName(c->name_, name)) return c;
  return nullptr;
}

// Every check precedes the first change, so a refused component stays with its previous owner.
void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  // Owning oneself or one's owner would free objects twice.
  for (const TComponent* o = this; o; o = o->owner_)
    if (o == component) throw EComponentError("A component cannot own itself or one of its owners");
  if (!component->name_.empty()) {
    TComponent* same = FindComponent(component->name_);
    if (same) throw EComponentError(Format("A component named %s already exists", {component->name_}));
  }
  // The previous owner's tree hears opRemove before the new one hears opInsert.
  if (component->owner_) component->owner_->RemoveComponent(component);
  insertInto(component);
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // Told while the component is still in the list and still has its owner, so handlers can look at
  // both.
  Notification(component, TOperation::opRemove);
  removeFrom(component);
}

// The list is read afresh each round, because a destructor may remove other components from it.
// Components freed here send no opRemove through this owner; only their free-notification partners
// are told.
void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    removeFrom(last);  // no owner any more, so its destructor leaves us alone
    delete last;
  }
}

// The link is recorded on both sides, so whichever of the two is destroyed first tells the other.
// Repeated calls add nothing.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  auto& back = component->freeNotifies_;
  if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                      freeNotifies_.end());
  auto& back = component->freeNotifies_;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
  // Pass it on to the owned components, last first, as they may go meanwhile.
  for (int i = ComponentCount() - 1; i >= 0; --i) {
    // Handlers may shrink the list: with five components, if the call at index 4 leaves three,
    // index 3 is skipped and the walk resumes at 2.
    if (i >= ComponentCount()) continue;
    TComponent* c = components_[static_cast<std::size_t>(i)];
    if (c != component) c->Notification(component, operation);
  }
}

void TComponent::insertInto(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

// Only unlinks: no notification and no delete, which are left to the callers.
void TComponent::removeFrom(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
  component->owner_ = nullptr;
}

}  // namespace quorvix
