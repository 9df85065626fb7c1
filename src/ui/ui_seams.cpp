#include "ui/ui_seams.h"

namespace game {

void ui_seam_scroll_momentum_step(UINode&, float) {}

bool ui_seam_expand_components(const std::string& text, const std::string&, std::string& expanded,
                               std::vector<std::string>& component_files) {
  expanded = text;
  component_files.clear();
  return true;
}

}  // namespace game
