/*
 * Saves a module as a checksummed byte image, rebuilds it from one, and checks that a module's
 * types, registers and instructions agree with each other. writeImage and the section parser
 * mirror each other field by field, so a change of layout has to be made in both. Reading checks
 * the header and checksum, parses the six sections, runs Verifier and only then links the module.
 * verifyModule runs the same Verifier over a module already in memory. Failures travel as a thrown
 * ParseError, which the two public entry points turn into an error text.
 */
#include "platform/script/image/image.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/script/compiler/lexer.h"
#include "platform/script/vm/errors.h"

namespace quorvix::script {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'X', 'S'};
// The values are stored in the image and also index the seen table in parseSections, so a new
// section needs that table and its limits of 6 extended.
enum Section : std::uint8_t { kTypes = 1, kConsts = 2, kGlobals = 3, kRoutines = 4, kImports = 5, kDebug = 6 };

// Largest aggregate, in slots, that one register may hold (and all of a
// frame's aggregates together), so a hostile image cannot ask for gigabytes.
constexpr std::uint64_t kMaxTypeSlots = std::uint64_t{1} << 20;
// Four times the limit for one type: a frame may hold four aggregates of the largest size, but not
// a fifth.
constexpr std::uint64_t kMaxFrameSlots = std::uint64_t{1} << 22;

// Builds bytes in memory with integers stored low byte first, whatever the byte order of the
// machine: u16(0x1234) appends 34 and then 12.
class Writer {
public:
  std::string out;
  void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
  void u16(std::uint16_t v) { for (int i = 0; i < 2; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i))); }
  void u32(std::uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i))); }
  void u64(std::uint64_t v) { for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i))); }
  // The length goes first as 32 bits, so a string may contain zero bytes and needs no terminator.
  void str(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out += s;
  }
  // Stores the first ten bytes of the value in memory, the size of an x87 extended number; the
  // padding a compiler adds after them is left out, so equal values give equal images.
  void ext(long double v) {
    unsigned char b[16] = {};
    std::memcpy(b, &v, 10);
    out.append(reinterpret_cast<const char*>(b), 10);
  }
};

// Thrown from any depth of parsing or checking, so that the code in between needs no error
// returns.
struct ParseError {
  ErrorKind kind;
  std::string detail;
};

// Reads what Writer wrote from a view it does not own, so the bytes must outlive the reader. The
// position never passes the end, because each read calls need before it moves; this also keeps the
// subtraction in left from wrapping.
class Reader {
public:
  Reader(std::string_view d) : d_(d) {}
  std::size_t left() const { return d_.size() - p_; }
  bool done() const { return p_ == d_.size(); }
  void need(std::size_t n) {
    if (left() < n) throw ParseError{ErrorKind::UnexpectedEof, ""};
  }
  std::uint8_t u8() {
    need(1);
    return static_cast<std::uint8_t>(d_[p_++]);
  }
  std::uint16_t u16() {
    need(2);
    std::uint16_t v = 0;
    // The inner cast to unsigned keeps a byte of 0x80 or more from being sign-extended into the
    // higher bits.
    for (int i = 0; i < 2; ++i) v |= static_cast<std::uint16_t>(static_cast<std::uint8_t>(d_[p_++]) << (8 * i));
    return v;
  }
  std::uint32_t u32() {
    need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(d_[p_++])) << (8 * i);
    return v;
  }
  std::uint64_t u64() {
    need(8);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(d_[p_++])) << (8 * i);
    return v;
  }
  std::string str() {
    std::uint32_t n = u32();
    // Checked before the string is built, so a false length fails here instead of asking for the
    // memory.
    need(n);
    std::string s(d_.substr(p_, n));
    p_ += n;
    return s;
  }
  long double ext() {
    need(10);
    long double v = 0;
    // Zeroed at full size first, so that the padding bytes beyond the stored ten have a fixed
    // value when the whole object is copied.
    unsigned char b[sizeof(long double)] = {};
    std::memcpy(b, d_.data() + p_, 10);
    std::memcpy(&v, b, sizeof v);
    p_ += 10;
    return v;
  }
  // An element count, bounded by the bytes left (each element takes at least `min`).
  std::uint32_t count(std::size_t min = 1) {
    std::uint32_t n = u32();
    // The product is taken in 64 bits, where a 32-bit count times a small size cannot wrap. With
    // 100 bytes left and a minimum of 12, a count of 8 passes (96) and 9 fails (108), so a later
    // resize is limited by the real input size.
    if (static_cast<std::uint64_t>(n) * min > left()) throw ParseError{ErrorKind::UnexpectedEof, ""};
    return n;
  }

private:
  std::string_view d_;
  std::size_t p_ = 0;
};

void writeTypes(Writer& w, const Module& m) {
  w.u32(static_cast<std::uint32_t>(m.types.size()));
  for (const TypeDesc& t : m.types) {
    w.u8(static_cast<std::uint8_t>(t.sc));
    w.u8(static_cast<std::uint8_t>(t.ik));
    w.u8(static_cast<std::uint8_t>(t.fk));
    w.u32(t.elem);
    w.u64(static_cast<std::uint64_t>(t.low));
    w.u32(t.count);
    w.u32(static_cast<std::uint32_t>(t.fields.size()));
    for (std::uint32_t f : t.fields) w.u32(f);
    w.str(t.name);
  }
}

}  // namespace

// This is 32-bit FNV-1a: each byte is mixed in by xor before the multiplication, which wraps
// modulo 2^32. It detects accidental damage and is no proof of origin, since it takes no key.
std::uint32_t imageChecksum(std::string_view body) {
  std::uint32_t h = 2166136261u;
  for (char c : body) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// Imports are saved by name and signature only. The bound functions in importFns are not part of
// the image, which is why a loaded module has to go through bindImports again.
std::string writeImage(const Module& m) {
  Writer body;
  // Each section is built in its own Writer first, because its byte length has to precede its
  // contents.
  auto section = [&](std::uint8_t tag, const Writer& s) {
    body.u8(tag);
    body.u32(static_cast<std::uint32_t>(s.out.size()));
    body.out += s.out;
  };
  {
    Writer s;
    writeTypes(s, m);
    section(kTypes, s);
  }
  {
    Writer s;
    s.u32(static_cast<std::uint32_t>(m.kints.size()));
    // The cast to unsigned keeps the bit pattern, and the reader casts back, so negative constants
    // survive the round trip.
    for (std::int64_t v : m.kints) s.u64(static_cast<std::uint64_t>(v));
    s.u32(static_cast<std::uint32_t>(m.kflts.size()));
    for (long double v : m.kflts) s.ext(v);
    s.u32(static_cast<std::uint32_t>(m.kstrs.size()));
    for (const std::string& v : m.kstrs) s.str(v);
    s.u32(static_cast<std::uint32_t>(m.ksets.size()));
    for (const SetRep& v : m.ksets)
      for (std::uint64_t b : v.bits) s.u64(b);
    section(kConsts, s);
  }
  {
    Writer s;
    s.u32(m.nglobals);
    s.u32(static_cast<std::uint32_t>(m.hostVars.size()));
    for (const HostVarDecl& h : m.hostVars) {
      s.str(h.name);
      s.u32(h.global);
      s.u32(h.type);
    }
    section(kGlobals, s);
  }
  {
    Writer s;
    s.u32(static_cast<std::uint32_t>(m.routines.size()));
    // The main routine's index sits between the routine count and the routines; the reader takes
    // the two numbers in the same order.
    s.u32(m.mainRoutine);
    for (const VmRoutine& r : m.routines) {
      s.str(r.name);
      s.u8(r.hasResult ? 1 : 0);
      s.u16(r.nparams);
      s.u32(static_cast<std::uint32_t>(r.regTypes.size()));
      for (std::uint32_t t : r.regTypes) s.u32(t);
      s.u32(static_cast<std::uint32_t>(r.code.size()));
      for (const Instr& i : r.code) {
        s.u16(i.op);
        s.u16(i.a);
        s.u16(i.b);
        s.u16(i.c);
        // x may be negative, so it is stored as its 32-bit pattern and cast back on reading.
        s.u32(static_cast<std::uint32_t>(i.x));
      }
      s.u32(static_cast<std::uint32_t>(r.tries.size()));
      for (const TryEntry& t : r.tries) {
        s.u32(t.start);
        s.u32(t.end);
        s.u32(t.handler);
        s.u16(t.excReg);
        s.u16(t.actReg);
      }
      s.u32(static_cast<std::uint32_t>(r.lines.size()));
      for (const LineEntry& l : r.lines) {
        s.u32(l.pc);
        s.u32(l.module);
        s.u32(l.row);
        s.u32(l.col);
      }
    }
    section(kRoutines, s);
  }
  {
    Writer s;
    s.u32(static_cast<std::uint32_t>(m.imports.size()));
    for (const ImportDecl& d : m.imports) {
      s.str(d.name);
      // Bit 0 stands for a result and bit 1 for a receiver, so a function with a receiver stores 3
      // and the reader refuses anything above that.
      s.u8((d.hasResult ? 1 : 0) | (d.receiver ? 2 : 0));
      s.u8(static_cast<std::uint8_t>(d.resultSc));
      s.u32(d.resultType);
      s.u32(static_cast<std::uint32_t>(d.params.size()));
      for (const ImportParam& p : d.params) {
        s.u8(static_cast<std::uint8_t>(p.sc));
        s.u8(p.byRef ? 1 : 0);
        s.u32(p.type);
      }
    }
    section(kImports, s);
  }
  {
    Writer s;
    s.u32(static_cast<std::uint32_t>(m.moduleNames.size()));
    for (const std::string& n : m.moduleNames) s.str(n);
    section(kDebug, s);
  }
  Writer head;
  head.out.append(kMagic, 4);
  // With the four magic bytes, the fields from here on make a header of 4 + 2 + 2 + 4 + 4 = 16
  // bytes. The reader starts the body at kImageHeaderSize, so the two must stay equal.
  head.u16(kImageVersion);
  head.u16(0);
  // The total counts the header as well, while the checksum that follows covers the body alone.
  head.u32(static_cast<std::uint32_t>(kImageHeaderSize + body.out.size()));
  head.u32(imageChecksum(body.out));
  return head.out + body.out;
}

namespace {

void readTypes(Reader& r, Module& m) {
  // Bounds the count before resize allocates anything: with 230 bytes left, at most 10 types are
  // accepted.
  std::uint32_t n = r.count(23);
  m.types.resize(n);
  for (TypeDesc& t : m.types) {
    std::uint8_t sc = r.u8(), ik = r.u8(), fk = r.u8();
    // The ranges are checked on the raw bytes, before the casts, so no TypeDesc ever holds an
    // enumerator outside the known ones. Whether elem and the fields point at existing types is
    // left to Verifier, since they may name entries not read yet.
    if (sc > static_cast<std::uint8_t>(SC::HostObj) || ik >= kIntKindCount || fk > 2)
      throw ParseError{ErrorKind::InvalidType, ""};
    t.sc = static_cast<SC>(sc);
    t.ik = static_cast<IntKind>(ik);
    t.fk = static_cast<FloatKind>(fk);
    t.elem = r.u32();
    t.low = static_cast<std::int64_t>(r.u64());
    t.count = r.u32();
    std::uint32_t nf = r.count(4);
    t.fields.resize(nf);
    for (std::uint32_t& f : t.fields) f = r.u32();
    t.name = r.str();
  }
}

// Accepts the sections in any order but wants each of the six exactly once. It only rebuilds the
// data; cross-references such as type and register indexes are still unchecked when it returns.
void parseSections(Reader& body, Module& m) {
  bool seen[7] = {};
  while (!body.done()) {
    std::uint8_t tag = body.u8();
    std::uint32_t len = body.u32();
    body.need(len);
    // The range test must come before seen[tag], which has only seven entries; index 0 stays
    // unused.
    if (tag < 1 || tag > 6 || seen[tag]) throw ParseError{ErrorKind::InvalidHeader, "bad section"};
    seen[tag] = true;
    std::string_view bytes;
    {
      // Re-read the section through its own bounded reader.
      std::string tmp;
      tmp.reserve(len);
      for (std::uint32_t i = 0; i < len; ++i) tmp.push_back(static_cast<char>(body.u8()));
      // The reader views tmp, so tmp has to live as long as it does. With its own reader, a count
      // inside a section is bounded by that section's bytes and cannot run on into the next one.
      Reader r(tmp);
      switch (tag) {
        case kTypes: readTypes(r, m); break;
        case kConsts: {
          std::uint32_t n = r.count(8);
          m.kints.resize(n);
          for (auto& v : m.kints) v = static_cast<std::int64_t>(r.u64());
          n = r.count(10);
          m.kflts.resize(n);
          for (auto& v : m.kflts) v = r.ext();
          n = r.count(4);
          m.kstrs.resize(n);
          for (auto& v : m.kstrs) {
            v = r.str();
            // No compilation makes a longer one.
            if (v.size() > kMaxStringConstant) throw ParseError{ErrorKind::OutOfRange, "string constant"};
          }
          // A set is stored as 32 bytes, read below as 64-bit words.
          n = r.count(32);
          m.ksets.resize(n);
          for (auto& v : m.ksets)
            for (auto& b : v.bits) b = r.u64();
          break;
        }
        case kGlobals: {
          m.nglobals = r.u32();
          // Twelve bytes is the size of an entry with an empty name: a 4-byte length and two
          // 4-byte indexes.
          std::uint32_t n = r.count(12);
          m.hostVars.resize(n);
          for (auto& h : m.hostVars) {
            h.name = r.str();
            h.global = r.u32();
            h.type = r.u32();
          }
          break;
        }
        case kRoutines: {
          std::uint32_t n = r.count(19);
          m.mainRoutine = r.u32();
          m.routines.resize(n);
          for (VmRoutine& v : m.routines) {
            v.name = r.str();
            v.hasResult = r.u8() != 0;
            v.nparams = r.u16();
            std::uint32_t nr = r.count(4);
            v.regTypes.resize(nr);
            for (auto& t : v.regTypes) t = r.u32();
            // One instruction is four 16-bit fields and one 32-bit field, 12 bytes in all. The
            // argument words that follow a call are ordinary instructions here and count the same.
            std::uint32_t nc = r.count(12);
            v.code.resize(nc);
            for (Instr& i : v.code) {
              i.op = r.u16();
              i.a = r.u16();
              i.b = r.u16();
              i.c = r.u16();
              i.x = static_cast<std::int32_t>(r.u32());
            }
            std::uint32_t nt = r.count(16);
            v.tries.resize(nt);
            for (TryEntry& t : v.tries) {
              t.start = r.u32();
              t.end = r.u32();
              t.handler = r.u32();
              t.excReg = r.u16();
              t.actReg = r.u16();
            }
            std::uint32_t nl = r.count(16);
            v.lines.resize(nl);
            for (LineEntry& l : v.lines) {
              l.pc = r.u32();
              l.module = r.u32();
              l.row = r.u32();
              l.col = r.u32();
            }
          }
          break;
        }
        case kImports: {
          // The smallest import has an empty name and no parameters: 4 + 1 + 1 + 4 + 4 = 14 bytes.
          std::uint32_t n = r.count(14);
          m.imports.resize(n);
          for (ImportDecl& d : m.imports) {
            d.name = r.str();
            std::uint8_t flags = r.u8();
            if (flags > 3) throw ParseError{ErrorKind::InvalidHeader, "import flags"};
            d.hasResult = (flags & 1) != 0;
            d.receiver = (flags & 2) != 0;
            std::uint8_t sc = r.u8();
            if (sc > static_cast<std::uint8_t>(SC::HostObj)) throw ParseError{ErrorKind::InvalidType, ""};
            d.resultSc = static_cast<SC>(sc);
            d.resultType = r.u32();
            std::uint32_t np = r.count(6);
            d.params.resize(np);
            for (ImportParam& p : d.params) {
              std::uint8_t psc = r.u8();
              if (psc > static_cast<std::uint8_t>(SC::HostObj)) throw ParseError{ErrorKind::InvalidType, ""};
              p.sc = static_cast<SC>(psc);
              p.byRef = r.u8() != 0;
              p.type = r.u32();
            }
          }
          break;
        }
        case kDebug: {
          std::uint32_t n = r.count(4);
          m.moduleNames.resize(n);
          for (auto& s : m.moduleNames) s = r.str();
          break;
        }
      }
      // Leftover bytes mean that the length and the contents disagree, which is an error even if
      // all fields were readable.
      if (!r.done()) throw ParseError{ErrorKind::InvalidHeader, "section length"};
      (void)bytes;
    }
  }
  // An empty table still needs its section, since writeImage writes all six whatever they hold.
  for (int t = 1; t <= 6; ++t)
    if (!seen[t]) throw ParseError{ErrorKind::InvalidHeader, "missing section"};
}

// ------------------------------------------------------------------ verifier

class Verifier {
public:
  explicit Verifier(const Module& m) : m_(m) {}

  // The order matters. Types come first because later steps look up classes without a range check
  // of their own. Then the register types of all routines are checked, before any code, because an
  // instruction may refer to the registers of the main routine or of a callee that comes later in
  // the list.
  void run() {
    checkTypes();
    if (m_.routines.empty() || m_.mainRoutine >= m_.routines.size()) fail(ErrorKind::NoMainProc, "");
    for (const VmRoutine& r : m_.routines)
      for (std::uint32_t t : r.regTypes)
        if (t >= m_.types.size()) fail(ErrorKind::InvalidType, "register type");
    const VmRoutine& main = m_.routines[m_.mainRoutine];
    if (main.hasResult || main.nparams != 0) fail(ErrorKind::NoMainProc, "");
    // Globals are the first registers of the main routine. This bound is what allows later code to
    // index main.regTypes with any number below nglobals.
    if (m_.nglobals > main.regTypes.size()) fail(ErrorKind::OutOfGlobalVarsRange, "");
    for (const HostVarDecl& h : m_.hostVars) {
      // The short-circuit order protects the last test, which indexes regTypes by h.global.
      if (h.global >= m_.nglobals || h.type >= m_.types.size() || main.regTypes[h.global] != h.type)
        fail(ErrorKind::OutOfGlobalVarsRange, "host variable");
      SC sc = m_.types[h.type].sc;
      if (sc != SC::HostStr && sc != SC::HostObj) fail(ErrorKind::InvalidType, "host variable");
    }
    for (std::uint32_t g = 0; g < m_.nglobals; ++g) {
      SC sc = sc_(main.regTypes[g]);
      if (sc == SC::Ref) fail(ErrorKind::InvalidType, "global reference");
    }
    for (const ImportDecl& d : m_.imports) {
      if (d.params.size() > 64) fail(ErrorKind::InvalidOpcodeParameter, "import");
      // A receiver is an ordinary first parameter that has to be an object passed by value.
      if (d.receiver && (d.params.empty() || d.params[0].sc != SC::Obj || d.params[0].byRef))
        fail(ErrorKind::InvalidType, "import receiver");
      for (const ImportParam& p : d.params) {
        // The class is stored beside the type index, so the two are compared here; call checks can
        // then rely on the type alone.
        if (p.type >= m_.types.size() || sc_(p.type) != p.sc || noValue(p.sc)) fail(ErrorKind::InvalidType, "import");
      }
      if (d.hasResult && (d.resultType >= m_.types.size() || sc_(d.resultType) != d.resultSc || noValue(d.resultSc)))
        fail(ErrorKind::InvalidType, "import");
    }
    for (std::size_t i = 0; i < m_.routines.size(); ++i) checkRoutine(m_.routines[i], i == m_.mainRoutine);
  }

private:
  const Module& m_;
  // Set only while checkRoutine works, so that fail can name the routine; it is null during the
  // checks of the whole module.
  const VmRoutine* r_ = nullptr;

  // Adds the routine to the detail: "jump" in a routine Foo becomes "jump in Foo", and an empty
  // detail becomes "in Foo".
  [[noreturn]] void fail(ErrorKind k, const std::string& what) {
    std::string d = what;
    if (r_) d += (d.empty() ? "" : " ") + std::string("in ") + r_->name;
    throw ParseError{k, d};
  }
  // Does no range check, so the index must already be known to lie inside the type table.
  SC sc_(std::uint32_t t) const { return m_.types[t].sc; }
  // Classes that never hold a value of the language (not allowed as import types).
  static bool noValue(SC sc) { return sc == SC::Ref || sc == SC::Exc || sc == SC::HostStr || sc == SC::HostObj; }

  // Counts the slots of a value with one extra for each aggregate itself. A record of three
  // integers takes 1 + 3 = 4 slots, and a static array of ten such records 1 + 10 * 4 = 41. A
  // dynamic array or a reference counts as one, whatever it leads to.
  std::uint64_t slotsOf(std::uint32_t t, int depth) {
    // Limits the recursion, which the ordering rule in checkTypes makes finite but not shallow.
    if (depth > 64) fail(ErrorKind::InvalidType, "nesting");
    const TypeDesc& d = m_.types[t];
    if (d.sc == SC::Rec) {
      std::uint64_t n = 1;
      for (std::uint32_t f : d.fields) n += slotsOf(f, depth + 1);
      if (n > kMaxTypeSlots) fail(ErrorKind::InvalidType, "size");
      return n;
    }
    if (d.sc == SC::SArr) {
      // No overflow is possible: a count below 2^32 times an element of at most 2^20 slots stays
      // under 2^52.
      std::uint64_t n = 1 + static_cast<std::uint64_t>(d.count) * slotsOf(d.elem, depth + 1);
      if (n > kMaxTypeSlots) fail(ErrorKind::InvalidType, "size");
      return n;
    }
    return 1;
  }

  void checkTypes() {
    for (std::size_t i = 0; i < m_.types.size(); ++i) {
      const TypeDesc& t = m_.types[i];
      switch (t.sc) {
        // The three classes share the range check on elem. Only a static array must refer back to
        // an earlier entry, as it holds its elements in place; a dynamic array or a reference may
        // point forward or at its own type.
        case SC::SArr: case SC::DArr: case SC::Ref:
          if (t.elem >= m_.types.size()) fail(ErrorKind::InvalidType, "element");
          // Values contain only values declared before them: no cycles.
          if (t.sc == SC::SArr && t.elem >= i) fail(ErrorKind::InvalidType, "element order");
          if (t.sc != SC::Ref && noValue(sc_(t.elem))) fail(ErrorKind::InvalidType, "element");
          if (t.sc == SC::Ref && sc_(t.elem) == SC::HostStr) fail(ErrorKind::InvalidType, "reference");
          break;
        case SC::Rec:
          // With at most 2^20 fields of at most 2^20 slots each, the sum in slotsOf cannot
          // overflow.
          if (t.fields.size() > kMaxTypeSlots) fail(ErrorKind::InvalidType, "fields");
          for (std::uint32_t f : t.fields) {
            if (f >= i) fail(ErrorKind::InvalidType, "field order");
            if (noValue(sc_(f))) fail(ErrorKind::InvalidType, "field");
          }
          break;
        default:
          break;
      }
      if (t.sc != SC::Rec && !t.fields.empty()) fail(ErrorKind::InvalidType, "fields");
    }
    // Runs as a second pass, because slotsOf follows elem and fields without checking them and
    // relies on the loop above having covered the whole table.
    for (std::size_t i = 0; i < m_.types.size(); ++i) slotsOf(static_cast<std::uint32_t>(i), 0);
  }

  // Registers of one type can stand for each other.
  bool same(std::uint32_t a, std::uint32_t b) const {
    if (a == b) return true;
    SC x = sc_(a), y = sc_(b);
    if (x != y) return false;
    switch (x) {
      case SC::Int: case SC::F64: case SC::F80: case SC::Str: case SC::WStr: case SC::Var: case SC::Set:
      case SC::Obj: case SC::Proc: case SC::Exc:
        return true;
      default:
        return false;
    }
  }

  // Returns the type index of a register after checking that it exists. kNoReg fails here as well,
  // since checkRoutine keeps every frame smaller than that, so an optional operand must be
  // compared with kNoReg first.
  std::uint32_t reg(std::uint16_t r) {
    if (r >= r_->regTypes.size()) fail(ErrorKind::InvalidOpcodeParameter, "register");
    return r_->regTypes[r];
  }
  void is(std::uint16_t r, SC sc) {
    if (sc_(reg(r)) != sc) fail(ErrorKind::InvalidOpcodeParameter, "operand class");
  }
  // A target equal to the code size is refused too, as there is no instruction there to continue
  // with.
  void jump(std::int32_t x) {
    if (x < 0 || static_cast<std::size_t>(x) >= r_->code.size()) fail(ErrorKind::OutOfRange, "jump");
  }
  void idx(std::int32_t x, std::size_t n) {
    if (x < 0 || static_cast<std::size_t>(x) >= n) fail(ErrorKind::OutOfRange, "index");
  }
  // Gives the type a reference register points to, and fails if the register holds anything else.
  std::uint32_t refElem(std::uint16_t r) {
    is(r, SC::Ref);
    return m_.types[reg(r)].elem;
  }
  // Plain globals and host variables share one numbering but not their opcodes. With host set, the
  // slot must be a host string or, with object, a host object, and the register the matching Str
  // or Obj; without it a host slot is refused.
  void global(std::int32_t x, std::uint16_t r, bool host, bool object = false) {
    idx(x, m_.nglobals);
    std::uint32_t gt = m_.routines[m_.mainRoutine].regTypes[static_cast<std::size_t>(x)];
    bool isHost = sc_(gt) == SC::HostStr || sc_(gt) == SC::HostObj;
    if (host) {
      if (sc_(gt) != (object ? SC::HostObj : SC::HostStr)) fail(ErrorKind::InvalidOpcodeParameter, "host variable");
      is(r, object ? SC::Obj : SC::Str);
    } else {
      if (isHost || !same(gt, reg(r))) fail(ErrorKind::InvalidOpcodeParameter, "global");
    }
  }
  void hostString(std::int32_t x) {
    idx(x, m_.nglobals);
    if (sc_(m_.routines[m_.mainRoutine].regTypes[static_cast<std::size_t>(x)]) != SC::HostStr)
      fail(ErrorKind::InvalidOpcodeParameter, "host variable");
  }
  const std::vector<std::uint32_t>& recFields(std::uint32_t t) {
    if (m_.types[t].sc != SC::Rec) fail(ErrorKind::InvalidOpcodeParameter, "record");
    return m_.types[t].fields;
  }
  // c of the field opcodes is a position in the record's own field list, and the result is the
  // type of that field.
  std::uint32_t field(std::uint32_t recType, std::uint16_t f) {
    const auto& fs = recFields(recType);
    if (f >= fs.size()) fail(ErrorKind::OutOfRecordRange, "");
    return fs[f];
  }
  std::uint32_t elemOf(std::uint32_t t, SC want) {
    if (m_.types[t].sc != want) fail(ErrorKind::InvalidOpcodeParameter, "array");
    return m_.types[t].elem;
  }
  void want(std::uint32_t have, std::uint32_t need) {
    if (!same(have, need)) fail(ErrorKind::TypeMismatch, "");
  }
  // Arguments are packed three to an ARGS word behind the call, in a, b and c. Argument 4 of a
  // call at pc 10 is in word 10 + 1 + 4 / 3 = 12, and 4 % 3 = 1 selects b.
  std::uint16_t argReg(std::size_t pc, std::uint32_t i) {
    std::size_t w = pc + 1 + i / 3;
    if (w >= r_->code.size() || r_->code[w].op != OP_ARGS) fail(ErrorKind::InvalidOpcodeParameter, "arguments");
    const Instr& a = r_->code[w];
    return i % 3 == 0 ? a.a : i % 3 == 1 ? a.b : a.c;
  }

  void checkRoutine(const VmRoutine& r, bool isMain) {
    r_ = &r;
    // kNoReg means "no register", so no real register may reach that number.
    if (r.regTypes.size() >= kNoReg) fail(ErrorKind::OutOfStackRange, "registers");
    std::uint64_t frameSlots = 0;
    for (std::uint32_t t : r.regTypes) {
      if (t >= m_.types.size()) fail(ErrorKind::InvalidType, "register type");
      SC sc = sc_(t);
      if ((sc == SC::HostStr || sc == SC::HostObj) && !isMain) fail(ErrorKind::InvalidType, "host variable");
      // The sum is tested after the loop and cannot wrap: fewer registers than the 16-bit limit
      // times 2^20 slots each stays far below 2^64.
      frameSlots += slotsOf(t, 0);
    }
    if (frameSlots > kMaxFrameSlots) fail(ErrorKind::OutOfStackRange, "frame");
    if (isMain) {
      // Host classes are allowed only among the globals; the main routine's remaining registers
      // are its own working registers.
      for (std::size_t i = m_.nglobals; i < r.regTypes.size(); ++i) {
        SC sc = sc_(r.regTypes[i]);
        if (sc == SC::HostStr || sc == SC::HostObj) fail(ErrorKind::InvalidType, "host variable");
      }
      // Host slots must be exactly the declared host variables.
      std::size_t hosts = 0;
      // run has already matched each declared variable with a slot of its type, so comparing the
      // number of host slots finds those that no declaration accounts for.
      for (std::size_t i = 0; i < m_.nglobals; ++i) {
        SC sc = sc_(r.regTypes[i]);
        if (sc == SC::HostStr || sc == SC::HostObj) ++hosts;
      }
      if (hosts != m_.hostVars.size()) fail(ErrorKind::InvalidType, "host variable");
    }
    // Register 0 holds the result if there is one, and the parameters follow. A function with two
    // parameters uses 0 for the result and 1 and 2 for the arguments.
    std::uint32_t pb = r.hasResult ? 1u : 0u;
    if (pb + r.nparams > r.regTypes.size()) fail(ErrorKind::InvalidOpcodeParameter, "parameters");
    if (r.hasResult && (sc_(r.regTypes[0]) == SC::Ref || noValue(sc_(r.regTypes[0]))))
      fail(ErrorKind::InvalidType, "result");
    if (r.code.empty()) fail(ErrorKind::UnexpectedEof, "code");
    const Instr& last = r.code.back();
    // With a return or a jump at the end, execution cannot run past the last instruction.
    if (last.op != OP_RET && last.op != OP_JMP) fail(ErrorKind::UnexpectedEof, "code end");
    for (const TryEntry& t : r.tries) {
      // A handler inside or before its range would let a failing
      // instruction loop without a counted step (no budget could stop it).
      if (t.start > t.end || t.end > r.code.size() || t.handler >= r.code.size() || t.handler < t.end)
        fail(ErrorKind::OutOfRange, "try");
      is(t.excReg, SC::Exc);
      // kNoReg marks an entry without an action register, so the class test applies only when one
      // is given.
      if (t.actReg != kNoReg) is(t.actReg, SC::Int);
    }
    // checkInstr returns the last word it covered and the loop steps past it. A call at pc 10 with
    // five arguments has two ARGS words, so 12 comes back and checking goes on at 13.
    for (std::size_t pc = 0; pc < r.code.size(); ++pc) pc = checkInstr(pc);
    r_ = nullptr;
  }

  // Returns the index of the instruction's last word.
  std::size_t checkInstr(std::size_t pc) {
    // Each case states the classes its operands must have. An opcode added to the instruction set
    // needs a case here, otherwise the default rejects every module that uses it.
    const Instr& I = r_->code[pc];
    const std::size_t nk = m_.kints.size();
    switch (I.op) {
      case OP_NOP: case OP_ARGS: case OP_TARGET: case OP_EXC_LAST: break;
      case OP_JMP: jump(I.x); break;
      case OP_JT: case OP_JF: is(I.b, SC::Int); jump(I.x); break;
      case OP_JEQ_I: case OP_JNE_I: case OP_JLT_I: case OP_JLE_I: case OP_JGT_I: case OP_JGE_I:
        is(I.b, SC::Int); is(I.c, SC::Int); jump(I.x); break;
      // The difference between the two pairs of loop opcodes is where the constant index sits:
      // here it is b, while the B forms take a register in b and the constant in c.
      case OP_FORNEXT: case OP_FORPREV: is(I.a, SC::Int); idx(I.b, nk); jump(I.x); break;
      case OP_FORNEXTB: case OP_FORPREVB: is(I.a, SC::Int); is(I.b, SC::Int); idx(I.c, nk); jump(I.x); break;
      case OP_LOADI: is(I.a, SC::Int); break;
      case OP_LOADK_I: is(I.a, SC::Int); idx(I.x, nk); break;
      case OP_LOADK_F: is(I.a, SC::F64); idx(I.x, m_.kflts.size()); break;
      case OP_LOADK_E: is(I.a, SC::F80); idx(I.x, m_.kflts.size()); break;
      case OP_LOADK_S: is(I.a, SC::Str); idx(I.x, m_.kstrs.size()); break;
      case OP_LOADK_T: is(I.a, SC::Set); idx(I.x, m_.ksets.size()); break;
      case OP_MOV_I: is(I.a, SC::Int); is(I.b, SC::Int); break;
      case OP_MOV_F: is(I.a, SC::F64); is(I.b, SC::F64); break;
      case OP_MOV_E: is(I.a, SC::F80); is(I.b, SC::F80); break;
      case OP_MOV_S: is(I.a, SC::Str); is(I.b, SC::Str); break;
      // Works for any class as long as both registers are interchangeable, but host variables have
      // opcodes of their own and are refused. Testing a is enough, since want has made both
      // classes equal.
      case OP_MOV:
        want(reg(I.a), reg(I.b));
        if (sc_(reg(I.a)) == SC::HostStr || sc_(reg(I.a)) == SC::HostObj) fail(ErrorKind::InvalidOpcodeParameter, "host");
        break;
      case OP_CLEAR: {
        SC sc = sc_(reg(I.a));
        if (sc == SC::HostStr || sc == SC::HostObj) fail(ErrorKind::InvalidOpcodeParameter, "host");
        break;
      }
      case OP_GETG: case OP_SETG: global(I.x, I.a, false); break;
      case OP_GETH_S: case OP_SETH_S: case OP_APPH_S: global(I.x, I.a, true); break;
      case OP_GETH_O: case OP_SETH_O: global(I.x, I.a, true, true); break;
      case OP_IS_O: is(I.a, SC::Int); is(I.b, SC::Obj); idx(I.x, m_.kstrs.size()); break;
      case OP_AS_O: is(I.a, SC::Obj); is(I.b, SC::Obj); idx(I.x, m_.kstrs.size()); break;
      case OP_ADD_I32: case OP_SUB_I32: case OP_MUL_I32: case OP_ADD_I64: case OP_SUB_I64: case OP_MUL_I64:
      case OP_DIV_I: case OP_MOD_I: case OP_AND_I: case OP_OR_I: case OP_XOR_I: case OP_SHL_I: case OP_SHR_I:
      case OP_EQ_I: case OP_NE_I: case OP_LT_I: case OP_LE_I: case OP_GT_I: case OP_GE_I:
      case OP_MUL_CUR: case OP_DIV_CUR:
        is(I.a, SC::Int); is(I.b, SC::Int); is(I.c, SC::Int); break;
      case OP_ADDI_I32: case OP_ADDI_I64: case OP_NOT_I: case OP_NEG_I: case OP_NOT_B: case OP_I2CUR:
        is(I.a, SC::Int); is(I.b, SC::Int); break;
      // x selects the integer kind to narrow to, so it is bounded by the number of kinds and not
      // by a table of the module.
      case OP_NARROW: is(I.a, SC::Int); is(I.b, SC::Int); idx(I.x, kIntKindCount); break;
      case OP_ADD_F: case OP_SUB_F: case OP_MUL_F: case OP_DIV_F:
        is(I.a, SC::F64); is(I.b, SC::F64); is(I.c, SC::F64); break;
      case OP_NEG_F: case OP_F2S: is(I.a, SC::F64); is(I.b, SC::F64); break;
      case OP_EQ_F: case OP_NE_F: case OP_LT_F: case OP_LE_F: case OP_GT_F: case OP_GE_F:
        is(I.a, SC::Int); is(I.b, SC::F64); is(I.c, SC::F64); break;
      case OP_ADD_E: case OP_SUB_E: case OP_MUL_E: case OP_DIV_E:
        is(I.a, SC::F80); is(I.b, SC::F80); is(I.c, SC::F80); break;
      case OP_NEG_E: is(I.a, SC::F80); is(I.b, SC::F80); break;
      case OP_EQ_E: case OP_NE_E: case OP_LT_E: case OP_LE_E: case OP_GT_E: case OP_GE_E:
        is(I.a, SC::Int); is(I.b, SC::F80); is(I.c, SC::F80); break;
      case OP_I2F: is(I.a, SC::F64); is(I.b, SC::Int); break;
      case OP_I2E: case OP_CUR2E: is(I.a, SC::F80); is(I.b, SC::Int); break;
      case OP_F2E: is(I.a, SC::F80); is(I.b, SC::F64); break;
      case OP_E2F: case OP_E2S: is(I.a, SC::F64); is(I.b, SC::F80); break;
      case OP_E2CUR: case OP_TRUNC_E: case OP_ROUND_E: is(I.a, SC::Int); is(I.b, SC::F80); break;
      case OP_CAT_S: is(I.a, SC::Str); is(I.b, SC::Str); is(I.c, SC::Str); break;
      // The string to change is given by reference in a, so the opcode alters it in place; the
      // other in-place string opcodes follow the same pattern.
      case OP_APP_S: if (sc_(refElem(I.a)) != SC::Str) fail(ErrorKind::TypeMismatch, ""); is(I.b, SC::Str); break;
      case OP_APPC_S: if (sc_(refElem(I.a)) != SC::Str) fail(ErrorKind::TypeMismatch, ""); is(I.b, SC::Int); break;
      case OP_C2S: is(I.a, SC::Str); is(I.b, SC::Int); break;
      case OP_LEN_S: is(I.a, SC::Int); is(I.b, SC::Str); break;
      case OP_SGET: is(I.a, SC::Int); is(I.b, SC::Str); is(I.c, SC::Int); break;
      case OP_SSET: if (sc_(refElem(I.a)) != SC::Str) fail(ErrorKind::TypeMismatch, ""); is(I.b, SC::Int); is(I.c, SC::Int); break;
      case OP_EQ_S: case OP_NE_S: case OP_LT_S: case OP_LE_S: case OP_GT_S: case OP_GE_S:
        is(I.a, SC::Int); is(I.b, SC::Str); is(I.c, SC::Str); break;
      case OP_COPY_S:
        is(I.a, SC::Str); is(I.b, SC::Str); is(I.c, SC::Int);
        // This opcode needs a fourth register, which is carried in x. The range is tested before
        // the cast to 16 bits, because the cast alone would turn 65537 into register 1.
        if (I.x < 0 || I.x >= static_cast<std::int32_t>(kNoReg)) fail(ErrorKind::InvalidOpcodeParameter, "register");
        is(static_cast<std::uint16_t>(I.x), SC::Int);
        break;
      case OP_POS_S: is(I.a, SC::Int); is(I.b, SC::Str); is(I.c, SC::Str); break;
      case OP_DEL_S: if (sc_(refElem(I.a)) != SC::Str) fail(ErrorKind::TypeMismatch, ""); is(I.b, SC::Int); is(I.c, SC::Int); break;
      // The operands are turned round here: a is the string to insert and b the reference to the
      // one that is changed.
      case OP_INS_S: is(I.a, SC::Str); if (sc_(refElem(I.b)) != SC::Str) fail(ErrorKind::TypeMismatch, ""); is(I.c, SC::Int); break;
      case OP_SETLEN_S: if (sc_(refElem(I.a)) != SC::Str) fail(ErrorKind::TypeMismatch, ""); is(I.b, SC::Int); break;
      case OP_W2S: is(I.a, SC::Str); is(I.b, SC::WStr); break;
      case OP_S2W: is(I.a, SC::WStr); is(I.b, SC::Str); break;
      case OP_CAT_W: is(I.a, SC::WStr); is(I.b, SC::WStr); is(I.c, SC::WStr); break;
      case OP_LEN_W: is(I.a, SC::Int); is(I.b, SC::WStr); break;
      case OP_WSGET: is(I.a, SC::Int); is(I.b, SC::WStr); is(I.c, SC::Int); break;
      case OP_WSSET: if (sc_(refElem(I.a)) != SC::WStr) fail(ErrorKind::TypeMismatch, ""); is(I.b, SC::Int); is(I.c, SC::Int); break;
      case OP_WC2W: is(I.a, SC::WStr); is(I.b, SC::Int); break;
      case OP_EQ_W: case OP_NE_W: case OP_LT_W: case OP_LE_W: case OP_GT_W: case OP_GE_W:
        is(I.a, SC::Int); is(I.b, SC::WStr); is(I.c, SC::WStr); break;
      case OP_SET_INCL: case OP_SET_EXCL: is(I.a, SC::Set); is(I.b, SC::Int); break;
      case OP_SET_RANGE: is(I.a, SC::Set); is(I.b, SC::Int); is(I.c, SC::Int); break;
      case OP_SET_IN: is(I.a, SC::Int); is(I.b, SC::Int); is(I.c, SC::Set); break;
      case OP_SET_ADD: case OP_SET_SUB: case OP_SET_MUL: is(I.a, SC::Set); is(I.b, SC::Set); is(I.c, SC::Set); break;
      case OP_SET_EQ: case OP_SET_NE: case OP_SET_LE: case OP_SET_GE: is(I.a, SC::Int); is(I.b, SC::Set); is(I.c, SC::Set); break;
      case OP_REF_L: want(refElem(I.a), reg(I.b)); if (m_.types[reg(I.a)].elem != reg(I.b) && !same(m_.types[reg(I.a)].elem, reg(I.b))) fail(ErrorKind::TypeMismatch, ""); break;
      // Lets a reference point at a plain global. Host variables are excluded, so they are reached
      // only through the opcodes made for them.
      case OP_REF_G: {
        std::uint32_t e = refElem(I.a);
        idx(I.x, m_.nglobals);
        std::uint32_t gt = m_.routines[m_.mainRoutine].regTypes[static_cast<std::size_t>(I.x)];
        if (sc_(gt) == SC::HostStr || sc_(gt) == SC::HostObj) fail(ErrorKind::InvalidOpcodeParameter, "host");
        want(e, gt);
        break;
      }
      // Loads through the reference in b, while the store below writes through the one in a; in
      // both, the value register has to match the type pointed to.
      case OP_LDR: want(reg(I.a), refElem(I.b)); break;
      case OP_STR: want(reg(I.b), refElem(I.a)); break;
      case OP_LDR_I: is(I.a, SC::Int); if (sc_(refElem(I.b)) != SC::Int) fail(ErrorKind::TypeMismatch, ""); break;
      case OP_STR_I: is(I.b, SC::Int); if (sc_(refElem(I.a)) != SC::Int) fail(ErrorKind::TypeMismatch, ""); break;
      // Turns a reference to a record into a reference to one of its fields: the type a points to
      // must match the type of field c.
      case OP_REF_FLD: want(refElem(I.a), field(refElem(I.b), I.c)); break;
      // Only the class of the index is checked, as its value is known at run time only.
      case OP_REF_IDX: want(refElem(I.a), elemOf(refElem(I.b), SC::SArr)); is(I.c, SC::Int); break;
      // Here b holds the dynamic array itself, whereas the static form above takes a reference to
      // the array.
      case OP_REF_DIDX: want(refElem(I.a), elemOf(reg(I.b), SC::DArr)); is(I.c, SC::Int); break;
      case OP_GETF: want(reg(I.a), field(reg(I.b), I.c)); break;
      case OP_SETF: want(reg(I.b), field(reg(I.a), I.c)); break;
      case OP_GETA: want(reg(I.a), elemOf(reg(I.b), SC::SArr)); is(I.c, SC::Int); break;
      case OP_SETA: want(reg(I.b), elemOf(reg(I.a), SC::SArr)); is(I.c, SC::Int); break;
      case OP_GETD: want(reg(I.a), elemOf(reg(I.b), SC::DArr)); is(I.c, SC::Int); break;
      case OP_SETD: want(reg(I.b), elemOf(reg(I.a), SC::DArr)); is(I.c, SC::Int); break;
      case OP_GETD_I:
        is(I.a, SC::Int); if (sc_(elemOf(reg(I.b), SC::DArr)) != SC::Int) fail(ErrorKind::TypeMismatch, "");
        is(I.c, SC::Int); break;
      case OP_SETD_I:
        is(I.b, SC::Int); if (sc_(elemOf(reg(I.a), SC::DArr)) != SC::Int) fail(ErrorKind::TypeMismatch, "");
        is(I.c, SC::Int); break;
      case OP_DLEN: is(I.a, SC::Int); is(I.b, SC::DArr); break;
      // As in OP_COPY_S, x carries a fourth register and is tested before it is narrowed.
      case OP_DCOPY:
        want(reg(I.a), reg(I.b)); is(I.a, SC::DArr); is(I.c, SC::Int);
        if (I.x < 0 || I.x >= static_cast<std::int32_t>(kNoReg)) fail(ErrorKind::InvalidOpcodeParameter, "register");
        is(static_cast<std::uint16_t>(I.x), SC::Int);
        break;
      case OP_DSETLEN: if (sc_(refElem(I.a)) != SC::DArr) fail(ErrorKind::TypeMismatch, ""); is(I.b, SC::Int); break;
      case OP_CALL: {
        idx(I.x, m_.routines.size());
        // The main routine cannot be called, neither here nor through a value made by OP_LOADP.
        if (static_cast<std::uint32_t>(I.x) == m_.mainRoutine) fail(ErrorKind::OutOfProcRange, "");
        const VmRoutine& callee = m_.routines[static_cast<std::size_t>(I.x)];
        if (I.c != callee.nparams) fail(ErrorKind::InvalidOpcodeParameter, "argument count");
        std::uint32_t pb = callee.hasResult ? 1u : 0u;
        // The callee may come later in the list and not have had its own check yet, so its
        // parameter range is tested before it is used.
        if (pb + callee.nparams > callee.regTypes.size()) fail(ErrorKind::InvalidOpcodeParameter, "parameters");
        for (std::uint32_t i = 0; i < I.c; ++i) {
          std::uint32_t pt = callee.regTypes[pb + i];
          if (pt >= m_.types.size()) fail(ErrorKind::InvalidType, "");
          // References match only by the same type index, so a by-reference argument must have
          // exactly the parameter's type entry.
          std::uint32_t at = reg(argReg(pc, i));
          if (!same(at, pt) || (sc_(pt) == SC::Ref && m_.types[at].elem != m_.types[pt].elem &&
                                !same(m_.types[at].elem, m_.types[pt].elem)))
            fail(ErrorKind::TypeMismatch, "argument");
          if (sc_(pt) == SC::Ref && !same(m_.types[at].elem, m_.types[pt].elem)) fail(ErrorKind::TypeMismatch, "argument");
        }
        // kNoReg in a discards the result, which is allowed for functions too; asking for a result
        // from a procedure fails.
        if (I.a != kNoReg) {
          if (!callee.hasResult || callee.regTypes.empty() || callee.regTypes[0] >= m_.types.size())
            fail(ErrorKind::InvalidOpcodeParameter, "result");
          want(reg(I.a), callee.regTypes[0]);
        }
        // The argument count is divided by three and rounded up: none needs no word, three need
        // one and four need two.
        return pc + (I.c + 2u) / 3u;
      }
      case OP_CALLH: {
        idx(I.x, m_.imports.size());
        const ImportDecl& d = m_.imports[static_cast<std::size_t>(I.x)];
        if (I.c != d.params.size()) fail(ErrorKind::InvalidOpcodeParameter, "argument count");
        for (std::uint32_t i = 0; i < I.c; ++i) {
          std::uint16_t ar = argReg(pc, i);
          // An import states the type of the value even when it is passed by reference, so the
          // register must then hold a reference to that type. The type index is valid because run
          // has checked all imports.
          if (d.params[i].byRef) want(refElem(ar), d.params[i].type);
          else want(reg(ar), d.params[i].type);
        }
        if (I.a != kNoReg) {
          if (!d.hasResult) fail(ErrorKind::InvalidOpcodeParameter, "result");
          want(reg(I.a), d.resultType);
        }
        return pc + (I.c + 2u) / 3u;
      }
      case OP_LATE_GET: case OP_LATE_PUT: case OP_LATE_CALL: {
        // a: result (none for a write), b: the object, c: arguments (a
        // write's value last), x: the member's name; every one a Variant.
        idx(I.x, m_.kstrs.size());
        if (m_.kstrs[static_cast<std::size_t>(I.x)].empty()) fail(ErrorKind::InvalidOpcodeParameter, "member name");
        is(I.b, SC::Var);
        // A write needs at least one argument, since its last one is the value to store.
        if (I.c > kMaxLateArgs || (I.op == OP_LATE_PUT && I.c == 0)) fail(ErrorKind::InvalidOpcodeParameter, "argument count");
        for (std::uint32_t i = 0; i < I.c; ++i) is(argReg(pc, i), SC::Var);
        if (I.a != kNoReg) {
          if (I.op == OP_LATE_PUT) fail(ErrorKind::InvalidOpcodeParameter, "result");
          is(I.a, SC::Var);
        }
        return pc + (I.c + 2u) / 3u;
      }
      case OP_CALLP: {
        is(I.b, SC::Proc);
        // The callee is a run-time value here, so there is no signature to compare with; the check
        // covers that the argument and result registers exist.
        for (std::uint32_t i = 0; i < I.c; ++i) reg(argReg(pc, i));
        if (I.a != kNoReg) reg(I.a);
        return pc + (I.c + 2u) / 3u;
      }
      case OP_LOADP:
        is(I.a, SC::Proc);
        idx(I.x, m_.routines.size());
        if (static_cast<std::uint32_t>(I.x) == m_.mainRoutine) fail(ErrorKind::OutOfProcRange, "");
        break;
      case OP_RET: break;
      case OP_RAISE: is(I.b, SC::Int); is(I.c, SC::Str); break;
      case OP_RERAISE: case OP_EXC_SAVE: case OP_EXC_RESTORE: is(I.a, SC::Exc); break;
      case OP_ENDFIN:
        is(I.a, SC::Int);
        is(I.b, SC::Exc);
        // c counts the TARGET words behind the instruction. Each holds one jump target in x, so
        // unlike arguments they are not packed, and the instruction ends at pc + c.
        for (std::uint32_t i = 0; i < I.c; ++i) {
          std::size_t w = pc + 1 + i;
          if (w >= r_->code.size() || r_->code[w].op != OP_TARGET) fail(ErrorKind::InvalidOpcodeParameter, "targets");
          jump(r_->code[w].x);
        }
        return pc + I.c;
      case OP_EXC_TYPE: is(I.a, SC::Int); break;
      case OP_EXC_PARAM: is(I.a, SC::Str); break;
      case OP_V_FROM_I: case OP_V_FROM_CUR: is(I.a, SC::Var); is(I.b, SC::Int); break;
      case OP_V_FROM_F: is(I.a, SC::Var); is(I.b, SC::F64); break;
      case OP_V_FROM_E: is(I.a, SC::Var); is(I.b, SC::F80); break;
      case OP_V_FROM_S: is(I.a, SC::Var); is(I.b, SC::Str); break;
      case OP_V_FROM_W: is(I.a, SC::Var); is(I.b, SC::WStr); break;
      case OP_V_TO_I: case OP_V_TO_B: case OP_V_TO_CUR: case OP_V_TYPE: is(I.a, SC::Int); is(I.b, SC::Var); break;
      case OP_V_TO_F: is(I.a, SC::F64); is(I.b, SC::Var); break;
      case OP_V_TO_E: is(I.a, SC::F80); is(I.b, SC::Var); break;
      case OP_V_TO_S: is(I.a, SC::Str); is(I.b, SC::Var); break;
      case OP_V_TO_W: is(I.a, SC::WStr); is(I.b, SC::Var); break;
      case OP_V_ADD: case OP_V_SUB: case OP_V_MUL: case OP_V_DIV: case OP_V_IDIV: case OP_V_MOD:
      case OP_V_AND: case OP_V_OR: case OP_V_XOR:
        is(I.a, SC::Var); is(I.b, SC::Var); is(I.c, SC::Var); break;
      case OP_V_NEG: case OP_V_NOT: is(I.a, SC::Var); is(I.b, SC::Var); break;
      case OP_V_EQ: case OP_V_NE: case OP_V_LT: case OP_V_LE: case OP_V_GT: case OP_V_GE:
        is(I.a, SC::Int); is(I.b, SC::Var); is(I.c, SC::Var); break;
      case OP_EQ_P: case OP_NE_P: {
        // x tells what is compared, 0 for objects and 1 for routine values, and both operands must
        // be of that class.
        SC sc = I.x == 0 ? SC::Obj : SC::Proc;
        if (I.x != 0 && I.x != 1) fail(ErrorKind::InvalidOpcodeParameter, "");
        is(I.a, SC::Int); is(I.b, sc); is(I.c, sc);
        break;
      }
      case OP_CHKOBJ: is(I.a, SC::Obj); break;
      // These two read a host string in place through its global number in x, without copying it
      // into a register first.
      case OP_LENH_S: hostString(I.x); is(I.a, SC::Int); break;
      case OP_SGETH_S: hostString(I.x); is(I.a, SC::Int); is(I.c, SC::Int); break;
      default: fail(ErrorKind::InvalidOpcode, "");
    }
    return pc;
  }
};

}  // namespace

// Changes nothing in the module and does not link it. Only ParseError is caught, so an allocation
// failure here passes on to the caller.
bool verifyModule(const Module& module, std::string* error) {
  try {
    Verifier(module).run();
    return true;
  } catch (ParseError& e) {
    if (error) *error = errorKindText(e.kind, e.detail);
    return false;
  }
}

std::shared_ptr<Module> readImage(std::string_view bytes, std::string* error) {
  try {
    // The size test comes first, so that the comparison and the substr below stay inside the
    // input.
    if (bytes.size() < kImageHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0)
      throw ParseError{ErrorKind::InvalidHeader, ""};
    Reader h(bytes.substr(4, kImageHeaderSize - 4));
    std::uint16_t version = h.u16();
    // Skips the field that writeImage sets to zero; its value is not checked.
    h.u16();
    std::uint32_t total = h.u32();
    std::uint32_t sum = h.u32();
    // The version is judged before the lengths and the checksum, so an image of another version is
    // reported as such.
    if (version != kImageVersion) throw ParseError{ErrorKind::VersionError, ""};
    if (total < kImageHeaderSize) throw ParseError{ErrorKind::InvalidHeader, ""};
    // More bytes than the total are accepted and ignored, as the body is cut to the stated length.
    if (total > bytes.size()) throw ParseError{ErrorKind::UnexpectedEof, ""};
    std::string_view body = bytes.substr(kImageHeaderSize, total - kImageHeaderSize);
    if (imageChecksum(body) != sum) throw ParseError{ErrorKind::InvalidHeader, "checksum"};
    auto m = std::make_shared<Module>();
    Reader r(body);
    parseSections(r, *m);
    Verifier(*m).run();
    // Comes after the verifier, so linking only sees a module whose indexes and operand classes
    // have been checked. The module holds copies of all names and strings, so the caller may
    // release the bytes afterwards.
    m->link();
    return m;
  } catch (ParseError& e) {
    if (error) *error = errorKindText(e.kind, e.detail);
    return nullptr;
  } catch (std::bad_alloc&) {
    // The counts are bounded by the input, but the objects built from them can be larger than
    // their stored form, so memory can still run out and is reported like any other failure.
    if (error) *error = errorKindText(ErrorKind::OutOfMemory, "");
    return nullptr;
  } catch (std::length_error&) {
    if (error) *error = errorKindText(ErrorKind::OutOfMemory, "");
    return nullptr;
  } catch (VmError& e) {
    if (error) *error = errorKindText(e.kind, e.param);
    return nullptr;
  }
}

}  // namespace quorvix::script
