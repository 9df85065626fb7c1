#include "script/api/ui_node_lookup.h"

#include "scene/scene_tree.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "scene3d/boards/raycast_hitbox_3d.h"
#include "script/api/engine_module.h"
#include "script/host/script_refs.h"
#include "ui/ui_widgets.h"

namespace game {

namespace {

void collect_refs(Node* node, Node* start, std::vector<std::pair<std::string, Node*>>& out) {
  if (auto* ui = dynamic_cast<UINode*>(node)) {
    const std::string* ref = ui->find_attribute("data-ref");
    if (ref && !ref->empty()) {
      bool known = false;
      for (const auto& entry : out) known = known || entry.first == *ref;
      if (!known) out.emplace_back(*ref, node);
    }
    if (node != start) {
      const std::string* component = ui->find_attribute("__component_root");
      if (component && *component == "1") return;
    }
  }
  for (const auto& child : node->children()) collect_refs(child.get(), start, out);
}

Node* find_in_subtree(Node* node, const std::string& id) {
  if (auto* ui = dynamic_cast<UINode*>(node)) {
    const std::string* own = ui->find_attribute("id");
    if (own && *own == id) return node;
  }
  for (const auto& child : node->children()) {
    if (Node* found = find_in_subtree(child.get(), id)) return found;
  }
  return nullptr;
}

}  // namespace

UINode* find_ui_node_by_id(Node* node, std::string_view id) {
  auto* ui = dynamic_cast<UINode*>(node);
  if (!ui) return nullptr;
  const std::string* own = ui->find_attribute("id");
  if (own && *own == id) return ui;
  for (const auto& child : node->children()) {
    if (UINode* found = find_ui_node_by_id(child.get(), id)) return found;
  }
  return nullptr;
}

std::vector<std::pair<std::string, Node*>> collect_ui_data_refs(Node* start) {
  std::vector<std::pair<std::string, Node*>> out;
  if (start) collect_refs(start, start, out);
  return out;
}

const char* ui_node_type_name(Node* node) {
  // The 3D classes the host's own list cannot see (it stands below them).
  if (dynamic_cast<RaycastHitbox3D*>(node)) return "RaycastHitbox3D";
  if (dynamic_cast<NavigationRegion3D*>(node)) return "NavigationRegion3D";
  if (dynamic_cast<NavigationAgent3D*>(node)) return "NavigationAgent3D";
  // Derived classes first, so the first match is the most specific.
  if (!dynamic_cast<UINode*>(node)) return nullptr;
  if (dynamic_cast<UIScrollView*>(node)) return "UIScrollView";
  if (dynamic_cast<UIPanel*>(node)) return "UIPanel";
  if (dynamic_cast<UIRoot*>(node)) return "UIRoot";
  if (dynamic_cast<UIText*>(node)) return "UIText";
  if (dynamic_cast<UIButton*>(node)) return "UIButton";
  if (dynamic_cast<UIInput*>(node)) return "UIInput";
  if (dynamic_cast<UICheckbox*>(node)) return "UICheckbox";
  if (dynamic_cast<UIImage*>(node)) return "UIImage";
  if (dynamic_cast<UISlider*>(node)) return "UISlider";
  return "UINode";
}

bool ui_node_is_of_type(Node* node, const std::string& class_name) {
  if (!node) return false;
  if (class_name == "UIScrollView") return dynamic_cast<UIScrollView*>(node) != nullptr;
  if (class_name == "UIPanel") return dynamic_cast<UIPanel*>(node) != nullptr;
  if (class_name == "UIRoot") return dynamic_cast<UIRoot*>(node) != nullptr;
  if (class_name == "UIText") return dynamic_cast<UIText*>(node) != nullptr;
  if (class_name == "UIButton") return dynamic_cast<UIButton*>(node) != nullptr;
  if (class_name == "UIInput") return dynamic_cast<UIInput*>(node) != nullptr;
  if (class_name == "UICheckbox") return dynamic_cast<UICheckbox*>(node) != nullptr;
  if (class_name == "UIImage") return dynamic_cast<UIImage*>(node) != nullptr;
  if (class_name == "UISlider") return dynamic_cast<UISlider*>(node) != nullptr;
  if (class_name == "UINode") return dynamic_cast<UINode*>(node) != nullptr;
  return node_is_of_type(node, class_name);
}

Node* find_ui_in_tree(SceneTree& tree, const std::string& id) {
  auto& cache = tree.find_ui_cache();
  if (auto it = cache.find(id); it != cache.end()) {
    const SceneTree::FindUiEntry entry = it->second;
    if (entry.node_id != 0) {
      // A hit stands while the node lives in this tree and still has the id;
      // a node taken out of the tree is not found by a fresh search either.
      Node* node = tree.find_node(entry.node_id);
      auto* ui = dynamic_cast<UINode*>(node);
      const std::string* own = ui ? ui->find_attribute("id") : nullptr;
      if (own && *own == id && node->tree() == &tree) return node;
    } else if (entry.generation == tree.structure_generation()) {
      return nullptr;
    }
  }
  Node* root = tree.root();
  Node* found = root ? find_in_subtree(root, id) : nullptr;
  if (cache.size() >= kFindUiCacheLimit) cache.clear();
  cache[id] = SceneTree::FindUiEntry{found ? tree.ensure_node_id(found) : 0, tree.structure_generation()};
  return found;
}

void forget_find_ui_ids(SceneTree& tree, const std::string* old_id, const std::string& new_id) {
  auto& cache = tree.find_ui_cache();
  if (old_id) cache.erase(*old_id);
  cache.erase(new_id);
}

void install_ui_node_lookups() {
  set_node_type_namer(ui_node_type_name);
  set_ui_data_ref_collector(collect_ui_data_refs);
  set_find_ui_lookup(find_ui_in_tree);
}

}  // namespace game
