#pragma once
// The utility theme of a document and the expansion of a node's utility
// classes into a declared block. The theme's contents and the expansion are
// built by the utility-class engine; until then the expansion gives an empty
// block (tests may install an expander of their own).
#include <cstdint>
#include <string>
#include <vector>

#include "ui/css/css_media.h"
#include "ui/css/ui_style.h"

namespace game {

struct TailwindTheme {};

using UtilityExpander = UIStyle (*)(const std::vector<std::string>& classes, const TailwindTheme& theme,
                                    uint8_t state, const CssMediaContext& media);

UIStyle expand_node_utility_classes(const std::vector<std::string>& classes, const TailwindTheme& theme,
                                    uint8_t state, const CssMediaContext& media);
// Null restores the built-in expansion.
void set_utility_expander(UtilityExpander expander);

}  // namespace game
