#pragma once
// The track arithmetic of CSS grid containers, apart from the UI tree:
// sparse row-major auto-placement within the grid limits, the track list of
// one axis, track sizing (fixed, auto and fr tracks from the items' minimum
// and maximum contributions) and content distribution.
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/css/values/css_length.h"
#include "ui/css/values/css_value_records.h"

namespace game {

inline constexpr int32_t kMaxGridColumns = 256;
inline constexpr int32_t kMaxGridRows = 4096;
inline constexpr int32_t kMaxGridItems = 4096;
inline constexpr int32_t kMaxGridSpan = 256;

struct GridTrackSize {
  GridTrackKind kind = GridTrackKind::Auto;
  float size = 0;  // a fixed track's resolved length
  float factor = 1;
  uint8_t auto_minimum = 1;  // every track but minmax(0, ...)
};

struct GridSpan {
  int32_t column_span = 1;
  int32_t row_span = 1;
};

struct GridPlacement {
  int32_t column = 0;
  int32_t row = 0;
  int32_t column_span = 1;
  int32_t row_span = 1;
};

struct GridPlacementResult {
  bool ok = false;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<GridPlacement> placements;
};

// One item's contribution to one axis.
struct GridContribution {
  int32_t start = 0;
  int32_t span = 1;
  float min_contribution = 0;
  float max_contribution = 0;
};

// Fails past 4096 items, 256 template columns, 4096 template rows, a span
// outside 1..256 or a placement reaching beyond row 4096. The cursor only
// moves forward, so a cell it passed stays empty.
GridPlacementResult place_grid_items(const std::vector<GridSpan>& spans, int32_t template_columns,
                                     int32_t template_rows);

// `count` tracks: the template's, then the auto tracks repeated (or the
// default auto track). A percentage becomes auto without a definite size.
std::vector<GridTrackSize> build_grid_tracks(const std::vector<GridTrack>& templ, const std::vector<GridTrack>& auto_tracks,
                                             int32_t count, const CssLengthContext& context,
                                             std::optional<float> available);

// The sizes of `span` tracks from `start` plus the gaps between them.
float grid_span_size(const std::vector<float>& sizes, float gap, int32_t start, int32_t span);

// The size of one fr over `count` tracks from `first` sharing `space`;
// flexible tracks whose base exceeds their share are treated as fixed.
float find_fr_size(const std::vector<GridTrackSize>& tracks, const std::vector<float>& base, int32_t first,
                   int32_t count, float space);

std::vector<float> size_grid_tracks(const std::vector<GridTrackSize>& tracks, const std::vector<GridContribution>& contributions,
                                    std::optional<float> available, float gap, bool stretch);

// Start positions for a distribution in flex align numbering (2 center,
// 3 end, 6 space-between, 7 space-around, 8 space-evenly; others start);
// the gap grows for the spacing distributions.
std::vector<float> position_grid_tracks(const std::vector<float>& sizes, float& gap, std::optional<float> available,
                                        int32_t distribution);

}  // namespace game
