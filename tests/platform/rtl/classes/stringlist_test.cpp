/*
 * Pins down how a string list parses, joins, searches, sorts, edits and reports changes, largely
 * through tables of inputs and expected lines. Each test builds its own lists, so no state passes
 * between tests, but inside a test the steps build on one another. Comparison ignores case and
 * sorted lists drop duplicates until a test changes those settings. Escapes such as \xE7 are
 * single Windows-1252 bytes, not UTF-8. Several errors are compared by their full message, so
 * rewording one breaks its test.
 */
#include "platform/rtl/classes/stringlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/classes/files.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using Lines = std::vector<std::string>;

// TStringList is not copyable; build in place.
#define LIST(name, ...)  \
  TStringList name;      \
  name.AddStrings(Lines{__VA_ARGS__})

// A break ends a line rather than separating two: "a\r\n" gives one line, while "a\r\n\r\n" gives
// "a" and an empty line. CRLF counts as one break, but LF followed by CR counts as two.
TEST(StringListText, SplitsAtEveryLineBreakWithoutTrailingEmptyLine) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
      {"a\r\n\r\n", {"a", ""}},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(l.ToVector(), c.lines) << "text: " << c.text;
  }
}

TEST(StringListText, JoinsWithCrLfAfterEveryLine) {
  LIST(l, "a", "", "b");
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
  // The break is applied when Text joins the lines, so changing it alters the output without
  // touching the stored lines.
  l.SetLineBreak("\n");
  EXPECT_EQ(l.Text(), "a\n\nb\n");
  TStringList empty;
  EXPECT_EQ(empty.Text(), "");
}

// Blanks, tabs, commas and quotes force quoting, and inner quotes are doubled. A single empty line
// is written as a quoted empty item so that it differs from an empty list; two empty lines need
// only the comma between them.
TEST(StringListDelimited, CommaTextOutputQuotesLikeDelphi) {
  struct Case {
    Lines lines;
    std::string comma;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"x,y"}, "\"x,y\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"a=b"}, "a=b"},
      {{"a\xE7\xE3o"}, "a\xE7\xE3o"},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.AddStrings(c.lines);
    EXPECT_EQ(l.CommaText(), c.comma);
  }
}

// A comma at the very end adds an empty item, but a comma followed only by blanks does not: "a,"
// gives two items and "a, " gives one. An unclosed quote takes the rest of the text, and text
// right after a closing quote starts a new item. The NUL case passes its length because a plain
// literal would end at the NUL.
TEST(StringListDelimited, CommaTextInputSplitsAtCommasAndBlanks) {
  struct Case {
    std::string comma;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a,b,c", {"a", "b", "c"}},
      {"a b", {"a", "b"}},  // blanks separate too
      {"  a ,  b  ", {"a", "b"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"\"\"", {""}},
      {"\"unclosed", {"unclosed"}},
      {"\"a\"b,c", {"a", "b", "c"}},
      {"a, ", {"a"}},
      {std::string("a\0b,c", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.SetCommaText(c.comma);
    EXPECT_EQ(l.ToVector(), c.lines) << "comma text: " << c.comma;
  }
}

TEST(StringListDelimited, StrictDelimiterKeepsBlanks) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"a b;c", {"a b", "c"}},
      {" a ; b ", {" a ", " b "}},
      {"a;", {"a", ""}},
      {"'x;y';z", {"x;y", "z"}},
  };
  for (const Case& c : cases) {
    TStringList l;
    // The delimiter, quote character and strict flag must be set before the text, because parsing
    // uses the settings in force at that moment.
    l.SetDelimiter(';');
    l.SetQuoteChar('\'');
    l.SetStrictDelimiter(true);
    l.SetDelimitedText(c.text);
    EXPECT_EQ(l.ToVector(), c.lines) << "text: " << c.text;
  }
  TStringList l;
  l.SetDelimiter(';');
  l.SetQuoteChar('\'');
  l.SetStrictDelimiter(true);
  // In strict mode a blank needs no quoting, so "a b" stays bare. "x;y" is quoted for its
  // delimiter and "it's" for its quote character, which is doubled.
  l.AddStrings(Lines{"a b", "x;y", "it's"});
  EXPECT_EQ(l.DelimitedText(), "a b;'x;y';'it''s'");
  // CommaText uses ',' and '"' whatever the list's own delimiter is, and leaves it alone.
  EXPECT_EQ(l.CommaText(), "a b,x;y,it's");
  EXPECT_EQ(l.Delimiter(), ';');
}

TEST(StringListDelimited, RoundTripsThroughCommaText) {
  // These are lines that careless quoting would lose: " lead" would drop its blank when read back,
  // and one empty line could be taken for no lines at all.
  Lines samples[] = {{"a", "b c", "", "\"q\"", "x,y", " lead"}, {""}, {"", ""}, {std::string("n\0l", 3)}};
  for (const Lines& s : samples) {
    TStringList a;
    a.AddStrings(s);
    TStringList b;
    b.SetCommaText(a.CommaText());
    EXPECT_EQ(b.ToVector(), s) << a.CommaText();
  }
}

// Only the first separator splits a line, so "metodo=Enviar=X" has the value "Enviar=X". A line
// without a separator has neither name nor value, while "=vazio" has an empty name and a value.
TEST(StringListNameValue, NamesValuesAndValueFromIndex) {
  LIST(l, "Cidade=Recife", "metodo=Enviar=X", "semsep", "=vazio", "Cidade=Olinda");
  struct Case {
    int index;
    std::string name, valueFromIndex;
  } cases[] = {
      {0, "Cidade", "Recife"}, {1, "metodo", "Enviar=X"}, {2, "", ""}, {3, "", "vazio"}, {4, "Cidade", "Olinda"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(l.Names(c.index), c.name) << c.index;
    EXPECT_EQ(l.ValueFromIndex(c.index), c.valueFromIndex) << c.index;
  }
  EXPECT_EQ(l.Values("cidade"), "Recife");  // first match, case ignored
  EXPECT_EQ(l.Values("METODO"), "Enviar=X");
  EXPECT_EQ(l.Values("semsep"), "");
  EXPECT_EQ(l.Values("nada"), "");
  EXPECT_EQ(l.IndexOfName("CIDADE"), 0);
  // The line "semsep" exists, but without a separator it has no name to be found by.
  EXPECT_EQ(l.IndexOfName("semsep"), -1);
  // Index -1 gives an empty string here, whereas Strings raises for it.
  EXPECT_EQ(l.ValueFromIndex(-1), "");
}

// Searches find what the list's comparison calls equal: accented letters
// fold with their case only, a case-sensitive list wants the same bytes, and
// a descendant's own comparison is the one asked.
TEST(StringListNameValue, SearchesFollowTheListsComparison) {
  LIST(l, "A\xC7\xC3O=1", "acao=2", "co-op=3", "Nome=4");
  // The number after each "=" in the list is that line's index plus one; the loop uses this to
  // build whole lines from the expected index.
  const struct {
    const char* name;
    int insensitive, sensitive;
  } cases[] = {
      {"a\xE7\xE3o", 0, -1}, {"A\xC7\xC3O", 0, 0}, {"ACAO", 1, -1}, {"acao", 1, 1},
      {"coop", -1, -1},      {"CO-OP", 2, -1},       {"nome", 3, -1}, {"Nom", -1, -1},
      {"", -1, -1},          {"Nome=4", -1, -1},
  };
  for (const auto& c : cases) {
    l.SetCaseSensitive(false);
    EXPECT_EQ(l.IndexOfName(c.name), c.insensitive) << c.name;
    // For "ACAO" with index 1 this searches for "ACAO=2". For a name that isn't found the suffix
    // becomes "=0", which ends no line, so the search must give -1.
    EXPECT_EQ(l.IndexOf(std::string(c.name) + "=" + std::to_string(c.insensitive + 1)),
              c.insensitive < 0 ? -1 : c.insensitive)
        << c.name;
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOfName(c.name), c.sensitive) << c.name;
  }
  EXPECT_EQ(l.IndexOf("NOME=4"), -1);
  l.SetCaseSensitive(false);
  EXPECT_EQ(l.IndexOf("NOME=4"), 3);

  // Names that differ only in their accents' letters count as one.
  class TBaseLetters : public TStringList {
    QUORVIX_CLASS(TBaseLetters, TStringList)
  public:
    // Folds the accented bytes to base letters before the inherited comparison ignores case:
    // "A\xC7\xC3O" becomes "AcaO", which equals "acao".
    int CompareStrings(std::string_view a, std::string_view b) const override {
      auto fold = [](std::string_view s) {
        std::string out;
        for (char c : s) out += (c == '\xC7' || c == '\xE7') ? 'c' : (c == '\xC3' || c == '\xE3') ? 'a' : c;
        return out;
      };
      return TStringList::CompareStrings(fold(a), fold(b));
    }
  };
  TBaseLetters own;
  own.AddStrings(Lines{"acao=2", "A\xC7\xC3O=1"});
  EXPECT_EQ(own.IndexOfName("A\xC7\xC3O"), 0);
  EXPECT_EQ(own.Values("a\xE7\xE3o"), "2");
  EXPECT_EQ(own.IndexOf("ACAO=2"), 0);
}

// Text into a sorted list goes through Add: sorted, duplicates as Duplicates says.
TEST(StringListText, SortedListTakesTextLineByLine) {
  TStringList l;
  l.SetSorted(true);
  // "A" arrives before "a", so the later one is dropped as a duplicate and the first spelling
  // stays.
  l.SetText("b\nA\na\nc\n");
  EXPECT_EQ(l.ToVector(), (Lines{"A", "b", "c"}));
  l.SetDuplicates(dupAccept);
  l.SetText("b\r\na\r\nB");
  EXPECT_EQ(l.ToVector(), (Lines{"a", "B", "b"}));  // an equal line goes before the first of its kind
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.SetText("x\nX"), EStringListError);
  // SetText groups its changes into one update. The error raised halfway must still close that
  // update, or later change events would stay held back.
  EXPECT_EQ(l.UpdateCount(), 0);
}

TEST(StringListNameValue, SetValuesAddsReplacesAndDeletes) {
  LIST(l, "a=1", "b=2");
  l.SetValues("B", "3");  // replaces, with the name as given
  l.SetValues("c", "4");  // adds
  EXPECT_EQ(l.ToVector(), (Lines{"a=1", "B=3", "c=4"}));
  // An empty value removes the whole line rather than leaving "a=".
  l.SetValues("a", "");  // deletes
  l.SetValues("zz", "");  // nothing to delete
  EXPECT_EQ(l.ToVector(), (Lines{"B=3", "c=4"}));
  // Only the part after the separator changes; the name "B" is kept.
  l.SetValueFromIndex(0, "9");
  EXPECT_EQ(l[0], "B=9");
  // Index -1 appends a new line with an empty name.
  l.SetValueFromIndex(-1, "new");
  EXPECT_EQ(l[2], "=new");
  // Stored lines are not rewritten: "B=9" keeps its "=", and only lines using ":" have a name from
  // here on.
  l.SetNameValueSeparator(':');
  l.Add("k:v");
  EXPECT_EQ(l.Values("K"), "v");
  EXPECT_EQ(l.AddPair("p", "q"), 4);
  EXPECT_EQ(l[4], "p:q");
}

TEST(StringListIndex, OutOfBoundsRaisesWithTheIndex) {
  LIST(l, "a", "b");
  struct Case {
    int index;
    std::string message;
  } cases[] = {{2, "List index out of bounds (2)"}, {-1, "List index out of bounds (-1)"}};
  for (const Case& c : cases) {
    try {
      l.Strings(c.index);
      ADD_FAILURE() << "no error for " << c.index;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_THROW(l.Delete(c.index), EStringListError);
    EXPECT_THROW(l.Objects(c.index), EStringListError);
    EXPECT_THROW(l.SetStrings(c.index, "x"), EStringListError);
  }
  // Insert accepts 0 up to Count. With two lines, 2 appends and 3 raises.
  EXPECT_THROW(l.Insert(3, "x"), EStringListError);
  l.Insert(2, "c");  // at Count is allowed
  l.Insert(0, "z");
  EXPECT_EQ(l.ToVector(), (Lines{"z", "a", "b", "c"}));
}

TEST(StringListEdit, InsertDeleteExchangeMoveIndexOf) {
  LIST(l, "a", "b", "c", "d");
  l.Delete(1);
  // "a", "c", "d" is left after the deletion, so swapping the ends gives "d", "c", "a".
  l.Exchange(0, 2);
  EXPECT_EQ(l.ToVector(), (Lines{"d", "c", "a"}));
  // The target index counts after the line has been taken out: "d" leaves index 0 and ends up
  // last, at index 2.
  l.Move(0, 2);
  EXPECT_EQ(l.ToVector(), (Lines{"c", "a", "d"}));
  EXPECT_EQ(l.IndexOf("A"), 1);  // case ignored by default
  EXPECT_EQ(l.IndexOf("x"), -1);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("A"), -1);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringListObjects, ObjectsTravelWithTheirLines) {
  TObject o1, o2;
  // A list built without an argument does not own its objects, which is why it can hold addresses
  // of locals; an owning list would delete them.
  TStringList l;
  l.AddObject("b", &o2);
  l.AddObject("a", &o1);
  l.Add("c");
  EXPECT_EQ(l.Objects(0), &o2);
  EXPECT_EQ(l.Objects(2), nullptr);
  EXPECT_EQ(l.IndexOfObject(&o1), 1);
  l.Sort();
  EXPECT_EQ(l.Objects(0), &o1);
  EXPECT_EQ(l.Objects(1), &o2);
  l.SetObjects(2, &o1);
  EXPECT_EQ(l.IndexOfObject(&o1), 0);
}

TEST(StringListObjects, OwnsObjectsDeletesRemovedOnes) {
  int destroyed = 0;
  struct Probe : TObject {
    int* counter;
    explicit Probe(int* c) : counter(c) {}
    ~Probe() override { ++*counter; }
  };
  {
    // The argument makes the list own its objects: it deletes them when their line is removed,
    // when another object replaces them and when the list is destroyed.
    TStringList l(true);
    l.AddObject("a", new Probe(&destroyed));
    l.AddObject("b", new Probe(&destroyed));
    l.AddObject("c", new Probe(&destroyed));
    l.Delete(0);
    EXPECT_EQ(destroyed, 1);
    l.SetObjects(0, new Probe(&destroyed));
    EXPECT_EQ(destroyed, 2);
  }
  // Two probes died earlier, and the two still held died with the list at the end of the scope: 2
  // + 2 = 4.
  EXPECT_EQ(destroyed, 4);
}

// Equality ignores case, so "B" repeats "b". With dupError the refused line is left out and the
// earlier ones stay, which is why the result still holds "a" and "b".
TEST(StringListSorted, DuplicatesRules) {
  struct Case {
    TDuplicates dup;
    Lines added;
    Lines result;
    bool raises;
  } cases[] = {
      {dupIgnore, {"b", "a", "B", "c", "a"}, {"a", "b", "c"}, false},
      {dupAccept, {"b", "a", "b"}, {"a", "b", "b"}, false},
      {dupError, {"b", "a", "A"}, {"a", "b"}, true},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.SetSorted(true);
    l.SetDuplicates(c.dup);
    bool raised = false;
    for (const std::string& s : c.added) {
      try {
        l.Add(s);
      } catch (const EStringListError& e) {
        raised = true;
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
      }
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(l.ToVector(), c.result);
  }
}

TEST(StringListSorted, AddReturnsPositionAndIgnoredDuplicateItsIndex) {
  TStringList l;
  l.SetSorted(true);
  EXPECT_EQ(l.Add("m"), 0);
  EXPECT_EQ(l.Add("z"), 1);
  // "a" goes in front and shifts "m" to index 1, the index the ignored "M" then reports.
  EXPECT_EQ(l.Add("a"), 0);
  EXPECT_EQ(l.Add("M"), 1);  // dupIgnore: the existing one
  EXPECT_EQ(l.Count(), 3);
}

TEST(StringListSorted, FindIsBinarySearchWithInsertionPoint) {
  LIST(l, "delta", "alfa", "charlie", "bravo", "echo");
  // Turning sorting on reorders the lines already present, not just later additions.
  l.SetSorted(true);
  EXPECT_EQ(l.ToVector(), (Lines{"alfa", "bravo", "charlie", "delta", "echo"}));
  struct Case {
    std::string s;
    bool found;
    int index;
  } cases[] = {
      {"alfa", true, 0}, {"CHARLIE", true, 2}, {"echo", true, 4}, {"a", false, 0}, {"c", false, 2}, {"zulu", false, 5},
  };
  for (const Case& c : cases) {
    // Starts at a value Find cannot return, so an index left unset on a miss would show. On a miss
    // it receives the insertion point: 2 for "c", between "bravo" and "charlie", and 5, the count,
    // for "zulu".
    int index = -7;
    EXPECT_EQ(l.Find(c.s, index), c.found) << c.s;
    EXPECT_EQ(index, c.index) << c.s;
  }
  EXPECT_EQ(l.IndexOf("Bravo"), 1);
  EXPECT_EQ(l.IndexOf("foxtrot"), -1);
}

TEST(StringListSorted, FindGivesFirstOfEqualLines) {
  TStringList l;
  l.SetDuplicates(dupAccept);
  // Duplicates must be accepted before the lines are added, or the repeated "b" would be dropped
  // and there would be no run of equal lines to search.
  l.SetSorted(true);
  l.AddStrings(Lines{"b", "a", "b", "b", "c"});
  int index = -1;
  // Changing the rule does not remove duplicates already stored. The list is still a, b, b, b, c,
  // and Find must give index 1 whatever the rule.
  l.SetDuplicates(dupIgnore);
  ASSERT_TRUE(l.Find("b", index));
  EXPECT_EQ(index, 1);
}

// These calls put a line at a position chosen by the caller, which could break the order that
// binary search needs. A refused call leaves the lines unchanged, and switching sorting off allows
// them again.
TEST(StringListSorted, EditingOperationsRefused) {
  LIST(l, "b", "a");
  l.SetSorted(true);
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  EXPECT_THROW(l.SetStrings(0, "x"), EStringListError);
  EXPECT_THROW(l.Move(0, 1), EStringListError);
  EXPECT_THROW(l.Exchange(0, 1), EStringListError);
  EXPECT_EQ(l.ToVector(), (Lines{"a", "b"}));
  l.SetSorted(false);
  l.Insert(0, "x");
  EXPECT_EQ(l[0], "x");
}

TEST(StringListSorted, CaseSensitivityAndAccentsOrder) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupAccept);
  l.AddStrings(Lines{"b", "B", "a", "\xC1gua", "agua"});  // Água
  // Accented letters sort with their base letter, case ignored.
  EXPECT_EQ(l.IndexOf("\xC1GUA") >= 0, true);
  int i = 0;
  EXPECT_LT(l.IndexOf("a"), l.IndexOf("b"));
  EXPECT_TRUE(l.Find("agua", i));
  EXPECT_LT(i, l.IndexOf("b"));
  l.SetCaseSensitive(true);  // re-sorts; now exact case matters for Find
  EXPECT_EQ(l.Count(), 5);
  // Only "agua" and its accented form are stored, so the capitals match nothing once case counts.
  EXPECT_FALSE(l.Find("AGUA", i));
  EXPECT_TRUE(l.Find("B", i));
  EXPECT_EQ(l[i], "B");
}

TEST(StringListSort, SortAndCustomSort) {
  LIST(l, "10", "9", "100", "1");
  l.Sort();
  EXPECT_EQ(l.ToVector(), (Lines{"1", "10", "100", "9"}));
  // The comparison returns a negative, zero or positive number. Text order puts "100" before "9",
  // while 9 - 100 is negative and puts 9 first. std::stoi throws on a line that is not a number.
  l.CustomSort([](TStringList& list, int a, int b) {
    return std::stoi(list[a]) - std::stoi(list[b]);
  });
  EXPECT_EQ(l.ToVector(), (Lines{"1", "9", "10", "100"}));
}

TEST(StringListEvents, ChangeEventsAndBatchedUpdates) {
  TStringList l;
  std::string log;
  l.SetOnChanging([&](TObject* sender) {
    EXPECT_EQ(sender, &l);
    log += '<';
  });
  l.SetOnChange([&](TObject*) { log += '>'; });
  // Outside a batch each edit logs its own pair, "<" before the change and ">" after it.
  l.Add("a");
  l.SetStrings(0, "b");
  l.Delete(0);
  EXPECT_EQ(log, "<><><>");
  log.clear();
  l.Clear();  // nothing to clear: no events
  EXPECT_EQ(log, "");
  l.SetText("x\ny\nz");  // one batch
  EXPECT_EQ(log, "<>");
  log.clear();
  // Updates nest, and only the outermost pair reports: after the inner EndUpdate the log still
  // holds just "<", and the last one adds ">".
  l.BeginUpdate();
  l.BeginUpdate();
  l.Add("1");
  l.Delete(0);
  l.EndUpdate();
  EXPECT_EQ(log, "<");
  l.EndUpdate();
  EXPECT_EQ(log, "<>");
  EXPECT_EQ(l.UpdateCount(), 0);
}

TEST(StringListAssign, CopiesLinesObjectsAndTextSettings) {
  TObject o;
  TStringList src;
  src.AddObject("a b", &o);
  src.Add("c");
  src.SetDelimiter(';');
  src.SetStrictDelimiter(true);
  src.SetNameValueSeparator(':');
  TStringList dst;
  dst.Add("old");
  dst.Assign(src);
  EXPECT_EQ(dst.ToVector(), (Lines{"a b", "c"}));
  // The pointer is copied, not the object, so both lists refer to the same one.
  EXPECT_EQ(dst.Objects(0), &o);
  EXPECT_EQ(dst.DelimitedText(), "a b;c");
  EXPECT_EQ(dst.NameValueSeparator(), ':');
  // Must add only the two lines present at the start; a loop that reread the growing count would
  // not end.
  dst.AddStrings(dst);  // itself
  EXPECT_EQ(dst.Count(), 4);
  EXPECT_TRUE(src.Equals(src));
  EXPECT_FALSE(src.Equals(dst));
}

TEST(StringListAssign, FromSomethingElseRaisesConvertError) {
  TStringList l;
  struct TOther : TPersistent {
    QUORVIX_CLASS(TOther, TPersistent)
  } other;
  try {
    l.Assign(&other);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TOther to a TStringList");
  }
  try {
    // A null source is not ignored: it raises the same error as a wrong type, with "nil" in place
    // of the class name.
    l.Assign(static_cast<const TPersistent*>(nullptr));
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a nil to a TStringList");
  }
}

TEST(StringListFiles, SaveAndLoadKeepBytes) {
  testsupport::ScratchDir dir;
  std::string name = dir / "lista.txt";
  LIST(l, "linha \xE7", "", "fim");  // ç in Windows-1252
  l.SaveToFile(name);
  EXPECT_EQ(ReadFileBytes(name), "linha \xE7\r\n\r\nfim\r\n");
  TStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.ToVector(), l.ToVector());
  // The three leading bytes stay part of the first line, and the bare LF still splits the text.
  WriteFileBytes(name, "\xEF\xBB\xBFx\ny");  // no BOM handling: bytes as ANSI
  back.LoadFromFile(name);
  EXPECT_EQ(back.ToVector(), (Lines{"\xEF\xBB\xBFx", "y"}));
  try {
    back.LoadFromFile(dir / "missing.txt");
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("missing.txt"), std::string::npos);
  }
  // Saving does not create missing folders.
  EXPECT_THROW(l.SaveToFile(dir / "no/such/folder/x.txt"), EFCreateError);
}

}  // namespace
}  // namespace quorvix
