#pragma once
// game::UINode, the scene node of every element of a UI document, and
// game::UIRoot, the document's top node that owns the sheets, the theme, the
// media context and the dirty flags. This is the style side of both: what
// the cascade, inheritance, restyling and layout sync read and write.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "scene/node.h"
#include "ui/css/css_media.h"
#include "ui/css/css_selector.h"
#include "ui/css/css_stylesheet.h"
#include "ui/css/tailwind_theme.h"
#include "ui/css/ui_style.h"
#include "ui/flex/config.h"
#include "ui/flex/node.h"

namespace game {

class UIRoot;

// The one layout configuration every UI flex node is made with.
const flex::Config& ui_flex_config();

// A compound selector of the sheets that uses :first-child, :last-child or
// :nth-child(); `affects_descendants` when it is not its selector's subject.
struct StructuralSelector {
  CssCompoundSelector compound;
  bool affects_descendants = false;
};

class UINode : public Node {
 public:
  UINode();
  ~UINode() override;

  virtual bool is_ui_root() const { return false; }

  // The element's attributes as written plus the loader's internal keys
  // ("__tag", "__inline_anonymous", "__linebreak").
  std::unordered_map<std::string, std::string> attributes;
  std::vector<std::string> classes;
  // Custom properties in effect after the cascade, and those set by scripts.
  std::unordered_map<std::string, std::string> custom_properties;
  std::unordered_map<std::string, std::string> script_custom_properties;
  std::string document_path;
  uint8_t has_unresolved_classes = 0;
  uint8_t inline_layout_active = 0;  // the node lays out inline runs itself
  std::array<float, 4> layout_override{0, 0, 0, 0};  // x, y, width, height
  uint8_t has_layout_override = 0;
  UIStyle style;
  uint8_t state_flags = 0;  // ui_state bits
  uint8_t line_height_inherited = 0;
  Vec2 effect_translate{0, 0};
  Vec2 effect_scale{1, 1};
  float effect_rotation = 0;
  Vec2 effect_translate_percent{0, 0};
  Transform2D effect_matrix{};
  uint8_t effect_matrix_set = 0;
  // Its context is this node; null when none could be made.
  std::unique_ptr<flex::Node> flex_node;

  // The value of an attribute, or null.
  const std::string* find_attribute(std::string_view name) const;
  // The nearest ancestor that is a UI node, skipping other scene nodes.
  UINode* parent_ui_node() const;
  // The nearest UIRoot at or above the node.
  UIRoot* ui_root();

  // Sets the needs-update flag of the nearest UIRoot at or above `node`.
  static void mark_root_dirty(Node* node);
  // Starts the items of the live `animations` list of this node and of its
  // UI descendants, depth first (ui_animation.cpp).
  void start_css_animations();
  // Copies the computed style into the flex node (zero viewport, 16 px em/rem).
  void sync_flex_style();
  // Fills the child's unset inherited properties from the parent's style.
  static void inherit_style_from_parent(const UINode& parent, UINode& child);
  // Installs the consequences of a style change (transitions, animations);
  // the UI runtime provides them.
  virtual void apply_style_change(const UIStyle& previous);
};

class UIRoot : public UINode {
 public:
  UIRoot();
  bool is_ui_root() const override { return true; }

  std::vector<CssStylesheet> stylesheets;
  TailwindTheme theme;
  CssMediaContext media_context;
  std::vector<StructuralSelector> structural_selectors;
  std::unordered_set<std::string> subtree_selector_names;
  uint8_t needs_update = 1;
  uint8_t children_dirty = 0;
  uint8_t children_changed_all = 0;
  std::vector<uint64_t> children_changed_ids;
  uint8_t media_evaluated = 0;
  uint8_t primed = 0;

  // The sheets as the cascade takes them, in document order.
  std::vector<CssStylesheet*> sheet_list();
};

// The nearest UIRoot at or above `node` (null when none).
UIRoot* find_ui_root(Node* node);

}  // namespace game
