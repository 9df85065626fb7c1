#pragma once
// Inheritance of computed styles: the properties a child takes from its
// parent when it leaves them unset.
#include "ui/css/ui_style.h"

namespace game {

// Fills the child's unset inherited fields from the parent's set ones; an
// anonymous text run also takes text-overflow, line-clamp and decoration.
// Returns true when the child took the parent's line-height length (text
// layout then uses the parent's resolved pixels).
bool inherit_ui_style(UIStyle& child, const UIStyle& parent, bool anonymous_run);

}  // namespace game
