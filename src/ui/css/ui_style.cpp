/*
 * Merges declared style blocks into computed ones and tells whether a block sets anything. The
 * field list is expanded once for each task; fields marked Plain are copied when set, while the
 * others are left to four merges that run afterwards, because setting one of those fields can
 * clear or change another. Blocks must be applied from lowest to highest priority, since a later
 * one wins.
 */
#include "ui/css/ui_style.h"

namespace game {
namespace {

enum class Merge { Plain, Coupled };

template <typename T>
bool is_set(const std::optional<T>& field) {
  return field.has_value();
}
template <typename T>
bool is_set(const HeapOptional<T>& field) {
  return field.has_value();
}
bool is_set(const UiFilterSlots& slots) {
  for (const auto& s : slots) {
    if (s) return true;
  }
  return false;
}

template <typename T>
void merge_plain(std::optional<T>& computed, const std::optional<T>& declared) {
  if (declared) computed = declared;
}
template <typename T>
void merge_plain(HeapOptional<T>& computed, const HeapOptional<T>& declared) {
  if (declared) computed = declared;
}
// Slots are independent: merged one by one.
void merge_plain(UiFilterSlots& computed, const UiFilterSlots& declared) {
  for (size_t i = 0; i < computed.size(); ++i) merge_plain(computed[i], declared[i]);
}

// Dropping the computed gradient: the gradient itself and the utility
// gradient parts (not the stop positions).
void drop_gradient(UIStyle& c) {
  c.background_gradient.reset();
  c.gradient_from_color.reset();
  c.gradient_via_color.reset();
  c.gradient_to_color.reset();
  c.gradient_direction.reset();
}

void merge_display(UIStyle& c, const UIStyle& d) {
  if (d.display_none) {
    c.display_none = d.display_none;
    // A display value without a grid flag writes false instead of keeping the old flag, so flex
    // declared over a computed grid turns the grid off.
    c.display_grid = d.display_grid ? *d.display_grid : false;
  } else if (d.display_grid) {
    c.display_grid = d.display_grid;
  }
  if (d.display_flex_direction) c.display_flex_direction = d.display_flex_direction;
  // Runs after the direction merge, so "none" also clears a direction set by this same block.
  if (d.display_none && *d.display_none == yoga_code::DisplayNone) c.display_flex_direction.reset();
}

void merge_background(UIStyle& c, const UIStyle& d) {
  // Only a whole gradient or a direction counts as a gradient here; from, via or to colours alone
  // leave the computed background colour in place.
  const bool g = d.background_gradient.has_value() || d.gradient_direction.has_value();
  if (d.background_color && !g) drop_gradient(c);
  // The reset comes before the merge, so it removes the inherited colour but keeps one declared
  // beside the gradient in the same block.
  if (g) c.background_color.reset();
  merge_plain(c.background_color, d.background_color);
  merge_plain(c.background_gradient, d.background_gradient);
  merge_plain(c.gradient_from_color, d.gradient_from_color);
  merge_plain(c.gradient_via_color, d.gradient_via_color);
  merge_plain(c.gradient_to_color, d.gradient_to_color);
  merge_plain(c.gradient_direction, d.gradient_direction);
  // Runs after the gradient merges: in a block with both a gradient and an image, the gradient is
  // dropped again and the image stays.
  if (d.background_image_url) drop_gradient(c);
  if (g) c.background_image_url.reset();
  merge_plain(c.background_image_url, d.background_image_url);
}

void merge_border_image(UIStyle& c, const UIStyle& d) {
  // The reset goes first, so parts declared in the same block land on a fresh record.
  if (d.border_image_reset) {
    c.border_image.reset();
    c.border_image_reset = true;
  }
  if (!d.border_image) return;
  const CssBorderImage& src = *d.border_image;
  if (!c.border_image) c.border_image.emplace();
  CssBorderImage& dst = *c.border_image;
  // Mask bits 1, 2, 4 and 8 stand for source, slice, width and repeat. Only declared parts are
  // copied: mask 2 over a computed mask 1 replaces the slice, keeps the source and leaves mask 3.
  if (src.set_mask & 1) dst.source = src.source;
  if (src.set_mask & 2) {
    dst.slice = src.slice;
    dst.slice_percent = src.slice_percent;
    dst.fill = src.fill;
  }
  if (src.set_mask & 4) {
    dst.width_length = src.width_length;
    dst.width_number = src.width_number;
  }
  if (src.set_mask & 8) {
    dst.repeat_x = src.repeat_x;
    dst.repeat_y = src.repeat_y;
  }
  dst.set_mask |= src.set_mask;
}

void merge_text(UIStyle& c, const UIStyle& d) {
  // A length and a factor exclude each other, so declaring one form clears the computed other.
  if (d.line_height) c.line_height_factor.reset();
  if (d.line_height_factor) c.line_height.reset();
  merge_plain(c.line_height, d.line_height);
  merge_plain(c.line_height_factor, d.line_height_factor);

  if (d.no_wrap) {
    c.no_wrap = d.no_wrap;
    // no_wrap also writes white_space, which an explicit white_space of the same block then
    // overrides below.
    c.white_space = *d.no_wrap ? 1 : 0;
  }
  merge_plain(c.white_space, d.white_space);

  if (d.text_decoration) {
    // Merged part by part, so a block that sets only the colour keeps the computed line and
    // thickness.
    if (c.text_decoration) {
      merge_plain(c.text_decoration->line, d.text_decoration->line);
      merge_plain(c.text_decoration->color, d.text_decoration->color);
      merge_plain(c.text_decoration->thickness, d.text_decoration->thickness);
    } else {
      c.text_decoration = d.text_decoration;
    }
  }
}

}  // namespace

bool UIStyle::any_set() const {
#define UI_STYLE_FIELD(type, name, merge) \
  if (is_set(name)) return true;
#include "ui/css/ui_style_fields.inc"
#undef UI_STYLE_FIELD
  return utility_accepted;
}

// This is not a template, so the branch that if constexpr discards is still compiled: every field
// type in the list needs a merge_plain overload, even when the field is not Plain.
void apply_declared_style(UIStyle& computed, const UIStyle& declared) {
#define UI_STYLE_FIELD(type, name, merge) \
  if constexpr (Merge::merge == Merge::Plain) merge_plain(computed.name, declared.name);
#include "ui/css/ui_style_fields.inc"
#undef UI_STYLE_FIELD
  merge_display(computed, declared);
  merge_background(computed, declared);
  merge_border_image(computed, declared);
  merge_text(computed, declared);
  computed.utility_accepted = computed.utility_accepted || declared.utility_accepted;
}

}  // namespace game
