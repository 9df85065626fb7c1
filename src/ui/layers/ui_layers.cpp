/*
 * Keeps the screens, modals and toasts of each scene tree in lists of node ids, and opens, closes
 * and expires the roots behind them. Opening prunes the list, spawns a root, applies the props and
 * then records its id. Closing removes the entry first; the root is released at once or, for a
 * modal with a transition, by update_enter_animations when its leave time runs out. Screens take z
 * values from 50 and modals from 100, each by its place in the list. The maps are keyed by tree
 * address, so a tree's entries must be forgotten when it is torn down.
 */
#include "ui/layers/ui_layers.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "scene/scene_tree.h"

namespace game {

namespace {

// Adding another tree may rehash the map but leaves references to existing values valid; erasing a
// tree's own entry ends them.
template <class T>
using TreeMap = std::unordered_map<const SceneTree*, T>;

// Function-local statics: built on first use, gone at process exit. The
// script host's teardown step forgets a tree's entries; the scene tree's own
// teardown listener does too, so a tree without scripts leaves nothing for a
// later tree at the same address.
void listen_for_teardown() {
  // The lambda runs on the first call only, so the three registries share a single listener
  // however often they are used.
  static const bool added = [] {
    SceneTree::add_teardown_listener([](SceneTree& tree) { forget_ui_layer_state(tree); });
    return true;
  }();
  (void)added;
}
TreeMap<UILayers>& ui_layers_registry() {
  static TreeMap<UILayers> map;
  listen_for_teardown();
  return map;
}
// Holds the screen stacks, last entry on top.
TreeMap<std::vector<ScreenEntry>>& ui_layer_handle_registry() {
  static TreeMap<std::vector<ScreenEntry>> map;
  listen_for_teardown();
  return map;
}
TreeMap<std::vector<ToastEntry>>& ui_toast_registry() {
  static TreeMap<std::vector<ToastEntry>> map;
  listen_for_teardown();
  return map;
}

// One hook for the whole process: setting another replaces it, and null turns the notice off.
ModalPrunedHook g_modal_pruned = nullptr;

// Null when the id is unknown, the node is not a UINode, or it is not a UI root. The static_cast
// relies on the is_ui_root check before it.
UIRoot* root_of(SceneTree& tree, uint64_t id) {
  Node* node = tree.find_node(id);
  auto* ui = dynamic_cast<UINode*>(node);
  return ui && ui->is_ui_root() ? static_cast<UIRoot*>(ui) : nullptr;
}

// Restyles the whole subtree, since a class on the root can also change which rules match its
// descendants.
void append_class_and_restyle(UINode& root, const char* name) {
  add_class_name(root, name);
  root.restyle_subtree();
}

}  // namespace

UILayers& ui_layers_of_tree(SceneTree& tree) { return ui_layers_registry()[&tree]; }
std::vector<ScreenEntry>& ui_screen_stack_of_tree(SceneTree& tree) { return ui_layer_handle_registry()[&tree]; }
std::vector<ToastEntry>& ui_toast_list_of_tree(SceneTree& tree) { return ui_toast_registry()[&tree]; }

// References taken earlier from the three accessors dangle after this; the next access creates an
// empty list again.
void forget_ui_layer_state(SceneTree& tree) {
  ui_layer_handle_registry().erase(&tree);
  ui_layers_registry().erase(&tree);
  ui_toast_registry().erase(&tree);
}

void set_modal_pruned_hook(ModalPrunedHook hook) { g_modal_pruned = hook; }

void release_layer_root(SceneTree& tree, Node* root) {
  if (!root) return;
  if (root->is_inside_tree()) {
    tree.queue_free(root);
  } else {
    // Roots are added to the tree through its deferred add, so one closed soon after it was opened
    // may still be waiting in that queue.
    tree.cancel_deferred_add(root);
  }
}

// ---- class lists and props -------------------------------------------------------

namespace {
// The class list is the source and the attribute is rebuilt from it, so "a" and "b" give "a b" and
// an empty list gives an empty attribute.
void write_class_attribute(UINode& node) {
  std::string joined;
  for (const std::string& c : node.classes) {
    if (!joined.empty()) joined += ' ';
    joined += c;
  }
  node.attributes["class"] = joined;
}
}  // namespace

void add_class_name(UINode& node, const std::string& name) {
  // A name already present leaves both the list and the attribute untouched, so this function adds
  // no duplicates.
  if (std::find(node.classes.begin(), node.classes.end(), name) != node.classes.end()) return;
  node.classes.push_back(name);
  write_class_attribute(node);
}

void remove_class_name(UINode& node, const std::string& name) {
  // Takes out the first match only. The attribute is rewritten even when the name was not found.
  auto it = std::find(node.classes.begin(), node.classes.end(), name);
  if (it != node.classes.end()) node.classes.erase(it);
  write_class_attribute(node);
}

// The text " a  b " yields "a" and "b". The casts to unsigned char are needed because isspace is
// undefined for negative char values.
void parse_class_list(const std::string& value, std::vector<std::string>& out) {
  out.clear();
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    const size_t start = i;
    while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    // After trailing white space start equals the end of the text, and this test keeps an empty
    // name out.
    if (i > start) out.push_back(value.substr(start, i - start));
  }
}

void apply_layer_props(UIRoot& root, const UiLayerProps& props) {
  bool restyle = false;
  for (const auto& [key, value] : props) {
    root.attributes[key] = value;
    // The list has to follow the attribute, because later class edits rebuild the attribute from
    // the list. With "card" parsed here, adding "is-entering" gives "card is-entering"; otherwise
    // "card" would be lost.
    if (key == "class") parse_class_list(value, root.classes);
    if (key == "class" || key == "style") restyle = true;
  }
  if (restyle) root.restyle();
}

// ---- pruning -----------------------------------------------------------------------

void UILayers::prune_modals(SceneTree& tree) {
  UILayers& layers = ui_layers_of_tree(tree);
  const size_t before = layers.modals.size();
  // Ids are collected during the erase and reported after it, so a hook that opens or closes
  // modals does not change the list while it is being compacted.
  std::vector<uint64_t> dropped;
  std::erase_if(layers.modals, [&](const UiLayerRequest& e) {
    if (tree.find_node(e.node_id)) return false;
    dropped.push_back(e.node_id);
    return true;
  });
  if (layers.modals.size() != before) renumber_modals(tree);
  // The callback of a vanished modal would otherwise stay referenced.
  if (g_modal_pruned) {
    for (uint64_t id : dropped) g_modal_pruned(tree, id);
  }
}

void UILayers::prune_screens(SceneTree& tree) {
  // Unlike modals, the screens that remain keep their z values.
  std::erase_if(ui_screen_stack_of_tree(tree), [&](const ScreenEntry& e) { return !tree.find_node(e.node_id); });
}

void UILayers::prune_toasts(SceneTree& tree) {
  std::erase_if(ui_toast_list_of_tree(tree), [&](const ToastEntry& e) { return !tree.find_node(e.node_id); });
}

// Closes the gaps left by removed entries: modals at 100 and 102 become 100 and 101, so the next
// one, opened at 100 plus the count, lands above them.
void UILayers::renumber_modals(SceneTree& tree) {
  UILayers& layers = ui_layers_of_tree(tree);
  for (size_t i = 0; i < layers.modals.size(); ++i) {
    if (UIRoot* root = root_of(tree, layers.modals[i].node_id)) root->z_index = 100 + static_cast<int32_t>(i);
  }
}

// ---- modals ------------------------------------------------------------------------

UIRoot* UILayers::open_modal(UiLayerSpawner& spawner, SceneTree& tree, const std::string& path,
                             const UiLayerProps& props, const ModalOptions& options) {
  prune_modals(tree);
  UILayers& layers = ui_layers_of_tree(tree);
  // Only the top modal is compared, so the same path further down opens again. The existing root
  // is returned without applying the new props.
  if (!options.allow_duplicate && !layers.modals.empty() && layers.modals.back().path == path) {
    return root_of(tree, layers.modals.back().node_id);
  }
  const size_t n = layers.modals.size();
  UiLayerSpawn spawn;
  // With two modals open, the new one is modal_3 at z 102.
  spawn.name = "modal_" + std::to_string(n + 1);
  spawn.html_path = path;
  spawn.kind = UILayerKind::Modal;
  spawn.z_index = 100 + static_cast<int32_t>(n);
  UIRoot* root = spawner.spawn_layer_root(tree, spawn);
  if (!root) return nullptr;
  // Props go first: a "class" prop replaces the whole class list and would wipe out "is-entering"
  // if that were added earlier.
  apply_layer_props(*root, props);
  // The spawn may have opened layers of its own: take the list afresh.
  UILayers& now = ui_layers_of_tree(tree);
  if (options.transition != "none") {
    append_class_and_restyle(*root, "is-entering");
    // The class lasts two UI ticks: the first lowers the counter from 2 to 1, the second to 0 and
    // removes it. The -1 means no leave is running.
    now.animations.push_back({root->node_id(), 2, -1});
  }
  now.modals.push_back({root->node_id(), path, options});
  return root;
}

float UILayers::leave_time(const ModalOptions& options) {
  // An explicit 0 counts as set. With a transition such as "fade" the root then goes at the next
  // UI tick, whereas "none" releases it inside close_layer.
  if (options.exit_duration_s >= 0) return options.exit_duration_s;
  if (options.transition == "none") return 0;
  if (options.transition == "fade") return 0.22f;
  return 0.28f;
}

// The index refers to the list as it stands, so callers prune before they work it out. An index
// past the end returns closed as false with only the reason filled in.
UiLayerCloseResult UILayers::close_layer(SceneTree& tree, size_t index, const std::string& reason) {
  UiLayerCloseResult result;
  UILayers& layers = ui_layers_of_tree(tree);
  if (index >= layers.modals.size()) {
    result.reason = reason;
    return result;
  }
  // A copy, because the erase below destroys the entry. Once erased, a modal that is still leaving
  // is no longer the current one and cannot be closed twice.
  const UiLayerRequest entry = layers.modals[index];
  layers.modals.erase(layers.modals.begin() + static_cast<std::ptrdiff_t>(index));
  result.modal_id = entry.node_id;
  result.path = entry.path;
  result.options = entry.options;
  result.reason = reason;
  UIRoot* root = root_of(tree, entry.node_id);
  if (root) {
    if (entry.options.transition == "none" || !root->is_inside_tree()) {
      release_layer_root(tree, root);
    } else {
      append_class_and_restyle(*root, "is-leaving");
      const float leave = leave_time(entry.options);
      // A modal closed during its first ticks still has an enter entry. Reusing it keeps one entry
      // per node, so a single timer releases the root.
      auto it = std::find_if(layers.animations.begin(), layers.animations.end(),
                             [&](const LayerAnimation& a) { return a.node_id == entry.node_id; });
      if (it != layers.animations.end()) {
        it->leave_remaining = leave;
        it->enter_frames = -1;
      } else {
        layers.animations.push_back({entry.node_id, -1, leave});
      }
    }
    result.closed = true;
  }
  renumber_modals(tree);
  return result;
}

UiLayerCloseResult UILayers::close_modal(SceneTree& tree, uint64_t modal_id, const std::string& reason) {
  prune_modals(tree);
  const auto& modals = ui_layers_of_tree(tree).modals;
  for (size_t i = 0; i < modals.size(); ++i) {
    // Returns straight away, since close_layer erases from the very list this loop walks.
    if (modals[i].node_id == modal_id) return close_layer(tree, i, reason);
  }
  UiLayerCloseResult result;
  result.modal_id = modal_id;
  result.reason = reason;
  return result;
}

UiLayerCloseResult UILayers::close_top_modal(SceneTree& tree, const std::string& reason) {
  prune_modals(tree);
  const size_t n = ui_layers_of_tree(tree).modals.size();
  // Without this check n - 1 would wrap around to the largest size_t.
  if (n == 0) {
    UiLayerCloseResult result;
    result.reason = reason;
    return result;
  }
  return close_layer(tree, n - 1, reason);
}

ModalOptions UILayers::find_modal(SceneTree& tree, uint64_t modal_id) {
  prune_modals(tree);
  for (const UiLayerRequest& e : ui_layers_of_tree(tree).modals) {
    if (e.node_id == modal_id) return e.options;
  }
  return {};
}

// A modal playing its leave transition has already left the list, so the one beneath it is
// reported.
UIRoot* UILayers::current_modal(SceneTree& tree) {
  prune_modals(tree);
  const auto& modals = ui_layers_of_tree(tree).modals;
  return modals.empty() ? nullptr : root_of(tree, modals.back().node_id);
}

// ---- screens -----------------------------------------------------------------------

UIRoot* UILayers::push_screen(UiLayerSpawner& spawner, SceneTree& tree, const std::string& path,
                              const UiLayerProps& props, const ScreenOptions& options) {
  prune_screens(tree);
  auto& stack = ui_screen_stack_of_tree(tree);
  // As with modals, only the top entry is compared, and a match ignores the new props.
  if (!options.allow_duplicate && !stack.empty() && stack.back().path == path) {
    return root_of(tree, stack.back().node_id);
  }
  // With two screens stacked, the new one is screen_3 at z 52.
  const size_t n = stack.size();
  UiLayerSpawn spawn;
  spawn.name = "screen_" + std::to_string(n + 1);
  spawn.html_path = path;
  spawn.kind = UILayerKind::Screen;
  spawn.z_index = 50 + static_cast<int32_t>(n);
  spawn.pass_through_scene_input = options.pass_through_scene_input;
  UIRoot* root = spawner.spawn_layer_root(tree, spawn);
  if (!root) return nullptr;
  apply_layer_props(*root, props);
  // Recorded after the spawn, so a failed spawn leaves the stack as it was.
  ui_screen_stack_of_tree(tree).push_back({root->node_id(), path});
  return root;
}

// True when a root was released, false once the stack is empty. Each true result shortens the
// stack, which is what ends the loop in replace_screen.
bool UILayers::pop_screen(SceneTree& tree) {
  prune_screens(tree);
  auto& stack = ui_screen_stack_of_tree(tree);
  while (!stack.empty()) {
    const ScreenEntry top = stack.back();
    stack.pop_back();
    if (Node* node = tree.find_node(top.node_id)) {
      release_layer_root(tree, node);
      return true;
    }
  }
  return false;
}

bool UILayers::replace_screen(UiLayerSpawner& spawner, SceneTree& tree, const std::string& path,
                              const UiLayerProps& props, const ScreenOptions& options) {
  // Every screen goes, not only the top one; the new screen then starts a
  // fresh stack (screen_1, z 50) and a failed spawn leaves none.
  while (pop_screen(tree)) {
  }
  // The stack is empty by now, so the duplicate check cannot match and even the path that was just
  // showing is spawned anew.
  return push_screen(spawner, tree, path, props, options) != nullptr;
}

UIRoot* UILayers::top_screen_root(SceneTree& tree) {
  prune_screens(tree);
  const auto& stack = ui_screen_stack_of_tree(tree);
  return stack.empty() ? nullptr : root_of(tree, stack.back().node_id);
}

// ---- per-frame updates ---------------------------------------------------------------

void UILayers::update_enter_animations(SceneTree& tree, float dt) {
  // A release frees nothing synchronously (queue_free, or a root that was
  // never attached and has no animation entry), so the list stays put.
  UILayers& layers = ui_layers_of_tree(tree);
  for (LayerAnimation& a : layers.animations) {
    auto* ui = dynamic_cast<UINode*>(tree.find_node(a.node_id));
    // The node is gone: both counters are cleared and the sweep after the loop drops the entry, so
    // nothing is erased during iteration.
    if (!ui) {
      a.enter_frames = -1;
      a.leave_remaining = -1;
      continue;
    }
    if (a.enter_frames > 0) {
      --a.enter_frames;
      if (a.enter_frames == 0 && ui->is_inside_tree()) {
        remove_class_name(*ui, "is-entering");
        ui->restyle_subtree();
      }
    }
    // A leave of 0.28 s at 0.1 s per tick goes to 0.18, 0.08 and then below zero, releasing the
    // root on the third tick.
    if (a.leave_remaining >= 0) {
      a.leave_remaining -= dt;
      if (a.leave_remaining <= 0) {
        release_layer_root(tree, ui);
        // Needed when the countdown ends at exactly 0, which would pass the test above again and
        // release the root twice.
        a.leave_remaining = -1;
      }
    }
  }
  UILayers& now = ui_layers_of_tree(tree);
  // An entry stays while either counter is running.
  std::erase_if(now.animations, [](const LayerAnimation& a) { return a.enter_frames <= 0 && a.leave_remaining < 0; });
}

void UILayers::update_toast_timers(SceneTree& tree, float dt) {
  auto& toasts = ui_toast_list_of_tree(tree);
  for (size_t i = 0; i < toasts.size();) {
    Node* node = tree.find_node(toasts[i].node_id);
    if (!node) {
      toasts.erase(toasts.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // A negative dt counts as 0, so it cannot lengthen a toast's life.
    toasts[i].remaining -= std::max(dt, 0.0f);
    if (toasts[i].remaining <= 0) {
      release_layer_root(tree, node);
      // The next toast moves into slot i, so the index is not advanced.
      toasts.erase(toasts.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

}  // namespace game
