#include "luau/analyze/refinements.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace game::luau {
namespace {

// Marks a value that a failed test left nil (or false): the checker does not
// guess how Luau words a use of it.
const std::string kMaybeNil = "?";
// Marks a value where `x == nil` held: Luau does not narrow it there, so a
// use of it reads as a use of its declared optional type.
const std::string kDeclared = "=";

bool marked(const std::string& k, const std::string& mark) { return k.compare(0, mark.size(), mark) == 0; }

// The value's key without its mark.
std::string unmarked(const std::string& k) {
  if (marked(k, kMaybeNil)) return k.substr(kMaybeNil.size());
  if (marked(k, kDeclared)) return k.substr(kDeclared.size());
  return k;
}

const Expr* strip(const Expr* e) {
  while (e && e->kind == ExprKind::Group) e = e->a;
  return e;
}

// `typeof(x)` or `type(x)`: x; null otherwise.
const Expr* type_test_of(const Expr* e) {
  e = strip(e);
  if (!e || e->kind != ExprKind::Call || e->self_call || e->list.size() != 1) return nullptr;
  const Expr* f = e->a;
  if (f->kind != ExprKind::Global || (f->text != "typeof" && f->text != "type")) return nullptr;
  return e->list[0];
}

void collect(const Expr* e, bool truth, std::vector<std::string>& out, int depth = 0) {
  e = strip(e);
  if (!e || depth > 64) return;
  if (e->kind == ExprKind::Unary && e->unop == UnOp::Not) {
    collect(e->a, !truth, out, depth + 1);
    return;
  }
  if (e->kind == ExprKind::Binary) {
    switch (e->binop) {
      case BinOp::And:
        if (truth) {
          collect(e->a, true, out, depth + 1);
          collect(e->b, true, out, depth + 1);
        }
        return;
      case BinOp::Or:
        if (!truth) {
          collect(e->a, false, out, depth + 1);
          collect(e->b, false, out, depth + 1);
        } else {
          // either side may have held: only what both narrow
          std::vector<std::string> a, b;
          collect(e->a, true, a, depth + 1);
          collect(e->b, true, b, depth + 1);
          for (const std::string& k : a)
            if (std::find(b.begin(), b.end(), k) != b.end()) out.push_back(k);
        }
        return;
      case BinOp::Eq:
      case BinOp::Ne: {
        bool equal_holds = (e->binop == BinOp::Eq) == truth;
        const Expr* l = strip(e->a);
        const Expr* r = strip(e->b);
        if (r->kind == ExprKind::Nil || l->kind == ExprKind::Nil) {
          const Expr* v = r->kind == ExprKind::Nil ? l : r;
          std::string k = refinement_key(v);
          if (!k.empty()) out.push_back(equal_holds ? kDeclared + k : k);
          return;
        }
        const Expr* tested = type_test_of(l);
        const Expr* name = r;
        if (!tested) {
          tested = type_test_of(r);
          name = l;
        }
        // the tested type is no "nil" where it equals another name, or where it differs from "nil"
        if (tested && name->kind == ExprKind::String && equal_holds == (name->text != "nil")) {
          std::string k = refinement_key(tested);
          if (!k.empty()) out.push_back(std::move(k));
        }
        return;
      }
      default: return;
    }
  }
  std::string k = refinement_key(e);
  if (!k.empty()) out.push_back(truth ? k : kMaybeNil + k);
}

}  // namespace

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string refinement_key(const Expr* e) {
  e = strip(e);
  if (!e) return {};
  switch (e->kind) {
    case ExprKind::Local: return "#" + std::to_string(reinterpret_cast<uintptr_t>(e->local));
    case ExprKind::Global: return e->text;
    case ExprKind::IndexName: {
      std::string base = refinement_key(e->a);
      if (base.empty()) return {};
      return base + "." + e->text;
    }
    default: return {};
  }
}
#pragma GCC diagnostic pop

Refinements::State Refinements::state(const std::string& key) const {
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
    if (*it == key) return State::NotNil;
    if (it->size() != key.size() + 1 || it->compare(1, std::string::npos, key) != 0) continue;
    if (marked(*it, kMaybeNil)) return State::MaybeNil;
    if (marked(*it, kDeclared)) return State::Declared;
  }
  return State::None;
}

void Refinements::narrow(const Expr* cond, bool truth) { collect(cond, truth, keys_); }

void Refinements::forget(const Expr* cond) {
  std::vector<std::string> keys;
  collect(cond, true, keys);
  collect(cond, false, keys);
  for (const std::string& k : keys) keys_.push_back(kMaybeNil + unmarked(k));
}

void Refinements::join(const std::vector<Path>& paths) {
  if (paths.empty()) return;
  // per value: on how many paths it is not nil, and on how many it is nil
  std::map<std::string, std::pair<size_t, size_t>> seen;
  for (const Path& path : paths) {
    std::vector<std::string> keys;
    for (const auto& [cond, truth] : path) collect(cond, truth, keys);
    std::map<std::string, bool> state;  // the last test of the path decides
    for (const std::string& k : keys) state[unmarked(k)] = !marked(k, kMaybeNil) && !marked(k, kDeclared);
    for (const auto& [k, not_nil] : state) {
      if (not_nil) ++seen[k].first;
      else ++seen[k].second;
    }
  }
  for (const auto& [k, counts] : seen) {
    if (counts.first == paths.size()) keys_.push_back(k);
    else if (counts.second == paths.size()) keys_.push_back(kMaybeNil + k);
  }
}

}  // namespace game::luau
