// The document layout pass: the flex tree kept in step with the UI children
// (white-space runs left out), text leaves measured, and the final lines
// built at the computed sizes.
#include <vector>

#include "renderer/renderer.h"
#include "ui/ui_node.h"
#include "ui/ui_text_leaf.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// Text on a node that also has UI children does not make it a leaf, while an input is one even
// when empty.
bool is_text_leaf(UINode& n) {
  bool has_children = false;
  for (const auto& c : n.children()) has_children = has_children || dynamic_cast<UINode*>(c.get()) != nullptr;
  return !has_children && (!n.text.empty() || dynamic_cast<UIInput*>(&n) != nullptr);
}

// Prepares the flex tree from the top down, before any sizes are computed. A node sets skip_layout
// on its children before recursing, so each child finds its own flag already decided.
void calculate_layout(UINode& node) {
  node.layout_offset = {0, 0};
  node.grid_hidden = 0;
  if (node.skip_layout) {
    node.layout_override = {0, 0, 0, 0};
    node.has_layout_override = 1;
    node.inline_root = nullptr;
    node.text_lines.clear();
    node.text_lines_valid = 0;
    return;
  }
  node.has_layout_override = 0;
  node.inline_root = nullptr;
  size_t index = 0;
  for (const auto& c : node.children()) {
    auto* child = dynamic_cast<UINode*>(c.get());
    if (child == nullptr) continue;
    child->skip_layout = child->is_collapsible_whitespace() ? 1 : 0;
    if (!child->flex_node || !node.flex_node) continue;
    if (child->skip_layout) {
      // Detached so that white space takes no room; it is inserted again once its text is no
      // longer blank.
      if (child->flex_node->parent() == node.flex_node.get()) node.flex_node->remove_child(child->flex_node.get());
      continue;
    }
    // `index` counts only children that take part in layout, attached ones included, so a newcomer
    // lands in its place among them.
    if (child->flex_node->parent() == nullptr) node.flex_node->insert_child(child->flex_node.get(), index);
    ++index;
  }
  if (node.flex_node) {
    if (is_text_leaf(node)) {
      node.flex_node->set_context(&node);
      if (!node.flex_node->has_measure_func()) node.flex_node->set_measure_func(&measure_text_leaf);
      const std::string& shown = node.display_text();
      // The flex tree cannot see text or font changes, so the leaf is marked dirty when one of
      // these keys differs; otherwise an earlier measurement could be reused.
      if (shown != node.measure_key_text || node.font_size != node.measure_font_size ||
          node.line_height != node.measure_line_height) {
        node.measure_key_text = shown;
        node.measure_font_size = node.font_size;
        node.measure_line_height = node.line_height;
        node.text_lines_valid = 0;
        node.flex_node->mark_dirty();
      }
    } else if (node.flex_node->has_measure_func()) {
      // The node stopped being a leaf. Resetting the keys, with -1 as a size no font has, forces a
      // new measurement if it becomes one again.
      node.flex_node->set_measure_func(nullptr);
      node.text_lines.clear();
      node.text_lines_valid = 0;
      node.measure_key_text.clear();
      node.measure_font_size = -1;
      node.measure_line_height = -1;
    }
  }
  for (const auto& c : node.children())
    if (auto* child = dynamic_cast<UINode*>(c.get())) calculate_layout(*child);
}

// Flex may have last measured a leaf under other constraints than its final size, so the lines are
// built once more at the exact one. A width of 200 with 8 padding and 1 border on each side leaves
// 182; a negative result becomes 0.
void read_back_layout(UINode& node) {
  if (node.skip_layout || node.grid_hidden) return;
  if (node.flex_node && node.flex_node->has_measure_func() && node.flex_node->child_count() == 0) {
    const flex::Layout& l = node.flex_node->layout();
    const float inner = l.width - l.padding[0] - l.padding[2] - l.border[0] - l.border[2];
    measure_text_leaf(node.flex_node.get(), inner > 0 ? inner : 0, flex::MeasureMode::Exactly, l.height,
                      flex::MeasureMode::Exactly);
  }
  for (const auto& c : node.children())
    if (auto* child = dynamic_cast<UINode*>(c.get())) read_back_layout(*child);
}

}  // namespace

// Only anonymous text nodes qualify, and an empty one counts as white space.
bool UINode::is_collapsible_whitespace() const {
  if (find_attribute("__inline_anonymous") == nullptr) return false;
  for (char c : display_text())
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  return true;
}

Vec2 UIRoot::update_layout(Renderer& renderer) {
  apply_pending_changes();
  const Vec2 size = renderer.layer_logical_size(canvas_layer);
  // Written as a negation so that NaN is refused as well. needs_update stays set, so layout runs
  // once a usable size arrives.
  if (!(size.x > 0) || !(size.y > 0)) return size;
  if (size.x != viewport_size.x || size.y != viewport_size.y) {
    viewport_size = size;
    needs_update = 1;
  }
  if (!needs_update) return size;
  // Cleared before the layout, so a request raised during it survives for the next call.
  needs_update = 0;
  layout(renderer, size.x, size.y);
  return size;
}

// The renderer must be current during both the flex calculation and the read-back, as both measure
// text. The previous one is put back afterwards.
void UIRoot::layout(Renderer& renderer, float width, float height) {
  calculate_layout(*this);
  Renderer* previous = current_text_renderer();
  set_current_text_renderer(&renderer);
  if (flex_node) flex_node->calculate_layout(width, height);
  read_back_layout(*this);
  set_current_text_renderer(previous);
}

}  // namespace game
