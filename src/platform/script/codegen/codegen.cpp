#include "platform/script/codegen/codegen.h"

#include <algorithm>
#include <deque>
#include <map>
#include <new>
#include <stdexcept>
#include <tuple>
#include <limits>
#include <unordered_map>


namespace quorvix::script {

namespace {

struct CgError {
  std::string msg;
  SourcePos pos;
};

struct Label {
  std::int64_t pc = -1;
  std::vector<std::size_t> patches;
};

constexpr std::uint32_t kMaxStaticArray = 1u << 24;
// Operator chains longer than this reuse their intermediate registers (a
// routine has fewer than 65 535); shorter ones keep one per step, as before.
constexpr std::size_t kLongChain = 1000;
// The loader's limit for one value (see image.cpp).
constexpr std::uint64_t kMaxValueSlots = std::uint64_t{1} << 20;

class Gen {
public:
  Gen(const Program& p, const RoutineRegistry& reg) : P(p), REG(reg), mod(std::make_shared<Module>()), M(*mod) {}

  CodegenResult run() {
    CodegenResult res;
    try {
      setup();
      // Host variables sit right after the globals; routines are generated
      // before the main block and must already know where.
      hostBase = static_cast<std::uint32_t>(P.globals.size());
      M.routines.resize(P.routines.size());
      M.routines.emplace_back();  // main
      M.mainRoutine = static_cast<std::uint32_t>(P.routines.size());
      for (std::size_t i = 0; i < P.routines.size(); ++i) genRoutine(*P.routines[i], M.routines[i], false);
      if (!P.main) throw CgError{"Program has no main block", {}};
      genRoutine(*P.main, M.routines[M.mainRoutine], true);
      M.moduleNames = P.modules;
      if (M.moduleNames.empty()) M.moduleNames.push_back("");
      M.link();
      res.module = mod;
    } catch (CgError& e) {
      res.error = e.msg;
      res.pos = e.pos;
    } catch (std::bad_alloc&) {
      outOfMemory(res);
    } catch (std::length_error&) {
      outOfMemory(res);
    } catch (VmError&) {  // a constant the VM cannot hold
      outOfMemory(res);
    }
    return res;
  }

private:
  // At the statement being generated; nothing of the module is kept.
  void outOfMemory(CodegenResult& res) {
    res.module.reset();
    res.error = "Out Of Memory";
    res.pos = curPos;
  }

  const Program& P;
  const RoutineRegistry& REG;
  std::shared_ptr<Module> mod;
  Module& M;
  std::unordered_map<const Type*, std::uint32_t> tmap;
  std::uint32_t tyInt = 0, tyBool = 0, tyStr = 0, tyExc = 0, tySet = 0, tyVar = 0, tyF80 = 0;
  std::uint32_t hostBase = 0;
  std::unordered_map<std::string, std::uint32_t> importIdx;
  std::unordered_map<std::int64_t, std::uint32_t> kintIdx;
  std::unordered_map<std::string, std::uint32_t> kstrIdx;

  // Routine state.
  VmRoutine* R = nullptr;
  const Routine* A = nullptr;
  bool inMain = false;
  std::vector<std::uint16_t> lreg;
  std::vector<bool> lisRef;
  std::unordered_map<std::uint32_t, std::vector<std::uint16_t>> freeTemps;
  std::vector<std::uint16_t> tempStack;
  struct Loop {
    Label* brk;
    Label* cont;
    std::size_t fdepth;
    std::size_t hdepth;
  };
  struct Fin {
    std::uint16_t act;
    Label* start;
    std::size_t hdepth;  // except handlers open when the try began
    std::vector<std::tuple<Label*, std::size_t, std::size_t>> pending;
  };
  // Registers saving the error state at the entry of each open except handler.
  std::vector<std::uint16_t> handlers;
  std::vector<Loop> loops;
  std::deque<Fin> fins;
  Label* exitLabel = nullptr;
  std::deque<Label> gotoLabels;
  SourcePos curPos;
  // Numeric constants used inside loops live in registers loaded once at
  // routine entry (they are only ever read).
  int loopDepth = 0;
  std::map<std::pair<std::uint32_t, std::string>, std::uint16_t> hoisted;
  std::vector<Instr> prologue;

  [[noreturn]] void fail(const std::string& msg) { throw CgError{msg, curPos}; }

  // ------------------------------------------------------------- types
  static IntKind ikOf(const Type* t) {
    switch (t->kind) {
      case TypeKind::Byte: case TypeKind::Char: return IntKind::U8;
      case TypeKind::ShortInt: return IntKind::S8;
      case TypeKind::Word: case TypeKind::WideChar: return IntKind::U16;
      case TypeKind::SmallInt: return IntKind::S16;
      case TypeKind::Cardinal: case TypeKind::Enum: return IntKind::U32;
      case TypeKind::Int64: return IntKind::S64;
      case TypeKind::Boolean: return IntKind::Bool;
      case TypeKind::Currency: return IntKind::Cur;
      default: return IntKind::S32;
    }
  }

  std::uint32_t ty(const Type* t) {
    if (!t) fail("internal: missing type");
    auto it = tmap.find(t);
    if (it != tmap.end()) return it->second;
    TypeDesc d;
    d.name = t->displayName();
    switch (t->kind) {
      case TypeKind::Byte: case TypeKind::ShortInt: case TypeKind::Word: case TypeKind::SmallInt:
      case TypeKind::Cardinal: case TypeKind::Integer: case TypeKind::Int64: case TypeKind::Char:
      case TypeKind::WideChar: case TypeKind::Boolean: case TypeKind::Enum: case TypeKind::Currency:
        d.sc = SC::Int;
        d.ik = ikOf(t);
        break;
      case TypeKind::Single: d.sc = SC::F64; d.fk = FloatKind::Single; break;
      case TypeKind::Double: d.sc = SC::F64; d.fk = FloatKind::Double; break;
      case TypeKind::Extended: d.sc = SC::F80; d.fk = FloatKind::Extended; break;
      case TypeKind::AnsiString: case TypeKind::PChar: case TypeKind::AnyString: d.sc = SC::Str; break;
      case TypeKind::WideString: case TypeKind::UnicodeString: d.sc = SC::WStr; break;
      case TypeKind::Variant: d.sc = SC::Var; break;
      case TypeKind::StaticArray: {
        d.sc = SC::SArr;
        d.elem = ty(t->element);
        d.low = t->low;
        std::int64_t n = t->high - t->low + 1;
        if (n < 0) n = 0;
        if (n > kMaxStaticArray) fail("Array '" + t->displayName() + "' is too large");
        d.count = static_cast<std::uint32_t>(n);
        break;
      }
      case TypeKind::DynArray: case TypeKind::OpenArray: d.sc = SC::DArr; d.elem = ty(t->element); break;
      case TypeKind::ArrayOfConst: d.sc = SC::DArr; d.elem = tyVar; break;
      case TypeKind::Record:
        d.sc = SC::Rec;
        for (const RecordField& f : t->fields) d.fields.push_back(ty(f.type));
        break;
      case TypeKind::Set: d.sc = SC::Set; break;
      case TypeKind::Procedural: case TypeKind::Method: d.sc = SC::Proc; break;
      case TypeKind::Class: case TypeKind::Interface: case TypeKind::Nil: case TypeKind::ClassRef:
        d.sc = SC::Obj;
        break;
      case TypeKind::Untyped: fail("Untyped parameters are not supported here");
    }
    std::uint32_t idx = M.internType(d);
    if (slotsOf(idx) > kMaxValueSlots) fail("Type '" + t->displayName() + "' is too large");
    tmap[t] = idx;
    return idx;
  }
  // Slots a value of the type occupies (records and static arrays are blocks).
  std::uint64_t slotsOf(std::uint32_t t) const {
    const TypeDesc& d = M.types[t];
    if (d.sc == SC::Rec) {
      std::uint64_t n = 1;
      for (std::uint32_t f : d.fields) n += slotsOf(f);
      return std::min<std::uint64_t>(n, kMaxValueSlots + 1);
    }
    if (d.sc == SC::SArr) return std::min<std::uint64_t>(1 + d.count * slotsOf(d.elem), kMaxValueSlots + 1);
    return 1;
  }
  std::uint32_t refTy(std::uint32_t target) {
    TypeDesc d;
    d.sc = SC::Ref;
    d.elem = target;
    d.name = "^" + M.types[target].name;
    return M.internType(d);
  }
  SC scOf(std::uint32_t t) const { return M.types[t].sc; }
  SC scOf(const Type* t) { return scOf(ty(t)); }

  void setup() {
    const BuiltinTypes& b = builtinTypes();
    tyVar = ty(b.Variant);
    tyInt = ty(b.Integer);
    tyBool = ty(b.Boolean);
    tyStr = ty(b.AnsiString);
    tyF80 = ty(b.Extended);
    TypeDesc e;
    e.sc = SC::Exc;
    e.name = "exception";
    tyExc = M.internType(e);
    TypeDesc s;
    s.sc = SC::Set;
    s.name = "set";
    tySet = M.internType(s);
  }

  // --------------------------------------------------------- constants
  std::uint32_t kint(std::int64_t v) {
    auto it = kintIdx.find(v);
    if (it != kintIdx.end()) return it->second;
    M.kints.push_back(v);
    return kintIdx[v] = static_cast<std::uint32_t>(M.kints.size() - 1);
  }
  std::uint32_t kstr(const std::string& s) {
    auto it = kstrIdx.find(s);
    if (it != kstrIdx.end()) return it->second;
    M.kstrs.push_back(s);
    return kstrIdx[s] = static_cast<std::uint32_t>(M.kstrs.size() - 1);
  }
  std::uint32_t kflt(long double v) {
    M.kflts.push_back(v);
    return static_cast<std::uint32_t>(M.kflts.size() - 1);
  }

  // --------------------------------------------------------- registers
  std::uint16_t newReg(std::uint32_t type) {
    if (R->regTypes.size() >= kNoReg - 1) fail("Routine '" + R->name + "' is too large");
    R->regTypes.push_back(type);
    return static_cast<std::uint16_t>(R->regTypes.size() - 1);
  }
  std::uint16_t tmp(std::uint32_t type) {
    auto& fl = freeTemps[type];
    std::uint16_t r;
    if (!fl.empty()) {
      r = fl.back();
      fl.pop_back();
    } else {
      r = newReg(type);
    }
    tempStack.push_back(r);
    return r;
  }
  std::size_t mark() const { return tempStack.size(); }
  void release(std::size_t m) {
    while (tempStack.size() > m) {
      std::uint16_t r = tempStack.back();
      tempStack.pop_back();
      freeTemps[R->regTypes[r]].push_back(r);
    }
  }
  // Frees the temps above `m` except `keep`, which stays allocated.
  void releaseKeeping(std::size_t m, std::uint16_t keep) {
    bool kept = false;
    while (tempStack.size() > m) {
      std::uint16_t r = tempStack.back();
      tempStack.pop_back();
      if (r == keep && !kept) {
        kept = true;
        continue;
      }
      freeTemps[R->regTypes[r]].push_back(r);
    }
    if (kept) tempStack.push_back(keep);
  }
  std::uint16_t out(int dest, std::uint32_t type) { return dest >= 0 ? static_cast<std::uint16_t>(dest) : tmp(type); }

  // ---------------------------------------------------------- emission
  std::size_t emit(Op op, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0, std::int32_t x = 0) {
    if (R->code.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
      fail("Routine '" + R->name + "' is too large");
    R->code.push_back(Instr{op, a, b, c, x});
    return R->code.size() - 1;
  }
  void emitArgs(const std::vector<std::uint16_t>& regs) {
    for (std::size_t i = 0; i < regs.size(); i += 3)
      emit(OP_ARGS, regs[i], i + 1 < regs.size() ? regs[i + 1] : 0, i + 2 < regs.size() ? regs[i + 2] : 0);
  }
  void jmp(Label& l, Op op = OP_JMP, std::uint16_t b = 0, std::uint16_t c = 0) {
    std::size_t pc = emit(op, 0, b, c, static_cast<std::int32_t>(l.pc));
    if (l.pc < 0) l.patches.push_back(pc);
  }
  void bind(Label& l) {
    l.pc = static_cast<std::int64_t>(R->code.size());
    for (std::size_t p : l.patches) R->code[p].x = static_cast<std::int32_t>(l.pc);
    l.patches.clear();
  }
  void addLine(const SourcePos& pos) {
    curPos = pos;
    auto pc = static_cast<std::uint32_t>(R->code.size());
    if (!R->lines.empty() && R->lines.back().pc == pc) R->lines.pop_back();
    R->lines.push_back(LineEntry{pc, pos.module, pos.row, pos.col});
  }
  void move(std::uint16_t dst, std::uint16_t src, std::uint32_t type) {
    if (dst == src) return;
    switch (scOf(type)) {
      case SC::Int: case SC::Proc: emit(OP_MOV_I, dst, src); break;
      case SC::F64: emit(OP_MOV_F, dst, src); break;
      case SC::F80: emit(OP_MOV_E, dst, src); break;
      case SC::Str: emit(OP_MOV_S, dst, src); break;
      default: emit(OP_MOV, dst, src); break;
    }
  }
  void loadInt(std::uint16_t r, std::int64_t v) {
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
      emit(OP_LOADI, r, 0, 0, static_cast<std::int32_t>(v));
    else
      emit(OP_LOADK_I, r, 0, 0, static_cast<std::int32_t>(kint(v)));
  }
  std::uint16_t intConst(std::int64_t v) {
    std::uint16_t r = tmp(tyInt);
    loadInt(r, v);
    return r;
  }
  void narrow(std::uint16_t r, const Type* t) {
    IntKind k = ikOf(t);
    if (k != IntKind::S64 && k != IntKind::Cur) emit(OP_NARROW, r, r, 0, static_cast<std::int32_t>(k));
  }

  // ------------------------------------------------------- designators
  bool isRegisterVar(const Expr* e, std::uint16_t* reg = nullptr) {
    if (e->kind == ExprKind::Var) {
      auto* v = static_cast<const VarExpr*>(e);
      if (v->storage == VarStorage::Local && !lisRef[v->index]) {
        if (reg) *reg = lreg[v->index];
        return true;
      }
      if (v->storage == VarStorage::Global && inMain) {
        if (reg) *reg = static_cast<std::uint16_t>(v->index);
        return true;
      }
    }
    if (e->kind == ExprKind::WithRef) {
      auto* w = static_cast<const WithRefExpr*>(e);
      if (!lisRef[w->slot]) {
        if (reg) *reg = lreg[w->slot];
        return true;
      }
    }
    return false;
  }
  static bool isHostVar(const Expr* e) {
    return e->kind == ExprKind::Var && static_cast<const VarExpr*>(e)->storage == VarStorage::Host;
  }
  bool isAddressable(const Expr* e) {
    switch (e->kind) {
      case ExprKind::Var: return !isHostVar(e);
      case ExprKind::WithRef: return true;
      case ExprKind::Field: return isAddressable(static_cast<const FieldExpr*>(e)->record.get()) ||
                                   true;
      case ExprKind::Index: {
        auto* ix = static_cast<const IndexExpr*>(e);
        return ix->array->type->kind != TypeKind::StaticArray || isAddressable(ix->array.get()) || true;
      }
      default: return false;
    }
  }
  std::uint32_t hostSlot(const VarExpr* v) { return hostBase + v->index; }

  // A register holding the address of the designator.
  std::uint16_t lref(const Expr* e) {
    std::uint32_t rt = refTy(ty(e->type));
    switch (e->kind) {
      case ExprKind::Var: {
        auto* v = static_cast<const VarExpr*>(e);
        if (v->storage == VarStorage::Local) {
          if (lisRef[v->index]) return lreg[v->index];
          std::uint16_t r = tmp(rt);
          emit(OP_REF_L, r, lreg[v->index]);
          return r;
        }
        if (v->storage == VarStorage::Global) {
          std::uint16_t r = tmp(rt);
          emit(OP_REF_G, r, 0, 0, static_cast<std::int32_t>(v->index));
          return r;
        }
        fail("A host variable cannot be used here");
      }
      case ExprKind::WithRef: {
        auto* w = static_cast<const WithRefExpr*>(e);
        if (lisRef[w->slot]) return lreg[w->slot];
        std::uint16_t r = tmp(rt);
        emit(OP_REF_L, r, lreg[w->slot]);
        return r;
      }
      case ExprKind::Field: {
        auto* f = static_cast<const FieldExpr*>(e);
        std::uint16_t rr = lrefOrTemp(f->record.get());
        std::uint16_t r = tmp(rt);
        emit(OP_REF_FLD, r, rr, static_cast<std::uint16_t>(f->fieldIndex));
        return r;
      }
      case ExprKind::Index: {
        auto* ix = static_cast<const IndexExpr*>(e);
        if (ix->array->type->kind == TypeKind::StaticArray) {
          std::uint16_t ar = lrefOrTemp(ix->array.get());
          std::uint16_t i = gen(ix->index.get(), -1);
          std::uint16_t r = tmp(rt);
          emit(OP_REF_IDX, r, ar, i);
          return r;
        }
        // The array register keeps the storage alive while the address is in use.
        std::uint32_t at = ty(ix->array->type);
        std::uint16_t keep = tmp(at);
        std::uint16_t a = gen(ix->array.get(), keep);
        move(keep, a, at);
        std::uint16_t i = gen(ix->index.get(), -1);
        std::uint16_t r = tmp(rt);
        emit(OP_REF_DIDX, r, keep, i);
        return r;
      }
      default: {
        std::uint32_t t = ty(e->type);
        std::uint16_t v = tmp(t);
        std::uint16_t g = gen(e, v);
        move(v, g, t);
        std::uint16_t r = tmp(rt);
        emit(OP_REF_L, r, v);
        return r;
      }
    }
  }
  std::uint16_t lrefOrTemp(const Expr* e) { return lref(e); }

  // --------------------------------------------------------- expressions
  std::uint16_t gen(const Expr* e, int dest) {
    switch (e->kind) {
      case ExprKind::Const: return genConst(static_cast<const ConstExpr*>(e), dest);
      case ExprKind::Var: {
        auto* v = static_cast<const VarExpr*>(e);
        std::uint32_t t = ty(e->type);
        if (v->storage == VarStorage::Local) {
          if (!lisRef[v->index]) return lreg[v->index];
          std::uint16_t r = out(dest, t);
          emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, lreg[v->index]);
          return r;
        }
        if (v->storage == VarStorage::Global) {
          if (inMain) return static_cast<std::uint16_t>(v->index);
          std::uint16_t r = out(dest, t);
          emit(OP_GETG, r, 0, 0, static_cast<std::int32_t>(v->index));
          return r;
        }
        if (scOf(t) != SC::Str && scOf(t) != SC::Obj)
          fail("Host variables of type '" + e->type->displayName() + "' are not supported");
        std::uint16_t r = out(dest, t);
        emit(scOf(t) == SC::Obj ? OP_GETH_O : OP_GETH_S, r, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
        return r;
      }
      case ExprKind::WithRef: {
        auto* w = static_cast<const WithRefExpr*>(e);
        if (!lisRef[w->slot]) return lreg[w->slot];
        std::uint32_t t = ty(e->type);
        std::uint16_t r = out(dest, t);
        emit(OP_LDR, r, lreg[w->slot]);
        return r;
      }
      case ExprKind::Field: {
        auto* f = static_cast<const FieldExpr*>(e);
        std::uint32_t t = ty(e->type);
        std::uint16_t rec;
        if (isRegisterVar(f->record.get(), &rec) || !isAddressable(f->record.get())) {
          rec = gen(f->record.get(), -1);
          std::uint16_t r = out(dest, t);
          emit(OP_GETF, r, rec, static_cast<std::uint16_t>(f->fieldIndex));
          return r;
        }
        std::uint16_t fr = lref(e);
        std::uint16_t r = out(dest, t);
        emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, fr);
        return r;
      }
      case ExprKind::Index: {
        auto* ix = static_cast<const IndexExpr*>(e);
        std::uint32_t t = ty(e->type);
        if (ix->array->type->kind == TypeKind::StaticArray) {
          std::uint16_t ar;
          if (isRegisterVar(ix->array.get(), &ar) || !isAddressable(ix->array.get())) {
            ar = gen(ix->array.get(), -1);
            std::uint16_t i = gen(ix->index.get(), -1);
            std::uint16_t r = out(dest, t);
            emit(OP_GETA, r, ar, i);
            return r;
          }
          std::uint16_t er = lref(e);
          std::uint16_t r = out(dest, t);
          emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, er);
          return r;
        }
        std::uint16_t a = gen(ix->array.get(), -1);
        std::uint16_t i = gen(ix->index.get(), -1);
        std::uint16_t r = out(dest, t);
        emit(scOf(t) == SC::Int ? OP_GETD_I : OP_GETD, r, a, i);
        return r;
      }
      case ExprKind::StringIndex: {
        auto* si = static_cast<const StringIndexExpr*>(e);
        SC ssc = scOf(si->string->type);
        if (ssc == SC::Str && isHostVar(si->string.get())) {
          std::uint16_t i = gen(si->index.get(), -1);
          std::uint16_t r = out(dest, ty(e->type));
          emit(OP_SGETH_S, r, 0, i,
               static_cast<std::int32_t>(hostSlot(static_cast<const VarExpr*>(si->string.get()))));
          return r;
        }
        std::uint16_t s = gen(si->string.get(), -1);
        std::uint16_t i = gen(si->index.get(), -1);
        std::uint16_t r = out(dest, ty(e->type));
        emit(ssc == SC::WStr ? OP_WSGET : OP_SGET, r, s, i);
        return r;
      }
      case ExprKind::Unary: return genUnary(static_cast<const UnaryExpr*>(e), dest);
      case ExprKind::Binary: return genBinary(static_cast<const BinaryExpr*>(e), dest);
      case ExprKind::Convert: return genConvert(static_cast<const ConvertExpr*>(e), dest);
      case ExprKind::Call: {
        std::uint16_t r = genCall(static_cast<const CallExpr*>(e), dest);
        if (r == kNoReg) fail("Procedure call used as a value");
        return r;
      }
      case ExprKind::ProcAddr: {
        auto* p = static_cast<const ProcAddrExpr*>(e);
        std::uint16_t r = out(dest, ty(e->type));
        emit(OP_LOADP, r, 0, 0, static_cast<std::int32_t>(p->routine->index));
        return r;
      }
      case ExprKind::SetLiteral: {
        auto* s = static_cast<const SetLiteralExpr*>(e);
        std::uint16_t r = tmp(tySet);
        emit(OP_CLEAR, r);
        for (const SetElement& el : s->elements) {
          std::uint16_t lo = gen(el.low.get(), -1);
          if (el.high) {
            std::uint16_t hi = gen(el.high.get(), -1);
            emit(OP_SET_RANGE, r, lo, hi);
          } else {
            emit(OP_SET_INCL, r, lo);
          }
        }
        if (dest >= 0) { move(static_cast<std::uint16_t>(dest), r, tySet); return static_cast<std::uint16_t>(dest); }
        return r;
      }
      case ExprKind::ArrayLiteral: return genArrayLiteral(static_cast<const ArrayLiteralExpr*>(e), dest);
      case ExprKind::Intrinsic: {
        std::uint16_t r = genIntrinsic(static_cast<const IntrinsicExpr*>(e), dest);
        if (r == kNoReg) fail("Procedure call used as a value");
        return r;
      }
      case ExprKind::MethodCall: {
        std::uint16_t r = genMethodCall(static_cast<const MethodCallExpr*>(e), dest);
        if (r == kNoReg) fail("Procedure call used as a value");
        return r;
      }
      case ExprKind::Property: return genPropertyRead(static_cast<const PropertyExpr*>(e), dest);
      case ExprKind::LateBound: return genLateBound(static_cast<const LateBoundExpr*>(e), dest, kNoReg);
      case ExprKind::ClassTest: {
        auto* ct = static_cast<const ClassTestExpr*>(e);
        if (!ct->classInfo) fail("internal: 'is' without class");
        std::uint16_t o = gen(ct->object.get(), -1);
        std::uint16_t r = out(dest, tyBool);
        emit(OP_IS_O, r, o, 0, static_cast<std::int32_t>(kstr(ct->classInfo->name)));
        return r;
      }
    }
    fail("internal: unknown expression");
  }

  void evTo(const Expr* e, std::uint16_t dest) {
    std::uint16_t r = gen(e, dest);
    move(dest, r, ty(e->type));
  }

  std::uint16_t genConst(const ConstExpr* c, int dest) {
    std::uint32_t t = ty(c->type);
    SC csc = scOf(t);
    if (dest < 0 && loopDepth > 0 && (csc == SC::Int || csc == SC::F64 || csc == SC::F80)) {
      std::string bits = csc == SC::Int ? std::to_string(c->value.i)
                                        : std::string(reinterpret_cast<const char*>(&c->value.f), 10);
      auto key = std::make_pair(static_cast<std::uint32_t>(csc), bits);
      auto it = hoisted.find(key);
      if (it != hoisted.end()) return it->second;
      std::uint16_t r = newReg(t);
      if (csc == SC::Int) {
        std::int64_t v = c->value.i;
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
          prologue.push_back(Instr{OP_LOADI, r, 0, 0, static_cast<std::int32_t>(v)});
        else
          prologue.push_back(Instr{OP_LOADK_I, r, 0, 0, static_cast<std::int32_t>(kint(v))});
      } else {
        prologue.push_back(Instr{csc == SC::F64 ? OP_LOADK_F : OP_LOADK_E, r, 0, 0,
                                 static_cast<std::int32_t>(kflt(c->value.f))});
      }
      hoisted[key] = r;
      return r;
    }
    std::uint16_t r = out(dest, t);
    switch (scOf(t)) {
      case SC::Int: loadInt(r, c->value.i); break;
      case SC::F64: emit(OP_LOADK_F, r, 0, 0, static_cast<std::int32_t>(kflt(c->value.f))); break;
      case SC::F80: emit(OP_LOADK_E, r, 0, 0, static_cast<std::int32_t>(kflt(c->value.f))); break;
      case SC::Str: emit(OP_LOADK_S, r, 0, 0, static_cast<std::int32_t>(kstr(c->value.s))); break;
      case SC::WStr: {
        // Constant text is 8-bit (ANSI) in the tree.
        std::uint16_t s = tmp(tyStr);
        emit(OP_LOADK_S, s, 0, 0, static_cast<std::int32_t>(kstr(c->value.s)));
        emit(OP_S2W, r, s);
        break;
      }
      case SC::Set: {
        SetRep s;
        for (int k = 0; k < 4; ++k) s.bits[k] = c->value.set.words[static_cast<std::size_t>(k)];
        M.ksets.push_back(s);
        emit(OP_LOADK_T, r, 0, 0, static_cast<std::int32_t>(M.ksets.size() - 1));
        break;
      }
      case SC::Obj: case SC::Proc: emit(OP_CLEAR, r); break;
      default: fail("Constants of type '" + c->type->displayName() + "' are not supported");
    }
    return r;
  }

  std::uint16_t genUnary(const UnaryExpr* u, int dest) {
    std::uint32_t t = ty(u->type);
    std::uint16_t a = gen(u->operand.get(), -1);
    std::uint16_t r = out(dest, t);
    SC sc = scOf(t);
    if (u->op == UnaryOp::Neg) {
      switch (sc) {
        case SC::Int: emit(OP_NEG_I, r, a); if (u->type->kind != TypeKind::Currency) narrow(r, u->type); break;
        case SC::F64: emit(OP_NEG_F, r, a); break;
        case SC::F80: emit(OP_NEG_E, r, a); break;
        case SC::Var: emit(OP_V_NEG, r, a); break;
        default: fail("Type mismatch");
      }
    } else {
      switch (sc) {
        case SC::Int:
          if (u->type->kind == TypeKind::Boolean) emit(OP_NOT_B, r, a);
          else { emit(OP_NOT_I, r, a); narrow(r, u->type); }
          break;
        case SC::Var: emit(OP_V_NOT, r, a); break;
        default: fail("Type mismatch");
      }
    }
    return r;
  }

  // The operands of a left-deep chain of same-typed concatenations, in order.
  static void flattenConcat(const Expr* e, std::vector<const Expr*>& parts) {
    const std::size_t first = parts.size();
    while (e->kind == ExprKind::Binary) {
      auto* b = static_cast<const BinaryExpr*>(e);
      if (b->op != BinaryOp::Concat || b->left->type != e->type) break;
      parts.push_back(b->right.get());
      e = b->left.get();
    }
    parts.push_back(e);
    std::reverse(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
  }

  // Appends parts[from..] in place; a long chain frees each part's temps.
  void appendParts(std::uint16_t ref, const std::vector<const Expr*>& parts, std::size_t from) {
    const bool longChain = parts.size() > kLongChain;
    for (std::size_t i = from; i < parts.size(); ++i) {
      const std::size_t m = mark();
      appendTo(ref, parts[i]);
      if (longChain) release(m);
    }
  }

  // parts[from] + parts[from + 1] + ... into a new string register: the
  // first two concatenated, the rest appended in place.
  std::uint16_t genConcatFrom(const std::vector<const Expr*>& parts, std::size_t from) {
    std::uint16_t acc = tmp(tyStr);
    std::uint16_t l = gen(parts[from], -1);
    std::uint16_t r1 = gen(parts[from + 1], -1);
    emit(OP_CAT_S, acc, l, r1);
    std::uint16_t ref = tmp(refTy(tyStr));
    emit(OP_REF_L, ref, acc);
    appendParts(ref, parts, from + 2);
    return acc;
  }

  static bool isShortCircuit(const Expr* e) {
    if (e->kind != ExprKind::Binary) return false;
    auto* b = static_cast<const BinaryExpr*>(e);
    return (b->op == BinaryOp::And || b->op == BinaryOp::Or) && b->shortCircuit;
  }

  // Appends a string-typed operand in place; a converted Char goes in as a byte.
  void appendTo(std::uint16_t ref, const Expr* part) {
    if (part->kind == ExprKind::Convert) {
      auto* c = static_cast<const ConvertExpr*>(part);
      if (c->conv == ConvKind::CharToString && c->operand->type->kind == TypeKind::Char) {
        std::uint16_t ch = gen(c->operand.get(), -1);
        emit(OP_APPC_S, ref, ch);
        return;
      }
    }
    std::uint16_t v = gen(part, -1);
    emit(OP_APP_S, ref, v);
  }

  // a and b and c ...: the left spine by a loop. Each step has its result
  // register (one shared by all in a long chain); a step that decides the
  // value jumps to its end, where the enclosing step takes the value over.
  std::uint16_t genShortCircuit(const BinaryExpr* b, int dest) {
    std::vector<const BinaryExpr*> spine{b};
    while (isShortCircuit(spine.back()->left.get()))
      spine.push_back(static_cast<const BinaryExpr*>(spine.back()->left.get()));
    const bool longChain = spine.size() > kLongChain;
    std::vector<std::uint16_t> regs(spine.size());
    for (std::size_t i = 0; i < spine.size(); ++i) regs[i] = longChain && i > 0 ? regs[0] : tmp(tyBool);
    std::deque<Label> ends(spine.size());
    evTo(spine.back()->left.get(), regs.back());
    for (std::size_t i = spine.size(); i-- > 0;) {
      const BinaryExpr* n = spine[i];
      jmp(ends[i], n->op == BinaryOp::And ? OP_JF : OP_JT, regs[i]);
      const std::size_t m = mark();
      evTo(n->right.get(), regs[i]);
      if (longChain) release(m);
      bind(ends[i]);
      if (i > 0) move(regs[i - 1], regs[i], tyBool);
    }
    if (dest >= 0) { move(static_cast<std::uint16_t>(dest), regs[0], tyBool); return static_cast<std::uint16_t>(dest); }
    return regs[0];
  }

  // A string concatenation generated from its flattened parts (more than two).
  bool flattensConcat(const BinaryExpr* b) {
    if (b->op != BinaryOp::Concat || scOf(b->type) != SC::Str) return false;
    const Expr* l = b->left.get();
    return l->kind == ExprKind::Binary && static_cast<const BinaryExpr*>(l)->op == BinaryOp::Concat &&
           l->type == b->type;
  }

  // Add/Sub of a small constant on Integer/Int64: one instruction.
  bool addsImmediate(const BinaryExpr* b) {
    const Type* ot = b->operandType;
    if (!((b->op == BinaryOp::Add || b->op == BinaryOp::Sub) && b->right->kind == ExprKind::Const &&
          scOf(ot) == SC::Int && (ikOf(ot) == IntKind::S32 || ikOf(ot) == IntKind::S64)))
      return false;
    std::int64_t k = static_cast<const ConstExpr*>(b->right.get())->value.i;
    if (b->op == BinaryOp::Sub) k = -k;
    return k > -(1ll << 30) && k < (1ll << 30);
  }

  std::uint16_t genBinary(const BinaryExpr* b, int dest) {
    if (isShortCircuit(b)) return genShortCircuit(b, dest);
    if (flattensConcat(b)) {
      std::vector<const Expr*> parts;
      flattenConcat(b, parts);
      std::uint16_t acc = genConcatFrom(parts, 0);
      if (dest >= 0) { move(static_cast<std::uint16_t>(dest), acc, tyStr); return static_cast<std::uint16_t>(dest); }
      return acc;
    }
    // Left operand, right operand, operation: a left-deep chain of such steps
    // by a loop. The checks run top-down first, in the order they register
    // types, then the steps bottom-up.
    std::vector<const BinaryExpr*> spine;
    std::vector<bool> immediate;
    for (const BinaryExpr* n = b;;) {
      spine.push_back(n);
      immediate.push_back(n->op != BinaryOp::In && addsImmediate(n));
      const Expr* l = n->left.get();
      if (l->kind != ExprKind::Binary || isShortCircuit(l)) break;
      n = static_cast<const BinaryExpr*>(l);
      if (flattensConcat(n)) break;
    }
    const bool longChain = spine.size() > kLongChain;
    const std::size_t base = mark();
    std::uint16_t acc = gen(spine.back()->left.get(), -1);
    for (std::size_t i = spine.size(); i-- > 0;) {
      std::uint16_t r = genStep(spine[i], acc, immediate[i], i == 0 ? dest : -1);
      if (longChain && i > 0) releaseKeeping(base, r);
      acc = r;
    }
    return acc;
  }

  // One step of the plain path, its left operand already in `l`.
  std::uint16_t genStep(const BinaryExpr* b, std::uint16_t l, bool immediate, int dest) {
    const Type* ot = b->operandType;
    if (b->op == BinaryOp::In) {
      std::uint16_t s = gen(b->right.get(), -1);
      std::uint16_t r = out(dest, tyBool);
      emit(OP_SET_IN, r, l, s);
      return r;
    }
    if (immediate) {
      std::int64_t k = static_cast<const ConstExpr*>(b->right.get())->value.i;
      if (b->op == BinaryOp::Sub) k = -k;
      std::uint16_t r = out(dest, ty(b->type));
      emit(ikOf(ot) == IntKind::S32 ? OP_ADDI_I32 : OP_ADDI_I64, r, l, 0, static_cast<std::int32_t>(k));
      return r;
    }
    std::uint16_t rr = gen(b->right.get(), -1);
    std::uint32_t rt = ty(b->type);
    std::uint16_t r = out(dest, rt);
    emitBinary(b->op, ot, b->type, r, l, rr, b->integerDivide);
    return r;
  }

  static bool isCompare(BinaryOp op) {
    return op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Gt ||
           op == BinaryOp::Le || op == BinaryOp::Ge;
  }
  static int cmpIndex(BinaryOp op) {
    switch (op) {
      case BinaryOp::Eq: return 0;
      case BinaryOp::Ne: return 1;
      case BinaryOp::Lt: return 2;
      case BinaryOp::Le: return 3;
      case BinaryOp::Gt: return 4;
      default: return 5;
    }
  }

  void emitBinary(BinaryOp op, const Type* ot, const Type* resultType, std::uint16_t r, std::uint16_t l,
                  std::uint16_t rr, bool intDivide) {
    SC sc = scOf(ot);
    if (isCompare(op)) {
      int k = cmpIndex(op);
      switch (sc) {
        case SC::Int: emit(static_cast<Op>(OP_EQ_I + k), r, l, rr); return;
        case SC::F64: emit(static_cast<Op>(OP_EQ_F + k), r, l, rr); return;
        case SC::F80: emit(static_cast<Op>(OP_EQ_E + k), r, l, rr); return;
        case SC::Str: emit(static_cast<Op>(OP_EQ_S + k), r, l, rr); return;
        case SC::WStr: emit(static_cast<Op>(OP_EQ_W + k), r, l, rr); return;
        case SC::Var: emit(static_cast<Op>(OP_V_EQ + k), r, l, rr); return;
        case SC::Set: {
          static const Op setOps[6] = {OP_SET_EQ, OP_SET_NE, OP_NOP, OP_SET_LE, OP_NOP, OP_SET_GE};
          if (setOps[k] == OP_NOP) fail("Type mismatch");
          emit(setOps[k], r, l, rr);
          return;
        }
        case SC::Obj: case SC::Proc:
          if (k > 1) fail("Type mismatch");
          emit(k == 0 ? OP_EQ_P : OP_NE_P, r, l, rr, sc == SC::Obj ? 0 : 1);
          return;
        default: fail("Type mismatch");
      }
    }
    switch (sc) {
      case SC::Int: {
        bool cur = ot->kind == TypeKind::Currency;
        IntKind k = ikOf(ot);
        switch (op) {
          case BinaryOp::Add:
            emit(k == IntKind::S32 ? OP_ADD_I32 : OP_ADD_I64, r, l, rr);
            break;
          case BinaryOp::Sub:
            emit(k == IntKind::S32 ? OP_SUB_I32 : OP_SUB_I64, r, l, rr);
            break;
          case BinaryOp::Mul:
            if (cur) { emit(OP_MUL_CUR, r, l, rr); return; }
            emit(k == IntKind::S32 ? OP_MUL_I32 : OP_MUL_I64, r, l, rr);
            break;
          case BinaryOp::Divide:
            if (cur) { emit(OP_DIV_CUR, r, l, rr); return; }
            if (!intDivide) fail("Type mismatch");
            emit(OP_DIV_I, r, l, rr);
            break;
          case BinaryOp::IntDiv: emit(OP_DIV_I, r, l, rr); break;
          case BinaryOp::Mod: emit(OP_MOD_I, r, l, rr); break;
          case BinaryOp::Shl: emit(OP_SHL_I, r, l, rr, ot->bitWidth() == 64 ? 64 : 32); break;
          case BinaryOp::Shr: emit(OP_SHR_I, r, l, rr, ot->bitWidth()); break;
          case BinaryOp::And: emit(OP_AND_I, r, l, rr); return;
          case BinaryOp::Or: emit(OP_OR_I, r, l, rr); return;
          case BinaryOp::Xor: emit(OP_XOR_I, r, l, rr); return;
          default: fail("Type mismatch");
        }
        // ADD/SUB/MUL_I32 wrap themselves; everything else is narrowed to the type.
        bool wrapped32 = k == IntKind::S32 && (op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul);
        if (!cur && !wrapped32 && ot->kind != TypeKind::Boolean) narrow(r, ot);
        (void)resultType;
        return;
      }
      case SC::F64: {
        switch (op) {
          case BinaryOp::Add: emit(OP_ADD_F, r, l, rr); break;
          case BinaryOp::Sub: emit(OP_SUB_F, r, l, rr); break;
          case BinaryOp::Mul: emit(OP_MUL_F, r, l, rr); break;
          case BinaryOp::Divide: emit(OP_DIV_F, r, l, rr); break;
          default: fail("Type mismatch");
        }
        if (ot->kind == TypeKind::Single) emit(OP_F2S, r, r);
        return;
      }
      case SC::F80:
        switch (op) {
          case BinaryOp::Add: emit(OP_ADD_E, r, l, rr); return;
          case BinaryOp::Sub: emit(OP_SUB_E, r, l, rr); return;
          case BinaryOp::Mul: emit(OP_MUL_E, r, l, rr); return;
          case BinaryOp::Divide: emit(OP_DIV_E, r, l, rr); return;
          default: fail("Type mismatch");
        }
      case SC::Str:
        if (op != BinaryOp::Concat && op != BinaryOp::Add) fail("Type mismatch");
        emit(OP_CAT_S, r, l, rr);
        return;
      case SC::WStr:
        if (op != BinaryOp::Concat && op != BinaryOp::Add) fail("Type mismatch");
        emit(OP_CAT_W, r, l, rr);
        return;
      case SC::Set:
        switch (op) {
          case BinaryOp::Add: emit(OP_SET_ADD, r, l, rr); return;
          case BinaryOp::Sub: emit(OP_SET_SUB, r, l, rr); return;
          case BinaryOp::Mul: emit(OP_SET_MUL, r, l, rr); return;
          default: fail("Type mismatch");
        }
      case SC::Var:
        switch (op) {
          case BinaryOp::Add: case BinaryOp::Concat: emit(OP_V_ADD, r, l, rr); return;
          case BinaryOp::Sub: emit(OP_V_SUB, r, l, rr); return;
          case BinaryOp::Mul: emit(OP_V_MUL, r, l, rr); return;
          case BinaryOp::Divide: emit(OP_V_DIV, r, l, rr); return;
          case BinaryOp::IntDiv: emit(OP_V_IDIV, r, l, rr); return;
          case BinaryOp::Mod: emit(OP_V_MOD, r, l, rr); return;
          case BinaryOp::And: emit(OP_V_AND, r, l, rr); return;
          case BinaryOp::Or: emit(OP_V_OR, r, l, rr); return;
          case BinaryOp::Xor: emit(OP_V_XOR, r, l, rr); return;
          default: fail("Type mismatch");
        }
      default: fail("Type mismatch");
    }
  }

  std::int32_t variantKind(const Type* t) {
    if (t->kind == TypeKind::Char) return 100;
    return static_cast<std::int32_t>(ikOf(t));
  }

  std::uint16_t toVariant(std::uint16_t src, const Type* st, std::uint16_t r) {
    switch (scOf(st)) {
      case SC::Int: emit(OP_V_FROM_I, r, src, 0, variantKind(st)); break;
      case SC::F64: emit(OP_V_FROM_F, r, src, 0, st->kind == TypeKind::Single ? 1 : 0); break;
      case SC::F80: emit(OP_V_FROM_E, r, src); break;
      case SC::Str: emit(OP_V_FROM_S, r, src); break;
      case SC::WStr: emit(OP_V_FROM_W, r, src); break;
      case SC::Var: move(r, src, tyVar); break;
      default: fail("Cannot convert '" + st->displayName() + "' to Variant");
    }
    return r;
  }

  std::uint16_t genConvert(const ConvertExpr* c, int dest) {
    const Type* tt = c->type;
    const Type* st = c->operand->type;
    std::uint32_t t = ty(tt);
    if (c->conv == ConvKind::ClassUpcast && st->kind == TypeKind::Nil) {
      std::uint16_t r = out(dest, t);
      emit(OP_CLEAR, r);
      return r;
    }
    std::uint16_t a = gen(c->operand.get(), -1);
    SC ssc = scOf(st), tsc = scOf(t);
    switch (c->conv) {
      case ConvKind::IntToInt:
      case ConvKind::OrdinalCast: {
        if (ssc != SC::Int || tsc != SC::Int) fail("Invalid type cast");
        bool fits = st->ordLow() >= tt->ordLow() && st->ordHigh() <= tt->ordHigh() && tt->kind != TypeKind::Boolean;
        if (fits && dest < 0) return a;  // same representation: no instruction
        std::uint16_t r = out(dest, t);
        if (fits) {
          move(r, a, t);
        } else {
          emit(OP_NARROW, r, a, 0, static_cast<std::int32_t>(ikOf(tt)));
        }
        return r;
      }
      case ConvKind::EnumToEnum:
      case ConvKind::ClassUpcast:
      case ConvKind::SetToSet: {
        if (ssc != tsc) fail("Invalid type cast");
        if (dest >= 0) { move(static_cast<std::uint16_t>(dest), a, t); return static_cast<std::uint16_t>(dest); }
        if (ty(st) == t) return a;
        std::uint16_t r = tmp(t);
        move(r, a, t);
        return r;
      }
      case ConvKind::IntToReal: {
        std::uint16_t r = out(dest, t);
        if (tsc == SC::F64) emit(OP_I2F, r, a, 0, tt->kind == TypeKind::Single ? 1 : 0);
        else emit(OP_I2E, r, a);
        return r;
      }
      case ConvKind::IntToCurrency: {
        std::uint16_t r = out(dest, t);
        emit(OP_I2CUR, r, a);
        return r;
      }
      case ConvKind::RealToReal: {
        std::uint16_t r = out(dest, t);
        if (ssc == SC::F64 && tsc == SC::F80) emit(OP_F2E, r, a);
        else if (ssc == SC::F80 && tsc == SC::F64) emit(tt->kind == TypeKind::Single ? OP_E2S : OP_E2F, r, a);
        else if (tt->kind == TypeKind::Single && st->kind != TypeKind::Single) emit(OP_F2S, r, a);
        else move(r, a, t);
        return r;
      }
      case ConvKind::RealToCurrency: {
        std::uint16_t src = a;
        if (ssc == SC::F64) {
          src = tmp(tyF80);
          emit(OP_F2E, src, a);
        }
        std::uint16_t r = out(dest, t);
        emit(OP_E2CUR, r, src);
        return r;
      }
      case ConvKind::CurrencyToReal: {
        if (tsc == SC::F80) {
          std::uint16_t r = out(dest, t);
          emit(OP_CUR2E, r, a);
          return r;
        }
        std::uint16_t e = tmp(tyF80);
        emit(OP_CUR2E, e, a);
        std::uint16_t r = out(dest, t);
        emit(tt->kind == TypeKind::Single ? OP_E2S : OP_E2F, r, e);
        return r;
      }
      case ConvKind::CharToString: {
        if (tsc == SC::Str) {
          std::uint16_t r = out(dest, t);
          emit(OP_C2S, r, a);
          return r;
        }
        std::uint16_t r = out(dest, t);
        if (st->kind == TypeKind::WideChar) {
          emit(OP_WC2W, r, a);
          return r;
        }
        std::uint16_t s = tmp(tyStr);
        emit(OP_C2S, s, a);
        emit(OP_S2W, r, s);
        return r;
      }
      case ConvKind::StringToString: {
        std::uint16_t r = out(dest, t);
        if (ssc == tsc) move(r, a, t);
        else if (ssc == SC::Str) emit(OP_S2W, r, a);
        else emit(OP_W2S, r, a);
        return r;
      }
      case ConvKind::ToVariant: return toVariant(a, st, out(dest, t));
      case ConvKind::FromVariant: {
        std::uint16_t r = out(dest, t);
        switch (tsc) {
          case SC::Int: emit(OP_V_TO_I, r, a, 0, variantKind(tt)); break;
          case SC::F64: emit(OP_V_TO_F, r, a, 0, tt->kind == TypeKind::Single ? 1 : 0); break;
          case SC::F80: emit(OP_V_TO_E, r, a); break;
          case SC::Str: emit(OP_V_TO_S, r, a); break;
          case SC::WStr: emit(OP_V_TO_W, r, a); break;
          default: fail("Cannot convert Variant to '" + tt->displayName() + "'");
        }
        return r;
      }
      case ConvKind::ArrayToArray:
        if (ty(st) == t) return dest >= 0 ? (move(static_cast<std::uint16_t>(dest), a, t), static_cast<std::uint16_t>(dest)) : a;
        fail("Array conversion from '" + st->displayName() + "' to '" + tt->displayName() + "' is not supported");
      case ConvKind::ClassCheckedCast: {
        if (ssc != SC::Obj || tsc != SC::Obj || !tt->classInfo) fail("Invalid type cast");
        std::uint16_t r = out(dest, t);
        emit(OP_AS_O, r, a, 0, static_cast<std::int32_t>(kstr(tt->classInfo->name)));
        return r;
      }
      case ConvKind::ClassToInt:
      case ConvKind::IntToClass:
        fail("Host classes are not available in this engine build");
    }
    fail("internal: unknown conversion");
  }

  std::uint16_t genArrayLiteral(const ArrayLiteralExpr* a, int dest) {
    std::uint32_t t = ty(a->type);
    if (scOf(t) != SC::DArr) fail("Array literal of type '" + a->type->displayName() + "' is not supported");
    bool ofConst = a->type->kind == TypeKind::ArrayOfConst;
    std::uint16_t arr = tmp(t);
    std::uint16_t ref = tmp(refTy(t));
    emit(OP_REF_L, ref, arr);
    std::uint16_t n = intConst(static_cast<std::int64_t>(a->elements.size()));
    emit(OP_DSETLEN, ref, n);
    std::uint32_t et = M.types[t].elem;
    for (std::size_t i = 0; i < a->elements.size(); ++i) {
      const Expr* el = a->elements[i].get();
      std::uint16_t v = gen(el, -1);
      if (ofConst) v = toVariant(v, el->type, tmp(tyVar));
      std::uint16_t ix = intConst(static_cast<std::int64_t>(i));
      emit(scOf(et) == SC::Int ? OP_SETD_I : OP_SETD, arr, v, ix);
    }
    if (dest >= 0) { move(static_cast<std::uint16_t>(dest), arr, t); return static_cast<std::uint16_t>(dest); }
    return arr;
  }

  // -------------------------------------------------------------- calls
  struct HostWriteBack {
    std::uint16_t value;
    std::uint32_t slot;
    bool object = false;
  };

  std::uint16_t argRef(const Expr* e, std::vector<HostWriteBack>& wb) {
    if (isHostVar(e)) {
      auto* v = static_cast<const VarExpr*>(e);
      std::uint32_t vt = ty(e->type);
      bool obj = scOf(vt) == SC::Obj;
      if (!obj && scOf(vt) != SC::Str) fail("Host variables of type '" + e->type->displayName() + "' are not supported");
      std::uint16_t t = tmp(vt);
      emit(obj ? OP_GETH_O : OP_GETH_S, t, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
      std::uint16_t r = tmp(refTy(vt));
      emit(OP_REF_L, r, t);
      wb.push_back({t, hostSlot(v), obj});
      return r;
    }
    return lref(e);
  }
  void writeBack(const std::vector<HostWriteBack>& wb) {
    for (const HostWriteBack& w : wb)
      emit(w.object ? OP_SETH_O : OP_SETH_S, w.value, 0, 0, static_cast<std::int32_t>(w.slot));
  }

  // A value argument for a host routine: AnyString parameters always get a string.
  std::uint16_t hostValueArg(const Expr* e, const Param& p) {
    std::uint16_t v = gen(e, -1);
    if (p.type && p.type->kind == TypeKind::AnyString) {
      SC sc = scOf(e->type);
      if (sc == SC::Int) {
        std::uint16_t s = tmp(tyStr);
        emit(OP_C2S, s, v);
        return s;
      }
      if (sc == SC::WStr) {
        std::uint16_t s = tmp(tyStr);
        emit(OP_W2S, s, v);
        return s;
      }
      if (sc != SC::Str) fail("Type mismatch");
    }
    return v;
  }

  std::uint32_t importFor(const ExternalRoutine* ext) {
    std::string key = upperName(ext->name);
    auto it = importIdx.find(key);
    if (it != importIdx.end()) return it->second;
    ImportDecl d;
    d.name = ext->name;
    for (const Param& p : ext->signature.params) {
      if (!p.type || p.type->kind == TypeKind::Untyped)
        fail("Routine '" + ext->name + "' has an untyped parameter, which compiled code cannot pass");
      ImportParam ip;
      ip.type = ty(p.type);
      ip.sc = scOf(ip.type);
      ip.byRef = p.byRef();
      d.params.push_back(ip);
    }
    if (ext->signature.result) {
      d.hasResult = true;
      d.resultType = ty(ext->signature.result);
      d.resultSc = scOf(d.resultType);
    }
    if (d.params.size() > 64) fail("Too many parameters");
    M.imports.push_back(std::move(d));
    return importIdx[key] = static_cast<std::uint32_t>(M.imports.size() - 1);
  }

  std::uint16_t genCall(const CallExpr* c, int dest) {
    std::vector<std::uint16_t> regs;
    std::vector<HostWriteBack> wb;
    bool hasResult = c->type != nullptr;
    if (c->external) {
      const RoutineEntry* entry = REG.byBinding(c->external->bindingId);
      if (entry && entry->core != CoreOp::None) return genCore(entry->core, c, dest);
      const auto& params = c->external->signature.params;
      if (params.size() != c->args.size()) fail("Invalid number of parameters");
      for (std::size_t i = 0; i < c->args.size(); ++i) {
        if (c->args[i].byRef || params[i].byRef())
          regs.push_back(argRef(c->args[i].expr.get(), wb));
        else
          regs.push_back(hostValueArg(c->args[i].expr.get(), params[i]));
      }
      std::uint32_t imp = importFor(c->external);
      std::uint16_t r = hasResult ? out(dest, M.imports[imp].resultType) : kNoReg;
      if (hasResult && dest >= 0 && R->regTypes[r] != M.imports[imp].resultType) r = tmp(M.imports[imp].resultType);
      emit(OP_CALLH, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
      emitArgs(regs);
      writeBack(wb);
      return r;
    }
    for (const Argument& a : c->args) regs.push_back(a.byRef ? argRef(a.expr.get(), wb) : gen(a.expr.get(), -1));
    std::uint16_t r = hasResult ? out(dest, ty(c->type)) : kNoReg;
    if (c->routine) {
      emit(OP_CALL, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(c->routine->index));
    } else if (c->procValue) {
      std::uint16_t p = gen(c->procValue.get(), -1);
      emit(OP_CALLP, r, p, static_cast<std::uint16_t>(regs.size()));
    } else {
      fail("internal: call without target");
    }
    emitArgs(regs);
    writeBack(wb);
    return r;
  }

  // Host methods and properties are imports named "Class.Member" (the class
  // that declares the member), with the receiver as the first argument;
  // property accessors are "Class.Prop:get" and "Class.Prop:set".
  std::uint32_t memberImport(const std::string& name, const ClassInfo* receiver, const std::vector<Param>& params,
                             const Type* result, const Type* extraValue) {
    std::string key = upperName(name);
    auto it = importIdx.find(key);
    if (it != importIdx.end()) return it->second;
    ImportDecl d;
    d.name = name;
    d.receiver = receiver != nullptr;
    if (receiver) {
      ImportParam rp;
      rp.type = ty(receiver->type);
      rp.sc = scOf(rp.type);
      d.params.push_back(rp);
    }
    for (const Param& p : params) {
      if (!p.type || p.type->kind == TypeKind::Untyped) fail("Member '" + name + "' has an untyped parameter");
      ImportParam ip;
      ip.type = ty(p.type);
      ip.sc = scOf(ip.type);
      ip.byRef = p.byRef();
      d.params.push_back(ip);
    }
    if (extraValue) {
      ImportParam ip;
      ip.type = ty(extraValue);
      ip.sc = scOf(ip.type);
      d.params.push_back(ip);
    }
    if (result) {
      d.hasResult = true;
      d.resultType = ty(result);
      d.resultSc = scOf(d.resultType);
    }
    if (d.params.size() > 64) fail("Too many parameters");
    M.imports.push_back(std::move(d));
    return importIdx[key] = static_cast<std::uint32_t>(M.imports.size() - 1);
  }

  std::uint16_t receiver(const Expr* obj) {
    std::uint16_t o = gen(obj, -1);
    emit(OP_CHKOBJ, o);
    return o;
  }

  std::uint16_t genMethodCall(const MethodCallExpr* c, int dest) {
    const MethodInfo* m = c->method;
    if (!m || !m->owner) fail("internal: method without owner");
    std::vector<std::uint16_t> regs;
    std::vector<HostWriteBack> wb;
    bool hasRecv = c->object != nullptr && m->kind == MethodKind::Method;
    if (hasRecv) regs.push_back(receiver(c->object.get()));
    const auto& params = m->signature.params;
    if (params.size() != c->args.size()) fail("Invalid number of parameters");
    for (std::size_t i = 0; i < c->args.size(); ++i) {
      if (c->args[i].byRef || params[i].byRef()) regs.push_back(argRef(c->args[i].expr.get(), wb));
      else regs.push_back(hostValueArg(c->args[i].expr.get(), params[i]));
    }
    const Type* result = m->kind == MethodKind::Constructor ? c->type : m->signature.result;
    // A constructor builds the class it is called on: an inherited one is
    // imported under that class's name, so the host constructs the right class.
    const ClassInfo* owner = m->kind == MethodKind::Constructor && c->classInfo ? c->classInfo : m->owner;
    std::uint32_t imp = memberImport(owner->name + "." + m->name + overloadSuffix(*m), hasRecv ? m->owner : nullptr, params,
                                     result, nullptr);
    std::uint16_t r = kNoReg;
    if (result) {
      r = out(dest, M.imports[imp].resultType);
      if (dest >= 0 && R->regTypes[r] != M.imports[imp].resultType) r = tmp(M.imports[imp].resultType);
    }
    emit(OP_CALLH, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
    emitArgs(regs);
    writeBack(wb);
    return r;
  }

  std::uint16_t genPropertyRead(const PropertyExpr* p, int dest) {
    const PropertyInfo* pi = p->property;
    if (!pi || !pi->owner) fail("internal: property without owner");
    if (!pi->canRead) fail("Write-only property");
    std::vector<std::uint16_t> regs{receiver(p->object.get())};
    for (std::size_t i = 0; i < p->indexArgs.size(); ++i) regs.push_back(gen(p->indexArgs[i].expr.get(), -1));
    std::uint32_t imp = memberImport(pi->owner->name + "." + pi->name + ":get", pi->owner, pi->indexParams, pi->type,
                                     nullptr);
    std::uint16_t r = out(dest, M.imports[imp].resultType);
    emit(OP_CALLH, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
    emitArgs(regs);
    return r;
  }

  void genPropertyWrite(const PropertyExpr* p, std::uint16_t value) {
    const PropertyInfo* pi = p->property;
    if (!pi || !pi->owner) fail("internal: property without owner");
    if (!pi->canWrite) fail("Read-only property");
    std::vector<std::uint16_t> regs{receiver(p->object.get())};
    for (std::size_t i = 0; i < p->indexArgs.size(); ++i) regs.push_back(gen(p->indexArgs[i].expr.get(), -1));
    regs.push_back(value);
    std::uint32_t imp = memberImport(pi->owner->name + "." + pi->name + ":set", pi->owner, pi->indexParams, nullptr,
                                     pi->type);
    emit(OP_CALLH, kNoReg, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
    emitArgs(regs);
  }

  // A late-bound read or call (value == kNoReg; dest < -1 drops the result),
  // or a write of value. Every operand is a Variant register.
  std::uint16_t genLateBound(const LateBoundExpr* lb, int dest, std::uint16_t value) {
    if (lb->name.empty()) fail("internal: late-bound member without a name");
    std::vector<std::uint16_t> regs;
    std::uint16_t obj = gen(lb->object.get(), -1);
    for (const ExprPtr& a : lb->args) regs.push_back(gen(a.get(), -1));
    if (value != kNoReg) regs.push_back(value);
    if (regs.size() > kMaxLateArgs) fail("Too many parameters");
    Op op = value != kNoReg ? OP_LATE_PUT : lb->call ? OP_LATE_CALL : OP_LATE_GET;
    std::uint16_t r = value != kNoReg || dest < -1 ? kNoReg : out(dest, tyVar);
    if (r != kNoReg && R->regTypes[r] != tyVar) r = tmp(tyVar);
    emit(op, r, obj, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(kstr(lb->name)));
    emitArgs(regs);
    return r;
  }

  std::uint16_t strArg(const Expr* e) {
    std::uint16_t v = gen(e, -1);
    SC sc = scOf(e->type);
    if (sc == SC::Int) {
      std::uint16_t s = tmp(tyStr);
      emit(OP_C2S, s, v);
      return s;
    }
    if (sc == SC::WStr) {
      std::uint16_t s = tmp(tyStr);
      emit(OP_W2S, s, v);
      return s;
    }
    if (sc != SC::Str) fail("Type mismatch");
    return v;
  }
  std::uint16_t strRefArg(const Expr* e, std::vector<HostWriteBack>& wb) {
    if (scOf(e->type) != SC::Str) fail("Type mismatch");
    return argRef(e, wb);
  }

  std::uint16_t genCore(CoreOp op, const CallExpr* c, int dest) {
    const auto& a = c->args;
    auto need = [&](std::size_t n) {
      if (a.size() != n) fail("Invalid number of parameters");
    };
    std::vector<HostWriteBack> wb;
    switch (op) {
      case CoreOp::Pos: {
        need(2);
        std::uint16_t sub = strArg(a[0].expr.get()), s = strArg(a[1].expr.get());
        std::uint16_t r = out(dest, tyInt);
        emit(OP_POS_S, r, sub, s);
        return r;
      }
      case CoreOp::Delete: {
        need(3);
        std::uint16_t ref = strRefArg(a[0].expr.get(), wb);
        std::uint16_t f = gen(a[1].expr.get(), -1), n = gen(a[2].expr.get(), -1);
        emit(OP_DEL_S, ref, f, n);
        writeBack(wb);
        return kNoReg;
      }
      case CoreOp::Insert: {
        need(3);
        std::uint16_t src = strArg(a[0].expr.get());
        std::uint16_t ref = strRefArg(a[1].expr.get(), wb);
        std::uint16_t p = gen(a[2].expr.get(), -1);
        emit(OP_INS_S, src, ref, p);
        writeBack(wb);
        return kNoReg;
      }
      case CoreOp::StrGet: {
        need(2);
        std::uint16_t s = strArg(a[0].expr.get()), i = gen(a[1].expr.get(), -1);
        std::uint16_t r = out(dest, ty(c->type));
        emit(OP_SGET, r, s, i);
        return r;
      }
      case CoreOp::StrSet: {
        need(3);
        std::uint16_t ch = gen(a[0].expr.get(), -1), i = gen(a[1].expr.get(), -1);
        std::uint16_t ref = strRefArg(a[2].expr.get(), wb);
        emit(OP_SSET, ref, i, ch);
        writeBack(wb);
        return kNoReg;
      }
      case CoreOp::WStrGet: {
        need(2);
        std::uint16_t s = gen(a[0].expr.get(), -1), i = gen(a[1].expr.get(), -1);
        if (scOf(a[0].expr->type) != SC::WStr) fail("Type mismatch");
        std::uint16_t r = out(dest, ty(c->type));
        emit(OP_WSGET, r, s, i);
        return r;
      }
      case CoreOp::WStrSet: {
        need(3);
        std::uint16_t ch = gen(a[0].expr.get(), -1), i = gen(a[1].expr.get(), -1);
        if (scOf(a[2].expr->type) != SC::WStr || isHostVar(a[2].expr.get())) fail("Type mismatch");
        std::uint16_t ref = lref(a[2].expr.get());
        emit(OP_WSSET, ref, i, ch);
        return kNoReg;
      }
      case CoreOp::RaiseException: {
        if (a.size() == 1) {
          std::uint16_t k = intConst(static_cast<std::int64_t>(ErrorKind::CustomError));
          emit(OP_RAISE, 0, k, strArg(a[0].expr.get()));
          return kNoReg;
        }
        need(2);
        std::uint16_t k = gen(a[0].expr.get(), -1);
        emit(OP_RAISE, 0, k, strArg(a[1].expr.get()));
        return kNoReg;
      }
      case CoreOp::RaiseLastException: emit(OP_EXC_LAST); return kNoReg;
      case CoreOp::ExceptionType: {
        std::uint16_t r = out(dest, ty(c->type));
        emit(OP_EXC_TYPE, r);
        return r;
      }
      case CoreOp::ExceptionParam: {
        std::uint16_t r = out(dest, tyStr);
        emit(OP_EXC_PARAM, r);
        return r;
      }
      case CoreOp::Trunc:
      case CoreOp::Round: {
        need(1);
        std::uint16_t v = gen(a[0].expr.get(), -1);
        if (scOf(a[0].expr->type) != SC::F80) fail("Type mismatch");
        std::uint16_t r = out(dest, ty(c->type));
        emit(op == CoreOp::Trunc ? OP_TRUNC_E : OP_ROUND_E, r, v);
        return r;
      }
      case CoreOp::None: break;
    }
    fail("internal: unknown built-in");
  }

  // Loads an lvalue of an Int class into a fresh temp and returns a store
  // function's operands: used by Inc/Dec and Include/Exclude.
  struct LValue {
    enum Kind { Reg, Ref, Global, HostStr } kind;
    std::uint16_t reg;
    std::uint32_t slot;
  };
  LValue lvalue(const Expr* e) {
    std::uint16_t r;
    if (isRegisterVar(e, &r)) return {LValue::Reg, r, 0};
    if (e->kind == ExprKind::Var) {
      auto* v = static_cast<const VarExpr*>(e);
      if (v->storage == VarStorage::Global) return {LValue::Global, 0, v->index};
      if (v->storage == VarStorage::Host) {
        if (scOf(e->type) != SC::Str) fail("Host variables of type '" + e->type->displayName() + "' are not supported");
        return {LValue::HostStr, 0, hostSlot(v)};
      }
    }
    return {LValue::Ref, lref(e), 0};
  }
  std::uint16_t load(const LValue& lv, std::uint32_t t) {
    switch (lv.kind) {
      case LValue::Reg: return lv.reg;
      case LValue::Global: {
        std::uint16_t r = tmp(t);
        emit(OP_GETG, r, 0, 0, static_cast<std::int32_t>(lv.slot));
        return r;
      }
      case LValue::HostStr: {
        std::uint16_t r = tmp(t);
        emit(OP_GETH_S, r, 0, 0, static_cast<std::int32_t>(lv.slot));
        return r;
      }
      case LValue::Ref: {
        std::uint16_t r = tmp(t);
        emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, lv.reg);
        return r;
      }
    }
    return lv.reg;
  }
  void store(const LValue& lv, std::uint16_t v, std::uint32_t t) {
    switch (lv.kind) {
      case LValue::Reg: move(lv.reg, v, t); break;
      case LValue::Global: emit(OP_SETG, v, 0, 0, static_cast<std::int32_t>(lv.slot)); break;
      case LValue::HostStr: emit(OP_SETH_S, v, 0, 0, static_cast<std::int32_t>(lv.slot)); break;
      case LValue::Ref: emit(scOf(t) == SC::Int ? OP_STR_I : OP_STR, lv.reg, v); break;
    }
  }
  // Address of a string or array designator, with host strings copied in and out.
  std::uint16_t refWithWriteBack(const Expr* e, std::vector<HostWriteBack>& wb) { return argRef(e, wb); }

  std::uint16_t genIntrinsic(const IntrinsicExpr* x, int dest) {
    const auto& a = x->args;
    auto arg = [&](std::size_t i) -> const Expr* {
      if (i >= a.size()) fail("Invalid number of parameters");
      return a[i].expr.get();
    };
    std::vector<HostWriteBack> wb;
    switch (x->which) {
      case Intrinsic::Length:
      case Intrinsic::GetArrayLength: {
        const Expr* e = arg(0);
        std::uint32_t t = ty(e->type);
        std::uint16_t r = out(dest, ty(x->type));
        switch (scOf(t)) {
          case SC::Str:
            if (isHostVar(e))
              emit(OP_LENH_S, r, 0, 0, static_cast<std::int32_t>(hostSlot(static_cast<const VarExpr*>(e))));
            else
              emit(OP_LEN_S, r, gen(e, -1));
            break;
          case SC::WStr: emit(OP_LEN_W, r, gen(e, -1)); break;
          case SC::DArr: emit(OP_DLEN, r, gen(e, -1)); break;
          case SC::SArr: loadInt(r, M.types[t].count); break;
          case SC::Int: loadInt(r, 1); break;
          case SC::Var: {
            std::uint16_t s = tmp(tyStr);
            emit(OP_V_TO_S, s, gen(e, -1));
            emit(OP_LEN_S, r, s);
            break;
          }
          default: fail("Type mismatch");
        }
        return r;
      }
      case Intrinsic::SetLength:
      case Intrinsic::SetArrayLength: {
        const Expr* e = arg(0);
        std::uint32_t t = ty(e->type);
        std::uint16_t n = gen(arg(1), -1);
        std::uint16_t ref = refWithWriteBack(e, wb);
        if (scOf(t) == SC::Str) emit(OP_SETLEN_S, ref, n);
        else if (scOf(t) == SC::DArr) emit(OP_DSETLEN, ref, n);
        else fail("Type mismatch");
        writeBack(wb);
        return kNoReg;
      }
      case Intrinsic::High:
      case Intrinsic::Low: {
        const Expr* e = arg(0);
        bool high = x->which == Intrinsic::High;
        std::uint32_t t = ty(e->type);
        std::uint16_t r = out(dest, ty(x->type));
        switch (scOf(t)) {
          case SC::DArr:
            if (high) {
              emit(OP_DLEN, r, gen(e, -1));
              emit(OP_ADDI_I64, r, r, 0, -1);
            } else {
              loadInt(r, 0);
            }
            break;
          case SC::Str:
            if (high) emit(OP_LEN_S, r, gen(e, -1));
            else loadInt(r, 1);
            break;
          case SC::SArr: loadInt(r, high ? e->type->high : e->type->low); break;
          case SC::Int: loadInt(r, high ? e->type->ordHigh() : e->type->ordLow()); break;
          default: fail("Type mismatch");
        }
        return r;
      }
      case Intrinsic::Inc:
      case Intrinsic::Dec: {
        const Expr* e = arg(0);
        if (!e->type->isInteger()) {
          std::uint16_t k = intConst(static_cast<std::int64_t>(ErrorKind::CouldNotCallProc));
          std::uint16_t s = tmp(tyStr);
          emit(OP_LOADK_S, s, 0, 0, static_cast<std::int32_t>(kstr("")));
          emit(OP_RAISE, 0, k, s);
          return kNoReg;
        }
        std::uint32_t t = ty(e->type);
        LValue lv = lvalue(e);
        std::uint16_t v = load(lv, t);
        std::uint16_t nv = lv.kind == LValue::Reg ? lv.reg : v;
        if (a.size() > 1) {
          std::uint16_t d = gen(arg(1), -1);
          IntKind k = ikOf(e->type);
          Op o = x->which == Intrinsic::Inc ? (k == IntKind::S32 ? OP_ADD_I32 : OP_ADD_I64)
                                            : (k == IntKind::S32 ? OP_SUB_I32 : OP_SUB_I64);
          emit(o, nv, v, d);
        } else {
          emit(ikOf(e->type) == IntKind::S32 ? OP_ADDI_I32 : OP_ADDI_I64, nv, v, 0,
               x->which == Intrinsic::Inc ? 1 : -1);
        }
        if (ikOf(e->type) != IntKind::S32) narrow(nv, e->type);
        if (lv.kind != LValue::Reg) store(lv, nv, t);
        return kNoReg;
      }
      case Intrinsic::Ord: {
        std::uint16_t v = gen(arg(0), -1);
        std::uint16_t r = out(dest, ty(x->type));
        if (scOf(arg(0)->type) != SC::Int) fail("Type mismatch");
        move(r, v, ty(x->type));
        return r;
      }
      case Intrinsic::Chr: {
        std::uint16_t v = gen(arg(0), -1);
        std::uint16_t r = out(dest, ty(x->type));
        emit(OP_NARROW, r, v, 0, static_cast<std::int32_t>(IntKind::U8));
        return r;
      }
      case Intrinsic::Succ:
      case Intrinsic::Pred: {
        std::uint16_t v = gen(arg(0), -1);
        std::uint16_t r = out(dest, ty(x->type));
        emit(OP_ADDI_I64, r, v, 0, x->which == Intrinsic::Succ ? 1 : -1);
        if (x->type->kind != TypeKind::Enum && x->type->kind != TypeKind::Boolean) narrow(r, x->type);
        return r;
      }
      case Intrinsic::Assigned: {
        const Expr* e = arg(0);
        std::uint32_t t = ty(e->type);
        std::uint16_t v = gen(e, -1);
        std::uint16_t r = out(dest, tyBool);
        switch (scOf(t)) {
          case SC::Obj: case SC::Proc: {
            std::uint16_t z = tmp(t);
            emit(OP_CLEAR, z);
            emit(OP_NE_P, r, v, z, scOf(t) == SC::Obj ? 0 : 1);
            break;
          }
          case SC::Str: {
            std::uint16_t n = tmp(tyInt);
            emit(OP_LEN_S, n, v);
            std::uint16_t z = intConst(0);
            emit(OP_NE_I, r, n, z);
            break;
          }
          default: fail("Type mismatch");
        }
        return r;
      }
      case Intrinsic::Copy: {
        const Expr* e = arg(0);
        if (scOf(e->type) == SC::DArr) {
          std::uint16_t a = gen(e, -1);
          std::uint16_t f = gen(arg(1), -1);
          std::uint16_t n = gen(arg(2), -1);
          std::uint32_t at = ty(e->type);
          std::uint16_t r = dest >= 0 && R->regTypes[static_cast<std::size_t>(dest)] == at ? static_cast<std::uint16_t>(dest) : tmp(at);
          emit(OP_DCOPY, r, a, f, n);
          return r;
        }
        if (scOf(e->type) != SC::Str) fail("Copy of '" + e->type->displayName() + "' is not supported");
        std::uint16_t s = gen(e, -1);
        std::uint16_t f = gen(arg(1), -1);
        std::uint16_t n = gen(arg(2), -1);
        std::uint16_t r = out(dest, tyStr);
        emit(OP_COPY_S, r, s, f, n);
        return r;
      }
      case Intrinsic::Include:
      case Intrinsic::Exclude: {
        const Expr* e = arg(0);
        std::uint32_t t = ty(e->type);
        std::uint16_t m = gen(arg(1), -1);
        LValue lv = lvalue(e);
        std::uint16_t s = load(lv, t);
        emit(x->which == Intrinsic::Include ? OP_SET_INCL : OP_SET_EXCL, s, m);
        if (lv.kind != LValue::Reg) store(lv, s, t);
        return kNoReg;
      }
      case Intrinsic::SizeOf: {
        std::uint16_t r = out(dest, ty(x->type));
        loadInt(r, typeSize(M.types[ty(arg(0)->type)]));
        return r;
      }
    }
    fail("internal: unknown intrinsic");
  }

  // ----------------------------------------------------------- conditions
  // `not` and short-circuit and/or descend to the left by a loop (a long
  // chain leans left); each and/or step leaves its right operand pending.
  void condJump(const Expr* e, bool when, Label& target) {
    struct Pending {
      const Expr* right;
      bool when;
      Label* target;
      Label* skip;  // bound after the right operand, or null
    };
    std::vector<Pending> pending;
    std::deque<Label> skips;
    Label* to = &target;
    for (;;) {
      if (e->kind == ExprKind::Unary && static_cast<const UnaryExpr*>(e)->op == UnaryOp::Not &&
          e->type->kind == TypeKind::Boolean) {
        e = static_cast<const UnaryExpr*>(e)->operand.get();
        when = !when;
        continue;
      }
      if (!isShortCircuit(e)) break;
      auto* b = static_cast<const BinaryExpr*>(e);
      if ((b->op == BinaryOp::And) != when) {
        // (a and b) false -> a false or b false; (a or b) true -> a true or b true
        pending.push_back({b->right.get(), when, to, nullptr});
      } else {
        Label* skip = &skips.emplace_back();
        pending.push_back({b->right.get(), when, to, skip});
        when = !when;
        to = skip;
      }
      e = b->left.get();
    }
    condLeaf(e, when, *to);
    while (!pending.empty()) {
      const Pending p = pending.back();
      pending.pop_back();
      condJump(p.right, p.when, *p.target);
      if (p.skip) bind(*p.skip);
    }
  }

  void condLeaf(const Expr* e, bool when, Label& target) {
    if (e->kind == ExprKind::Binary) {
      auto* b = static_cast<const BinaryExpr*>(e);
      if (isCompare(b->op) && scOf(b->operandType) == SC::Int) {
        std::size_t m = mark();
        std::uint16_t l = gen(b->left.get(), -1);
        std::uint16_t r = gen(b->right.get(), -1);
        int k = cmpIndex(b->op);
        static const int inverse[6] = {1, 0, 5, 4, 3, 2};
        if (!when) k = inverse[k];
        jmp(target, static_cast<Op>(OP_JEQ_I + k), l, r);
        release(m);
        return;
      }
    }
    std::size_t m = mark();
    std::uint16_t r = gen(e, -1);
    jmp(target, when ? OP_JT : OP_JF, r);
    release(m);
  }

  // ----------------------------------------------------------- statements
  // Leaving except handlers by a jump restores the error state they saw on entry.
  void restoreHandlers(std::size_t downTo) {
    for (std::size_t i = handlers.size(); i > downTo; --i) emit(OP_EXC_RESTORE, handlers[i - 1]);
  }
  void jumpOut(Label& l, std::size_t depth, std::size_t hdepth) {
    if (fins.size() <= depth) {
      restoreHandlers(hdepth);
      jmp(l);
      return;
    }
    Fin& f = fins.back();
    restoreHandlers(std::max(hdepth, f.hdepth));
    f.pending.emplace_back(&l, depth, hdepth);
    loadInt(f.act, static_cast<std::int64_t>(f.pending.size()));
    jmp(*f.start);
  }

  void genStmts(const std::vector<StmtPtr>& body) {
    for (const StmtPtr& s : body) genStmt(s.get());
  }

  void genStmt(const Stmt* s) {
    if (!s) return;
    if (s->kind != StmtKind::Compound && s->kind != StmtKind::Empty) addLine(s->pos);
    std::size_t m = mark();
    switch (s->kind) {
      case StmtKind::Assign: genAssign(static_cast<const AssignStmt*>(s)); break;
      case StmtKind::ExprStmt: {
        const Expr* e = static_cast<const ExprStmt*>(s)->expr.get();
        if (e->kind == ExprKind::Call) genCall(static_cast<const CallExpr*>(e), -1);
        else if (e->kind == ExprKind::MethodCall) genMethodCall(static_cast<const MethodCallExpr*>(e), -1);
        else if (e->kind == ExprKind::Intrinsic) genIntrinsic(static_cast<const IntrinsicExpr*>(e), -1);
        else if (e->kind == ExprKind::LateBound) genLateBound(static_cast<const LateBoundExpr*>(e), -2, kNoReg);
        else gen(e, -1);
        break;
      }
      case StmtKind::Compound: genStmts(static_cast<const CompoundStmt*>(s)->body); break;
      case StmtKind::If: genIf(static_cast<const IfStmt*>(s)); break;
      case StmtKind::Case: genCase(static_cast<const CaseStmt*>(s)); break;
      case StmtKind::For:
        ++loopDepth;
        genFor(static_cast<const ForStmt*>(s));
        --loopDepth;
        break;
      case StmtKind::While: {
        ++loopDepth;
        auto* w = static_cast<const WhileStmt*>(s);
        Label head, exit;
        bind(head);
        condJump(w->cond.get(), false, exit);
        loops.push_back({&exit, &head, fins.size(), handlers.size()});
        genStmt(w->body.get());
        loops.pop_back();
        jmp(head);
        bind(exit);
        --loopDepth;
        break;
      }
      case StmtKind::Repeat: {
        ++loopDepth;
        auto* r = static_cast<const RepeatStmt*>(s);
        Label head, cont, exit;
        bind(head);
        loops.push_back({&exit, &cont, fins.size(), handlers.size()});
        genStmts(r->body);
        loops.pop_back();
        bind(cont);
        addLine(r->cond->pos.row ? r->cond->pos : s->pos);
        condJump(r->cond.get(), false, head);
        bind(exit);
        --loopDepth;
        break;
      }
      case StmtKind::With: {
        auto* w = static_cast<const WithStmt*>(s);
        for (const WithTarget& t : w->targets) {
          std::uint16_t slot = lreg[t.slot];
          if (lisRef[t.slot]) {
            std::uint16_t r = lref(t.expr.get());
            move(slot, r, R->regTypes[slot]);
          } else {
            evTo(t.expr.get(), slot);
          }
        }
        genStmt(w->body.get());
        break;
      }
      case StmtKind::Try: genTry(static_cast<const TryStmt*>(s)); break;
      case StmtKind::Break:
        if (loops.empty()) fail("Not in a loop");
        jumpOut(*loops.back().brk, loops.back().fdepth, loops.back().hdepth);
        break;
      case StmtKind::Continue:
        if (loops.empty()) fail("Not in a loop");
        jumpOut(*loops.back().cont, loops.back().fdepth, loops.back().hdepth);
        break;
      case StmtKind::Exit: {
        auto* x = static_cast<const ExitStmt*>(s);
        if (x->value) {
          if (A->resultSlot < 0) fail("Exit with a value in a procedure");
          evTo(x->value.get(), lreg[static_cast<std::size_t>(A->resultSlot)]);
        }
        jumpOut(*exitLabel, 0, 0);
        break;
      }
      case StmtKind::Goto: {
        auto* g = static_cast<const GotoStmt*>(s);
        if (g->label >= gotoLabels.size()) fail("Label not declared");
        jmp(gotoLabels[g->label]);
        break;
      }
      case StmtKind::Labeled: {
        auto* l = static_cast<const LabeledStmt*>(s);
        if (l->label >= gotoLabels.size()) fail("Label not declared");
        bind(gotoLabels[l->label]);
        genStmt(l->stmt.get());
        break;
      }
      case StmtKind::Empty: break;
    }
    release(m);
  }

  // if .. else if .. else if ...: the arms by a loop. Each later arm is a
  // statement of its own (line entry, temps released when it ends), as if
  // generated nested.
  void genIf(const IfStmt* i) {
    std::deque<Label> ends;
    std::vector<std::size_t> marks;  // of the arms after the first
    for (;;) {
      Label elseL;
      condJump(i->cond.get(), false, elseL);
      genStmt(i->thenStmt.get());
      if (!i->elseStmt) {
        bind(elseL);
        break;
      }
      jmp(ends.emplace_back());
      bind(elseL);
      const Stmt* e = i->elseStmt.get();
      if (e->kind != StmtKind::If) {
        genStmt(e);
        break;
      }
      addLine(e->pos);
      marks.push_back(mark());
      i = static_cast<const IfStmt*>(e);
    }
    for (std::size_t j = marks.size() + 1; j-- > 0;) {
      if (j < ends.size()) bind(ends[j]);
      if (j > 0) release(marks[j - 1]);
    }
  }

  static bool callsScript(const Expr* e) {
    while (e && e->kind == ExprKind::Binary) {  // a long chain leans left
      auto* b = static_cast<const BinaryExpr*>(e);
      if (callsScript(b->right.get())) return true;
      e = b->left.get();
    }
    if (!e) return false;
    switch (e->kind) {
      case ExprKind::Call: {
        auto* c = static_cast<const CallExpr*>(e);
        if (!c->external) return true;
        for (const Argument& a : c->args)
          if (a.byRef || callsScript(a.expr.get())) return true;
        return false;
      }
      case ExprKind::Unary: return callsScript(static_cast<const UnaryExpr*>(e)->operand.get());
      case ExprKind::Convert: return callsScript(static_cast<const ConvertExpr*>(e)->operand.get());
      case ExprKind::Intrinsic: {
        for (const Argument& a : static_cast<const IntrinsicExpr*>(e)->args)
          if (a.byRef || callsScript(a.expr.get())) return true;
        return false;
      }
      case ExprKind::Field: return callsScript(static_cast<const FieldExpr*>(e)->record.get());
      case ExprKind::Index:
        return callsScript(static_cast<const IndexExpr*>(e)->array.get()) ||
               callsScript(static_cast<const IndexExpr*>(e)->index.get());
      case ExprKind::StringIndex:
        return callsScript(static_cast<const StringIndexExpr*>(e)->string.get()) ||
               callsScript(static_cast<const StringIndexExpr*>(e)->index.get());
      case ExprKind::Const: case ExprKind::Var: case ExprKind::WithRef: case ExprKind::ProcAddr:
        return false;
      default: return true;
    }
  }
  static bool sameVar(const Expr* a, const Expr* b) {
    if (a->kind != ExprKind::Var || b->kind != ExprKind::Var) return false;
    auto* x = static_cast<const VarExpr*>(a);
    auto* y = static_cast<const VarExpr*>(b);
    return x->storage == y->storage && x->index == y->index;
  }

  // `s := s + a + b`: append in place (amortised constant time per append).
  bool tryAppend(const AssignStmt* as) {
    if (scOf(as->target->type) != SC::Str || as->value->kind != ExprKind::Binary) return false;
    auto* b = static_cast<const BinaryExpr*>(as->value.get());
    if (b->op != BinaryOp::Concat) return false;
    std::vector<const Expr*> parts;
    flattenConcat(b, parts);
    if (parts.size() < 2 || !sameVar(parts[0], as->target.get())) return false;
    bool calls = false;
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (callsScript(parts[i])) calls = true;
    if (calls) {
      // A routine on the right may read the target: it must see it unchanged,
      // so the right-hand side goes to a temporary first, then is appended.
      std::uint16_t v;
      if (parts.size() == 2) {
        v = gen(parts[1], -1);
      } else {
        v = genConcatFrom(parts, 1);
      }
      if (isHostVar(as->target.get()))
        emit(OP_APPH_S, v, 0, 0, static_cast<std::int32_t>(hostSlot(static_cast<const VarExpr*>(as->target.get()))));
      else
        emit(OP_APP_S, lref(as->target.get()), v);
      return true;
    }
    if (isHostVar(as->target.get())) {
      auto* v = static_cast<const VarExpr*>(as->target.get());
      for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t m = mark();
        std::uint16_t r = gen(parts[i], -1);
        emit(OP_APPH_S, r, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
        if (parts.size() > kLongChain) release(m);
      }
      return true;
    }
    std::uint16_t ref = lref(as->target.get());
    appendParts(ref, parts, 1);
    return true;
  }

  void genAssign(const AssignStmt* as) {
    const Expr* t = as->target.get();
    std::uint32_t tt = ty(t->type);
    if (tryAppend(as)) return;
    std::uint16_t reg;
    if (isRegisterVar(t, &reg)) {
      evTo(as->value.get(), reg);
      return;
    }
    switch (t->kind) {
      case ExprKind::Var: {
        auto* v = static_cast<const VarExpr*>(t);
        std::uint16_t val = gen(as->value.get(), -1);
        if (v->storage == VarStorage::Local) {
          emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, lreg[v->index], val);
        } else if (v->storage == VarStorage::Global) {
          emit(OP_SETG, val, 0, 0, static_cast<std::int32_t>(v->index));
        } else {
          if (scOf(tt) != SC::Str && scOf(tt) != SC::Obj)
            fail("Host variables of type '" + t->type->displayName() + "' are not supported");
          emit(scOf(tt) == SC::Obj ? OP_SETH_O : OP_SETH_S, val, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
        }
        return;
      }
      case ExprKind::WithRef: {
        std::uint16_t val = gen(as->value.get(), -1);
        emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, lreg[static_cast<const WithRefExpr*>(t)->slot], val);
        return;
      }
      case ExprKind::Field: {
        auto* f = static_cast<const FieldExpr*>(t);
        std::uint16_t val = gen(as->value.get(), -1);
        std::uint16_t rec;
        if (isRegisterVar(f->record.get(), &rec)) {
          emit(OP_SETF, rec, val, static_cast<std::uint16_t>(f->fieldIndex));
          return;
        }
        std::uint16_t fr = lref(t);
        emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, fr, val);
        return;
      }
      case ExprKind::Index: {
        auto* ix = static_cast<const IndexExpr*>(t);
        std::uint16_t val = gen(as->value.get(), -1);
        if (ix->array->type->kind == TypeKind::StaticArray) {
          std::uint16_t ar;
          if (isRegisterVar(ix->array.get(), &ar)) {
            std::uint16_t i = gen(ix->index.get(), -1);
            emit(OP_SETA, ar, val, i);
            return;
          }
          std::uint16_t er = lref(t);
          emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, er, val);
          return;
        }
        std::uint16_t arr = gen(ix->array.get(), -1);
        std::uint16_t i = gen(ix->index.get(), -1);
        emit(scOf(tt) == SC::Int ? OP_SETD_I : OP_SETD, arr, val, i);
        return;
      }
      case ExprKind::StringIndex: {
        auto* si = static_cast<const StringIndexExpr*>(t);
        std::uint16_t val = gen(as->value.get(), -1);
        std::vector<HostWriteBack> wb;
        if (scOf(si->string->type) == SC::WStr) {
          std::uint16_t ref = lref(si->string.get());
          std::uint16_t i = gen(si->index.get(), -1);
          emit(OP_WSSET, ref, i, val);
          return;
        }
        std::uint16_t ref = argRef(si->string.get(), wb);
        std::uint16_t i = gen(si->index.get(), -1);
        emit(OP_SSET, ref, i, val);
        writeBack(wb);
        return;
      }
      case ExprKind::Property: {
        auto* p = static_cast<const PropertyExpr*>(t);
        std::uint16_t val = gen(as->value.get(), -1);
        genPropertyWrite(p, val);
        return;
      }
      case ExprKind::LateBound: {
        auto* lb = static_cast<const LateBoundExpr*>(t);
        if (lb->call) fail("Variable Expected");
        std::uint16_t val = gen(as->value.get(), -1);
        genLateBound(lb, -1, val);
        return;
      }
      default: fail("Variable Expected");
    }
  }

  void genCase(const CaseStmt* cs) {
    std::uint16_t sel = lreg[cs->tempSlot];
    if (lisRef[cs->tempSlot]) fail("internal: case selector slot");
    evTo(cs->selector.get(), sel);
    const Type* ct = cs->compareType;
    SC sc = scOf(ct);
    Label end;
    for (const CaseBranch& br : cs->branches) {
      Label body, next;
      for (const CaseLabel& lab : br.labels) {
        std::size_t m = mark();
        if (lab.high) {
          Label miss;
          compareJump(BinaryOp::Lt, ct, sc, sel, gen(lab.low.get(), -1), miss);
          compareJump(BinaryOp::Le, ct, sc, sel, gen(lab.high.get(), -1), body);
          bind(miss);
        } else {
          compareJump(BinaryOp::Eq, ct, sc, sel, gen(lab.low.get(), -1), body);
        }
        release(m);
      }
      jmp(next);
      bind(body);
      genStmt(br.body.get());
      jmp(end);
      bind(next);
    }
    if (cs->elseStmt) genStmt(cs->elseStmt.get());
    bind(end);
  }
  void compareJump(BinaryOp op, const Type* ct, SC sc, std::uint16_t a, std::uint16_t b, Label& target) {
    if (sc == SC::Int) {
      jmp(target, static_cast<Op>(OP_JEQ_I + cmpIndex(op)), a, b);
      return;
    }
    std::uint16_t r = tmp(tyBool);
    emitBinary(op, ct, builtinTypes().Boolean, r, a, b, false);
    jmp(target, OP_JT, r);
  }

  void genFor(const ForStmt* f) {
    const Expr* v = f->var.get();
    if (scOf(v->type) == SC::Var) {
      genVariantFor(f);
      return;
    }
    if (scOf(v->type) != SC::Int) fail("For loop variables of type '" + v->type->displayName() + "' are not supported");
    std::uint32_t t = ty(v->type);
    std::int64_t limit = f->downto ? v->type->ordLow() : v->type->ordHigh();
    Label head, cont, exit;
    std::uint16_t reg;
    if (isRegisterVar(v, &reg)) {
      evTo(f->start.get(), reg);
      // A constant bound has no side effects: load it once.
      bool constBound = f->bound->kind == ExprKind::Const;
      std::uint16_t cb = constBound ? gen(f->bound.get(), -1) : 0;
      bind(head);
      {
        std::size_t m = mark();
        std::uint16_t b = constBound ? cb : gen(f->bound.get(), -1);
        jmp(exit, f->downto ? OP_JLT_I : OP_JGT_I, reg, b);
        release(m);
      }
      Label body;
      bind(body);
      loops.push_back({&exit, &cont, fins.size(), handlers.size()});
      genStmt(f->body.get());
      loops.pop_back();
      bind(cont);
      std::uint32_t k = kint(limit);
      if (k > 0xFFFF) fail("Too many constants");
      if (constBound)
        emit(f->downto ? OP_FORPREVB : OP_FORNEXTB, reg, cb, static_cast<std::uint16_t>(k),
             static_cast<std::int32_t>(body.pc));
      else
        emit(f->downto ? OP_FORPREV : OP_FORNEXT, reg, static_cast<std::uint16_t>(k), 0,
             static_cast<std::int32_t>(head.pc));
      bind(exit);
      return;
    }
    LValue lv = lvalue(v);
    std::uint16_t cur = newReg(t);
    std::uint16_t lim = newReg(t);
    {
      std::uint16_t s = gen(f->start.get(), -1);
      store(lv, s, t);
    }
    bind(head);
    {
      std::size_t m = mark();
      std::uint16_t x = load(lv, t);
      move(cur, x, t);
      std::uint16_t b = gen(f->bound.get(), -1);
      jmp(exit, f->downto ? OP_JLT_I : OP_JGT_I, cur, b);
      release(m);
    }
    loops.push_back({&exit, &cont, fins.size(), handlers.size()});
    genStmt(f->body.get());
    loops.pop_back();
    bind(cont);
    {
      std::size_t m = mark();
      std::uint16_t x = load(lv, t);
      move(cur, x, t);
      loadInt(lim, limit);
      jmp(exit, f->downto ? OP_JLE_I : OP_JGE_I, cur, lim);
      emit(OP_ADDI_I64, cur, cur, 0, f->downto ? -1 : 1);
      store(lv, cur, t);
      jmp(head);
      release(m);
    }
    bind(exit);
  }

  // A Variant loop variable steps by Variant arithmetic (no type limit to stop at).
  void genVariantFor(const ForStmt* f) {
    const Expr* v = f->var.get();
    LValue lv = lvalue(v);
    std::uint16_t cur = newReg(tyVar);
    std::uint16_t one = newReg(tyVar);
    std::uint16_t test = newReg(tyBool);
    {
      std::uint16_t k = intConst(1);
      emit(OP_V_FROM_I, one, k, 0, static_cast<std::int32_t>(IntKind::S32));
      std::uint16_t s = gen(f->start.get(), -1);
      store(lv, s, tyVar);
    }
    Label head, cont, exit;
    bind(head);
    {
      std::size_t m = mark();
      std::uint16_t x = load(lv, tyVar);
      move(cur, x, tyVar);
      std::uint16_t b = gen(f->bound.get(), -1);
      emit(f->downto ? OP_V_LT : OP_V_GT, test, cur, b);
      jmp(exit, OP_JT, test);
      release(m);
    }
    loops.push_back({&exit, &cont, fins.size(), handlers.size()});
    genStmt(f->body.get());
    loops.pop_back();
    bind(cont);
    {
      std::size_t m = mark();
      std::uint16_t x = load(lv, tyVar);
      move(cur, x, tyVar);
      emit(f->downto ? OP_V_SUB : OP_V_ADD, cur, cur, one);
      store(lv, cur, tyVar);
      jmp(head);
      release(m);
    }
    bind(exit);
  }

  void genTry(const TryStmt* t) {
    if (t->hasExcept && t->hasFinally) {
      // Combined forms nest: the part written last is the outer one.
      if (t->exceptFirst) {
        genFinally([&] { genExcept([&] { genStmts(t->body); }, t->exceptBody); }, t->finallyBody);
      } else {
        genExcept([&] { genFinally([&] { genStmts(t->body); }, t->finallyBody); }, t->exceptBody);
      }
    } else if (t->hasExcept) {
      genExcept([&] { genStmts(t->body); }, t->exceptBody);
    } else if (t->hasFinally) {
      genFinally([&] { genStmts(t->body); }, t->finallyBody);
    } else {
      genStmts(t->body);
    }
  }

  template <class Body>
  void genExcept(Body body, const std::vector<StmtPtr>& handler) {
    std::uint16_t exc = newReg(tyExc);
    std::uint16_t saved = newReg(tyExc);
    Label after;
    emit(OP_EXC_SAVE, saved);
    TryEntry e;
    e.start = static_cast<std::uint32_t>(R->code.size());
    body();
    e.end = static_cast<std::uint32_t>(R->code.size());
    jmp(after);
    e.handler = static_cast<std::uint32_t>(R->code.size());
    e.excReg = exc;
    e.actReg = kNoReg;
    R->tries.push_back(e);
    handlers.push_back(saved);
    genStmts(handler);
    handlers.pop_back();
    emit(OP_EXC_RESTORE, saved);
    bind(after);
  }

  template <class Body>
  void genFinally(Body body, const std::vector<StmtPtr>& fin) {
    std::uint16_t act = newReg(tyInt);
    std::uint16_t exc = newReg(tyExc);
    Label start;
    loadInt(act, 0);
    TryEntry e;
    e.start = static_cast<std::uint32_t>(R->code.size());
    fins.push_back(Fin{act, &start, handlers.size(), {}});
    body();
    std::vector<std::tuple<Label*, std::size_t, std::size_t>> pending = std::move(fins.back().pending);
    fins.pop_back();
    e.end = static_cast<std::uint32_t>(R->code.size());
    loadInt(act, 0);
    bind(start);
    e.handler = static_cast<std::uint32_t>(R->code.size());
    e.excReg = exc;
    e.actReg = act;
    R->tries.push_back(e);
    genStmts(fin);
    emit(OP_ENDFIN, act, exc, static_cast<std::uint16_t>(pending.size()));
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < pending.size(); ++i) targets.push_back(emit(OP_TARGET));
    if (!pending.empty()) {
      Label over;
      jmp(over);
      for (std::size_t i = 0; i < pending.size(); ++i) {
        R->code[targets[i]].x = static_cast<std::int32_t>(R->code.size());
        jumpOut(*std::get<0>(pending[i]), std::get<1>(pending[i]), std::get<2>(pending[i]));
      }
      bind(over);
    }
  }

  static void scanWith(const Stmt* s, std::vector<std::uint32_t>& refSlots) {
    if (!s) return;
    switch (s->kind) {
      case StmtKind::Compound:
        for (const StmtPtr& c : static_cast<const CompoundStmt*>(s)->body) scanWith(c.get(), refSlots);
        break;
      case StmtKind::If: {
        const Stmt* arm = s;
        for (; arm && arm->kind == StmtKind::If; arm = static_cast<const IfStmt*>(arm)->elseStmt.get())
          scanWith(static_cast<const IfStmt*>(arm)->thenStmt.get(), refSlots);
        scanWith(arm, refSlots);
        break;
      }
      case StmtKind::Case:
        for (const CaseBranch& b : static_cast<const CaseStmt*>(s)->branches) scanWith(b.body.get(), refSlots);
        scanWith(static_cast<const CaseStmt*>(s)->elseStmt.get(), refSlots);
        break;
      case StmtKind::For: scanWith(static_cast<const ForStmt*>(s)->body.get(), refSlots); break;
      case StmtKind::While: scanWith(static_cast<const WhileStmt*>(s)->body.get(), refSlots); break;
      case StmtKind::Repeat:
        for (const StmtPtr& c : static_cast<const RepeatStmt*>(s)->body) scanWith(c.get(), refSlots);
        break;
      case StmtKind::With: {
        auto* w = static_cast<const WithStmt*>(s);
        for (const WithTarget& t : w->targets)
          if (t.isRecordRef) refSlots.push_back(t.slot);
        scanWith(w->body.get(), refSlots);
        break;
      }
      case StmtKind::Try: {
        auto* t = static_cast<const TryStmt*>(s);
        for (const StmtPtr& c : t->body) scanWith(c.get(), refSlots);
        for (const StmtPtr& c : t->exceptBody) scanWith(c.get(), refSlots);
        for (const StmtPtr& c : t->finallyBody) scanWith(c.get(), refSlots);
        break;
      }
      case StmtKind::Labeled: scanWith(static_cast<const LabeledStmt*>(s)->stmt.get(), refSlots); break;
      default: break;
    }
  }

  void genRoutine(const Routine& ast, VmRoutine& vr, bool isMain) {
    R = &vr;
    A = &ast;
    inMain = isMain;
    curPos = ast.pos;
    vr.name = ast.name;
    lreg.assign(ast.locals.size(), 0);
    lisRef.assign(ast.locals.size(), false);
    freeTemps.clear();
    tempStack.clear();
    loops.clear();
    fins.clear();
    handlers.clear();
    gotoLabels.clear();
    loopDepth = 0;
    hoisted.clear();
    prologue.clear();
    gotoLabels.resize(ast.labels.size());
    std::vector<std::uint32_t> withRefs;
    scanWith(ast.body.get(), withRefs);
    for (std::uint32_t s : withRefs)
      if (s < lisRef.size()) lisRef[s] = true;

    if (isMain) {
      for (const GlobalVar& g : P.globals) newReg(ty(g.type));
      M.hostVars.clear();
      for (const HostVariable* h : P.hostVariables) {
        TypeDesc d;
        d.name = h->name;
        if (h->type && h->type->isString() && !h->type->isWideString()) d.sc = SC::HostStr;
        else if (h->type && h->type->kind == TypeKind::Class) d.sc = SC::HostObj;
        else fail("Host variable '" + h->name + "' has a type the engine cannot bind");
        std::uint32_t ti = M.internType(d);
        std::uint16_t reg = newReg(ti);
        M.hostVars.push_back(HostVarDecl{h->name, reg, ti});
      }
      M.nglobals = static_cast<std::uint32_t>(vr.regTypes.size());
    } else {
      vr.hasResult = ast.signature.result != nullptr;
      vr.nparams = static_cast<std::uint16_t>(ast.signature.params.size());
      if (vr.hasResult) {
        if (ast.resultSlot < 0) fail("internal: function without Result");
        lreg[static_cast<std::size_t>(ast.resultSlot)] = newReg(ty(ast.signature.result));
      }
      for (std::size_t i = 0; i < ast.locals.size(); ++i)
        if (ast.locals[i].kind == LocalKind::Param) {
          const LocalVar& l = ast.locals[i];
          bool ref = l.mode == ParamMode::Var || l.mode == ParamMode::Out;
          lisRef[i] = ref;
          lreg[i] = newReg(ref ? refTy(ty(l.type)) : ty(l.type));
        }
    }
    for (std::size_t i = 0; i < ast.locals.size(); ++i) {
      const LocalVar& l = ast.locals[i];
      if (!isMain && (l.kind == LocalKind::Param || l.kind == LocalKind::Result)) continue;
      std::uint32_t t = ty(l.type);
      lreg[i] = newReg(lisRef[i] ? refTy(t) : t);
    }
    Label exit;
    exitLabel = &exit;
    genStmt(ast.body.get());
    bind(exit);
    emit(OP_RET);
    exitLabel = nullptr;
    // Jumps to a return become the return; jump chains go straight to their end.
    for (Instr& in : vr.code) {
      if (in.op != OP_JMP) continue;
      for (int hops = 0; hops < 8 && vr.code[static_cast<std::size_t>(in.x)].op == OP_JMP; ++hops)
        in.x = vr.code[static_cast<std::size_t>(in.x)].x;
      if (vr.code[static_cast<std::size_t>(in.x)].op == OP_RET) in = Instr{OP_RET, 0, 0, 0, 0};
    }
    if (!prologue.empty()) {
      auto k = static_cast<std::int32_t>(prologue.size());
      for (Instr& in : vr.code) {
        switch (in.op) {
          case OP_JMP: case OP_JT: case OP_JF: case OP_JEQ_I: case OP_JNE_I: case OP_JLT_I: case OP_JLE_I:
          case OP_JGT_I: case OP_JGE_I: case OP_FORNEXT: case OP_FORPREV: case OP_FORNEXTB: case OP_FORPREVB:
          case OP_TARGET:
            in.x += k;
            break;
          default:
            break;
        }
      }
      for (TryEntry& t : vr.tries) {
        t.start += static_cast<std::uint32_t>(k);
        t.end += static_cast<std::uint32_t>(k);
        t.handler += static_cast<std::uint32_t>(k);
      }
      for (LineEntry& l : vr.lines)
        if (l.pc > 0) l.pc += static_cast<std::uint32_t>(k);
      vr.code.insert(vr.code.begin(), prologue.begin(), prologue.end());
    }
    for (Label& l : gotoLabels)
      if (!l.patches.empty()) fail("Label not set");
  }
};

}  // namespace

CodegenResult generateCode(const Program& program, const RoutineRegistry& routines) {
  Gen g(program, routines);
  return g.run();
}

}  // namespace quorvix::script
