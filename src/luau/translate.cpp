#include "luau/translate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "luau/emitter.h"
#include "luau/upvalues.h"

namespace game::luau {
namespace {

// Every name the translator introduces starts with this prefix; user names
// that start with it are renamed (lua_identifier), so the two never meet.
constexpr std::string_view kPrefix = "__lt";

// Upvalues left for the helper locals of the prelude within LuaJIT's 60.
constexpr int kUpvalueLimit = 60 - 10;
constexpr int kMaxLocals = 200;

enum Helper { kFloor, kIdiv, kSentinels, kBox, kUnbox, kIter, kStr, kCallMethod, kLen, kConcatArg, kKeepFrame, kCount, kNexts, kWrapCall, kPresize, kVecKey, kSameEq, kEq, kHelperCount };

struct HelperDef {
  const char* code;
  int needs;  // another helper this one uses, or -1
};

// A helper returns a builtin's result in parentheses: a tail call into a
// builtin keeps LuaJIT from compiling the helper on its own, and once it gives
// up on the helper every compiled loop that calls it is given up too.
const HelperDef kHelpers[kHelperCount] = {
    {"local __lt_floor = math.floor", -1},
    {"local function __lt_idiv(a, b) if type(a) == \"number\" and type(b) == \"number\" then return (__lt_floor(a / b)) end "
     "local h = getmetatable(a) h = type(h) == \"table\" and rawget(h, \"__idiv\") "
     "if not h then h = getmetatable(b) h = type(h) == \"table\" and rawget(h, \"__idiv\") end "
     "if h then return (h(a, b)) end local x, y = tonumber(a), tonumber(b) "
     "if x and y then return (__lt_floor(x / y)) end local ta, tb = type(a), type(b) "
     "error(\"attempt to perform arithmetic (idiv) on \" .. (ta == tb and ta or ta .. \" and \" .. tb), 2) end",
     kFloor},
    {"local __lt_nilv, __lt_falsev = {}, {}", -1},
    {"local function __lt_box(v) if v == nil then return __lt_nilv elseif v == false then return __lt_falsev end return v end",
     kSentinels},
    {"local function __lt_xbox(v) if rawequal(v, __lt_nilv) then return nil elseif rawequal(v, __lt_falsev) then return false "
     "end return v end",
     kSentinels},
    // The runtime's loop head where there is one (it hands out LuaJIT's own
    // next, which a loop head named next steps in compiled code).
    {"local __lt_iter do local h = (\"\").__lt_rt if type(h) == \"table\" then __lt_iter = h.iter end "
     "if __lt_iter == nil then __lt_iter = function(f, s, c) local t = type(f) if t == \"table\" or t == \"userdata\" then "
     "local m = getmetatable(f) if type(m) == \"table\" then local it = rawget(m, \"__iter\") "
     "if it ~= nil then return it(f) end if rawget(m, \"__call\") ~= nil then return f, s, c end end "
     "if t == \"table\" then return next, f, nil end elseif t == \"nil\" or t == \"number\" or t == \"boolean\" or "
     "t == \"string\" then error(\"attempt to iterate over a \" .. t .. \" value\", 2) end return f, s, c end end end",
     -1},
    {"local __lt_str = tostring", -1},
    // Errors name the caller's line (level 2), not the helper's line 1.
    {"local function __lt_callm(o, k, ...) if o == nil then error(\"attempt to index nil with '\" .. k .. \"'\", 2) end "
     "local f = o[k] if f == nil then error(\"attempt to call missing method '\" .. k .. \"' of \" .. type(o), 2) end "
     "return f(o, ...) end",
     -1},
    // LuaJIT (in its Lua 5.1 mode) ignores __len on tables; Luau honours it,
    // and refuses a result that is not a number.
    // A read-only table keeps its contents elsewhere and reads 0 itself:
    // rawlen answers for it (where the environment has one).
    {"local __lt_len do local h = (\"\").__lt_rt if type(h) == \"table\" then __lt_len = h.len end "
     "if __lt_len == nil then __lt_len = function(v) local t = type(v) if t == \"string\" then return #v end local m = getmetatable(v) "
     "if type(m) == \"table\" then local h = rawget(m, \"__len\") if h ~= nil then local n = h(v) "
     "if type(n) ~= \"number\" then error(\"'__len' must return a number\", 2) end return n end end "
     "if t == \"table\" then local n = #v if n == 0 and rawlen then return (rawlen(v)) end return n end "
     "error(\"attempt to get length of a \" .. t .. \" value\", 2) end end end",
     -1},
    // A number joined with `..` reads as tostring writes it (Luau's shortest
    // round-trip form) rather than LuaJIT's 14 digits; strings and tables pass.
    {"local function __lt_cs(v) if type(v) == \"number\" then return (__lt_str(v)) end return v end", kStr},
    // Luau makes no tail calls: `return f()` keeps the caller's frame, so error
    // levels, positions and tracebacks count it. Passing the results through
    // this function makes the call an ordinary one.
    {"local function __lt_ret(...) return ... end", -1},
    // In most functions the results of `return f()` are counted in an
    // ordinary call and the common one result returned from a local, so the
    // function keeps fixed parameters and compiles as a trace of its own (a
    // tail call into a vararg pass-through would not). __lt_rn returns the
    // other counts; beyond two the results come in a table.
    {"local __lt_cnt, __lt_rn do local sel, unp = select, unpack function __lt_cnt(...) local n = sel(\"#\", ...) "
     "if n <= 2 then return n, ... end return n, {...} end "
     "function __lt_rn(n, a, b) if n == 0 then return elseif n == 2 then return a, b end return unp(a, 1, n) end end",
     -1},
    // `for k, v in next, t`: a table is stepped by the function pairs hands
    // out (LuaJIT's own next, compiled in the loop) rather than by calls to
    // the environment's next.
    {"local __lt_nexts do local h = (\"\").__lt_rt if type(h) == \"table\" then __lt_nexts = h.nexts end "
     "if __lt_nexts == nil then __lt_nexts = function(s) if type(s) == \"table\" then local f, b, c = pairs(s) return f, b, c end "
     "return next, s end end end",
     -1},
    // The runtime's fixed-count resume for calls of wrap functions (see
    // emit_fixed_call); elsewhere no function is one and calls stay plain.
    {"local __lt_iw, __lt_wc do local h = (\"\").__lt_rt if type(h) == \"table\" then __lt_iw, __lt_wc = h.is_wrap, h.call end "
     "if __lt_iw == nil then __lt_iw = {} end end",
     -1},
    // `local t = {}` filled by the loop after it (see presize_fill): the
    // table is made with room for the loop's count rather than grown by
    // doubling. Only the room differs; elsewhere (or for an odd count) t stays.
    {"local __lt_tsz do local h = (\"\").__lt_rt local tn = type(h) == \"table\" and h.tnew or nil "
     "function __lt_tsz(n, t) if tn and type(n) == \"number\" and n >= 1 and n <= 65536 then return tn(n, 0) end "
     "return t end end",
     -1},
    // Vectors are values: a key that may be one goes through the runtime's
    // canonical vector of its value (__lt_vkw for stores, which also refuses
    // NaN). For any other key the test is one type check, which a trace
    // compiles away; without the runtime the key stays as it is.
    {"local __lt_vk, __lt_vkw do local h = (\"\").__lt_rt if type(h) == \"table\" then __lt_vk, __lt_vkw = h.vkey, h.vkeyw end "
     "if __lt_vk == nil then __lt_vk = function(k) return k end __lt_vkw = __lt_vk end end",
     -1},
    // Luau asks __eq even for two references to one table or userdata, where
    // LuaJIT answers true at once: once `==` holds, __lt_eqs asks the
    // runtime. Without the runtime the answer stays true.
    {"local __lt_eqs do local h = (\"\").__lt_rt if type(h) == \"table\" then __lt_eqs = h.eqs end "
     "if __lt_eqs == nil then __lt_eqs = function() return true end end end",
     -1},
    // `==` of operands that must be evaluated once: the same question,
    // asked by the runtime only when LuaJIT's answer is true.
    {"local __lt_eq do local h = (\"\").__lt_rt if type(h) == \"table\" then __lt_eq = h.eq end "
     "if __lt_eq == nil then __lt_eq = function(a, b) return a == b end end end",
     -1},
};

bool is_plain_decimal(std::string_view s) {
  size_t i = 0;
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool exp = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, exp = true;
    if (!exp) return false;
  }
  return i == s.size();
}

std::string number_text(const Expr* e) {
  if (is_plain_decimal(e->text)) return e->text;
  // %.17g as the "C" locale writes it, whatever the host's decimal separator.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, e->number, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

const char* binop_text(BinOp op) {
  switch (op) {
    case BinOp::Add: return "+";
    case BinOp::Sub: return "-";
    case BinOp::Mul: return "*";
    case BinOp::Div: return "/";
    case BinOp::FloorDiv: return "//";
    case BinOp::Mod: return "%";
    case BinOp::Pow: return "^";
    case BinOp::Concat: return "..";
    case BinOp::Ne: return "~=";
    case BinOp::Eq: return "==";
    case BinOp::Lt: return "<";
    case BinOp::Le: return "<=";
    case BinOp::Gt: return ">";
    case BinOp::Ge: return ">=";
    case BinOp::And: return "and";
    case BinOp::Or: return "or";
  }
  return "?";
}

// Values that can never be nil or false, so `c and v or w` picks v whenever c holds.
bool always_truthy(const Expr* e) {
  switch (e->kind) {
    case ExprKind::True:
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Table:
    case ExprKind::Function:
    case ExprKind::Interp: return true;
    case ExprKind::Group:
    case ExprKind::Cast: return always_truthy(e->a);
    case ExprKind::IfElse: return always_truthy(e->b) && always_truthy(e->c);
    default: return false;
  }
}

// Operands of `..` that are strings already and need no conversion.
bool is_string_valued(const Expr* e) {
  switch (e->kind) {
    case ExprKind::String:
    case ExprKind::Interp: return true;
    case ExprKind::Group: return is_string_valued(e->a);
    case ExprKind::Binary: return e->binop == BinOp::Concat && is_string_valued(e->a) && is_string_valued(e->b);
    default: return false;
  }
}

// Whether the Lua text of `e` starts with '(' (then a statement needs a ';' before it).
bool starts_with_paren(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Group: return true;
    case ExprKind::Cast: return e->a->kind == ExprKind::Call || e->a->kind == ExprKind::Varargs || starts_with_paren(e->a);
    case ExprKind::Call:
      if (e->self_call && e->text == "goto") return false;
      return starts_with_paren(e->a);
    case ExprKind::Index:
    case ExprKind::IndexName: return starts_with_paren(e->a);
    default: return false;
  }
}

// Operands whose value is not a table or userdata (a `#` is one only through
// a __len that returns one): `==` with one of them needs no question to __eq.
bool never_object(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Nil:
    case ExprKind::True:
    case ExprKind::False:
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Interp:
    case ExprKind::Function: return true;
    case ExprKind::Unary:
      return e->unop == UnOp::Not || e->unop == UnOp::Len || (e->unop == UnOp::Neg && e->a->kind == ExprKind::Number);
    case ExprKind::Binary:
      return e->binop == BinOp::Eq || e->binop == BinOp::Ne || e->binop == BinOp::Lt || e->binop == BinOp::Le ||
             e->binop == BinOp::Gt || e->binop == BinOp::Ge || is_string_valued(e);
    case ExprKind::Group:
    case ExprKind::Cast: return never_object(e->a);
    default: return false;
  }
}

// Operands that may be read twice: the same value, no side effect.
bool rereadable(const Expr* e) {
  return e->kind == ExprKind::Global || (e->kind == ExprKind::Local && e->local->box_slot == 0);
}

bool is_pure_key(const Expr* e) {
  return e->kind == ExprKind::Number || e->kind == ExprKind::String || e->kind == ExprKind::True ||
         e->kind == ExprKind::False || (e->kind == ExprKind::Local && e->local->box_slot == 0);
}

class Translator {
 public:
  explicit Translator(Ast& ast) : ast_(ast) { find_replaced_globals(); }

  // GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
  // assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  std::string run() {
    emit_block(ast_.main->body, {}, false);
    std::string body = em_.take();
    std::string prelude;
    for (int h = 0; h < kHelperCount; ++h)
      if (used_[h]) {
        prelude += kHelpers[h].code;
        prelude += "; ";
      }
    if (!imports_.empty()) {
      // Library members read through untouched names: the runtime fills the
      // slots whose value cannot change once the chunk runs (see emit_import).
      std::string names;
      for (const std::string& n : imports_) names += (names.empty() ? "" : ",") + quote(n.substr(0, n.find('.'))) + "," + quote(n.substr(n.find('.') + 1));
      prelude += "local __lt_gc do local h = (\"\").__lt_rt __lt_gc = type(h) == \"table\" and h.imports({" + names +
                 "}) or {} end; ";
    }
    if (prelude.empty()) return body;
    // The script runs as a function of its own so that the helpers are
    // upvalues, not locals taking room from the script's 200.
    return prelude + "return (function(...) " + body + " end)(...)";
  }
#pragma GCC diagnostic pop

 private:
  void use(Helper h) {
    if (used_[h]) return;
    if (kHelpers[h].needs >= 0) use(Helper(kHelpers[h].needs));
    used_[h] = true;
  }

  std::string box_name(const Block* b) { return std::string(kPrefix) + "_b" + std::to_string(b->id); }

  std::string local_ref(const Local* l) {
    if (l->box_slot > 0) return box_name(l->scope) + "[" + std::to_string(l->box_slot) + "]";
    return lua_identifier(l->name);
  }

  void stat_start(bool parenthesised) {
    if (parenthesised && need_semicolon_) em_.put(";");
  }

  // ---- blocks ----

  // `declared`: parameters or loop variables that belong to this block's scope.
  void emit_block(const Block* b, const std::vector<Local*>& declared, bool wrap_last) {
    need_semicolon_ = false;
    if (b->has_box) {
      em_.put("local " + box_name(b) + " = {}");
      for (const Local* l : declared)
        if (l->box_slot > 0) em_.put(local_ref(l) + " = " + lua_identifier(l->name));
      need_semicolon_ = true;
    }
    for (size_t i = 0; i < b->body.size(); ++i) {
      const Stat* s = b->body[i];
      bool last = i + 1 == b->body.size();
      bool wrap = wrap_last && last && (s->kind == StatKind::Return || s->kind == StatKind::Break);
      if (wrap) em_.put("do", s->line);
      preshape(b, i);
      presize_fill(b, i);
      emit_stat(s);
      if (wrap) em_.put("end");
      need_semicolon_ = true;
    }
  }

  // An expression that cannot reach the local `l` (no mention of it, no function).
  static bool plain_of(const Expr* e, const Local* l) {
    if (!e) return true;
    if (e->kind == ExprKind::Function || (e->kind == ExprKind::Local && e->local == l)) return false;
    if (!plain_of(e->a, l) || !plain_of(e->b, l) || !plain_of(e->c, l)) return false;
    for (const Expr* x : e->list)
      if (!plain_of(x, l)) return false;
    for (const TableItem& it : e->items)
      if (!plain_of(it.key, l) || !plain_of(it.value, l)) return false;
    return true;
  }

  // `local t = {}` followed by `t.a = ...; t.b = ...` whose values cannot see
  // t: the constructor holds those fields (as false, overwritten before
  // anything can read t), so LuaJIT makes the table with room for them
  // instead of growing it once per field. (A nil field would take no room.)
  void preshape(const Block* b, size_t i) {
    const Stat* s = b->body[i];
    if (s->kind != StatKind::Local || s->locals.size() != 1 || s->values.size() != 1) return;
    const Expr* t = s->values[0];
    if (t->kind != ExprKind::Table || !t->items.empty()) return;
    std::vector<std::string> names;
    for (size_t j = i + 1; j < b->body.size() && names.size() < 32; ++j) {
      const Stat* a = b->body[j];
      if (a->kind != StatKind::Assign || a->targets.size() != 1 || a->values.size() != 1) break;
      const Expr* f = a->targets[0];
      if (f->kind != ExprKind::IndexName || f->a->kind != ExprKind::Local || f->a->local != s->locals[0] || f->text == "goto")
        break;
      if (!plain_of(a->values[0], s->locals[0])) break;
      if (std::find(names.begin(), names.end(), f->text) == names.end()) names.push_back(f->text);
    }
    if (names.empty()) return;
    preshape_table_ = t;
    preshape_names_ = std::move(names);
  }

  // `local t = {}` followed by `for i = 1, n do t[i] = ...` (n cannot see t):
  // the loop's count is taken first and t made with that much room, instead
  // of the array part growing 1, 2, 4, ... as the loop fills it.
  void presize_fill(const Block* b, size_t i) {
    const Stat* s = b->body[i];
    if (s->kind != StatKind::Local || s->locals.size() != 1 || s->values.size() != 1 || i + 1 >= b->body.size()) return;
    const Local* t = s->locals[0];
    if (t->box_slot > 0 || s->values[0]->kind != ExprKind::Table || !s->values[0]->items.empty()) return;
    const Stat* f = b->body[i + 1];
    // one line from `for` to `do`: the limit's errors keep the position they had
    if (f->kind != StatKind::NumericFor || f->line2 != f->line || f->active_locals + 6 > kMaxLocals ||
        f->body->body.empty())
      return;
    const Expr* from = f->values[0];
    if (from->kind != ExprKind::Number || from->number != 1) return;
    if (f->values.size() == 3 && (f->values[2]->kind != ExprKind::Number || f->values[2]->number != 1)) return;
    if (!plain_of(f->values[1], t)) return;
    const Stat* first = f->body->body[0];
    if (first->kind != StatKind::Assign || first->targets.size() != 1 || first->values.size() != 1) return;
    const Expr* target = first->targets[0];
    if (target->kind != ExprKind::Index || target->a->kind != ExprKind::Local || target->a->local != t ||
        target->b->kind != ExprKind::Local || target->b->local != f->locals[0])
      return;
    presize_for_ = f;
    presize_name_ = lua_identifier(t->name);
  }

  std::string continue_label(const Stat* loop) { return std::string(kPrefix) + "_c" + std::to_string(loop->loop_id); }

  // ---- statements ----

  void emit_stat(const Stat* s) {
    switch (s->kind) {
      case StatKind::Do:
        em_.put("do", s->line);
        emit_block(s->body, {}, false);
        em_.put("end", s->end_line);
        break;
      case StatKind::ExprStat:
        if (const Expr* call = fixed_count_call(s->expr)) {
          emit_fixed_call(call, "");
          break;
        }
        stat_start(starts_paren(s->expr));
        emit_expr(s->expr);
        break;
      case StatKind::Local: emit_local(s); break;
      case StatKind::Assign:
        if (s->targets.size() == 1 && s->values.size() == 1 && s->targets[0]->kind == ExprKind::Local) {
          const Expr* call = fixed_count_call(s->values[0]);
          if (call && !call_names(call, lua_identifier(s->targets[0]->local->name))) {
            emit_fixed_call(call, local_ref(s->targets[0]->local));
            break;
          }
        }
        stat_start(starts_paren(s->targets[0]));
        for (size_t i = 0; i < s->targets.size(); ++i) {
          if (i) em_.put(",");
          storing_ = true;
          emit_expr(s->targets[i]);
          storing_ = false;
        }
        em_.put("=", s->line2);
        emit_list(s->values);
        break;
      case StatKind::Compound: emit_compound(s); break;
      case StatKind::If:
        em_.put("if", s->line);
        emit_expr(s->expr);
        em_.put("then", s->line2);
        emit_block(s->body, {}, false);
        for (const ElseIf& ei : s->elseifs) {
          em_.put("elseif", ei.line);
          emit_expr(ei.cond);
          em_.put("then", ei.then_line);
          emit_block(ei.body, {}, false);
        }
        if (s->else_body) {
          em_.put("else", s->else_line);
          emit_block(s->else_body, {}, false);
        }
        em_.put("end", s->end_line);
        break;
      case StatKind::While:
        em_.put("while", s->line);
        emit_expr(s->expr);
        em_.put("do", s->line2);
        emit_loop_body(s, {});
        em_.put("end", s->end_line);
        break;
      case StatKind::Repeat: emit_repeat(s); break;
      case StatKind::NumericFor: {
        const bool presize = s == presize_for_;
        const std::string limit = std::string(kPrefix) + "_fl";
        if (presize) {
          // the start is the constant 1, so taking the limit first keeps the order of evaluation
          presize_for_ = nullptr;
          use(kPresize);
          em_.put("do local " + limit + " =", s->line);
          emit_expr(s->values[1]);
          em_.put(presize_name_ + " = __lt_tsz(" + limit + ", " + presize_name_ + ")");
        }
        em_.put("for", s->line);
        em_.put(lua_identifier(s->locals[0]->name), s->locals[0]->line);
        em_.put("=");
        for (size_t i = 0; i < s->values.size(); ++i) {
          if (i) em_.put(",");
          if (presize && i == 1)
            em_.put(limit);
          else
            emit_expr(s->values[i]);
        }
        em_.put("do", s->line2);
        emit_loop_body(s, s->locals);
        em_.put("end", s->end_line);
        if (presize) em_.put("end");
        break;
      }
      case StatKind::GenericFor: emit_generic_for(s); break;
      case StatKind::FunctionStat: emit_function_stat(s); break;
      case StatKind::LocalFunction: {
        const Local* l = s->locals[0];
        if (l->box_slot > 0) {
          em_.put(local_ref(l), s->line);
          em_.put("=");
          emit_function(s->fn, false);
        } else {
          em_.put("local", s->line);
          em_.put("function");
          em_.put(lua_identifier(l->name), l->line);
          emit_function_rest(s->fn, false);
        }
        break;
      }
      case StatKind::Return:
        // The forms below take up to three locals for the results; beside a
        // function's last locals the results pass through __lt_ret instead.
        if (s->values.size() == 1 && s->values[0]->kind == ExprKind::Call && s->active_locals + 3 > kMaxLocals) {
          use(kKeepFrame);
          em_.put("return __lt_ret(", s->line);
          emit_expr(s->values[0]);
          em_.put(")");
          break;
        }
        if (s->values.size() == 1 && single_result_builtin(s->values[0])) {
          // one result: kept in a local, the call is an ordinary one
          em_.put("do local " + std::string(kPrefix) + "_r =", s->line);
          emit_expr(s->values[0]);
          em_.put("return " + std::string(kPrefix) + "_r end");
          break;
        }
        if (s->values.size() == 1 && s->values[0]->kind == ExprKind::Call) {
          use(kCount);
          const std::string n = std::string(kPrefix) + "_n", a = std::string(kPrefix) + "_a",
                            b = std::string(kPrefix) + "_b";
          em_.put("do local " + n + "," + a + "," + b + "= __lt_cnt(", s->line);
          emit_expr(s->values[0]);
          em_.put(") if " + n + " == 1 then return " + a + " end return __lt_rn(" + n + "," + a + "," + b + ") end");
          break;
        }
        em_.put("return", s->line);
        emit_list(s->values);
        break;
      case StatKind::Break: em_.put("break", s->line); break;
      case StatKind::Continue: em_.put("goto " + std::string(kPrefix) + "_c" + std::to_string(s->loop_id), s->line); break;
      case StatKind::TypeAlias: break;
    }
  }

  // A call whose callee is a local and whose arguments are locals or
  // constants (at most three), on one line: it may be a wrap function's, so
  // it is written twice, once for the runtime's fixed-count resume.
  const Expr* fixed_count_call(const Expr* e) const {
    if (e->kind != ExprKind::Call || e->self_call || !e->paren_args || e->list.size() > 3) return nullptr;
    if (e->a->kind != ExprKind::Local || e->line != e->line3) return nullptr;
    for (const Expr* a : e->list) {
      switch (a->kind) {
        case ExprKind::Local: case ExprKind::Nil: case ExprKind::True: case ExprKind::False:
        case ExprKind::Number: case ExprKind::String: break;
        default: return nullptr;
      }
    }
    return e;
  }
  static bool call_names(const Expr* call, const std::string& name) {
    if (lua_identifier(call->a->local->name) == name) return true;
    for (const Expr* a : call->list)
      if (a->kind == ExprKind::Local && lua_identifier(a->local->name) == name) return true;
    return false;
  }
  void emit_fixed_call(const Expr* call, const std::string& target) {
    use(kWrapCall);
    std::string callee = local_ref(call->a->local);
    em_.put("if __lt_iw[" + callee + "] then", call->line);
    if (!target.empty()) em_.put(target + " =");
    em_.put("__lt_wc(" + callee + "," + std::to_string(call->list.size()));
    for (const Expr* a : call->list) {
      em_.put(",");
      emit_expr(a);
    }
    em_.put(") else");
    if (!target.empty()) em_.put(target + " =");
    emit_call(call);
    em_.put("end");
  }

  void emit_local(const Stat* s) {
    if (s->locals.size() == 1 && s->values.size() == 1) {
      const Expr* call = fixed_count_call(s->values[0]);
      std::string name = lua_identifier(s->locals[0]->name);
      if (call && !call_names(call, name)) {
        em_.put("local", s->line);
        em_.put(name, s->locals[0]->line);
        emit_fixed_call(call, name);
        if (s->locals[0]->box_slot > 0) em_.put(local_ref(s->locals[0]) + " = " + name);
        return;
      }
    }
    em_.put("local", s->line);
    for (size_t i = 0; i < s->locals.size(); ++i) {
      if (i) em_.put(",");
      em_.put(lua_identifier(s->locals[i]->name), s->locals[i]->line);
    }
    if (!s->values.empty()) {
      em_.put("=", s->line2);
      emit_list(s->values);
    }
    for (const Local* l : s->locals)
      if (l->box_slot > 0) em_.put(local_ref(l) + " = " + lua_identifier(l->name));
  }

  // The target is evaluated once: its object and key go to temporaries unless
  // they are plain locals or constants that the value cannot change.
  void emit_compound(const Stat* s) {
    const Expr* t = s->targets[0];
    auto emit_op = [&](const std::string& target) {
      if (s->op == BinOp::FloorDiv) {
        use(kIdiv);
        em_.put("__lt_idiv(" + target + ",");
        emit_expr(s->expr);
        em_.put(")");
      } else if (s->op == BinOp::Concat) {
        use(kConcatArg);
        em_.put("__lt_cs(" + target + ") ..");
        em_.put("(");
        emit_concat_operand(s->expr);
        em_.put(")");
      } else {
        em_.put(target);
        em_.put(binop_text(s->op));
        em_.put("(");
        emit_expr(s->expr);
        em_.put(")");
      }
    };
    if (t->kind == ExprKind::Local || t->kind == ExprKind::Global) {
      std::string name = t->kind == ExprKind::Local ? local_ref(t->local) : lua_identifier(t->text);
      em_.put(name, s->line);
      em_.put("=", s->line2);
      emit_op(name);
      return;
    }
    const Expr* obj = t->a;
    bool simple_obj = obj->kind == ExprKind::Local && obj->local->box_slot == 0;
    if (s->active_locals + 2 > kMaxLocals) {
      // No room for temporaries beside the script's own locals: the object
      // and key expressions are written twice.
      stat_start(starts_paren(t));
      emit_expr(t);
      em_.put("=", s->line2);
      size_t mark = em_.buffer().size();
      emit_expr(t);
      std::string again = em_.buffer().substr(mark);
      em_.buffer().resize(mark);
      emit_op(again);
      return;
    }
    std::string key_text;
    if (t->kind == ExprKind::IndexName) {
      key_text = t->text == "goto" ? "[\"goto\"]" : "." + t->text;
      if (simple_obj) {
        std::string target = lua_identifier(obj->local->name) + key_text;
        em_.put(target, s->line);
        em_.put("=", s->line2);
        emit_op(target);
        return;
      }
      em_.put("do local __lt_o =", s->line);
      emit_expr(obj);
      std::string target = "__lt_o" + key_text;
      em_.put(target);
      em_.put("=", s->line2);
      emit_op(target);
      em_.put("end");
      return;
    }
    // Index
    if (simple_obj && is_pure_key(t->b)) {
      em_.put(lua_identifier(obj->local->name), s->line);
      em_.put("[");
      size_t mark = em_.buffer().size();
      emit_key(t->b, true);
      std::string key = em_.buffer().substr(mark);
      em_.put("]");
      em_.put("=", s->line2);
      emit_op(lua_identifier(obj->local->name) + "[" + key + " ]");
      return;
    }
    em_.put("do local __lt_o, __lt_k =", s->line);
    emit_expr(obj);
    em_.put(",");
    emit_key(t->b, true);
    em_.put("__lt_o[__lt_k]");
    em_.put("=", s->line2);
    emit_op("__lt_o[__lt_k]");
    em_.put("end");
  }

  void emit_loop_body(const Stat* loop, const std::vector<Local*>& declared) {
    emit_block(loop->body, declared, loop->has_continue);
    if (loop->has_continue) em_.put("::" + continue_label(loop) + "::", loop->end_line);
  }

  // `continue` jumps to a label just before `until`. LuaJIT refuses a goto
  // that jumps into the scope of a local, so the statements from the first
  // one holding a continue go into a do-block that ends before the label;
  // the condition sees only locals declared before it (Luau rejects the rest).
  void emit_repeat(const Stat* s) {
    em_.put("repeat", s->line);
    const Block* b = s->body;
    if (!s->has_continue) {
      emit_block(b, {}, false);
    } else {
      need_semicolon_ = false;
      if (b->has_box) {
        em_.put("local " + box_name(b) + " = {}");
        need_semicolon_ = true;
      }
      for (size_t i = 0; i < b->body.size(); ++i) {
        if (i == s->first_continue_stat) {
          em_.put("do", b->body[i]->line);
          need_semicolon_ = false;
        }
        emit_stat(b->body[i]);
        need_semicolon_ = true;
      }
      em_.put("end ::" + continue_label(s) + "::", s->line2);
    }
    em_.put("until", s->line2);
    emit_expr(s->expr);
  }

  void emit_for_head(const Stat* s) {
    em_.put("for", s->line);
    for (size_t i = 0; i < s->locals.size(); ++i) {
      if (i) em_.put(",");
      em_.put(lua_identifier(s->locals[i]->name), s->locals[i]->line);
    }
    em_.put("in", s->line2);
  }

  // Whether the loop, its head included, names next (the global or a local
  // of the script) anywhere but in `except` (the head's own iterator).
  bool reads_global_next(const Stat* s, const Expr* except) const {
    for (const Expr* e : next_reads_)
      if (e != except && e->line >= s->line && e->line <= s->end_line) return true;
    return false;
  }

  // LuaJIT specialises a loop whose iterator is read from a variable named
  // next (or pairs): `head` (a helper handing out LuaJIT's next for a table)
  // is given that name for the loop's head. Where the loop names next
  // elsewhere, the body gets the outer next back (when the global can be
  // trusted to be read once, at the loop's start); else the loop keeps its
  // plain head.
  void emit_named_head(const Stat* s, const char* head, const Expr* except, bool trust_global, size_t first_value) {
    bool named = true;
    for (const Local* l : s->locals) named = named && l->name != "next";
    bool reads = reads_global_next(s, except);
    bool rebind = named && reads && trust_global;
    // a head read on the loop's first line could be inside the head itself
    if (rebind)
      for (const Expr* e : next_reads_)
        if (e != except && e->line == s->line) rebind = false;
    bool renamed = named && (!reads || rebind);
    if (renamed) em_.put(rebind ? "do local __lt_gnext, next = next, " : "do local next = ", s->line);
    if (renamed) em_.put(head);
    emit_for_head(s);
    em_.put(renamed ? "next(" : head);
    if (!renamed) em_.put("(");
    for (size_t i = first_value; i < s->values.size(); ++i) {
      if (i > first_value) em_.put(",");
      emit_expr(s->values[i]);
    }
    em_.put(")");
    em_.put("do");
    if (rebind) em_.put("local next = __lt_gnext;");
    need_semicolon_ = false;
    emit_loop_body(s, s->locals);
    em_.put("end", s->end_line);
    if (renamed) em_.put("end", s->end_line);
  }

  void emit_generic_for(const Stat* s) {
    // pairs/ipairs/next keep LuaJIT's specialised iteration; anything else may
    // be a table iterated directly (Luau's generalised iteration) or via __iter.
    const Expr* first = s->values[0];
    bool trust_next = !env_reached_ && !replaced_globals_.count("next");
    if (s->values.size() == 2 && first->kind == ExprKind::Global && first->text == "next" && trust_next &&
        !replaced_globals_.count("pairs")) {
      // `for k, v in next, t`: stepped by the function pairs hands out
      use(kNexts);
      emit_named_head(s, "__lt_nexts", first, true, 1);
      return;
    }
    bool known = false;
    if (first->kind == ExprKind::Global && first->text == "next") known = true;
    if (first->kind == ExprKind::Call && !first->self_call && first->a->kind == ExprKind::Global &&
        (first->a->text == "pairs" || first->a->text == "ipairs" || first->a->text == "next"))
      known = true;
    if (!known) {
      use(kIter);
      emit_named_head(s, "__lt_iter", nullptr, trust_next, 0);
      return;
    }
    emit_for_head(s);
    emit_list(s->values);
    em_.put("do");
    emit_loop_body(s, s->locals);
    em_.put("end", s->end_line);
  }

  void emit_function_stat(const Stat* s) {
    const Expr* target = s->targets[0];
    bool method = s->fn->self != nullptr;
    // Lua's `function a.b:c()` form works when the root is a plain name and no
    // field needs a bracketed key.
    bool plain = true;
    const Expr* root = target;
    while (root->kind == ExprKind::IndexName) {
      if (root->text == "goto") plain = false;
      root = root->a;
    }
    if (root->kind == ExprKind::Local && root->local->box_slot > 0) plain = false;
    if (plain) {
      em_.put("function", s->line);
      emit_function_name(target, method);
      emit_function_rest(s->fn, false);
      return;
    }
    emit_expr(target);
    em_.put("=");
    em_.put("function", s->line);
    emit_function_rest(s->fn, method);
  }

  void emit_function_name(const Expr* e, bool method_last) {
    if (e->kind == ExprKind::IndexName) {
      emit_function_name(e->a, false);
      em_.put((method_last ? ":" : ".") + e->text, e->line2);
      return;
    }
    emit_expr(e);
  }

  void emit_function(const Function* f, bool explicit_self) {
    em_.put("function", f->line);
    emit_function_rest(f, explicit_self);
  }

  // Globals the chunk assigns (or whose fields it assigns), and whether it
  // reaches for environments at all: then no library name is trusted. Also
  // the numeric-for counters it never assigns, which are always numbers.
  void find_replaced_globals() {
    std::set<const Local*> assigned;
    for (const Stat& st : ast_.stats) {
      if (st.kind == StatKind::NumericFor) counters_.insert(st.locals[0]);
      if (st.kind == StatKind::Assign || st.kind == StatKind::Compound)
        for (const Expr* t : st.targets)
          if (t->kind == ExprKind::Local) assigned.insert(t->local);
    }
    for (const Local* l : assigned) counters_.erase(l);
    for (const Stat& st : ast_.stats) {
      if (st.kind != StatKind::Assign && st.kind != StatKind::Compound && st.kind != StatKind::FunctionStat) continue;
      for (const Expr* t : st.targets) {
        while (t && (t->kind == ExprKind::IndexName || t->kind == ExprKind::Index)) t = t->a;
        if (t && t->kind == ExprKind::Global) replaced_globals_.insert(t->text);
      }
    }
    for (const Expr& e : ast_.exprs) {
      if (e.kind == ExprKind::Global && (e.text == "getfenv" || e.text == "setfenv")) env_reached_ = true;
      if ((e.kind == ExprKind::Global && e.text == "next") || (e.kind == ExprKind::Local && e.local->name == "next"))
        next_reads_.push_back(&e);
    }
  }

  // `math.floor`, `coroutine.yield`...: a member of one of Luau's libraries
  // through a root name the chunk never assigns, in a chunk that does not
  // reach for environments. Its slot in the chunk's import cache (from 1),
  // or 0.
  int import_slot(const Expr* e) {
    if (e->kind != ExprKind::IndexName || e->a->kind != ExprKind::Global || env_reached_ || e->text == "goto") return 0;
    static const std::set<std::string, std::less<>> kLibraries = {"math", "string", "table", "coroutine", "bit32",
                                                                  "buffer", "vector", "utf8", "os", "debug"};
    const std::string& root = e->a->text;
    if (!kLibraries.count(root) || replaced_globals_.count(root)) return 0;
    std::string key = root + "." + e->text;
    auto it = std::find(imports_.begin(), imports_.end(), key);
    if (it != imports_.end()) return int(it - imports_.begin()) + 1;
    imports_.push_back(key);
    return int(imports_.size());
  }

  // A filled slot is read instead of the two lookups through the environment
  // and the read-only tables behind it (a chain LuaJIT redoes in every trace
  // that reaches it); an empty one falls to the lookup itself. The lookup is
  // the last writer of the value, so a call through it keeps the member's name
  // in errors.
  void emit_import(const Expr* e) {
    em_.put("(__lt_gc[" + std::to_string(import_slot(e)) + "] or", e->line);
    emit_expr(e->a);
    em_.put("." + e->text, e->line2);
    em_.put(")");
  }

  // Whether the Lua text of `e` starts with '(' (then a statement needs a ';' before it).
  bool starts_paren(const Expr* e) {
    const Expr* at = e;
    while (true) {
      if (at->kind == ExprKind::IndexName && import_slot(at) > 0) return true;
      if (at->kind == ExprKind::Call && !(at->self_call && at->text == "goto")) at = at->a;
      else if (at->kind == ExprKind::Index || at->kind == ExprKind::IndexName) at = at->a;
      else if (at->kind == ExprKind::Cast && at->a->kind != ExprKind::Call && at->a->kind != ExprKind::Varargs) at = at->a;
      else break;
    }
    return starts_with_paren(e);
  }

  // A call of a library function that returns exactly one value, through a
  // name the chunk leaves alone: `return` of it needs no pass-through helper.
  bool single_result_builtin(const Expr* call) const {
    if (env_reached_ || call->kind != ExprKind::Call || call->self_call) return false;
    static const std::set<std::string, std::less<>> kGlobals = {
        "setmetatable", "getmetatable", "tostring", "tonumber", "type", "typeof", "rawget", "rawequal", "rawlen", "rawset"};
    static const std::set<std::string, std::less<>> kMembers = {
        "math.abs", "math.acos", "math.asin", "math.atan", "math.atan2", "math.ceil", "math.clamp", "math.cos",
        "math.cosh", "math.deg", "math.exp", "math.floor", "math.fmod", "math.lerp", "math.log", "math.log10",
        "math.map", "math.max", "math.min", "math.noise", "math.pow", "math.rad", "math.random", "math.round",
        "math.sign", "math.sin", "math.sinh", "math.sqrt", "math.tan", "math.tanh", "math.ldexp",
        "bit32.band", "bit32.bor", "bit32.bxor", "bit32.btest", "bit32.bnot", "bit32.lshift", "bit32.rshift",
        "bit32.arshift", "bit32.lrotate", "bit32.rrotate", "bit32.extract", "bit32.replace", "bit32.countlz",
        "bit32.countrz", "bit32.byteswap",
        "string.char", "string.format", "string.len", "string.lower", "string.upper", "string.rep", "string.reverse",
        "string.sub",
        "vector.create", "vector.magnitude", "vector.normalize", "vector.cross", "vector.dot", "vector.angle",
        "vector.floor", "vector.ceil", "vector.abs", "vector.sign", "vector.clamp", "vector.max", "vector.min",
        "vector.lerp",
        "buffer.create", "buffer.fromstring", "buffer.tostring", "buffer.len", "buffer.readstring", "buffer.readi8",
        "buffer.readu8", "buffer.readi16", "buffer.readu16", "buffer.readi32", "buffer.readu32", "buffer.readf32",
        "buffer.readf64",
        "table.concat", "table.create", "table.clone"};
    const Expr* f = call->a;
    if (f->kind == ExprKind::Global) return !replaced_globals_.count(f->text) && kGlobals.count(f->text);
    if (f->kind == ExprKind::IndexName && f->a->kind == ExprKind::Global && !replaced_globals_.count(f->a->text))
      return kMembers.count(f->a->text + "." + f->text) > 0;
    return false;
  }

  void emit_function_rest(const Function* f, bool explicit_self) {
    em_.put("(", f->lparen_line);
    bool first = true;
    if (explicit_self) {
      em_.put("self");
      first = false;
    }
    for (size_t i = 0; i < f->params.size(); ++i) {
      if (!first) em_.put(",");
      first = false;
      em_.put(lua_identifier(f->params[i]->name), f->params[i]->line);
    }
    if (f->vararg && f != ast_.main) {
      if (!first) em_.put(",");
      em_.put("...", f->vararg_line);
    }
    em_.put(")", f->rparen_line);
    std::vector<Local*> declared = f->params;
    if (f->self) declared.insert(declared.begin(), f->self);
    emit_block(f->body, declared, false);
    em_.put("end", f->end_line);
  }

  // ---- expressions ----

  // A key that is plainly no vector: a constant, a string made here, a test,
  // or a counter of a numeric for.
  bool plain_key(const Expr* k) const {
    switch (k->kind) {
      case ExprKind::Nil:
      case ExprKind::True:
      case ExprKind::False:
      case ExprKind::Number:
      case ExprKind::String:
      case ExprKind::Interp: return true;
      case ExprKind::Local: return counters_.count(k->local) > 0;
      case ExprKind::Unary: return k->unop == UnOp::Not;
      case ExprKind::Binary:
        return k->binop == BinOp::Eq || k->binop == BinOp::Ne || k->binop == BinOp::Lt || k->binop == BinOp::Le ||
               k->binop == BinOp::Gt || k->binop == BinOp::Ge;
      case ExprKind::Group: return plain_key(k->a);
      default: return false;
    }
  }

  // A dynamic key goes through the canonical vector of its value.
  void emit_key(const Expr* k, bool store) {
    if (plain_key(k)) {
      emit_expr(k);
      return;
    }
    use(kVecKey);
    em_.put(store ? "__lt_vkw(" : "__lt_vk(");
    emit_expr(k);
    em_.put(")");
  }

  void emit_list(const std::vector<Expr*>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) em_.put(",");
      emit_expr(list[i]);
    }
  }

  void emit_expr(const Expr* e) {
    switch (e->kind) {
      case ExprKind::Nil: em_.put("nil", e->line); break;
      case ExprKind::True: em_.put("true", e->line); break;
      case ExprKind::False: em_.put("false", e->line); break;
      case ExprKind::Number: em_.put(number_text(e), e->line); break;
      case ExprKind::String: em_.put(quote(e->text), e->line); break;
      case ExprKind::Varargs: em_.put("...", e->line); break;
      case ExprKind::Local: em_.put(local_ref(e->local), e->line); break;
      case ExprKind::Global: em_.put(lua_identifier(e->text), e->line); break;
      case ExprKind::IndexName:
        if (import_slot(e) > 0) {
          emit_import(e);
          break;
        }
        emit_expr(e->a);
        if (e->text == "goto") em_.put("[\"goto\"]", e->line2);
        else em_.put("." + e->text, e->line2);
        break;
      case ExprKind::Index: {
        const bool store = storing_;
        storing_ = false;
        emit_expr(e->a);
        em_.put("[");
        emit_key(e->b, store);
        em_.put("]", e->line2);
        break;
      }
      case ExprKind::Call: emit_call(e); break;
      case ExprKind::Function: emit_function(e->fn, false); break;
      case ExprKind::Table: emit_table(e); break;
      case ExprKind::Unary:
        if (e->unop == UnOp::Len && e->a->kind != ExprKind::String && e->a->kind != ExprKind::Interp) {
          use(kLen);
          // in parentheses: `return #t` must not become a tail call, which
          // would cost a refused result its line
          em_.put("(__lt_len(", e->line);
          emit_expr(e->a);
          em_.put("))");
          break;
        }
        em_.put(e->unop == UnOp::Not ? "not" : e->unop == UnOp::Neg ? "-" : "#", e->line);
        emit_expr(e->a);
        break;
      case ExprKind::Binary:
        if (e->binop == BinOp::FloorDiv) {
          use(kIdiv);
          em_.put("__lt_idiv(", e->line);
          emit_expr(e->a);
          em_.put(",", e->line2);
          emit_expr(e->b);
          em_.put(")");
        } else if (e->binop == BinOp::Concat) {
          emit_concat(e);
        } else if ((e->binop == BinOp::Eq || e->binop == BinOp::Ne) && !never_object(e->a) && !never_object(e->b)) {
          emit_equality(e);
        } else {
          emit_expr(e->a);
          em_.put(binop_text(e->binop), e->line2);
          emit_expr(e->b);
        }
        break;
      case ExprKind::Group:
        // parentheses inside parentheses change nothing; each pair would be
        // one of LuaJIT's 200 syntax levels
        if (e->a->kind == ExprKind::Group) {
          emit_expr(e->a);
          break;
        }
        em_.put("(", e->line);
        emit_expr(e->a);
        em_.put(")", e->line2);
        break;
      case ExprKind::Cast:
        if (e->a->kind == ExprKind::Call || e->a->kind == ExprKind::Varargs) {
          em_.put("(", e->line);
          emit_expr(e->a);
          em_.put(")");
        } else {
          emit_expr(e->a);
        }
        break;
      case ExprKind::IfElse: emit_if_else(e); break;
      case ExprKind::Interp: emit_interp(e); break;
    }
  }

  // `a == b` as Luau reads it (see __lt_eqs). Locals are read twice, so the
  // helper runs only when LuaJIT's answer is true; anything else is passed
  // once to __lt_eq.
  void emit_equality(const Expr* e) {
    const bool ne = e->binop == BinOp::Ne;
    if (rereadable(e->a) && rereadable(e->b)) {
      use(kSameEq);
      em_.put("(", e->line);
      emit_expr(e->a);
      em_.put(ne ? "~=" : "==", e->line2);
      emit_expr(e->b);
      em_.put(ne ? " or not __lt_eqs(" : " and __lt_eqs(");
      emit_expr(e->a);
      em_.put(",");
      emit_expr(e->b);
      em_.put("))");
      return;
    }
    use(kEq);
    em_.put(ne ? "(not __lt_eq(" : "__lt_eq(", e->line);
    emit_expr(e->a);
    em_.put(",", e->line2);
    emit_expr(e->b);
    em_.put(ne ? "))" : ")");
  }

  // LuaJIT's parser nests one level per `..` of a chain and stops at 200;
  // Luau allows far longer chains. A chain too long for LuaJIT is written as
  // parenthesised runs joined by `..`, which for strings and numbers gives
  // the same text (chains that LuaJIT takes whole are left as they are).
  static constexpr size_t kConcatRunMax = 150;
  static constexpr size_t kConcatRun = 100;

  void emit_concat(const Expr* e) {
    std::vector<const Expr*> operands;
    std::vector<int> op_lines;
    const Expr* at = e;
    while (at->kind == ExprKind::Binary && at->binop == BinOp::Concat) {
      operands.push_back(at->a);
      op_lines.push_back(at->line2);
      at = at->b;
    }
    operands.push_back(at);
    bool runs = operands.size() > kConcatRunMax;
    for (size_t i = 0; i < operands.size(); ++i) {
      if (runs && i % kConcatRun == 0) em_.put("(", operands[i]->line);
      emit_concat_operand(operands[i]);
      if (i + 1 == operands.size()) break;
      if (runs && (i + 1) % kConcatRun == 0) em_.put(")");
      em_.put("..", op_lines[i]);
    }
    if (runs) em_.put(")");
  }

  // Chains stay one Lua concatenation: only the operands are wrapped.
  void emit_concat_operand(const Expr* e) {
    if (is_string_valued(e) || (e->kind == ExprKind::Binary && e->binop == BinOp::Concat)) {
      emit_expr(e);
      return;
    }
    use(kConcatArg);
    em_.put("__lt_cs(", e->line);
    emit_expr(e);
    em_.put(")");
  }

  void emit_call(const Expr* e) {
    if (e->self_call && e->text == "goto") {
      use(kCallMethod);
      em_.put("__lt_callm(", e->line);
      emit_expr(e->a);
      em_.put(", \"goto\"");
      for (const Expr* arg : e->list) {
        em_.put(",");
        emit_expr(arg);
      }
      em_.put(")", e->line3);
      return;
    }
    emit_expr(e->a);
    if (e->self_call) em_.put(":" + e->text, e->b->line2);
    if (!e->paren_args) {
      emit_expr(e->list[0]);
      return;
    }
    em_.put("(", e->line2);
    emit_list(e->list);
    em_.put(")", e->line3);
  }

  void emit_table(const Expr* e) {
    em_.put("{", e->line);
    if (e == preshape_table_) {
      preshape_table_ = nullptr;
      std::string fields;
      for (const std::string& n : preshape_names_) fields += (fields.empty() ? "" : ",") + n + "=false";
      em_.put(fields);
    }
    for (size_t i = 0; i < e->items.size(); ++i) {
      const TableItem& it = e->items[i];
      if (i) em_.put(",");
      switch (it.kind) {
        case TableItem::List: emit_expr(it.value); break;
        case TableItem::Record:
          em_.put(it.name == "goto" ? "[\"goto\"]" : it.name, it.line);
          em_.put("=");
          emit_expr(it.value);
          break;
        case TableItem::General:
          em_.put("[", it.line);
          emit_key(it.key, true);
          em_.put("]", it.line2);
          em_.put("=");
          emit_expr(it.value);
          break;
      }
    }
    em_.put("}", e->line2);
  }

  // `c and v or w` when v cannot be falsy; otherwise v and w travel boxed so
  // that nil and false survive the `or`. Both forms are single expressions:
  // lazy, in order, and with no table or closure made per evaluation.
  void emit_if_else(const Expr* e) {
    if (always_truthy(e->b)) {
      em_.put("(", e->line);
      emit_expr(e->a);
      em_.put("and", e->line2);
      emit_expr(e->b);
      em_.put("or", e->line3);
      emit_expr(e->c);
      em_.put(")");
      return;
    }
    use(kBox);
    use(kUnbox);
    em_.put("__lt_xbox(", e->line);
    emit_expr(e->a);
    em_.put("and __lt_box(", e->line2);
    emit_expr(e->b);
    em_.put(") or __lt_box(", e->line3);
    emit_expr(e->c);
    em_.put("))");
  }

  void emit_interp(const Expr* e) {
    use(kStr);
    em_.put("(", e->line);
    bool first = true;
    auto sep = [&] {
      if (!first) em_.put("..");
      first = false;
    };
    for (size_t i = 0; i < e->strings.size(); ++i) {
      if (!e->strings[i].empty() || e->list.empty()) {
        sep();
        em_.put(quote(e->strings[i]));
      }
      if (i < e->list.size()) {
        sep();
        em_.put("__lt_str(");
        emit_expr(e->list[i]);
        em_.put(")");
      }
    }
    em_.put(")");
  }

  Ast& ast_;
  Emitter em_;
  std::set<std::string, std::less<>> replaced_globals_;
  std::vector<std::string> imports_;  // "root.member" of each import slot, slot 1 first
  bool env_reached_ = false;
  std::vector<const Expr*> next_reads_;  // every use of the name next (the global's or a local's)
  const Expr* preshape_table_ = nullptr;  // the next `{}` to write with preshape_names_
  std::vector<std::string> preshape_names_;
  const Stat* presize_for_ = nullptr;  // the next numeric for to write with presize_name_'s room taken first
  std::string presize_name_;
  bool used_[kHelperCount] = {};
  bool need_semicolon_ = false;
  std::set<const Local*> counters_;  // numeric-for counters the script never assigns: numbers
  bool storing_ = false;             // the Index being written is an assignment's target
};

}  // namespace

std::string lua_identifier(std::string_view name) {
  if (name == "goto") return std::string(kPrefix) + "_ugoto";
  if (name.substr(0, kPrefix.size()) == kPrefix) return std::string(kPrefix) + "_u" + std::string(name);
  return std::string(name);
}

Translation translate(Ast& ast) {
  Translation t;
  UpvaluePlan plan = plan_upvalues(ast, kUpvalueLimit);
  if (!plan.ok) {
    t.ok = false;
    t.message = plan.message;
    t.line = plan.line;
    return t;
  }
  t.lua = Translator(ast).run();
  return t;
}

}  // namespace game::luau
