#include "ui/ui_node.h"

#include "ui/css/css_inherit.h"
#include "ui/style_to_layout.h"

namespace game {

const flex::Config& ui_flex_config() {
  static const flex::Config config;
  return config;
}

UINode::UINode() : Node(std::string()) {
  flex_node = std::make_unique<flex::Node>(ui_flex_config());
  flex_node->set_context(this);
}

// The flex node detaches itself from its flex parent and its children when
// destroyed; the scene children are destroyed after it by the Node part.
UINode::~UINode() = default;

const std::string* UINode::find_attribute(std::string_view name) const {
  auto it = attributes.find(std::string(name));
  return it == attributes.end() ? nullptr : &it->second;
}

UINode* UINode::parent_ui_node() const {
  for (Node* p = parent(); p; p = p->parent())
    if (auto* ui = dynamic_cast<UINode*>(p)) return ui;
  return nullptr;
}

UIRoot* find_ui_root(Node* node) {
  for (Node* n = node; n; n = n->parent()) {
    if (auto* ui = dynamic_cast<UINode*>(n); ui && ui->is_ui_root()) return static_cast<UIRoot*>(ui);
  }
  return nullptr;
}

UIRoot* UINode::ui_root() { return find_ui_root(this); }

void UINode::mark_root_dirty(Node* node) {
  if (UIRoot* root = find_ui_root(node)) root->needs_update = 1;
}

void UINode::sync_flex_style() {
  if (!flex_node) return;
  CssLengthContext ctx;  // zero viewport and insets, 16 px em and rem
  apply_style_to_flex(*flex_node, style, ctx);
}

void UINode::inherit_style_from_parent(const UINode& parent, UINode& child) {
  child.line_height_inherited = 0;
  const bool anonymous = child.find_attribute("__inline_anonymous") != nullptr;
  if (inherit_ui_style(child.style, parent.style, anonymous)) child.line_height_inherited = 1;
}

void UINode::apply_style_change(const UIStyle& /*previous*/) {}

UIRoot::UIRoot() = default;

std::vector<CssStylesheet*> UIRoot::sheet_list() {
  std::vector<CssStylesheet*> out;
  out.reserve(stylesheets.size());
  for (CssStylesheet& s : stylesheets) out.push_back(&s);
  return out;
}

}  // namespace game
