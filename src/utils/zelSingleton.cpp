/*
 * Keeps the list behind GetInstance and takes objects out of it when they are freed or destroyed.
 * findInstance and registerInstance take no lock themselves; GetInstance holds registryLock around
 * both, so that two threads cannot each create an instance.
 */
#include "utils/zelSingleton.h"

namespace quorvix {

TStringList& SingletonRegistry() {
  // Never destroyed: instances may leave it while static objects unwind.
  static TStringList* registry = new TStringList();
  return *registry;
}

// Recursive, because GetInstance runs Initialize under the lock and Initialize may ask for another
// singleton.
std::recursive_mutex& TzelSingleton::registryLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex();
  return *lock;
}

TzelSingleton* TzelSingleton::findInstance(const std::type_info& type) {
  TStringList& registry = SingletonRegistry();
  for (int i = 0; i < registry.Count(); ++i) {
    auto* instance = static_cast<TzelSingleton*>(registry.Objects(i));
    // Compares the dynamic type exactly: an instance of a derived class does not answer for its
    // base.
    if (instance && typeid(*instance) == type) return instance;
  }
  return nullptr;
}

void TzelSingleton::registerInstance(TzelSingleton* instance) {
  SingletonRegistry().AddObject(instance->ClassName(), instance);
}

bool TzelSingleton::unregister() {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  TStringList& registry = SingletonRegistry();
  for (int i = 0; i < registry.Count(); ++i)
    if (registry.Objects(i) == this) {
      registry.Delete(i);
      return true;
    }
  return false;
}

void TzelSingleton::Free() {
  // Leaves the registry first, so Finalize runs at most once; it runs without the lock. The
  // destructor's own unregister then finds nothing.
  if (unregister()) Finalize();
  delete this;
}

TzelSingleton::~TzelSingleton() { unregister(); }

}  // namespace quorvix
