#pragma once
// What surrounds the utility-class expansion: a node's utility block (its
// classes expanded in order for its state and the viewport, merged, and the
// standalone transition duration, delay and timing folded into the
// transition list), @apply inside style-sheet rules, and the class names
// whose change on one node can restyle other nodes.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/css/cascade/css_media.h"
#include "ui/css/cascade/css_selector.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/ui_style.h"

namespace game {

// The utility block of one node: each class expanded with `state` and
// `media` and merged in list order (a later class wins), then completed by
// complete_utility_transitions. The cascade merges it before every rule.
UIStyle expand_node_utility_classes(const std::vector<std::string>& classes, const TailwindTheme& theme,
                                    uint8_t state, const CssMediaContext& media);

using UtilityExpander = UIStyle (*)(const std::vector<std::string>& classes, const TailwindTheme& theme,
                                    uint8_t state, const CssMediaContext& media);
// Replaces the expansion of expand_node_utility_classes (tests); null
// restores the built-in one.
void set_utility_expander(UtilityExpander expander);

// When the block sets a transition duration, delay or timing: an unset list
// becomes one "all" entry (0.15 s, no delay, cubic-bezier(0.4, 0, 0.2, 1)),
// then every entry takes what the block sets. A set empty list stays empty.
void complete_utility_transitions(UIStyle& block);

// Each rule's "@apply" lines leave its at-declarations and their classes are
// expanded (no state, zero viewport) and merged, in order, into the rule's
// declared block, which the cascade merges before the rule's own
// declarations. Classes that give nothing are dropped silently. Nothing
// happens without a theme.
void expand_apply_rules(CssStylesheet& sheet, const TailwindTheme* theme);

// The classes of every compound but the subject of each selector (and of the
// subject when its rule declares custom properties, which descendants
// inherit), with those inside :not(): a change of one of them on a node can
// change the style of its descendants.
std::unordered_set<std::string> collect_subtree_restyle_classes(const std::vector<CssStylesheet>& sheets);
void add_compound_classes(const CssCompoundSelector& compound, std::unordered_set<std::string>& out);

}  // namespace game
