#include "utils/zelCachedStrings.h"

namespace quorvix {

void TzelCachedStrings::Initialize() {
  TzelSingleton::Initialize();
  cachedList_ = std::make_unique<TStringList>();
}

void TzelCachedStrings::Finalize() {
  TzelSingleton::Finalize();
  cachedList_.reset();
}

namespace {
// Creates the instance when the library loads and frees it when it unloads.
struct ModuleInstance {
  ModuleInstance() { (void)TzelSingleton::GetInstance<TzelCachedStrings>(); }
  ~ModuleInstance() { TzelSingleton::GetInstance<TzelCachedStrings>()->Free(); }
};
const ModuleInstance kModuleInstance;
}  // namespace

TzelCachedStrings& TzelCachedStrings::Instance() {
  return *TzelSingleton::GetInstance<TzelCachedStrings>();
}

}  // namespace quorvix
