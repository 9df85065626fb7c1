#include "ui/ui_seams.h"

#include "ui/ui_node.h"

namespace game {


bool ui_seam_expand_components(const std::string& text, const std::string&, std::string& expanded,
                               std::vector<std::string>& component_files) {
  expanded = text;
  component_files.clear();
  return true;
}

}  // namespace game
