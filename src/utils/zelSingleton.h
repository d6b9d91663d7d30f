#pragma once
// Process-wide single instances looked up by class: GetInstance<T>() returns
// the one instance of exactly T, creating it (and running its Initialize) on
// first use. Free() runs Finalize and destroys it; the next GetInstance then
// creates a fresh instance. SingletonRegistry lists the live instances by
// class name.

#include <mutex>
#include <type_traits>
#include <typeinfo>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

// Class name -> instance (the line's object); owns nothing.
TStringList& SingletonRegistry();

class TzelSingleton : public TObject {
  QUORVIX_CLASS(TzelSingleton, TObject)
public:
  template <class T>
  static T* GetInstance() {
    static_assert(std::is_base_of_v<TzelSingleton, T>);
    std::lock_guard<std::recursive_mutex> guard(registryLock());
    if (TzelSingleton* found = findInstance(typeid(T))) return static_cast<T*>(found);
    T* instance = new T();
    try {
      instance->Initialize();
    } catch (...) {
      delete instance;
      throw;
    }
    registerInstance(instance);
    return instance;
  }

  // Leaves the registry, runs Finalize (when it was registered) and destroys
  // the object.
  void Free();

  // Destroying without Free leaves the registry too; Finalize cannot run then,
  // so derived classes release in their destructors what Initialize made.
  ~TzelSingleton() override;

  virtual void Initialize() {}
  virtual void Finalize() {}

protected:
  TzelSingleton() = default;

private:
  static std::recursive_mutex& registryLock();
  static TzelSingleton* findInstance(const std::type_info& type);
  static void registerInstance(TzelSingleton* instance);
  // True when it was registered.
  bool unregister();
};

}  // namespace quorvix
