#pragma once
// Custom properties and var(): substitution with fallbacks and cycle cutting,
// declaration lists applied with substitution, and the per-rule memo that
// keeps a rule's declarations parsed across the nodes it matches.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/ui_style.h"

namespace game {

struct CssRule;
struct CssKeyframe;

// Full "--" name to value text as declared (unsubstituted).
using CssCustomProperties = std::unordered_map<std::string, std::string>;

struct CssVarResult {
  std::string text;
  bool invalid = false;
};

// One substitution passing either limit is invalid, as an unresolvable
// reference is: fan-out doubles per level and values also come from scripts.
inline constexpr size_t kCssVarMaxText = 64 * 1024;
inline constexpr size_t kCssVarMaxReferences = 10000;

// The names being expanded on the current path (cuts cycles), and the
// budget of the whole substitution.
struct CssVarVisiting {
  std::unordered_set<std::string> names;
  size_t references = 0;
  bool over_budget = false;
};

CssVarResult substitute_css_vars(std::string_view text, const CssCustomProperties& map);
CssVarResult substitute_css_vars_in(std::string_view text, const CssCustomProperties& map, CssVarVisiting& visiting);
bool contains_css_var(std::string_view text);

struct CssDeclMemo {
  int32_t state = 0;  // 0 empty, 1 static (no var()), 2 keyed by `key`
  std::string key;
  UIStyle style;

  // Applies the rule's declarations to `computed` through the rule's memo,
  // creating it on first use.
  static void get(UIStyle& computed, CssRule& rule, const CssCustomProperties& map);
};

// Rebuilds a keyframe's style from its declarations against `map`; nothing
// when it keeps no declarations.
void resolve_css_var(CssKeyframe& keyframe, const CssCustomProperties& map);

}  // namespace game
