/*
 * Sends utility expansion through one process-wide function pointer; with none installed, each
 * call returns a default UIStyle whatever the classes are.
 */
#include "ui/css/tailwind_theme.h"

namespace game {
namespace {
UtilityExpander g_expander = nullptr;
}

UIStyle expand_node_utility_classes(const std::vector<std::string>& classes, const TailwindTheme& theme,
                                    uint8_t state, const CssMediaContext& media) {
  if (g_expander) return g_expander(classes, theme, state, media);
  return UIStyle{};
}

void set_utility_expander(UtilityExpander expander) { g_expander = expander; }

}  // namespace game
