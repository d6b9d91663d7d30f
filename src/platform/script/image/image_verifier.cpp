// The image verifier: proves every index, register, jump target and
// operand class of a module before the VM runs it (the VM trusts them).
#include <limits>

#include "platform/script/image/image.h"
#include "platform/script/image/image_format.h"

namespace quorvix::script {

namespace {

using namespace image_detail;


// Largest aggregate, in slots, that one register may hold (and all of a
// frame's aggregates together), so a hostile image cannot ask for gigabytes.
constexpr std::uint64_t kMaxTypeSlots = std::uint64_t{1} << 20;
// Caps the sum of slotsOf over all registers of one routine: four registers of the largest type (4
// * 2^20) just fit, and one further register of any type is refused.
constexpr std::uint64_t kMaxFrameSlots = std::uint64_t{1} << 22;

// Walks a module from its tables down to its code and stops at the first fault by throwing
// ParseError. Each stage may index without tests what an earlier stage has proved, so the order in
// run matters; sc_, globalType and slotsOf have no bounds checks of their own. One instance serves
// one module, with r_ as the only state that changes.
class Verifier {
public:
  explicit Verifier(const Module& m) : m_(m) {}

  void run() {
    checkTypes();
    if (m_.routines.empty() || m_.mainRoutine >= m_.routines.size()) fail(ErrorKind::NoMainProc, "");
    // Done for all routines before a body is checked, because a call reads its callee's register
    // types and a global access reads main's. At this point r_ is still null, so the message names
    // no routine.
    for (const VmRoutine& r : m_.routines)
      for (std::uint32_t t : r.regTypes)
        if (t >= m_.types.size()) fail(ErrorKind::InvalidType, "register type");
    const VmRoutine& main = m_.routines[m_.mainRoutine];
    // Main is refused if it has a result or parameters; a Routine operand may not name it either,
    // so no OP_CALL can supply arguments to it.
    if (main.hasResult || main.nparams != 0) fail(ErrorKind::NoMainProc, "");
    // Globals are the first nglobals registers of main's frame, so this test is what lets
    // globalType take any x from 0 up to nglobals - 1.
    if (m_.nglobals > main.regTypes.size()) fail(ErrorKind::OutOfGlobalVarsRange, "");
    for (const HostVarDecl& h : m_.hostVars) {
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
      // A receiver is passed as the first parameter, an object by value; an import with a receiver
      // and no parameters is caught before params[0] is read.
      if (d.receiver && (d.params.empty() || d.params[0].sc != SC::Obj || d.params[0].byRef))
        fail(ErrorKind::InvalidType, "import receiver");
      for (const ImportParam& p : d.params) {
        if (p.type >= m_.types.size() || sc_(p.type) != p.sc || noValue(p.sc)) fail(ErrorKind::InvalidType, "import");
      }
      if (d.hasResult && (d.resultType >= m_.types.size() || sc_(d.resultType) != d.resultSc || noValue(d.resultSc)))
        fail(ErrorKind::InvalidType, "import");
    }
    for (std::size_t i = 0; i < m_.routines.size(); ++i) checkRoutine(m_.routines[i], i == m_.mainRoutine);
  }

private:
  const Module& m_;
  const VmRoutine* r_ = nullptr;

  // Builds the detail text from the fault and, while a routine is being checked, its name: "jump"
  // in routine Foo gives "jump in Foo", and an empty text gives "in Foo".
  [[noreturn]] void fail(ErrorKind k, const std::string& what) {
    std::string d = what;
    if (r_) d += (d.empty() ? "" : " ") + std::string("in ") + r_->name;
    throw ParseError{k, d};
  }
  SC sc_(std::uint32_t t) const { return m_.types[t].sc; }
  // Classes that never hold a value of the language (not allowed as import types).
  static bool noValue(SC sc) { return sc == SC::Ref || sc == SC::Exc || sc == SC::HostStr || sc == SC::HostObj; }

  // Counts one slot for a value itself plus those of everything stored inside it. A record of an
  // Int and a static array of three Ints takes 1 + 1 + (1 + 3 * 1) = 6. Dynamic arrays and
  // references count 1 and are not followed, which also ends the recursion for types that contain
  // themselves through them.
  std::uint64_t slotsOf(std::uint32_t t, int depth) {
    if (depth > 64) fail(ErrorKind::InvalidType, "nesting");
    const TypeDesc& d = m_.types[t];
    if (d.sc == SC::Rec) {
      std::uint64_t n = 1;
      for (std::uint32_t f : d.fields) n += slotsOf(f, depth + 1);
      if (n > kMaxTypeSlots) fail(ErrorKind::InvalidType, "size");
      return n;
    }
    if (d.sc == SC::SArr) {
      // The element's size is already capped at 2^20, so with a 32-bit count the product stays
      // below 2^52 and cannot wrap before it is compared.
      std::uint64_t n = 1 + static_cast<std::uint64_t>(d.count) * slotsOf(d.elem, depth + 1);
      if (n > kMaxTypeSlots) fail(ErrorKind::InvalidType, "size");
      return n;
    }
    return 1;
  }

  // Takes two passes: the first proves element and field indexes and their order, and the second
  // can then let slotsOf recurse over every type without leaving the table or running in a circle.
  void checkTypes() {
    for (std::size_t i = 0; i < m_.types.size(); ++i) {
      const TypeDesc& t = m_.types[i];
      switch (t.sc) {
        case SC::SArr: case SC::DArr: case SC::Ref:
          // A dynamic array or a reference may name a type declared later, or itself, so it is
          // held to the table bound but not to the order rule. That rule is for static arrays and
          // records, whose contents lie inside them.
          if (t.elem >= m_.types.size()) fail(ErrorKind::InvalidType, "element");
          // Values contain only values declared before them: no cycles.
          if (t.sc == SC::SArr && t.elem >= i) fail(ErrorKind::InvalidType, "element order");
          if (t.sc != SC::Ref && noValue(sc_(t.elem))) fail(ErrorKind::InvalidType, "element");
          if (t.sc == SC::Ref && sc_(t.elem) == SC::HostStr) fail(ErrorKind::InvalidType, "reference");
          break;
        case SC::Rec:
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
    for (std::size_t i = 0; i < m_.types.size(); ++i) slotsOf(static_cast<std::uint32_t>(i), 0);
  }

  // Registers of one type can stand for each other.
  bool same(std::uint32_t a, std::uint32_t b) const {
    // Equal indexes match for every class. With different indexes only the classes listed below
    // match, by class alone; two records, arrays or references declared separately stay different
    // even if they look alike.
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

  // Gives the type index of a register of the routine in r_. kNoReg fails here too, since
  // checkRoutine keeps the register count below it, so optional operands must be tested for kNoReg
  // first.
  std::uint32_t reg(std::uint16_t r) {
    if (r >= r_->regTypes.size()) fail(ErrorKind::InvalidOpcodeParameter, "register");
    return r_->regTypes[r];
  }
  void is(std::uint16_t r, SC sc) {
    if (sc_(reg(r)) != sc) fail(ErrorKind::InvalidOpcodeParameter, "operand class");
  }
  void jump(std::int32_t x) {
    if (x < 0 || static_cast<std::size_t>(x) >= r_->code.size()) fail(ErrorKind::OutOfRange, "jump");
  }
  void idx(std::int32_t x, std::size_t n) {
    if (x < 0 || static_cast<std::size_t>(x) >= n) fail(ErrorKind::OutOfRange, "index");
  }
  std::uint32_t refElem(std::uint16_t r) {
    is(r, SC::Ref);
    return m_.types[reg(r)].elem;
  }
  // A global that must be a host binding of the given class.
  void hostGlobal(std::int32_t x, SC host) {
    idx(x, m_.nglobals);
    if (sc_(globalType(x)) != host) fail(ErrorKind::InvalidOpcodeParameter, "host variable");
  }
  const std::vector<std::uint32_t>& recFields(std::uint32_t t) {
    if (m_.types[t].sc != SC::Rec) fail(ErrorKind::InvalidOpcodeParameter, "record");
    return m_.types[t].fields;
  }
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
  // Call arguments are packed three to an OP_ARGS word after the call. For i = 4 the word is pc +
  // 1 + 4 / 3 = pc + 2 and the register is its b. The register number comes back unproved, so
  // callers hand it to reg, is or refElem.
  std::uint16_t argReg(std::size_t pc, std::uint32_t i) {
    std::size_t w = pc + 1 + i / 3;
    if (w >= r_->code.size() || r_->code[w].op != OP_ARGS) fail(ErrorKind::InvalidOpcodeParameter, "arguments");
    const Instr& a = r_->code[w];
    return i % 3 == 0 ? a.a : i % 3 == 1 ? a.b : a.c;
  }

  void checkRoutine(const VmRoutine& r, bool isMain) {
    r_ = &r;
    // A frame must stay smaller than kNoReg, or that marker would also be the number of a real
    // register.
    if (r.regTypes.size() >= kNoReg) fail(ErrorKind::OutOfStackRange, "registers");
    std::uint64_t frameSlots = 0;
    for (std::uint32_t t : r.regTypes) {
      if (t >= m_.types.size()) fail(ErrorKind::InvalidType, "register type");
      SC sc = sc_(t);
      if ((sc == SC::HostStr || sc == SC::HostObj) && !isMain) fail(ErrorKind::InvalidType, "host variable");
      frameSlots += slotsOf(t, 0);
    }
    if (frameSlots > kMaxFrameSlots) fail(ErrorKind::OutOfStackRange, "frame");
    if (isMain) {
      for (std::size_t i = m_.nglobals; i < r.regTypes.size(); ++i) {
        SC sc = sc_(r.regTypes[i]);
        if (sc == SC::HostStr || sc == SC::HostObj) fail(ErrorKind::InvalidType, "host variable");
      }
      // Host slots must be exactly the declared host variables.
      std::size_t hosts = 0;
      for (std::size_t i = 0; i < m_.nglobals; ++i) {
        SC sc = sc_(r.regTypes[i]);
        if (sc == SC::HostStr || sc == SC::HostObj) ++hosts;
      }
      if (hosts != m_.hostVars.size()) fail(ErrorKind::InvalidType, "host variable");
    }
    // Register 0 holds the result if there is one, and the parameters follow: a function of two
    // parameters uses registers 0, 1 and 2 and needs at least three. The test also makes
    // regTypes[0] readable in the result check.
    std::uint32_t pb = r.hasResult ? 1u : 0u;
    if (pb + r.nparams > r.regTypes.size()) fail(ErrorKind::InvalidOpcodeParameter, "parameters");
    if (r.hasResult && (sc_(r.regTypes[0]) == SC::Ref || noValue(sc_(r.regTypes[0]))))
      fail(ErrorKind::InvalidType, "result");
    if (r.code.empty()) fail(ErrorKind::UnexpectedEof, "code");
    // back() needs the empty test above. Requiring RET or JMP at the end keeps execution from
    // running past the last word; even OP_RET_I is not accepted there.
    const Instr& last = r.code.back();
    if (last.op != OP_RET && last.op != OP_JMP) fail(ErrorKind::UnexpectedEof, "code end");
    // An end equal to the code size passes its own test but leaves no valid handler, because the
    // handler must be at or after end and still inside the code.
    for (const TryEntry& t : r.tries) {
      // A handler inside or before its range would let a failing
      // instruction loop without a counted step (no budget could stop it).
      if (t.start > t.end || t.end > r.code.size() || t.handler >= r.code.size() || t.handler < t.end)
        fail(ErrorKind::OutOfRange, "try");
      is(t.excReg, SC::Exc);
      if (t.actReg != kNoReg) is(t.actReg, SC::Int);
    }
    // checkInstr returns the last word of the instruction, so argument and target words are not
    // checked as instructions. A call at 10 with four arguments returns 12 and the loop goes on at
    // 13.
    for (std::size_t pc = 0; pc < r.code.size(); ++pc) pc = checkInstr(pc);
    r_ = nullptr;
  }

  // Checks one operand by its shape in the opcode table; shapes that relate
  // operands to each other are checked by checkRelations.
  void operand(const Operand& o, std::int32_t v) {
    // The a, b and c operands are 16 bits wide and survive this cast. RegInX takes its number from
    // the 32-bit x, so its case tests v itself first: 65539 would otherwise pass as register 3.
    const auto r = static_cast<std::uint16_t>(v);
    switch (o.kind) {
      case OperandKind::Reg: reg(r); break;
      case OperandKind::RegOf: is(r, o.sc); break;
      case OperandKind::RefTo: if (sc_(refElem(r)) != o.sc) fail(ErrorKind::TypeMismatch, ""); break;
      case OperandKind::RefAny: refElem(r); break;
      case OperandKind::DArrOf: if (sc_(elemOf(reg(r), SC::DArr)) != o.sc) fail(ErrorKind::TypeMismatch, ""); break;
      case OperandKind::RegInX:
        if (v < 0 || v >= static_cast<std::int32_t>(kNoReg)) fail(ErrorKind::InvalidOpcodeParameter, "register");
        is(r, o.sc);
        break;
      case OperandKind::KInt: idx(v, m_.kints.size()); break;
      case OperandKind::KFlt: idx(v, m_.kflts.size()); break;
      case OperandKind::KStr: idx(v, m_.kstrs.size()); break;
      case OperandKind::KSet: idx(v, m_.ksets.size()); break;
      case OperandKind::Jump: jump(v); break;
      case OperandKind::Routine:
        idx(v, m_.routines.size());
        if (static_cast<std::uint32_t>(v) == m_.mainRoutine) fail(ErrorKind::OutOfProcRange, "");
        break;
      case OperandKind::Import: idx(v, m_.imports.size()); break;
      case OperandKind::Global: idx(v, m_.nglobals); break;
      case OperandKind::HostStr: hostGlobal(v, SC::HostStr); break;
      case OperandKind::HostObj: hostGlobal(v, SC::HostObj); break;
      case OperandKind::IntKindOf: idx(v, kIntKindCount); break;
      case OperandKind::Member:
        idx(v, m_.kstrs.size());
        if (m_.kstrs[static_cast<std::size_t>(v)].empty()) fail(ErrorKind::InvalidOpcodeParameter, "member name");
        break;
      case OperandKind::PtrKind: if (v != 0 && v != 1) fail(ErrorKind::InvalidOpcodeParameter, ""); break;
      // Checked with the operands they depend on (checkRelations), or by the
      // instruction they belong to (argument words, targets), or free.
      case OperandKind::None: case OperandKind::Result: case OperandKind::ArgReg: case OperandKind::EndTarget:
      case OperandKind::Field: case OperandKind::ArgCount: case OperandKind::TargetCount: case OperandKind::Imm:
        break;
    }
  }
  // An x naming a global or a selector decides what the registers must be:
  // it is checked before them.
  static bool checkedFirst(OperandKind k) {
    return k == OperandKind::Global || k == OperandKind::HostStr || k == OperandKind::HostObj ||
           k == OperandKind::Member || k == OperandKind::PtrKind;
  }

  // Returns the index of the instruction's last word.
  std::size_t checkInstr(std::size_t pc) {
    const Instr& I = r_->code[pc];
    const OpInfo* info = opInfo(I.op);
    if (!info) fail(ErrorKind::InvalidOpcode, "");
    // Relations that index by an operand (a callee, an import, a global,
    // the selector) need the shapes proved first; the others prove their
    // own operands and come first, so the first fault found is reported.
    if (shapesFirst(I.op)) {
      shapes(*info, I);
      return checkRelations(pc, I);
    }
    const std::size_t last = checkRelations(pc, I);
    shapes(*info, I);
    return last;
  }
  void shapes(const OpInfo& info, const Instr& I) {
    const bool xFirst = checkedFirst(info.x.kind);
    if (xFirst) operand(info.x, I.x);
    operand(info.a, I.a);
    operand(info.b, I.b);
    operand(info.c, I.c);
    if (!xFirst) operand(info.x, I.x);
  }
  // An opcode whose case in checkRelations uses x as an index without testing it must be listed
  // here: OP_CALL goes straight into the routine table with it. OP_REF_G is left out because its
  // case calls idx itself.
  static bool shapesFirst(std::uint16_t op) {
    switch (op) {
      case OP_GETG: case OP_SETG: case OP_EQ_P: case OP_NE_P: case OP_CALL: case OP_CALLH:
      case OP_CALLP: case OP_LATE_GET: case OP_LATE_PUT: case OP_LATE_CALL: case OP_ENDFIN:
        return true;
      default:
        return false;
    }
  }

  std::uint32_t globalType(std::int32_t x) const {
    return m_.routines[m_.mainRoutine].regTypes[static_cast<std::size_t>(x)];
  }
  bool isHostType(std::uint32_t t) const { return sc_(t) == SC::HostStr || sc_(t) == SC::HostObj; }

  // What the shapes alone do not say: operands whose types must agree,
  // calls against their callees, ENDFIN's targets. Returns the index of the
  // instruction's last word.
  std::size_t checkRelations(std::size_t pc, const Instr& I) {
    switch (I.op) {
      case OP_MOV:
        want(reg(I.a), reg(I.b));
        // want accepts two registers of one host type, since equal indexes match, so host values
        // need this separate refusal.
        if (isHostType(reg(I.a))) fail(ErrorKind::InvalidOpcodeParameter, "host");
        break;
      case OP_CLEAR:
        if (isHostType(reg(I.a))) fail(ErrorKind::InvalidOpcodeParameter, "host");
        break;
      case OP_RET_I:
        if (!r_->hasResult) fail(ErrorKind::InvalidOpcodeParameter, "result");
        is(0, SC::Int);
        break;
      case OP_GETG: case OP_SETG:
        if (isHostType(globalType(I.x)) || !same(globalType(I.x), reg(I.a)))
          fail(ErrorKind::InvalidOpcodeParameter, "global");
        break;
      case OP_REF_L:
        want(refElem(I.a), reg(I.b));
        if (m_.types[reg(I.a)].elem != reg(I.b) && !same(m_.types[reg(I.a)].elem, reg(I.b)))
          fail(ErrorKind::TypeMismatch, "");
        break;
      case OP_REF_G: {
        std::uint32_t e = refElem(I.a);
        idx(I.x, m_.nglobals);
        std::uint32_t gt = globalType(I.x);
        if (isHostType(gt)) fail(ErrorKind::InvalidOpcodeParameter, "host");
        want(e, gt);
        break;
      }
      // Stores check their source register before the destination.
      case OP_STR_I: case OP_SETD_I: is(I.b, SC::Int); break;
      case OP_LDR: want(reg(I.a), refElem(I.b)); break;
      case OP_STR: want(reg(I.b), refElem(I.a)); break;
      case OP_REF_FLD: want(refElem(I.a), field(refElem(I.b), I.c)); break;
      case OP_REF_IDX: want(refElem(I.a), elemOf(refElem(I.b), SC::SArr)); break;
      case OP_REF_DIDX: want(refElem(I.a), elemOf(reg(I.b), SC::DArr)); break;
      case OP_GETF: want(reg(I.a), field(reg(I.b), I.c)); break;
      case OP_SETF: want(reg(I.b), field(reg(I.a), I.c)); break;
      case OP_GETA: want(reg(I.a), elemOf(reg(I.b), SC::SArr)); break;
      case OP_SETA: want(reg(I.b), elemOf(reg(I.a), SC::SArr)); break;
      case OP_GETD: want(reg(I.a), elemOf(reg(I.b), SC::DArr)); break;
      case OP_SETD: want(reg(I.b), elemOf(reg(I.a), SC::DArr)); break;
      case OP_DCOPY: want(reg(I.a), reg(I.b)); is(I.a, SC::DArr); break;
      case OP_EQ_P: case OP_NE_P: {
        SC sc = I.x == 0 ? SC::Obj : SC::Proc;
        is(I.b, sc);
        is(I.c, sc);
        break;
      }
      case OP_CALL: {
        const VmRoutine& callee = m_.routines[static_cast<std::size_t>(I.x)];
        if (I.c != callee.nparams) fail(ErrorKind::InvalidOpcodeParameter, "argument count");
        std::uint32_t pb = callee.hasResult ? 1u : 0u;
        // The callee may come later in the table and not have gone through checkRoutine yet, so
        // its parameter range is proved again before regTypes[pb + i] is read.
        if (pb + callee.nparams > callee.regTypes.size()) fail(ErrorKind::InvalidOpcodeParameter, "parameters");
        for (std::uint32_t i = 0; i < I.c; ++i) {
          std::uint32_t pt = callee.regTypes[pb + i];
          if (pt >= m_.types.size()) fail(ErrorKind::InvalidType, "");
          std::uint32_t at = reg(argReg(pc, i));
          if (!same(at, pt) || (sc_(pt) == SC::Ref && m_.types[at].elem != m_.types[pt].elem &&
                                !same(m_.types[at].elem, m_.types[pt].elem)))
            fail(ErrorKind::TypeMismatch, "argument");
          if (sc_(pt) == SC::Ref && !same(m_.types[at].elem, m_.types[pt].elem)) fail(ErrorKind::TypeMismatch, "argument");
        }
        if (I.a != kNoReg) {
          if (!callee.hasResult || callee.regTypes.empty() || callee.regTypes[0] >= m_.types.size())
            fail(ErrorKind::InvalidOpcodeParameter, "result");
          want(reg(I.a), callee.regTypes[0]);
        }
        // Rounds the argument count up to whole words: 0 arguments add 0, 1 to 3 add 1, and 4 add
        // 2.
        return pc + (I.c + 2u) / 3u;
      }
      case OP_CALLH: {
        const ImportDecl& d = m_.imports[static_cast<std::size_t>(I.x)];
        if (I.c != d.params.size()) fail(ErrorKind::InvalidOpcodeParameter, "argument count");
        for (std::uint32_t i = 0; i < I.c; ++i) {
          std::uint16_t ar = argReg(pc, i);
          // For a by-reference parameter the register holds a Ref, and what it points to is
          // compared instead of the register's own type.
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
        if (I.c > kMaxLateArgs || (I.op == OP_LATE_PUT && I.c == 0)) fail(ErrorKind::InvalidOpcodeParameter, "argument count");
        for (std::uint32_t i = 0; i < I.c; ++i) is(argReg(pc, i), SC::Var);
        if (I.a != kNoReg) {
          if (I.op == OP_LATE_PUT) fail(ErrorKind::InvalidOpcodeParameter, "result");
          is(I.a, SC::Var);
        }
        return pc + (I.c + 2u) / 3u;
      }
      case OP_CALLP: {
        // No callee is looked up here, so the argument words and registers are only proved to
        // exist and their types are left open.
        for (std::uint32_t i = 0; i < I.c; ++i) reg(argReg(pc, i));
        if (I.a != kNoReg) reg(I.a);
        return pc + (I.c + 2u) / 3u;
      }
      case OP_ENDFIN:
        // Unlike arguments, targets take one OP_TARGET word each, with the position in x, so three
        // targets end at pc + 3.
        for (std::uint32_t i = 0; i < I.c; ++i) {
          std::size_t w = pc + 1 + i;
          if (w >= r_->code.size() || r_->code[w].op != OP_TARGET) fail(ErrorKind::InvalidOpcodeParameter, "targets");
          jump(r_->code[w].x);
        }
        return pc + I.c;
      default:
        break;
    }
    return pc;
  }
};

}  // namespace

namespace image_detail {
void verifyOrThrow(const Module& module) { Verifier(module).run(); }
}  // namespace image_detail

// Turns the throwing check into a yes or no. Only ParseError is caught, and anything else, such as
// a failed allocation, passes through; error may be null and is left untouched on success.
bool verifyModule(const Module& module, std::string* error) {
  try {
    Verifier(module).run();
    return true;
  } catch (ParseError& e) {
    if (error) *error = errorKindText(e.kind, e.detail);
    return false;
  }
}

}  // namespace quorvix::script
