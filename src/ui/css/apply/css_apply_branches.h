/*
 * Gives the CSS properties free functions of one shared signature, so that a single function
 * pointer type can refer to any of them. A branch writes straight into the record it is handed and
 * returns nothing, so a caller can tell a refused value only by the fields that stayed as they
 * were. The text branches ignore the name, because one property leads to each of them, while the
 * image, effect and grid branches compare it to pick the field to write. Since the record is
 * changed in place, the order of calls decides which of two declarations for the same field wins.
 */
#pragma once
// The branches of the apply chain, grouped by value family. Each takes the
// record, the property name (for branches that several properties share) and
// the value.
#include <string_view>

#include "ui/css/ui_style.h"

namespace game::css_branch {

using Branch = void (*)(UIStyle& style, std::string_view name, std::string_view value);

// Box, layout, flex and alignment.
void padding(UIStyle&, std::string_view, std::string_view);
void margin(UIStyle&, std::string_view, std::string_view);
void gap(UIStyle&, std::string_view, std::string_view);
void z_index(UIStyle&, std::string_view, std::string_view);
void visibility(UIStyle&, std::string_view, std::string_view);
void display(UIStyle&, std::string_view, std::string_view);
void position(UIStyle&, std::string_view, std::string_view);
void alignment_keyword(UIStyle&, std::string_view, std::string_view);
void place_items(UIStyle&, std::string_view, std::string_view);
void flex_factor(UIStyle&, std::string_view, std::string_view);
void flex(UIStyle&, std::string_view, std::string_view);
void aspect_ratio(UIStyle&, std::string_view, std::string_view);
void opacity(UIStyle&, std::string_view, std::string_view);
void pointer_events(UIStyle&, std::string_view, std::string_view);

// Colour and text.
void color(UIStyle&, std::string_view, std::string_view);
// Writes one of two fields, a length or a unitless factor, and clears the other, so a later
// declaration replaces an earlier one of either form.
void line_height(UIStyle&, std::string_view, std::string_view);
void font_weight(UIStyle&, std::string_view, std::string_view);
void font_family(UIStyle&, std::string_view, std::string_view);
void font_style(UIStyle&, std::string_view, std::string_view);
void text_align(UIStyle&, std::string_view, std::string_view);
void white_space(UIStyle&, std::string_view, std::string_view);
void vertical_align(UIStyle&, std::string_view, std::string_view);
// Stores a flag for whatever value it gets: anything but "ellipsis" stores false instead of being
// refused.
void text_overflow(UIStyle&, std::string_view, std::string_view);
void text_transform(UIStyle&, std::string_view, std::string_view);
void line_clamp(UIStyle&, std::string_view, std::string_view);
void letter_spacing(UIStyle&, std::string_view, std::string_view);
// Merges into the decoration already in the record, so the order of this call and the colour and
// thickness branches matters only where they set the same part.
void text_decoration(UIStyle&, std::string_view, std::string_view);
void text_decoration_color(UIStyle&, std::string_view, std::string_view);
void text_decoration_thickness(UIStyle&, std::string_view, std::string_view);
void break_words(UIStyle&, std::string_view, std::string_view);

// Borders, border images, shadows, text stroke, background-color, object-fit.
void background_color(UIStyle&, std::string_view, std::string_view);
void border_color(UIStyle&, std::string_view, std::string_view);
void border_width(UIStyle&, std::string_view, std::string_view);
void border_style(UIStyle&, std::string_view, std::string_view);
void border_radius(UIStyle&, std::string_view, std::string_view);
void border(UIStyle&, std::string_view, std::string_view);
void border_side(UIStyle&, std::string_view, std::string_view);
void border_image_source(UIStyle&, std::string_view, std::string_view);
void border_image_slice(UIStyle&, std::string_view, std::string_view);
void border_image_width(UIStyle&, std::string_view, std::string_view);
void border_image_repeat(UIStyle&, std::string_view, std::string_view);
void border_image(UIStyle&, std::string_view, std::string_view);
void box_shadow(UIStyle&, std::string_view, std::string_view);
void text_shadow(UIStyle&, std::string_view, std::string_view);
void text_stroke(UIStyle&, std::string_view, std::string_view);
void object_fit(UIStyle&, std::string_view, std::string_view);

// Clip paths and overflow.
void clip_path(UIStyle&, std::string_view, std::string_view);
void overflow(UIStyle&, std::string_view, std::string_view);

// Backgrounds, masks and object-position; transforms, filters and bloom;
// grid tracks and spans; transitions and animations.
void image(UIStyle&, std::string_view, std::string_view);
void effect(UIStyle&, std::string_view, std::string_view);
// A name outside the grid family falls through without a write.
void grid(UIStyle&, std::string_view, std::string_view);
// Passes the name on unchanged, since the choice between the properties is made by
// apply_css_motion.
void motion(UIStyle&, std::string_view, std::string_view);

}  // namespace game::css_branch
