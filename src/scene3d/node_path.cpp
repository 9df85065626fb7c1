/*
 * Climbs the parent links collecting names, then joins them in reverse; the parentless root adds
 * no name.
 */
#include "scene3d/node_path.h"

#include <vector>

#include "scene/node.h"

namespace game {

std::string node_path_from_root(const Node& node) {
  std::vector<const std::string*> names;
  for (const Node* n = &node; n && n->parent() != nullptr; n = n->parent()) names.push_back(&n->name());
  std::string path;
  for (size_t i = names.size(); i-- > 0;) path += "/" + *names[i];
  return path.empty() ? "/" : path;
}

}  // namespace game
