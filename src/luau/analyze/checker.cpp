/*
 * Turns one parsed script into a list of findings. A syntax error gives a single finding and
 * `nocheck` gives none. Otherwise a first walk gathers the globals the script assigns, and a
 * second walk reports global reads and type names that nothing declares. The first walk has to
 * finish before the second starts, because a read may stand above the assignment that excuses it.
 * Strict scripts, and scripts whose module type is wanted, then go through `check_strict`, which
 * shares the same finding list, and the list is sorted last.
 */
#include "luau/analyze/checker.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "luau/analyze/strict_checker.h"
#include "luau/analyze/strict_types.h"
#include "luau/analyze/syntax_walk.h"
#include "luau/parser.h"

namespace game::luau {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Globals a script reads without anything declaring them: the tool resolves
// `require` itself.
bool tool_global(std::string_view name) { return name == "require"; }

// Every global the script assigns somewhere (`x = ...`, `x += ...`,
// `function x() end`): a read of it is never reported, wherever it stands.
class AssignedGlobals : public SyntaxVisitor {
 public:
  explicit AssignedGlobals(std::unordered_set<std::string>& out) : out_(out) {}

 protected:
  // Only a bare global target counts. `x.y = 1` and `function x.y() end` have a field as their
  // target, so `x` itself is not added and must be known from elsewhere.
  void on_stat(const Stat* s, int) override {
    if (s->kind != StatKind::Assign && s->kind != StatKind::Compound && s->kind != StatKind::FunctionStat) return;
    for (const Expr* t : s->targets)
      if (t->kind == ExprKind::Global) out_.insert(t->text);
  }

 private:
  std::unordered_set<std::string>& out_;
};

// Walks the tree with one piece of changing state, the `names_` stack. Each scope notes the
// stack's size, pushes its type names and cuts back to that size on leaving, so a missed cut would
// let a name leak into the code that follows. The environment and the assigned set are held by
// reference and must outlive the walk.
class Checker {
 public:
  Checker(const Environment& env, const std::unordered_set<std::string>& assigned, std::vector<Finding>& out)
      : env_(env), assigned_(assigned), out_(out) {}

  // `tail` is an expression that belongs to the block's scope though it is not in its body. It is
  // checked before the names are cut, so in `repeat type T = number until (x :: T)` the cast still
  // finds `T`.
  void block(const Block* b, const Expr* tail = nullptr) {
    if (!b) return;
    // Aliases are visible in their whole block, before their statement too.
    size_t mark = names_.size();
    for (const Stat* s : b->body)
      if (s->kind == StatKind::TypeAlias) names_.push_back(s->type->name);
    for (const Stat* s : b->body) stat(s);
    expr(tail);
    names_.resize(mark);
  }

 private:
  void report(int line, int col, std::string message) { out_.push_back({line, col, "TypeError", std::move(message)}); }

  void global_read(const Expr* e) {
    const std::string& name = e->text;
    if (assigned_.count(name) || env_.has_global(name) || tool_global(name)) return;
    report(e->line, e->col, "Unknown global '" + name + "'; consider assigning to it first");
  }

  // Answers only whether the name exists, not which declaration it means, so a duplicate or
  // shadowing name on the stack does no harm.
  bool type_known(std::string_view name) const {
    for (auto it = names_.rbegin(); it != names_.rend(); ++it)
      if (*it == name) return true;
    return env_.has_type(name);
  }

  // Pushes all the names before checking what hangs on any of them, so one generic may refer to
  // another that stands later in the list. Nothing is popped here: the caller must take its mark
  // first and cut back to it when the generics go out of scope.
  void push_generics(const Type* generics) {
    for (const Type* g = generics; g; g = g->next) names_.push_back(g->name);
    for (const Type* g = generics; g; g = g->next) type(g->a);
  }

  void types(const Type* list) {
    for (const Type* t = list; t; t = t->next) type(t);
  }

  void type(const Type* t) {
    if (!t) return;
    switch (t->kind) {
      case TypeKind::Reference:
        // A type reached through a module (`M.T`) is the module's business.
        if (t->prefix.empty() && !type_known(t->name))
          report(t->pos.line, t->pos.col, "Unknown type '" + std::string(t->name) + "'");
        // Arguments are checked even when the name itself was skipped: `M.T<Foo>` still reports an
        // unknown `Foo`.
        types(t->list);
        return;
      // The operand is an ordinary expression, so an unknown global inside a `typeof` annotation
      // is reported like any other read.
      case TypeKind::Typeof: expr(t->expr); return;
      case TypeKind::Table:
        types(t->list);
        type(t->a);
        type(t->b);
        return;
      case TypeKind::Function: {
        size_t mark = names_.size();
        push_generics(t->generics);
        types(t->list);
        type(t->tail);
        type(t->results);
        names_.resize(mark);
        return;
      }
      case TypeKind::Union:
      case TypeKind::Intersection:
      case TypeKind::Pack:
        types(t->list);
        type(t->tail);
        return;
      case TypeKind::Group:
      case TypeKind::Variadic:
      case TypeKind::Prop: type(t->a); return;
      case TypeKind::Alias: {
        if (t->flag) return;  // a type function: its body runs in the checker's own VM
        size_t mark = names_.size();
        push_generics(t->generics);
        // The alias's own name was pushed by the enclosing `block`, so a recursive alias finds
        // itself here; only its generics are local to this case.
        type(t->a);
        names_.resize(mark);
        return;
      }
      default: return;
    }
  }

  // The generics stay in scope for the signature and the whole body. The signature is checked
  // before `block` pushes the body's aliases, so an annotation on a parameter cannot see a type
  // declared inside the function.
  void function(const Function* f) {
    if (!f) return;
    size_t mark = names_.size();
    push_generics(f->generics);
    for (const Local* p : f->params) type(p->annotation);
    type(f->vararg_type);
    type(f->return_type);
    block(f->body);
    names_.resize(mark);
  }

  void expr(const Expr* e) {
    if (!e) return;
    switch (e->kind) {
      case ExprKind::Global: global_read(e); return;
      case ExprKind::Function: function(e->fn); return;
      case ExprKind::Cast:
        expr(e->a);
        type(e->type);
        return;
      case ExprKind::Call:
        // a method call keeps its receiver in both a and b->a
        expr(e->a);
        // Visiting `b` as well would walk the receiver a second time, and `foo:bar()` with an
        // unknown `foo` would give two findings instead of one.
        if (!e->self_call) expr(e->b);
        for (const Expr* x : e->list) expr(x);
        return;
      default: break;
    }
    // The remaining kinds share one path: whichever children a node has are visited, and absent
    // ones are null, which `expr` ignores. The same holds for a table item without a key.
    expr(e->a);
    expr(e->b);
    expr(e->c);
    for (const Expr* x : e->list) expr(x);
    for (const TableItem& it : e->items) {
      expr(it.key);
      expr(it.value);
    }
  }

  // An assignment target: a global there is written, not read.
  void target(const Expr* e) {
    // Anything but a bare global is evaluated to reach the place written. In `t.x = 1` the global
    // `t` is read, so it goes through `expr` and is reported when unknown.
    if (e->kind == ExprKind::Global) return;
    expr(e);
  }

  void locals(const std::vector<Local*>& ls) {
    for (const Local* l : ls) type(l->annotation);
  }

  void stat(const Stat* s) {
    switch (s->kind) {
      case StatKind::Do: block(s->body); return;
      case StatKind::ExprStat: expr(s->expr); return;
      case StatKind::Local:
        locals(s->locals);
        for (const Expr* v : s->values) expr(v);
        return;
      case StatKind::Assign:
        for (const Expr* t : s->targets) target(t);
        for (const Expr* v : s->values) expr(v);
        return;
      case StatKind::Compound:
        target(s->targets[0]);
        expr(s->expr);
        return;
      case StatKind::If:
        expr(s->expr);
        block(s->body);
        for (const ElseIf& ei : s->elseifs) {
          expr(ei.cond);
          block(ei.body);
        }
        block(s->else_body);
        return;
      case StatKind::While:
        expr(s->expr);
        block(s->body);
        return;
      case StatKind::Repeat: block(s->body, s->expr); return;  // the condition sees the body's scope
      case StatKind::NumericFor:
      case StatKind::GenericFor:
        for (const Expr* v : s->values) expr(v);
        locals(s->locals);
        block(s->body);
        return;
      case StatKind::FunctionStat:
        target(s->targets[0]);
        function(s->fn);
        return;
      case StatKind::LocalFunction: function(s->fn); return;
      case StatKind::Return:
        for (const Expr* v : s->values) expr(v);
        return;
      case StatKind::Break:
      case StatKind::Continue: return;
      case StatKind::TypeAlias: type(s->type); return;
    }
  }

  const Environment& env_;
  const std::unordered_set<std::string>& assigned_;
  std::vector<Finding>& out_;
  std::vector<std::string_view> names_;  // type names in scope: aliases and generics, innermost last
};

}  // namespace

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
CheckMode read_check_mode(std::string_view src) {
  // Each recognised hot comment overwrites the mode, so the last one before the first statement
  // wins: `--!strict` followed by `--!nonstrict` gives non-strict.
  CheckMode mode = CheckMode::NonStrict;
  size_t i = 0;
  for (;;) {
    while (i < src.size() && is_space(src[i])) ++i;
    // At the end of the text `i` equals `src.size()`, which `compare` accepts as an empty piece
    // that does not match, so the loop ends here for an empty script too.
    if (src.compare(i, 2, "--") != 0) break;
    i += 2;
    // Tells `--[[` and `--[==[` from a line comment that merely starts with a bracket. For
    // `--[==[`, `j` stops three past `i`, so `j - i - 1` is 2 and the closer is `]==]`. A single
    // bracket falls through to the line comment code, and a long comment that never closes ends
    // the scan with the mode found so far.
    if (i < src.size() && src[i] == '[') {
      size_t j = i + 1;
      while (j < src.size() && src[j] == '=') ++j;
      if (j < src.size() && src[j] == '[') {
        // a long comment: no hot comment, but it may precede one
        std::string close = "]" + std::string(j - i - 1, '=') + "]";
        size_t end = src.find(close, j + 1);
        if (end == std::string_view::npos) break;
        i = end + close.size();
        continue;
      }
    }
    size_t eol = src.find('\n', i);
    if (eol == std::string_view::npos) eol = src.size();
    // The `!` must follow the dashes directly, so `-- !strict` is plain text. The word runs to the
    // next white space and must match whole: `--!strict,` changes nothing.
    if (i < eol && src[i] == '!') {
      size_t w = i + 1;
      size_t we = w;
      while (we < eol && !is_space(src[we])) ++we;
      std::string_view word = src.substr(w, we - w);
      if (word == "nocheck") mode = CheckMode::NoCheck;
      else if (word == "nonstrict") mode = CheckMode::NonStrict;
      else if (word == "strict") mode = CheckMode::Strict;
    }
    i = eol;
  }
  return mode;
}
#pragma GCC diagnostic pop

std::vector<Finding> check_parsed(std::string_view source, const ParseResult& parsed, const Environment& env,
                                  std::string_view module, ModuleResolver* resolver,
                                  std::unique_ptr<ModuleType>* type) {
  std::vector<Finding> out;
  // This test comes first because the walks below follow `parsed.ast` without checking it.
  if (!parsed.ok) {
    out.push_back({parsed.line, parsed.column, "SyntaxError", parsed.message});
    return out;
  }
  CheckMode mode = read_check_mode(source);
  if (mode == CheckMode::NoCheck) return out;
  std::unordered_set<std::string> assigned;
  AssignedGlobals(assigned).walk(parsed.ast->main->body);
  Checker(env, assigned, out).block(parsed.ast->main->body);
  // Non-strict modules are still read for what they give their requirers.
  if (mode == CheckMode::Strict || type) {
    StrictInput in;
    in.ast = parsed.ast.get();
    in.module = module;
    in.assigned_globals = &assigned;
    in.resolver = resolver;
    // A non-strict script gets this far only when the caller asked for its type, and then `report`
    // is false.
    in.report = mode == CheckMode::Strict;
    std::unique_ptr<ModuleType> t = check_strict(in, env, out);
    if (type) *type = std::move(t);
  }
  // Findings from the separate passes are interleaved by line, then column. The stable sort keeps
  // those at one position in the order they were added, so the output does not vary between runs.
  std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.col < b.col;
  });
  return out;
}

// The source and tree are needed only during the call, since findings own their strings. With no
// `type` requested, the strict pass runs here only for `--!strict` scripts.
std::vector<Finding> check_script(std::string_view source, const Environment& env, std::string_view module) {
  ParseOptions options;
  options.compiler_checks = false;
  ParseResult r = parse(source, options);
  return check_parsed(source, r, env, module, nullptr, nullptr);
}

}  // namespace game::luau
