/*
 * Turns annotation nodes into the checker's value types, and turns either form back into message
 * text. TypeReader::resolve looks names up in a module's context and then in the declarations,
 * going through alias for named types; the Ty it gives points at the tree's nodes and the scope
 * instead of copying them. print_ty hands the node of such a Ty to print_type, which recurses
 * together with print_results. Both directions give up on the whole type when a part is unclear,
 * and the depth passed down bounds the recursion.
 */
#include "luau/analyze/strict_types.h"

#include <algorithm>
#include <vector>

namespace game::luau {
namespace {

// Nil can stand in a union as a Nil node, as the `?` member, or as a plain reference spelled
// `nil`; a name with a module prefix or parameters does not count.
bool nil_member(const Type* m) {
  m = unwrap_group(m);
  return m && (m->kind == TypeKind::Nil || m->kind == TypeKind::Optional ||
               (m->kind == TypeKind::Reference && m->prefix.empty() && !m->has_params && m->name == "nil"));
}

// The members of a union that are not nil, and whether one is.
bool split_union(const Type* u, std::vector<const Type*>& others) {
  bool has_nil = false;
  for (const Type* m = u->list; m; m = m->next) {
    if (nil_member(m)) has_nil = true;
    else others.push_back(m);
  }
  return has_nil;
}

// Without parentheses, `(number) -> string?` would read as a function with an optional result, not
// as an optional function.
bool needs_parens(const Type* t) {
  t = unwrap_group(t);
  return t && t->kind == TypeKind::Function;
}

bool print_member(const Type* t, std::string& out, int depth) {
  if (!needs_parens(t)) return print_type(t, out, depth + 1);
  out += "(";
  if (!print_type(t, out, depth + 1)) return false;
  out += ")";
  return true;
}

// Luau cuts a long type text and says so.
constexpr size_t kMaxTypeText = 500;

}  // namespace

const Type* unwrap_group(const Type* t) {
  // Null comes back as null. A chain of groups longer than the limit comes back still as a Group,
  // which print_type refuses.
  for (int i = 0; t && t->kind == TypeKind::Group && i < kMaxTypeDepth; ++i) t = t->a;
  return t;
}

const Declaration* TypeReader::parent_of(const Declaration* c) const {
  if (c->parent.empty()) return nullptr;
  return env_.class_type(c->parent);
}

bool TypeReader::descends(const Declaration* c, const Declaration* want) const {
  // A class counts as its own descendant. The step limit ends the walk even if the `extends` names
  // form a loop.
  for (int i = 0; c && i < kMaxTypeDepth; ++i, c = parent_of(c))
    if (c == want || c->name == want->name) return true;
  return false;
}

Ty TypeReader::alias(const Type* al, const ModuleType* scope, int depth) const {
  // Type functions (`flag`) and generic aliases have no single type to give, so they stay Any.
  if (!al || al->flag || al->generics || !al->a) return {};
  // The depth grows on each pass through an alias, so `type A = A` ends as Any once it exceeds
  // kMaxTypeDepth.
  Ty r = resolve(al->a, scope, depth + 1);
  // An alias of an optional may print under its own name: not judged.
  if (r.opt) return {};
  // The innermost alias wins: with `type A = {x: number}` and `type B = A`, a value of type B
  // already carries the name A here and keeps it.
  if (r.k == K::Table && r.name.empty()) r.name = al->name;
  return r;
}

Ty TypeReader::resolve(const Type* t, const ModuleType* scope, int depth) const {
  if (!t || depth > kMaxTypeDepth) return {};
  switch (t->kind) {
    case TypeKind::Nil: return of(K::Nil);
    case TypeKind::Group: return resolve(t->a, scope, depth + 1);
    case TypeKind::Table:
    case TypeKind::Function: {
      Ty r = of(t->kind == TypeKind::Table ? K::Table : K::Func);
      r.node = t;
      r.scope = scope;
      return r;
    }
    case TypeKind::Union: {
      std::vector<const Type*> others;
      // Only one type plus nil is modelled: `number?` becomes Number with `opt` set, while `number
      // | string` becomes Any.
      if (!split_union(t, others) || others.size() != 1) return {};
      Ty r = resolve(others[0], scope, depth + 1);
      // An unknown type stays plain Any; setting `opt` on it would claim that it may be nil.
      if (r.k == K::Any || r.k == K::Nil) return {};
      r.opt = true;
      return r;
    }
    case TypeKind::Reference: {
      if (t->has_params || t->list) return {};
      std::string_view n = t->name;
      if (!t->prefix.empty()) {
        if (!scope || scope->ambiguous_requires.count(t->prefix)) return {};
        auto m = scope->requires_.find(t->prefix);
        // A type reached through a require must be exported by that module. Its body is then
        // resolved in that module's own scope, since its names mean nothing in the requiring
        // script.
        if (m == scope->requires_.end() || !m->second->exported.count(n)) return {};
        auto al = m->second->aliases.find(n);
        if (al == m->second->aliases.end()) return {};
        return alias(al->second, m->second, depth);
      }
      if (n == "number") return of(K::Number);
      if (n == "string") return of(K::String);
      if (n == "boolean") return of(K::Boolean);
      if (n == "nil") return of(K::Nil);
      if (scope) {
        // Names bound by generics or inner aliases can mean different things at different places,
        // so they are given up before any lookup. The script's own aliases then come before
        // declared classes and declared aliases.
        if (scope->shadowed.count(n)) return {};
        auto it = scope->aliases.find(n);
        if (it != scope->aliases.end()) return alias(it->second, scope, depth);
      }
      if (const Declaration* c = env_.class_type(n)) {
        Ty r = of(K::Class);
        r.cls = c;
        return r;
      }
      if (const Type* al = env_.alias_type(n)) return alias(al, nullptr, depth);
      return {};
    }
    default: return {};
  }
}

// On false, `out` may already hold part of the text, so the caller has to discard it.
bool print_type(const Type* t, std::string& out, int depth) {
  t = unwrap_group(t);
  if (!t || depth > kMaxTypeDepth) return false;
  switch (t->kind) {
    case TypeKind::Reference:
      if (!t->prefix.empty() || t->has_params || t->list) return false;
      out += t->name;
      return true;
    case TypeKind::Nil: out += "nil"; return true;
    case TypeKind::Boolean: out += t->flag ? "true" : "false"; return true;
    case TypeKind::String: {
      // the literal's body as written: Luau prints it in double quotes
      if (t->name.find_first_of("\"\\\n") != std::string_view::npos) return false;
      out += '"';
      out += t->name;
      out += '"';
      return true;
    }
    case TypeKind::Union: {
      std::vector<const Type*> others;
      bool has_nil = split_union(t, others);
      if (has_nil) {
        // The `?` form is used for a single other member; `A | B | nil` written flat is refused,
        // while `(A | B)?` prints with its parentheses.
        if (others.size() != 1) return false;
        const Type* inner = unwrap_group(others[0]);
        if (inner && (inner->kind == TypeKind::Union || inner->kind == TypeKind::Intersection)) {
          out += "(";
          if (!print_type(inner, out, depth + 1)) return false;
          out += ")?";
          return true;
        }
        if (!print_member(others[0], out, depth)) return false;
        out += "?";
        return true;
      }
      for (size_t i = 0; i < others.size(); ++i) {
        if (i) out += " | ";
        if (!print_member(others[i], out, depth)) return false;
      }
      return !others.empty();
    }
    case TypeKind::Table: {
      // A value type without a key is the array form, `{ T }`.
      if (!t->list && t->b && !t->a) {
        out += "{ ";
        if (!print_type(t->b, out, depth + 1)) return false;
        out += " }";
        return true;
      }
      std::vector<const Type*> props;
      for (const Type* p = t->list; p; p = p->next) {
        if (p->kind != TypeKind::Prop) return false;
        props.push_back(p);
      }
      if (props.empty() && !t->a) return false;
      // Properties print by name, not in source order: `{b: number, a: string}` gives `{ a:
      // string, b: number }`, after the indexer if there is one.
      std::sort(props.begin(), props.end(), [](const Type* a, const Type* b) { return a->name < b->name; });
      out += "{ ";
      bool first = true;
      if (t->a && t->b) {
        out += "[";
        if (!print_type(t->a, out, depth + 1)) return false;
        out += "]: ";
        if (!print_type(t->b, out, depth + 1)) return false;
        first = false;
      }
      for (const Type* p : props) {
        if (!first) out += ", ";
        first = false;
        if (p->flag == 1) out += "read ";
        else if (p->flag == 2) out += "write ";
        out += p->name;
        out += ": ";
        if (!print_type(p->a, out, depth + 1)) return false;
      }
      out += " }";
      return true;
    }
    case TypeKind::Function: {
      if (t->generics) return false;
      out += "(";
      bool first = true;
      for (const Type* p = t->list; p; p = p->next) {
        if (!first) out += ", ";
        first = false;
        // Parameter names are lost here, as print_type unwraps the group around them: `(x: number)
        // -> ()` prints as `(number) -> ()`.
        if (!print_type(p, out, depth + 1)) return false;
      }
      if (t->tail) {
        if (t->tail->kind != TypeKind::Variadic) return false;
        if (!first) out += ", ";
        out += "...";
        if (!print_type(t->tail->a, out, depth + 1)) return false;
      }
      out += ") -> ";
      return print_results(t->results, out, depth);
    }
    default: return false;
  }
}

bool print_results(const Type* r, std::string& out, int depth) {
  if (!r) {
    out += "()";
    return true;
  }
  if (r->kind != TypeKind::Pack) return print_member(r, out, depth);
  if (r->tail) return false;
  // A pack of one prints like a bare type, so `(number)` gives `number`; an empty pack falls
  // through to `()`.
  if (r->list && !r->list->next) return print_member(r->list, out, depth);
  out += "(";
  for (const Type* m = r->list; m; m = m->next) {
    if (m != r->list) out += ", ";
    if (!print_type(m, out, depth + 1)) return false;
  }
  out += ")";
  return true;
}

// A script function prints as its annotations say; one that leaves a
// parameter or its results to inference is not printed.
bool print_script_fn(const Function* f, std::string& out) {
  if (!f || f->generics || f->self || f->vararg || !f->return_type) return false;
  out += "(";
  for (size_t i = 0; i < f->params.size(); ++i) {
    if (!f->params[i]->annotation) return false;
    if (i) out += ", ";
    if (!print_type(f->params[i]->annotation, out, 1)) return false;
  }
  out += ") -> ";
  return print_results(f->return_type, out, 0);
}

std::string print_ty(const Ty& t) {
  std::string base;
  bool parens = false;
  switch (t.k) {
    case K::Nil: return "nil";
    case K::Boolean: base = "boolean"; break;
    case K::Number: base = "number"; break;
    case K::String: base = "string"; break;
    case K::Class: base = t.cls->name; break;
    case K::Table:
      // A table with an alias name prints as that name, and its node is not read.
      if (!t.name.empty()) base = t.name;
      else if (!print_type(t.node, base)) return {};
      break;
    case K::Func:
      if (!print_type(t.node, base)) return {};
      parens = true;
      break;
    case K::ScriptFn:
      if (!print_script_fn(t.fn, base)) return {};
      parens = true;
      break;
    case K::ScriptTable:
      if (!t.table || t.table->name.empty()) return {};
      base = t.table->name;
      break;
    default: return {};
  }
  // An optional function gives `((number) -> string)?`, other kinds just `T?`.
  if (t.opt) base = parens ? "(" + base + ")?" : base + "?";
  // The limit counts the `?` too, and the marker comes on top: 501 bytes become the first 500 plus
  // the marker.
  if (base.size() > kMaxTypeText) base = base.substr(0, kMaxTypeText) + "... *TRUNCATED*";
  return base;
}

}  // namespace game::luau
