#include "luau/parser.h"

#include <algorithm>

#include "luau/parser_impl.h"

namespace game::luau {
namespace detail {

namespace {
constexpr int kRecursionLimit = 1000;
constexpr int kMaxLocals = 200;

bool compound_op(Tok t, BinOp& op) {
  switch (t) {
    case Tok::PlusAssign: op = BinOp::Add; return true;
    case Tok::MinusAssign: op = BinOp::Sub; return true;
    case Tok::StarAssign: op = BinOp::Mul; return true;
    case Tok::SlashAssign: op = BinOp::Div; return true;
    case Tok::FloorDivAssign: op = BinOp::FloorDiv; return true;
    case Tok::PercentAssign: op = BinOp::Mod; return true;
    case Tok::CaretAssign: op = BinOp::Pow; return true;
    case Tok::ConcatAssign: op = BinOp::Concat; return true;
    default: return false;
  }
}

}  // namespace

Parser::Parser(std::string_view source, Ast& ast) : src_(source), toks_(tokenize(source)), ast_(ast) {}

void Parser::fail(int line, std::string message) { throw SyntaxError{line, std::move(message)}; }

void Parser::recursion_enter(const char* context) {
  if (++recursion_ > kRecursionLimit)
    fail(cur().line, std::string("Exceeded allowed recursion depth; simplify your ") + context + " to make the code compile");
}

void Parser::expect(Tok t, const char* context) {
  if (is(t)) {
    next();
    return;
  }
  if (context)
    fail(cur().line, "Expected " + token_kind_text(t) + " when parsing " + context + ", got " + token_text(cur()));
  fail(cur().line, "Expected " + token_kind_text(t) + ", got " + token_text(cur()));
}

void Parser::fail_match(Tok t, const Match& open, const std::string& extra) {
  std::string where = cur().line == open.line ? "column " + std::to_string(open.column) : "line " + std::to_string(open.line);
  fail(cur().line, "Expected " + token_kind_text(t) + " (to close " + token_kind_text(open.type) + " at " + where +
                       "), got " + token_text(cur()) + extra);
}

void Parser::expect_match(Tok t, const Match& open) {
  if (is(t)) {
    next();
    return;
  }
  fail_match(t, open, "");
}

void Parser::expect_match_end(Tok t, const Match& open) {
  if (is(t)) {
    // An end on another line and column than its opener hints at a missing end
    // further up; remembered for the message of a later mismatch.
    if (cur().line != open.line && cur().column != open.column && end_suspect_.line < open.line) end_suspect_ = open;
    next();
    return;
  }
  if (end_suspect_.type != Tok::Eof && end_suspect_.line > open.line)
    fail_match(t, open, "; did you forget to close " + token_kind_text(end_suspect_.type) + " at line " +
                            std::to_string(end_suspect_.line) + "?");
  fail_match(t, open, "");
}

std::string_view Parser::parse_name(const char* context) {
  if (!is(Tok::Name)) {
    if (context) fail(cur().line, std::string("Expected identifier when parsing ") + context + ", got " + token_text(cur()));
    fail(cur().line, "Expected identifier, got " + token_text(cur()));
  }
  std::string_view n = cur().text;
  next();
  return n;
}

// ---- scopes ----

Local* Parser::declare(std::string_view name, int line) {
  Local& l = ast_.locals.emplace_back();
  l.name = std::string(name);
  l.line = line;
  l.owner = fns_.back().fn;
  l.scope = cur_block_;
  if (++fns_.back().active_locals > kMaxLocals)
    fail(line, "Out of local registers when trying to allocate " + l.name + ": exceeded limit " + std::to_string(kMaxLocals));
  auto it = local_map_.find(name);
  local_stack_.emplace_back(name, it == local_map_.end() ? nullptr : it->second);
  local_map_[name] = &l;
  return &l;
}

void Parser::restore_locals(size_t mark) {
  while (local_stack_.size() > mark) {
    auto& [name, shadowed] = local_stack_.back();
    if (local_map_[name]->owner == fns_.back().fn) --fns_.back().active_locals;
    if (shadowed) local_map_[name] = shadowed;
    else local_map_.erase(name);
    local_stack_.pop_back();
  }
}

Expr* Parser::name_expr(std::string_view name, int line) {
  auto it = local_map_.find(name);
  if (it != local_map_.end()) {
    Expr* e = ast_.expr(ExprKind::Local, line);
    e->local = it->second;
    Function* user = fns_.back().fn;
    if (it->second->owner != user) ast_.captures.push_back({it->second, user, line});
    return e;
  }
  Expr* e = ast_.expr(ExprKind::Global, line);
  e->text = std::string(name);
  return e;
}

// ---- blocks and statements ----

bool Parser::block_follow(Tok t) {
  return t == Tok::Eof || t == Tok::Else || t == Tok::Elseif || t == Tok::End || t == Tok::Until;
}

Block* Parser::parse_chunk() {
  Function* main = &ast_.functions.emplace_back();
  main->vararg = true;
  main->line = 1;
  ast_.main = main;
  fns_.push_back({main, {}});
  Block* b = &ast_.blocks.emplace_back();
  b->owner = main;
  b->id = next_block_id_++;
  main->body = b;
  parse_block(b);
  if (!is(Tok::Eof)) expect(Tok::Eof, nullptr);
  main->end_line = cur().line;
  return b;
}

Block* Parser::parse_block(Block* into, size_t* stat_index) {
  size_t mark = save_locals();
  Block* b = into;
  if (!b) {
    b = &ast_.blocks.emplace_back();
    b->owner = fns_.back().fn;
    b->id = next_block_id_++;
  }
  Block* outer = cur_block_;
  cur_block_ = b;
  parse_block_no_scope(b, stat_index);
  cur_block_ = outer;
  restore_locals(mark);
  return b;
}

void Parser::parse_block_no_scope(Block* b, size_t* stat_index) {
  while (!block_follow(cur().type)) {
    int saved = recursion_;
    recursion_enter("block");
    if (stat_index) *stat_index = b->body.size();
    Stat* s = parse_stat();
    recursion_ = saved;
    if (is(Tok::Semicolon)) next();
    b->body.push_back(s);
    if (s->kind == StatKind::Return || s->kind == StatKind::Break || s->kind == StatKind::Continue) break;
  }
}

Stat* Parser::parse_stat() {
  switch (cur().type) {
    case Tok::If: return parse_if();
    case Tok::While: return parse_while();
    case Tok::Do: return parse_do();
    case Tok::For: return parse_for();
    case Tok::Repeat: return parse_repeat();
    case Tok::Function: return parse_function_stat();
    case Tok::Local: return parse_local();
    case Tok::Return: return parse_return();
    case Tok::Attribute: return parse_attributed();
    case Tok::Break: {
      Stat* s = ast_.stat(StatKind::Break, cur().line);
      next();
      if (fns_.back().loops.empty()) fail(s->line, "break statement must be inside a loop");
      return s;
    }
    default: break;
  }
  Expr* e = parse_primary();
  if (e->kind == ExprKind::Call) {
    Stat* s = ast_.stat(StatKind::ExprStat, e->line);
    s->expr = e;
    return s;
  }
  if (is(Tok::Comma) || is(Tok::Assign)) return parse_assignment(e);
  BinOp op;
  if (compound_op(cur().type, op)) return parse_compound(e, op);

  // A bare name here is one of the contextual keywords.
  std::string_view ident;
  if (e->kind == ExprKind::Global) ident = e->text;
  else if (e->kind == ExprKind::Local) ident = e->local->name;
  if (ident == "type") return parse_type_alias(e->line, false);
  if (ident == "export" && is(Tok::Name) && cur().text == "type") {
    next();
    return parse_type_alias(e->line, true);
  }
  if (ident == "continue") {
    Stat* s = ast_.stat(StatKind::Continue, e->line);
    FnState& f = fns_.back();
    if (f.loops.empty()) fail(s->line, "continue statement must be inside a loop");
    Loop& loop = f.loops.back();
    if (!loop.stat->has_continue && loop.stat_index) loop.stat->first_continue_stat = *loop.stat_index;
    s->loop_id = loop.stat->loop_id;
    loop.stat->has_continue = true;
    return s;
  }
  fail(e->line, "Incomplete statement: expected assignment or a function call");
}

Stat* Parser::parse_if() {
  Stat* s = ast_.stat(StatKind::If, cur().line);
  next();
  s->expr = parse_expr();
  Match then_match = match_here();
  s->line2 = cur().line;
  expect(Tok::Then, "if statement");
  s->body = parse_block();
  Match closer = then_match;
  while (is(Tok::Elseif)) {
    ElseIf ei;
    ei.line = cur().line;
    next();
    ei.cond = parse_expr();
    closer = match_here();
    ei.then_line = cur().line;
    expect(Tok::Then, "if statement");
    ei.body = parse_block();
    s->elseifs.push_back(ei);
  }
  if (is(Tok::Else)) {
    closer = match_here();
    s->else_line = cur().line;
    next();
    s->else_body = parse_block();
  }
  s->end_line = cur().line;
  expect_match_end(Tok::End, closer);
  return s;
}

Stat* Parser::parse_while() {
  Stat* s = ast_.stat(StatKind::While, cur().line);
  s->loop_id = next_loop_id_++;
  next();
  s->expr = parse_expr();
  Match do_match = match_here();
  s->line2 = cur().line;
  expect(Tok::Do, "while loop");
  fns_.back().loops.push_back({s, nullptr});
  s->body = parse_block();
  fns_.back().loops.pop_back();
  s->end_line = cur().line;
  expect_match_end(Tok::End, do_match);
  return s;
}

Stat* Parser::parse_repeat() {
  Stat* s = ast_.stat(StatKind::Repeat, cur().line);
  s->loop_id = next_loop_id_++;
  Match repeat_match = match_here();
  next();
  size_t mark = save_locals();
  size_t index = 0;
  Block* b = &ast_.blocks.emplace_back();
  b->owner = fns_.back().fn;
  b->id = next_block_id_++;
  Block* outer = cur_block_;
  cur_block_ = b;
  fns_.back().loops.push_back({s, &index});
  parse_block_no_scope(b, &index);
  fns_.back().loops.pop_back();
  s->body = b;
  s->line2 = cur().line;
  expect_match_end(Tok::Until, repeat_match);
  s->expr = parse_expr();  // sees the body's locals
  cur_block_ = outer;
  if (s->has_continue) check_repeat_condition(s);
  restore_locals(mark);
  s->end_line = prev().end_line;
  return s;
}

namespace {
void collect_local_uses(const Expr* e, std::vector<const Expr*>& out);
void collect_block_uses(const Block* b, std::vector<const Expr*>& out);

void collect_list(const std::vector<Expr*>& l, std::vector<const Expr*>& out) {
  for (const Expr* e : l) collect_local_uses(e, out);
}

void collect_stat_uses(const Stat* s, std::vector<const Expr*>& out) {
  collect_list(s->targets, out);
  collect_list(s->values, out);
  if (s->expr) collect_local_uses(s->expr, out);
  if (s->fn) collect_block_uses(s->fn->body, out);
  if (s->body) collect_block_uses(s->body, out);
  for (const ElseIf& ei : s->elseifs) {
    collect_local_uses(ei.cond, out);
    collect_block_uses(ei.body, out);
  }
  if (s->else_body) collect_block_uses(s->else_body, out);
}

void collect_block_uses(const Block* b, std::vector<const Expr*>& out) {
  for (const Stat* s : b->body) collect_stat_uses(s, out);
}

void collect_local_uses(const Expr* e, std::vector<const Expr*>& out) {
  if (!e) return;
  if (e->kind == ExprKind::Local) out.push_back(e);
  collect_local_uses(e->a, out);
  collect_local_uses(e->b, out);
  collect_local_uses(e->c, out);
  collect_list(e->list, out);
  for (const TableItem& it : e->items) {
    collect_local_uses(it.key, out);
    collect_local_uses(it.value, out);
  }
  if (e->fn) collect_block_uses(e->fn->body, out);
}
}  // namespace

// `continue` jumps to the condition; a local declared after the first
// continue would be read there before it was ever assigned.
void Parser::check_repeat_condition(Stat* s) {
  std::vector<const Expr*> uses;
  collect_local_uses(s->expr, uses);
  for (const Expr* use : uses) {
    Local* l = use->local;
    if (l->scope != s->body) continue;
    for (size_t i = s->first_continue_stat + 1; i < s->body->body.size(); ++i) {
      const Stat* st = s->body->body[i];
      if (std::find(st->locals.begin(), st->locals.end(), l) == st->locals.end()) continue;
      int cont_line = 0;
      // the line of the first continue: find it inside that statement
      std::vector<const Stat*> work{s->body->body[s->first_continue_stat]};
      while (!work.empty() && cont_line == 0) {
        const Stat* w = work.back();
        work.pop_back();
        if (w->kind == StatKind::Continue) {
          cont_line = w->line;
          break;
        }
        if (w->kind == StatKind::While || w->kind == StatKind::Repeat || w->kind == StatKind::NumericFor ||
            w->kind == StatKind::GenericFor)
          continue;
        auto push_block = [&](const Block* b) {
          if (b)
            for (auto it = b->body.rbegin(); it != b->body.rend(); ++it) work.push_back(*it);
        };
        push_block(w->else_body);
        for (auto it = w->elseifs.rbegin(); it != w->elseifs.rend(); ++it) push_block(it->body);
        push_block(w->body);
      }
      fail(use->line, "Local " + l->name + " used in the repeat..until condition is undefined because continue statement on line " +
                          std::to_string(cont_line) + " jumps over it");
    }
  }
}

Stat* Parser::parse_do() {
  Stat* s = ast_.stat(StatKind::Do, cur().line);
  Match do_match = match_here();
  next();
  s->body = parse_block();
  s->end_line = cur().line;
  expect_match_end(Tok::End, do_match);
  return s;
}

void Parser::parse_binding(std::string_view& name, int& line) {
  line = cur().line;
  name = parse_name("variable name");
  if (is(Tok::Colon)) {
    next();
    parse_type();
  }
}

Stat* Parser::parse_for() {
  int line = cur().line;
  next();
  std::string_view first;
  int first_line;
  parse_binding(first, first_line);
  if (is(Tok::Assign)) {
    Stat* s = ast_.stat(StatKind::NumericFor, line);
    s->loop_id = next_loop_id_++;
    next();
    s->values.push_back(parse_expr());
    expect(Tok::Comma, "index range");
    s->values.push_back(parse_expr());
    if (is(Tok::Comma)) {
      next();
      s->values.push_back(parse_expr());
    }
    Match do_match = match_here();
    s->line2 = cur().line;
    expect(Tok::Do, "for loop");
    size_t mark = save_locals();
    Block* body = &ast_.blocks.emplace_back();
    body->owner = fns_.back().fn;
    body->id = next_block_id_++;
    Block* outer = cur_block_;
    cur_block_ = body;
    s->locals.push_back(declare(first, first_line));
    cur_block_ = outer;
    fns_.back().loops.push_back({s, nullptr});
    s->body = parse_block(body);
    fns_.back().loops.pop_back();
    restore_locals(mark);
    s->end_line = cur().line;
    expect_match_end(Tok::End, do_match);
    return s;
  }
  Stat* s = ast_.stat(StatKind::GenericFor, line);
  s->loop_id = next_loop_id_++;
  std::vector<std::pair<std::string_view, int>> names{{first, first_line}};
  while (is(Tok::Comma)) {
    next();
    std::string_view n;
    int l;
    parse_binding(n, l);
    names.emplace_back(n, l);
  }
  s->line2 = cur().line;
  expect(Tok::In, "for loop");
  parse_expr_list(s->values);
  Match do_match = match_here();
  expect(Tok::Do, "for loop");
  size_t mark = save_locals();
  Block* body = &ast_.blocks.emplace_back();
  body->owner = fns_.back().fn;
  body->id = next_block_id_++;
  Block* outer = cur_block_;
  cur_block_ = body;
  for (auto& [n, l] : names) s->locals.push_back(declare(n, l));
  cur_block_ = outer;
  fns_.back().loops.push_back({s, nullptr});
  s->body = parse_block(body);
  fns_.back().loops.pop_back();
  restore_locals(mark);
  s->end_line = cur().line;
  expect_match_end(Tok::End, do_match);
  return s;
}

Stat* Parser::parse_function_stat() {
  Stat* s = ast_.stat(StatKind::FunctionStat, cur().line);
  Match fn_match = match_here();
  next();
  int line = cur().line;
  std::string_view root = parse_name("function name");
  Expr* target = name_expr(root, line);
  bool method = false;
  while (is(Tok::Dot) || is(Tok::Colon)) {
    bool colon = is(Tok::Colon);
    next();
    Expr* e = ast_.expr(ExprKind::IndexName, target->line);
    e->line2 = cur().line;
    e->text = std::string(parse_name(colon ? "method name" : "field name"));
    e->a = target;
    target = e;
    if (colon) {
      method = true;
      break;
    }
  }
  s->targets.push_back(target);
  s->fn = parse_function_body(method, fn_match);
  s->end_line = s->fn->end_line;
  return s;
}

void Parser::skip_attributes() {
  while (is(Tok::Attribute)) {
    std::string_view a = cur().text;
    if (a != "native" && a != "checked" && a != "deprecated")
      fail(cur().line, "Invalid attribute '@" + std::string(a) + "'");
    next();
  }
}

Stat* Parser::parse_attributed() {
  skip_attributes();
  if (is(Tok::Function)) return parse_function_stat();
  if (is(Tok::Local) && ahead().type == Tok::Function) return parse_local();
  fail(cur().line, "Expected 'function' declaration after attribute, but got " + token_text(cur()) + " instead");
}

Stat* Parser::parse_local() {
  int line = cur().line;
  next();
  if (is(Tok::Function)) {
    Stat* s = ast_.stat(StatKind::LocalFunction, line);
    Match fn_match = match_here();
    fn_match.column = toks_[pos_ - 1].column;  // errors point at `local`
    if (toks_[pos_ - 1].line != fn_match.line) fn_match.column = cur().column;
    next();
    int name_line = cur().line;
    std::string_view name = parse_name("variable name");
    Local* l = declare(name, name_line);
    s->locals.push_back(l);
    s->fn = parse_function_body(false, fn_match);
    s->end_line = s->fn->end_line;
    return s;
  }
  Stat* s = ast_.stat(StatKind::Local, line);
  std::vector<std::pair<std::string_view, int>> names;
  for (;;) {
    std::string_view n;
    int l;
    parse_binding(n, l);
    names.emplace_back(n, l);
    if (!is(Tok::Comma)) break;
    next();
  }
  if (is(Tok::Assign)) {
    s->line2 = cur().line;
    next();
    parse_expr_list(s->values);
  }
  for (auto& [n, l] : names) s->locals.push_back(declare(n, l));
  s->end_line = prev().end_line;
  return s;
}

Stat* Parser::parse_return() {
  Stat* s = ast_.stat(StatKind::Return, cur().line);
  next();
  if (!block_follow(cur().type) && !is(Tok::Semicolon)) parse_expr_list(s->values);
  s->end_line = prev().end_line;
  return s;
}

Stat* Parser::parse_type_alias(int line, bool exported) {
  Stat* s = ast_.stat(StatKind::TypeAlias, line);
  s->exported = exported;
  if (is(Tok::Function)) {
    // a type function: its body runs in the type checker only
    Match fn_match = match_here();
    next();
    s->name = std::string(parse_name("type function name"));
    size_t mark = save_locals();
    parse_function_body(false, fn_match);
    restore_locals(mark);
    s->end_line = prev().end_line;
    return s;
  }
  s->name = std::string(parse_name("type name"));
  parse_generic_list(true);
  expect(Tok::Assign, "type alias");
  parse_type();
  s->end_line = prev().end_line;
  return s;
}

Stat* Parser::parse_assignment(Expr* first) {
  auto check = [&](Expr* e) {
    if (e->kind != ExprKind::Local && e->kind != ExprKind::Global && e->kind != ExprKind::Index &&
        e->kind != ExprKind::IndexName)
      fail(e->line, "Assigned expression must be a variable or a field");
  };
  check(first);
  Stat* s = ast_.stat(StatKind::Assign, first->line);
  s->targets.push_back(first);
  while (is(Tok::Comma)) {
    next();
    Expr* e = parse_primary();
    check(e);
    s->targets.push_back(e);
  }
  s->line2 = cur().line;
  expect(Tok::Assign, "assignment");
  parse_expr_list(s->values);
  s->end_line = prev().end_line;
  return s;
}

Stat* Parser::parse_compound(Expr* target, BinOp op) {
  if (target->kind != ExprKind::Local && target->kind != ExprKind::Global && target->kind != ExprKind::Index &&
      target->kind != ExprKind::IndexName)
    fail(target->line, "Assigned expression must be a variable or a field");
  Stat* s = ast_.stat(StatKind::Compound, target->line);
  s->line2 = cur().line;
  next();
  s->op = op;
  s->active_locals = fns_.back().active_locals;
  s->targets.push_back(target);
  s->expr = parse_expr();
  s->end_line = prev().end_line;
  return s;
}

Function* Parser::parse_function_body(bool method, const Match& open) {
  Function* f = &ast_.functions.emplace_back();
  f->id = int(ast_.functions.size()) - 1;
  f->parent = fns_.back().fn;
  f->line = open.line;
  parse_generic_list(false);
  Match paren = match_here();
  f->lparen_line = cur().line;
  expect(Tok::LParen, "function");
  std::vector<std::pair<std::string_view, int>> params;
  if (!is(Tok::RParen)) {
    for (;;) {
      if (is(Tok::Dot3)) {
        f->vararg = true;
        f->vararg_line = cur().line;
        next();
        if (is(Tok::Colon)) {
          next();
          // ...: T or ...: T...
          if (is(Tok::Name) && ahead().type == Tok::Dot3) {
            next();
            next();
          } else {
            parse_type();
          }
        }
        break;
      }
      std::string_view n;
      int l;
      parse_binding(n, l);
      params.emplace_back(n, l);
      if (!is(Tok::Comma)) break;
      next();
    }
  }
  f->rparen_line = cur().line;
  expect_match(Tok::RParen, paren);
  parse_optional_return_type();

  size_t mark = save_locals();
  fns_.push_back({f, {}});
  Block* body = &ast_.blocks.emplace_back();
  body->owner = f;
  body->id = next_block_id_++;
  Block* outer = cur_block_;
  cur_block_ = body;
  if (method) f->self = declare("self", open.line);
  for (auto& [n, l] : params) {
    f->params.push_back(declare(n, l));
    f->param_lines.push_back(l);
  }
  cur_block_ = outer;
  f->body = parse_block(body);
  fns_.pop_back();
  restore_locals(mark);
  f->end_line = cur().line;
  expect_match_end(Tok::End, open);
  return f;
}

void Parser::parse_expr_list(std::vector<Expr*>& out) {
  out.push_back(parse_expr());
  while (is(Tok::Comma)) {
    next();
    if (is(Tok::RParen)) fail(cur().line, "Expected expression after ',' but got ')' instead");
    out.push_back(parse_expr());
  }
}

}  // namespace detail

ParseResult parse(std::string_view source) {
  ParseResult r;
  auto ast = std::make_unique<Ast>();
  try {
    detail::Parser p(source, *ast);
    p.parse_chunk();
    r.ok = true;
  } catch (const detail::SyntaxError& e) {
    r.message = e.message;
    r.line = e.line;
  }
  r.ast = std::move(ast);
  return r;
}

}  // namespace game::luau
