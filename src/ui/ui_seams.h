#pragma once
// Calls of the UI document path into parts of the UI runtime this build does
// not have yet, one named function each. Every one changes nothing until
// its part lands and fills it in.
#include <string>
#include <vector>

#include "ui/css/css_stylesheet.h"
#include "ui/css/tailwind_theme.h"

namespace game {

class UINode;

// One scroll-momentum step of a scroll container (filled in ui_scroll.cpp).
void ui_seam_scroll_momentum_step(UINode& node, float dt);
// Custom element tags: expands the document's components. True with the
// text unchanged and no files read while components are not built: a custom
// tag then loads as an unsupported tag.
bool ui_seam_expand_components(const std::string& text, const std::string& path, std::string& expanded,
                               std::vector<std::string>& component_files);

}  // namespace game
