// Expressions, literals and strings of the Luau parser.
#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "luau/parser_impl.h"

namespace game::luau::detail {
namespace {

// Turns tokens into expression nodes by recursive descent, with operator precedence climbing on
// top. parse_expr reads operands through parse_assertion, parse_simple and parse_primary, which
// call back into it for nested parts, so one token cursor and one recursion_ counter serve the
// whole descent. Nodes come from ast_ and are linked by plain pointers. The helpers at the top
// decode number and string text without touching parser state. Errors go through fail(), and the
// code after such calls relies on it not returning.
constexpr int kUnaryPriority = 8;

// strtod as the "C" locale reads numbers: a host locale with a decimal comma
// must not make "1.5" malformed.
double strtod_c(const char* text, char** end) {
  // Created once, on the first call, and kept for the life of the process. If newlocale fails, the
  // handle stays null and plain strtod is used, which follows the host locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale != static_cast<locale_t>(0) ? strtod_l(text, end, c_locale) : std::strtod(text, end);
}

// `left` is compared with the caller's limit to decide whether an operator is taken; `right`
// becomes the limit for its right operand. Equal values group to the left: in `a - b - c` the
// operand after the first minus is read with limit 6, so the second minus (6) is left to the outer
// loop. A smaller `right` groups to the right: `2 ^ 3 ^ 2` reads its operand with limit 9, and 10
// > 9 lets the inner call take the second `^`.
struct Priority {
  int left, right;
};
Priority priority(BinOp op) {
  switch (op) {
    case BinOp::Add: case BinOp::Sub: return {6, 6};
    case BinOp::Mul: case BinOp::Div: case BinOp::FloorDiv: case BinOp::Mod: return {7, 7};
    case BinOp::Pow: return {10, 9};
    case BinOp::Concat: return {5, 4};
    case BinOp::And: return {2, 2};
    case BinOp::Or: return {1, 1};
    // The comparison operators all land here, below concatenation and above `and`.
    default: return {3, 3};
  }
}

// Leaves `op` unset when it returns false, so callers may read it only after a true result.
bool binary_op(Tok t, BinOp& op) {
  switch (t) {
    case Tok::Plus: op = BinOp::Add; return true;
    case Tok::Minus: op = BinOp::Sub; return true;
    case Tok::Star: op = BinOp::Mul; return true;
    case Tok::Slash: op = BinOp::Div; return true;
    case Tok::FloorDiv: op = BinOp::FloorDiv; return true;
    case Tok::Percent: op = BinOp::Mod; return true;
    case Tok::Caret: op = BinOp::Pow; return true;
    case Tok::Dot2: op = BinOp::Concat; return true;
    case Tok::Ne: op = BinOp::Ne; return true;
    case Tok::Eq: op = BinOp::Eq; return true;
    case Tok::Lt: op = BinOp::Lt; return true;
    case Tok::Le: op = BinOp::Le; return true;
    case Tok::Gt: op = BinOp::Gt; return true;
    case Tok::Ge: op = BinOp::Ge; return true;
    case Tok::And: op = BinOp::And; return true;
    case Tok::Or: op = BinOp::Or; return true;
    default: return false;
  }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || ((c | ' ') >= 'a' && (c | ' ') <= 'f'); }
// Valid only for characters that is_hex accepts; or-ing in the space bit lowers the letter, so 'F'
// and 'f' both give 15.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | ' ') - 'a' + 10; }

// Picks the shortest form for the code point. U+20AC takes the three-byte branch and gives E2 82
// AC. The four-byte branch has no upper check; unescape rejects values above 0x10FFFF before
// calling.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes the body of a quoted string; false on a malformed escape.
bool unescape(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape, so the string is malformed.
    if (++i >= s.size()) return false;
    char e = s[i];
    switch (e) {
      case '\n': out += '\n'; break;
      // An escaped line break yields one LF, and a CR LF pair is consumed as a unit so that it
      // doesn't yield two.
      case '\r':
        out += '\n';
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        break;
      case 'z':
        while (i + 1 < s.size() && (s[i + 1] == ' ' || (s[i + 1] >= '\t' && s[i + 1] <= '\r'))) ++i;
        break;
      case 'x': {
        if (i + 2 >= s.size() + 0 || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
        out += char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
        i += 2;
        break;
      }
      case 'u': {
        if (i + 1 >= s.size() || s[i + 1] != '{') return false;
        size_t j = i + 2;
        uint32_t cp = 0;
        size_t digits = 0;
        while (j < s.size() && is_hex(s[j])) {
          cp = cp * 16 + uint32_t(hex_value(s[j]));
          // Checked after each digit, so cp never exceeds 0x10FFFF before the next multiplication
          // and the 32-bit value can't wrap, however many digits follow.
          if (cp > 0x10FFFF) return false;
          ++j, ++digits;
        }
        if (digits == 0 || j >= s.size() || s[j] != '}') return false;
        append_utf8(out, cp);
        // Leaves i on the closing brace; the loop's own increment then steps past it.
        i = j;
        break;
      }
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      default:
        if (e >= '0' && e <= '9') {
          int v = 0;
          size_t j = i;
          // Takes at most three decimal digits: `\065` gives 'A', `\1234` gives byte 123 followed
          // by a literal '4', and `\256` is rejected below.
          for (int k = 0; k < 3 && j < s.size() && s[j] >= '0' && s[j] <= '9'; ++k, ++j) v = v * 10 + (s[j] - '0');
          if (v > 255) return false;
          out += char(v);
          i = j - 1;
        } else {
          // An unknown escape stands for the character itself, which is how `\\`, `\"` and `\{`
          // are decoded.
          out += e;
        }
    }
  }
  return true;
}

// Works on the raw body of a long bracket string, where backslashes have no meaning. CR LF "ab" CR
// LF "c" becomes "ab", LF, "c".
std::string fix_long_string(std::string_view s) {
  size_t i = 0;
  // the first line break is dropped; CR LF reads as LF, a lone CR stays
  if (s.size() >= 2 && s[0] == '\r' && s[1] == '\n') i = 2;
  else if (!s.empty() && s[0] == '\n') i = 1;
  std::string out;
  out.reserve(s.size());
  for (; i < s.size(); ++i) {
    // Skips just the CR; the LF is appended on the next pass.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

}  // namespace

// ---- expressions ----

Expr* Parser::parse_expr(int limit) {
  // Restored at the end, so the levels entered here and in the loop count only while this
  // expression is being read.
  int saved = recursion_;
  recursion_enter("expression");
  Expr* e;
  const Token& t = cur();
  if (t.type == Tok::Not || t.type == Tok::Minus || t.type == Tok::Hash || t.type == Tok::Bang) {
    if (t.type == Tok::Bang) fail(pos_of(t), "Unexpected '!'; did you mean 'not'?");
    e = ast_.expr(ExprKind::Unary, t.line, t.column);
    e->unop = t.type == Tok::Not ? UnOp::Not : t.type == Tok::Minus ? UnOp::Neg : UnOp::Len;
    next();
    // The limit 8 lies between `*` (7) and `^` (10), so `-x ^ 2` is `-(x ^ 2)` while `-a * b` is
    // `(-a) * b`.
    e->a = parse_expr(kUnaryPriority);
  } else {
    e = parse_assertion();
  }
  for (;;) {
    BinOp op;
    const Token& o = cur();
    if (!binary_op(o.type, op)) {
      // confusables from other languages
      const Token& n = ahead();
      // The two characters must touch. The limit tests below let an inner call with a tighter
      // limit stop quietly: in `a + b && c` the operand `b` is read with limit 6, and the outer
      // loop reports the `&&`.
      bool adjacent = n.line == o.line && n.column == o.column + 1;
      if (o.type == Tok::Amp && n.type == Tok::Amp && adjacent && priority(BinOp::And).left > limit)
        fail(pos_of(o), "Unexpected '&&'; did you mean 'and'?");
      if (o.type == Tok::Pipe && n.type == Tok::Pipe && adjacent && priority(BinOp::Or).left > limit)
        fail(pos_of(o), "Unexpected '||'; did you mean 'or'?");
      if (o.type == Tok::Bang && n.type == Tok::Assign && adjacent && priority(BinOp::Ne).left > limit)
        fail(pos_of(o), "Unexpected '!='; did you mean '~='?");
      break;
    }
    if (priority(op).left <= limit) break;
    // The node starts where its left operand starts; the operator's own line is kept in line2.
    Expr* b = ast_.expr(ExprKind::Binary, e->line, e->col);
    b->line2 = o.line;
    b->binop = op;
    next();
    b->a = e;
    b->b = parse_expr(priority(op).right);
    e = b;
    // Each operator wraps the tree one level deeper on the left although the call depth stays the
    // same, so long chains are counted too.
    recursion_enter("expression");
  }
  recursion_ = saved;
  return e;
}

// The cast is read inside the operand, so `::` binds tighter than any operator: `-x :: T` negates
// the cast value.
Expr* Parser::parse_assertion() {
  Expr* e = parse_simple();
  if (is(Tok::DoubleColon)) {
    Expr* c = ast_.expr(ExprKind::Cast, e->line, e->col);
    next();
    c->type = parse_type();
    c->a = e;
    return c;
  }
  return e;
}

Expr* Parser::parse_simple() {
  const Token& t = cur();
  switch (t.type) {
    // `t` is read after next(), so the reference from cur() must stay valid when the parser
    // advances.
    case Tok::Nil: next(); return ast_.expr(ExprKind::Nil, t.line, t.column);
    case Tok::True: next(); return ast_.expr(ExprKind::True, t.line, t.column);
    case Tok::False: next(); return ast_.expr(ExprKind::False, t.line, t.column);
    case Tok::Attribute:
      skip_attributes();
      if (!is(Tok::Function))
        fail(here(), "Expected 'function' declaration after attribute, but got " + token_text(cur()) + " instead");
      [[fallthrough]];
    case Tok::Function: {
      Match m = match_here();
      // Reads cur() again because `t` may still refer to the attribute; the node is placed at the
      // `function` keyword.
      Expr* e = ast_.expr(ExprKind::Function, cur().line, cur().column);
      next();
      e->fn = parse_function_body(false, m);
      return e;
    }
    case Tok::Number: return parse_number();
    case Tok::String:
    case Tok::InterpSimple: return parse_string();
    case Tok::InterpBegin: return parse_interp();
    case Tok::BrokenString: fail(pos_of(t), "Malformed string; did you forget to finish it?");
    case Tok::BrokenDoubleBrace:
      fail(pos_of(t), "Double braces are not permitted within interpolated strings; did you mean '\\{'?");
    case Tok::Dot3: {
      // The back of fns_ is the innermost function, so a `...` belonging to an enclosing function
      // isn't visible here.
      if (!fns_.back().fn->vararg) fail(pos_of(t), "Cannot use '...' outside of a vararg function");
      Expr* e = ast_.expr(ExprKind::Varargs, t.line, t.column);
      next();
      return e;
    }
    case Tok::LBrace: return parse_table();
    case Tok::If: return parse_if_else();
    default: return parse_primary();
  }
}

Expr* Parser::parse_prefix() {
  if (is(Tok::LParen)) {
    Match m = match_here();
    // Parentheses keep a node of their own because they matter in Luau: `(f())` yields exactly one
    // value, `f()` may yield many.
    Expr* g = ast_.expr(ExprKind::Group, cur().line, cur().column);
    next();
    g->a = parse_expr();
    if (!is(Tok::RParen))
      fail_match(Tok::RParen, m, is(Tok::Assign) ? "; did you mean to use '{' when defining a table?" : "");
    g->line2 = cur().line;
    next();
    return g;
  }
  Pos p = here();
  std::string_view n = parse_name("expression");
  return name_expr(n, p);
}

// Wraps `e` once per suffix, from left to right: `a.b[c]` becomes an Index over an IndexName over
// `a`. String literals don't pass through here, so `("x"):len()` needs its parentheses.
Expr* Parser::parse_primary() {
  Expr* e = parse_prefix();
  int saved = recursion_;
  for (;;) {
    if (is(Tok::Dot)) {
      next();
      Expr* x = ast_.expr(ExprKind::IndexName, e->line, e->col);
      x->line2 = cur().line;
      x->text = std::string(parse_name(nullptr));
      x->a = e;
      e = x;
    } else if (is(Tok::LBracket)) {
      Match m = match_here();
      next();
      Expr* x = ast_.expr(ExprKind::Index, e->line, e->col);
      x->a = e;
      x->b = parse_expr();
      x->line2 = cur().line;
      expect_match(Tok::RBracket, m);
      e = x;
    } else if (is(Tok::Colon)) {
      next();
      Pos name_pos = here();
      std::string_view name = parse_name("method name");
      Expr* x = ast_.expr(ExprKind::IndexName, e->line, e->col);
      x->line2 = name_pos.line;
      x->text = std::string(name);
      x->a = e;
      // A method name must be followed by arguments; parse_call_args fails if there are none.
      e = parse_call_args(x, true);
    } else if (is(Tok::LParen) || is(Tok::LBrace) || is(Tok::String)) {
      e = parse_call_args(e, false);
    } else {
      break;
    }
    recursion_enter("expression");
  }
  recursion_ = saved;
  return e;
}

Expr* Parser::parse_call_args(Expr* func, bool self_call) {
  Expr* call = ast_.expr(ExprKind::Call, func->line, func->col);
  call->self_call = self_call;
  call->line2 = cur().line;
  if (self_call) {
    // the receiver and the method name travel separately
    call->a = func->a;
    call->text = func->text;
    // The IndexName node holds the same receiver as call->a, so a walk that follows both fields
    // reaches the receiver twice.
    call->b = func;
  } else {
    call->a = func;
  }
  if (is(Tok::LParen)) {
    // Applies just to parentheses; a table or string argument may begin on the next line.
    if (prev().end_line != cur().line)
      fail(here(),
           "Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of new "
           "statement; use ';' to separate statements");
    Match m = match_here();
    next();
    if (!is(Tok::RParen)) parse_expr_list(call->list);
    call->line3 = cur().line;
    expect_match(Tok::RParen, m);
  } else if (is(Tok::LBrace)) {
    call->paren_args = false;
    call->list.push_back(parse_table());
    call->line3 = prev().end_line;
  } else if (is(Tok::String)) {
    call->paren_args = false;
    call->list.push_back(parse_string());
    call->line3 = prev().end_line;
  } else {
    // parse_primary checks for an argument token before a plain call, so from there this branch is
    // reached by method calls such as `a:b` with nothing callable after it.
    if (self_call && cur().line != prev().end_line)
      fail(pos_of(func), "Expected function call arguments after '('");
    fail(here(), "Expected '(', '{' or <string> when parsing function call, got " + token_text(cur()));
  }
  return call;
}

Expr* Parser::parse_table() {
  Match m = match_here();
  Expr* t = ast_.expr(ExprKind::Table, cur().line, cur().column);
  expect(Tok::LBrace, "table literal");
  while (!is(Tok::RBrace)) {
    // Remembers the item's column: a name or `[` at the same column after the item suggests a new
    // field, so the missing comma is reported rather than a missing brace.
    int indent = cur().column;
    TableItem item;
    item.line = cur().line;
    if (is(Tok::LBracket)) {
      Match mb = match_here();
      next();
      item.kind = TableItem::General;
      item.key = parse_expr();
      item.line2 = cur().line;
      expect_match(Tok::RBracket, mb);
      expect(Tok::Assign, "table field");
      item.value = parse_expr();
    } else if (is(Tok::Name) && ahead().type == Tok::Assign) {
      item.kind = TableItem::Record;
      item.name = std::string(cur().text);
      next();
      next();
      item.value = parse_expr();
    } else {
      item.value = parse_expr();
    }
    t->items.push_back(std::move(item));
    if (is(Tok::Comma) || is(Tok::Semicolon)) {
      // Returning to the loop test lets a trailing separator stand before the closing brace.
      next();
    } else if ((is(Tok::LBracket) || is(Tok::Name)) && cur().column == indent) {
      fail(here(), "Expected ',' after table constructor element");
    } else if (!is(Tok::RBrace)) {
      // Leaves the error to expect_match below, which also receives the opening brace.
      break;
    }
  }
  t->line2 = cur().line;
  expect_match(Tok::RBrace, m);
  return t;
}

Expr* Parser::parse_if_else() {
  Expr* e = ast_.expr(ExprKind::IfElse, cur().line, cur().column);
  // Skips `if` or, in the recursive call, `elseif`.
  next();
  e->a = parse_expr();
  e->line2 = cur().line;
  expect(Tok::Then, "if then else expression");
  e->b = parse_expr();
  e->line3 = cur().line;
  if (is(Tok::Elseif)) {
    int saved = recursion_;
    recursion_enter("expression");
    // An `elseif` becomes a nested IfElse in the else slot, so the chain must finally end in an
    // `else`, which this form requires.
    e->c = parse_if_else();
    recursion_ = saved;
  } else {
    expect(Tok::Else, "if then else expression");
    e->c = parse_expr();
  }
  return e;
}

Expr* Parser::parse_number() {
  const Token& t = cur();
  Expr* e = ast_.expr(ExprKind::Number, t.line, t.column);
  Pos at = pos_of(t);
  std::string s;
  s.reserve(t.text.size());
  for (char c : t.text)
    if (c != '_') s += c;
  next();
  bool ok = false;
  double v = 0;
  // A bare `0b` or `0x` has no digits, falls to the decimal branch and is malformed there because
  // strtod stops at the letter.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
    ok = true;
    unsigned long long acc = 0;
    bool overflow = false;
    for (size_t i = 2; i < s.size(); ++i) {
      if (s[i] != '0' && s[i] != '1') {
        ok = false;
        break;
      }
      // Tests the top bit before the shift would lose it. Leading zeros don't count, and a value
      // past 64 bits is clamped to the constant below, which rounds to 2^64 as a double.
      if (acc >> 63) overflow = true;
      acc = (acc << 1) | unsigned(s[i] - '0');
    }
    v = overflow ? 18446744073709551615.0 : double(acc);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    ok = true;
    unsigned long long acc = 0;
    bool overflow = false;
    for (size_t i = 2; i < s.size(); ++i) {
      if (!is_hex(s[i])) {
        ok = false;
        break;
      }
      // A hex digit shifts by four, so any of the top four bits being set means overflow.
      if (acc >> 60) overflow = true;
      acc = (acc << 4) | unsigned(hex_value(s[i]));
    }
    v = overflow ? 18446744073709551615.0 : double(acc);
  } else if (!s.empty() && (s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) {
    char* end = nullptr;
    v = strtod_c(s.c_str(), &end);
    // The whole text has to be consumed: `1.2.3` stops at the second dot and is malformed.
    ok = end && *end == '\0';
    // strtod also reads hexadecimal floats, inf and nan, which Luau does not
    for (char c : s)
      if (c == 'x' || c == 'X' || c == 'p' || c == 'P' || c == 'n' || c == 'N' || c == 'i' || c == 'I') ok = false;
  }
  if (!ok) fail(at, "Malformed number");
  e->number = v;
  e->text = std::move(s);
  return e;
}

std::string Parser::decode_quoted(const Token& t, const char* error) {
  std::string out;
  if (!unescape(t.text, out)) fail(pos_of(t), error);
  return out;
}

Expr* Parser::parse_string() {
  const Token& t = cur();
  Expr* e = ast_.expr(ExprKind::String, t.line, t.column);
  // A long_sep of zero or more marks a long bracket string, which takes no escapes.
  if (t.long_sep >= 0) e->text = fix_long_string(t.text);
  else e->text = decode_quoted(t, "String literal contains malformed escape sequence");
  next();
  return e;
}

// Alternates string pieces and expressions, so a finished node has one more entry in strings than
// in list: `a{x}b{y}c` in backquotes gives "a", "b", "c" and x, y.
Expr* Parser::parse_interp() {
  Expr* e = ast_.expr(ExprKind::Interp, cur().line, cur().column);
  for (;;) {
    const Token& t = cur();
    // Position of the latest string piece; the errors raised in this loop point there rather than
    // at the unexpected token.
    Pos end_line = pos_of(t);
    e->strings.push_back(decode_quoted(t, "Interpolated string literal contains malformed escape sequence"));
    next();
    if (t.type == Tok::InterpEnd || t.type == Tok::InterpSimple) break;
    switch (cur().type) {
      case Tok::InterpMid:
      case Tok::InterpEnd:
        fail(end_line, "Malformed interpolated string, expected expression inside '{}'");
      case Tok::BrokenString:
        fail(end_line, "Malformed interpolated string; did you forget to add a '`'?");
      default: e->list.push_back(parse_expr());
    }
    switch (cur().type) {
      case Tok::InterpBegin:
      case Tok::InterpMid:
      case Tok::InterpEnd: break;
      case Tok::BrokenDoubleBrace:
        fail(end_line, "Double braces are not permitted within interpolated strings; did you mean '\\{'?");
      case Tok::BrokenString:
        fail(end_line, "Malformed interpolated string; did you forget to add a '}'?");
      default: fail(end_line, "Malformed interpolated string, got " + token_text(cur()));
    }
  }
  return e;
}

}  // namespace game::luau::detail
