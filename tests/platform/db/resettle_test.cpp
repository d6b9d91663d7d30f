// What a master's edit and post do to its details: each detail leaves edit
// mode, takes the master's keys again and goes to its first record, with
// its events, and its own details follow. A detail already there with
// nobody listening is left as it is; these cases pin down that whatever
// listens still hears, and that a detail whose keys change still moves.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/clientdataset.h"

namespace quorvix {
namespace {

using Log = std::vector<std::string>;

// A link other than a detail's: records what reaches it.
class RecordingLink : public TDataLink {
public:
  explicit RecordingLink(Log& log) : log_(log) {}

protected:
  void CheckBrowseMode() override { log_.push_back("link:check"); }
  void DataSetChanged() override { log_.push_back("link:changed"); }

private:
  Log& log_;
};

// M(H, NAME) -> D(HM, H, ITEM) -> L(HD, ITEM), linked by H; one master with
// two details, each with two leaves.
struct Tree {
  Log log;  // outlives the handlers that write to it
  std::unique_ptr<RecordingLink> link;
  TClientDataSet m, d, l;
  TDataSource ms, ds, ls;

  Tree() {
    m.SetName("M");
    d.SetName("D");
    l.SetName("L");
    m.FieldDefs().Add("H", ftInteger);
    m.FieldDefs().Add("NAME", ftString, 10);
    d.FieldDefs().Add("HM", ftInteger);
    d.FieldDefs().Add("H", ftInteger);
    d.FieldDefs().Add("ITEM", ftString, 10);
    l.FieldDefs().Add("HD", ftInteger);
    l.FieldDefs().Add("ITEM", ftString, 10);
    ms.SetDataSet(&m);
    ds.SetDataSet(&d);
    ls.SetDataSet(&l);
    d.SetMasterSource(&ms);
    d.SetIndexFieldNames("HM");
    d.SetMasterFields("H");
    l.SetMasterSource(&ds);
    l.SetIndexFieldNames("HD");
    l.SetMasterFields("H");
    l.CreateDataSet();
    d.CreateDataSet();
    m.CreateDataSet();
    add(m, {{"H", "1"}, {"NAME", "one"}});
    add(m, {{"H", "2"}, {"NAME", "two"}});
    m.First();
    for (int i = 1; i <= 2; ++i) {
      add(d, {{"H", std::to_string(i)}, {"ITEM", "d" + std::to_string(i)}});
      for (int j = 1; j <= 2; ++j) add(l, {{"ITEM", "l" + std::to_string(i) + std::to_string(j)}});
    }
    d.First();
  }
  static void add(TClientDataSet& t, std::vector<std::pair<const char*, std::string>> values) {
    t.Append();
    for (auto& [name, value] : values) t.FieldByName(name)->SetAsString(value);
    t.Post();
  }
  void editMaster(const char* field, const std::string& value) {
    m.Edit();
    m.FieldByName(field)->SetAsString(value);
    m.Post();
  }
  std::string where() const {
    return "D" + std::to_string(d.RecNo()) + "/" + std::to_string(d.RecordCount()) + " L" +
           std::to_string(l.RecNo()) + "/" + std::to_string(l.RecordCount()) + " " +
           (d.State() == dsBrowse ? "browse" : "editing");
  }
};

TEST(Resettle, AMasterEditAndPostReachEveryoneWhoListens) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> arrange;
    Log expected;  // the log, then where the details stand
  };
  const Case cases[] = {
      {"settled details, nobody listening", [](Tree&) {}, {"D1/2 L1/2 browse"}},
      {"detail scroll handlers",
       [](Tree& t) {
         t.d.SetBeforeScroll([&t](TDataSet*) { t.log.push_back("D:before"); });
         t.d.SetAfterScroll([&t](TDataSet*) { t.log.push_back("D:after"); });
       },
       {"D:before", "D:after", "D:before", "D:after", "D1/2 L1/2 browse"}},
      {"leaf scroll handler",
       [](Tree& t) { t.l.SetAfterScroll([&t](TDataSet*) { t.log.push_back("L:after"); }); },
       {"L:after", "L:after", "D1/2 L1/2 browse"}},
      {"handler on the detail's data source",
       [](Tree& t) { t.ds.SetOnDataChange([&t](TObject*, TField*) { t.log.push_back("ds:change"); }); },
       {"ds:change", "ds:change", "D1/2 L1/2 browse"}},
      {"handler on a disabled source",
       [](Tree& t) {
         t.ds.SetOnDataChange([&t](TObject*, TField*) { t.log.push_back("ds:change"); });
         t.ds.SetEnabled(false);
       },
       {"D1/2 L1/4 browse"}},  // the leaf, cut off, shows every record
      {"detail controls disabled",
       [](Tree& t) {
         t.ds.SetOnDataChange([&t](TObject*, TField*) { t.log.push_back("ds:change"); });
         t.l.SetAfterScroll([&t](TDataSet*) { t.log.push_back("L:after"); });
         t.d.DisableControls();
       },
       {"L:after", "L:after", "D1/2 L1/2 browse"}},
      {"a calculated detail",
       [](Tree& t) {
         t.d.Close();
         auto* calc = new TStringField();
         calc->SetFieldName("C");
         calc->SetFieldKind(fkCalculated);
         for (int i = 0; i < t.d.FieldDefs().Count(); ++i) t.d.FieldDefs()[i]->CreateField(&t.d);
         calc->SetDataSet(&t.d);
         t.d.SetOnCalcFields([&t](TDataSet*) { t.log.push_back("D:calc"); });
         t.d.Open();
         t.log.clear();
       },
       {"D:calc", "D:calc", "D1/2 L1/2 browse"}},
      {"another link on the detail's source",
       [](Tree& t) {
         t.link = std::make_unique<RecordingLink>(t.log);
         t.link->SetDataSource(&t.ds);
       },
       // Edit: the master's check, then the detail's check and First; Post the same.
       {"link:check", "link:check", "link:check", "link:changed", "link:check", "link:check", "link:check",
        "link:changed", "D1/2 L1/2 browse"}},
      {"detail on its second record", [](Tree& t) { t.d.Next(); }, {"D1/2 L1/2 browse"}},
      {"leaf on its second record", [](Tree& t) { t.l.Next(); }, {"D1/2 L1/2 browse"}},
      {"detail past its last record",
       [](Tree& t) {
         t.d.Last();
         t.d.Next();
       },
       {"D1/2 L1/2 browse"}},
      {"detail being edited",
       [](Tree& t) {
         t.d.Edit();
         t.d.FieldByName("ITEM")->SetAsString("edited");
       },
       {"D1/2 L1/2 browse"}},
      {"leaf being edited",
       [](Tree& t) {
         t.l.Edit();
         t.l.FieldByName("ITEM")->SetAsString("edited");
         t.l.SetAfterPost([&t](TDataSet*) { t.log.push_back("L:posted"); });
       },
       {"L:posted", "D1/2 L1/2 browse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    c.arrange(t);
    t.log.clear();
    t.editMaster("NAME", "renamed");
    t.log.push_back(t.where());
    EXPECT_EQ(t.log, c.expected);
  }
}

TEST(Resettle, DetailsFollowAChangeOfTheMasterKey) {
  Tree t;
  // Master 1 takes the key 2: its details become those of master 2.
  t.m.Edit();
  t.m.FieldByName("H")->SetAsInteger(2);
  EXPECT_EQ(t.d.RecordCount(), 0);
  t.m.FieldByName("H")->SetAsInteger(1);
  EXPECT_EQ(t.d.RecordCount(), 2);
  t.m.Cancel();
  t.m.Next();
  EXPECT_TRUE(t.d.IsEmpty());
  EXPECT_TRUE(t.l.IsEmpty());
  t.editMaster("H", "1");
  EXPECT_EQ(t.d.RecordCount(), 2);
  EXPECT_EQ(t.l.RecordCount(), 2);
  EXPECT_EQ(t.l.FieldByName("ITEM")->AsString(), "l11");
  // A detail key changed: the leaves follow the detail's new key.
  t.d.Edit();
  t.d.FieldByName("H")->SetAsInteger(2);
  t.d.Post();
  EXPECT_EQ(t.l.FieldByName("ITEM")->AsString(), "l21");
  // Changed through a clone, which tells only its own sources: the next
  // master post still brings the leaves to the detail's key.
  TClientDataSet clone;
  clone.CloneCursor(&t.d, true);
  clone.First();
  clone.Edit();
  clone.FieldByName("H")->SetAsInteger(1);
  clone.Post();
  EXPECT_EQ(t.l.FieldByName("ITEM")->AsString(), "l21");
  t.editMaster("NAME", "again");
  EXPECT_EQ(t.l.FieldByName("ITEM")->AsString(), "l11");
}

// A link that runs a step when its data set changes.
class HookLink : public TDataLink {
public:
  std::function<void()> onChanged;

protected:
  void DataSetChanged() override {
    if (onChanged) onChanged();
  }
};

TEST(Resettle, ALinkMovedAwayByAnEarlierLinkHearsNoMore) {
  struct Case {
    const char* name;
    int movedByFirst;  // index of the link the first one moves to another source, -1: none
    std::vector<int> heard;
  };
  const Case cases[] = {
      {"none removed", -1, {0, 1, 2}},
      {"a later one moved", 2, {0, 1}},
      {"itself moved", 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TClientDataSet t;
    t.FieldDefs().Add("A", ftInteger);
    t.CreateDataSet();
    TClientDataSet u;
    u.FieldDefs().Add("A", ftInteger);
    u.CreateDataSet();
    TDataSource source, other;
    source.SetDataSet(&t);
    other.SetDataSet(&u);  // links moved there stay active
    HookLink links[3];
    std::vector<int> heard;
    for (int i = 0; i < 3; ++i) {
      links[i].SetDataSource(&source);
      links[i].onChanged = [&heard, i] { heard.push_back(i); };
    }
    links[0].onChanged = [&] {
      heard.push_back(0);
      if (c.movedByFirst >= 0) links[c.movedByFirst].SetDataSource(&other);
    };
    t.First();
    EXPECT_EQ(heard, c.heard);
  }
}

}  // namespace
}  // namespace quorvix
