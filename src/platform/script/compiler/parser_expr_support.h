/*
 * Small inline helpers that build a typed expression node at a source position, read the value of
 * a constant node, and test a type for wide text.
 */
#pragma once
// Helpers shared by the parser's expression files.

#include <memory>

#include "platform/script/compiler/parser.h"

namespace quorvix::script::expr_support {

template <class T>
std::unique_ptr<T> node(SourcePos pos, const Type* type) {
  auto n = std::make_unique<T>();
  n->pos = pos;
  n->type = type;
  return n;
}

// The cast is unchecked, so test with isConst first.
inline const ConstValue& cval(const ExprPtr& e) { return static_cast<const ConstExpr*>(e.get())->value; }
inline bool isConst(const ExprPtr& e) { return e && e->kind == ExprKind::Const; }

inline bool isWide(const Type* t) {
  return t->kind == TypeKind::WideString || t->kind == TypeKind::UnicodeString || t->kind == TypeKind::WideChar;
}

}  // namespace quorvix::script::expr_support
