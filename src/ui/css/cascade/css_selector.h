#pragma once
// Selectors of style rules: type, universal, class and id selectors, the
// descendant and child combinators, and the pseudo-classes :root, :hover,
// :focus, :active, :disabled, :checked, :first-child, :last-child,
// :nth-child() and :not(). Anything else is parsed, kept as a selector that
// never matches, and noted.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/css/properties/css_cursor.h"

namespace game {

// UI node state bits, as the matcher and the cascade share them.
namespace ui_state {
inline constexpr uint8_t Hover = 1, Focus = 2, Active = 4, Disabled = 8, Checked = 16;
}

struct CssCompoundSelector {
  std::string tag;  // as written; empty for none and for "*"
  std::vector<std::string> classes;
  std::string id;
  bool root = false;
  uint8_t state = 0;
  bool never_matches = false;
  bool first_child = false;
  bool last_child = false;
  int32_t positional_count = 0;
  std::vector<std::pair<int32_t, int32_t>> nth_child;  // {a, b} of an+b
  std::vector<CssCompoundSelector> not_args;
  uint16_t nested_ids = 0;
  uint16_t nested_classes = 0;
  uint16_t nested_types = 0;
};

struct CssSelector {
  std::vector<CssCompoundSelector> compounds;  // left to right; the last is the subject
  std::vector<uint8_t> combinators;           // 1 child (">"), 0 descendant
};

struct CssSpecificity {
  uint16_t ids = 0;
  uint16_t classes = 0;
  uint16_t types = 0;
  friend bool operator==(const CssSpecificity&, const CssSpecificity&) = default;
  friend bool operator<(const CssSpecificity& a, const CssSpecificity& b) {
    if (a.ids != b.ids) return a.ids < b.ids;
    if (a.classes != b.classes) return a.classes < b.classes;
    return a.types < b.types;
  }
};

// One node as the matcher sees it. A matching context lists entries from the
// outermost ancestor to the node itself.
struct CssMatchEntry {
  std::string tag;  // compared ignoring ASCII case
  std::string id;
  std::vector<std::string> classes;
  bool is_root = false;
  uint8_t state = 0;
  int32_t position = 0;       // 1-based among the parent's element children; 0 when not one
  int32_t sibling_count = 0;  // element children of the parent
};

std::vector<CssSelector> parse_selector_list(CssCursor& cursor);
bool parse_complex_selector(CssCursor& cursor, CssSelector& selector);
bool parse_compound_selector(CssCursor& cursor, CssCompoundSelector& compound, int depth);
void mark_selector_unsupported(CssCursor& cursor, CssSelector& selector, size_t start);

// Neither allocates. A descendant step tries each matching ancestor in turn,
// so "div.a > div p" matches p inside div > div.a > div.
bool selector_matches(const CssSelector& selector, const std::vector<CssMatchEntry>& context);
bool compound_matches(const CssCompoundSelector& compound, const CssMatchEntry& entry);
bool compound_matches_ignoring_structure(const CssCompoundSelector& compound, const CssMatchEntry& entry);
bool compound_uses_structure(const CssCompoundSelector& compound);
CssSpecificity selector_specificity(const CssSelector& selector);
CssSpecificity compound_specificity(const CssCompoundSelector& compound);

}  // namespace game
