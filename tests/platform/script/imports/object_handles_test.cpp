// The shared object-handle table: liveness through a handle once the host
// destroys the object (and once the address holds another object), the
// table used from several threads at once, ownership taken over by the
// host, and the typed marshalling of object parameters and results.
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "import_host.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/script/library/events.h"
#include "platform/script/library/object_handles.h"

namespace quorvix::script::testing {
namespace {

ObjectHandles& table() { return ObjectHandles::Instance(); }

bool isNullPointer(const std::function<void()>& f) {
  try {
    f();
  } catch (const VmError& e) {
    return e.kind == ErrorKind::NullPointerException;
  }
  return false;
}

// Storage for objects built and destroyed in place, so a new object is known
// to take the address of a dead one.
struct Place {
  alignas(TStringList) unsigned char bytes[sizeof(TStringList)];
  TStringList* make() { return new (bytes) TStringList; }
};

TEST(ObjectHandlesLiveness, AHandleSeesTheHostDestroyTheObject) {
  Place place;
  TStringList* first = place.make();
  ObjRef* h = table().ToScript(first);
  ASSERT_EQ(table().Get(h), first);
  EXPECT_EQ(table().ToScript(first), h);  // one handle per live object
  objRelease(h);
  first->~TStringList();
  EXPECT_TRUE(isNullPointer([&] { table().Get(h); }));
  EXPECT_TRUE(isNullPointer([&] { table().GetOrNil(h); }));
  EXPECT_EQ(h->object, nullptr);  // `is`, `=` and member checks see it freed now
  // A pointer left in a container reads as nil, without touching the dead object.
  EXPECT_EQ(table().ToScriptStored(first), nullptr);

  // A new object at the same address gets a handle of its own; the old one stays freed.
  TStringList* second = place.make();
  ObjRef* h2 = table().ToScript(second);
  EXPECT_NE(h2, h);
  EXPECT_EQ(table().As<TStrings>(h2), second);
  EXPECT_TRUE(isNullPointer([&] { table().Get(h); }));
  objRelease(h);
  objRelease(h2);
  second->~TStringList();
}

bool isCastError(const std::function<void()>& f) {
  try {
    f();
  } catch (const VmError& e) {
    return e.kind == ErrorKind::CustomError && e.param == "Cannot cast an object";
  }
  return false;
}

// A polymorphic base ahead of the object's own: TObject does not start the
// whole object, and a cross-cast moves the pointer.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
class TTaggedList : public Tagged, public TStringList {
  QUORVIX_CLASS(TTaggedList, TStringList)
};

// Looks at its own handle from its destructor, when the object is only a
// TProbeBase any more.
class TProbeBase : public TStringList {
  QUORVIX_CLASS(TProbeBase, TStringList)
public:
  std::function<void()> onDestroy;
  ~TProbeBase() override {
    if (onDestroy) onDestroy();
  }
};
class TProbe : public TProbeBase {
  QUORVIX_CLASS(TProbe, TProbeBase)
};

// Typed casts give what dynamic_cast gives, asked once or again (answers
// are remembered per dynamic type), refusals included.
TEST(ObjectHandlesCasts, AsGivesWhatDynamicCastGives) {
  TObject plain;
  TStringList list;
  TTaggedList tagged;
  TObject* objects[] = {&plain, &list, &tagged};
  for (TObject* obj : objects) {
    SCOPED_TRACE(obj->ClassName());
    ObjRef* h = table().ToScript(obj);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(table().As<TObject>(h), obj);
      auto check = [&](auto* expected, auto get) {
        if (expected) {
          EXPECT_EQ(get(), expected);
        } else {
          EXPECT_TRUE(isCastError([&] { get(); }));
        }
      };
      check(dynamic_cast<TStrings*>(obj), [&] { return table().As<TStrings>(h); });
      check(dynamic_cast<TStringList*>(obj), [&] { return table().As<TStringList>(h); });
      check(dynamic_cast<TTaggedList*>(obj), [&] { return table().As<TTaggedList>(h); });
      check(dynamic_cast<Tagged*>(obj), [&] { return table().As<Tagged>(h); });
      if (obj == &tagged) {
        EXPECT_EQ(table().As<Tagged>(h)->tag, 7);
      }
    }
    objRelease(h);
  }
}

TEST(ObjectHandlesCasts, AnObjectBeingDestroyedCastsAsWhatItIsThen) {
  auto* probe = new TProbe;
  TProbeBase* const asBase = probe;
  ObjRef* h = table().ToScript(probe);
  ASSERT_EQ(table().As<TProbe>(h), probe);
  ASSERT_EQ(table().As<TProbe>(h), probe);  // now remembered
  bool refused = false;
  TProbeBase* base = nullptr;
  probe->onDestroy = [&] {
    refused = isCastError([&] { table().As<TProbe>(h); });
    base = table().As<TProbeBase>(h);
  };
  delete probe;
  EXPECT_TRUE(refused);
  EXPECT_EQ(base, asBase);
  EXPECT_TRUE(isNullPointer([&] { table().Get(h); }));
  objRelease(h);
}

// One thread keeps the handle of an object that died while the other hands
// out a new object at the same address: the table drops its reference to the
// old handle on the second thread while the first still reads and releases it.
TEST(ObjectHandlesThreads, AddressesReusedAcrossThreads) {
  Place place;
  constexpr int kRounds = 500;
  std::barrier sync(2);
  bool failed[2] = {false, false};
  auto worker = [&](int self) {
    ObjRef* mine = nullptr;  // handle of the object this thread made last
    for (int r = 0; r < kRounds; ++r) {
      if (r % 2 == self) {
        TStringList* obj = place.make();
        mine = table().ToScript(obj, true);
        if (table().As<TStringList>(mine) != obj) failed[self] = true;
        obj->~TStringList();  // the host destroys it; the script still holds `mine`
      }
      sync.arrive_and_wait();
      if (r % 2 == self) {
        if (!isNullPointer([&] { table().Get(mine); })) failed[self] = true;
        objRelease(mine);
      } else {
        TStringList* next = place.make();
        ObjRef* h = table().ToScript(next);
        if (table().Get(h) != next || table().ScriptOwned(next)) failed[self] = true;
        objRelease(h);
        next->~TStringList();
      }
      sync.arrive_and_wait();
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_FALSE(failed[0]);
  EXPECT_FALSE(failed[1]);
}

// Threads creating, handing out, taking over and freeing their own objects
// through the one table (under the sanitizers: no race, no double free).
TEST(ObjectHandlesThreads, ConcurrentCreateLookupAndFree) {
  constexpr int kThreads = 4;
  constexpr int kObjects = 300;
  std::vector<int> failures(kThreads, 0);
  auto worker = [&](int self) {
    std::vector<std::unique_ptr<TStringList>> kept;
    for (int i = 0; i < kObjects; ++i) {
      auto* sl = new TStringList;
      ObjRef* h = table().ToScript(sl, true);
      if (table().ToScript(sl) != h) ++failures[self];
      objRelease(h);
      if (table().As<TStrings>(h) != sl) ++failures[self];
      switch (i % 3) {
        case 0:  // freed by the script
          table().Free(h);
          if (!isNullPointer([&] { table().Get(h); })) ++failures[self];
          break;
        case 1:  // taken over: the host frees it
          table().TakeOver(sl);
          if (table().ScriptOwned(sl)) ++failures[self];
          kept.emplace_back(sl);
          break;
        default:  // destroyed by the host under the script
          delete sl;
          if (table().GetOrNil(nullptr) != nullptr || !isNullPointer([&] { table().Get(h); })) ++failures[self];
          break;
      }
      objRelease(h);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) pool.emplace_back(worker, t);
  for (auto& t : pool) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// ---- ownership ----

struct OwnershipCase {
  const char* name;
  bool listOwnsObjects;
  const char* body;   // o: a TStringList the script created, HL: the host's list
  const char* error;  // part of the run's error text, "" for none
};

const OwnershipCase kOwnershipCases[] = {
    {"AddObjectOwning", true, "HL.AddObject('x', o); o.Free;", "Cannot free an object the host has taken over"},
    {"InsertObjectOwning", true, "HL.InsertObject(0, 'x', o); o.Free;", "Cannot free an object the host has taken over"},
    {"ObjectsSetOwning", true, "HL.Add('x'); HL.Objects[0] := o; o.Free;",
     "Cannot free an object the host has taken over"},
    // A list that does not own its objects leaves them the script's.
    {"AddObjectPlain", false, "HL.AddObject('x', o); o.Free;", ""},
    {"NilObjectOwning", true, "HL.AddObject('x', nil); o.Free;", ""},
    // A store that fails takes nothing over.
    {"FailedStoreOwning", true, "try HL.InsertObject(5, 'x', o); except end; o.Free;", ""},
};

class ClassesOwnership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(ClassesOwnership, ObjectsStoredInAnOwningListAreTheHosts) {
  const OwnershipCase& c = GetParam();
  ImportHost host;
  auto hostList = std::make_unique<TStringList>(c.listOwnsObjects);
  host.engine().SetOnCompile([&](CompileContext& ctx) {
    ctx.AddRoutine("function HostList: TStringList",
                   [&](HostCall& call) { call.result->o = table().ToScript(hostList.get()); });
  });
  Outcome o = host.run(std::string("var HL, o: TStringList;\nbegin\n  HL := HostList;\n  o := TStringList.Create;\n  ") +
                       c.body + "\n  WriteLn('done');\nend.\n");
  ASSERT_TRUE(o.compiled) << o.messages;
  if (*c.error) {
    EXPECT_FALSE(o.ran);
    EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
  } else {
    EXPECT_TRUE(o.ran) << o.error;
    EXPECT_EQ(o.output, "done\n");
  }
  hostList.reset();  // frees what it owns: once (the sanitizers would tell)
}

INSTANTIATE_TEST_SUITE_P(Lists, ClassesOwnership, ::testing::ValuesIn(kOwnershipCases),
                         [](const ::testing::TestParamInfo<OwnershipCase>& i) { return std::string(i.param.name); });

// ---- typed object parameters and results ----

// A host with routines bound through the typed layer: Keep takes an object
// over (KeepAndFail fails), Pick and CountOf a live list (nil refused),
// Maybe a list or nil, Shared hands out the host's list, Make a list the
// script owns.
class TypedHost {
public:
  TypedHost() {
    shared_.Add("host");
    host_.engine().SetOnCompile([this](CompileContext& ctx) {
      ctx.AddRoutine("procedure Keep(O: TObject)", nativeFn([this](Adopted<TObject> o) { kept_.emplace_back(o.get()); }));
      ctx.AddRoutine("procedure KeepAndFail(O: TObject)", nativeFn([](Adopted<TObject>) -> void {
                       throw VmError(ErrorKind::CustomError, "refused");
                     }));
      ctx.AddRoutine("function Pick(L: TStrings): Integer",
                     nativeFn([](TStrings* l) { return static_cast<std::int32_t>(l->Count()); }));
      // Declared wider than the binding takes: the class is checked at the call.
      ctx.AddRoutine("function CountOf(O: TObject): Integer",
                     nativeFn([](TStrings* l) { return static_cast<std::int32_t>(l->Count()); }));
      ctx.AddRoutine("function Maybe(L: TStrings): Integer", nativeFn([](Nullable<TStrings> l) {
                       return l ? static_cast<std::int32_t>(l->Count()) : -1;
                     }));
      ctx.AddRoutine("function Shared: TStringList", nativeFn([this]() { return &shared_; }));
      ctx.AddRoutine("function Make: TStringList", nativeFn([]() { return Created(new TStringList); }));
    });
  }
  Outcome run(const std::string& body) {
    return host_.run("var sl: TStringList; o: TObject;\nbegin\n" + body + "\nend.\n");
  }
  std::size_t keptCount() const { return kept_.size(); }

private:
  ImportHost host_;
  TStringList shared_;
  std::vector<std::unique_ptr<TObject>> kept_;
};

TEST(ObjectMarshalling, ParametersAndResultsByType) {
  struct Case {
    const char* body;
    const char* output;
    const char* error;  // part of the error text, "" for none
  };
  const Case cases[] = {
      {"sl := TStringList.Create; sl.Add('a'); WriteLn(IntToStr(Pick(sl))); sl.Free;", "1\n", ""},
      {"WriteLn(IntToStr(Pick(nil)));", "", "Null Pointer Exception"},
      {"sl := TStringList.Create; sl.Free; WriteLn(IntToStr(Maybe(sl)));", "", "Null Pointer Exception"},
      {"o := TObject.Create; WriteLn(IntToStr(CountOf(o))); o.Free;", "", "Cannot cast an object"},
      {"WriteLn(IntToStr(Maybe(nil)));", "-1\n", ""},
      // Results: the host's list stays the host's, a made one is the script's.
      {"sl := Shared; WriteLn(sl[0]); sl.Free;", "host\n", "Cannot free an object the script did not create"},
      {"sl := Make; sl.Add('m'); WriteLn(sl[0]); sl.Free; WriteLn('freed');", "m\nfreed\n", ""},
      {"if Shared = Shared then WriteLn('same');", "same\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    TypedHost host;
    Outcome o = host.run(c.body);
    ASSERT_TRUE(o.compiled) << o.messages;
    EXPECT_EQ(o.output, c.output);
    if (*c.error) EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    else EXPECT_TRUE(o.ran) << o.error;
  }
}

// An event handed objects at one address: the same object twice, then,
// after it was destroyed, a new object made in its place. The handler sees
// one handle for the first, and the new object for the second; the handle
// it kept reads as freed (and, once found so, unlike the new one).
TEST(ObjectMarshalling, AnEventSeesANewObjectAtAFreedAddress) {
  ImportHost host;
  Place place;
  std::vector<int> counts;
  host.engine().SetOnCompile([&](CompileContext& ctx) {
    ctx.Declarations().declareType("TListEvent", "procedure(L: TStrings; var N: Integer)");
    ctx.AddRoutine("procedure Fire(E: TListEvent)", nativeFn([&](ScriptEvent<void(TStrings*, int&)> e) {
                     TStringList* first = place.make();
                     first->Add("a");
                     for (int i = 0; i < 2; ++i) {
                       int n = 0;
                       e(first, n);
                       counts.push_back(n);
                     }
                     first->~TStringList();
                     TStringList* second = place.make();
                     second->Add("b");
                     second->Add("c");
                     int n = 0;
                     e(second, n);
                     counts.push_back(n);
                     second->~TStringList();
                   }));
  });
  Outcome o = host.run(
      "var Kept: TStrings; Calls: Integer;\n"
      "procedure Count(L: TStrings; var N: Integer);\n"
      "begin\n"
      "  Calls := Calls + 1;\n"
      "  if (Calls = 2) and (Kept = L) then WriteLn('same');\n"
      "  if Calls = 3 then\n"
      "  begin\n"
      "    try\n"
      "      WriteLn(IntToStr(Kept.Count));\n"
      "    except\n"
      "      WriteLn('kept one freed');\n"
      "    end;\n"
      "    if Kept <> L then WriteLn('other');\n"
      "  end;\n"
      "  Kept := L;\n"
      "  N := L.Count;\n"
      "end;\n"
      "begin\n"
      "  Fire(@Count);\n"
      "  WriteLn('done');\n"
      "end.\n");
  ASSERT_TRUE(o.compiled) << o.messages;
  EXPECT_TRUE(o.ran) << o.error;
  EXPECT_EQ(o.output, "same\nkept one freed\nother\ndone\n");
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2}));
}

TEST(ObjectMarshalling, AdoptedParametersPassToTheHost) {
  TypedHost host;
  // Taken over: the script's Free is refused, the host frees it at the end.
  Outcome o = host.run("o := TObject.Create; Keep(o); WriteLn('kept'); o.Free;");
  EXPECT_EQ(o.output, "kept\n");
  EXPECT_NE(o.error.find("Cannot free an object the host has taken over"), std::string::npos) << o.error;
  EXPECT_EQ(host.keptCount(), 1u);
  // A call that fails leaves the object the script's, which frees it.
  o = host.run("o := TObject.Create; try KeepAndFail(o); except WriteLn('failed'); end; o.Free; WriteLn('freed');");
  EXPECT_TRUE(o.ran) << o.error;
  EXPECT_EQ(o.output, "failed\nfreed\n");
  // Nil and freed objects are refused before the host sees them.
  o = host.run("Keep(nil);");
  EXPECT_NE(o.error.find("Null Pointer Exception"), std::string::npos) << o.error;
  EXPECT_EQ(host.keptCount(), 1u);
}

}  // namespace
}  // namespace quorvix::script::testing
