#include "luau/analyze/strict_checker.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "luau/analyze/refinements.h"
#include "luau/analyze/script_facts.h"
#include "luau/analyze/strict_types.h"

namespace game::luau {
namespace {

bool is_multi(const Expr* e) { return e->kind == ExprKind::Call || e->kind == ExprKind::Varargs; }

class StrictChecker {
 public:
  StrictChecker(const StrictInput& in, const Environment& env, ModuleType& mod, std::vector<Finding>& out)
      : types_(env), env_(env), mod_(mod), report_(in.report), resolver_(in.resolver), out_(out) {
    main_ = in.ast->main;
    current_ = main_;
    pre_.walk(main_->body);
    if (in.assigned_globals) assigned_globals_ = in.assigned_globals;
    else assigned_globals_ = &pre_.assigned_globals;
    mod_.shadowed = pre_.shadowed;
    for (const Stat* s : main_->body->body)
      if (s->kind == StatKind::TypeAlias && s->type && !s->type->generics && !s->type->flag) {
        mod_.aliases[s->type->name] = s->type;
        if (s->exported) mod_.exported.insert(s->type->name);
      }
    const Declaration* r = env_.global("require");
    require_declared_ = (r && !env_.is_builtin(r)) || assigned_globals_->count("require");
  }

  void run() {
    block(main_->body);
    if (returns_ == 1) mod_.returned = main_result_;
  }

 private:
  void report(int line, int col, std::string message) {
    if (report_) out_.push_back({line, col, "TypeError", std::move(message)});
  }
  void report_nil(const Expr* at, const Ty& t) {
    std::string text = print_ty(t);
    if (!text.empty()) report(at->line, at->col, "Value of type '" + text + "' could be nil");
  }

  Ty resolve(const Type* t) const { return types_.resolve(t, &mod_); }

  // ---- members ----

  bool class_has_indexer(const Declaration* c) const {
    for (int i = 0; c && i < kMaxTypeDepth; ++i, c = types_.parent_of(c))
      if (c->indexer_key || c->indexer_value) return true;
    return false;
  }

  // The member of a class or its parents; `unsure` when the chain breaks.
  const Type* class_member(const Declaration* c, std::string_view key, bool* unsure) const {
    for (int i = 0; c && i < kMaxTypeDepth; ++i) {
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
    if (r.opt) {
      report_nil(receiver, r);
      return {};
    }
    if (r.k == K::Class) {
      if (class_has_indexer(r.cls)) return {};
      bool unsure = false;
      const Type* p = class_member(r.cls, key, &unsure);
      if (!p) {
        if (!unsure)
          report(receiver->line, receiver->col, "Key '" + key + "' not found in external type '" + r.cls->name + "'");
        return {};
      }
      return types_.resolve(p->a, nullptr);
    }
    if (r.k == K::Table) {
      if (r.node->a || r.node->b) return {};
      const Type* p = table_member(r.node, key);
      if (!p) {
        std::string text = print_ty(r);
        if (!text.empty()) report(receiver->line, receiver->col, "Key '" + key + "' not found in table '" + text + "'");
        return {};
      }
      if (p->flag == 2) return {};  // write-only
      return types_.resolve(p->a, r.scope);
    }
    if (r.k == K::ScriptTable) {
      auto it = r.table->fields.find(key);
      return it == r.table->fields.end() ? Ty{} : it->second;
    }
    return {};
  }

  // ---- values ----

  // A value's type when it is plainly one of the kinds a mismatch names.
  static bool certain(const Ty& t) {
    return t.k == K::Nil || t.k == K::Boolean || t.k == K::Number || t.k == K::String || t.k == K::Class;
  }

  // The module that names a script's own table type, when it has a name.
  static const ModuleType* own_table(const Ty& t, std::string_view name) {
    if (t.k == K::Table && t.scope && t.name == name) return t.scope;
    if (t.k == K::ScriptTable && t.table->name == name) return t.table->scope;
    return nullptr;
  }

  // Reports a value of a plainly wrong type; the expected type must be a
  // plain one (a union, a table or a function is not judged).
  void expect(const Ty& want, const Ty& got, int line, int col) {
    if (want.k == K::Class && !want.opt && !got.opt) {
      // the script's own table type named like the declared class: the two
      // print alike, so each names its module
      if (const ModuleType* from = own_table(got, want.cls->name)) {
        if (!from->path.empty())
          report(line, col,
                 "Expected this to be '" + want.cls->name + "' from '" + std::string(kDefinitionsModule) + "', but got '" +
                     want.cls->name + "' from '" + from->path + "'");
        return;
      }
    }
    // a function where a plain value is expected: most often a call left out
    if (certain(want) && want.k != K::Nil && !want.opt && !got.opt && (got.k == K::Func || got.k == K::ScriptFn)) {
      std::string w = print_ty(want), g = print_ty(got);
      if (!w.empty() && !g.empty()) report(line, col, "Expected this to be '" + w + "', but got '" + g + "'");
      return;
    }
    // an optional table where the named table is expected (a result that may be nil)
    if (want.k == K::Table && got.k == K::Table && !want.opt && got.opt && want.node == got.node && !want.name.empty() &&
        want.name == got.name) {
      report(line, col, "Expected this to be '" + print_ty(want) + "', but got '" + print_ty(got) + "'");
      return;
    }
    if (!certain(want) || want.k == K::Nil || !certain(got)) return;
    if (got.k == K::Nil) {
      if (want.opt) return;
    } else if (want.k == got.k && (want.k != K::Class || types_.descends(got.cls, want.cls))) {
      if (!got.opt || want.opt) return;
    }
    std::string w = print_ty(want), g = print_ty(got);
    if (w.empty() || g.empty()) return;
    report(line, col, "Expected this to be '" + w + "', but got '" + g + "'");
  }

  // What an annotation names: the type of a plain alias of this module or an
  // exported one of a module it requires, followed to the end; the
  // annotation itself otherwise. Luau judges and prints a union alias as the
  // union.
  const Type* aliased(const Type* t) const {
    bool declared = false;  // followed into the declaration files, whose names are their own
    for (int i = 0; i < kMaxTypeDepth; ++i) {
      t = unwrap_group(t);
      if (!t || t->kind != TypeKind::Reference || t->has_params || t->list) return t;
      if (declared || (t->prefix.empty() && !mod_.shadowed.count(t->name) && !mod_.aliases.count(t->name))) {
        // an alias of the declaration files (a class of that name is no alias)
        if (!t->prefix.empty() || env_.class_type(t->name)) return t;
        const Type* al = env_.alias_type(t->name);
        if (!al || !al->a || al->flag || al->generics) return t;
        declared = true;
        t = al->a;
        continue;
      }
      const ModuleType* scope = &mod_;
      if (!t->prefix.empty()) {
        if (mod_.ambiguous_requires.count(t->prefix)) return t;
        auto m = mod_.requires_.find(t->prefix);
        if (m == mod_.requires_.end() || !m->second->exported.count(t->name)) return t;
        scope = m->second;
      } else if (mod_.shadowed.count(t->name)) {
        return t;
      }
      auto al = scope->aliases.find(t->name);
      if (al == scope->aliases.end() || !al->second->a || al->second->flag || al->second->generics) return t;
      if (scope != &mod_ && unwrap_group(al->second->a)->kind == TypeKind::Reference) return t;  // names of the other module
      t = al->second->a;
    }
    return nullptr;
  }

  // A string literal outside an annotation that is (or names) a union of
  // string singletons.
  void expect_singleton(const Type* want, const Expr* value, int line, int col) {
    want = aliased(want);
    if (!want || want->kind != TypeKind::Union || !value || value->kind != ExprKind::String) return;
    if (value->text.find_first_of("\"\\\n") != std::string::npos) return;
    for (const Type* m = want->list; m; m = m->next) {
      const Type* u = unwrap_group(m);
      if (!u || u->kind != TypeKind::String || u->name.find('\\') != std::string_view::npos) return;
      if (u->name == value->text) return;
    }
    // Luau prints the options of a union in lexical order
    std::vector<std::string> options;
    for (const Type* m = want->list; m; m = m->next) {
      std::string o;
      if (!print_type(unwrap_group(m), o)) return;
      options.push_back(std::move(o));
    }
    std::sort(options.begin(), options.end());
    std::string w;
    for (const std::string& o : options) w += (w.empty() ? "" : " | ") + o;
    report(line, col,
           "Expected this to be '" + w + "', but got '\"" + value->text + "\"'; none of the union options are compatible");
  }

  static bool name_chain(const Expr* e, std::string& out, int depth = 0) {
    if (depth > kMaxTypeDepth) return false;
    if (e->kind == ExprKind::Global) {
      out += e->text;
      return true;
    }
    if (e->kind == ExprKind::Local) {
      out += e->local->name;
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

  Arity arity(const Type* p, const ModuleType* scope) const {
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
      Ty t = types_.resolve(p, scope);
      if (!t.opt && (t.k == K::Number || t.k == K::String || t.k == K::Boolean || t.k == K::Class))
        return Arity::Required;
    }
    return Arity::Unsure;
  }

  static std::string arguments(size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

  // `self`: a method call's receiver, counted as the first argument (the
  // parameters then include the method's `self`).
  void count(const Expr* call, const std::string& name, const Type* fn, const std::vector<const Type*>& params,
             const ModuleType* scope, size_t self) {
    size_t min = self;
    for (size_t i = 0; i < params.size(); ++i) {
      Arity a = arity(params[i], scope);
      if (a == Arity::Unsure) return;
      if (a == Arity::Required) min = self + i + 1;
    }
    count_args(call, name, min, self + params.size(), fn->tail != nullptr, self);
  }

  // A script function's own annotations give its count; a parameter left to
  // inference or generics leave it unjudged. A method's `self`, implicit or
  // a first parameter of that name, takes the receiver of a method call.
  void count_script(const Expr* call, const std::string& name, const Ty& fn) {
    const Function* f = fn.fn;
    // another module's function may come through a require cycle, which Luau reads as any
    if (f->generics || fn.scope != &mod_) return;
    if (f->self && !call->self_call) return;
    size_t self = call->self_call ? 1 : 0;
    size_t first = 0;  // the first parameter the annotations must give
    if (call->self_call && !f->self) {
      if (f->params.empty()) return;
      if (!f->params[0]->annotation) {
        if (f->params[0]->name != "self") return;
        first = 1;  // takes the receiver, whatever its type
      }
    }
    size_t min = self;
    for (size_t i = first; i < f->params.size(); ++i) {
      if (!f->params[i]->annotation) return;
      Arity a = arity(f->params[i]->annotation, fn.scope);
      if (a == Arity::Unsure) return;
      if (a == Arity::Required) min = (f->self ? 1 : 0) + i + 1;
    }
    count_args(call, name, min, (f->self ? 1 : 0) + f->params.size(), f->vararg, self);
  }

  // `self`: 1 for a method call, whose receiver is the first value given.
  void count_args(const Expr* call, const std::string& name, size_t min, size_t max, bool variadic, size_t self) {
    const std::vector<Expr*>& args = call->list;
    if (!args.empty() && is_multi(args.back())) return;
    size_t n = args.size() + self;
    std::string expects = min == max ? arguments(min) : std::to_string(min) + " to " + std::to_string(max) + " arguments";
    std::string head = "Argument count mismatch. Function '" + name + "' expects ";
    if (n < min && !variadic) {
      std::string given = n == 0 ? "none are specified" : n == 1 ? "only 1 is specified" : "only " + std::to_string(n) + " are specified";
      report(call->line, call->col, head + expects + ", but " + given);
    } else if (n > max && !variadic) {
      std::string given = n == 1 ? "1 is specified" : std::to_string(n) + " are specified";
      const Expr* extra = args[max - self];
      report(extra->line, extra->col, head + expects + ", but " + given);
    }
  }

  Ty first_result(const Type* r, const ModuleType* scope) const {
    if (!r) return {};
    if (r->kind == TypeKind::Pack) {
      if (!r->list || r->list->next || r->tail) return {};
      r = r->list;
    }
    return types_.resolve(r, scope);
  }

  // `require("literal")` resolved to a module; null for anything else.
  const ModuleType* required(const Expr* e) {
    if (e->kind != ExprKind::Call || e->self_call || e->a->kind != ExprKind::Global || e->a->text != "require") return nullptr;
    if (require_declared_ || !resolver_ || e->list.size() != 1 || e->list[0]->kind != ExprKind::String) return nullptr;
    auto it = required_.find(e);
    if (it != required_.end()) return it->second;
    const ModuleType* m = resolver_->require(e->list[0]->text);
    required_[e] = m;
    return m;
  }

  struct Arg {
    const Expr* at;
    Ty ty;
  };

  // A call spread into the last argument gives one known value when its
  // function's single result is known (otherwise its type is any).
  static bool single_result(const Arg& a) { return a.at->kind == ExprKind::Call && a.ty.k != K::Any; }

  // The arguments of a script function's call against its annotated
  // parameters (`self` first when the call supplies it).
  void script_call(const Ty& fn, const std::vector<Arg>& args, bool multi_tail) {
    const Function* f = fn.fn;
    if (f->generics) return;
    size_t skip = f->self ? 1 : 0;  // the implicit `self` takes the first value
    for (size_t i = skip; i < args.size(); ++i) {
      if (multi_tail && i + 1 == args.size() && !single_result(args[i])) break;
      size_t p = i - skip;
      if (p >= f->params.size()) break;
      const Local* param = f->params[p];
      if (!param->annotation) continue;
      expect(types_.resolve(param->annotation, fn.scope), args[i].ty, args[i].at->line, args[i].at->col);
      expect_singleton(param->annotation, args[i].at, args[i].at->line, args[i].at->col);
    }
  }

  Ty call(const Expr* e) {
    if (const ModuleType* m = required(e)) return m->returned;
    Ty fn;
    Ty receiver;
    std::string name;
    if (e->self_call) {
      receiver = expr(e->a);
      fn = member(receiver, e->text, e->a);
      // Luau names a method by its receiver: `s:play()` calls 's.play'
      if (name_chain(e->a, name)) name += "." + e->text;
      else name.clear();
    } else {
      fn = expr(e->a);
      if (!name_chain(e->a, name)) name.clear();
    }
    std::vector<Arg> args;
    args.reserve(e->list.size() + 1);
    if (e->self_call) args.push_back({e->a, receiver});
    for (const Expr* x : e->list) args.push_back({x, expr(x)});
    bool multi_tail = !e->list.empty() && is_multi(e->list.back());
    if (fn.opt) {
      if (fn.k == K::Func || fn.k == K::ScriptFn) report_nil(e->a, fn);
      return {};
    }
    if (fn.k == K::Boolean || fn.k == K::Number || fn.k == K::String || callable_unsure(fn) == 0) {
      std::string text = print_ty(fn);
      if (!text.empty()) report(e->line, e->col, "Cannot call a value of type " + text);
      return {};
    }
    if (fn.k == K::ScriptFn) {
      script_call(fn, args, multi_tail);
      if (!name.empty()) count_script(e, name, fn);
      return fn.fn->generics ? Ty{} : first_result(fn.fn->return_type, fn.scope);
    }
    if (fn.k != K::Func) return {};
    const Type* node = fn.node;
    if (node->generics) return {};
    std::vector<const Type*> params;
    for (const Type* p = node->list; p; p = p->next) params.push_back(p);
    size_t first = 0;
    if (e->self_call) {
      if (params.empty()) return {};
      params.erase(params.begin());
      first = 1;
    }
    bool counted = !name.empty() && (!e->self_call || receiver.k == K::Class);
    for (size_t i = 0; i < params.size() && first + i < args.size(); ++i) {
      if (multi_tail && first + i + 1 == args.size() && !single_result(args[first + i])) break;
      const Arg& a = args[first + i];
      expect(types_.resolve(params[i], fn.scope), a.ty, a.at->line, a.at->col);
      expect_singleton(params[i], a.at, a.at->line, a.at->col);
    }
    if (counted) count(e, name, node, params, fn.scope, first);
    return first_result(node->results, fn.scope);
  }

  // A declared table or class value called like a function: 0 when it
  // plainly cannot be called (no `__call`), 1 otherwise.
  int callable_unsure(const Ty& t) const {
    if (t.k == K::Table) return t.node->a || t.node->b || table_member(t.node, "__call") ? 1 : 0;
    if (t.k == K::Class) {
      bool unsure = false;
      if (class_has_indexer(t.cls) || class_member(t.cls, "__call", &unsure) || unsure) return 1;
      return 0;
    }
    return 1;
  }

  Ty global(const Expr* e) {
    const Declaration* d = env_.global(e->text);
    if (!d || env_.is_builtin(d) || assigned_globals_->count(e->text)) return {};
    if (d->kind == Declaration::Value || d->kind == Declaration::Func) return types_.resolve(d->type, nullptr);
    return {};
  }

  // A table the script builds; `owner` is the local it is made for.
  Ty table(const Expr* e, const Local* owner) {
    std::vector<Ty> values;
    for (const TableItem& it : e->items) {
      expr(it.key);
      values.push_back(expr(it.value));
    }
    ScriptTable& t = mod_.tables.emplace_back();
    t.scope = &mod_;
    if (owner) t.name = owner->name;
    if (!owner || !pre_.indexed_writes.count(owner)) {
      static const std::unordered_map<std::string, int> kNone;
      auto found = pre_.constructor_fields.find(e);
      const std::unordered_map<std::string, int>& counts = found == pre_.constructor_fields.end() ? kNone : found->second;
      for (size_t i = 0; i < e->items.size(); ++i) {
        const TableItem& it = e->items[i];
        if (it.kind != TableItem::Record) continue;
        auto n = counts.find(it.name);
        int writes = (n == counts.end() ? 1 : n->second) + (owner ? field_writes(owner, it.name) : 0);
        // a nil field is no field of the table's type
        if (writes == 1 && values[i].k != K::Nil) t.fields[it.name] = values[i];
      }
      if (owner) {
        auto d = pre_.defined.find(owner);
        if (d != pre_.defined.end())
          for (const auto& [field, fn] : d->second)
            if (field_writes(owner, field) == 1 && !counts.count(std::string(field))) {
              Ty f;
              f.k = K::ScriptFn;
              f.fn = fn;
              f.scope = &mod_;
              t.fields[std::string(field)] = f;
            }
      }
    }
    Ty r;
    r.k = K::ScriptTable;
    r.table = &t;
    r.scope = &mod_;
    return r;
  }

  int field_writes(const Local* l, std::string_view field) const {
    auto it = pre_.field_writes.find({l, field});
    return it == pre_.field_writes.end() ? 0 : it->second;
  }

  // The value's type as it stands here: narrowed where a refinement holds;
  // `any` where it may be nil but the checker cannot follow what the script
  // did to it (written again).
  Ty narrowed(const Expr* e, Ty t) {
    if (!t.opt) return t;
    std::string key = refinement_key(e);
    if (!key.empty()) {
      Refinements::State state = refined_.state(key);
      if (state == Refinements::State::NotNil) return without_nil(t);
      if (state == Refinements::State::MaybeNil) return {};
    }
    if (!nil_followed(e)) return {};
    return t;
  }

  bool nil_followed(const Expr* e) const {
    switch (e->kind) {
      case ExprKind::Group: return nil_followed(e->a);
      case ExprKind::Call: return true;
      // a closure sees the local's own type; a test outside it has not narrowed it here for sure, but then
      // the refinement stack already holds that test and the value is not judged
      case ExprKind::Local: return !pre_.reassigned.count(e->local);
      case ExprKind::IndexName:
        return !pre_.written_fields.count(e->text) && (e->a->kind == ExprKind::Local || e->a->kind == ExprKind::IndexName) &&
               nil_followed(e->a);
      default: return false;
    }
  }

  Ty binary(const Expr* e) {
    switch (e->binop) {
      case BinOp::And: {
        expr(e->a);
        size_t mark = refined_.mark();
        refined_.narrow(e->a, true);
        expr(e->b);
        refined_.reset(mark);
        return {};
      }
      case BinOp::Or: {
        Ty a = expr(e->a);
        size_t mark = refined_.mark();
        refined_.narrow(e->a, false);
        Ty b = expr(e->b);
        refined_.reset(mark);
        if (a.opt && !b.opt && certain(b) && b.k == a.k && (a.k != K::Class || a.cls == b.cls)) return without_nil(a);
        return {};
      }
      default: break;
    }
    Ty a = expr(e->a);
    Ty b = expr(e->b);
    switch (e->binop) {
      case BinOp::Add:
      case BinOp::Sub:
      case BinOp::Mul:
      case BinOp::Div:
      case BinOp::FloorDiv:
      case BinOp::Mod:
      case BinOp::Pow:
        if (a.k != K::Number || b.k != K::Number) return {};
        // an operand that may be nil is a value of the wrong type there
        if (a.opt != b.opt) {
          const Expr* at = a.opt ? e->a : e->b;
          report(at->line, at->col, "Expected this to be 'number', but got 'number?'");
        }
        return of(K::Number);
      case BinOp::Concat:
        if (a.opt || b.opt) return {};
        if ((a.k == K::String || a.k == K::Number) && (b.k == K::String || b.k == K::Number)) return of(K::String);
        return {};
      default: return of(K::Boolean);  // comparisons
    }
  }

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
        return it == locals_.end() ? Ty{} : narrowed(e, it->second);
      }
      case ExprKind::Global: return global(e);
      case ExprKind::IndexName: return narrowed(e, member(expr(e->a), e->text, e->a));
      case ExprKind::Index: {
        Ty r = expr(e->a);
        expr(e->b);
        if (r.opt) report_nil(e->a, r);
        return {};
      }
      case ExprKind::Call: return call(e);
      case ExprKind::Function: function(e->fn); return script_fn(e->fn);
      case ExprKind::Table: return table(e, nullptr);
      case ExprKind::Group: return expr(e->a);
      case ExprKind::Cast: {
        expr(e->a);
        return resolve(e->type);
      }
      case ExprKind::Binary: return binary(e);
      case ExprKind::Unary: {
        Ty a = expr(e->a);
        if (e->unop == UnOp::Not) return of(K::Boolean);
        if (e->unop == UnOp::Neg && a.k == K::Number && !a.opt) return of(K::Number);
        return {};
      }
      case ExprKind::IfElse: {
        expr(e->a);
        size_t mark = refined_.mark();
        refined_.narrow(e->a, true);
        Ty b = expr(e->b);
        refined_.reset(mark);
        refined_.narrow(e->a, false);
        Ty c = expr(e->c);
        refined_.reset(mark);
        if (certain(b) && b.k == c.k && b.opt == c.opt && b.cls == c.cls) return b;
        return {};
      }
      default: break;
    }
    return {};
  }

  Ty script_fn(const Function* f) const {
    Ty t;
    t.k = K::ScriptFn;
    t.fn = f;
    t.scope = &mod_;
    return t;
  }

  void function(const Function* f) {
    if (!f) return;
    for (const Local* p : f->params)
      if (p->annotation) locals_[p] = resolve(p->annotation);
    Ty saved = result_;
    const Function* saved_fn = current_;
    current_ = f;
    result_ = {};
    if (f->return_type && !f->generics) {
      const Type* r = f->return_type;
      if (r->kind == TypeKind::Pack && r->list && !r->list->next && !r->tail) r = r->list;
      if (r->kind != TypeKind::Pack) result_ = resolve(r);
    }
    block(f->body);
    result_ = saved;
    current_ = saved_fn;
  }

  void assign(const Expr* target, const Expr* value, const Ty& got) {
    if (target->kind == ExprKind::Local) {
      if (!target->local->annotation && value && got.k != K::Nil && inferred_.count(target->local)) {
        expect(locals_[target->local], got, value->line, value->col);
        return;
      }
      if (target->local->annotation) {
        auto it = locals_.find(target->local);
        if (it != locals_.end() && value) expect(it->second, got, value->line, value->col);
        expect_singleton(target->local->annotation, value, value ? value->line : 0, value ? value->col : 0);
      }
      return;
    }
    if (target->kind == ExprKind::IndexName) {
      Ty r = expr(target->a);
      if (r.opt) {
        report_nil(target->a, r);
        return;
      }
      if (r.k == K::ScriptTable && r.table->scope == &mod_ && target->a->kind == ExprKind::Local) {
        // a field written once keeps the value's type (the table is this module's own)
        const Local* l = target->a->local;
        if (field_writes(l, target->text) == 1 && !pre_.indexed_writes.count(l) && got.k != K::Nil)
          const_cast<ScriptTable*>(r.table)->fields[target->text] = got;
        return;
      }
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
        if (value) expect(types_.resolve(p->a, nullptr), got, value->line, value->col);
      }
      if (r.k == K::Table && !r.node->a && !r.node->b) {
        // a declared field of a declared or annotated table (a missing one is Luau's other message)
        const Type* p = table_member(r.node, target->text);
        if (p && p->flag != 1 && value) expect(types_.resolve(p->a, r.scope), got, value->line, value->col);
      }
      return;
    }
    if (target->kind == ExprKind::Index) {
      Ty r = expr(target->a);
      expr(target->b);
      if (r.opt) report_nil(target->a, r);
      return;
    }
  }

  // The statements of a block; a refinement that a statement leaves for the
  // rest of the block ends with it.
  void block(const Block* b) {
    if (!b) return;
    size_t mark = refined_.mark();
    for (const Stat* s : b->body) stat(s);
    refined_.reset(mark);
  }

  // A branch that never falls through to the statement after it.
  static bool exits(const Block* b) {
    if (!b || b->body.empty()) return false;
    const Stat* s = b->body.back();
    if (s->kind == StatKind::Return || s->kind == StatKind::Break || s->kind == StatKind::Continue) return true;
    if (s->kind == StatKind::ExprStat && s->expr->kind == ExprKind::Call && !s->expr->self_call) {
      const Expr* f = s->expr->a;
      return f->kind == ExprKind::Global && f->text == "error";
    }
    return false;
  }

  void if_stat(const Stat* s) {
    expr(s->expr);
    size_t mark = refined_.mark();
    refined_.narrow(s->expr, true);
    block(s->body);
    refined_.reset(mark);
    // every later branch runs where the earlier conditions were false
    std::vector<const Expr*> failed = {s->expr};
    for (const ElseIf& ei : s->elseifs) {
      for (const Expr* c : failed) refined_.narrow(c, false);
      expr(ei.cond);
      refined_.narrow(ei.cond, true);
      block(ei.body);
      refined_.reset(mark);
      failed.push_back(ei.cond);
    }
    if (s->else_body) {
      for (const Expr* c : failed) refined_.narrow(c, false);
      block(s->else_body);
      refined_.reset(mark);
    }
    // what follows runs on the paths that do not leave
    std::vector<Refinements::Path> paths;
    Refinements::Path tests;
    auto branch = [&](const Expr* cond, const Block* body) {
      Refinements::Path p = tests;
      p.emplace_back(cond, true);
      if (!exits(body)) paths.push_back(std::move(p));
      tests.emplace_back(cond, false);
    };
    branch(s->expr, s->body);
    for (const ElseIf& ei : s->elseifs) branch(ei.cond, ei.body);
    if (!s->else_body || !exits(s->else_body)) paths.push_back(tests);
    refined_.join(paths);
  }

  bool is_assert(const Expr* e) const {
    return e->kind == ExprKind::Call && !e->self_call && e->a->kind == ExprKind::Global && e->a->text == "assert" &&
           !e->list.empty() && !assigned_globals_->count("assert");
  }

  void stat(const Stat* s) {
    switch (s->kind) {
      case StatKind::Do: block(s->body); return;
      case StatKind::ExprStat:
        expr(s->expr);
        if (is_assert(s->expr)) refined_.narrow(s->expr->list[0], true);
        return;
      case StatKind::Local: {
        std::vector<Ty> vals;
        for (size_t i = 0; i < s->values.size(); ++i) {
          const Expr* v = s->values[i];
          const Local* owner = i < s->locals.size() && !pre_.reassigned.count(s->locals[i]) ? s->locals[i] : nullptr;
          if (v->kind == ExprKind::Table && owner) vals.push_back(table(v, owner));
          else vals.push_back(expr(v));
          if (i < s->locals.size()) note_require(s->locals[i], v);
        }
        for (size_t i = 0; i < s->locals.size(); ++i) {
          const Local* l = s->locals[i];
          bool has_value = i < vals.size();
          if (l->annotation) {
            Ty want = resolve(l->annotation);
            locals_[l] = want;
            if (has_value) expect(want, vals[i], s->line, s->col);
            if (i < s->values.size()) expect_singleton(l->annotation, s->values[i], s->line, s->col);
          } else if (has_value && !pre_.reassigned.count(l)) {
            Ty t = vals[i];
            if (t.k != K::Nil) locals_[l] = t;
          } else if (has_value && !vals[i].opt &&
                     (vals[i].k == K::Number || vals[i].k == K::String || vals[i].k == K::Boolean)) {
            // a local written again keeps the type its first value gave it
            locals_[l] = vals[i];
            inferred_.insert(l);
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
      case StatKind::If: if_stat(s); return;
      case StatKind::While: {
        expr(s->expr);
        size_t mark = refined_.mark();
        refined_.narrow(s->expr, true);
        block(s->body);
        refined_.reset(mark);
        refined_.forget(s->expr);
        return;
      }
      case StatKind::Repeat:
        block(s->body);
        expr(s->expr);
        refined_.forget(s->expr);
        return;
      case StatKind::NumericFor:
        for (const Expr* v : s->values) expr(v);
        for (const Local* l : s->locals)
          locals_[l] = l->annotation ? resolve(l->annotation) : (pre_.reassigned.count(l) ? Ty{} : of(K::Number));
        block(s->body);
        return;
      case StatKind::GenericFor:
        for (const Expr* v : s->values) expr(v);
        for (const Local* l : s->locals)
          if (l->annotation) locals_[l] = resolve(l->annotation);
        block(s->body);
        return;
      case StatKind::FunctionStat: {
        // the target names where the function goes; it is not read
        const Expr* t = s->targets[0];
        if (t->kind != ExprKind::Global && t->kind != ExprKind::Local && t->kind != ExprKind::IndexName) expr(t);
        function(s->fn);
        return;
      }
      case StatKind::LocalFunction:
        if (!pre_.reassigned.count(s->locals[0])) locals_[s->locals[0]] = script_fn(s->fn);
        function(s->fn);
        return;
      case StatKind::Return: {
        std::vector<Ty> vals;
        for (const Expr* v : s->values) vals.push_back(expr(v));
        if (vals.size() == 1 && !is_multi(s->values[0])) expect(result_, vals[0], s->line, s->col);
        if (current_ == main_) {
          ++returns_;
          main_result_ = vals.size() == 1 ? vals[0] : Ty{};
        }
        return;
      }
      case StatKind::Break:
      case StatKind::Continue:
      case StatKind::TypeAlias: return;
    }
  }

  // `local M = require("...")` makes `M.T` name the module's exported types.
  void note_require(const Local* l, const Expr* v) {
    const ModuleType* m = required(v);
    if (!m || current_ != main_) return;
    auto [it, fresh] = mod_.requires_.emplace(l->name, m);
    if (!fresh && it->second != m) mod_.ambiguous_requires.insert(l->name);
  }

  TypeReader types_;
  const Environment& env_;
  ModuleType& mod_;
  bool report_;
  ModuleResolver* resolver_;
  std::vector<Finding>& out_;
  ScriptFacts pre_;
  const std::unordered_set<std::string>* assigned_globals_ = nullptr;
  bool require_declared_ = false;
  const Function* main_ = nullptr;
  const Function* current_ = nullptr;
  std::unordered_map<const Local*, Ty> locals_;
  std::unordered_set<const Local*> inferred_;  // written again; typed by their first value
  std::unordered_map<const Expr*, const ModuleType*> required_;
  Refinements refined_;
  Ty result_;  // the declared result of the function being walked
  int returns_ = 0;
  Ty main_result_;
};

}  // namespace

std::unique_ptr<ModuleType> check_strict(const StrictInput& in, const Environment& env, std::vector<Finding>& out) {
  auto mod = std::make_unique<ModuleType>();
  mod->path = std::string(in.module);
  if (!in.ast || !in.ast->main || !in.ast->main->body) return mod;
  StrictChecker(in, env, *mod, out).run();
  return mod;
}

}  // namespace game::luau
