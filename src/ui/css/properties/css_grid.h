#pragma once
// Grid track lists (lengths, percentages, fr, auto, repeat(N, ...) and
// minmax(0, Nfr)) and the item spans of grid-column and grid-row.
#include <optional>
#include <string_view>
#include <vector>

#include "ui/css/values/css_value_records.h"

namespace game {

inline constexpr size_t kMaxGridTracks = 256;

// The whole list; "none" gives an empty list when `allow_none` is set. More
// than 8 nested parentheses are refused before any track is read.
std::optional<std::vector<GridTrack>> parse_grid_track_list(std::string_view text, bool allow_none);
// Appends the tracks of `text` to `out`; false refuses the whole list.
bool parse_grid_tracks(std::vector<GridTrack>& out, std::string_view text, bool inside_repeat);
// 1 to 256, an optional leading "+", digits only.
std::optional<int32_t> parse_grid_count(std::string_view text);
// "auto" is 1; "span N" is N.
std::optional<int32_t> parse_grid_span(std::string_view text);

}  // namespace game
