#pragma once
// The code generator's state, shared by the files of this folder: the driver
// with types and routines (codegen.cpp), registers and emission (emit.cpp),
// expressions and conditions (expressions.cpp), calls and host members
// (calls.cpp), built-in routines and intrinsics (intrinsics.cpp) and
// statements (statements.cpp).

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "platform/script/codegen/codegen.h"

namespace quorvix::script::codegen {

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
// The loader's limit for one value (see image/image_verifier.cpp).
constexpr std::uint64_t kMaxValueSlots = std::uint64_t{1} << 20;

class Generator {
public:
  Generator(const Program& source, const RoutineRegistry& builtins)
      : program(source), registry(builtins), modulePtr(std::make_shared<Module>()), vmModule(*modulePtr) {}
  CodegenResult run();

private:
  void outOfMemory(CodegenResult& res);
  const Program& program;
  const RoutineRegistry& registry;  // which externals are built-ins
  std::shared_ptr<Module> modulePtr;
  Module& vmModule;  // the module being built
  std::unordered_map<const Type*, std::uint32_t> typeIndex;  // front-end type -> module type
  std::uint32_t tyInt = 0, tyBool = 0, tyStr = 0, tyExc = 0, tySet = 0, tyVar = 0, tyF80 = 0;
  std::uint32_t hostBase = 0;
  std::unordered_map<std::string, std::uint32_t> importIdx;
  std::unordered_map<std::int64_t, std::uint32_t> kintIdx;
  std::unordered_map<std::string, std::uint32_t> kstrIdx;

  // Routine state.
  VmRoutine* vmRoutine = nullptr;     // the routine being built
  const Routine* astRoutine = nullptr;  // the routine it is built from
  bool inMain = false;
  std::vector<std::uint16_t> localRegs;  // register of each local slot
  std::vector<bool> localIsRef;          // its register holds an address (var parameter, with)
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
  static IntKind ikOf(const Type* t);
  std::uint32_t ty(const Type* t);
  std::uint64_t slotsOf(std::uint32_t t) const;
  std::uint32_t refTy(std::uint32_t target);
  SC scOf(std::uint32_t t) const { return vmModule.types[t].sc; }
  SC scOf(const Type* t) { return scOf(ty(t)); }
  void setup();

  // --------------------------------------------------------- constants
  std::uint32_t kint(std::int64_t v);
  std::uint32_t kstr(const std::string& s);
  std::uint32_t kflt(long double v);

  // --------------------------------------------------------- registers
  std::uint16_t newReg(std::uint32_t type);
  std::uint16_t tmp(std::uint32_t type);
  std::size_t mark() const { return tempStack.size(); }
  void release(std::size_t m);
  void releaseKeeping(std::size_t m, std::uint16_t keep);
  std::uint16_t out(int dest, std::uint32_t type) { return dest >= 0 ? static_cast<std::uint16_t>(dest) : tmp(type); }

  // ---------------------------------------------------------- emission
  std::size_t emit(Op op, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0, std::int32_t x = 0);
  void emitArgs(const std::vector<std::uint16_t>& regs);
  void jmp(Label& l, Op op = OP_JMP, std::uint16_t b = 0, std::uint16_t c = 0);
  void bind(Label& l);
  void addLine(const SourcePos& pos);
  void move(std::uint16_t dst, std::uint16_t src, std::uint32_t type);
  void loadInt(std::uint16_t r, std::int64_t v);
  std::uint16_t intConst(std::int64_t v);
  void narrow(std::uint16_t r, const Type* t);

  // ------------------------------------------------------- designators
  bool isRegisterVar(const Expr* e, std::uint16_t* reg = nullptr);
  static bool isHostVar(const Expr* e);
  bool isAddressable(const Expr* e);
  std::uint32_t hostSlot(const VarExpr* v) { return hostBase + v->index; }
  std::uint16_t lref(const Expr* e);
  std::uint16_t lrefOrTemp(const Expr* e) { return lref(e); }

  // --------------------------------------------------------- expressions
  std::uint16_t gen(const Expr* e, int dest);
  void evTo(const Expr* e, std::uint16_t dest);
  std::uint16_t genConst(const ConstExpr* c, int dest);
  std::uint16_t genUnary(const UnaryExpr* u, int dest);
  static void flattenConcat(const Expr* e, std::vector<const Expr*>& parts);
  void appendParts(std::uint16_t ref, const std::vector<const Expr*>& parts, std::size_t from);
  std::uint16_t genConcatFrom(const std::vector<const Expr*>& parts, std::size_t from);
  static bool isShortCircuit(const Expr* e);
  void appendTo(std::uint16_t ref, const Expr* part);
  std::uint16_t genShortCircuit(const BinaryExpr* b, int dest);
  bool flattensConcat(const BinaryExpr* b);
  bool addsImmediate(const BinaryExpr* b);
  std::uint16_t genBinary(const BinaryExpr* b, int dest);
  std::uint16_t genStep(const BinaryExpr* b, std::uint16_t l, bool immediate, int dest);
  static bool isCompare(BinaryOp op);
  static int cmpIndex(BinaryOp op);
  void emitBinary(BinaryOp op, const Type* ot, const Type* resultType, std::uint16_t r, std::uint16_t l,
                  std::uint16_t rr, bool intDivide);
  std::int32_t variantKind(const Type* t);
  std::uint16_t toVariant(std::uint16_t src, const Type* st, std::uint16_t r);
  std::uint16_t genConvert(const ConvertExpr* c, int dest);
  std::uint16_t genArrayLiteral(const ArrayLiteralExpr* a, int dest);

  // -------------------------------------------------------------- calls
  struct HostWriteBack {
    std::uint16_t value;
    std::uint32_t slot;
    bool object = false;
  };
  std::uint16_t argRef(const Expr* e, std::vector<HostWriteBack>& wb);
  void writeBack(const std::vector<HostWriteBack>& wb);
  std::uint16_t hostValueArg(const Expr* e, const Param& p);
  std::uint32_t importFor(const ExternalRoutine* ext);
  std::uint16_t genCall(const CallExpr* c, int dest);
  std::uint32_t memberImport(const std::string& name, const ClassInfo* receiver, const std::vector<Param>& params,
                             const Type* result, const Type* extraValue);
  std::uint16_t receiver(const Expr* obj);
  std::uint16_t genMethodCall(const MethodCallExpr* c, int dest);
  std::uint16_t genPropertyRead(const PropertyExpr* p, int dest);
  void genPropertyWrite(const PropertyExpr* p, std::uint16_t value);
  std::uint16_t genLateBound(const LateBoundExpr* lb, int dest, std::uint16_t value);
  std::uint16_t strArg(const Expr* e);
  std::uint16_t strRefArg(const Expr* e, std::vector<HostWriteBack>& wb);
  std::uint16_t genCore(CoreOp op, const CallExpr* c, int dest);

  // Loads an lvalue of an Int class into a fresh temp and returns a store
  // function's operands: used by Inc/Dec and Include/Exclude.
  struct LValue {
    enum Kind { Reg, Ref, Global, HostStr } kind;
    std::uint16_t reg;
    std::uint32_t slot;
  };
  LValue lvalue(const Expr* e);
  std::uint16_t load(const LValue& lv, std::uint32_t t);
  void store(const LValue& lv, std::uint16_t v, std::uint32_t t);
  // Address of a string or array designator, with host strings copied in and out.
  std::uint16_t refWithWriteBack(const Expr* e, std::vector<HostWriteBack>& wb) { return argRef(e, wb); }
  std::uint16_t genIntrinsic(const IntrinsicExpr* x, int dest);

  // ----------------------------------------------------------- conditions
  void condJump(const Expr* e, bool when, Label& target);
  void condLeaf(const Expr* e, bool when, Label& target);

  // ----------------------------------------------------------- statements
  void restoreHandlers(std::size_t downTo);
  void jumpOut(Label& l, std::size_t depth, std::size_t hdepth);
  void genStmts(const std::vector<StmtPtr>& body);
  void genStmt(const Stmt* s);
  void genIf(const IfStmt* i);
  static bool callsScript(const Expr* e);
  static bool sameVar(const Expr* a, const Expr* b);
  bool tryAppend(const AssignStmt* as);
  void genAssign(const AssignStmt* as);
  void genCase(const CaseStmt* cs);
  void compareJump(BinaryOp op, const Type* ct, SC sc, std::uint16_t a, std::uint16_t b, Label& target);
  void genFor(const ForStmt* f);
  void genVariantFor(const ForStmt* f);
  void genTry(const TryStmt* t);
  template <class Body>
  void genExcept(Body body, const std::vector<StmtPtr>& handler);
  template <class Body>
  void genFinally(Body body, const std::vector<StmtPtr>& fin);
  static void scanWith(const Stmt* s, std::vector<std::uint32_t>& refSlots);
  void genRoutine(const Routine& ast, VmRoutine& vr, bool isMain);
};

}  // namespace quorvix::script::codegen
