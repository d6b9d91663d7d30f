/*
 * Renders bytecode as text by reading each instruction through its operand shapes. Control runs
 * from the whole module to a routine to one instruction, where operandText turns each used field
 * into text; opcodeByName goes the other way, from a printed name to its number. Indexes into the
 * constant, routine and import tables are tested before the lookup, so a bad one prints as a
 * question mark or without its name. The routine index and the pc passed in are not tested and
 * must be valid.
 */
#include "platform/script/vm/disasm.h"

#include <cstdio>

namespace quorvix::script {

namespace {

// Counts source bytes, not printed characters: 32 control bytes print as 128 characters, since
// each becomes a four-character escape.
constexpr std::size_t kShownStringChars = 32;

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < kShownStringChars; ++i) {
    // As a negative char, byte E9 would reach the %02X below widened to FFFFFFE9.
    const auto ch = static_cast<unsigned char>(s[i]);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  out += '"';
  if (s.size() > kShownStringChars) out += "...";
  return out;
}

const char* intKindName(std::int32_t k) {
  static const char* const kNames[kIntKindCount] = {"S8", "U8", "S16", "U16", "S32", "U32", "S64", "Bool", "Cur"};
  return k >= 0 && k < kIntKindCount ? kNames[k] : "?";
}

template <class V>
bool inRange(std::int64_t i, const V& v) {
  // The sign test matters because x is a signed field; the cast then sees only values it keeps
  // unchanged.
  return i >= 0 && static_cast<std::uint64_t>(i) < v.size();
}

std::string globalText(const Module& m, std::int32_t g) {
  std::string out = "g" + std::to_string(g);
  // Both sides are compared as 64-bit numbers, so a negative g cannot match a large unsigned
  // global number.
  for (const HostVarDecl& h : m.hostVars)
    if (static_cast<std::int64_t>(h.global) == g) out += " (" + h.name + ")";
  return out;
}

// The argument registers of a call at pc, from the ARGS words after it.
std::string argList(const VmRoutine& r, std::size_t pc, std::uint32_t n) {
  std::string out = "(";
  for (std::uint32_t i = 0; i < n; ++i) {
    // Three registers go to a word: for i = 4 the word is pc + 1 + 4 / 3 = pc + 2, and 4 % 3 = 1
    // picks its b field.
    const std::size_t w = pc + 1 + i / 3;
    if (i) out += ", ";
    // A word that is absent or is no ARGS gives one question mark per argument, so the listing
    // still shows the count.
    if (w >= r.code.size() || r.code[w].op != OP_ARGS) {
      out += "?";
      continue;
    }
    const Instr& a = r.code[w];
    out += "r" + std::to_string(i % 3 == 0 ? a.a : i % 3 == 1 ? a.b : a.c);
  }
  return out + ")";
}

// v is the field widened to 32 bits, so values from a, b and c are 0 to 65535 and only x can be
// negative. Empty text means an unused field, which disassembleInstr leaves out.
std::string operandText(const Module& m, const VmRoutine& r, std::size_t pc, const Operand& o, std::int32_t v) {
  switch (o.kind) {
    case OperandKind::None: return "";
    case OperandKind::Reg: case OperandKind::RegOf: case OperandKind::RefTo: case OperandKind::RefAny:
    case OperandKind::DArrOf: case OperandKind::ArgReg: case OperandKind::RegInX:
      return "r" + std::to_string(v);
    case OperandKind::Result: return v == kNoReg ? "-" : "r" + std::to_string(v);
    case OperandKind::KInt: return "k" + std::to_string(v) + "=" + (inRange(v, m.kints) ? std::to_string(m.kints[static_cast<std::size_t>(v)]) : "?");
    case OperandKind::KFlt: {
      std::string out = "f" + std::to_string(v) + "=";
      if (!inRange(v, m.kflts)) return out + "?";
      char buf[48];
      // Fifteen significant digits are printed, so two long double constants that differ only
      // further down look the same.
      std::snprintf(buf, sizeof buf, "%.15Lg", m.kflts[static_cast<std::size_t>(v)]);
      return out + buf;
    }
    case OperandKind::KStr: case OperandKind::Member:
      return "s" + std::to_string(v) + "=" + (inRange(v, m.kstrs) ? quoted(m.kstrs[static_cast<std::size_t>(v)]) : "?");
    case OperandKind::KSet: return "t" + std::to_string(v);
    case OperandKind::Jump: case OperandKind::EndTarget: return "-> " + std::to_string(v);
    case OperandKind::Routine:
      return "routine " + std::to_string(v) + (inRange(v, m.routines) ? " " + m.routines[static_cast<std::size_t>(v)].name : "");
    case OperandKind::Import:
      return "import " + std::to_string(v) + (inRange(v, m.imports) ? " " + m.imports[static_cast<std::size_t>(v)].name : "");
    case OperandKind::Global: case OperandKind::HostStr: case OperandKind::HostObj: return globalText(m, v);
    case OperandKind::IntKindOf: return intKindName(v);
    case OperandKind::Field: return "." + std::to_string(v);
    case OperandKind::ArgCount: return "args " + argList(r, pc, static_cast<std::uint32_t>(v));
    case OperandKind::TargetCount: return "targets " + std::to_string(v);
    case OperandKind::PtrKind: return v == 0 ? "objects" : v == 1 ? "procedures" : "?";
    case OperandKind::Imm: return std::to_string(v);
  }
  return "?";
}

}  // namespace

std::string disassembleInstr(const Module& m, const VmRoutine& r, std::size_t pc) {
  const Instr& I = r.code[pc];
  const OpInfo* info = opInfo(I.op);
  if (!info) return "? " + std::to_string(I.op);
  std::string out = info->name;
  bool first = true;
  const std::pair<const Operand*, std::int32_t> ops[] = {
      {&info->a, I.a}, {&info->b, I.b}, {&info->c, I.c}, {&info->x, I.x}};
  // Unused fields leave no gap or comma: JT with b = 2 and x = 7 gives "JT r2, -> 7".
  for (const auto& [o, v] : ops) {
    std::string t = operandText(m, r, pc, *o, v);
    if (t.empty()) continue;
    out += first ? " " : ", ";
    out += t;
    first = false;
  }
  return out;
}

std::string disassembleRoutine(const Module& m, std::size_t index) {
  const VmRoutine& r = m.routines[index];
  std::string out = "routine " + std::to_string(index) + (r.name.empty() ? "" : " " + r.name);
  out += " (params " + std::to_string(r.nparams) + (r.hasResult ? ", result" : "") + "; registers " +
         std::to_string(r.regTypes.size()) + (index == m.mainRoutine ? "; main" : "") + ")\n";
  for (const TryEntry& t : r.tries)
    out += "  try " + std::to_string(t.start) + ".." + std::to_string(t.end) + " -> " + std::to_string(t.handler) +
           (t.actReg == kNoReg ? " except" : " finally") + "\n";
  std::uint32_t argsLeft = 0;  // argument registers the ARGS words after a call still hold
  for (std::size_t pc = 0; pc < r.code.size(); ++pc) {
    const Instr& I = r.code[pc];
    std::string text;
    if (I.op == OP_ARGS && argsLeft > 0) {
      // Only the slots the call reads (the rest are padding).
      const std::uint16_t regs[3] = {I.a, I.b, I.c};
      text = "ARGS";
      for (std::uint32_t k = 0; k < 3 && k < argsLeft; ++k) text += (k ? ", r" : " r") + std::to_string(regs[k]);
      // For a call with 4 arguments the first word prints three registers and leaves 1, the second
      // prints only its a and leaves 0.
      argsLeft = argsLeft > 3 ? argsLeft - 3 : 0;
    } else {
      text = disassembleInstr(m, r, pc);
      const OpInfo* info = opInfo(I.op);
      // Any other instruction resets the count, so a stray ARGS word is decoded with all three of
      // its fields.
      argsLeft = info && info->c.kind == OperandKind::ArgCount ? I.c : 0;
    }
    std::string n = std::to_string(pc);
    out += std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n + "  " + text + "\n";
  }
  return out;
}

std::string disassemble(const Module& m) {
  std::string out;
  for (std::size_t i = 0; i < m.routines.size(); ++i) {
    if (i) out += "\n";
    out += disassembleRoutine(m, i);
  }
  return out;
}

int opcodeByName(std::string_view name) {
  // The match is exact and case-sensitive, and the position in the table is the opcode itself.
  for (std::size_t i = 0; i < kOpInfoCount; ++i)
    if (name == kOpInfo[i].name) return static_cast<int>(i);
  return -1;
}

}  // namespace quorvix::script
