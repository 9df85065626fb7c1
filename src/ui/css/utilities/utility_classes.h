#pragma once
// The utility-class expansion: one class token (with at most one variant
// prefix, an optional negative marker, an exact name or a prefix and suffix)
// turned into the style record of exactly the properties it stands for, for
// the node's state bits and the document's viewport. A token that is no
// utility, or whose variant does not hold now, gives a record with nothing
// set. The expansion writes no messages; callers report what resolves to
// nothing.
#include <cstdint>
#include <string_view>

#include "ui/css/cascade/css_media.h"
#include "ui/css/ui_style.h"

namespace game {

struct TailwindTheme;

// State bits as in ui_state (hover 1, focus 2, active 4, disabled 8,
// checked 16); 255 stands for every state. Only the viewport width is read.
UIStyle expand_utility_class(std::string_view token, const TailwindTheme& theme, uint8_t state,
                             const CssMediaContext& viewport);

}  // namespace game
