// Reading image bytes back into a module; the verifier checks it before
// it is linked.
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/script/compiler/lexer.h"
#include "platform/script/image/image.h"
#include "platform/script/image/image_format.h"

namespace quorvix::script {

namespace {

using namespace image_detail;

// Little-endian cursor over bytes it does not own, so the viewed storage must outlive it. Each
// read checks its size first and throws ParseError UnexpectedEof when too few bytes remain, which
// lets the parsing code below run without bounds checks of its own. p_ never passes the end of d_.
class Reader {
public:
  Reader(std::string_view d) : d_(d) {}
  std::size_t left() const { return d_.size() - p_; }
  bool done() const { return p_ == d_.size(); }
  void need(std::size_t n) {
    // Comparing with the remainder instead of computing p_ + n means a huge n cannot wrap around
    // and pass.
    if (left() < n) throw ParseError{ErrorKind::UnexpectedEof, ""};
  }
  std::uint8_t u8() {
    need(1);
    return static_cast<std::uint8_t>(d_[p_++]);
  }
  std::uint16_t u16() {
    need(2);
    std::uint16_t v = 0;
    // The cast to uint8_t comes first because char may be signed, and a byte such as 0x80 would
    // otherwise sign-extend into the high bits. Bytes 34 12 give 0x1234.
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
    // Each byte is widened before the shift, since shifting an int by 32 or more is undefined.
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(d_[p_++])) << (8 * i);
    return v;
  }
  std::string str() {
    std::uint32_t n = u32();
    // Checked before the copy, so a corrupt length fails here; substr alone would quietly return a
    // shorter string.
    need(n);
    std::string s(d_.substr(p_, n));
    p_ += n;
    return s;
  }
  long double ext() {
    need(10);
    long double v = 0;
    // The image holds 10 bytes per value, while a long double usually occupies more. The zeroed
    // buffer gives the remaining padding bytes a fixed value.
    unsigned char b[sizeof(long double)] = {};
    std::memcpy(b, d_.data() + p_, 10);
    std::memcpy(&v, b, sizeof v);
    p_ += 10;
    return v;
  }
  // An element count, bounded by the bytes left (each element takes at least `min`).
  std::uint32_t count(std::size_t min = 1) {
    std::uint32_t n = u32();
    // The product is taken in 64 bits: a count of 0x40000000 with min 4 would wrap to 0 in 32 bits
    // and pass. Callers resize vectors right after this, so the bound keeps a small image from
    // requesting a huge allocation.
    if (static_cast<std::uint64_t>(n) * min > left()) throw ParseError{ErrorKind::UnexpectedEof, ""};
    return n;
  }

private:
  std::string_view d_;
  std::size_t p_ = 0;
};

void readTypes(Reader& r, Module& m) {
  // 23 covers three kind bytes, elem, low, count and the field count (3 + 4 + 8 + 4 + 4). The name
  // adds at least 4 more, which is fine because min only has to be a lower bound.
  std::uint32_t n = r.count(23);
  m.types.resize(n);
  for (TypeDesc& t : m.types) {
    std::uint8_t sc = r.u8(), ik = r.u8(), fk = r.u8();
    // The raw bytes are range-checked before they become enum values.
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

// Fills m from the sections, which may come in any order, but each of the six tags must appear
// exactly once, even if its lists are empty.
void parseSections(Reader& body, Module& m) {
  bool seen[7] = {};
  while (!body.done()) {
    std::uint8_t tag = body.u8();
    std::uint32_t len = body.u32();
    body.need(len);
    // The range test must precede seen[tag], as a tag above 6 would index past the array. Slot 0
    // stays unused.
    if (tag < 1 || tag > 6 || seen[tag]) throw ParseError{ErrorKind::InvalidHeader, "bad section"};
    seen[tag] = true;
    std::string_view bytes;
    {
      // Re-read the section through its own bounded reader.
      std::string tmp;
      // need(len) has already passed, so this reservation is no larger than the image itself.
      tmp.reserve(len);
      for (std::uint32_t i = 0; i < len; ++i) tmp.push_back(static_cast<char>(body.u8()));
      // r views tmp, so tmp has to live until the switch is done. A count or string inside the
      // section cannot reach into the next one.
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
          n = r.count(32);
          m.ksets.resize(n);
          for (auto& v : m.ksets)
            for (auto& b : v.bits) b = r.u64();
          break;
        }
        case kGlobals: {
          m.nglobals = r.u32();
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
          // The routine count precedes mainRoutine in the bytes, so these two reads cannot be
          // swapped.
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
            // An instruction takes 12 bytes: four u16 fields and a 32-bit x.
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
          std::uint32_t n = r.count(14);
          m.imports.resize(n);
          for (ImportDecl& d : m.imports) {
            d.name = r.str();
            std::uint8_t flags = r.u8();
            // Only bits 0 and 1 are defined. A value of 2 means a receiver and no result; 4 or
            // more is rejected.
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
      // A section must be used up exactly; leftover bytes mean its length and its contents
      // disagree.
      if (!r.done()) throw ParseError{ErrorKind::InvalidHeader, "section length"};
      (void)bytes;
    }
  }
  for (int t = 1; t <= 6; ++t)
    if (!seen[t]) throw ParseError{ErrorKind::InvalidHeader, "missing section"};
}

}  // namespace

// Checks the header, then the checksum, then parses, verifies and links. Failures inside are
// thrown and turned into error text here, so the caller gets either a finished module or null, and
// a half-filled one is released. error may be null.
std::shared_ptr<Module> readImage(std::string_view bytes, std::string* error) {
  try {
    if (bytes.size() < kImageHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0)
      throw ParseError{ErrorKind::InvalidHeader, ""};
    // Starts after the magic and covers the other 12 header bytes, which the four reads below
    // consume in order.
    Reader h(bytes.substr(4, kImageHeaderSize - 4));
    std::uint16_t version = h.u16();
    // Flags are read only to step over them; their value is not checked.
    h.u16();
    std::uint32_t total = h.u32();
    std::uint32_t sum = h.u32();
    // Tested before the length and checksum, so an image of another format version is reported as
    // such.
    if (version != kImageVersion) throw ParseError{ErrorKind::VersionError, ""};
    // Without this, a total of 10 would make the subtraction below wrap to a huge length. A total
    // of exactly 16 passes with an empty body and then fails for its missing sections.
    if (total < kImageHeaderSize) throw ParseError{ErrorKind::InvalidHeader, ""};
    if (total > bytes.size()) throw ParseError{ErrorKind::UnexpectedEof, ""};
    std::string_view body = bytes.substr(kImageHeaderSize, total - kImageHeaderSize);
    if (imageChecksum(body) != sum) throw ParseError{ErrorKind::InvalidHeader, "checksum"};
    auto m = std::make_shared<Module>();
    Reader r(body);
    parseSections(r, *m);
    // Has to run before link(), so that linking only sees a module whose contents passed the
    // checks.
    verifyOrThrow(*m);
    m->link();
    return m;
  } catch (ParseError& e) {
    if (error) *error = errorKindText(e.kind, e.detail);
    return nullptr;
  } catch (std::bad_alloc&) {
    if (error) *error = errorKindText(ErrorKind::OutOfMemory, "");
    return nullptr;
  } catch (std::length_error&) {
    // A vector or string asked for more than its maximum size throws length_error, reported the
    // same way as a failed allocation.
    if (error) *error = errorKindText(ErrorKind::OutOfMemory, "");
    return nullptr;
  } catch (VmError& e) {
    if (error) *error = errorKindText(e.kind, e.param);
    return nullptr;
  }
}

}  // namespace quorvix::script
