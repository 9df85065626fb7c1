/*
 * Picks the compounds that use structure out of the sheets and reports how far a match on one node
 * could reach, testing each compound with its structural part left out.
 */
#include "ui/style/ui_structural.h"

#include "ui/style/ui_cascade.h"

namespace game {

std::vector<StructuralSelector> collect_structural_selectors(const std::vector<CssStylesheet>& sheets) {
  std::vector<StructuralSelector> out;
  // In `.a:first-child .b` another compound follows the first, so it is flagged as affecting
  // descendants.
  for (const CssStylesheet& sheet : sheets)
    for (const CssRule& rule : sheet.rules)
      for (const CssSelector& sel : rule.selectors)
        for (size_t i = 0; i < sel.compounds.size(); ++i)
          if (compound_uses_structure(sel.compounds[i]))
            out.push_back(StructuralSelector{sel.compounds[i], i + 1 != sel.compounds.size()});
  return out;
}

int match_structural_selectors(const std::vector<StructuralSelector>& list, const UINode& node) {
  if (list.empty()) return 0;
  const CssMatchEntry entry = make_match_entry(node, node.state_flags, node.parent_ui_node(), 0, 0);
  int result = 0;
  for (const StructuralSelector& s : list) {
    if (!compound_matches_ignoring_structure(s.compound, entry)) continue;
    // Nothing outranks 2, so the scan stops here.
    if (s.affects_descendants) return 2;
    result = 1;
  }
  return result;
}

}  // namespace game
