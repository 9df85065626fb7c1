#include "luau/upvalues.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace game::luau {
namespace {

constexpr int kLuauMaxUpvalues = 200;

// A captured value: a local, or the box table of a block once boxed.
const void* slot_of(const Local* l) { return l->box_slot > 0 ? static_cast<const void*>(l->scope) : l; }

using SlotSets = std::unordered_map<const Function*, std::unordered_set<const void*>>;

SlotSets collect(const Ast& ast) {
  SlotSets sets;
  for (const Ast::Capture& c : ast.captures)
    for (const Function* f = c.user; f && f != c.local->owner; f = f->parent) sets[f].insert(slot_of(c.local));
  return sets;
}

}  // namespace

UpvaluePlan plan_upvalues(Ast& ast, int limit) {
  UpvaluePlan plan;
  // Luau's own limit, counted on the plain locals and in source order.
  {
    std::unordered_map<const Function*, std::unordered_set<const Local*>> plain;
    for (const Ast::Capture& c : ast.captures)
      for (const Function* f = c.user; f && f != c.local->owner; f = f->parent) {
        auto& set = plain[f];
        if (set.insert(c.local).second && int(set.size()) > kLuauMaxUpvalues) {
          plan.ok = false;
          plan.line = c.line;
          plan.message = "Out of upvalue registers when trying to allocate " + c.local->name + ": exceeded limit " +
                         std::to_string(kLuauMaxUpvalues);
          return plan;
        }
      }
  }
  std::unordered_map<const Block*, int> box_size;
  for (int round = 0; round < 1000; ++round) {
    SlotSets sets = collect(ast);
    const Function* worst = nullptr;
    size_t worst_size = size_t(limit);
    for (auto& [f, set] : sets)
      if (set.size() > worst_size) worst = f, worst_size = set.size();
    if (!worst) break;
    // Box the largest group of this function's captured locals that share a
    // declaring block: each group shrinks to one table.
    std::unordered_map<Block*, std::vector<Local*>> groups;
    for (const Ast::Capture& c : ast.captures) {
      if (c.local->box_slot > 0) continue;
      bool reaches = false;
      for (const Function* f = c.user; f && f != c.local->owner; f = f->parent)
        if (f == worst) reaches = true;
      if (!reaches) continue;
      auto& g = groups[c.local->scope];
      if (std::find(g.begin(), g.end(), c.local) == g.end()) g.push_back(c.local);
    }
    Block* best = nullptr;
    size_t best_gain = 0;
    for (auto& [b, g] : groups) {
      size_t gain = g.size() - (sets[worst].count(b) ? 0 : 1);
      if (!best || gain > best_gain) best = b, best_gain = gain;
    }
    if (!best || best_gain == 0) break;  // nothing left that helps; LuaJIT will report it
    // Box only as many as the function is over, the least used first: the
    // others stay plain locals, which are faster to reach.
    std::vector<Local*>& group = groups[best];
    std::unordered_map<const Local*, int> uses;
    for (const Ast::Capture& c : ast.captures) ++uses[c.local];
    std::stable_sort(group.begin(), group.end(), [&](const Local* x, const Local* y) { return uses[x] < uses[y]; });
    size_t excess = worst_size - size_t(limit);
    size_t take = std::min(group.size(), excess + (sets[worst].count(best) ? 0 : 1));
    for (size_t i = 0; i < take; ++i) group[i]->box_slot = ++box_size[best];
    best->has_box = true;
  }
  return plan;
}

}  // namespace game::luau
