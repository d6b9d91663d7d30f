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

#include "platform/script/vm/opcode_table.h"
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

// The opcodes, their operand shapes and meanings: opcode_table.h. The order
// is the image format (append at the end, or bump kImageVersion).
#define QVX_OPCODE_NAME_(X, n, a, b, c, x, meaning) X(n)
#define QVX_OPCODES(X) QVX_OPCODE_TABLE(QVX_OPCODE_NAME_, X)

enum Op : std::uint16_t {
#define QVX_ENUM(n) OP_##n,
  QVX_OPCODES(QVX_ENUM)
#undef QVX_ENUM
      OP_COUNT_
};
static_assert(kOpInfoCount == OP_COUNT_);
const char* opName(std::uint16_t op);
// The table's entry of an opcode; null for a number that is none.
inline const OpInfo* opInfo(std::uint16_t op) { return op < OP_COUNT_ ? &kOpInfo[op] : nullptr; }
// A readable listing of a module's code, one instruction a line with its
// operands decoded (disasm.cpp).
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
