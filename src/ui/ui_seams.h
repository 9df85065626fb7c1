#pragma once
// Calls of the UI document path into parts of the UI runtime this build does
// not have yet, one named function each. Every one changes nothing until
// its part lands and fills it in.
#include <string>
#include <vector>

#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/utilities/tailwind_theme.h"

namespace game {

class UINode;

// One scroll-momentum step of a scroll container (filled in ui_scroll.cpp).
void ui_seam_scroll_momentum_step(UINode& node, float dt);

}  // namespace game
