/*
 * Compares pairs of collected objects for a mask that sees the other's layer without being seen
 * back, groups the finds by configuration and turns each group into one JSON warning with a
 * suggested mask. The pair scan depends only on its input. The callback kept here is separate: it
 * must be installed before a run over a scene root returns anything.
 */
#include "physics/physics_lint.h"

#include <map>
#include <tuple>
#include <utility>

namespace game {
namespace {

// A function-local static is built on first use, so an install during another file's static
// initialisation still finds a live object.
PhysicsLayerLint& installed_lint() {
  static PhysicsLayerLint lint;
  return lint;
}

using GroupKey = std::tuple<std::string, uint32_t, uint32_t, std::string, uint32_t, uint32_t>;

// `first` is the side that sees. With layers 1 and 2 and masks 3 and 2, seen is 2 and missing is
// 1, so the fix offers mask 3 on second, or mask 1 on first to part them.
nlohmann::json one_sided_warning(const LintPhysicsObject& first, const LintPhysicsObject& second, size_t pairs) {
  const uint32_t seen = second.layer & first.mask;
  const uint32_t missing = first.layer & ~second.mask;
  std::string message = describe_lint_object(first) + " and " + describe_lint_object(second) +
                        " never touch: the first's collision_mask has the second's layer bit " + layer_bit_list(seen) +
                        ", but the second's collision_mask lacks the first's layer bit " + layer_bit_list(missing) +
                        ". Tavric collides (and overlaps) a pair only when BOTH masks see the other's layer (Godot: "
                        "either one)";
  if (pairs > 1) message += "; " + std::to_string(pairs - 1) + " more pair(s) with the same layers / masks";
  const std::string fix = "\"collision_mask\": " + std::to_string(second.mask | missing) + " on " + second.path +
                          " (now " + std::to_string(second.mask) + ": add bit " + layer_bit_list(missing) +
                          "); if they should pass through each other, \"collision_mask\": " +
                          std::to_string(first.mask & ~seen) + " on " + first.path + " (drop bit " +
                          layer_bit_list(seen) + ") (docs/3d-general.md\u300cPHYS\u300d, help/3d.md \u00a75.1)";
  return nlohmann::json{{"code", "physics3d.layer_mask.one_sided"},
                        {"severity", "warning"},
                        {"node", second.path},
                        {"nodes", nlohmann::json::array({first.path, second.path})},
                        {"message", message},
                        {"fix", fix}};
}

}  // namespace

// Bits are tested from 0 but printed from 1, so 5 gives "1, 3".
std::string layer_bit_list(uint32_t bits) {
  std::string out;
  for (int bit = 0; bit < 32; ++bit) {
    if ((bits & (1u << bit)) == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(bit + 1);
  }
  return out.empty() ? "none" : out;
}

std::string describe_lint_object(const LintPhysicsObject& o) {
  return o.type + " " + o.path + " (collision_layer " + std::to_string(o.layer) + ", collision_mask " +
         std::to_string(o.mask) + ")";
}

std::vector<nlohmann::json> lint_physics_layers(const std::vector<LintPhysicsObject>& objects) {
  // Per configuration: its first pair and how many pairs share it. The map's
  // order is the report's (type names byte-wise, numbers unsigned).
  struct Group {
    size_t first = 0;
    size_t second = 0;
    size_t pairs = 0;
  };
  std::map<GroupKey, Group> groups;
  for (size_t i = 0; i < objects.size(); ++i) {
    for (size_t j = i + 1; j < objects.size(); ++j) {
      const LintPhysicsObject& a = objects[i];
      const LintPhysicsObject& b = objects[j];
      if (a.kind == LintPhysicsObject::StaticLike && b.kind == LintPhysicsObject::StaticLike) continue;
      const bool a_sees = (a.mask & b.layer) != 0;
      const bool b_sees = (b.mask & a.layer) != 0;
      // Equal answers are consistent: both see and the pair collides, or neither does.
      if (a_sees == b_sees) continue;
      // The kind test below uses the enum order, so a Moving object that sees a StaticLike one is
      // reported, while a StaticLike one that sees a Moving one is dropped.
      const size_t first = a_sees ? i : j;
      const size_t second = a_sees ? j : i;
      // Only the side that moves (or overlaps) can be expected to need the other.
      if (objects[first].kind < objects[second].kind) continue;
      const LintPhysicsObject& f = objects[first];
      const LintPhysicsObject& s = objects[second];
      Group& g = groups[GroupKey{f.type, f.layer, f.mask, s.type, s.layer, s.mask}];
      // Later pairs of the same configuration are only counted; the warning names the first.
      if (g.pairs++ == 0) {
        g.first = first;
        g.second = second;
      }
    }
  }
  std::vector<nlohmann::json> out;
  out.reserve(groups.size());
  for (const auto& [key, g] : groups) out.push_back(one_sided_warning(objects[g.first], objects[g.second], g.pairs));
  return out;
}

void set_physics_layer_lint(PhysicsLayerLint lint) { installed_lint() = std::move(lint); }

std::vector<nlohmann::json> run_physics_layer_lint(const Node* root) {
  const PhysicsLayerLint& lint = installed_lint();
  if (!lint || root == nullptr) return {};
  return lint(*root);
}

}  // namespace game
