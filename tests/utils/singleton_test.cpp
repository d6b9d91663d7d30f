// Singletons by class and the module-wide cached strings.

#include <gtest/gtest.h>

#include "utils/zelCachedStrings.h"
#include "utils/zelSingleton.h"

namespace quorvix {
namespace {

// Both counters are shared by the tests here, so a test zeroes what it checks before creating
// anything. TDerived inherits the hooks and counts too; TOther has no overrides and leaves them
// alone.
int initialized = 0;
int finalized = 0;

class TCounted : public TzelSingleton {
  QUORVIX_CLASS(TCounted, TzelSingleton)
public:
  void Initialize() override { ++initialized; }
  void Finalize() override { ++finalized; }
};

class TOther : public TzelSingleton {
  QUORVIX_CLASS(TOther, TzelSingleton)
};

// Same name in the registry sense would be wrong: exactly the class asked for.
class TDerived : public TCounted {
  QUORVIX_CLASS(TDerived, TCounted)
};

// Looks for the entry by address and only then compares its name with the object's own ClassName.
// Since s is not dereferenced without a match, the address of an instance already gone from the
// registry can be asked about.
bool registered(const TzelSingleton* s) {
  TStringList& r = SingletonRegistry();
  for (int i = 0; i < r.Count(); ++i)
    if (r.Objects(i) == s) return r.Strings(i) == s->ClassName();
  return false;
}

TEST(TzelSingleton, OneInstancePerExactClass) {
  initialized = finalized = 0;
  TCounted* a = TzelSingleton::GetInstance<TCounted>();
  TCounted* b = TzelSingleton::GetInstance<TCounted>();
  EXPECT_EQ(a, b);
  EXPECT_EQ(initialized, 1);
  TOther* o = TzelSingleton::GetInstance<TOther>();
  // A base-class instance does not satisfy a request for the derived class: d is a second object,
  // and its inherited Initialize takes the count from 1 to 2.
  TDerived* d = TzelSingleton::GetInstance<TDerived>();
  EXPECT_NE(static_cast<void*>(o), static_cast<void*>(a));
  EXPECT_NE(static_cast<TCounted*>(d), a);
  EXPECT_EQ(initialized, 2);
  EXPECT_TRUE(registered(a));
  EXPECT_TRUE(registered(d));

  a->Free();
  EXPECT_EQ(finalized, 1);
  TCounted* fresh = TzelSingleton::GetInstance<TCounted>();
  EXPECT_EQ(initialized, 3);
  EXPECT_TRUE(registered(fresh));
  // Finalize ran once for a; fresh and d bring it to 3, while o adds nothing.
  fresh->Free();
  d->Free();
  o->Free();
  EXPECT_EQ(finalized, 3);
}

TEST(TzelSingleton, PlainInstancesAreNotFinalized) {
  finalized = 0;
  {
    TCounted plain;  // never registered
  }
  EXPECT_EQ(finalized, 0);
  TCounted* s = TzelSingleton::GetInstance<TCounted>();
  delete s;  // leaves the registry even without Free
  EXPECT_FALSE(registered(s));
  TCounted* again = TzelSingleton::GetInstance<TCounted>();
  EXPECT_TRUE(registered(again));
  again->Free();
}

TEST(TzelCachedStrings, ModuleInstanceHoldsAList) {
  TzelCachedStrings& c = TzelCachedStrings::Instance();
  EXPECT_EQ(&c, TzelSingleton::GetInstance<TzelCachedStrings>());
  ASSERT_NE(c.CachedList(), nullptr);
  c.CachedList()->Add("x");
  EXPECT_EQ(TzelCachedStrings::Instance().CachedList()->Count(), 1);
  // The list outlives this test, so the "x" is removed to let the count of 1 hold on a repeated
  // run.
  c.CachedList()->Clear();
}

}  // namespace
}  // namespace quorvix
