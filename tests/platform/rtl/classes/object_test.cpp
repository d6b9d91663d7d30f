/*
 * Checks class names, weak references, assignment and component ownership in the object model.
 * Small local classes supply an inheritance chain and an outsider to it, while a probe component
 * logs its own destruction and the removal notices it receives. Tests that use the probe compare
 * the whole log, so the order of events counts as much as their presence.
 */
#include "platform/rtl/classes/object.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quorvix {
namespace {

class TAnimal : public TPersistent {
  QUORVIX_CLASS(TAnimal, TPersistent)
public:
  std::string sound;
  // A null source makes the dynamic_cast yield null, so it ends in the inherited Assign just like
  // a foreign class. A descendant passes the cast, which lets a TDog be copied into a TAnimal.
  void Assign(const TPersistent* source) override {
    if (auto* a = dynamic_cast<const TAnimal*>(source)) {
      sound = a->sound;
      return;
    }
    TPersistent::Assign(source);
  }
};

class TDog : public TAnimal {
  QUORVIX_CLASS(TDog, TAnimal)
};

class TStone : public TPersistent {
  QUORVIX_CLASS(TStone, TPersistent)
};

TEST(ObjectModel, ClassNameAndAncestryByName) {
  TDog dog;
  const TObject& o = dog;
  EXPECT_EQ(o.ClassName(), "TDog");
  struct Case {
    const char* name;
    bool inherits;
  } cases[] = {{"TDog", true},  {"tdog", true},  {"TAnimal", true}, {"TPersistent", true},
               {"TObject", true}, {"TStone", false}, {"TComponent", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(o.InheritsFrom(c.name), c.inherits) << c.name;
  EXPECT_TRUE(o.ClassNameIs("TDOG"));
  EXPECT_EQ(TObject().ClassName(), "TObject");
}

TEST(ObjectModel, WeakReferenceSeesDestruction) {
  TWeakRef empty;
  EXPECT_EQ(empty.Get(), nullptr);
  auto* obj = new TDog;
  TWeakRef a = obj->WeakRef();
  TWeakRef b = obj->WeakRef();
  TWeakRef c = a;
  EXPECT_EQ(a.Get(), obj);
  EXPECT_TRUE(a == b);
  delete obj;
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_FALSE(c);
  TWeakRef moved = std::move(c);
  EXPECT_EQ(moved.Get(), nullptr);
}

TEST(ObjectModel, WeakReferenceMadeFromManyThreadsIsOneAnchor) {
  TDog dog;
  // Sized before the threads start, so each thread writes its own element and nothing reallocates;
  // the joins put those writes before the reads.
  std::vector<TWeakRef> refs(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { refs[static_cast<std::size_t>(i)] = dog.WeakRef(); });
  for (auto& t : threads) t.join();
  for (const TWeakRef& r : refs) {
    EXPECT_TRUE(r == refs[0]);
    EXPECT_EQ(r.Get(), &dog);
  }
}

TEST(ObjectModel, AssignCopiesKnownClassesAndRefusesOthers) {
  TAnimal a;
  TDog d;
  d.sound = "au";
  a.Assign(&d);
  EXPECT_EQ(a.sound, "au");
  TStone s;
  struct Case {
    TPersistent* dest;
    const TPersistent* source;
    std::string message;
  } cases[] = {
      {&a, &s, "Cannot assign a TStone to a TAnimal"},
      {&s, &a, "Cannot assign a TAnimal to a TStone"},
      {&s, nullptr, "Cannot assign a nil to a TStone"},
  };
  for (const Case& c : cases) {
    try {
      c.dest->Assign(c.source);
      ADD_FAILURE() << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// Records destruction order and notifications.
class TProbe : public TComponent {
  QUORVIX_CLASS(TProbe, TComponent)
public:
  TProbe(TComponent* owner, std::string label, std::vector<std::string>* log)
      : TComponent(owner), label_(std::move(label)), log_(log) {
    // Uses the member because the parameter has been moved from. The component name matters too:
    // other probes read it in Notification.
    SetName(label_);
  }
  // This body runs before the base destructor, so a probe's own line precedes those caused by
  // freeing its children or notifying others.
  ~TProbe() override { log_->push_back("~" + label_); }

protected:
  void Notification(TComponent* component, TOperation operation) override {
    // The inherited call comes first, so any notices it passes on are logged before this probe's
    // own line.
    TComponent::Notification(component, operation);
    // By name: a component being destroyed is no longer a TProbe.
    if (operation == TOperation::opRemove) log_->push_back(label_ + ":removed " + component->Name());
  }

private:
  std::string label_;
  // Not owned. It must outlive the probes, whose destructors still write to it, so tests declare
  // the log first.
  std::vector<std::string>* log_;
};

TEST(ComponentModel, OwnerFreesOwnedComponentsLastFirst) {
  std::vector<std::string> log;
  auto* root = new TProbe(nullptr, "root", &log);
  auto* a = new TProbe(root, "a", &log);
  new TProbe(a, "a1", &log);
  new TProbe(root, "b", &log);
  EXPECT_EQ(root->ComponentCount(), 2);
  EXPECT_EQ(root->Components(0), a);
  EXPECT_EQ(a->Owner(), root);
  EXPECT_EQ(a->ComponentIndex(), 0);
  EXPECT_EQ(root->ComponentIndex(), -1);
  TWeakRef weakA = a->WeakRef();
  // root logs itself, then its base destructor frees b, the last one added, and then a, which in
  // turn frees a1.
  delete root;
  EXPECT_EQ(weakA.Get(), nullptr);
  // Owned components are taken out of the list before they go, so the owner
  // gets no removal notices for them.
  EXPECT_EQ(log, (std::vector<std::string>{"~root", "~b", "~a", "~a1"}));
}

TEST(ComponentModel, DestroyedComponentLeavesItsOwner) {
  std::vector<std::string> log;
  TProbe root(nullptr, "root", &log);
  auto* a = new TProbe(&root, "a", &log);
  auto* b = new TProbe(&root, "b", &log);
  delete a;
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0), b);
  EXPECT_EQ(log, (std::vector<std::string>{"~a", "b:removed a", "root:removed a"}));
  try {
    // One component is left, so index 1 equals the count and is the first one out of range.
    root.Components(1);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (1)");
  }
}

TEST(ComponentModel, NamesAreIdentifiersUniqueAmongSiblings) {
  TComponent root;
  auto* a = new TComponent(&root);
  auto* b = new TComponent(&root);
  a->SetName("Tabela1");
  EXPECT_EQ(root.FindComponent("TABELA1"), a);
  // b has no name yet, but an empty lookup must not find it.
  EXPECT_EQ(root.FindComponent(""), nullptr);
  EXPECT_EQ(root.FindComponent("x"), nullptr);
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {"tabela1", "A component named tabela1 already exists"},
      {"1abc", "Component name \"1abc\" is not a valid identifier"},
      {"a b", "Component name \"a b\" is not a valid identifier"},
  };
  // a holds Tabela1 throughout, so the first name clashes when case is ignored; the others fail
  // for a leading digit and a space.
  for (const Case& c : cases) {
    try {
      b->SetName(c.name);
      ADD_FAILURE() << c.name;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  b->SetName("_ok2");
  a->SetName("tabela1");  // renaming itself with another case is fine
  // An empty name is exempt from the identifier rule and clears the old one.
  b->SetName("");
  EXPECT_EQ(b->Name(), "");
}

TEST(ComponentModel, InsertAndRemoveChangeOwnership) {
  TComponent first, second;
  auto* c = new TComponent(&first);
  // Inserting into a new owner also takes the component out of its old one, with no separate
  // removal.
  second.InsertComponent(c);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(c->Owner(), &second);
  second.RemoveComponent(c);
  EXPECT_EQ(c->Owner(), nullptr);
  delete c;  // no owner any more: ours to free
  auto* named = new TComponent(&first);
  named->SetName("X");
  auto* clash = new TComponent;
  clash->SetName("x");
  EXPECT_THROW(first.InsertComponent(clash), EComponentError);
  delete clash;
  EXPECT_THROW(named->InsertComponent(&first), EComponentError);  // would own its owner
  // Owning itself is refused as well, and neither refusal may leave first with an owner.
  EXPECT_THROW(first.InsertComponent(&first), EComponentError);
  EXPECT_EQ(first.Owner(), nullptr);
}

TEST(ComponentModel, FreeNotificationTellsTheSubscriber) {
  std::vector<std::string> log;
  TProbe watcher(nullptr, "watcher", &log);
  auto* watched = new TProbe(nullptr, "watched", &log);
  // Neither probe owns the other, so the subscription alone brings the notice.
  watched->FreeNotification(&watcher);
  delete watched;
  EXPECT_EQ(log, (std::vector<std::string>{"~watched", "watcher:removed watched"}));
  // A subscriber that goes first unsubscribes itself.
  log.clear();
  auto* w2 = new TProbe(nullptr, "w2", &log);
  auto* target = new TProbe(nullptr, "target", &log);
  target->FreeNotification(w2);
  // The link works both ways: target hears of w2's end although only w2 was subscribed, and
  // deleting target afterwards sends w2 nothing.
  delete w2;
  delete target;
  EXPECT_EQ(log, (std::vector<std::string>{"~w2", "target:removed w2", "~target"}));
}

}  // namespace
}  // namespace quorvix
