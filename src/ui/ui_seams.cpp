#include "ui/ui_seams.h"

#include "ui/ui_node.h"

namespace game {


bool ui_seam_expand_components(const std::string& text, const std::string&, std::string& expanded,
                               std::vector<std::string>& component_files) {
  expanded = text;
  component_files.clear();
  return true;
}

// The text-input area follows the caret once focus and text input are
// handled; the caret rectangle is already stored by the drawing.
void UIRoot::update_text_input_area(bool) {}

}  // namespace game
