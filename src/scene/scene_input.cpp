// Input delivery: UI roots floating in the scene first, topmost first; the
// scene's nodes only when no UI root handled or blocked the event.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "scene/scene_tree.h"
#include "scene/script_instance.h"

namespace game {
namespace {

SceneTree::IsUiRootHook g_is_ui_root = nullptr;
SceneTree::LayerZHook g_layer_z = nullptr;
SceneTree::BlocksSceneInputHook g_blocks = nullptr;
SceneTree::DeliverHook g_deliver = nullptr;

struct UiRootEntry {
  Node* node;
  int32_t sequence;
  int32_t z;
};

void collect_ui_roots(Node* node, int32_t& counter, std::vector<UiRootEntry>& out) {
  const int32_t sequence = counter++;
  if (SceneTree::is_ui_root(node)) {
    out.push_back({node, sequence, g_layer_z ? g_layer_z(*node) : 0});
    return;
  }
  for (const auto& c : node->children()) collect_ui_roots(c.get(), counter, out);
}

}  // namespace

void SceneTree::set_ui_input_hooks(IsUiRootHook is_ui_root, LayerZHook layer_z, BlocksSceneInputHook blocks,
                                   DeliverHook deliver) {
  g_is_ui_root = is_ui_root;
  g_layer_z = layer_z;
  g_blocks = blocks;
  g_deliver = deliver;
}

bool SceneTree::is_ui_root(const Node* node) { return node && g_is_ui_root && g_is_ui_root(*node); }

int32_t SceneTree::ui_layer_z_index(const Node& node) { return g_layer_z ? g_layer_z(node) : 0; }

void SceneTree::dispatch_input(const SDL_Event& event) {
  Node* root = root_.get();
  std::vector<UiRootEntry> roots;
  if (is_ui_root(root)) {
    roots.push_back({root, 0, g_layer_z ? g_layer_z(*root) : 0});
  } else {
    int32_t counter = 1;
    for (const auto& c : root->children()) collect_ui_roots(c.get(), counter, roots);
  }
  std::stable_sort(roots.begin(), roots.end(), [](const UiRootEntry& a, const UiRootEntry& b) {
    return a.z != b.z ? a.z > b.z : a.sequence > b.sequence;
  });
  // A handler of one root may free that root or another one: each is
  // looked up again by id before it is touched.
  std::vector<uint64_t> ids;
  ids.reserve(roots.size());
  for (const UiRootEntry& entry : roots) ids.push_back(ensure_node_id(entry.node));
  auto still_here = [&](size_t i) { return find_node(ids[i]) == roots[i].node && roots[i].node->is_inside_tree(); };
  bool blocked = false;
  if (g_deliver) {
    for (size_t i = 0; i < roots.size(); ++i) {
      if (!still_here(i)) continue;
      if (g_deliver(*roots[i].node, event)) {
        blocked = true;
        break;
      }
      if (still_here(i) && g_blocks && g_blocks(*roots[i].node)) blocked = true;
    }
  }
  if (blocked || is_ui_root(root)) return;
  root->input(event);
  if (root->script()) root->script()->call_input(event);
  for (size_t i = 0; i < root->child_count(); ++i) root->child(i)->propagate_input(event);
}

}  // namespace game
