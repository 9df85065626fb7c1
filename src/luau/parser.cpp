/*
 * Builds the syntax tree of a chunk by recursive descent and binds names to locals on the way.
 * parse() starts parse_chunk(); parse_block_no_scope() collects statements, and parse_stat() picks
 * the statement parser from the first token. A name is looked up in local_map_ when it is read, so
 * whether declare() runs before or after an initialiser or body decides what that name means. fns_
 * has an entry for each open function with its loops and live locals, and cur_block_ is the block
 * new locals belong to. fail() throws, which unwinds to parse().
 */
#include "luau/parser.h"

#include <algorithm>

#include "luau/parser_impl.h"

namespace game::luau {
namespace detail {

namespace {
constexpr int kRecursionLimit = 1000;
constexpr int kMaxLocals = 200;

// `op` is written only when the result is true; parse_stat() passes it uninitialised and reads it
// only then.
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

Parser::Parser(std::string_view source, Ast& ast, const ParseOptions& options)
    : options_(options), toks_(tokenize(source)), ast_(ast) {}

// Throws on every call, so callers have no recovery code and nothing after a call runs; parse()
// turns the exception into a result.
void Parser::fail(Pos pos, std::string message) { throw SyntaxError{pos, std::move(message)}; }

// Counts up only. The caller saves recursion_ beforehand and puts it back afterwards, as
// parse_block_no_scope() does, so the value is a nesting depth and not a total.
void Parser::recursion_enter(const char* context) {
  if (++recursion_ > kRecursionLimit)
    fail(here(), std::string("Exceeded allowed recursion depth; simplify your ") + context + " to make the code compile");
}

void Parser::expect(Tok t, const char* context) {
  if (is(t)) {
    next();
    return;
  }
  if (context)
    fail(here(), "Expected " + token_kind_text(t) + " when parsing " + context + ", got " + token_text(cur()));
  fail(here(), "Expected " + token_kind_text(t) + ", got " + token_text(cur()));
}

void Parser::fail_match(Tok t, const Match& open, const std::string& extra) {
  std::string where = cur().line == open.line ? "column " + std::to_string(open.column) : "line " + std::to_string(open.line);
  fail(here(), "Expected " + token_kind_text(t) + " (to close " + token_kind_text(open.type) + " at " + where +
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

// Accepts only Name tokens, so reserved words are rejected while contextual words such as `type`
// or `continue` pass.
std::string_view Parser::parse_name(const char* context) {
  if (!is(Tok::Name)) {
    if (context) fail(here(), std::string("Expected identifier when parsing ") + context + ", got " + token_text(cur()));
    fail(here(), "Expected identifier, got " + token_text(cur()));
  }
  std::string_view n = cur().text;
  next();
  return n;
}

// ---- scopes ----

Local* Parser::declare(std::string_view name, Pos pos, Type* annotation) {
  // local_map_, the tree and the capture list keep pointers to this entry, so entries must not
  // move when ast_.locals grows.
  Local& l = ast_.locals.emplace_back();
  l.name = std::string(name);
  l.line = pos.line;
  l.annotation = annotation;
  // Owner and scope come from the parser's current state: a caller declaring parameters or loop
  // variables must first set fns_ and cur_block_ to the function and body they belong to.
  l.owner = fns_.back().fn;
  l.scope = cur_block_;
  // Up to 200 live locals per function pass; the 201st fails, and only with compiler_checks set.
  if (++fns_.back().active_locals > kMaxLocals && options_.compiler_checks)
    fail(pos, "Out of local registers when trying to allocate " + l.name + ": exceeded limit " + std::to_string(kMaxLocals));
  auto it = local_map_.find(name);
  // The binding being hidden is saved, or null when the name was free, so that restore_locals()
  // can bring it back at the end of the scope.
  local_stack_.emplace_back(name, it == local_map_.end() ? nullptr : it->second);
  local_map_[name] = &l;
  return &l;
}

void Parser::restore_locals(size_t mark) {
  // Newest first, which matters for repeated names: after `local x, x` the second entry puts the
  // first x back, and the first entry then erases the name or restores an outer x.
  while (local_stack_.size() > mark) {
    auto& [name, shadowed] = local_stack_.back();
    // Parameters are undone after their function has left fns_, so their owner differs from the
    // top entry and the enclosing function's count stays as it was.
    if (local_map_[name]->owner == fns_.back().fn) --fns_.back().active_locals;
    if (shadowed) local_map_[name] = shadowed;
    else local_map_.erase(name);
    local_stack_.pop_back();
  }
}

Expr* Parser::name_expr(std::string_view name, Pos pos) {
  auto it = local_map_.find(name);
  if (it != local_map_.end()) {
    Expr* e = ast_.expr(ExprKind::Local, pos.line, pos.col);
    e->local = it->second;
    Function* user = fns_.back().fn;
    // Used in a function other than the one that declared it, the local is a captured variable;
    // the list gets an entry for each such use, repeats included.
    if (it->second->owner != user) ast_.captures.push_back({it->second, user, pos.line});
    return e;
  }
  Expr* e = ast_.expr(ExprKind::Global, pos.line, pos.col);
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
  // Has to come before parse_block(), since declare(), name_expr() and the loop checks read
  // fns_.back().
  fns_.push_back({main, {}});
  Block* b = &ast_.blocks.emplace_back();
  b->id = next_block_id_++;
  main->body = b;
  parse_block(b);
  // parse_block() stops at a block closer or after a `return`; whatever is left is an error, for
  // example "Expected <eof>, got 'end'".
  if (!is(Tok::Eof)) expect(Tok::Eof, nullptr);
  main->end_line = cur().line;
  return b;
}

Block* Parser::parse_block(Block* into, size_t* stat_index) {
  size_t mark = save_locals();
  Block* b = into;
  // A caller passes `into` when it has already declared names in that block, such as loop
  // variables; those lie below `mark`, so they outlive this call and the caller removes them.
  if (!b) {
    b = &ast_.blocks.emplace_back();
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
    // Stored before the statement is parsed, so a `continue` nested inside it finds the index of
    // the loop body's statement that encloses it.
    if (stat_index) *stat_index = b->body.size();
    Stat* s = parse_stat();
    // Without the reset a long flat block would reach the limit as if it were deeply nested.
    recursion_ = saved;
    if (is(Tok::Semicolon)) next();
    if (!s) continue;  // a declaration of a definitions file
    b->body.push_back(s);
    // These must end their block. Leaving the loop makes the caller's check for the closing token
    // reject a statement that follows.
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
      Stat* s = ast_.stat(StatKind::Break, cur().line, cur().column);
      next();
      // The loop list belongs to the innermost function, so a `break` in a function written inside
      // a loop body is rejected.
      if (fns_.back().loops.empty()) fail(Pos{s->line, s->col}, "break statement must be inside a loop");
      return s;
    }
    default: break;
  }
  // Reading an expression first keeps the contextual words usable as names: `type(x)` leaves as a
  // call and `type = 1` as an assignment before `ident` is compared.
  Expr* e = parse_primary();
  if (e->kind == ExprKind::Call) {
    Stat* s = ast_.stat(StatKind::ExprStat, e->line, e->col);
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
  if (ident == "type") return parse_type_alias(pos_of(e), false);
  if (ident == "declare" && options_.definitions && e->kind == ExprKind::Global) {
    parse_declare(pos_of(e));
    // A null statement tells parse_block_no_scope() to add nothing to the block.
    return nullptr;
  }
  if (ident == "export" && is(Tok::Name) && cur().text == "type") {
    next();
    return parse_type_alias(pos_of(e), true);
  }
  if (ident == "continue") {
    Stat* s = ast_.stat(StatKind::Continue, e->line, e->col);
    FnState& f = fns_.back();
    if (f.loops.empty()) fail(pos_of(e), "continue statement must be inside a loop");
    Loop& loop = f.loops.back();
    // Records the first one only, and just for `repeat` loops, the one kind that supplies
    // stat_index; check_repeat_condition() starts from it.
    if (!loop.stat->has_continue && loop.stat_index) loop.stat->first_continue_stat = *loop.stat_index;
    s->loop_id = loop.stat->loop_id;
    loop.stat->has_continue = true;
    return s;
  }
  fail(pos_of(e), "Incomplete statement: expected assignment or a function call");
}

Stat* Parser::parse_if() {
  Stat* s = ast_.stat(StatKind::If, cur().line, cur().column);
  next();
  s->expr = parse_expr();
  Match then_match = match_here();
  s->line2 = cur().line;
  expect(Tok::Then, "if statement");
  s->body = parse_block();
  // Follows the latest opener, so a missing `end` after an `else` is reported against that `else`
  // rather than the first `then`.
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
  Stat* s = ast_.stat(StatKind::While, cur().line, cur().column);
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
  Stat* s = ast_.stat(StatKind::Repeat, cur().line, cur().column);
  s->loop_id = next_loop_id_++;
  Match repeat_match = match_here();
  next();
  // Does the work of parse_block() by hand, because the body's scope has to stay open until the
  // condition has been parsed.
  size_t mark = save_locals();
  size_t index = 0;
  Block* b = &ast_.blocks.emplace_back();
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
  if (s->has_continue && options_.compiler_checks) check_repeat_condition(s);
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

// Visits the child fields without looking at the kind, relying on unused lists being empty and
// unused pointers null. Function bodies are included, since a closure in the condition can read
// the local too.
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
    // Locals from outside the loop, or from a function inside the condition, are not jumped over
    // by this loop's `continue`.
    if (l->scope != s->body) continue;
    // In `repeat if a then continue end local x = f() until x` the first continue is in statement
    // 0 and x is declared in statement 1, so the use of x fails. Locals declared before that
    // statement already have their values.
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
        // A `continue` in a nested loop belongs to that loop, so its body is not searched.
        if (w->kind == StatKind::While || w->kind == StatKind::Repeat || w->kind == StatKind::NumericFor ||
            w->kind == StatKind::GenericFor)
          continue;
        auto push_block = [&](const Block* b) {
          if (b)
            for (auto it = b->body.rbegin(); it != b->body.rend(); ++it) work.push_back(*it);
        };
        // The stack pops in reverse, so pushing `else` first and the main body last visits the
        // statements in source order.
        push_block(w->else_body);
        for (auto it = w->elseifs.rbegin(); it != w->elseifs.rend(); ++it) push_block(it->body);
        push_block(w->body);
      }
      fail(pos_of(use), "Local " + l->name + " used in the repeat..until condition is undefined because continue statement on line " +
                          std::to_string(cont_line) + " jumps over it");
    }
  }
}

Stat* Parser::parse_do() {
  Stat* s = ast_.stat(StatKind::Do, cur().line, cur().column);
  Match do_match = match_here();
  next();
  s->body = parse_block();
  s->end_line = cur().line;
  expect_match_end(Tok::End, do_match);
  return s;
}

// Only reads the name and type. The callers declare it later, when it comes into scope.
Parser::Binding Parser::parse_binding() {
  Binding b;
  b.pos = here();
  b.name = parse_name("variable name");
  if (is(Tok::Colon)) {
    next();
    b.annotation = parse_type();
  }
  return b;
}

Stat* Parser::parse_for() {
  Pos start = here();
  next();
  Binding first = parse_binding();
  // The token after the first name decides the form: `=` means a numeric loop, anything else a
  // generic one.
  if (is(Tok::Assign)) {
    Stat* s = ast_.stat(StatKind::NumericFor, start.line, start.col);
    s->loop_id = next_loop_id_++;
    s->active_locals = fns_.back().active_locals;
    next();
    // Parsed before the loop variable is declared, so in `for i = i, 10` the second i is the outer
    // one.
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
    body->id = next_block_id_++;
    Block* outer = cur_block_;
    // Switched just for declare(), so that the variable's scope is the body block; parse_block()
    // switches again by itself.
    cur_block_ = body;
    s->locals.push_back(declare(first.name, first.pos, first.annotation));
    cur_block_ = outer;
    fns_.back().loops.push_back({s, nullptr});
    s->body = parse_block(body);
    fns_.back().loops.pop_back();
    restore_locals(mark);
    s->end_line = cur().line;
    expect_match_end(Tok::End, do_match);
    return s;
  }
  Stat* s = ast_.stat(StatKind::GenericFor, start.line, start.col);
  s->loop_id = next_loop_id_++;
  std::vector<Binding> names{first};
  while (is(Tok::Comma)) {
    next();
    names.push_back(parse_binding());
  }
  s->line2 = cur().line;
  expect(Tok::In, "for loop");
  parse_expr_list(s->values);
  Match do_match = match_here();
  expect(Tok::Do, "for loop");
  size_t mark = save_locals();
  Block* body = &ast_.blocks.emplace_back();
  body->id = next_block_id_++;
  Block* outer = cur_block_;
  cur_block_ = body;
  // Declared after the `in` list was read: in `for k, v in pairs(v)` the last v is an outer name.
  for (const Binding& n : names) s->locals.push_back(declare(n.name, n.pos, n.annotation));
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
  Stat* s = ast_.stat(StatKind::FunctionStat, cur().line, cur().column);
  Match fn_match = match_here();
  next();
  Pos name_pos = here();
  std::string_view root = parse_name("function name");
  // The root goes through name_expr(), so `function f()` assigns to a local f when one is in
  // scope, else to a global.
  Expr* target = name_expr(root, name_pos);
  bool method = false;
  // `function a.b:c()` becomes an index c on an index b on a. A colon ends the path and makes the
  // body a method, which gets a `self`.
  while (is(Tok::Dot) || is(Tok::Colon)) {
    bool colon = is(Tok::Colon);
    next();
    Expr* e = ast_.expr(ExprKind::IndexName, target->line, target->col);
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
      fail(here(), "Invalid attribute '@" + std::string(a) + "'");
    next();
  }
}

Stat* Parser::parse_attributed() {
  skip_attributes();
  if (is(Tok::Function)) return parse_function_stat();
  if (is(Tok::Local) && ahead().type == Tok::Function) return parse_local();
  fail(here(), "Expected 'function' declaration after attribute, but got " + token_text(cur()) + " instead");
}

Stat* Parser::parse_local() {
  Pos start = here();
  next();
  if (is(Tok::Function)) {
    Stat* s = ast_.stat(StatKind::LocalFunction, start.line, start.col);
    Match fn_match = match_here();
    fn_match.column = toks_[pos_ - 1].column;  // errors point at `local`
    // The line is that of `function`, so the column of `local` fits only when both stand on one
    // line.
    if (toks_[pos_ - 1].line != fn_match.line) fn_match.column = cur().column;
    next();
    Pos name_pos = here();
    std::string_view name = parse_name("variable name");
    // Declared before the body is parsed, which lets the function call itself by name.
    Local* l = declare(name, name_pos);
    s->locals.push_back(l);
    s->fn = parse_function_body(false, fn_match);
    s->end_line = s->fn->end_line;
    return s;
  }
  Stat* s = ast_.stat(StatKind::Local, start.line, start.col);
  std::vector<Binding> names;
  for (;;) {
    names.push_back(parse_binding());
    if (!is(Tok::Comma)) break;
    next();
  }
  if (is(Tok::Assign)) {
    s->line2 = cur().line;
    next();
    parse_expr_list(s->values);
  }
  // Declared only after the values, so `local x = x` reads the outer x.
  for (const Binding& n : names) s->locals.push_back(declare(n.name, n.pos, n.annotation));
  s->end_line = prev().end_line;
  return s;
}

Stat* Parser::parse_return() {
  Stat* s = ast_.stat(StatKind::Return, cur().line, cur().column);
  s->active_locals = fns_.back().active_locals;
  next();
  // A `return` directly before a block closer or `;` has no values, and the list stays empty.
  if (!block_follow(cur().type) && !is(Tok::Semicolon)) parse_expr_list(s->values);
  s->end_line = prev().end_line;
  return s;
}

Stat* Parser::parse_type_alias(Pos pos, bool exported) {
  Stat* s = ast_.stat(StatKind::TypeAlias, pos.line, pos.col);
  s->exported = exported;
  if (is(Tok::Function)) {
    // a type function: its body runs in the type checker only
    Match fn_match = match_here();
    next();
    Type* alias = ast_.type(TypeKind::Alias, here());
    alias->flag = 1;
    alias->name = parse_name("type function name");
    s->name = std::string(alias->name);
    s->type = alias;
    size_t mark = save_locals();
    // Parsed for its syntax and to move past it: the returned Function is not attached to the
    // statement.
    parse_function_body(false, fn_match);
    restore_locals(mark);
    s->end_line = prev().end_line;
    return s;
  }
  Type* alias = ast_.type(TypeKind::Alias, here());
  alias->name = parse_name("type name");
  s->name = std::string(alias->name);
  s->type = alias;
  alias->generics = parse_generic_list(true);
  expect(Tok::Assign, "type alias");
  alias->a = parse_type();
  s->end_line = prev().end_line;
  return s;
}

// Definitions files: `declare name: T`, `declare function name(...): R` and
// `declare class Name [extends Parent] ... end`. They declare to the
// analyser only; nothing of them enters a block.
void Parser::parse_declare(Pos pos) {
  Declaration d;
  d.pos = pos;
  if (is(Tok::Function)) {
    Pos fn_pos = here();
    next();
    d.kind = Declaration::Func;
    d.name_pos = here();
    d.name = std::string(parse_name("global function declaration"));
    Type* fn = ast_.type(TypeKind::Function, fn_pos);
    fn->generics = parse_generic_list(false);
    Match paren = match_here();
    expect(Tok::LParen, "global function declaration");
    parse_declared_params(fn);
    expect_match(Tok::RParen, paren);
    fn->results = parse_optional_return_type();
    d.type = fn;
  } else if (is(Tok::Name) && cur().text == "class" && ahead().type == Tok::Name) {
    // A name must follow for `class` to count as the keyword; `declare class: T` declares a value
    // named class.
    next();
    d.kind = Declaration::Class;
    parse_declare_class(d);
  } else {
    d.kind = Declaration::Value;
    d.name_pos = here();
    d.name = std::string(parse_name("global variable declaration"));
    expect(Tok::Colon, "global variable declaration");
    d.type = parse_type();
  }
  ast_.declarations.push_back(std::move(d));
}

// Parameters of a declared function: `name: T`, a bare `T`, and a trailing
// `...: T` or `...: T...` (`...` alone is `...any`).
void Parser::parse_declared_params(Type* fn) {
  TypeList items;
  // parse_declare_class() may already have put `self` in the list, and it has to stay first.
  if (fn->list) items.add(fn->list);
  while (!is(Tok::RParen)) {
    if (is(Tok::Dot3)) {
      Pos p = here();
      next();
      if (!is(Tok::Colon)) {
        Type* any = ast_.type(TypeKind::Reference, p);
        any->name = "any";
        fn->tail = ast_.type(TypeKind::Variadic, p);
        fn->tail->a = any;
        break;
      }
      next();
      // The two tokens tell a pack, `T...`, from a plain type that repeats.
      if (is(Tok::Name) && ahead().type == Tok::Dot3) {
        fn->tail = parse_type_pack();
      } else {
        fn->tail = ast_.type(TypeKind::Variadic, p);
        fn->tail->a = parse_type();
      }
      break;
    }
    std::string_view name;
    if (is(Tok::Name) && ahead().type == Tok::Colon) {
      name = cur().text;
      next();
      next();
    }
    Type* t = parse_type();
    if (!name.empty()) {
      Type* g = ast_.type(TypeKind::Group, t->pos);
      g->name = name;
      g->a = t;
      t = g;
    }
    items.add(t);
    if (!is(Tok::Comma)) break;
    next();
  }
  fn->list = items.first;
}

void Parser::parse_declare_class(Declaration& d) {
  d.name_pos = here();
  std::string_view class_name = parse_name("class name");
  d.name = std::string(class_name);
  if (is(Tok::Name) && cur().text == "extends") {
    next();
    d.parent = std::string(parse_name("class parent"));
  }
  TypeList props;
  while (!is(Tok::End) && !is(Tok::Eof)) {
    if (is(Tok::Function)) {
      Pos fn_pos = here();
      next();
      Type* p = ast_.type(TypeKind::Prop, here());
      p->name = parse_name("method name");
      Type* fn = ast_.type(TypeKind::Function, fn_pos);
      fn->generics = parse_generic_list(false);
      Match paren = match_here();
      expect(Tok::LParen, "function parameter list");
      // `self` stands without a type: the class itself
      if (is(Tok::Name) && cur().text == "self" && ahead().type != Tok::Colon) {
        // the class itself
        Type* self = ast_.type(TypeKind::Reference, here());
        self->name = class_name;
        Type* g = ast_.type(TypeKind::Group, self->pos);
        g->name = cur().text;
        g->a = self;
        fn->list = g;
        next();
        // Without the comma consumed here, parse_declared_params() would try to read it as a type.
        if (is(Tok::Comma)) next();
      }
      parse_declared_params(fn);
      expect_match(Tok::RParen, paren);
      fn->results = parse_optional_return_type();
      p->a = fn;
      props.add(p);
    } else if (is(Tok::LBracket)) {
      Match b = match_here();
      next();
      if (is(Tok::String)) {
        Type* p = ast_.type(TypeKind::Prop, here());
        // Long-bracket strings have long_sep >= 0 and no escapes, so just quoted ones are checked.
        if (cur().long_sep < 0) decode_quoted(cur(), "String literal contains malformed escape sequence");
        p->name = cur().text;
        next();
        expect_match(Tok::RBracket, b);
        expect(Tok::Colon, "property type annotation");
        p->a = parse_type();
        props.add(p);
      } else {
        // A class has at most one indexer; a set key type shows that one was read before.
        if (d.indexer_key) fail(here(), "Cannot have more than one class indexer");
        d.indexer_key = parse_type();
        expect_match(Tok::RBracket, b);
        expect(Tok::Colon, "indexer type annotation");
        d.indexer_value = parse_type();
      }
    } else {
      // `read name: T` / `write name: T`
      uint8_t access = 0;
      // The word counts as a modifier only before another name, so `read: T` still declares a
      // property named read. The flag is 1 for read, 2 for write and 0 for neither.
      if (is(Tok::Name) && (cur().text == "read" || cur().text == "write") && ahead().type == Tok::Name) {
        access = cur().text == "read" ? 1 : 2;
        next();
      }
      Type* p = ast_.type(TypeKind::Prop, here());
      p->flag = access;
      p->name = parse_name("property name");
      expect(Tok::Colon, "property type annotation");
      p->a = parse_type();
      props.add(p);
    }
    if (is(Tok::Comma) || is(Tok::Semicolon)) next();
  }
  d.props = props.first;
  if (!is(Tok::End))
    fail(here(), "Expected 'end' (to close 'class' at line " + std::to_string(d.pos.line) + "), got " + token_text(cur()));
  next();
}

Stat* Parser::parse_assignment(Expr* first) {
  auto check = [&](Expr* e) {
    if (e->kind != ExprKind::Local && e->kind != ExprKind::Global && e->kind != ExprKind::Index &&
        e->kind != ExprKind::IndexName)
      fail(pos_of(e), "Assigned expression must be a variable or a field");
  };
  check(first);
  Stat* s = ast_.stat(StatKind::Assign, first->line, first->col);
  s->targets.push_back(first);
  while (is(Tok::Comma)) {
    next();
    Expr* e = parse_primary();
    // Catches `a, f() = 1`: a call is not something that can be assigned to.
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
    fail(pos_of(target), "Assigned expression must be a variable or a field");
  Stat* s = ast_.stat(StatKind::Compound, target->line, target->col);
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
  f->parent = fns_.back().fn;
  f->line = open.line;
  f->generics = parse_generic_list(false);
  Match paren = match_here();
  f->lparen_line = cur().line;
  expect(Tok::LParen, "function");
  // Collected first and declared further down, once the function's own entry is on fns_; declared
  // here they would belong to the enclosing function.
  std::vector<Binding> params;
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
            Type* pack = ast_.type(TypeKind::GenericPack, here());
            pack->name = cur().text;
            f->vararg_type = pack;
            next();
            next();
          } else {
            f->vararg_type = parse_type();
          }
        }
        // Nothing may follow `...`: leaving the loop makes expect_match() demand the `)`.
        break;
      }
      params.push_back(parse_binding());
      if (!is(Tok::Comma)) break;
      next();
    }
  }
  f->rparen_line = cur().line;
  expect_match(Tok::RParen, paren);
  f->return_type = parse_optional_return_type();

  size_t mark = save_locals();
  fns_.push_back({f, {}});
  Block* body = &ast_.blocks.emplace_back();
  body->id = next_block_id_++;
  Block* outer = cur_block_;
  cur_block_ = body;
  // `self` is declared before the written parameters, so a parameter also called self hides it. It
  // is kept out of f->params.
  if (method) f->self = declare("self", Pos{open.line, open.column});
  for (const Binding& n : params) {
    f->params.push_back(declare(n.name, n.pos, n.annotation));
    f->param_lines.push_back(n.pos.line);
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
    // A `)` after a comma gets a message of its own; other wrong tokens are left to parse_expr().
    if (is(Tok::RParen)) fail(here(), "Expected expression after ',' but got ')' instead");
    out.push_back(parse_expr());
  }
}

}  // namespace detail

ParseResult parse(std::string_view source, const ParseOptions& options) {
  ParseResult r;
  // Created outside the try block, so the statements finished before a syntax error survive the
  // exception and go back to the caller with ok still false.
  auto ast = std::make_unique<Ast>();
  try {
    detail::Parser p(source, *ast, options);
    p.parse_chunk();
    r.ok = true;
  } catch (const detail::SyntaxError& e) {
    r.message = e.message;
    r.line = e.pos.line;
    r.column = e.pos.col;
  }
  r.ast = std::move(ast);
  return r;
}

}  // namespace game::luau
