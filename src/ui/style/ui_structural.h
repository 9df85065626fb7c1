#pragma once
// Structural selectors: the compounds of a document's sheets that use
// :first-child, :last-child or :nth-child(), against which the children of a
// node are tested after its children change, so only those whose match can
// change are restyled.
#include <cstdint>
#include <vector>

#include "ui/css/cascade/css_stylesheet.h"
#include "ui/ui_node.h"

namespace game {

std::vector<StructuralSelector> collect_structural_selectors(const std::vector<CssStylesheet>& sheets);
// 0 no entry can match the node; 1 a subject compound can (restyle the node);
// 2 an ancestor compound can (restyle its subtree).
int match_structural_selectors(const std::vector<StructuralSelector>& list, const UINode& node);

}  // namespace game
