#pragma once
// The value types of the strict checker, the type contexts of the checked
// modules and the reading and printing of annotation types. Whatever the
// checker does not model is `Any`, and a use of `Any` is never reported.
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "luau/analyze/environment.h"

namespace game::luau {

struct ModuleType;
struct ScriptTable;

// What the checker knows of a value.
enum class K : uint8_t { Any, Nil, Boolean, Number, String, Class, Table, Func, ScriptTable, ScriptFn };

struct Ty {
  K k = K::Any;
  bool opt = false;                  // also admits nil: `T?`
  const Declaration* cls = nullptr;  // Class
  const Type* node = nullptr;        // Table / Func: the type node
  std::string_view name;             // Table: the alias that names it
  const ModuleType* scope = nullptr; // where node's names resolve; null: the declarations
  const ScriptTable* table = nullptr;  // ScriptTable
  const Function* fn = nullptr;      // ScriptFn
};

inline Ty of(K k) {
  Ty t;
  t.k = k;
  return t;
}

inline Ty without_nil(Ty t) {
  t.opt = false;
  return t;
}

// A table the script builds itself. It is open: reading or adding a field is
// never reported; a field written once keeps that value's type.
struct ScriptTable {
  std::string_view name;  // the local it was made for (how Luau names it)
  const ModuleType* scope = nullptr;
  std::unordered_map<std::string, Ty> fields;
};

// What one module gives the modules that require it, and the context its
// own annotations resolve in.
struct ModuleType {
  std::string path;  // as the module's lines print it
  std::unordered_map<std::string_view, const Type*> aliases;   // top-level, without generics
  std::unordered_set<std::string_view> exported;
  std::unordered_set<std::string_view> shadowed;               // bound by generics or inner aliases
  std::unordered_map<std::string_view, const ModuleType*> requires_;  // local name -> the module it holds
  std::unordered_set<std::string_view> ambiguous_requires;
  std::deque<ScriptTable> tables;
  Ty returned;
};

constexpr int kMaxTypeDepth = 32;

const Type* unwrap_group(const Type* t);

// Reads annotation types against the declarations and a module's context.
class TypeReader {
 public:
  explicit TypeReader(const Environment& env) : env_(env) {}

  Ty resolve(const Type* t, const ModuleType* scope, int depth = 0) const;
  // The declared alias or class parent chain helpers.
  const Declaration* parent_of(const Declaration* c) const;
  bool descends(const Declaration* c, const Declaration* want) const;

 private:
  Ty alias(const Type* al, const ModuleType* scope, int depth) const;
  const Environment& env_;
};

// A value type as Luau prints it in a message; empty where the checker
// cannot be sure of Luau's text.
std::string print_ty(const Ty& t);
// A type node as Luau prints it; false where unsure.
bool print_type(const Type* t, std::string& out, int depth = 0);
// A function's results (a single type, or a pack in parentheses; none: "()").
bool print_results(const Type* r, std::string& out, int depth = 0);

}  // namespace game::luau
