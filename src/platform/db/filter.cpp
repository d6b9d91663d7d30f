/*
 * Turns a filter text into a tree of nodes and tests the dataset's current record against it. The
 * parser works by recursive descent with one token of lookahead: next() leaves the current token
 * in tok_ and word_, and the methods from parseOr down to parseOperand start on their first token
 * and stop on the one after their last. FilterExpr::Parse keeps the finished tree, and Evaluate
 * walks it with eval, which reads field values at that moment, so one tree serves many records.
 * Nulls are settled in eval before compareValues sees the operands.
 */
#include "platform/db/filter.h"

#include <cctype>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix::dbimpl {

namespace {

enum class Op { Or, And, Not, Eq, Ne, Lt, Gt, Le, Ge, IsNull, IsNotNull, Field, Literal };

bool isTextField(const TField* f) {
  switch (f->DataType()) {
    case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo: case ftGuid:
      return true;
    default:
      return false;
  }
}

bool isDateField(const TField* f) {
  switch (f->DataType()) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: return true;
    default: return false;
  }
}

}  // namespace

// The members in use depend on op: Field uses field, Literal uses literal, Not and the null tests
// use left alone, and the other operators use both children. The field pointer is not owned, so
// the field has to outlive the tree.
struct FilterExpr::Node {
  Op op;
  std::unique_ptr<Node> left, right;
  TField* field = nullptr;
  Variant literal;
};

namespace {

using Node = FilterExpr::Node;

[[noreturn]] void syntaxError(std::string_view text) {
  DatabaseError(Format("Invalid filter expression: %s", {text}));
}

class Parser {
public:
  Parser(std::string_view text, const TDataSet& ds) : text_(text), ds_(ds) {}

  std::unique_ptr<Node> parse() {
    next();
    auto n = parseOr();
    // The grammar stops at the first token it cannot use, so leftovers such as the second
    // comparison in "A = 1 B = 2" are caught here.
    if (tok_ != Tok::End) syntaxError(text_);
    return n;
  }

private:
  enum class Tok { End, Ident, String, Number, LParen, RParen, Op };

  // The unsigned cast matters: where char is signed, bytes from 0x80 up would be negative and be
  // skipped as blanks.
  void skipBlanks() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
  }

  void next() {
    skipBlanks();
    word_.clear();
    if (pos_ >= text_.size()) {
      tok_ = Tok::End;
      return;
    }
    char c = text_[pos_];
    if (c == '(') { ++pos_; tok_ = Tok::LParen; return; }
    if (c == ')') { ++pos_; tok_ = Tok::RParen; return; }
    if (c == '\'' || c == '"') {
      char q = c;
      ++pos_;
      // A doubled quote stands for one quote character and does not end the token, so 'it''s'
      // yields it's. Reaching the end of the text before the closing quote is a syntax error.
      for (;;) {
        if (pos_ >= text_.size()) syntaxError(text_);
        if (text_[pos_] == q) {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == q) {
            word_ += q;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        word_ += text_[pos_++];
      }
      // Single quotes give a literal and double quotes a name, so "Unit Price" refers to a field
      // just as [Unit Price] does.
      tok_ = q == '\'' ? Tok::String : Tok::Ident;
      return;
    }
    if (c == '[') {
      auto end = text_.find(']', pos_);
      if (end == std::string_view::npos) syntaxError(text_);
      word_ = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      tok_ = Tok::Ident;
      return;
    }
    if (c == '=' || c == '<' || c == '>') {
      word_ += c;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) word_ += text_[pos_++];
      tok_ = Tok::Op;
      return;
    }
    // A minus or a point starts a number only when a digit follows directly.
    if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '.') && pos_ + 1 < text_.size() &&
                                                          std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                                     text_[pos_] == '-' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
        // A minus inside a number is accepted only right after the exponent letter: 1e-5 is one
        // token, while 5-3 splits into 5 and -3, which the parser then rejects.
        if (text_[pos_] == '-' && !word_.empty() && word_.back() != 'e' && word_.back() != 'E') break;
        word_ += text_[pos_++];
      }
      tok_ = Tok::Number;
      return;
    }
    // Bytes from 0x80 up count as letters, so names with multibyte characters need no brackets. A
    // name containing a blank does.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
      while (pos_ < text_.size()) {
        unsigned char ch = static_cast<unsigned char>(text_[pos_]);
        if (!(std::isalnum(ch) || ch == '_' || ch >= 0x80 || ch == '.')) break;
        word_ += text_[pos_++];
      }
      tok_ = Tok::Ident;
      return;
    }
    syntaxError(text_);
  }

  bool keyword(std::string_view k) const { return tok_ == Tok::Ident && SameText(word_, k); }

  std::unique_ptr<Node> make(Op op, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
    auto n = std::make_unique<Node>();
    n->op = op;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }

  // Each level calls the next tighter one, which sets the precedence: "a or b and c" becomes Or(a,
  // And(b, c)). The loops make repeated operators group to the left.
  std::unique_ptr<Node> parseOr() {
    auto l = parseAnd();
    while (keyword("or")) {
      next();
      l = make(Op::Or, std::move(l), parseAnd());
    }
    return l;
  }
  std::unique_ptr<Node> parseAnd() {
    auto l = parseNot();
    while (keyword("and")) {
      next();
      l = make(Op::And, std::move(l), parseNot());
    }
    return l;
  }
  // Sits above the comparison level, so "not A = 1" negates the whole comparison, and recursion
  // allows repeated nots.
  std::unique_ptr<Node> parseNot() {
    if (keyword("not")) {
      next();
      return make(Op::Not, parseNot(), nullptr);
    }
    return parseCompare();
  }
  // Takes at most one comparison. In "a = b = c" the second "=" is left over and parse() reports
  // it. With no operator the operand itself is the condition, as for a boolean field.
  std::unique_ptr<Node> parseCompare() {
    auto l = parseOperand();
    if (keyword("is")) {
      next();
      bool negate = false;
      if (keyword("not")) {
        negate = true;
        next();
      }
      if (!keyword("null")) syntaxError(text_);
      next();
      return make(negate ? Op::IsNotNull : Op::IsNull, std::move(l), nullptr);
    }
    if (tok_ == Tok::Op) {
      Op op = word_ == "=" ? Op::Eq : word_ == "<>" ? Op::Ne : word_ == "<" ? Op::Lt
            : word_ == ">" ? Op::Gt : word_ == "<=" ? Op::Le : word_ == ">=" ? Op::Ge : Op::Eq;
      // An unmatched spelling falls through to Eq above, so without this test "==" would pass as
      // "=".
      if (word_ == "=<" || word_ == "=>" || word_ == "==") syntaxError(text_);
      next();
      return make(op, std::move(l), parseOperand());
    }
    return l;
  }
  std::unique_ptr<Node> parseOperand() {
    if (tok_ == Tok::LParen) {
      next();
      auto n = parseOr();
      if (tok_ != Tok::RParen) syntaxError(text_);
      next();
      return n;
    }
    auto n = std::make_unique<Node>();
    if (tok_ == Tok::String) {
      n->op = Op::Literal;
      // Empty texts are stored as null, so '' means null here too.
      n->literal = word_.empty() ? Variant::Null() : Variant(word_);
    } else if (tok_ == Tok::Number) {
      n->op = Op::Literal;
      double d;
      std::int64_t i;
      // Integers are tried first so that whole numbers stay exact; 2.5 fails there and becomes a
      // double. Invariant settings keep the point as decimal separator whatever the user's locale.
      // A word like 1.2.3 fails both and is a syntax error.
      if (TryStrToInt64(word_, i))
        n->literal = Variant(static_cast<long long>(i));
      else if (TryStrToFloat(word_, d, TFormatSettings::Invariant()))
        n->literal = Variant(d);
      else
        syntaxError(text_);
    } else if (tok_ == Tok::Ident) {
      if (SameText(word_, "null")) {
        n->op = Op::Literal;
        n->literal = Variant::Null();
      } else if (SameText(word_, "true") || SameText(word_, "false")) {
        n->op = Op::Literal;
        n->literal = Variant(SameText(word_, "true"));
      } else {
        n->op = Op::Field;
        n->field = ds_.FieldByName(word_);
      }
    } else {
      syntaxError(text_);
    }
    next();
    return n;
  }

  std::string_view text_;
  const TDataSet& ds_;
  std::size_t pos_ = 0;
  Tok tok_ = Tok::End;
  std::string word_;
};

Variant valueOf(const Node& n) {
  if (n.op == Op::Field) return n.field->AsVariant();
  return n.literal;
}

// A null condition counts as false, so a null boolean field rejects the record, and "not" in front
// of it accepts the record.
bool truthy(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return false;
  return v.AsBoolean();
}

// <0, 0, >0 between two non-null values; text when either side is a text
// field or both are strings, dates when a side is a date field.
int compareValues(const Node& ln, const Variant& l, const Node& rn, const Variant& r,
                  const TFilterOptions& opt, bool& partialEqual, bool wantPartial) {
  const TField* lf = ln.op == Op::Field ? ln.field : nullptr;
  const TField* rf = rn.op == Op::Field ? rn.field : nullptr;
  bool text = (lf && isTextField(lf)) || (rf && isTextField(rf)) || (VarIsStr(l) && VarIsStr(r));
  if (text) {
    std::string a = VarToStr(l), b = VarToStr(r);
    bool ci = opt.Contains(foCaseInsensitive);
    // A trailing * in a literal on the right matches by prefix: 'Sm*' accepts Smith, since the
    // first two characters are equal, but not S, which is too short. The result for a mismatch is
    // 1 whatever the real order, hence the limit to = and <> through wantPartial.
    if (wantPartial && !opt.Contains(foNoPartialCompare) && rn.op == Op::Literal && !b.empty() &&
        b.back() == '*') {
      std::string prefix = b.substr(0, b.size() - 1);
      std::string head = a.substr(0, std::min(a.size(), prefix.size()));
      partialEqual = head.size() == prefix.size() &&
                     (ci ? AnsiCompareText(head, prefix) == 0 : head == prefix);
      return partialEqual ? 0 : 1;
    }
    return ci ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
  }
  auto asNumber = [](const TField* f, const TField* other, const Variant& v) -> double {
    // A string compared with a date field is read as a date, so both sides become date numbers.
    // Other values go through AsDouble.
    if (!f && other && isDateField(other) && VarIsStr(v)) return StrToDateTime(VarToStr(v));
    return v.AsDouble();
  };
  double a = asNumber(lf, rf, l), b = asNumber(rf, lf, r);
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool eval(const Node& n, const TFilterOptions& opt) {
  switch (n.op) {
    case Op::Or: return eval(*n.left, opt) || eval(*n.right, opt);
    case Op::And: return eval(*n.left, opt) && eval(*n.right, opt);
    case Op::Not: return !eval(*n.left, opt);
    case Op::IsNull: {
      Variant v = valueOf(*n.left);
      return v.IsNull() || v.IsEmpty();
    }
    case Op::IsNotNull: {
      Variant v = valueOf(*n.left);
      return !(v.IsNull() || v.IsEmpty());
    }
    case Op::Field:
    case Op::Literal: return truthy(valueOf(n));
    default: break;
  }
  Variant l = valueOf(*n.left), r = valueOf(*n.right);
  bool ln = l.IsNull() || l.IsEmpty(), rn = r.IsNull() || r.IsEmpty();
  // Logic is two-valued: with a null on either side, = holds if both are null, <> if exactly one
  // is, and the ordering operators are false. So "not (A < 5)" accepts a record whose A is null.
  if (ln || rn) {
    if (n.op == Op::Eq) return ln && rn;
    if (n.op == Op::Ne) return ln != rn;
    return false;
  }
  bool partial = false;
  bool wantPartial = n.op == Op::Eq || n.op == Op::Ne;
  int c = compareValues(*n.left, l, *n.right, r, opt, partial, wantPartial);
  switch (n.op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: return false;
  }
}

}  // namespace

std::unique_ptr<FilterExpr> FilterExpr::Parse(std::string_view text, const TDataSet& dataSet) {
  std::unique_ptr<FilterExpr> expr(new FilterExpr);
  // A blank text leaves the root null, which Evaluate treats as accepting the record.
  if (!Trim(text).empty()) expr->root_ = Parser(text, dataSet).parse();
  return expr;
}

// Defined here because destroying root_ needs the complete Node type, which the header only
// declares.
FilterExpr::~FilterExpr() = default;

bool FilterExpr::Evaluate(const TFilterOptions& options) const {
  return !root_ || eval(*root_, options);
}

}  // namespace quorvix::dbimpl
