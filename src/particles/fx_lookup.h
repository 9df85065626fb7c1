#pragma once
// The effect lookup behind FxService:Play: an fx id is a scene node name, and
// what plays is every particle emitter in that node's subtree.
#include <cstdint>
#include <string>
#include <vector>

namespace game {

class Node;
class Particles2D;
class Particles3D;

struct FxNodes {
  int32_t matches = 0;  // nodes of the tree with that name
  std::vector<Particles2D*> particles_2d;  // in the first match's subtree, pre-order
  std::vector<Particles3D*> particles_3d;  // the same for the 3D emitters
};

// Pre-order from root: every node named `name` counts one match; the first
// match's whole subtree (itself included) is scanned for emitters. An empty
// name matches nothing.
FxNodes collect_named_fx_nodes(Node* root, const std::string& name);

}  // namespace game
