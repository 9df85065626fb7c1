/*
 * Walks a scene tree depth first, filling one FxNodes passed down the recursion with the name
 * count and the first match's emitters.
 */
#include "particles/fx_lookup.h"

#include "scene/node.h"
#include "particles/particles_2d.h"
#include "particles/particles_3d.h"

namespace game {

namespace {

void collect_emitters(Node* node, FxNodes& out) {
  if (auto* p = dynamic_cast<Particles2D*>(node)) out.particles_2d.push_back(p);
  if (auto* p = dynamic_cast<Particles3D*>(node)) out.particles_3d.push_back(p);
  for (const auto& child : node->children()) collect_emitters(child.get(), out);
}

void find_matches(Node* node, const std::string& name, FxNodes& out) {
  // The old count is 0 just once, so a second node of that name raises matches to 2 but adds no
  // emitters.
  if (node->name() == name && out.matches++ == 0) collect_emitters(node, out);
  for (const auto& child : node->children()) find_matches(child.get(), name, out);
}

}  // namespace

FxNodes collect_named_fx_nodes(Node* root, const std::string& name) {
  FxNodes out;
  if (root && !name.empty()) find_matches(root, name, out);
  return out;
}

}  // namespace game
