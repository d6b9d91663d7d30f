#pragma once
// The compiled module: types, constants, globals, routines with register
// bytecode, imports and debug positions. Instructions are type-specialised:
// the code generator picks ADD_I32, ADD_F, CAT_S ... from the static types,
// and the loader's verifier proves every operand has the class its opcode
// reads, so the VM never inspects a value's type at run time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/vm/value.h"

namespace quorvix::script {

// Integer representation of an ordinal type; values are kept normalised
// (sign- or zero-extended) in the 64-bit slot.
enum class IntKind : std::uint8_t { S8, U8, S16, U16, S32, U32, S64, Bool, Cur };
inline constexpr int kIntKindCount = 9;

enum class FloatKind : std::uint8_t { Single, Double, Extended };

struct TypeDesc {
  SC sc = SC::Int;
  IntKind ik = IntKind::S32;        // Int
  FloatKind fk = FloatKind::Double; // F64 / F80
  std::uint32_t elem = 0;           // SArr, DArr, Ref: element type index
  std::int64_t low = 0;             // SArr: low bound
  std::uint32_t count = 0;          // SArr: element count
  std::vector<std::uint32_t> fields;  // Rec: field type indexes
  std::string name;                 // for messages
  // Resolved by Module::link (not stored in images).
  const TypeDesc* elemP = nullptr;
  std::vector<const TypeDesc*> fieldP;
  std::uint64_t footprint = 1;  // slots one value occupies (records and static arrays: their blocks)
};

// The order is the image format: append new opcodes at the end, or bump
// kImageVersion (image.h) when reordering.
#define QVX_OPCODES(X)                                                        \
  X(NOP) X(JMP) X(JT) X(JF)                                                   \
  X(JEQ_I) X(JNE_I) X(JLT_I) X(JLE_I) X(JGT_I) X(JGE_I)                       \
  X(FORNEXT) X(FORPREV) X(FORNEXTB) X(FORPREVB)                                                       \
  X(LOADI) X(LOADK_I) X(LOADK_F) X(LOADK_E) X(LOADK_S) X(LOADK_T)             \
  X(MOV_I) X(MOV_F) X(MOV_E) X(MOV_S) X(MOV) X(CLEAR)                         \
  X(GETG) X(SETG) X(GETH_S) X(SETH_S) X(APPH_S)                               \
  X(ADD_I32) X(SUB_I32) X(MUL_I32) X(ADD_I64) X(SUB_I64) X(MUL_I64)           \
  X(ADDI_I32) X(ADDI_I64) X(DIV_I) X(MOD_I) X(AND_I) X(OR_I) X(XOR_I)         \
  X(NOT_I) X(NEG_I) X(SHL_I) X(SHR_I) X(NARROW)                               \
  X(EQ_I) X(NE_I) X(LT_I) X(LE_I) X(GT_I) X(GE_I) X(NOT_B)                    \
  X(ADD_F) X(SUB_F) X(MUL_F) X(DIV_F) X(NEG_F)                                \
  X(EQ_F) X(NE_F) X(LT_F) X(LE_F) X(GT_F) X(GE_F)                             \
  X(ADD_E) X(SUB_E) X(MUL_E) X(DIV_E) X(NEG_E)                                \
  X(EQ_E) X(NE_E) X(LT_E) X(LE_E) X(GT_E) X(GE_E)                             \
  X(I2F) X(I2E) X(F2E) X(E2F) X(F2S) X(E2S)                                   \
  X(CUR2E) X(E2CUR) X(I2CUR) X(MUL_CUR) X(DIV_CUR) X(TRUNC_E) X(ROUND_E)      \
  X(CAT_S) X(APP_S) X(APPC_S) X(C2S) X(LEN_S) X(SGET) X(SSET)                 \
  X(EQ_S) X(NE_S) X(LT_S) X(LE_S) X(GT_S) X(GE_S)                             \
  X(COPY_S) X(POS_S) X(DEL_S) X(INS_S) X(SETLEN_S)                            \
  X(W2S) X(S2W) X(CAT_W) X(LEN_W) X(WSGET) X(WSSET) X(WC2W) X(EQ_W) X(NE_W) X(LT_W) X(LE_W) X(GT_W) X(GE_W) \
  X(SET_INCL) X(SET_EXCL) X(SET_RANGE) X(SET_IN)                              \
  X(SET_ADD) X(SET_SUB) X(SET_MUL) X(SET_EQ) X(SET_NE) X(SET_LE) X(SET_GE)    \
  X(REF_L) X(REF_G) X(LDR) X(STR) X(LDR_I) X(STR_I)                           \
  X(REF_FLD) X(REF_IDX) X(REF_DIDX)                                           \
  X(GETF) X(SETF) X(GETA) X(SETA) X(GETD) X(SETD) X(GETD_I) X(SETD_I)         \
  X(DLEN) X(DSETLEN) X(DCOPY)                                                          \
  X(CALL) X(CALLH) X(CALLP) X(LOADP) X(RET) X(ARGS)                           \
  X(RAISE) X(RERAISE) X(ENDFIN) X(TARGET) X(EXC_TYPE) X(EXC_PARAM) X(EXC_LAST) \
  X(EXC_SAVE) X(EXC_RESTORE)                                                  \
  X(V_FROM_I) X(V_FROM_F) X(V_FROM_E) X(V_FROM_S) X(V_FROM_CUR) X(V_FROM_W)   \
  X(V_TO_I) X(V_TO_F) X(V_TO_E) X(V_TO_S) X(V_TO_B) X(V_TO_CUR) X(V_TO_W)     \
  X(V_ADD) X(V_SUB) X(V_MUL) X(V_DIV) X(V_IDIV) X(V_MOD)                      \
  X(V_AND) X(V_OR) X(V_XOR) X(V_NEG) X(V_NOT)                                 \
  X(V_EQ) X(V_NE) X(V_LT) X(V_LE) X(V_GT) X(V_GE) X(V_TYPE)                   \
  X(EQ_P) X(NE_P) X(CHKOBJ) X(GETH_O) X(SETH_O) X(IS_O) X(AS_O)             \
  X(LENH_S) X(SGETH_S)                                                        \
  X(LATE_GET) X(LATE_PUT) X(LATE_CALL)

enum Op : std::uint16_t {
#define QVX_ENUM(n) OP_##n,
  QVX_OPCODES(QVX_ENUM)
#undef QVX_ENUM
      OP_COUNT_
};
const char* opName(std::uint16_t op);
// A readable listing of a module's code (for debugging and tools).
std::string disassemble(const struct Module& m);

inline constexpr std::uint16_t kNoReg = 0xFFFF;
// Arguments of one late-bound call (a write's value included).
inline constexpr std::uint16_t kMaxLateArgs = 64;

struct Instr {
  std::uint16_t op = OP_NOP;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t c = 0;
  std::int32_t x = 0;
};

// A protected range of code: [start, end) jumps to handler on a run-time
// error. Finally blocks set act to -1 (re-raise at ENDFIN); except blocks
// have act = kNoReg.
struct TryEntry {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t handler = 0;
  std::uint16_t excReg = 0;
  std::uint16_t actReg = kNoReg;
};

struct LineEntry {
  std::uint32_t pc = 0;
  std::uint32_t module = 0;  // index into Module::moduleNames
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

struct VmRoutine {
  std::string name;
  bool hasResult = false;
  std::uint16_t nparams = 0;
  std::vector<std::uint32_t> regTypes;  // [Result] params locals temps
  std::vector<Instr> code;
  std::vector<TryEntry> tries;
  std::vector<LineEntry> lines;
  // Derived by Module::link.
  std::vector<std::uint16_t> managedRegs;
  std::vector<std::uint16_t> aggRegs;
  bool scalarOnly = false;  // no register owns anything: calls copy bits
  std::uint32_t nregs = 0;  // regTypes.size(), read on every call
  std::uint32_t paramBase() const { return hasResult ? 1u : 0u; }
};

// Signature of a host routine as the compiled code calls it.
struct ImportParam {
  SC sc = SC::Int;
  bool byRef = false;
  std::uint32_t type = 0;  // type index in the module
};
struct ImportDecl {
  std::string name;
  bool receiver = false;  // a method or accessor: params[0] is the object, checked before the call
  std::vector<ImportParam> params;
  bool hasResult = false;
  SC resultSc = SC::Int;
  std::uint32_t resultType = 0;
};

struct HostVarDecl {
  std::string name;
  std::uint32_t global = 0;
  std::uint32_t type = 0;
};

class Executor;
struct HostCall;
using HostFn = std::function<void(HostCall&)>;

struct Module {
  std::vector<TypeDesc> types;
  std::vector<std::int64_t> kints;
  std::vector<long double> kflts;
  std::vector<std::string> kstrs;
  std::vector<SetRep> ksets;
  std::uint32_t nglobals = 0;  // the main routine's first registers
  std::vector<HostVarDecl> hostVars;
  std::vector<VmRoutine> routines;
  std::uint32_t mainRoutine = 0;
  std::vector<ImportDecl> imports;
  std::vector<std::string> moduleNames;

  // Filled by link(): resolved pointers and the bound host routines.
  std::vector<StrRep*> kstrReps;
  std::vector<HostFn> importFns;

  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // Resolves type pointers, interns constant strings and derives register
  // lists; call once after the module is complete and verified.
  void link();
  // Index of the type with the given storage class and shape, adding it if new.
  std::uint32_t internType(const TypeDesc& t);
};

}  // namespace quorvix::script
