// The opcode table and the disassembler made from it: every opcode has a
// name, a meaning and operand shapes that fit their fields; every opcode's
// operands decode back to the numbers of the instruction; code compiled
// from the engine's test scripts lists one line per instruction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/script/engine.h"
#include "platform/script/image/image.h"
#include "platform/script/vm/disasm.h"

namespace quorvix::script {
namespace {

namespace fs = std::filesystem;

bool isRegister(OperandKind k) {
  switch (k) {
    case OperandKind::Reg: case OperandKind::RegOf: case OperandKind::RefTo: case OperandKind::RefAny:
    case OperandKind::DArrOf: case OperandKind::Result: case OperandKind::ArgReg:
      return true;
    default:
      return false;
  }
}
// Shapes that need the 32-bit field (indexes into routines, imports,
// strings, jump targets, immediates).
bool onlyInX(OperandKind k) {
  switch (k) {
    case OperandKind::RegInX: case OperandKind::KFlt: case OperandKind::KStr: case OperandKind::KSet:
    case OperandKind::Jump: case OperandKind::EndTarget: case OperandKind::Routine: case OperandKind::Import:
    case OperandKind::Global: case OperandKind::HostStr: case OperandKind::HostObj: case OperandKind::IntKindOf:
    case OperandKind::Member: case OperandKind::PtrKind: case OperandKind::Imm:
      return true;
    default:
      return false;
  }
}
bool onlyInC(OperandKind k) {
  return k == OperandKind::ArgCount || k == OperandKind::TargetCount || k == OperandKind::Field;
}

TEST(OpcodeTable, EveryOpcodeHasANameAMeaningAndShapesThatFitTheirFields) {
  std::set<std::string> names;
  for (std::uint16_t op = 0; op < OP_COUNT_; ++op) {
    const OpInfo* info = opInfo(op);
    ASSERT_NE(info, nullptr) << op;
    SCOPED_TRACE(info->name);
    EXPECT_TRUE(names.insert(info->name).second) << "name used twice";
    EXPECT_STREQ(opName(op), info->name);
    EXPECT_EQ(opcodeByName(info->name), op);
    EXPECT_NE(std::string(info->meaning), "");
    for (const Operand* o : {&info->a, &info->b, &info->c}) EXPECT_FALSE(onlyInX(o->kind));
    EXPECT_FALSE(isRegister(info->x.kind)) << "x holds no register of the frame";
    EXPECT_FALSE(onlyInC(info->a.kind) || onlyInC(info->b.kind) || onlyInC(info->x.kind));
    // A count of following words is what calls and ENDFIN read.
    if (info->c.kind == OperandKind::ArgCount) {
      EXPECT_TRUE(op == OP_CALL || op == OP_CALLH || op == OP_CALLP || op == OP_LATE_GET || op == OP_LATE_PUT ||
                  op == OP_LATE_CALL);
    }
  }
  EXPECT_EQ(opInfo(OP_COUNT_), nullptr);
  EXPECT_EQ(opcodeByName("NO_SUCH_OP"), -1);
}

// A module with something at every index the operands below name.
struct Fixture {
  Module m;
  Fixture() {
    m.kints = {7, -3, 40};
    m.kflts = {1.5L, 2.25L, 0.5L};
    m.kstrs = {"", "Name", "a\"b\x01\xE7"};
    m.ksets.resize(3);
    m.nglobals = 3;
    m.hostVars = {{"Out", 2, 0}};
    m.imports.resize(3);
    m.imports[2].name = "Host";
    m.routines.resize(3);
    m.routines[0].name = "Main";
    m.routines[2].name = "Helper";
  }
};

// The numbers in one decoded operand, read back as the field's value.
std::int64_t readBack(const Operand& o, const std::string& text) {
  switch (o.kind) {
    case OperandKind::Result: if (text == "-") return kNoReg; break;
    case OperandKind::IntKindOf: {
      static const char* const kinds[] = {"S8", "U8", "S16", "U16", "S32", "U32", "S64", "Bool", "Cur"};
      for (int i = 0; i < kIntKindCount; ++i)
        if (text == kinds[i]) return i;
      return -100;
    }
    case OperandKind::PtrKind: return text == "objects" ? 0 : text == "procedures" ? 1 : -100;
    case OperandKind::ArgCount: {
      // "args (r5, r6)": the count is the number of registers listed.
      if (text == "args ()") return 0;
      std::int64_t n = 1;
      for (char ch : text) n += ch == ',';
      return n;
    }
    default: break;
  }
  if (text.rfind("-> ", 0) == 0) return std::strtoll(text.c_str() + 3, nullptr, 10);
  std::size_t p = text.find_first_of("-0123456789");
  return p == std::string::npos ? -100 : std::strtoll(text.c_str() + p, nullptr, 10);
}

std::vector<std::string> operandTexts(const std::string& line) {
  std::vector<std::string> out;
  std::size_t sp = line.find(' ');
  if (sp == std::string::npos) return out;
  std::string rest = line.substr(sp + 1);
  // "args (r1, r2)" holds commas of its own: split outside parentheses.
  std::string cur;
  int depth = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char ch = rest[i];
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (depth == 0 && ch == ',' && i + 1 < rest.size() && rest[i + 1] == ' ') {
      out.push_back(cur);
      cur.clear();
      ++i;
      continue;
    }
    cur += ch;
  }
  out.push_back(cur);
  return out;
}

TEST(Disassembler, EveryOpcodesOperandsDecodeBackToTheirFields) {
  Fixture f;
  for (std::uint16_t op = 0; op < OP_COUNT_; ++op) {
    const OpInfo& info = kOpInfo[op];
    SCOPED_TRACE(info.name);
    VmRoutine r;
    Instr I;
    I.op = op;
    I.a = 4;
    I.b = 5;
    I.c = info.c.kind == OperandKind::ArgCount ? 2 : 1;
    I.x = info.x.kind == OperandKind::Imm ? -9 : info.x.kind == OperandKind::PtrKind ? 1 : 2;
    r.code.push_back(I);
    Instr args;
    args.op = OP_ARGS;
    args.a = 11;
    args.b = 12;
    r.code.push_back(args);
    const std::string line = disassembleInstr(f.m, r, 0);
    ASSERT_EQ(line.substr(0, line.find(' ')), info.name) << line;
    std::vector<std::string> texts = operandTexts(line);
    std::size_t k = 0;
    const std::pair<const Operand*, std::int64_t> fields[] = {
        {&info.a, I.a}, {&info.b, I.b}, {&info.c, I.c}, {&info.x, I.x}};
    for (const auto& [o, value] : fields) {
      if (o->kind == OperandKind::None) continue;
      ASSERT_LT(k, texts.size()) << line;
      EXPECT_EQ(readBack(*o, texts[k]), value) << line;
      ++k;
    }
    EXPECT_EQ(k, texts.size()) << line;
  }
}

TEST(Disassembler, ShowsConstantsNamesAndTargets) {
  Fixture f;
  VmRoutine r;
  r.name = "Demo";
  r.regTypes.resize(3);
  auto add = [&](Op op, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::int32_t x) {
    Instr I;
    I.op = op;
    I.a = a;
    I.b = b;
    I.c = c;
    I.x = x;
    r.code.push_back(I);
  };
  add(OP_LOADK_I, 1, 0, 0, 1);
  add(OP_LOADK_S, 2, 0, 0, 2);
  add(OP_LOADK_E, 0, 0, 0, 1);
  add(OP_CALLH, kNoReg, 0, 1, 2);
  add(OP_ARGS, 2, 0, 0, 0);
  add(OP_GETH_S, 2, 0, 0, 2);
  add(OP_NARROW, 1, 1, 0, static_cast<std::int32_t>(IntKind::U8));
  add(OP_JMP, 0, 0, 0, 0);
  const struct {
    std::size_t pc;
    const char* line;
  } cases[] = {
      {0, "LOADK_I r1, k1=-3"},
      {1, "LOADK_S r2, s2=\"a\\\"b\\x01\\xE7\""},
      {2, "LOADK_E r0, f1=2.25"},
      {3, "CALLH -, args (r2), import 2 Host"},
      {5, "GETH_S r2, g2 (Out)"},
      {6, "NARROW r1, r1, U8"},
      {7, "JMP -> 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(disassembleInstr(f.m, r, c.pc), c.line);
  // In a routine's listing an ARGS word shows only the registers its call reads.
  f.m.routines[1] = std::move(r);
  const std::string listing = disassembleRoutine(f.m, 1);
  EXPECT_NE(listing.find("     4  ARGS r2\n"), std::string::npos) << listing;
  r = std::move(f.m.routines[1]);
  f.m.kstrs[1] = std::string(100, 'z');
  r.code[1].x = 1;
  EXPECT_EQ(disassembleInstr(f.m, r, 1), "LOADK_S r2, s1=\"" + std::string(32, 'z') + "\"...");
}

fs::path scriptsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/platform/script/engine/scripts";
}

// The first value past what an operand of this shape may name (-1: none
// that the shape alone refuses).
std::int64_t firstOutside(const Module& m, const VmRoutine& r, OperandKind k) {
  switch (k) {
    case OperandKind::Reg: case OperandKind::RegOf: case OperandKind::RefTo: case OperandKind::RefAny:
    case OperandKind::DArrOf: case OperandKind::Result: case OperandKind::RegInX:
      return static_cast<std::int64_t>(r.regTypes.size());
    case OperandKind::KInt: return static_cast<std::int64_t>(m.kints.size());
    case OperandKind::KFlt: return static_cast<std::int64_t>(m.kflts.size());
    case OperandKind::KStr: case OperandKind::Member: return static_cast<std::int64_t>(m.kstrs.size());
    case OperandKind::KSet: return static_cast<std::int64_t>(m.ksets.size());
    case OperandKind::Jump: return static_cast<std::int64_t>(r.code.size());
    case OperandKind::Routine: return static_cast<std::int64_t>(m.routines.size());
    case OperandKind::Import: return static_cast<std::int64_t>(m.imports.size());
    case OperandKind::Global: case OperandKind::HostStr: case OperandKind::HostObj: return m.nglobals;
    case OperandKind::IntKindOf: return kIntKindCount;
    default: return -1;
  }
}

void setField(Instr& I, int field, std::int64_t v) {
  switch (field) {
    case 0: I.a = static_cast<std::uint16_t>(v); break;
    case 1: I.b = static_cast<std::uint16_t>(v); break;
    case 2: I.c = static_cast<std::uint16_t>(v); break;
    default: I.x = static_cast<std::int32_t>(v); break;
  }
}

// Each operand of compiled code set past what its shape allows, or to a
// register of another class than its shape names: the verifier refuses
// the module. (Shapes in the table that were looser than the checks they
// replace would let such code through.)
TEST(Verifier, RefusesEachOperandOutsideItsShape) {
  ScriptEngine engine;
  engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [](HostCall&) {});
  for (const char* file : {"basics.pas", "strings.pas", "exceptions.pas", "control.pas", "data.pas", "variants_misc.pas", "integers.pas"}) {
    std::ifstream in(scriptsDir() / file, std::ios::binary);
    if (!in) continue;
    const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(engine.Compile(src)) << file << engine.MessagesText();
    SCOPED_TRACE(file);
    const std::string image = engine.Compiled()->ToImage();
    std::shared_ptr<Module> m = readImage(image, nullptr);
    ASSERT_TRUE(m);
    for (std::size_t ri = 0; ri < m->routines.size(); ++ri) {
      const VmRoutine& r = m->routines[ri];
      for (std::size_t pc = 0; pc < r.code.size(); ++pc) {
        const OpInfo& info = kOpInfo[r.code[pc].op];
        const Operand* ops[] = {&info.a, &info.b, &info.c, &info.x};
        for (int field = 0; field < 4; ++field) {
          const Operand& o = *ops[field];
          std::vector<std::int64_t> bad;
          if (std::int64_t v = firstOutside(*m, r, o.kind); v >= 0) bad.push_back(v);
          // A register of another class, whatever the shape says (only
          // CLEAR takes a register of any class).
          const std::uint16_t cur = field == 0 ? r.code[pc].a : field == 1 ? r.code[pc].b : r.code[pc].c;
          const bool anyClass = info.a.kind == OperandKind::Reg && r.code[pc].op == OP_CLEAR;
          if (field < 3 && isRegister(o.kind) && o.kind != OperandKind::Result && o.kind != OperandKind::ArgReg &&
              !anyClass && cur < r.regTypes.size())
            for (std::size_t reg = 0; reg < r.regTypes.size(); ++reg)
              if (m->types[r.regTypes[reg]].sc != m->types[r.regTypes[cur]].sc) {
                bad.push_back(static_cast<std::int64_t>(reg));
                break;
              }
          for (std::int64_t v : bad) {
            std::shared_ptr<Module> bent = readImage(image, nullptr);
            setField(bent->routines[ri].code[pc], field, v);
            std::string err;
            EXPECT_FALSE(verifyModule(*bent, &err))
                << "routine " << ri << " " << disassembleInstr(*bent, bent->routines[ri], pc) << " field " << field;
          }
        }
      }
    }
  }
}

// RET_I writes Result as an ordinal: only a function whose Result is one may
// hold it, and its source must be an ordinal register.
TEST(Verifier, ReturnWithOrdinalNeedsAnOrdinalResult) {
  const struct {
    const char* what;
    bool hasResult;
    SC result;
    std::uint16_t source;  // r1: Integer parameter, r2: string local
    bool valid;
  } cases[] = {
      {"ordinal result", true, SC::Int, 1, true},
      {"string source", true, SC::Int, 2, false},
      {"string result", true, SC::Str, 1, false},
      {"procedure", false, SC::Int, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Module m;
    TypeDesc ti;
    ti.sc = SC::Int;
    TypeDesc ts;
    ts.sc = SC::Str;
    const std::uint32_t tInt = m.internType(ti), tStr = m.internType(ts);
    m.routines.resize(2);
    m.routines[0].name = "Main";
    m.routines[0].code = {Instr{OP_RET, 0, 0, 0, 0}};
    VmRoutine& f = m.routines[1];
    f.name = "F";
    f.hasResult = c.hasResult;
    f.nparams = c.hasResult ? 1 : 2;
    f.regTypes = {c.result == SC::Int ? tInt : tStr, tInt, tStr};
    f.code = {Instr{OP_RET_I, c.source, 0, 0, 0}, Instr{OP_RET, 0, 0, 0, 0}};
    std::string err;
    EXPECT_EQ(verifyModule(m, &err), c.valid) << err;
  }
}

// Every instruction of the code compiled from the engine's test scripts is
// one line whose name is the instruction's opcode.
TEST(Disassembler, ListsEveryInstructionOfCompiledScripts) {
  ScriptEngine engine;
  engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [](HostCall&) {});
  std::set<std::uint16_t> seen;
  for (const auto& entry : fs::directory_iterator(scriptsDir())) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!engine.Compile(src)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Module& m = engine.Compiled()->module();
    std::istringstream text(disassemble(m));
    std::string line;
    std::size_t routine = 0, pc = 0;
    while (std::getline(text, line)) {
      if (line.empty() || line.rfind("  try ", 0) == 0) continue;
      if (line.rfind("routine ", 0) == 0) {
        routine = std::stoul(line.substr(8));
        pc = 0;
        continue;
      }
      ASSERT_LT(routine, m.routines.size());
      ASSERT_LT(pc, m.routines[routine].code.size()) << line;
      std::istringstream words(line);
      std::size_t at = 0;
      std::string name;
      words >> at >> name;
      EXPECT_EQ(at, pc) << line;
      const std::uint16_t op = m.routines[routine].code[pc].op;
      EXPECT_EQ(name, opName(op)) << line;
      EXPECT_EQ(line.find("=?"), std::string::npos) << line;
      seen.insert(op);
      ++pc;
    }
  }
  // The scripts reach calls, jumps, strings and exception frames at least.
  for (Op op : {OP_CALL, OP_CALLH, OP_JMP, OP_LOADK_S, OP_ENDFIN, OP_ARGS, OP_JLT_IK, OP_RET_I})
    EXPECT_TRUE(seen.count(op)) << opName(op);
}

}  // namespace
}  // namespace quorvix::script
