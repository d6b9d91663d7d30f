// The bundled ABRASF 2.04 layout (layouts/abrasf-2.04: load script carrega,
// output script gera) over lots of 50, 500 and 5 000 RPS made from its sample
// lot, beside in-process libxml2 parse + validate of the document it
// produces; the same conversion on 1, 2, 4 and 8 threads (one converter per
// thread); whole programs: `quorvix convert` per RPS, fib(32) against
// Lua 5.4 and a trivial `quorvix run` against `lua5.4 -e ''`. Prints one
// table: each measure, ours, the reference, the ratio and the goal.
#include "demo_table.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "host/zelConverter.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::bench {

namespace {

namespace fs = std::filesystem;

// Name=value lines passed unchanged to each Execute call here, so runs differ only in the lot, the
// script folder and the thread count.
const char* const kParams = "Cidade=3550308\r\nMetodo=EnviarLoteRps\r\n";

// Replaces the value of the first "name=" line. The key starts with a newline, so IdRps cannot
// match inside a longer name, but a line at the very start of the block is not found either.
// Without a match the block comes back unchanged; on a last line without a newline the value runs
// to the end.
std::string replaceLine(std::string block, const std::string& name, const std::string& value) {
  const std::string key = "\n" + name + "=";
  const std::size_t at = block.find(key);
  if (at == std::string::npos) return block;
  const std::size_t from = at + key.size();
  return block.replace(from, block.find('\n', from) - from, value);
}

// The sample lot with n copies of its first RPS (numbers and Ids distinct), ANSI.
std::string demoLot(const std::string& sample, int n) {
  // The sample needs bare LF line ends and at least one RPS...FIMRPS block. The +1 skips the
  // newline, so rps points at the R.
  const std::size_t rps = sample.find("\nRPS\n") + 1;
  // 7 is the length of "FIMRPS\n", so the block keeps its closing newline and copies can be joined
  // directly.
  const std::size_t end = sample.find("FIMRPS\n", rps) + 7;
  // Only the header before the first RPS is kept, with its count set to n to agree with the copies
  // appended below.
  std::string out = replaceLine(sample.substr(0, rps - 1), "QuantidadeRps", std::to_string(n)) + "\n";
  // The extra leading newline lets replaceLine match every line of the block; substr(1) takes it
  // off each copy again.
  const std::string block = "\n" + sample.substr(rps, end - rps);
  // Numbering starts at 1000, so even 5000 copies end at 5999: all numbers have four digits and
  // all blocks the same length, which keeps the cost per RPS comparable between sizes.
  for (int i = 0; i < n; ++i)
    out += replaceLine(replaceLine(block, "IdRps", "RPS" + std::to_string(1000 + i)), "NumeroRps",
                       std::to_string(1000 + i))
               .substr(1);
  // Whatever followed the first RPS in the sample is dropped, so the closing line has to be
  // written again.
  return out + "FIMLOTE\n";
}

// The layout's scripts and mapping as the system's bytes, in a folder of
// sources (their images written beside them by the first call) and in one of
// images only.
struct Demo {
  fs::path sources, images, xsd, mapping;
  std::string sample;

  // The order matters: the scripts, mapping and sample must be in place before the one-RPS
  // conversion, and that conversion must finish before its two .bin files can be copied. The
  // folder has to be fresh, because copy_file throws when the target exists.
  explicit Demo(const fs::path& dir) {
    const fs::path src = sourceDir();
    const fs::path layout = src / "layouts/abrasf-2.04";
    sources = dir / "sources";
    images = dir / "images";
    xsd = src / "tests/corpus/abrasf-2.04";
    mapping = dir / "mapping.ini";
    fs::create_directories(sources);
    fs::create_directories(images);
    for (const auto& entry : fs::directory_iterator(layout / "scripts"))
      writeFile(sources / entry.path().filename(), Utf8ToAnsi(readFile(entry.path())));
    writeFile(mapping, Utf8ToAnsi(readFile(layout / "mapping.ini")));
    sample = Utf8ToAnsi(readFile(layout / "lote.tx2"));
    TzelConverter conv;
    setUp(conv, sources);
    conv.Execute("carrega", "gera", demoLot(sample, 1), kParams);
    for (const char* name : {"carrega.bin", "gera.bin"}) fs::copy_file(sources / name, images / name);
  }

  // Gives a converter everything but the lot and parameters, and has to run before its first
  // Execute. The scripts argument alone decides between images and source. It is const, so the
  // threads of throughput can share one Demo.
  void setUp(TzelConverter& conv, const fs::path& scripts) const {
    conv.SetPathScript(scripts.string());
    conv.SetPathXsd(xsd.string());
    conv.SetMappingXsdFileName(mapping.string());
  }
};

// libxml2 alone: the produced document parsed and validated against the
// layout's schema, compiled once.
class Reference {
public:
  explicit Reference(const fs::path& xsd) {
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd.string().c_str());
    // The compiled schema outlives its parser context, which can be freed at once. Compiling here
    // keeps that cost out of the timed parseAndValidate calls.
    schema_ = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
  }
  ~Reference() { xmlSchemaFree(schema_); }
  // The object owns schema_ and frees it in the destructor; a copy would free it a second time.
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // 0 when the document is valid.
  int parseAndValidate(const std::string& utf8) const {
    // A document that is not well formed yields null and so -1; NONET keeps the parser from
    // fetching anything over the network.
    xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return -1;
    // A validation context is made for each call, so its setup is part of the reference time,
    // while the compiled schema is reused.
    xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema_);
    xmlSchemaSetValidErrors(ctx, nullptr, nullptr, nullptr);
    const int result = xmlSchemaValidateDoc(ctx, doc);
    xmlSchemaFreeValidCtxt(ctx);
    xmlFreeDoc(doc);
    return result;
  }

private:
  xmlSchemaPtr schema_ = nullptr;
};

struct Row {
  std::string measure, ours, reference, ratio, goal;
};

std::string format(const char* fmt, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

// Times and rates that could not be measured arrive as -1 or 0 and give "n/a" instead of a
// meaningless ratio or a division by zero. Otherwise 6 against 2 gives "3.00x".
std::string ratioText(double ours, double reference) {
  return ours > 0 && reference > 0 ? format("%.2fx", ours / reference) : std::string("n/a");
}

void silenceLibxml(void*, const char*, ...) {}

// Calls per second of `threads` converters (one a thread), each making
// `calls` calls of the lot after a warm-up call, all started at once.
double throughput(const Demo& demo, const fs::path& scripts, const std::string& lot, int threads, int calls) {
  // m guards ready and go. One condition variable carries both signals, workers reporting ready
  // and the caller giving the start, so notify_all is used to reach whichever side is waiting.
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  bool go = false;
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      TzelConverter conv;
      demo.setUp(conv, scripts);
      // An exception leaving a thread function would end the process, so failures become a flag. A
      // worker whose warm-up failed still counts itself ready below; otherwise the caller would
      // wait forever.
      try {
        conv.Execute("carrega", "gera", lot, kParams);
      } catch (...) {
        failed = true;
      }
      {
        std::unique_lock<std::mutex> lock(m);
        ++ready;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
      }
      // The shared flag also stops the other threads early, since one failure already voids the
      // whole measurement.
      for (int i = 0; i < calls && !failed; ++i) {
        try {
          conv.Execute("carrega", "gera", lot, kParams);
        } catch (...) {
          failed = true;
        }
      }
    });
  double start = 0;
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return ready == threads; });
    go = true;
    // The clock is read while m is still held. No worker can return from its wait before that, so
    // no timed call starts ahead of it.
    start = wallSeconds();
  }
  cv.notify_all();
  for (std::thread& t : pool) t.join();
  const double elapsed = wallSeconds() - start;
  // The time runs until the last thread is joined: 8 threads of 100 calls in 2 s give 400 calls/s.
  // -1 tells the caller that a call failed.
  return failed ? -1 : threads * calls / elapsed;
}

}  // namespace

int demoLoop(int rps, double seconds, bool fromImages, int threads) {
  xmlSetGenericErrorFunc(nullptr, silenceLibxml);
  const fs::path dir = scratchDir("quorvix-host-loop");
  // Leftovers of an interrupted run would make the copying of images in Demo throw.
  fs::remove_all(dir);
  fs::create_directories(dir);
  int status = 0;
  {
    const Demo demo(dir);
    const std::string lot = demoLot(demo.sample, rps);
    if (threads > 1) {
      // One converter a thread, all started at once (wall clock).
      TzelConverter probe;
      demo.setUp(probe, fromImages ? demo.images : demo.sources);
      const double one = fastest([&] { probe.Execute("carrega", "gera", lot, kParams); }, [] {}, 3, 0.2).first;
      // Turns the requested time into a fixed count per thread: 2 s at 4 ms a call gives 500
      // calls. The 1e-6 floor prevents a division by zero, and at least one call is made.
      const int calls = std::max(1, static_cast<int>(seconds / std::max(one, 1e-6)));
      const double rate = throughput(demo, fromImages ? demo.images : demo.sources, lot, threads, calls);
      if (rate < 0) {
        std::fprintf(stderr, "a call failed\n");
        status = 1;
      } else {
        std::printf("%d threads x %d calls of %d RPS from %s: %.1f calls/s\n", threads, calls, rps,
                    fromImages ? "images" : "source", rate);
      }
      fs::remove_all(dir);
      return status;
    }
    TzelConverter conv;
    demo.setUp(conv, fromImages ? demo.images : demo.sources);
    int calls = 0;
    const double start = threadSeconds();
    try {
      // The do-while makes at least one call even for zero seconds, so the mean below never
      // divides by zero.
      do {
        conv.Execute("carrega", "gera", lot, kParams);
        ++calls;
      } while (threadSeconds() - start < seconds);
      std::printf("%d calls of %d RPS from %s: %.3f ms a call\n", calls, rps, fromImages ? "images" : "source",
                  (threadSeconds() - start) / calls * 1e3);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Execute failed: %s\n", e.what());
      status = 1;
    }
  }
  fs::remove_all(dir);
  return status;
}

int demoTable(const DemoTableSetup& setup) {
  xmlSetGenericErrorFunc(nullptr, silenceLibxml);
  const fs::path dir = scratchDir("quorvix-host-table");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<Row> rows;
  int status = 0;
  {
    const Demo demo(dir);
    const Reference reference(demo.xsd / "nfse_v2-04.xsd");

    // Execute against libxml2, and its cost per RPS by size, both ways.
    std::printf("\nThe ABRASF 2.04 layout's scripts through Execute (least of interleaved runs, thread time):\n");
    std::printf("%8s %8s %14s %16s %8s\n", "RPS", "scripts", "Execute ms", "libxml2 p+v ms", "ratio");
    double perRps[2][2] = {{0, 0}, {0, 0}};  // [images, source][50, 5000]
    std::string lot50;
    for (int n : {50, 500, 5000}) {
      const std::string lot = demoLot(demo.sample, n);
      if (n == 50) lot50 = lot;
      for (int from = 0; from < 2; ++from) {
        TzelConverter conv;
        demo.setUp(conv, from == 0 ? demo.images : demo.sources);
        // This untimed call warms the converter up and supplies the document that libxml2 will
        // check.
        std::string output = conv.Execute("carrega", "gera", lot, kParams);
        const std::string utf8 = AnsiToUtf8(output);
        // An invalid document sets the exit status but does not stop the run; the remaining sizes
        // are still measured.
        if (reference.parseAndValidate(utf8) != 0) {
          std::fprintf(stderr, "%d RPS: the produced document is not valid against the schema\n", n);
          status = 1;
        }
        const auto [ours, theirs] =
            fastest([&] { output = conv.Execute("carrega", "gera", lot, kParams); },
                    [&] { reference.parseAndValidate(utf8); }, setup.rounds, n >= 5000 ? 2.0 : 1.0);
        std::printf("%8d %8s %14.3f %16.3f %7.2fx\n", n, from == 0 ? "images" : "source", ours * 1e3, theirs * 1e3,
                    ours / theirs);
        std::fflush(stdout);
        if (n == 50) {
          rows.push_back({std::string("Execute 50 RPS / libxml2 parse+validate, from ") +
                              (from == 0 ? "images" : "source"),
                          format("%.3f ms", ours * 1e3), format("%.3f ms", theirs * 1e3), ratioText(ours, theirs),
                          "<= 3x"});
          perRps[from][0] = ours / n;
        }
        if (n == 5000) perRps[from][1] = ours / n;
      }
    }
    // Compares large lots with small ones: 1 s for 5000 RPS is 200 us each, 8 ms for 50 is 160 us,
    // a ratio of 1.25x and over the goal. Near 1 means cost grows linearly.
    for (int from = 0; from < 2; ++from)
      rows.push_back({std::string("per-RPS cost 5000 / 50 RPS, from ") + (from == 0 ? "images" : "source"),
                      format("%.1f us/RPS", perRps[from][1] * 1e6), format("%.1f us/RPS", perRps[from][0] * 1e6),
                      ratioText(perRps[from][1], perRps[from][0]), "<= 1.2x"});

    // Threads: one converter each, the 50-RPS lot, wall clock.
    std::printf("\nThe 50-RPS lot on threads (one converter a thread; calls per second, wall clock, best of 3):\n");
    std::printf("%8s %12s %12s\n", "threads", "images", "source");
    TzelConverter probe;
    demo.setUp(probe, demo.images);
    const double one = fastest([&] { probe.Execute("carrega", "gera", lot50, kParams); }, [] {}, 3, 0.2).first;
    // Aims at about 0.8 s per thread, within 4 to 400 calls: 4 ms a call gives 200, 0.5 s would
    // give 1 and is raised to 4. The count measured from images serves source too.
    const int calls = std::clamp(static_cast<int>(0.8 / std::max(one, 1e-6)), 4, 400);
    double rate[2][4] = {};
    const int counts[4] = {1, 2, 4, 8};
    for (int c = 0; c < 4; ++c) {
      // The best of three runs, in turns: the run other processes disturbed least.
      for (int run = 0; run < 3; ++run)
        for (int from = 0; from < 2; ++from) {
          const double r = throughput(demo, from == 0 ? demo.images : demo.sources, lot50, counts[c], calls);
          if (r < 0) {
            std::fprintf(stderr, "%d threads: a call failed\n", counts[c]);
            status = 1;
          }
          // A failed run returns -1 and cannot displace the initial 0; if all three fail, the rate
          // stays 0 and its ratio reads "n/a".
          rate[from][c] = std::max(rate[from][c], r);
        }
      std::printf("%8d %12.1f %12.1f\n", counts[c], rate[0][c], rate[1][c]);
      std::fflush(stdout);
    }
    for (int from = 0; from < 2; ++from)
      rows.push_back({std::string("8 threads / 1 thread throughput, from ") + (from == 0 ? "images" : "source"),
                      format("%.1f calls/s", rate[from][3]), format("%.1f calls/s", rate[from][0]),
                      ratioText(rate[from][3], rate[from][0]), ">= 6x"});
  }

  // Whole programs: the median of runs taken in turns, processor time.
  std::printf("\nWhole programs (median processor time of runs in turns)...\n");
  std::fflush(stdout);
  {
    const fs::path small = dir / "lot50.tx2", large = dir / "lot5000.tx2";
    writeFile(small, setup.convertLot(50));
    writeFile(large, setup.convertLot(5000));
    const auto convert = [&](const fs::path& lot) {
      return std::vector<std::string>{setup.cli, "convert", "--mapping", setup.convertMapping, "--section", "Config",
                                      "--from", "tx2", lot.string(), "-o", (dir / "out.xml").string()};
    };
    // Both commands write the same out.xml, which is never read here. Dividing by the lot size
    // makes the two medians comparable.
    const auto [big, little] = pairedMedians(convert(large), convert(small), 5);
    rows.push_back({"quorvix convert TX2->XML per RPS, 5000 / 50", format("%.1f us/RPS", big / 5000 * 1e6),
                    format("%.1f us/RPS", little / 50 * 1e6), ratioText(big / 5000, little / 50), "<= 1.2x"});
  }
  // A negative time means lua5.4 could not be run; both Lua comparisons then take -1 pairs and
  // show "n/a".
  const bool lua = processSeconds({"lua5.4", "-e", ""}) >= 0;
  {
    const fs::path programs = sourceDir() / "bench/script";
    const auto [ours, theirs] =
        lua ? pairedMedians({setup.scriptRunner, (programs / "programs/fib32.pas").string()},
                            {"lua5.4", (programs / "lua/fib32.lua").string()}, 5)
            : std::pair<double, double>{-1, -1};
    rows.push_back({"fib(32) / lua5.4", format("%.3f s", ours), format("%.3f s", theirs), ratioText(ours, theirs),
                    "<= 1.0x"});
  }
  {
    // An empty program leaves little but start-up to measure, as does the empty Lua chunk.
    writeFile(dir / "trivial.txt", "begin end.");
    const auto [ours, theirs] = lua ? pairedMedians({setup.cli, "run", (dir / "trivial.txt").string()},
                                                    {"lua5.4", "-e", ""}, 41)
                                    : std::pair<double, double>{-1, -1};
    rows.push_back({"trivial quorvix run / lua5.4 -e ''", format("%.2f ms", ours * 1e3), format("%.2f ms", theirs * 1e3),
                    ratioText(ours, theirs), "<= 2x"});
  }
  if (!lua) std::printf("lua5.4 is not installed: the rows against Lua are not measured\n");
  fs::remove_all(dir);

  std::printf("\n%-58s %16s %16s %8s %8s\n", "measure", "ours", "reference", "ratio", "goal");
  for (const Row& r : rows)
    std::printf("%-58s %16s %16s %8s %8s\n", r.measure.c_str(), r.ours.c_str(), r.reference.c_str(), r.ratio.c_str(),
                r.goal.c_str());
  // Goals are only printed: a missed one leaves the status at 0, while an invalid document or a
  // failed threaded call makes it 1.
  return status;
}

}  // namespace quorvix::bench
