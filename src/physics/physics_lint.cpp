#include "physics/physics_lint.h"

#include <utility>

namespace game {
namespace {

PhysicsLayerLint& installed_lint() {
  static PhysicsLayerLint lint;
  return lint;
}

}  // namespace

void set_physics_layer_lint(PhysicsLayerLint lint) { installed_lint() = std::move(lint); }

std::vector<nlohmann::json> run_physics_layer_lint(const Node* root) {
  const PhysicsLayerLint& lint = installed_lint();
  if (!lint || root == nullptr) return {};
  return lint(*root);
}

}  // namespace game
