// Toasts: the built-in toast document, opening a toast, and the per-frame
// UI tick of a tree.
#include "scene/scene_tree.h"
#include "ui/animation/ui_animation.h"
#include "ui/layers/ui_layers.h"
#include "ui/animation/ui_transition.h"

namespace game {

// Entities go into a separate string, so the ampersand that starts one is not escaped a second
// time. Bytes of a multi-byte UTF-8 character match no case and pass through unchanged.
std::string UILayers::escape_html_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Any position other than "top" and "center" is placed at the bottom, while data-toast-position
// keeps the text as given, escaped because it sits inside a quoted attribute.
std::string UILayers::make_toast_document(const std::string& message, const std::string& position) {
  const char* placement = "absolute left-1/2 bottom-12 -translate-x-1/2";
  if (position == "top") {
    placement = "absolute left-1/2 top-8 -translate-x-1/2";
  } else if (position == "center") {
    placement = "absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2";
  }
  std::string html = "<body class=\"w-full h-full bg-transparent\" style=\"width: 100vw; height: 100vh\">";
  html += "<div id=\"engine_toast\" data-toast=\"1\" data-toast-position=\"" + escape_html_text(position) +
          "\" class=\"" + placement + " px-4 py-2 bg-stone-900 text-white text-sm rounded-lg\">";
  html += escape_html_text(message);
  html += "</div></body>";
  return html;
}

UIRoot* UILayers::show_toast(UiLayerSpawner& spawner, SceneTree& tree, const std::string& message,
                             const ToastOptions& options) {
  // Pruning first makes n the number of live toasts: with two of them the new one is toast_3 at z
  // 202.
  prune_toasts(tree);
  const size_t n = ui_toast_list_of_tree(tree).size();
  UiLayerSpawn spawn;
  spawn.name = "toast_" + std::to_string(n + 1);
  spawn.kind = UILayerKind::Toast;
  spawn.z_index = 200 + static_cast<int32_t>(n);
  if (!options.html.empty()) {
    spawn.html_path = options.html;
  } else {
    spawn.inline_html = make_toast_document(message, options.position);
    spawn.inline_source_path = "ui/__toast_fallback.html";
  }
  UIRoot* root = spawner.spawn_layer_root(tree, spawn);
  if (!root) return nullptr;
  // A custom document has no text built in, so it receives the message and position as attributes
  // of its root.
  if (!options.html.empty()) {
    root->attributes["message"] = message;
    root->attributes["position"] = options.position;
  }
  // A duration of zero or less falls back to 2 seconds.
  const float lifetime = options.duration > 0 ? options.duration : 2.0f;
  ui_toast_list_of_tree(tree).push_back({root->node_id(), lifetime});
  return root;
}

// Layer animations run before the event steps, so the restyle that follows the loss of
// "is-entering" is done before this tick's transition events fire.
void tick_ui_animations(SceneTree* tree, float dt) {
  if (!tree) return;
  UILayers::update_toast_timers(*tree, dt);
  UILayers::update_enter_animations(*tree, dt);
  prime_ui_roots(*tree);
  fire_transition_events(ui_transition_states(*tree), *tree, dt);
  fire_animation_events(ui_animation_states(*tree), *tree, dt);
}

}  // namespace game
