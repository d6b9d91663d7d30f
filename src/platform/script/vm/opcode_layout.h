#pragma once
// The order of opcodes the code generator relies on: it picks a comparison
// or a conditional jump as the family's first opcode plus the operator's
// index (= 0, <> 1, < 2, <= 3, > 4, >= 5). Moving an entry of these families
// in the table fails here rather than compiling the wrong comparison.

#include "platform/script/vm/bytecode.h"

namespace quorvix::script::opcode_layout {

// The six opcodes from first on are =, <>, <, <=, >, >= in that order.
constexpr bool comparisonFamily(Op first, Op ne, Op lt, Op le, Op gt, Op ge) {
  return ne == first + 1 && lt == first + 2 && le == first + 3 && gt == first + 4 && ge == first + 5;
}

static_assert(comparisonFamily(OP_JEQ_I, OP_JNE_I, OP_JLT_I, OP_JLE_I, OP_JGT_I, OP_JGE_I));
static_assert(comparisonFamily(OP_JEQ_IK, OP_JNE_IK, OP_JLT_IK, OP_JLE_IK, OP_JGT_IK, OP_JGE_IK));
static_assert(comparisonFamily(OP_EQ_I, OP_NE_I, OP_LT_I, OP_LE_I, OP_GT_I, OP_GE_I));
static_assert(comparisonFamily(OP_EQ_F, OP_NE_F, OP_LT_F, OP_LE_F, OP_GT_F, OP_GE_F));
static_assert(comparisonFamily(OP_EQ_E, OP_NE_E, OP_LT_E, OP_LE_E, OP_GT_E, OP_GE_E));
static_assert(comparisonFamily(OP_EQ_S, OP_NE_S, OP_LT_S, OP_LE_S, OP_GT_S, OP_GE_S));
static_assert(comparisonFamily(OP_EQ_W, OP_NE_W, OP_LT_W, OP_LE_W, OP_GT_W, OP_GE_W));
static_assert(comparisonFamily(OP_V_EQ, OP_V_NE, OP_V_LT, OP_V_LE, OP_V_GT, OP_V_GE));

}  // namespace quorvix::script::opcode_layout
