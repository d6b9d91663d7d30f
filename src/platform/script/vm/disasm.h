#pragma once
// Text of compiled code, decoded by the opcode table: one instruction a
// line, registers as rN, constants with their values, jump targets, routine
// and import names. For the CLI (quorvix disasm) and for failing tests.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/script/vm/bytecode.h"

namespace quorvix::script {

// Every routine of the module (also declared in bytecode.h).
std::string disassemble(const Module& m);
// One routine: a header line, its try ranges, then its instructions.
std::string disassembleRoutine(const Module& m, std::size_t routine);
// One instruction of a routine without its position: "NAME op, op, ...".
std::string disassembleInstr(const Module& m, const VmRoutine& r, std::size_t pc);
// The opcode of a name the listing prints; -1 for none.
int opcodeByName(std::string_view name);

}  // namespace quorvix::script
