#include "luau/analyze/strict_checker.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace game::luau {
namespace {

// What the checker knows of a value. Everything it does not model is Any.
enum class K : uint8_t { Any, Nil, Boolean, Number, String, Class, Table, Func };

struct Ty {
  K k = K::Any;
  const Declaration* cls = nullptr;  // Class
  const Type* node = nullptr;        // Table / Func: the type node
  std::string_view name;             // Table: the alias that names it
  bool defs = false;                 // node's names resolve among the declarations
};

Ty of(K k) {
  Ty t;
  t.k = k;
  return t;
}

constexpr int kMaxDepth = 32;

const Type* unwrap_group(const Type* t) {
  for (int i = 0; t && t->kind == TypeKind::Group && i < kMaxDepth; ++i) t = t->a;
  return t;
}

// Locals assigned after their declaration, and the type names that some
// inner scope binds (generics, nested or generic aliases): an annotation
// naming one of those is not judged.
class PrePass {
 public:
  std::unordered_set<const Local*> reassigned;
  std::unordered_set<std::string_view> shadowed;
  std::unordered_set<std::string_view> assigned_globals;

  void block(const Block* b) {
    if (!b) return;
    for (const Stat* s : b->body) stat(s);
  }
  void generics(const Type* g) {
    for (; g; g = g->next) shadowed.insert(g->name);
  }

 private:
  void type(const Type* t) {
    for (; t; t = t->next) type_one(t);
  }
  void type_one(const Type* t) {
    if (t->kind == TypeKind::Function || t->kind == TypeKind::Alias) generics(t->generics);
    type(t->list);
    if (t->a) type_one(t->a);
    if (t->b) type_one(t->b);
    if (t->tail) type_one(t->tail);
    if (t->results) type_one(t->results);
  }
  void function(const Function* f) {
    if (!f) return;
    generics(f->generics);
    for (const Local* p : f->params)
      if (p->annotation) type_one(p->annotation);
    if (f->return_type) type_one(f->return_type);
    block(f->body);
  }
  void expr(const Expr* e) {
    if (!e) return;
    if (e->kind == ExprKind::Function) function(e->fn);
    if (e->kind == ExprKind::Cast && e->type) type_one(e->type);
    expr(e->a);
    if (!(e->kind == ExprKind::Call && e->self_call)) expr(e->b);
    expr(e->c);
    for (const Expr* x : e->list) expr(x);
    for (const TableItem& it : e->items) {
      expr(it.key);
      expr(it.value);
    }
  }
  void stat(const Stat* s) {
    if (s->kind == StatKind::Assign || s->kind == StatKind::Compound) {
      for (const Expr* t : s->targets) {
        if (t->kind == ExprKind::Local) reassigned.insert(t->local);
        else if (t->kind == ExprKind::Global) assigned_globals.insert(t->text);
      }
    }
    if (s->kind == StatKind::FunctionStat && s->targets[0]->kind == ExprKind::Global)
      assigned_globals.insert(s->targets[0]->text);
    if (s->kind == StatKind::TypeAlias && s->type) type_one(s->type);
    for (const Local* l : s->locals)
      if (l->annotation) type_one(l->annotation);
    for (const Expr* t : s->targets) expr(t);
    for (const Expr* v : s->values) expr(v);
    expr(s->expr);
    function(s->fn);
    block(s->body);
    for (const ElseIf& ei : s->elseifs) {
      expr(ei.cond);
      block(ei.body);
    }
    block(s->else_body);
  }
};

// A nested alias shadows the top-level names too: collect them apart.
void nested_aliases(const Block* b, bool top, std::unordered_set<std::string_view>& out);

void nested_aliases_fn(const Function* f, std::unordered_set<std::string_view>& out) {
  if (f) nested_aliases(f->body, false, out);
}

void nested_aliases_expr(const Expr* e, std::unordered_set<std::string_view>& out) {
  if (!e) return;
  if (e->kind == ExprKind::Function) nested_aliases_fn(e->fn, out);
  nested_aliases_expr(e->a, out);
  if (!(e->kind == ExprKind::Call && e->self_call)) nested_aliases_expr(e->b, out);
  nested_aliases_expr(e->c, out);
  for (const Expr* x : e->list) nested_aliases_expr(x, out);
  for (const TableItem& it : e->items) {
    nested_aliases_expr(it.key, out);
    nested_aliases_expr(it.value, out);
  }
}

void nested_aliases(const Block* b, bool top, std::unordered_set<std::string_view>& out) {
  if (!b) return;
  for (const Stat* s : b->body) {
    if (s->kind == StatKind::TypeAlias && s->type && (!top || s->type->generics || s->type->flag))
      out.insert(s->type->name);
    for (const Expr* t : s->targets) nested_aliases_expr(t, out);
    for (const Expr* v : s->values) nested_aliases_expr(v, out);
    nested_aliases_expr(s->expr, out);
    nested_aliases_fn(s->fn, out);
    nested_aliases(s->body, false, out);
    for (const ElseIf& ei : s->elseifs) {
      nested_aliases_expr(ei.cond, out);
      nested_aliases(ei.body, false, out);
    }
    nested_aliases(s->else_body, false, out);
  }
}

class StrictChecker {
 public:
  StrictChecker(const Ast& ast, const Environment& env, std::string_view module, std::vector<Finding>& out)
      : env_(env), module_(module), out_(out) {
    PrePass pre;
    pre.block(ast.main->body);
    reassigned_ = std::move(pre.reassigned);
    shadowed_ = std::move(pre.shadowed);
    assigned_globals_ = std::move(pre.assigned_globals);
    nested_aliases(ast.main->body, true, shadowed_);
    for (const Stat* s : ast.main->body->body)
      if (s->kind == StatKind::TypeAlias && s->type && !s->type->generics && !s->type->flag)
        aliases_[s->type->name] = s->type;
  }

  void block(const Block* b) {
    if (!b) return;
    for (const Stat* s : b->body) stat(s);
  }

 private:
  void report(int line, int col, std::string message) { out_.push_back({line, col, "TypeError", std::move(message)}); }

  // ---- types ----

  Ty alias(const Type* al, bool defs, int depth) {
    if (!al || al->flag || al->generics || !al->a) return {};
    Ty r = resolve(al->a, defs, depth + 1);
    if (r.k == K::Table && r.name.empty()) r.name = al->name;
    return r;
  }

  Ty resolve(const Type* t, bool defs, int depth = 0) {
    if (!t || depth > kMaxDepth) return {};
    switch (t->kind) {
      case TypeKind::Nil: return of(K::Nil);
      case TypeKind::Group: return resolve(t->a, defs, depth + 1);
      case TypeKind::Table: return {K::Table, nullptr, t, {}, defs};
      case TypeKind::Function: return {K::Func, nullptr, t, {}, defs};
      case TypeKind::Reference: {
        if (!t->prefix.empty() || t->has_params || t->list) return {};
        std::string_view n = t->name;
        if (n == "number") return of(K::Number);
        if (n == "string") return of(K::String);
        if (n == "boolean") return of(K::Boolean);
        if (n == "nil") return of(K::Nil);
        if (!defs) {
          if (shadowed_.count(n)) return {};
          auto it = aliases_.find(n);
          if (it != aliases_.end()) return alias(it->second, false, depth);
        }
        if (const Declaration* c = env_.class_type(n)) return {K::Class, c, nullptr, {}, false};
        if (const Type* al = env_.alias_type(n)) return alias(al, true, depth);
        return {};
      }
      default: return {};
    }
  }

  std::string print(const Ty& t) {
    switch (t.k) {
      case K::Nil: return "nil";
      case K::Boolean: return "boolean";
      case K::Number: return "number";
      case K::String: return "string";
      case K::Class: return t.cls->name;
      default: return {};
    }
  }

  // A member type as a table's text shows it; false where unsure.
  static bool print_simple(const Type* t, std::string& out) {
    t = unwrap_group(t);
    if (!t) return false;
    if (t->kind == TypeKind::Nil) {
      out += "nil";
      return true;
    }
    if (t->kind != TypeKind::Reference || !t->prefix.empty() || t->has_params || t->list) return false;
    std::string_view n = t->name;
    if (n != "number" && n != "string" && n != "boolean") return false;
    out += n;
    return true;
  }

  // The text of a table type in a key message: its alias, or a small table
  // of plain fields; empty where the checker cannot print it as Luau does.
  static std::string table_text(const Ty& t) {
    if (!t.name.empty()) return std::string(t.name);
    const Type* node = t.node;
    if (!node->list) return {};
    std::vector<const Type*> props;
    for (const Type* p = node->list; p; p = p->next) {
      if (p->kind != TypeKind::Prop || p->flag) return {};
      props.push_back(p);
    }
    std::sort(props.begin(), props.end(), [](const Type* a, const Type* b) { return a->name < b->name; });
    std::string out = "{ ";
    for (size_t i = 0; i < props.size(); ++i) {
      if (i) out += ", ";
      out += props[i]->name;
      out += ": ";
      if (!print_simple(props[i]->a, out)) return {};
    }
    out += " }";
    return out;
  }

  // ---- members ----

  const Declaration* parent_of(const Declaration* c) const {
    if (c->parent.empty()) return nullptr;
    return env_.class_type(c->parent);
  }

  bool class_has_indexer(const Declaration* c) const {
    for (int i = 0; c && i < kMaxDepth; ++i, c = parent_of(c))
      if (c->indexer_key || c->indexer_value) return true;
    return false;
  }

  // The member of a class or its parents; `unsure` when the chain breaks.
  const Type* class_member(const Declaration* c, std::string_view key, bool* unsure) const {
    int i = 0;
    for (; c && i < kMaxDepth; ++i) {
      for (const Type* p = c->props; p; p = p->next)
        if (p->kind == TypeKind::Prop && p->name == key) return p;
      if (c->parent.empty()) return nullptr;
      const Declaration* up = env_.class_type(c->parent);
      if (!up) {
        *unsure = true;
        return nullptr;
      }
      c = up;
    }
    *unsure = true;
    return nullptr;
  }

  static const Type* table_member(const Type* node, std::string_view key) {
    for (const Type* p = node->list; p; p = p->next)
      if (p->kind == TypeKind::Prop && p->name == key) return p;
    return nullptr;
  }

  // The type of `receiver.key` (read); reports a key the type does not have.
  Ty member(const Ty& r, const std::string& key, const Expr* receiver) {
    if (r.k == K::Class) {
      if (class_has_indexer(r.cls)) return {};
      bool unsure = false;
      const Type* p = class_member(r.cls, key, &unsure);
      if (!p) {
        if (!unsure)
          report(receiver->line, receiver->col,
                 "Key '" + key + "' not found in external type '" + r.cls->name + "'");
        return {};
      }
      return resolve(p->a, true);
    }
    if (r.k == K::Table) {
      if (r.node->a || r.node->b) return {};
      const Type* p = table_member(r.node, key);
      if (!p) {
        std::string text = table_text(r);
        if (!text.empty()) report(receiver->line, receiver->col, "Key '" + key + "' not found in table '" + text + "'");
        return {};
      }
      if (p->flag == 2) return {};  // write-only
      return resolve(p->a, r.defs);
    }
    return {};
  }

  // ---- values ----

  // A value's type when it is plainly one of the kinds a mismatch names.
  static bool certain(const Ty& t) {
    return t.k == K::Nil || t.k == K::Boolean || t.k == K::Number || t.k == K::String || t.k == K::Class;
  }

  bool descends(const Declaration* c, const Declaration* want) const {
    for (int i = 0; c && i < kMaxDepth; ++i, c = parent_of(c))
      if (c == want || c->name == want->name) return true;
    return false;
  }

  // Reports a value of a plainly wrong type; the expected type must be a
  // plain one (a union, a table or a function is not judged).
  void expect(const Ty& want, const Ty& got, int line, int col) {
    // the script's own table type named like the declared class: the two
    // print alike, so each names its module
    if (want.k == K::Class && got.k == K::Table && !got.defs && got.name == want.cls->name && !module_.empty()) {
      report(line, col,
             "Expected this to be '" + want.cls->name + "' from '" + std::string(kDefinitionsModule) + "', but got '" +
                 want.cls->name + "' from '" + std::string(module_) + "'");
      return;
    }
    if (!certain(want) || want.k == K::Nil || !certain(got)) return;
    if (want.k == got.k) {
      if (want.k != K::Class || descends(got.cls, want.cls)) return;
      if (got.cls->name == want.cls->name) return;
    }
    report(line, col, "Expected this to be '" + print(want) + "', but got '" + print(got) + "'");
  }

  static bool name_chain(const Expr* e, std::string& out, int depth = 0) {
    if (depth > kMaxDepth) return false;
    if (e->kind == ExprKind::Global) {
      out += e->text;
      return true;
    }
    if (e->kind == ExprKind::IndexName) {
      if (!name_chain(e->a, out, depth + 1)) return false;
      out += ".";
      out += e->text;
      return true;
    }
    return false;
  }

  enum class Arity { Required, Optional, Unsure };

  Arity arity(const Type* p, bool defs) {
    p = unwrap_group(p);
    if (!p) return Arity::Unsure;
    if (p->kind == TypeKind::Nil) return Arity::Optional;
    if (p->kind == TypeKind::Union) {
      for (const Type* m = p->list; m; m = m->next)
        if (m->kind == TypeKind::Optional || m->kind == TypeKind::Nil) return Arity::Optional;
      return Arity::Unsure;
    }
    if (p->kind == TypeKind::Table || p->kind == TypeKind::Function) return Arity::Required;
    if (p->kind == TypeKind::Reference && p->prefix.empty() && !p->has_params && !p->list) {
      if (p->name == "any" || p->name == "unknown") return Arity::Optional;
      Ty t = resolve(p, defs);
      if (t.k == K::Number || t.k == K::String || t.k == K::Boolean || t.k == K::Class) return Arity::Required;
    }
    return Arity::Unsure;
  }

  static std::string arguments(size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

  void count(const Expr* call, const std::string& name, const Type* fn, const std::vector<const Type*>& params,
             bool defs) {
    const std::vector<Expr*>& args = call->list;
    if (!args.empty() && (args.back()->kind == ExprKind::Call || args.back()->kind == ExprKind::Varargs)) return;
    size_t min = 0;
    for (size_t i = 0; i < params.size(); ++i) {
      Arity a = arity(params[i], defs);
      if (a == Arity::Unsure) return;
      if (a == Arity::Required) min = i + 1;
    }
    bool variadic = fn->tail != nullptr;
    size_t max = params.size();
    size_t n = args.size();
    std::string expects = min == max ? arguments(min) : std::to_string(min) + " to " + std::to_string(max) + " arguments";
    std::string head = "Argument count mismatch. Function '" + name + "' expects ";
    if (n < min && !variadic) {
      std::string given = n == 0 ? "none are specified" : n == 1 ? "only 1 is specified" : "only " + std::to_string(n) + " are specified";
      report(call->line, call->col, head + expects + ", but " + given);
    } else if (n > max && !variadic) {
      std::string given = n == 1 ? "1 is specified" : std::to_string(n) + " are specified";
      report(args[max]->line, args[max]->col, head + expects + ", but " + given);
    }
  }

  Ty first_result(const Type* fn, bool defs) {
    const Type* r = fn->results;
    if (!r) return {};
    if (r->kind == TypeKind::Pack) {
      if (!r->list || r->list->next || r->tail) return {};
      r = r->list;
    }
    return resolve(r, defs);
  }

  Ty call(const Expr* e) {
    Ty fn;
    std::string name;
    if (e->self_call) {
      Ty r = expr(e->a);
      fn = member(r, e->text, e->a);
    } else {
      fn = expr(e->a);
      if (!name_chain(e->a, name)) name.clear();
    }
    std::vector<Ty> args;
    args.reserve(e->list.size());
    for (const Expr* x : e->list) args.push_back(expr(x));
    if (fn.k == K::Boolean || fn.k == K::Number || fn.k == K::String) {
      report(e->line, e->col, "Cannot call a value of type " + print(fn));
      return {};
    }
    if (fn.k != K::Func) return {};
    const Type* node = fn.node;
    if (node->generics) return {};
    std::vector<const Type*> params;
    for (const Type* p = node->list; p; p = p->next) params.push_back(p);
    if (e->self_call) {
      if (params.empty()) return {};
      params.erase(params.begin());
    }
    for (size_t i = 0; i < params.size() && i < args.size(); ++i) {
      if (i + 1 == e->list.size() && (e->list[i]->kind == ExprKind::Call || e->list[i]->kind == ExprKind::Varargs))
        break;
      expect(resolve(params[i], fn.defs), args[i], e->list[i]->line, e->list[i]->col);
    }
    if (!e->self_call && !name.empty()) count(e, name, node, params, fn.defs);
    return first_result(node, fn.defs);
  }

  Ty global(const Expr* e) {
    const Declaration* d = env_.global(e->text);
    if (!d || env_.is_builtin(d) || assigned_global(e->text)) return {};
    if (d->kind == Declaration::Value) return resolve(d->type, true);
    if (d->kind == Declaration::Func) return resolve(d->type, true);
    return {};
  }

  // A global the script assigns is no longer what its declaration says.
  bool assigned_global(const std::string& name) const { return assigned_globals_.count(name) > 0; }

  Ty expr(const Expr* e) {
    if (!e) return {};
    switch (e->kind) {
      case ExprKind::Nil: return of(K::Nil);
      case ExprKind::True:
      case ExprKind::False: return of(K::Boolean);
      case ExprKind::Number: return of(K::Number);
      case ExprKind::String: return of(K::String);
      case ExprKind::Interp:
        for (const Expr* x : e->list) expr(x);
        return of(K::String);
      case ExprKind::Local: {
        auto it = locals_.find(e->local);
        return it == locals_.end() ? Ty{} : it->second;
      }
      case ExprKind::Global: return global(e);
      case ExprKind::IndexName: return member(expr(e->a), e->text, e->a);
      case ExprKind::Call: return call(e);
      case ExprKind::Function: function(e->fn); return {};
      case ExprKind::Group: return expr(e->a);
      case ExprKind::Cast: {
        expr(e->a);
        return resolve(e->type, false);
      }
      default: break;
    }
    expr(e->a);
    expr(e->b);
    expr(e->c);
    for (const Expr* x : e->list) expr(x);
    for (const TableItem& it : e->items) {
      expr(it.key);
      expr(it.value);
    }
    return {};
  }

  void function(const Function* f) {
    if (!f) return;
    for (const Local* p : f->params)
      if (p->annotation) locals_[p] = resolve(p->annotation, false);
    Ty saved = result_;
    result_ = {};
    if (f->return_type && !f->generics) {
      const Type* r = f->return_type;
      if (r->kind == TypeKind::Pack && r->list && !r->list->next && !r->tail) r = r->list;
      if (r->kind != TypeKind::Pack) result_ = resolve(r, false);
    }
    block(f->body);
    result_ = saved;
  }

  void assign(const Expr* target, const Expr* value, const Ty& got) {
    if (target->kind == ExprKind::Local) {
      if (target->local->annotation) {
        auto it = locals_.find(target->local);
        if (it != locals_.end() && value) expect(it->second, got, value->line, value->col);
      }
      return;
    }
    if (target->kind == ExprKind::IndexName) {
      Ty r = expr(target->a);
      if (r.k == K::Class) {
        if (class_has_indexer(r.cls)) return;
        bool unsure = false;
        const Type* p = class_member(r.cls, target->text, &unsure);
        if (!p) {
          if (!unsure)
            report(target->a->line, target->a->col,
                   "Key '" + target->text + "' not found in external type '" + r.cls->name + "'");
          return;
        }
        if (p->flag == 1) {
          report(target->line, target->col, "Property '" + target->text + "' of '" + r.cls->name + "' is read-only");
          return;
        }
        if (value) expect(resolve(p->a, true), got, value->line, value->col);
      }
      return;
    }
    expr(target);
  }

  static bool multi(const Expr* e) { return e->kind == ExprKind::Call || e->kind == ExprKind::Varargs; }

  void stat(const Stat* s) {
    switch (s->kind) {
      case StatKind::Do: block(s->body); return;
      case StatKind::ExprStat: expr(s->expr); return;
      case StatKind::Local: {
        std::vector<Ty> vals;
        for (const Expr* v : s->values) vals.push_back(expr(v));
        for (size_t i = 0; i < s->locals.size(); ++i) {
          const Local* l = s->locals[i];
          bool has_value = i < vals.size();
          if (l->annotation) {
            Ty want = resolve(l->annotation, false);
            locals_[l] = want;
            if (has_value) expect(want, vals[i], s->line, s->col);
          } else if (has_value && !reassigned_.count(l)) {
            Ty t = vals[i];
            if (t.k != K::Nil) locals_[l] = t;
          }
        }
        return;
      }
      case StatKind::Assign: {
        std::vector<Ty> vals;
        for (const Expr* v : s->values) vals.push_back(expr(v));
        for (size_t i = 0; i < s->targets.size(); ++i) {
          bool has = i < vals.size();
          assign(s->targets[i], has ? s->values[i] : nullptr, has ? vals[i] : Ty{});
        }
        return;
      }
      case StatKind::Compound:
        expr(s->targets[0]);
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
      case StatKind::Repeat:
        block(s->body);
        expr(s->expr);
        return;
      case StatKind::NumericFor:
      case StatKind::GenericFor:
        for (const Expr* v : s->values) expr(v);
        for (const Local* l : s->locals)
          if (l->annotation) locals_[l] = resolve(l->annotation, false);
        block(s->body);
        return;
      case StatKind::FunctionStat:
        // the target names where the function goes; it is not read
        if (s->targets[0]->kind != ExprKind::Global && s->targets[0]->kind != ExprKind::Local &&
            s->targets[0]->kind != ExprKind::IndexName)
          expr(s->targets[0]);
        function(s->fn);
        return;
      case StatKind::LocalFunction: function(s->fn); return;
      case StatKind::Return: {
        std::vector<Ty> vals;
        for (const Expr* v : s->values) vals.push_back(expr(v));
        if (vals.size() == 1 && !multi(s->values[0])) expect(result_, vals[0], s->line, s->col);
        return;
      }
      case StatKind::Break:
      case StatKind::Continue:
      case StatKind::TypeAlias: return;
    }
  }

  const Environment& env_;
  std::string_view module_;
  std::vector<Finding>& out_;
  std::unordered_set<const Local*> reassigned_;
  std::unordered_set<std::string_view> shadowed_;
  std::unordered_set<std::string_view> assigned_globals_;
  std::unordered_map<std::string_view, const Type*> aliases_;
  std::unordered_map<const Local*, Ty> locals_;
  Ty result_;  // the declared result of the function being walked
};

}  // namespace

void check_strict(const Ast& ast, const Environment& env, std::string_view module, std::vector<Finding>& out) {
  if (!ast.main || !ast.main->body) return;
  StrictChecker(ast, env, module, out).block(ast.main->body);
}

}  // namespace game::luau
