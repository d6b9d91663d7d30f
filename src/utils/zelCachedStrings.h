#pragma once
// A singleton holding one string list. The module-wide instance exists from
// the library's load to its unload.

#include <memory>

#include "utils/zelSingleton.h"

namespace quorvix {

class TzelCachedStrings : public TzelSingleton {
  QUORVIX_CLASS(TzelCachedStrings, TzelSingleton)
public:
  // Made by Initialize, freed by Finalize; nullptr outside that span.
  TStringList* CachedList() const noexcept { return cachedList_.get(); }

  void Initialize() override;
  void Finalize() override;

  // The module-wide instance.
  static TzelCachedStrings& Instance();

private:
  std::unique_ptr<TStringList> cachedList_;
};

}  // namespace quorvix
