#pragma once
// game::WorldUI: a 2D node that carries a UI document as a panel in the
// world (a name plate, a sign). It owns the document's root, gives its UI
// nodes scene ids so scripts can address them, and will draw it with the
// node's transform; until that drawing lands the panel draws nothing.
#include <memory>
#include <string>
#include <vector>

#include "core/math/vec2.h"
#include "scene/nodes2d/node2d.h"

namespace game {

class UINode;
struct Transform2D;

// One UI node and its subtree drawn through the 2D transform `t`, its box
// offset by (x, y); `length_context` as in the UI drawing pass.
void draw_ui_world(Renderer& renderer, const Transform2D& t, UINode& node, float x, float y, float opacity,
                   const std::array<float, 8>& length_context);

class WorldUI : public Node2D {
 public:
  explicit WorldUI(std::string name = {});
  ~WorldUI() override;

  void enter_tree() override;
  void draw_2d(Renderer& renderer) override;

  void set_size(Vec2 size) { size_ = size; }
  void set_pivot(Vec2 pivot) { pivot_ = pivot; }
  void set_offset(Vec2 offset) { offset_ = offset; }
  void set_html_path(std::string path) { html_ = std::move(path); }
  void set_source_paths(std::vector<std::string> paths) { sources_ = std::move(paths); }
  // Takes the built root over; the old one is destroyed.
  void build_subtree(std::unique_ptr<UINode> root);

  UINode* root() const { return root_.get(); }
  const std::string& html_path() const { return html_; }
  Vec2 size() const { return size_; }
  Vec2 pivot() const { return pivot_; }

 private:
  void register_ui_ids();

  std::unique_ptr<UINode> root_;
  std::string html_;
  std::vector<std::string> sources_;
  Vec2 size_{0, 0};
  Vec2 pivot_{0.5f, 1.0f};
  Vec2 offset_{0, 0};
};

}  // namespace game
