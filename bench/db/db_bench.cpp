// Figures of the client dataset, printed against the limits it must hold:
//   append  10^6 rows of 5 short string fields: time, bytes per row beyond
//           the text (limit 200), peak memory;
//   walk    N masters x 10 details, N = 10^3, 10^4, 10^5: time of a full
//           walk (every master, every detail row) and its growth per 10x N
//           (limit 12x), peak memory;
//   wide    creating and opening tables of 10^2, 10^3, 10^4 fields and
//           finding each field by name: growth per 10x fields (no limit is
//           set; the work per field is constant, and 10^4 fields leave the
//           caches, so expect more than 10x there);
//   wide-owned  the same with the fields owned by the dataset (component
//           ownership tells every sibling of each insertion and removal,
//           which is quadratic in the fields; see wide());
//   wide-defs   the same from field definitions (CreateDataSet makes the fields).
//   format  a master, detail and leaf table with data sources, filled by
//           appends, then every row's fields looked up by name, edited and
//           posted (a layout's value formatting): time per appended row and
//           per edited field.
//
//   db_bench [append|walk|wide|wide-owned|wide-defs|format]...   (all without arguments)

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/clientdataset.h"

namespace {

using namespace quorvix;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::size_t heapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

long rssBytes() {
  std::ifstream f("/proc/self/statm");
  long size = 0, resident = 0;
  f >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// What a scenario measured, passed from the child to the parent.
struct Figures {
  double seconds = 0;     // the timed part
  double secondsAux = 0;  // building, where it is not the timed part
  double bytesPerRow = 0;
  double rssPerRow = 0;
  long checksum = 0;  // keeps the work observable
};

struct Result {
  Figures figures;
  long peakKb = 0;
  bool ok = false;
};

// Runs body in a child process: its own heap, its own peak resident size.
Result isolated(const std::function<Figures()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    close(fds[0]);
    Figures f = body();
    ssize_t n = write(fds[1], &f, sizeof f);
    _exit(n == static_cast<ssize_t>(sizeof f) ? 0 : 1);
  }
  close(fds[1]);
  Result r;
  ssize_t n = read(fds[0], &r.figures, sizeof r.figures);
  close(fds[0]);
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  r.peakKb = ru.ru_maxrss;
  r.ok = n == static_cast<ssize_t>(sizeof r.figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!r.ok) std::printf("  (the scenario's process failed)\n");
  return r;
}

const char* verdict(bool within) { return within ? "ok" : "OVER THE LIMIT"; }

// ---------------------------------------------------------------- append

constexpr int kAppendRows = 1'000'000;
constexpr int kAppendFields = 5;

Figures appendRows() {
  TClientDataSet ds;
  for (int i = 0; i < kAppendFields; ++i) ds.FieldDefs().Add("F" + std::to_string(i), ftString, 20);
  ds.CreateDataSet();
  TField* f[kAppendFields];
  for (int i = 0; i < kAppendFields; ++i) f[i] = ds.Fields()[i];
  // The texts are made beforehand so that only the dataset is timed.
  std::vector<std::string> texts;
  for (int v = 0; v < 1000; ++v) texts.push_back("v" + std::to_string(100000 + v));
  std::size_t textBytes = 0;
  for (int r = 0; r < kAppendRows; ++r) textBytes += kAppendFields * texts[static_cast<std::size_t>(r % 1000)].size();

  malloc_trim(0);
  const std::size_t heap0 = heapInUse();
  const long rss0 = rssBytes();
  const double t0 = now();
  for (int r = 0; r < kAppendRows; ++r) {
    ds.Append();
    for (int i = 0; i < kAppendFields; ++i) f[i]->SetAsString(texts[static_cast<std::size_t>((r + i) % 1000)]);
    ds.Post();
  }
  Figures out;
  out.seconds = now() - t0;
  const double text = static_cast<double>(textBytes) / kAppendRows;
  out.bytesPerRow = static_cast<double>(heapInUse() - heap0) / kAppendRows - text;
  out.rssPerRow = static_cast<double>(rssBytes() - rss0) / kAppendRows - text;
  out.checksum = ds.RecordCount();
  return out;
}

void runAppend() {
  std::printf("append: %d rows x %d string fields (7-character texts)\n", kAppendRows, kAppendFields);
  Result r = isolated(appendRows);
  if (!r.ok) return;
  std::printf("  %-28s %10s %12s\n", "", "measured", "limit");
  std::printf("  %-28s %9.3fs %12s\n", "time", r.figures.seconds, "-");
  std::printf("  %-28s %10.1f %12s  %s\n", "heap bytes/row beyond text", r.figures.bytesPerRow, "< 200",
              verdict(r.figures.bytesPerRow < 200));
  std::printf("  %-28s %10.1f %12s\n", "resident bytes/row beyond text", r.figures.rssPerRow, "-");
  std::printf("  %-28s %8ld MB %12s\n", "peak resident", r.peakKb / 1024, "-");
  std::printf("  (rows: %ld)\n\n", r.figures.checksum);
}

// ---------------------------------------------------------------- walk

constexpr int kDetailsPerMaster = 10;

Figures walk(int masters) {
  TClientDataSet master, detail;
  master.FieldDefs().Add("HANDLE", ftInteger);
  master.FieldDefs().Add("NAME", ftString, 20);
  detail.FieldDefs().Add("HANDLE", ftInteger);
  detail.FieldDefs().Add("MASTER", ftInteger);
  detail.FieldDefs().Add("TEXT", ftString, 20);
  TDataSource source;
  source.SetDataSet(&master);
  detail.SetIndexFieldNames("MASTER");
  detail.SetMasterFields("HANDLE");
  detail.SetMasterSource(&source);
  master.CreateDataSet();
  detail.CreateDataSet();
  TField* mHandle = master.FieldByName("HANDLE");
  TField* mName = master.FieldByName("NAME");
  TField* dHandle = detail.FieldByName("HANDLE");
  TField* dText = detail.FieldByName("TEXT");

  const double t0 = now();
  int handle = 0;
  for (int m = 1; m <= masters; ++m) {
    master.Append();
    mHandle->SetAsInteger(m);
    mName->SetAsString("master");
    master.Post();
    // Appending to the detail fills MASTER from the current master.
    for (int d = 0; d < kDetailsPerMaster; ++d) {
      detail.Append();
      dHandle->SetAsInteger(++handle);
      dText->SetAsString("detail");
      detail.Post();
    }
  }
  Figures out;
  out.secondsAux = now() - t0;

  // Small walks are repeated so that every sample lasts long enough to time.
  const int walksPerSample = std::max(1, 100'000 / masters);
  constexpr int kSamples = 5;
  long sum = 0;
  double best = 1e100;
  for (int sample = 0; sample < kSamples; ++sample) {
    const double a = now();
    for (int w = 0; w < walksPerSample; ++w) {
      master.First();
      while (!master.Eof()) {
        detail.First();
        while (!detail.Eof()) {
          sum += dHandle->AsInteger();
          detail.Next();
        }
        master.Next();
      }
    }
    best = std::min(best, (now() - a) / walksPerSample);
  }
  out.seconds = best;
  out.checksum = sum / (kSamples * walksPerSample);
  return out;
}

void runWalk() {
  std::printf("walk: N masters x %d details, every master and every detail row visited\n",
              kDetailsPerMaster);
  std::printf("  %-8s %10s %10s %10s %12s %10s\n", "N", "build", "walk", "growth", "limit", "peak");
  double previous = 0;
  bool within = true;
  for (int n : {1'000, 10'000, 100'000}) {
    Result r = isolated([n] { return walk(n); });
    if (!r.ok) return;
    const long expected = static_cast<long>(n) * kDetailsPerMaster * (n * kDetailsPerMaster + 1) / 2;
    if (r.figures.checksum != expected) std::printf("  (N=%d visited the wrong rows)\n", n);
    if (previous > 0) {
      const double growth = r.figures.seconds / previous;
      within = within && growth <= 12;
      std::printf("  %-8d %9.4fs %9.4fs %9.1fx %12s %7ld MB  %s\n", n, r.figures.secondsAux, r.figures.seconds,
                  growth, "<= 12x", r.peakKb / 1024, verdict(growth <= 12));
    } else {
      std::printf("  %-8d %9.4fs %9.4fs %10s %12s %7ld MB\n", n, r.figures.secondsAux, r.figures.seconds, "-",
                  "", r.peakKb / 1024);
    }
    previous = r.figures.seconds;
  }
  std::printf("\n");
}

// ---------------------------------------------------------------- wide tables

// Persistent fields created in code, then CreateDataSet, one row, and every
// field found by name. Generated tables create their fields without an owner
// (the dataset frees the fields of its list); owned, the fields are also
// components of the dataset, whose every insertion and removal is told to
// all the other owned components.
enum class Build { kFields, kOwnedFields, kDefinitions };

Figures wide(int fieldCount, Build build) {
  std::vector<std::string> names, probes;
  for (int i = 0; i < fieldCount; ++i) {
    names.push_back("Campo_" + std::to_string(i) + "_Valor");
    probes.push_back("CAMPO_" + std::to_string(i) + "_VALOR");
  }
  const int reps = std::max(5, 200000 / fieldCount);
  long found = 0;
  double best = 1e100;
  for (int rep = 0; rep < reps; ++rep) {
    const double t0 = now();
    {
      TClientDataSet ds;
      for (const std::string& name : names) {
        if (build == Build::kDefinitions) {
          ds.FieldDefs().Add(name, ftString, 30);
          continue;
        }
        auto* f = new TStringField(build == Build::kOwnedFields ? &ds : nullptr);
        f->SetFieldName(name);
        f->SetSize(30);
        f->SetDataSet(&ds);
      }
      ds.CreateDataSet();
      ds.Append();
      for (const std::string& p : probes) found += ds.FieldByName(p)->Size();
      ds.Post();
    }
    best = std::min(best, now() - t0);
  }
  Figures out;
  out.seconds = best;
  out.checksum = found / reps;
  return out;
}

void runWide(Build build) {
  const char* what = build == Build::kDefinitions ? "field definitions"
                     : build == Build::kOwnedFields ? "persistent fields owned by the dataset"
                                                    : "persistent fields";
  std::printf("wide: a table of F %s created, opened, one row, every field by name\n", what);
  std::printf("  %-8s %12s %12s %10s\n", "F", "per table", "per field", "growth");
  double previous = 0;
  for (int n : {100, 1'000, 10'000}) {
    Result r = isolated([n, build] { return wide(n, build); });
    if (!r.ok) return;
    const double perField = r.figures.seconds / n * 1e9;
    if (previous > 0) {
      const double growth = r.figures.seconds / previous;
      std::printf("  %-8d %10.3fms %10.0fns %9.1fx\n", n, r.figures.seconds * 1e3, perField, growth);
    } else {
      std::printf("  %-8d %10.3fms %10.0fns %10s\n", n, r.figures.seconds * 1e3, perField, "-");
    }
    previous = r.figures.seconds;
  }
  std::printf("\n");
}

// ---------------------------------------------------------------- format

// The shape of a layout's value formatting over generated tables: a master,
// its detail and the detail's detail, each table with its own data source;
// for every table, every visible row, a list of field names is looked up
// (FindField) and each field found with a value is edited, given a new text
// and posted. The tables are filled first by appends, as a TX2 load does.
constexpr int kFormatMasters = 50;
constexpr int kFormatDetails = 4;

struct FormatTables {
  TClientDataSet master, detail, leaf;
  TDataSource masterSource, detailSource, leafSource;
  FormatTables() {
    auto define = [](TClientDataSet& t, bool linked) {
      t.FieldDefs().Add("Handle", ftInteger);
      if (linked) t.FieldDefs().Add("Parent", ftLargeint);
      for (const char* name : {"Numero", "Serie", "Valor", "Aliquota", "Descricao", "Codigo"})
        t.FieldDefs().Add(name, ftString, 40);
    };
    define(master, false);
    define(detail, true);
    define(leaf, true);
    masterSource.SetDataSet(&master);
    detailSource.SetDataSet(&detail);
    leafSource.SetDataSet(&leaf);
    for (auto [t, source] : {std::pair{&detail, &masterSource}, std::pair{&leaf, &detailSource}}) {
      t->SetIndexFieldNames("Parent");
      t->SetMasterFields("Handle");
      t->SetMasterSource(source);
    }
    master.CreateDataSet();
    detail.CreateDataSet();
    leaf.CreateDataSet();
  }
  void load() {
    int handles[3] = {0, 0, 0};
    auto row = [&handles](TClientDataSet& t, int which) {
      t.Append();
      // A detail's Parent comes from its master's current Handle.
      t.FieldByName("Handle")->SetAsInteger(++handles[which]);
      t.FieldByName("Numero")->SetAsString(std::to_string(handles[which]));
      t.FieldByName("Valor")->SetAsString("1234.5");
      t.FieldByName("Descricao")->SetAsString("a description longer than a cell");
      t.Post();
    };
    for (int m = 0; m < kFormatMasters; ++m) {
      row(master, 0);
      for (int d = 0; d < kFormatDetails; ++d) {
        row(detail, 1);
        row(leaf, 2);
      }
    }
  }
  long format() {
    static const char* const names[] = {"Valor", "Aliquota", "Numero", "Descricao", "Ausente"};
    long edits = 0;
    for (TClientDataSet* t : {&master, &detail, &leaf}) {
      t->First();
      while (!t->Eof()) {
        for (const char* name : names) {
          TField* f = t->FindField(name);
          if (!f || f->AsString().empty()) continue;
          t->Edit();
          f->SetAsString(f->AsString() + "");
          t->Post();
          ++edits;
        }
        t->Next();
      }
    }
    return edits;
  }
};

Figures formatRows() {
  constexpr int kSamples = 7, kRounds = 20;
  double bestLoad = 1e100, bestFormat = 1e100;
  long edits = 0, rows = 0;
  for (int sample = 0; sample < kSamples; ++sample) {
    double load = 0, format = 0;
    for (int round = 0; round < kRounds; ++round) {
      FormatTables tables;
      const double a = now();
      tables.load();
      const double b = now();
      edits = tables.format();
      format += now() - b;
      load += b - a;
      rows = tables.master.StoreRecordCount() + tables.detail.StoreRecordCount() + tables.leaf.StoreRecordCount();
    }
    bestLoad = std::min(bestLoad, load / kRounds);
    bestFormat = std::min(bestFormat, format / kRounds);
  }
  Figures out;
  out.secondsAux = bestLoad / static_cast<double>(rows);
  out.seconds = bestFormat / static_cast<double>(edits);
  out.checksum = edits;
  return out;
}

void runFormat() {
  std::printf("format: %d masters x %d details x 1 leaf, appended, then every row's fields edited and posted\n",
              kFormatMasters, kFormatDetails);
  Result r = isolated(formatRows);
  if (!r.ok) return;
  std::printf("  append %8.0f ns a row   edit+post %8.0f ns a field   (edits: %ld; best of 7)\n\n",
              r.figures.secondsAux * 1e9, r.figures.seconds * 1e9, r.figures.checksum);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> which(argv + 1, argv + argc);
  if (which.empty()) which = {"append", "walk", "wide", "wide-owned", "wide-defs", "format"};
  for (const std::string& w : which) {
    if (w == "append") runAppend();
    else if (w == "walk") runWalk();
    else if (w == "wide") runWide(Build::kFields);
    else if (w == "wide-owned") runWide(Build::kOwnedFields);
    else if (w == "wide-defs") runWide(Build::kDefinitions);
    else if (w == "format") runFormat();
    else {
      std::fprintf(stderr, "unknown scenario '%s' (append, walk, wide, wide-owned, wide-defs, format)\n", w.c_str());
      return 2;
    }
  }
  return 0;
}
