#pragma once
// Facts about a whole script that the strict checker's in-order walk needs
// before it gets there: which locals and fields are written again, which
// type names an inner scope binds, which functions a table's statements
// define.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "luau/analyze/syntax_walk.h"

namespace game::luau {

class ScriptFacts : public SyntaxVisitor {
 public:
  std::unordered_set<const Local*> reassigned;
  std::unordered_set<std::string_view> shadowed;  // names a generic or a nested/generic alias binds
  std::unordered_set<std::string> assigned_globals;
  std::unordered_set<std::string_view> written_fields;  // `x.name = ...` anywhere
  // writes of `local.field`, the constructor's own fields apart
  std::map<std::pair<const Local*, std::string_view>, int> field_writes;
  std::unordered_map<const Expr*, std::unordered_map<std::string, int>> constructor_fields;
  std::unordered_set<const Local*> indexed_writes;  // `t[k] = ...`: its fields are not known
  // `function t.name()` / `function t:name()`, per local table
  std::unordered_map<const Local*, std::vector<std::pair<std::string_view, const Function*>>> defined;

 protected:
  void on_stat(const Stat* s, int depth) override;
  void on_expr(const Expr* e) override;
  void on_function(const Function* f) override;

 private:
  void target(const Expr* t);
  void type_one(const Type* t);
};

}  // namespace game::luau
