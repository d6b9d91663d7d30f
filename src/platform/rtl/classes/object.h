#pragma once
// The object model every class of the system stands on: TObject (class name,
// ancestry by name, weak references that tell a holder the object is gone),
// TPersistent (Assign) and TComponent (owner frees the components it owns).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"

namespace quorvix {

QUORVIX_EXCEPTION(EComponentError, Exception);

class TObject;
class TPersistent;
class TComponent;

// Events that only say who raised them.
using TNotifyEvent = std::function<void(TObject* sender)>;

namespace objimpl {
// Shared between an object and the weak references to it; outlives both.
struct WeakAnchor {
  std::atomic<TObject*> target;
  std::atomic<std::int32_t> refs;
};
// Class names compare as Pascal identifiers: ASCII letters without case.
bool SameClassName(std::string_view a, std::string_view b) noexcept;
}  // namespace objimpl

// A reference that does not keep the object alive: Get() is the object while
// it lives and nullptr once its destruction has reached TObject's destructor
// (destructors of derived classes run before that). Copyable, cheap, safe to
// read from any thread; an empty TWeakRef reads as nullptr.
class TWeakRef {
public:
  TWeakRef() noexcept = default;
  TWeakRef(const TWeakRef& other) noexcept;
  TWeakRef(TWeakRef&& other) noexcept;
  TWeakRef& operator=(TWeakRef other) noexcept;
  ~TWeakRef();

  TObject* Get() const noexcept;
  bool Alive() const noexcept { return Get() != nullptr; }
  explicit operator bool() const noexcept { return Alive(); }
  // True when both refer to the same object (or both are empty).
  bool operator==(const TWeakRef& other) const noexcept { return anchor_ == other.anchor_; }

private:
  friend class TObject;
  explicit TWeakRef(objimpl::WeakAnchor* anchor) noexcept;
  objimpl::WeakAnchor* anchor_ = nullptr;
};

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

  // Delphi class name of the most derived class (set by QUORVIX_CLASS).
  virtual std::string ClassName() const { return "TObject"; }
  // True when this object's class is the named class or derives from it;
  // names compare without regard to ASCII case.
  virtual bool InheritsFrom(std::string_view className) const {
    return objimpl::SameClassName(className, "TObject");
  }
  bool ClassNameIs(std::string_view name) const { return objimpl::SameClassName(ClassName(), name); }

  // A weak reference to this object (the anchor is made on first use).
  TWeakRef WeakRef() const;

private:
  mutable std::atomic<objimpl::WeakAnchor*> anchor_{nullptr};
};

// Deletes the object if not null, like Delphi's Free.
inline void FreeAndNil(auto*& obj) {
  delete obj;
  obj = nullptr;
}

}  // namespace quorvix

// Inside a class body derived from TObject, names the class:
//   class TStringList : public TStrings { QUORVIX_CLASS(TStringList, TStrings) ... };
// Leaves the class body in public access.
#define QUORVIX_CLASS(Name, Parent)                                                  \
public:                                                                              \
  std::string ClassName() const override { return #Name; }                           \
  bool InheritsFrom(std::string_view className) const override {                     \
    return ::quorvix::objimpl::SameClassName(className, #Name) ||                    \
           Parent::InheritsFrom(className);                                          \
  }

namespace quorvix {

// An object whose state can be copied from another through Assign.
class TPersistent : public TObject {
  QUORVIX_CLASS(TPersistent, TObject)
public:
  // Copies source into this object. The base asks source->AssignTo(this);
  // when neither side knows the other (or source is null) it raises
  // EConvertError "Cannot assign a %s to a %s" (source class or "nil", this class).
  virtual void Assign(const TPersistent* source);

protected:
  // Copies this object into dest; the base raises the assign error.
  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum class TOperation { opInsert, opRemove };

// A named object with an optional owner. The owner destroys the components it
// owns when it is destroyed; a component destroyed earlier removes itself from
// its owner. Components are created with new and an owner, or held by their
// creator (never both an owner and another owning holder).
class TComponent : public TPersistent {
  QUORVIX_CLASS(TComponent, TPersistent)
public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;

  TComponent* Owner() const noexcept { return owner_; }
  const std::string& Name() const noexcept { return name_; }
  // Empty or a Pascal identifier, unique (without case) among the owner's
  // components: EComponentError "Component name \"%s\" is not a valid
  // identifier" / "A component named %s already exists".
  void SetName(const std::string& name);
  std::intptr_t Tag() const noexcept { return tag_; }
  void SetTag(std::intptr_t tag) noexcept { tag_ = tag; }

  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  // EListError "List index out of bounds (%d)" outside 0..ComponentCount-1.
  TComponent* Components(int index) const;
  // Position in the owner's list, -1 without owner.
  int ComponentIndex() const noexcept;
  // The owned component of that name (without case), or nullptr; empty name finds nothing.
  TComponent* FindComponent(std::string_view name) const;

  // Takes ownership of component (removing it from its previous owner).
  void InsertComponent(TComponent* component);
  // Gives up ownership of component (it is not destroyed).
  void RemoveComponent(TComponent* component);
  // Destroys every owned component, last first.
  void DestroyComponents();

  // Asks component to be told (Notification opRemove) when this one is destroyed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // True once destruction has begun.
  bool Destroying() const noexcept { return destroying_; }

protected:
  // Called on the owner and all its components when a component is inserted
  // or removed, and on free-notification subscribers when one is destroyed.
  // Overrides must call the base.
  virtual void Notification(TComponent* component, TOperation operation);

private:
  void insertInto(TComponent* component);
  void removeFrom(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::intptr_t tag_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  bool destroying_ = false;
};

}  // namespace quorvix
