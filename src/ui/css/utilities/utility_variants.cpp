/*
 * Merges the utility classes of a node, or of a rule's @apply lines, into a style record, and
 * gathers the class names that can affect a node's descendants. Both expansion paths pass classes
 * in order through expand_utility_class and apply_declared_style, so a later class overrides an
 * earlier one. Only the node path then folds the separate transition fields into the transition
 * list; @apply leaves them in the rule's block. An installed expander replaces the whole node
 * path, the transition step included.
 */
#include "ui/css/utilities/utility_variants.h"

#include "ui/css/utilities/utility_classes.h"

namespace game {
namespace {

UtilityExpander g_expander = nullptr;

bool is_apply_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

UIStyle expand_node_utility_classes(const std::vector<std::string>& classes, const TailwindTheme& theme,
                                    uint8_t state, const CssMediaContext& media) {
  if (g_expander) return g_expander(classes, theme, state, media);
  UIStyle block;
  for (const std::string& cls : classes) apply_declared_style(block, expand_utility_class(cls, theme, state, media));
  complete_utility_transitions(block);
  return block;
}

void set_utility_expander(UtilityExpander expander) { g_expander = expander; }

void complete_utility_transitions(UIStyle& block) {
  if (!block.transition_duration && !block.transition_delay && !block.transition_timing) return;
  if (!block.transitions) {
    CssTransition all;
    all.property = 0;
    all.duration = 0.15f;
    all.delay = 0;
    all.timing = CssTimingFunction{CssTimingKind::CubicBezier, 0.4f, 0.0f, 0.2f, 1.0f};
    block.transitions.emplace(1, all);
  }
  // The separate fields stay set, so running this twice gives the same block. A duration of 0.3 s
  // alone yields one entry with 0.3 s and the default curve.
  for (CssTransition& t : *block.transitions) {
    if (block.transition_duration) t.duration = *block.transition_duration;
    if (block.transition_delay) t.delay = *block.transition_delay;
    if (block.transition_timing) t.timing = block.transition_timing->timing;
  }
}

void expand_apply_rules(CssStylesheet& sheet, const TailwindTheme* theme) {
  if (!theme) return;
  // Expanded as the sheet's own text: a token's value the engine cannot read
  // is noted like a declaration's (a node's classes are applied quietly).
  const CssMediaContext zero{};
  for (CssRule& rule : sheet.rules) {
    std::vector<CssDeclaration> kept;
    kept.reserve(rule.at_declarations.size());
    for (CssDeclaration& d : rule.at_declarations) {
      if (d.name != "@apply") {
        kept.push_back(std::move(d));
        continue;
      }
      // This view stays valid through the loop because an @apply declaration is not moved and the
      // list is replaced only afterwards.
      const std::string_view value = d.value;
      size_t i = 0;
      while (i < value.size()) {
        while (i < value.size() && is_apply_space(value[i])) ++i;
        const size_t start = i;
        while (i < value.size() && !is_apply_space(value[i])) ++i;
        if (i > start) apply_declared_style(rule.style, expand_utility_class(value.substr(start, i - start), *theme, 0, zero));
      }
    }
    rule.at_declarations = std::move(kept);
  }
}

void add_compound_classes(const CssCompoundSelector& compound, std::unordered_set<std::string>& out) {
  out.insert(compound.classes.begin(), compound.classes.end());
  // Recursion also reaches a :not() nested inside another.
  for (const CssCompoundSelector& arg : compound.not_args) add_compound_classes(arg, out);
}

std::unordered_set<std::string> collect_subtree_restyle_classes(const std::vector<CssStylesheet>& sheets) {
  std::unordered_set<std::string> out;
  for (const CssStylesheet& sheet : sheets) {
    for (const CssRule& rule : sheet.rules) {
      for (const CssSelector& sel : rule.selectors) {
        const size_t n = sel.compounds.size();
        for (size_t i = 0; i < n; ++i) {
          // For ".a .b" only a is collected; if the rule declares custom properties, b is too.
          if (i + 1 < n || !rule.custom_properties.empty()) add_compound_classes(sel.compounds[i], out);
        }
      }
    }
  }
  return out;
}

}  // namespace game
