#pragma once
// The cascade over UI nodes: matching contexts, one node's computed style
// from utilities, rules and its style attribute, and the walk over a subtree
// with inheritance.
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/css/cascade/css_media.h"
#include "ui/css/cascade/css_rule_index.h"
#include "ui/css/cascade/css_selector.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_variants.h"
#include "ui/ui_node.h"

namespace game {

// The sheets in document order; null entries are skipped.
using CssSheetList = std::vector<CssStylesheet*>;

struct MatchedRule {
  CssSpecificity specificity;
  uint64_t sheet_index = 0;
  uint64_t rule_index = 0;
  CssRule* rule = nullptr;
};

bool is_element_child(const Node* child);
// 1-based position among the parent's element children (0 when not one) and
// the number of element children.
std::pair<int32_t, int32_t> element_position(const Node& parent, const Node& node);
CssMatchEntry make_match_entry(const UINode& node, uint8_t state, const UINode* parent, int32_t position,
                               int32_t sibling_count);
// Outermost ancestor first; the node's own entry carries `state`.
std::vector<CssMatchEntry> build_match_context(const UINode& node, uint8_t state);

void cascade_node(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node, uint8_t state,
                  const CssMediaContext& media, const std::vector<CssMatchEntry>& context);
void cascade_subtree(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node, UINode* parent,
                     const CssMediaContext& media, std::vector<CssMatchEntry>& context);
// The node and its whole subtree.
void apply_stylesheet_to_node(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node,
                              const CssMediaContext& media);
// The node alone: no inheritance, no children.
void apply_root_rules_to_node(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node, uint8_t state,
                              const CssMediaContext& media);

}  // namespace game
