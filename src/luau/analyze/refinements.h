#pragma once
// What the conditions a script tests say about its values: the values that
// cannot be nil where a condition held (or failed). Kept as a stack that a
// branch pushes onto and pops when it ends.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "luau/ast.h"

namespace game::luau {

// The name of a value a condition can narrow: a local, a global, or a field
// path from one (`a.b.c`); empty for anything else.
std::string refinement_key(const Expr* e);

class Refinements {
 public:
  size_t mark() const { return keys_.size(); }
  void reset(size_t mark) { keys_.resize(mark); }
  enum class State { None, NotNil, MaybeNil, Declared };
  // What the innermost test of the value says here: nothing, that it cannot
  // be nil, (a failed test) that it is nil or false, or (`x == nil` held)
  // that it keeps its declared type, as Luau reads it there.
  State state(const std::string& key) const;
  // Adds the values that are not nil where `cond` is `truth`: `x`,
  // `x ~= nil`, `x == nil` failing, `not`, `and`, `or`, and
  // `typeof(x) == "..."` / `type(x) == "..."`.
  void narrow(const Expr* cond, bool truth);

  // A path through a branch: the tests that held (true) or failed (false).
  using Path = std::vector<std::pair<const Expr*, bool>>;
  // Where several paths meet again: a value is not nil when it is not nil on
  // every path, nil when it is nil on every path, and unknown otherwise.
  void join(const std::vector<Path>& paths);
  // After a loop on `cond`: the values it tests are not judged.
  void forget(const Expr* cond);

 private:
  std::vector<std::string> keys_;
};

}  // namespace game::luau
