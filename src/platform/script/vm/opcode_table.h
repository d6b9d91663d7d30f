/*
 * Expands one macro list into a constexpr array of operand descriptions indexed by opcode number.
 * The list hands each entry to a caller's macro F, which keeps what it needs: bytecode.h takes
 * only the name for its Op enum, while kOpInfo takes name, shapes and meaning. Both follow the
 * same order, so an opcode's number finds its own row. The short shape words are macros defined
 * just around the array, and their #undef lines are needed: JMP is both a shape and an opcode
 * name, and a leftover macro would replace the name when the enum is built.
 */
#pragma once
// The one list of the VM's opcodes: per opcode its name, the shape of each
// operand field (a, b, c: 16 bits; x: 32 bits) and what it does. The enum,
// the names, the VM's dispatch labels, the image verifier's operand checks
// and the disassembler all come from it.
//
// The order is the image format: append new opcodes at the end, or bump
// kImageVersion (image.h) when reordering. The code generator's reliance on
// the order is spelt out in opcode_layout.h.
//
// Operand shapes (used inside the table only):
//   R(c)   register of storage class c        REF(c)  register holding a reference to a c
//   RANY   any register (its class is checked against another operand's)
//   REFANY a reference register (its target checked against another operand's)
//   DARR(c) dynamic array register whose elements are c
//   RES    result register or none (kNoReg)   ARG     argument register (checked by its call)
//   RX(c)  register of class c whose number sits in x
//   KI KF KS KT  index of an integer / float / string / set constant
//   JMP    jump target in the routine         TGT     jump target checked by the ENDFIN before it
//   ROUT   routine index (never the main one) IMP     import index
//   GLOB   global index                       GHS GHO a host string / host object global
//   IKIND  an IntKind                         FLD     field index of a record
//   NARGS  count of argument registers in the ARGS words that follow (three per word)
//   NTGT   count of TARGET words that follow  MEMBER  non-empty string constant (a member name)
//   PKIND  0: object pointers, 1: procedural values
//   IMM    immediate                          NONE    unused

#include <cstdint>

#include "platform/script/vm/value.h"

// QVX_OPCODE_TABLE(F, X) calls F(X, NAME, a, b, c, x, "meaning") per opcode.
#define QVX_OPCODE_TABLE(F, X)                                                                        \
  F(X, NOP, NONE, NONE, NONE, NONE, "does nothing")                                                  \
  F(X, JMP, NONE, NONE, NONE, JMP, "jumps to x")                                                     \
  F(X, JT, NONE, R(Int), NONE, JMP, "jumps to x when b is true")                                     \
  F(X, JF, NONE, R(Int), NONE, JMP, "jumps to x when b is false")                                    \
  F(X, JEQ_I, NONE, R(Int), R(Int), JMP, "jumps to x when b = c")                                    \
  F(X, JNE_I, NONE, R(Int), R(Int), JMP, "jumps to x when b <> c")                                   \
  F(X, JLT_I, NONE, R(Int), R(Int), JMP, "jumps to x when b < c")                                    \
  F(X, JLE_I, NONE, R(Int), R(Int), JMP, "jumps to x when b <= c")                                   \
  F(X, JGT_I, NONE, R(Int), R(Int), JMP, "jumps to x when b > c")                                    \
  F(X, JGE_I, NONE, R(Int), R(Int), JMP, "jumps to x when b >= c")                                   \
  F(X, FORNEXT, R(Int), KI, NONE, JMP, "a below constant b: increments a and jumps back to x")       \
  F(X, FORPREV, R(Int), KI, NONE, JMP, "a above constant b: decrements a and jumps back to x")       \
  F(X, FORNEXTB, R(Int), R(Int), KI, JMP, "a below constant c: increments a, jumps to x if a <= b")  \
  F(X, FORPREVB, R(Int), R(Int), KI, JMP, "a above constant c: decrements a, jumps to x if a >= b")  \
  F(X, LOADI, R(Int), NONE, NONE, IMM, "a := x")                                                     \
  F(X, LOADK_I, R(Int), NONE, NONE, KI, "a := integer constant x")                                   \
  F(X, LOADK_F, R(F64), NONE, NONE, KF, "a := float constant x as Double")                           \
  F(X, LOADK_E, R(F80), NONE, NONE, KF, "a := float constant x as Extended")                         \
  F(X, LOADK_S, R(Str), NONE, NONE, KS, "a := string constant x")                                    \
  F(X, LOADK_T, R(Set), NONE, NONE, KT, "a := set constant x")                                       \
  F(X, MOV_I, R(Int), R(Int), NONE, NONE, "a := b (ordinal)")                                        \
  F(X, MOV_F, R(F64), R(F64), NONE, NONE, "a := b (Double)")                                         \
  F(X, MOV_E, R(F80), R(F80), NONE, NONE, "a := b (Extended)")                                       \
  F(X, MOV_S, R(Str), R(Str), NONE, NONE, "a := b (string)")                                         \
  F(X, MOV, RANY, RANY, NONE, NONE, "a := b, any type but host bindings")                            \
  F(X, CLEAR, RANY, NONE, NONE, NONE, "a := its type's empty value")                                 \
  F(X, GETG, RANY, NONE, NONE, GLOB, "a := global x")                                                \
  F(X, SETG, RANY, NONE, NONE, GLOB, "global x := a")                                                \
  F(X, GETH_S, R(Str), NONE, NONE, GHS, "a := host string x")                                        \
  F(X, SETH_S, R(Str), NONE, NONE, GHS, "host string x := a")                                        \
  F(X, APPH_S, R(Str), NONE, NONE, GHS, "appends a to host string x")                                \
  F(X, ADD_I32, R(Int), R(Int), R(Int), NONE, "a := b + c, 32-bit wrapping")                         \
  F(X, SUB_I32, R(Int), R(Int), R(Int), NONE, "a := b - c, 32-bit wrapping")                         \
  F(X, MUL_I32, R(Int), R(Int), R(Int), NONE, "a := b * c, 32-bit wrapping")                         \
  F(X, ADD_I64, R(Int), R(Int), R(Int), NONE, "a := b + c, 64-bit wrapping")                         \
  F(X, SUB_I64, R(Int), R(Int), R(Int), NONE, "a := b - c, 64-bit wrapping")                         \
  F(X, MUL_I64, R(Int), R(Int), R(Int), NONE, "a := b * c, 64-bit wrapping")                         \
  F(X, ADDI_I32, R(Int), R(Int), NONE, IMM, "a := b + x, 32-bit wrapping")                           \
  F(X, ADDI_I64, R(Int), R(Int), NONE, IMM, "a := b + x, 64-bit wrapping")                           \
  F(X, DIV_I, R(Int), R(Int), R(Int), NONE, "a := b div c")                                          \
  F(X, MOD_I, R(Int), R(Int), R(Int), NONE, "a := b mod c")                                          \
  F(X, AND_I, R(Int), R(Int), R(Int), NONE, "a := b and c (bits)")                                   \
  F(X, OR_I, R(Int), R(Int), R(Int), NONE, "a := b or c (bits)")                                     \
  F(X, XOR_I, R(Int), R(Int), R(Int), NONE, "a := b xor c (bits)")                                   \
  F(X, NOT_I, R(Int), R(Int), NONE, NONE, "a := not b (bits)")                                       \
  F(X, NEG_I, R(Int), R(Int), NONE, NONE, "a := -b, wrapping")                                       \
  F(X, SHL_I, R(Int), R(Int), R(Int), IMM, "a := b shl c in an x-bit word")                          \
  F(X, SHR_I, R(Int), R(Int), R(Int), IMM, "a := b shr c in an x-bit word")                          \
  F(X, NARROW, R(Int), R(Int), NONE, IKIND, "a := b wrapped to the integer kind x")                  \
  F(X, EQ_I, R(Int), R(Int), R(Int), NONE, "a := b = c (ordinals)")                                  \
  F(X, NE_I, R(Int), R(Int), R(Int), NONE, "a := b <> c (ordinals)")                                 \
  F(X, LT_I, R(Int), R(Int), R(Int), NONE, "a := b < c (ordinals)")                                  \
  F(X, LE_I, R(Int), R(Int), R(Int), NONE, "a := b <= c (ordinals)")                                 \
  F(X, GT_I, R(Int), R(Int), R(Int), NONE, "a := b > c (ordinals)")                                  \
  F(X, GE_I, R(Int), R(Int), R(Int), NONE, "a := b >= c (ordinals)")                                 \
  F(X, NOT_B, R(Int), R(Int), NONE, NONE, "a := not b (Boolean)")                                    \
  F(X, ADD_F, R(F64), R(F64), R(F64), NONE, "a := b + c (Double)")                                   \
  F(X, SUB_F, R(F64), R(F64), R(F64), NONE, "a := b - c (Double)")                                   \
  F(X, MUL_F, R(F64), R(F64), R(F64), NONE, "a := b * c (Double)")                                   \
  F(X, DIV_F, R(F64), R(F64), R(F64), NONE, "a := b / c (Double)")                                   \
  F(X, NEG_F, R(F64), R(F64), NONE, NONE, "a := -b (Double)")                                        \
  F(X, EQ_F, R(Int), R(F64), R(F64), NONE, "a := b = c (Double)")                                    \
  F(X, NE_F, R(Int), R(F64), R(F64), NONE, "a := b <> c (Double)")                                   \
  F(X, LT_F, R(Int), R(F64), R(F64), NONE, "a := b < c (Double)")                                    \
  F(X, LE_F, R(Int), R(F64), R(F64), NONE, "a := b <= c (Double)")                                   \
  F(X, GT_F, R(Int), R(F64), R(F64), NONE, "a := b > c (Double)")                                    \
  F(X, GE_F, R(Int), R(F64), R(F64), NONE, "a := b >= c (Double)")                                   \
  F(X, ADD_E, R(F80), R(F80), R(F80), NONE, "a := b + c (Extended)")                                 \
  F(X, SUB_E, R(F80), R(F80), R(F80), NONE, "a := b - c (Extended)")                                 \
  F(X, MUL_E, R(F80), R(F80), R(F80), NONE, "a := b * c (Extended)")                                 \
  F(X, DIV_E, R(F80), R(F80), R(F80), NONE, "a := b / c (Extended)")                                 \
  F(X, NEG_E, R(F80), R(F80), NONE, NONE, "a := -b (Extended)")                                      \
  F(X, EQ_E, R(Int), R(F80), R(F80), NONE, "a := b = c (Extended)")                                  \
  F(X, NE_E, R(Int), R(F80), R(F80), NONE, "a := b <> c (Extended)")                                 \
  F(X, LT_E, R(Int), R(F80), R(F80), NONE, "a := b < c (Extended)")                                  \
  F(X, LE_E, R(Int), R(F80), R(F80), NONE, "a := b <= c (Extended)")                                 \
  F(X, GT_E, R(Int), R(F80), R(F80), NONE, "a := b > c (Extended)")                                  \
  F(X, GE_E, R(Int), R(F80), R(F80), NONE, "a := b >= c (Extended)")                                 \
  F(X, I2F, R(F64), R(Int), NONE, IMM, "a := b as Double (x: rounded to Single)")                    \
  F(X, I2E, R(F80), R(Int), NONE, NONE, "a := b as Extended")                                        \
  F(X, F2E, R(F80), R(F64), NONE, NONE, "a := Double b as Extended")                                 \
  F(X, E2F, R(F64), R(F80), NONE, NONE, "a := Extended b as Double")                                 \
  F(X, F2S, R(F64), R(F64), NONE, NONE, "a := Double b rounded to Single")                           \
  F(X, E2S, R(F64), R(F80), NONE, NONE, "a := Extended b rounded to Single")                         \
  F(X, CUR2E, R(F80), R(Int), NONE, NONE, "a := Currency b as Extended")                             \
  F(X, E2CUR, R(Int), R(F80), NONE, NONE, "a := Extended b as Currency")                             \
  F(X, I2CUR, R(Int), R(Int), NONE, NONE, "a := integer b as Currency")                              \
  F(X, MUL_CUR, R(Int), R(Int), R(Int), NONE, "a := b * c (Currency)")                               \
  F(X, DIV_CUR, R(Int), R(Int), R(Int), NONE, "a := b / c (Currency)")                               \
  F(X, TRUNC_E, R(Int), R(F80), NONE, NONE, "a := Trunc(b)")                                         \
  F(X, ROUND_E, R(Int), R(F80), NONE, NONE, "a := Round(b)")                                         \
  F(X, CAT_S, R(Str), R(Str), R(Str), NONE, "a := b + c (strings)")                                  \
  F(X, APP_S, REF(Str), R(Str), NONE, NONE, "appends b to the string a refers to")                   \
  F(X, APPC_S, REF(Str), R(Int), NONE, NONE, "appends character b to the string a refers to")        \
  F(X, C2S, R(Str), R(Int), NONE, NONE, "a := character b as a string")                              \
  F(X, LEN_S, R(Int), R(Str), NONE, NONE, "a := Length(b)")                                          \
  F(X, SGET, R(Int), R(Str), R(Int), NONE, "a := b[c]")                                              \
  F(X, SSET, REF(Str), R(Int), R(Int), NONE, "(the string a refers to)[b] := c")                     \
  F(X, EQ_S, R(Int), R(Str), R(Str), NONE, "a := b = c (strings)")                                   \
  F(X, NE_S, R(Int), R(Str), R(Str), NONE, "a := b <> c (strings)")                                  \
  F(X, LT_S, R(Int), R(Str), R(Str), NONE, "a := b < c (strings)")                                   \
  F(X, LE_S, R(Int), R(Str), R(Str), NONE, "a := b <= c (strings)")                                  \
  F(X, GT_S, R(Int), R(Str), R(Str), NONE, "a := b > c (strings)")                                   \
  F(X, GE_S, R(Int), R(Str), R(Str), NONE, "a := b >= c (strings)")                                  \
  F(X, COPY_S, R(Str), R(Str), R(Int), RX(Int), "a := Copy(b, c, register x)")                       \
  F(X, POS_S, R(Int), R(Str), R(Str), NONE, "a := Pos(b, c)")                                        \
  F(X, DEL_S, REF(Str), R(Int), R(Int), NONE, "Delete(the string a refers to, b, c)")                \
  F(X, INS_S, R(Str), REF(Str), R(Int), NONE, "Insert(a, the string b refers to, c)")                \
  F(X, SETLEN_S, REF(Str), R(Int), NONE, NONE, "SetLength(the string a refers to, b)")               \
  F(X, W2S, R(Str), R(WStr), NONE, NONE, "a := wide string b as a string")                           \
  F(X, S2W, R(WStr), R(Str), NONE, NONE, "a := string b as a wide string")                           \
  F(X, CAT_W, R(WStr), R(WStr), R(WStr), NONE, "a := b + c (wide strings)")                          \
  F(X, LEN_W, R(Int), R(WStr), NONE, NONE, "a := Length(b) (wide string)")                           \
  F(X, WSGET, R(Int), R(WStr), R(Int), NONE, "a := b[c] (wide string)")                              \
  F(X, WSSET, REF(WStr), R(Int), R(Int), NONE, "(the wide string a refers to)[b] := c")              \
  F(X, WC2W, R(WStr), R(Int), NONE, NONE, "a := wide character b as a wide string")                  \
  F(X, EQ_W, R(Int), R(WStr), R(WStr), NONE, "a := b = c (wide strings)")                            \
  F(X, NE_W, R(Int), R(WStr), R(WStr), NONE, "a := b <> c (wide strings)")                           \
  F(X, LT_W, R(Int), R(WStr), R(WStr), NONE, "a := b < c (wide strings)")                            \
  F(X, LE_W, R(Int), R(WStr), R(WStr), NONE, "a := b <= c (wide strings)")                           \
  F(X, GT_W, R(Int), R(WStr), R(WStr), NONE, "a := b > c (wide strings)")                            \
  F(X, GE_W, R(Int), R(WStr), R(WStr), NONE, "a := b >= c (wide strings)")                           \
  F(X, SET_INCL, R(Set), R(Int), NONE, NONE, "Include(a, b)")                                        \
  F(X, SET_EXCL, R(Set), R(Int), NONE, NONE, "Exclude(a, b)")                                        \
  F(X, SET_RANGE, R(Set), R(Int), R(Int), NONE, "adds the members b..c to a")                        \
  F(X, SET_IN, R(Int), R(Int), R(Set), NONE, "a := b in c")                                          \
  F(X, SET_ADD, R(Set), R(Set), R(Set), NONE, "a := b + c (union)")                                  \
  F(X, SET_SUB, R(Set), R(Set), R(Set), NONE, "a := b - c (difference)")                             \
  F(X, SET_MUL, R(Set), R(Set), R(Set), NONE, "a := b * c (intersection)")                           \
  F(X, SET_EQ, R(Int), R(Set), R(Set), NONE, "a := b = c (sets)")                                    \
  F(X, SET_NE, R(Int), R(Set), R(Set), NONE, "a := b <> c (sets)")                                   \
  F(X, SET_LE, R(Int), R(Set), R(Set), NONE, "a := b <= c (subset)")                                 \
  F(X, SET_GE, R(Int), R(Set), R(Set), NONE, "a := b >= c (superset)")                               \
  F(X, REF_L, REFANY, RANY, NONE, NONE, "a := reference to register b")                              \
  F(X, REF_G, REFANY, NONE, NONE, GLOB, "a := reference to global x")                                \
  F(X, LDR, RANY, REFANY, NONE, NONE, "a := what b refers to")                                       \
  F(X, STR, REFANY, RANY, NONE, NONE, "what a refers to := b")                                       \
  F(X, LDR_I, R(Int), REF(Int), NONE, NONE, "a := the ordinal b refers to")                          \
  F(X, STR_I, REF(Int), R(Int), NONE, NONE, "the ordinal a refers to := b")                          \
  F(X, REF_FLD, REFANY, REFANY, FLD, NONE, "a := reference to field c of the record b refers to")    \
  F(X, REF_IDX, REFANY, REFANY, R(Int), NONE, "a := reference to element c of the array b refers to") \
  F(X, REF_DIDX, REFANY, RANY, R(Int), NONE, "a := reference to element c of dynamic array b")       \
  F(X, GETF, RANY, RANY, FLD, NONE, "a := field c of record b")                                      \
  F(X, SETF, RANY, RANY, FLD, NONE, "field c of record a := b")                                      \
  F(X, GETA, RANY, RANY, R(Int), NONE, "a := element c of static array b")                           \
  F(X, SETA, RANY, RANY, R(Int), NONE, "element c of static array a := b")                           \
  F(X, GETD, RANY, RANY, R(Int), NONE, "a := element c of dynamic array b")                          \
  F(X, SETD, RANY, RANY, R(Int), NONE, "element c of dynamic array a := b")                          \
  F(X, GETD_I, R(Int), DARR(Int), R(Int), NONE, "a := ordinal element c of dynamic array b")         \
  F(X, SETD_I, DARR(Int), R(Int), R(Int), NONE, "ordinal element c of dynamic array a := b")         \
  F(X, DLEN, R(Int), R(DArr), NONE, NONE, "a := Length(b) (dynamic array)")                          \
  F(X, DSETLEN, REF(DArr), R(Int), NONE, NONE, "SetLength(the dynamic array a refers to, b)")        \
  F(X, DCOPY, RANY, RANY, R(Int), RX(Int), "a := Copy(dynamic array b, c, register x)")              \
  F(X, CALL, RES, NONE, NARGS, ROUT, "calls routine x with c arguments; its result to a")            \
  F(X, CALLH, RES, NONE, NARGS, IMP, "calls import x with c arguments; its result to a")             \
  F(X, CALLP, RES, R(Proc), NARGS, NONE, "calls procedural value b with c arguments; result to a")    \
  F(X, LOADP, R(Proc), NONE, NONE, ROUT, "a := routine x as a procedural value")                     \
  F(X, RET, NONE, NONE, NONE, NONE, "returns from the routine")                                      \
  F(X, ARGS, ARG, ARG, ARG, NONE, "argument registers of the call before it")                        \
  F(X, RAISE, NONE, R(Int), R(Str), NONE, "raises error kind b with message c")                      \
  F(X, RERAISE, R(Exc), NONE, NONE, NONE, "raises the error held by a again, if any")                \
  F(X, ENDFIN, R(Int), R(Exc), NTGT, NONE, "ends a finally part: re-raises b or goes to target a")   \
  F(X, TARGET, NONE, NONE, NONE, TGT, "a jump target of the ENDFIN before it")                       \
  F(X, EXC_TYPE, R(Int), NONE, NONE, NONE, "a := the kind of the error being handled")               \
  F(X, EXC_PARAM, R(Str), NONE, NONE, NONE, "a := the message of the error being handled")           \
  F(X, EXC_LAST, NONE, NONE, NONE, NONE, "raises the error being handled again")                     \
  F(X, EXC_SAVE, R(Exc), NONE, NONE, NONE, "a := the error being handled")                           \
  F(X, EXC_RESTORE, R(Exc), NONE, NONE, NONE, "the error being handled := a")                        \
  F(X, V_FROM_I, R(Var), R(Int), NONE, IMM, "a := ordinal b of integer kind x as a Variant")         \
  F(X, V_FROM_F, R(Var), R(F64), NONE, IMM, "a := Double b as a Variant (x: as Single)")             \
  F(X, V_FROM_E, R(Var), R(F80), NONE, NONE, "a := Extended b as a Variant")                         \
  F(X, V_FROM_S, R(Var), R(Str), NONE, NONE, "a := string b as a Variant")                           \
  F(X, V_FROM_CUR, R(Var), R(Int), NONE, NONE, "a := Currency b as a Variant")                       \
  F(X, V_FROM_W, R(Var), R(WStr), NONE, NONE, "a := wide string b as a Variant")                     \
  F(X, V_TO_I, R(Int), R(Var), NONE, IMM, "a := Variant b as integer kind x")                        \
  F(X, V_TO_F, R(F64), R(Var), NONE, IMM, "a := Variant b as Double (x: as Single)")                 \
  F(X, V_TO_E, R(F80), R(Var), NONE, NONE, "a := Variant b as Extended")                             \
  F(X, V_TO_S, R(Str), R(Var), NONE, NONE, "a := Variant b as a string")                             \
  F(X, V_TO_B, R(Int), R(Var), NONE, NONE, "a := Variant b as a Boolean")                            \
  F(X, V_TO_CUR, R(Int), R(Var), NONE, NONE, "a := Variant b as Currency")                           \
  F(X, V_TO_W, R(WStr), R(Var), NONE, NONE, "a := Variant b as a wide string")                       \
  F(X, V_ADD, R(Var), R(Var), R(Var), NONE, "a := b + c (Variants)")                                 \
  F(X, V_SUB, R(Var), R(Var), R(Var), NONE, "a := b - c (Variants)")                                 \
  F(X, V_MUL, R(Var), R(Var), R(Var), NONE, "a := b * c (Variants)")                                 \
  F(X, V_DIV, R(Var), R(Var), R(Var), NONE, "a := b / c (Variants)")                                 \
  F(X, V_IDIV, R(Var), R(Var), R(Var), NONE, "a := b div c (Variants)")                              \
  F(X, V_MOD, R(Var), R(Var), R(Var), NONE, "a := b mod c (Variants)")                               \
  F(X, V_AND, R(Var), R(Var), R(Var), NONE, "a := b and c (Variants)")                               \
  F(X, V_OR, R(Var), R(Var), R(Var), NONE, "a := b or c (Variants)")                                 \
  F(X, V_XOR, R(Var), R(Var), R(Var), NONE, "a := b xor c (Variants)")                               \
  F(X, V_NEG, R(Var), R(Var), NONE, NONE, "a := -b (Variant)")                                       \
  F(X, V_NOT, R(Var), R(Var), NONE, NONE, "a := not b (Variant)")                                    \
  F(X, V_EQ, R(Int), R(Var), R(Var), NONE, "a := b = c (Variants)")                                  \
  F(X, V_NE, R(Int), R(Var), R(Var), NONE, "a := b <> c (Variants)")                                 \
  F(X, V_LT, R(Int), R(Var), R(Var), NONE, "a := b < c (Variants)")                                  \
  F(X, V_LE, R(Int), R(Var), R(Var), NONE, "a := b <= c (Variants)")                                 \
  F(X, V_GT, R(Int), R(Var), R(Var), NONE, "a := b > c (Variants)")                                  \
  F(X, V_GE, R(Int), R(Var), R(Var), NONE, "a := b >= c (Variants)")                                 \
  F(X, V_TYPE, R(Int), R(Var), NONE, NONE, "a := VarType(b)")                                        \
  F(X, EQ_P, R(Int), RANY, RANY, PKIND, "a := b = c (objects or procedural values, by x)")           \
  F(X, NE_P, R(Int), RANY, RANY, PKIND, "a := b <> c (objects or procedural values, by x)")          \
  F(X, CHKOBJ, R(Obj), NONE, NONE, NONE, "raises when object a is nil or gone")                      \
  F(X, GETH_O, R(Obj), NONE, NONE, GHO, "a := host object x")                                        \
  F(X, SETH_O, R(Obj), NONE, NONE, GHO, "host object x := a")                                        \
  F(X, IS_O, R(Int), R(Obj), NONE, KS, "a := b is the class named by string constant x")            \
  F(X, AS_O, R(Obj), R(Obj), NONE, KS, "a := b as the class named by string constant x")            \
  F(X, LENH_S, R(Int), NONE, NONE, GHS, "a := Length(host string x)")                                \
  F(X, SGETH_S, R(Int), NONE, R(Int), GHS, "a := (host string x)[c]")                                \
  F(X, LATE_GET, RES, R(Var), NARGS, MEMBER, "a := member x of the object in Variant b, c indexes")  \
  F(X, LATE_PUT, NONE, R(Var), NARGS, MEMBER, "member x of the object in Variant b := last argument") \
  F(X, LATE_CALL, RES, R(Var), NARGS, MEMBER, "calls method x of the object in Variant b; result to a") \
  F(X, JEQ_IK, NONE, R(Int), KI, JMP, "jumps to x when b = integer constant c")                       \
  F(X, JNE_IK, NONE, R(Int), KI, JMP, "jumps to x when b <> integer constant c")                      \
  F(X, JLT_IK, NONE, R(Int), KI, JMP, "jumps to x when b < integer constant c")                       \
  F(X, JLE_IK, NONE, R(Int), KI, JMP, "jumps to x when b <= integer constant c")                      \
  F(X, JGT_IK, NONE, R(Int), KI, JMP, "jumps to x when b > integer constant c")                       \
  F(X, JGE_IK, NONE, R(Int), KI, JMP, "jumps to x when b >= integer constant c")                      \
  F(X, RET_I, R(Int), NONE, NONE, NONE, "Result := a (ordinal), then returns")

namespace quorvix::script {

// Tells how the number in one operand field is to be read: as a register, an index into a module
// table, a jump target, a count or a plain value. The same 5 is register r5 under RegOf and
// integer constant k5 under KInt. operandText in disasm.cpp has a case for each member, so a new
// kind needs one there too, or it prints as a question mark.
enum class OperandKind : std::uint8_t {
  // The field is unused. Being the first member it is also the zero value, and the disassembler
  // gives it empty text, so RET prints as its bare name.
  None,
  // Used where the table cannot write down a single class. MOV copies whatever b holds into a, so
  // the two have to agree with each other, and CLEAR goes by the type of the register itself,
  // which the routine keeps in regTypes.
  Reg,         // any register
  // The class is part of what the opcode demands: ADD_F has R(F64) in all three fields, so an
  // Extended register needs ADD_E, or E2F first. Booleans, characters and Currency travel as Int,
  // which is why LT_F writes its truth value to an Int register and MUL_CUR takes Int operands.
  RegOf,       // register of class sc
  // Here sc names the class behind the reference, not that of the register. APP_S has REF(Str) in
  // a and R(Str) in b: it changes the string a leads to and only reads b. The changed operand is
  // not always a, as INS_S has its reference in b.
  RefTo,       // reference register whose target has class sc
  // The target's class follows from a partner operand: in LDR the target of b has to match
  // register a, and in REF_FLD the target of a has to match field c of the record behind b. sc
  // stays at its default and says nothing here.
  RefAny,      // reference register
  // DARR(Int) in GETD_I means a DArr register whose elements are ordinals. The general GETD
  // declares its array as a plain Reg instead, because its element class varies with the register
  // in a.
  DArrOf,      // dynamic array register, elements of class sc
  // The field holds kNoReg (0xFFFF) when no result is wanted, so code must test for that value
  // before using it as a register number; the disassembler prints it as a dash. LATE_PUT delivers
  // no result and has NONE in this place.
  Result,      // result register or kNoReg
  // Occurs in ARGS words alone. Such a word has no types of its own, as what each register must
  // hold depends on the call, and slots past the argument count are padding. A call with 4
  // arguments has two words behind it, and in the second only a counts.
  ArgReg,      // argument register of the call before (checked by the call)
  // Gives a fourth register to opcodes whose a, b and c are taken: COPY_S reads the string from b,
  // the start from c and the count from the register numbered by x. Since x is a signed 32-bit
  // field, its full value has to be checked against the register count before it is narrowed.
  RegInX,      // register number in x, class sc
  // Index into Module::kints. LOADK_I has it in the 32-bit x, but FORNEXT has it in b and JEQ_IK
  // in c, which are 16 bits wide, so a constant used there must sit at index 65535 or lower.
  KInt,
  // Index into Module::kflts, whose entries are long double. One pool serves both float classes:
  // LOADK_F yields the entry as Double and LOADK_E as Extended.
  KFlt,
  // Index into Module::kstrs and, once the module is linked, into kstrReps as well, because link
  // fills that list in the same order. LOADK_S loads the string as a value, whereas IS_O and AS_O
  // take it as a class name.
  KStr,
  // Index into Module::ksets. The listing shows just t and the number, not the members, unlike
  // integer, float and string constants, which print with their value.
  KSet,
  // A position in the routine's own code rather than a distance: the disassembler prints it
  // unchanged, in the same numbering as its pc column. ARGS and TARGET words take up positions
  // too, so adding or removing any word moves the targets behind it.
  Jump,
  // Kept apart from Jump because a TARGET word does not jump by itself. It lists one place where
  // its ENDFIN may continue; the c field of that ENDFIN says how many such words follow, and the
  // register in its a field selects among them at run time.
  EndTarget,   // jump target checked by its ENDFIN
  // Index into Module::routines, used by CALL to run a routine and by LOADP to make a procedural
  // value of it. The main routine, whose first registers are the module's globals, is not a legal
  // value.
  Routine,
  // Index into Module::imports, whose declaration gives the class of each parameter, whether it
  // goes by reference, and the result. Imports and routines are numbered separately, so import 3
  // has nothing to do with routine 3.
  Import,
  // The number of a global, 0 to nglobals - 1. Globals are the first registers of the main
  // routine, so other routines reach them through this operand: GETG and SETG copy the value,
  // while REF_G makes a reference to it.
  Global,
  // A global bound to a string of the host, reached by opcodes of its own since MOV leaves host
  // bindings out. GETH_S and SETH_S copy the whole string, while LENH_S and SGETH_S name it in x
  // and deliver a length or a character without a string register.
  HostStr,
  // The object counterpart of HostStr, with GETH_O and SETH_O to read and write it. Fetching is
  // separate from checking: CHKOBJ is the opcode that raises when the object in a register is nil
  // or gone.
  HostObj,
  // An IntKind ordinal, so 0 to 8. With x = 1 (U8), NARROW turns 300 into 44, the low 8 bits.
  // V_FROM_I and V_TO_I also carry a kind in x, but under IMM, so the listing shows a number there
  // instead of a name such as U8.
  IntKindOf,
  // A position in the record's TypeDesc::fields, not a byte offset. Its upper limit depends on the
  // record type in another operand, so the number cannot be judged without looking at that
  // operand.
  Field,
  // Sits in c wherever it is used, and disassembleRoutine looks for it there. The words needed are
  // the count divided by three, rounded up: none for 0 arguments, one for 3, three for 7. They
  // must stay directly behind the call, since they are found by their distance from it.
  ArgCount,
  // Used by ENDFIN alone. A TARGET word holds a single target in x, so a count of 3 means three
  // words, unlike ARGS words, which pack three registers each.
  TargetCount,
  // Indexes the same kstrs pool as KStr and prints alike, but is a kind of its own because a
  // member name must not be empty. The late binder resolves the name as text at every call, so the
  // bytecode holds no number for the member.
  Member,
  // EQ_P and NE_P accept any register in b and c, so x has to tell what is being compared. Values
  // other than 0 and 1 have no meaning, and the disassembler prints a question mark for them.
  PtrKind,
  // The number itself, with no table behind it; its meaning belongs to the opcode. LOADI loads it,
  // SHL_I takes it as the word width, and I2F as a flag for rounding to Single. As x has 32 signed
  // bits, a larger ordinal has to come from LOADK_I.
  Imm,
};

// Describes one field of an instruction but not its value, which is in Instr. Readers pair the two
// by position, as disassembleInstr does with info->a and I.a.
struct Operand {
  // With this default, a value-initialised Operand describes an unused field.
  OperandKind kind = OperandKind::None;
  // Has a meaning for RegOf, RefTo, DArrOf and RegInX only. The other kinds are built without a
  // class and keep the default, which must not be taken as a demand for an Int register.
  SC sc = SC::Int;
};

// One row of kOpInfo, an aggregate that QVX_INFO_ fills in exactly this member order. The four
// operands share one type, so swapping them here without changing the macro would still compile
// and attach shapes to the wrong fields.
struct OpInfo {
  // The opcode without its OP_ prefix, made by the # operator from the macro argument. That
  // operator takes the argument before expansion, so the opcode JMP is still named "JMP" although
  // JMP is a shape macro at that point. The literal lives as long as the program, so the pointer
  // may be kept.
  const char* name;
  // In the order of the fields in Instr. A shape does not tell whether the opcode reads or writes
  // the field: LOADI writes a, SETG reads it, and FORNEXT does both.
  Operand a, b, c, x;
  // Uses the field letters and the script's own notation, with := for setting something. It holds
  // what the shapes cannot express, such as the direction of a copy or the condition of a jump.
  const char* meaning;
};

namespace opshape {
// Being constexpr, it can build the entries of the constexpr array below. The class is optional,
// so the shapes that have none pass the kind alone.
constexpr Operand op(OperandKind k, SC sc = SC::Int) { return Operand{k, sc}; }
}  // namespace opshape

// These macros spell their names from the global namespace on, so they expand correctly inside any
// namespace. This one yields the same value as a default Operand.
#define QVX_SHAPE_NONE ::quorvix::script::opshape::op(::quorvix::script::OperandKind::None)
// The argument is the name of an SC member, so R(Int) becomes kind RegOf with SC::Int, and a name
// that SC does not have fails to compile.
#define QVX_SHAPE_R(c) ::quorvix::script::opshape::op(::quorvix::script::OperandKind::RegOf, ::quorvix::script::SC::c)
// REF(Str) yields kind RefTo with sc = Str. R(Ref) would say only that the register holds a
// reference and would lose the class of its target.
#define QVX_SHAPE_REF(c) ::quorvix::script::opshape::op(::quorvix::script::OperandKind::RefTo, ::quorvix::script::SC::c)
// Takes the element class, since the array's own class is implied. Where the elements do not
// matter the table writes R(DArr), as in DLEN, or REF(DArr), as in DSETLEN.
#define QVX_SHAPE_DARR(c) ::quorvix::script::opshape::op(::quorvix::script::OperandKind::DArrOf, ::quorvix::script::SC::c)
// Meant for the x column, where COPY_S and DCOPY take their count from an Int register. In a, b
// and c the plain R form already names a register.
#define QVX_SHAPE_RX(c) ::quorvix::script::opshape::op(::quorvix::script::OperandKind::RegInX, ::quorvix::script::SC::c)
// Covers the shapes that have no class; KI, for one, becomes an Operand of kind KInt. A new shape
// of this sort needs an enumerator in OperandKind, a #define beside the others before the table
// and its #undef after it.
#define QVX_SHAPE_KIND_(k) ::quorvix::script::opshape::op(::quorvix::script::OperandKind::k)

// Info of every opcode, indexed by opcode.
inline constexpr OpInfo kOpInfo[] = {
#define NONE QVX_SHAPE_NONE
#define R QVX_SHAPE_R
#define REF QVX_SHAPE_REF
#define DARR QVX_SHAPE_DARR
#define RX QVX_SHAPE_RX
#define RANY QVX_SHAPE_KIND_(Reg)
#define REFANY QVX_SHAPE_KIND_(RefAny)
#define RES QVX_SHAPE_KIND_(Result)
#define ARG QVX_SHAPE_KIND_(ArgReg)
#define KI QVX_SHAPE_KIND_(KInt)
#define KF QVX_SHAPE_KIND_(KFlt)
#define KS QVX_SHAPE_KIND_(KStr)
#define KT QVX_SHAPE_KIND_(KSet)
#define JMP QVX_SHAPE_KIND_(Jump)
#define TGT QVX_SHAPE_KIND_(EndTarget)
#define ROUT QVX_SHAPE_KIND_(Routine)
#define IMP QVX_SHAPE_KIND_(Import)
#define GLOB QVX_SHAPE_KIND_(Global)
#define GHS QVX_SHAPE_KIND_(HostStr)
#define GHO QVX_SHAPE_KIND_(HostObj)
#define IKIND QVX_SHAPE_KIND_(IntKindOf)
#define FLD QVX_SHAPE_KIND_(Field)
#define NARGS QVX_SHAPE_KIND_(ArgCount)
#define NTGT QVX_SHAPE_KIND_(TargetCount)
#define MEMBER QVX_SHAPE_KIND_(Member)
#define PKIND QVX_SHAPE_KIND_(PtrKind)
#define IMM QVX_SHAPE_KIND_(Imm)
#define QVX_INFO_(X_, n, a, b, c, x, meaning) OpInfo{#n, a, b, c, x, meaning},
    QVX_OPCODE_TABLE(QVX_INFO_, _)
#undef QVX_INFO_
#undef NONE
#undef R
#undef REF
#undef DARR
#undef RX
#undef RANY
#undef REFANY
#undef RES
#undef ARG
#undef KI
#undef KF
#undef KS
#undef KT
#undef JMP
#undef TGT
#undef ROUT
#undef IMP
#undef GLOB
#undef GHS
#undef GHO
#undef IKIND
#undef FLD
#undef NARGS
#undef NTGT
#undef MEMBER
#undef PKIND
#undef IMM
};

// Taken from the array itself, so it follows the table without upkeep. bytecode.h asserts that it
// equals OP_COUNT_, which makes op < OP_COUNT_ a sufficient test before indexing kOpInfo, as
// opName and opInfo do.
inline constexpr std::size_t kOpInfoCount = sizeof(kOpInfo) / sizeof(kOpInfo[0]);

}  // namespace quorvix::script
