#pragma once
// Screens, modals and toasts: documents stacked above a scene tree's HUD,
// each a UIRoot of its own under the tree's root node, named afterwards only
// by its node id. The per-tree lists live in process-wide maps keyed by the
// tree; every list operation first drops the entries whose roots are gone.
// The roots are spawned through UiLayerSpawner, which the scene loader
// implements (it sits above the UI). Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/layers/ui_layer_spawner.h"
#include "ui/ui_node.h"

namespace game {

class SceneTree;

struct ModalOptions {
  bool outside_click_dismiss = false;
  bool allow_duplicate = false;
  std::string transition = "none";  // "none", "fade", "fade_scale" (any other text acts as "fade_scale")
  float exit_duration_s = -1;       // negative: the transition's default
};

struct ScreenOptions {
  bool pass_through_scene_input = false;
  bool allow_duplicate = false;
};

struct ToastOptions {
  float duration = 2;
  std::string position = "bottom";
  std::string html;  // empty: the built-in toast; else the path of a document
};

struct UiLayerRequest {
  uint64_t node_id = 0;
  std::string path;  // exactly as requested
  ModalOptions options;
};

struct ScreenEntry {
  uint64_t node_id = 0;
  std::string path;
};

struct ToastEntry {
  uint64_t node_id = 0;
  float remaining = 0;
};

struct LayerAnimation {
  uint64_t node_id = 0;
  int32_t enter_frames = -1;    // UI ticks until "is-entering" goes; -1 none
  float leave_remaining = -1;   // seconds until the root is released; -1 none
};

struct UiLayerCloseResult {
  bool closed = false;
  uint64_t modal_id = 0;
  std::string path;
  std::string reason;
  ModalOptions options;
};

// Attribute name to value, applied to a new layer's root.
using UiLayerProps = std::map<std::string, std::string>;

// One tree's modal list (last = top) and layer animations.
class UILayers {
 public:
  std::vector<UiLayerRequest> modals;
  std::vector<LayerAnimation> animations;

  static UIRoot* open_modal(UiLayerSpawner& spawner, SceneTree& tree, const std::string& path,
                            const UiLayerProps& props, const ModalOptions& options);
  static UiLayerCloseResult close_modal(SceneTree& tree, uint64_t modal_id, const std::string& reason);
  static UiLayerCloseResult close_top_modal(SceneTree& tree, const std::string& reason);
  static UiLayerCloseResult close_layer(SceneTree& tree, size_t index, const std::string& reason);
  // The defaults when no open modal has the id.
  static ModalOptions find_modal(SceneTree& tree, uint64_t modal_id);
  static UIRoot* current_modal(SceneTree& tree);

  static UIRoot* push_screen(UiLayerSpawner& spawner, SceneTree& tree, const std::string& path,
                             const UiLayerProps& props, const ScreenOptions& options);
  // Pops every screen, then pushes the new one as screen_1 (z 50); false
  // when it could not be spawned, the old screens already released.
  static bool replace_screen(UiLayerSpawner& spawner, SceneTree& tree, const std::string& path,
                             const UiLayerProps& props, const ScreenOptions& options);
  static bool pop_screen(SceneTree& tree);
  static UIRoot* top_screen_root(SceneTree& tree);

  static UIRoot* show_toast(UiLayerSpawner& spawner, SceneTree& tree, const std::string& message,
                            const ToastOptions& options);
  // One line of HTML: the built-in toast showing `message` at `position`.
  static std::string make_toast_document(const std::string& message, const std::string& position);
  // Quotes, apostrophes, ampersands and angle brackets as entities; every
  // other byte copied.
  static std::string escape_html_text(const std::string& text);

  static void update_enter_animations(SceneTree& tree, float dt);
  static void update_toast_timers(SceneTree& tree, float dt);

  static void prune_modals(SceneTree& tree);
  static void prune_screens(SceneTree& tree);
  static void prune_toasts(SceneTree& tree);
  static void renumber_modals(SceneTree& tree);

  // Leave time of a closing modal: the option when 0 or more, else by the
  // transition (0 none, 0.22 s fade, 0.28 s any other).
  static float leave_time(const ModalOptions& options);
};

// The per-tree lists, each created empty on first use.
UILayers& ui_layers_of_tree(SceneTree& tree);
std::vector<ScreenEntry>& ui_screen_stack_of_tree(SceneTree& tree);
std::vector<ToastEntry>& ui_toast_list_of_tree(SceneTree& tree);
// Erases the tree's entries from the three maps.
void forget_ui_layer_state(SceneTree& tree);

// Called for every modal entry pruning drops (its root vanished without a
// close), so the owner of its callback can release it.
using ModalPrunedHook = void (*)(SceneTree& tree, uint64_t modal_id);
void set_modal_pruned_hook(ModalPrunedHook hook);

// Releases a layer root: queue_free inside the tree, else out of the
// deferred-add queue and destroyed at once.
void release_layer_root(SceneTree& tree, Node* root);

// Sets every attribute; "class" also replaces the class list; "class" or
// "style" restyles the root once after the loop.
void apply_layer_props(UIRoot& root, const UiLayerProps& props);
// Class-list edits that rewrite the "class" attribute; neither restyles.
void add_class_name(UINode& node, const std::string& name);
void remove_class_name(UINode& node, const std::string& name);
// Every maximal run of non-white-space into `out` (cleared first), in order.
void parse_class_list(const std::string& value, std::vector<std::string>& out);

// The once-per-frame UI tick of a tree, after its update: toast timers,
// layer animations, first-frame CSS animations of new roots, then CSS
// transition and animation events. Nothing for a null tree.
void tick_ui_animations(SceneTree* tree, float dt);

}  // namespace game
