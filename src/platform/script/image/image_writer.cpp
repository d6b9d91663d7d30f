// Writing a module as image bytes (layout in image.h).
#include <cstring>

#include "platform/script/image/image.h"
#include "platform/script/image/image_format.h"

namespace quorvix::script {

namespace {

using namespace image_detail;

// Collects the image bytes in out. Integers are written lowest byte first by shifting, so the
// result does not depend on the byte order of the machine: u16 of 0x1234 gives 34 12.
class Writer {
public:
  std::string out;
  void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
  void u16(std::uint16_t v) { for (int i = 0; i < 2; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i))); }
  void u32(std::uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i))); }
  void u64(std::uint64_t v) { for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i))); }
  // The length goes first as 32 bits, so zero bytes inside the string survive.
  void str(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out += s;
  }
  void ext(long double v) {
    unsigned char b[16] = {};
    // An x86 long double has 10 bytes of value, and the rest of its storage is padding with no
    // fixed content; copying only the 10 keeps equal modules from giving different images.
    std::memcpy(b, &v, 10);
    out.append(reinterpret_cast<const char*>(b), 10);
  }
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

// 32-bit FNV-1a: each byte is xored in and the product wraps modulo 2^32. An empty body gives the
// start value.
std::uint32_t imageChecksum(std::string_view body) {
  std::uint32_t h = 2166136261u;
  for (char c : body) {
    // Without the cast a char of 0x80 or above could be negative and change the upper bits of h as
    // well.
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// Builds the sections first and the header last, because the header holds the total size and the
// checksum of the finished body.
std::string writeImage(const Module& m) {
  Writer body;
  // Each section is filled in a Writer of its own, since its length stands before its contents and
  // is unknown until they are complete.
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
      // Packs two flags into one byte, the result in bit 0 and the receiver in bit 1, so an import
      // with both gives 3.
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
  head.u16(kImageVersion);
  head.u16(0);
  // The header written here is 4 + 2 + 2 + 4 + 4 = 16 bytes, and kImageHeaderSize has to match for
  // this total to equal the length of the returned string.
  head.u32(static_cast<std::uint32_t>(kImageHeaderSize + body.out.size()));
  head.u32(imageChecksum(body.out));
  return head.out + body.out;
}

}  // namespace quorvix::script
