#pragma once
// The layout groups of the utility-class expansion: display and visibility,
// z-index, aspect ratio, align-content, flex direction, wrap and sizing,
// alignment and position, padding, margin, gaps, sizes, insets, overflow,
// pointer events and the grid utilities. Each writes the style record
// directly with the layout engine's codes or builds a declaration text for
// the declaration parser. The dispatcher calls a group with the whole class
// (`cls`, the negative marker removed), the text after the prefix it
// matched (`suffix`, empty for an exact name) and the dispatch table's
// parameter of that name or prefix (`arg`: a side mask, an axis, a field).
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/css/values/css_length.h"
#include "ui/css/ui_style.h"

namespace game {

struct TailwindTheme;

// Side masks: 1 left, 2 top, 4 right, 8 bottom; 15 writes the all-sides
// field instead of the four sides. An unset length writes nothing.
void set_padding_sides(UIStyle& style, const std::optional<CssLength>& length, uint8_t mask);
void set_margin_sides(UIStyle& style, const std::optional<CssLength>& length, uint8_t mask);

// `arg` of the size prefixes w-, min-w-, max-w-, h-, min-h-, max-h-.
namespace utility_size {
inline constexpr uint8_t Width = 0, MinWidth = 1, MaxWidth = 2, Height = 3, MinHeight = 4, MaxHeight = 5;
}

struct UtilityToken {
  std::string_view cls;
  std::string_view suffix;
  bool negative = false;
  uint8_t arg = 0;
  const TailwindTheme& theme;
};

UIStyle expand_display_utility(const UtilityToken& t);         // flex, block, grid, hidden, visible, ...
UIStyle expand_z_index_utility(const UtilityToken& t);         // z-*
UIStyle expand_aspect_utility(const UtilityToken& t);          // aspect-*
UIStyle expand_align_content_utility(const UtilityToken& t);   // content-*
UIStyle expand_flex_utility(const UtilityToken& t);            // flex-row, flex-1, grow, shrink-0, ...
UIStyle expand_alignment_utility(const UtilityToken& t);       // justify-*, items-*, self-*, positions
UIStyle expand_padding_utility(const UtilityToken& t);         // p-*, px-*, ..., pl-*
UIStyle expand_margin_utility(const UtilityToken& t);          // m-*, mx-*, ..., ml-*
// `arg` 1 column gap, 2 row gap, 3 both.
UIStyle expand_gap_utility(const UtilityToken& t);             // gap-x-*, gap-y-*, gap-*, space-x-*, space-y-*
UIStyle expand_size_utility(const UtilityToken& t);            // w-*, h-*, min-w-*, min-h-*, max-w-*, max-h-*
UIStyle expand_inset_utility(const UtilityToken& t);           // top-*, ..., inset-* (`arg` a side mask)
// `arg` 3 both axes, 1 x, 2 y; the suffix is the mode.
UIStyle expand_overflow_utility(const UtilityToken& t);        // overflow-*
UIStyle expand_pointer_events_utility(const UtilityToken& t);  // pointer-events-none, -auto
// `arg` 0 grid-cols-, 1 grid-rows-, 2 auto-cols-, 3 auto-rows-.
UIStyle expand_grid_template_utility(const UtilityToken& t);
// col-span-* (`arg` 0), row-span-* (`arg` 1), col-auto, row-auto, grid-flow-row.
UIStyle expand_grid_placement_utility(const UtilityToken& t);
// justify-items-* (`arg` 0), justify-self-* (1), place-items-* (2), place-content-center.
UIStyle expand_grid_item_utility(const UtilityToken& t);

}  // namespace game
