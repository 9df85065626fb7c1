#pragma once
// The bridges from a computed style to the rest of the UI: the layout
// fields into a flex node, and text-transform into the text that is drawn.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/css/values/css_length.h"
#include "ui/css/ui_style.h"
#include "ui/flex/node.h"

namespace game {

// Sets every layout property of the node from the record (unset fields get
// their CSS defaults), so the node always mirrors the latest record.
// With `keep_automatic_minimums`, a minimum width or height the style leaves
// unset is left as it is: the layout's minimum-size passes own it then, and
// an unchanged layout does not dirty every node by resetting it.
// Returns the parts of the context the copy read (see css_length_context_reads).
uint8_t apply_style_to_flex(flex::Node& node, const UIStyle& style, const CssLengthContext& context,
                            bool keep_automatic_minimums = false);

// The parts of a length context a length's resolution reads, one bit each in
// the order of the eight context floats: viewport width, viewport height,
// safe areas top, right, bottom, left, em, rem. Pixels, percentages and auto
// read none.
uint8_t css_length_context_reads(const CssLength& length);

// ASCII-only case mapping: 0 none, 1 uppercase, 2 lowercase, other capitalize.
std::string apply_text_transform(std::string_view text, uint8_t mode);

}  // namespace game
