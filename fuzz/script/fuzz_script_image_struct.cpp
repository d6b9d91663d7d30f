// Structure-aware image fuzzing. The custom mutator hands the loader images
// whose framing and checksum are right, so every input reaches the verifier:
//  - an input that loads is decoded into its module, one to four fields are
//    changed to plausible values (an operand taken from a neighbour, a
//    register or type index at or just past its bound, an opcode that exists
//    elsewhere in the module, an instruction copied or dropped, a try range
//    or import parameter bent), and the module is written back;
//  - any other input has the body of one of its sections mutated as bytes,
//    then its section lengths, total length and checksum are recomputed.
// Every image that loads is run under a step, memory and time bound, loops
// and calls included: verified code must never crash the VM.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/script/engine.h"
#include "platform/script/image/image.h"

using namespace quorvix::script;

// The byte mutator supplied by libFuzzer. It changes the buffer in place and returns the new
// length, which stays within maxSize, so a caller that wants growth has to hand over a buffer with
// spare room.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// Built on first use and kept for the life of the process, so every input shares one engine. The
// registered WriteLn has an empty body, so a script that calls it prints nothing.
ScriptEngine& engine() {
  static ScriptEngine* e = [] {
    auto* x = new ScriptEngine();
    x->Routines().add(x->Declarations(), "procedure WriteLn(const S: string)", [](HostCall&) {});
    return x;
  }();
  return *e;
}

// One section as framed in the image: a tag byte, a four-byte length, then the body. The length is
// not kept here because joinSections takes it from the body.
struct Section {
  std::uint8_t tag;
  std::string body;
};

// Copies with memcpy because the offset need not be aligned, and reads in the host's byte order.
// There is no bounds check: the caller must know that four bytes exist at that position.
std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
void put32(std::string& s, std::size_t at, std::uint32_t v) { std::memcpy(s.data() + at, &v, 4); }
void add32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Splits the body into sections; a truncated last section keeps what is there.
std::vector<Section> splitSections(const std::string& image) {
  std::vector<Section> out;
  std::size_t p = kImageHeaderSize;
  // Five bytes are the tag plus the length, so a tail shorter than that is dropped. An image no
  // longer than its header gives an empty list.
  while (p + 5 <= image.size()) {
    std::uint8_t tag = static_cast<std::uint8_t>(image[p]);
    std::size_t len = get32(image, p + 1);
    p += 5;
    // A length larger than what is left is cut to fit: 100 declared with 20 bytes left gives a
    // 20-byte body, and the loop then ends.
    len = std::min(len, image.size() - p);
    out.push_back({tag, image.substr(p, len)});
    p += len;
  }
  return out;
}

// Lengths come from the current bodies, so a section that grew or shrank is framed correctly
// again. The header is copied as it was, with its old total and checksum, so seal has to follow.
std::string joinSections(const std::string& header, const std::vector<Section>& sections) {
  std::string out = header;
  for (const Section& s : sections) {
    out.push_back(static_cast<char>(s.tag));
    add32(out, static_cast<std::uint32_t>(s.body.size()));
    out += s.body;
  }
  return out;
}

// The total at offset 8 counts the header, while the checksum at offset 12 covers only the bytes
// after it. Call this after the last change to the sections, or the checksum no longer matches.
void seal(std::string& image) {
  if (image.size() < kImageHeaderSize) return;
  put32(image, 8, static_cast<std::uint32_t>(image.size()));
  put32(image, 12, imageChecksum(std::string_view(image).substr(kImageHeaderSize)));
}

// Edits a decoded module in place through a reference, so the module must outlive it. All choices
// come from the one seeded generator, so the same seed on the same module repeats the same edits.
class Mutator {
public:
  Mutator(Module& m, unsigned seed) : m_(m), rng_(seed) {}

  // Uniform over 0 to n - 1. Zero is handled apart because n - 1 would wrap to the largest value;
  // the 0 returned then is no valid index, so callers check for an empty vector before indexing
  // with it.
  std::uint32_t pick(std::uint32_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }
  bool coin() { return pick(2) == 0; }

  // A value near a bound: 0, the bound, one past it, one below, or a neighbour's value.
  std::uint32_t near(std::uint32_t bound, std::uint32_t neighbour) {
    // With bound 5 and neighbour 2 the results are 0, 5, 6, 4, 2, or any value from 0 to 6.
    switch (pick(6)) {
      case 0: return 0;
      case 1: return bound;
      case 2: return bound + 1;
      case 3: return bound == 0 ? 0 : bound - 1;
      case 4: return neighbour;
      default: return pick(bound + 2);
    }
  }

  // Null when the module has no routines. The pointer stays valid through an edit, since the edits
  // change routines but add or remove none.
  VmRoutine* routine() {
    if (m_.routines.empty()) return nullptr;
    return &m_.routines[pick(static_cast<std::uint32_t>(m_.routines.size()))];
  }

  std::uint32_t ntypes() const { return static_cast<std::uint32_t>(m_.types.size()); }

  std::uint16_t anyOp() {
    // Opcodes the module already uses keep the mutation type-plausible.
    std::vector<std::uint16_t> ops;
    // Duplicates are kept on purpose of weight: an opcode used ten times is ten times as likely to
    // be drawn as one used once.
    for (const VmRoutine& r : m_.routines)
      for (const Instr& i : r.code) ops.push_back(i.op);
    // One draw in eight, and every draw in a module without code, covers the whole opcode range
    // and includes OP_COUNT_ itself, one past the last opcode.
    if (ops.empty() || pick(8) == 0) return static_cast<std::uint16_t>(pick(OP_COUNT_ + 1));
    return ops[pick(static_cast<std::uint32_t>(ops.size()))];
  }

  std::uint16_t reg(const VmRoutine& r, std::uint16_t neighbour) {
    // One draw in ten gives the no-register marker; the rest fall around the register count, where
    // the count itself is already out of range.
    if (pick(10) == 0) return kNoReg;
    return static_cast<std::uint16_t>(near(static_cast<std::uint32_t>(r.regTypes.size()), neighbour));
  }

  void instr() {
    VmRoutine* r = routine();
    if (!r || r->code.empty()) return;
    auto n = static_cast<std::uint32_t>(r->code.size());
    Instr& I = r->code[pick(n)];
    // Both picks may land on the same instruction, in which case copying from it changes nothing.
    const Instr& other = r->code[pick(n)];
    switch (pick(7)) {
      case 0: I.op = anyOp(); break;
      case 1: I.a = reg(*r, other.a); break;
      case 2: I.b = reg(*r, other.b); break;
      case 3: I.c = reg(*r, other.c); break;
      case 4: I.x = static_cast<std::int32_t>(near(n, static_cast<std::uint32_t>(other.x))); break;
      // One time in four a small negative from -1 to -4, otherwise 0 to 65535, whatever the length
      // of the code.
      case 5: I.x = pick(4) == 0 ? -1 - static_cast<std::int32_t>(pick(4)) : static_cast<std::int32_t>(pick(1u << 16)); break;
      default: I = other; break;
    }
  }

  void code() {
    VmRoutine* r = routine();
    if (!r || r->code.empty()) return;
    auto n = static_cast<std::uint32_t>(r->code.size());
    std::uint32_t at = pick(n);
    // The size cap stops growth over repeated mutations, and a lone instruction is not removed, so
    // code is never emptied here. Jump operands and try ranges are not adjusted, so they may now
    // refer to shifted instructions.
    if (coin() && n < 4096)
      r->code.insert(r->code.begin() + at, r->code[pick(n)]);
    else if (n > 1)
      r->code.erase(r->code.begin() + at);
  }

  void registers() {
    VmRoutine* r = routine();
    if (!r) return;
    switch (pick(4)) {
      case 0:
        if (!r->regTypes.empty())
          r->regTypes[pick(static_cast<std::uint32_t>(r->regTypes.size()))] = near(ntypes(), r->regTypes[0]);
        break;
      case 1: r->nparams = static_cast<std::uint16_t>(near(static_cast<std::uint32_t>(r->regTypes.size()), r->nparams)); break;
      case 2: r->hasResult = !r->hasResult; break;
      default:
        if (r->regTypes.size() < 512) r->regTypes.push_back(pick(ntypes()));
        break;
    }
  }

  void tries() {
    VmRoutine* r = routine();
    if (!r) return;
    auto n = static_cast<std::uint32_t>(r->code.size());
    if (r->tries.empty() || pick(4) == 0) {
      // Sorting the two positions gives a new entry start <= end. The handler may be anywhere from
      // 0 to n, and the register picks include one past the last register.
      std::uint32_t a = pick(n + 1), b = pick(n + 1);
      r->tries.push_back({std::min(a, b), std::max(a, b), pick(n + 1), static_cast<std::uint16_t>(pick(
          static_cast<std::uint32_t>(r->regTypes.size()) + 1)), coin() ? kNoReg : static_cast<std::uint16_t>(pick(
          static_cast<std::uint32_t>(r->regTypes.size()) + 1))});
      return;
    }
    TryEntry& t = r->tries[pick(static_cast<std::uint32_t>(r->tries.size()))];
    // Edits to an existing entry do not keep start and end in order, so inverted ranges arise
    // here.
    switch (pick(5)) {
      case 0: t.start = near(n, t.end); break;
      case 1: t.end = near(n, t.start); break;
      case 2: t.handler = near(n, t.start); break;
      case 3: t.excReg = reg(*r, t.actReg); break;
      default: t.actReg = reg(*r, t.excReg); break;
    }
  }

  void types() {
    if (m_.types.empty()) return;
    TypeDesc& t = m_.types[pick(ntypes())];
    switch (pick(6)) {
      case 0: t.sc = static_cast<SC>(pick(static_cast<std::uint32_t>(SC::HostObj) + 2)); break;
      case 1: t.elem = near(ntypes(), t.elem); break;
      // Either a value around the present count or its double, or a power of two up to 2^31.
      case 2: t.count = coin() ? near(t.count + 1, t.count * 2) : (1u << pick(32)); break;
      // Either 0 down to -999, or within 3 of INT64_MAX, where adding even a small count would
      // overflow.
      case 3: t.low = coin() ? -static_cast<std::int64_t>(pick(1000)) : INT64_MAX - pick(4); break;
      case 4:
        if (!t.fields.empty() && coin())
          t.fields[pick(static_cast<std::uint32_t>(t.fields.size()))] = near(ntypes(), t.elem);
        else if (t.fields.size() < 64)
          t.fields.push_back(pick(ntypes() + 1));
        break;
      default: t.ik = static_cast<IntKind>(pick(kIntKindCount + 1)); break;
    }
  }

  void imports() {
    if (m_.imports.empty()) return;
    ImportDecl& d = m_.imports[pick(static_cast<std::uint32_t>(m_.imports.size()))];
    switch (pick(6)) {
      case 0: d.receiver = !d.receiver; break;
      case 1: d.hasResult = !d.hasResult; break;
      case 2: d.resultSc = static_cast<SC>(pick(static_cast<std::uint32_t>(SC::HostObj) + 2)); break;
      case 3:
        if (!d.params.empty()) {
          ImportParam& p = d.params[pick(static_cast<std::uint32_t>(d.params.size()))];
          if (coin()) p.sc = static_cast<SC>(pick(static_cast<std::uint32_t>(SC::HostObj) + 2));
          else p.byRef = !p.byRef;
        }
        break;
      case 4:
        if (coin() && !d.params.empty()) d.params.pop_back();
        else d.params.push_back({static_cast<SC>(pick(static_cast<std::uint32_t>(SC::Obj) + 1)), coin(), pick(ntypes())});
        break;
      // Only the name is copied, so an import can carry another's name with its own parameters and
      // result.
      default: d.name = m_.imports[pick(static_cast<std::uint32_t>(m_.imports.size()))].name; break;
    }
  }

  void globals() {
    switch (pick(5)) {
      // The bound is the main routine's register count. An earlier edit may have put mainRoutine
      // out of range, so routine 0 stands in for it, and a module without routines uses 0.
      case 0: m_.nglobals = near(m_.routines.empty() ? 0 : static_cast<std::uint32_t>(
                   m_.routines[m_.mainRoutine < m_.routines.size() ? m_.mainRoutine : 0].regTypes.size()), m_.nglobals); break;
      case 1: m_.mainRoutine = near(static_cast<std::uint32_t>(m_.routines.size()), m_.mainRoutine); break;
      case 2:
        if (!m_.hostVars.empty()) {
          HostVarDecl& h = m_.hostVars[pick(static_cast<std::uint32_t>(m_.hostVars.size()))];
          if (coin()) h.global = near(m_.nglobals, h.global);
          else h.type = near(ntypes(), h.type);
        }
        break;
      case 3:
        if (!m_.kstrs.empty()) {
          std::string& s = m_.kstrs[pick(static_cast<std::uint32_t>(m_.kstrs.size()))];
          // Doubling compounds: four such edits in one mutation make a string 16 times as long.
          s = coin() ? std::string() : s + s;
        }
        break;
      default:
        if (!m_.kints.empty()) {
          std::int64_t& v = m_.kints[pick(static_cast<std::uint32_t>(m_.kints.size()))];
          const std::int64_t edges[] = {0, -1, 1, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, 255, 256};
          v = edges[pick(9)];
        }
        break;
    }
  }

  void lines() {
    VmRoutine* r = routine();
    if (!r || r->lines.empty()) return;
    LineEntry& l = r->lines[pick(static_cast<std::uint32_t>(r->lines.size()))];
    if (coin()) l.pc = near(static_cast<std::uint32_t>(r->code.size()), l.pc);
    else l.module = near(static_cast<std::uint32_t>(m_.moduleNames.size()), l.module);
  }

  void once() {
    // Out of 16 draws, six change an instruction and two insert or remove one; tries and imports
    // get two each, the rest one. A draw may do nothing, for example when the routine has no line
    // entries.
    switch (pick(16)) {
      case 0: case 1: case 2: case 3: case 4: case 5: instr(); break;
      case 6: case 7: code(); break;
      case 8: registers(); break;
      case 9: case 10: tries(); break;
      case 11: types(); break;
      case 12: case 13: imports(); break;
      case 14: globals(); break;
      default: lines(); break;
    }
  }

private:
  Module& m_;
  std::minstd_rand rng_;
};

// Returns 0 and leaves the buffer untouched when the image does not fit, so callers can still fall
// back on the original input.
std::size_t emit(const std::string& image, std::uint8_t* data, std::size_t maxSize) {
  if (image.size() > maxSize) return 0;
  std::memcpy(data, image.data(), image.size());
  return image.size();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::string image(reinterpret_cast<const char*>(data), size);
  // Three seeds in four try the decoded module first. An image that readImage refuses, or a result
  // too large to emit, falls through to the section path, which works on the unchanged copy of the
  // input.
  if (seed % 4 != 0) {
    std::shared_ptr<Module> m = readImage(image, nullptr);
    if (m) {
      Mutator mu(*m, seed);
      for (std::uint32_t k = mu.pick(4) + 1; k > 0; --k) mu.once();
      std::size_t n = emit(writeImage(*m), data, maxSize);
      if (n != 0) return n;
    }
  }
  if (image.size() < kImageHeaderSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::vector<Section> sections = splitSections(image);
  if (sections.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  Section& s = sections[seed % sections.size()];
  std::size_t room = maxSize > size ? maxSize - size : 0;
  std::string body = s.body;
  // Pads the body with up to 64 spare bytes so the mutator can lengthen it. A 10-byte body with
  // 100 bytes of room becomes a 74-byte buffer of which 10 are passed as in use; the resize after
  // the call trims it to the returned length.
  body.resize(body.size() + std::min<std::size_t>(room, 64));
  std::size_t n = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(body.data()), s.body.size(), body.size());
  body.resize(n);
  s.body = body;
  std::string out = joinSections(image.substr(0, kImageHeaderSize), sections);
  seal(out);
  std::size_t written = emit(out, data, maxSize);
  return written != 0 ? written : LLVMFuzzerMutate(data, size, maxSize);
}

// Two images crossed section by section: each section from one or the other.
extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* d1, std::size_t s1, const std::uint8_t* d2,
                                                 std::size_t s2, std::uint8_t* out, std::size_t maxSize,
                                                 unsigned int seed) {
  std::string a(reinterpret_cast<const char*>(d1), s1), b(reinterpret_cast<const char*>(d2), s2);
  if (a.size() < kImageHeaderSize || b.size() < kImageHeaderSize) return 0;
  std::vector<Section> sa = splitSections(a), sb = splitSections(b);
  // Sections pair up by position, not by tag. Seed 5, binary 101, takes sections 0 and 2 from the
  // second image. The modulo keeps the shift below 32 bits, so section 31 reuses bit 0. Extra
  // sections of the first image stay and those of the second are dropped.
  for (std::size_t i = 0; i < sa.size() && i < sb.size(); ++i)
    if ((seed >> (i % 31)) & 1) sa[i] = sb[i];
  std::string image = joinSections(a.substr(0, kImageHeaderSize), sa);
  seal(image);
  return emit(image, out, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string err;
  std::shared_ptr<CompiledScript> script =
      engine().LoadImage(std::string_view(reinterpret_cast<const char*>(data), size), &err);
  if (!script) return 0;
  ScriptExecutor ex(script);
  // Loops and calls are allowed here, so these limits are what ends a long run; they must be set
  // before Run.
  ex.setStepLimit(20000);
  ex.SetMemoryLimit(64u << 20);
  ex.SetTimeLimit(std::chrono::milliseconds(500));
  ex.Run();
  return 0;
}
