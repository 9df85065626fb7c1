#include "ui/world_ui.h"

#include <SDL2/SDL_log.h>

#include "scene/scene_tree.h"
#include "ui/ui_node.h"

namespace game {

WorldUI::WorldUI(std::string name) : Node2D(std::move(name)) {}

// Sources and html go first, then the root with its whole UI subtree.
WorldUI::~WorldUI() {
  sources_.clear();
  html_.clear();
  root_.reset();
}

void WorldUI::enter_tree() { register_ui_ids(); }

// Drawing the panel in the world comes with the UI drawing pass.
void WorldUI::draw_2d(Renderer& /*renderer*/) {}

void WorldUI::build_subtree(std::unique_ptr<UINode> root) {
  if (root.get() != root_.get()) root_ = std::move(root);
  if (root_) {
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "[world-ui] '%s' subtree built (size %.0fx%.0f, html '%s')",
                 name().c_str(), static_cast<double>(size_.x), static_cast<double>(size_.y), html_.c_str());
  }
  register_ui_ids();
}

void WorldUI::register_ui_ids() {
  SceneTree* t = tree();
  if (!t || !root_) return;
  std::vector<Node*> stack{root_.get()};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    t->ensure_node_id(n);
    const auto& kids = n->children();
    for (size_t i = kids.size(); i-- > 0;) {
      if (dynamic_cast<UINode*>(kids[i].get())) stack.push_back(kids[i].get());
    }
  }
}

}  // namespace game
