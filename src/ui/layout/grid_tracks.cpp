/*
 * Lays out a grid in separate steps: items get cells, track definitions become sizes or flexible
 * kinds, tracks are sized from their items' contributions, and sizes become offsets. The functions
 * share no state; the caller passes each result on to the next. Sizing and positioning work on one
 * list of tracks at a time, with the gap between them. Positioning may widen that gap, so spans
 * measured afterwards need the updated value.
 */
#include "ui/layout/grid_tracks.h"

#include <algorithm>
#include <cmath>

namespace game {

// The cursor only moves forward, so holes are not filled later. With 3 columns and column spans 2,
// 2, 1, the items land at row 0 column 0, row 1 column 0 and row 1 column 2; row 0 column 2 stays
// empty. The result's ok is set only after every item has found a place.
GridPlacementResult place_grid_items(const std::vector<GridSpan>& spans, int32_t template_columns,
                                     int32_t template_rows) {
  GridPlacementResult out;
  if (spans.size() > static_cast<size_t>(kMaxGridItems) || template_columns > kMaxGridColumns ||
      template_rows > kMaxGridRows)
    return out;
  int32_t columns = std::max(template_columns, 1);
  int32_t rows = std::max(template_rows, 0);
  for (const GridSpan& s : spans) {
    if (s.column_span < 1 || s.column_span > kMaxGridSpan || s.row_span < 1 || s.row_span > kMaxGridSpan) return out;
    // Widening the grid to the widest item ensures that any item fits once the cursor wraps to
    // column 0.
    columns = std::max(columns, s.column_span);
  }
  // One byte a cell, row-major, grown by whole rows as placement reaches them.
  std::vector<uint8_t> cells;
  // The column count is final by now, so adding whole rows leaves the index of existing cells
  // unchanged.
  auto grow_to = [&](int32_t row_count) {
    const size_t need = static_cast<size_t>(row_count) * static_cast<size_t>(columns);
    if (cells.size() < need) cells.resize(need, 0);
  };
  auto free_area = [&](int32_t row, int32_t col, const GridSpan& s) {
    // Grows before reading, so the rows tested below exist.
    grow_to(row + s.row_span);
    for (int32_t r = row; r < row + s.row_span; ++r)
      for (int32_t c = col; c < col + s.column_span; ++c)
        if (cells[static_cast<size_t>(r) * columns + c]) return false;
    return true;
  };
  int32_t row = 0, col = 0;
  out.placements.reserve(spans.size());
  for (const GridSpan& s : spans) {
    for (;;) {
      if (col + s.column_span > columns) {
        col = 0;
        ++row;
      }
      // The row limit also bounds the search. It returns a fresh result instead of the partly
      // filled one.
      if (row + s.row_span > kMaxGridRows) return GridPlacementResult{};
      if (free_area(row, col, s)) break;
      ++col;
    }
    out.placements.push_back({col, row, s.column_span, s.row_span});
    for (int32_t r = row; r < row + s.row_span; ++r)
      for (int32_t c = col; c < col + s.column_span; ++c) cells[static_cast<size_t>(r) * columns + c] = 1;
    rows = std::max(rows, row + s.row_span);
    // The row stays at the item's first row. Cells it covers further down are skipped by free_area
    // when the cursor gets there.
    col += s.column_span;
  }
  out.ok = true;
  out.columns = columns;
  out.rows = rows;
  return out;
}

// Tracks beyond the template cycle through auto_tracks: with 2 template tracks, auto tracks a and
// b and a count of 5, the last three are a, b, a.
std::vector<GridTrackSize> build_grid_tracks(const std::vector<GridTrack>& templ, const std::vector<GridTrack>& auto_tracks,
                                             int32_t count, const CssLengthContext& context,
                                             std::optional<float> available) {
  std::vector<GridTrackSize> out;
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    GridTrack t;  // the default implicit track: auto with an automatic minimum
    if (static_cast<size_t>(i) < templ.size())
      t = templ[static_cast<size_t>(i)];
    else if (!auto_tracks.empty())
      t = auto_tracks[(static_cast<size_t>(i) - templ.size()) % auto_tracks.size()];
    GridTrackSize s{t.kind, 0, t.fr, static_cast<uint8_t>(t.min_auto ? 1 : 0)};
    if (t.kind == GridTrackKind::Length) {
      // A percentage has nothing to refer to without an available size, so the track is sized by
      // its content instead.
      if (t.length.unit == CssLengthUnit::Percent && !available) {
        s.kind = GridTrackKind::Auto;
      } else {
        const float v = t.length.resolve(context, available.value_or(0));
        // Negative, infinite and NaN lengths all become 0, which keeps them out of the sums that
        // follow.
        s.size = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
      }
    }
    out.push_back(s);
  }
  return out;
}

// Adds the gaps inside the span but none around it: sizes 100 and 50 with gap 10 give 160. Tracks
// outside the list add no size, though their gaps still count.
float grid_span_size(const std::vector<float>& sizes, float gap, int32_t start, int32_t span) {
  float sum = 0;
  for (int32_t i = start; i < start + span && i < static_cast<int32_t>(sizes.size()); ++i)
    if (i >= 0) sum += sizes[static_cast<size_t>(i)];
  if (span > 1) sum += static_cast<float>(span - 1) * gap;
  return sum;
}

// The space must already exclude gaps. A track whose base exceeds its share is treated as fixed
// and the rest is divided again: 300 for two tracks of factor 1 with bases 200 and 0 first gives
// 150, then fixes the 200 and returns 100.
float find_fr_size(const std::vector<GridTrackSize>& tracks, const std::vector<float>& base, int32_t first,
                   int32_t count, float space) {
  std::vector<uint8_t> inflexible(static_cast<size_t>(std::max(count, 0)), 0);
  float candidate = 0;
  // Each round that does not end the loop fixes at least one more track, so count + 1 rounds are
  // enough.
  for (int32_t round = 0; round <= count; ++round) {
    float leftover = space, factors = 0;
    for (int32_t k = 0; k < count; ++k) {
      const size_t i = static_cast<size_t>(first + k);
      if (tracks[i].kind != GridTrackKind::Fr || inflexible[k])
        leftover -= base[i];
      else
        factors += tracks[i].factor;
    }
    // Factors adding up to less than 1 do not fill the space: a lone factor of 0.5 in 200 gives a
    // unit of 200 and a track of 100.
    candidate = std::max(leftover, 0.0f) / std::max(factors, 1.0f);
    bool marked = false;
    for (int32_t k = 0; k < count; ++k) {
      const size_t i = static_cast<size_t>(first + k);
      if (tracks[i].kind == GridTrackKind::Fr && !inflexible[k] && base[i] > candidate * tracks[i].factor) {
        inflexible[k] = 1;
        marked = true;
      }
    }
    if (!marked) break;
  }
  return candidate;
}

// First base grows to hold the minimum contributions, then limits to hold the maximum ones. With
// an available size, tracks grow from base towards limits and flexible tracks share what remains;
// without one, the limits become the sizes.
std::vector<float> size_grid_tracks(const std::vector<GridTrackSize>& tracks, const std::vector<GridContribution>& given,
                                    std::optional<float> available, float gap, bool stretch) {
  const int32_t n = static_cast<int32_t>(tracks.size());
  std::vector<float> base(tracks.size(), 0.0f);
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].kind == GridTrackKind::Length) base[i] = tracks[i].size;
  // Smaller spans first, each span in the given order. Nearly always every
  // span is 1, and the given order is already that order.
  auto by_span = [](const GridContribution& a, const GridContribution& b) { return a.span < b.span; };
  std::vector<GridContribution> sorted;
  const bool in_order = std::is_sorted(given.begin(), given.end(), by_span);
  if (!in_order) {
    sorted = given;
    std::stable_sort(sorted.begin(), sorted.end(), by_span);
  }
  const std::vector<GridContribution>& contributions = in_order ? given : sorted;
  // Contributions reaching outside the tracks are ignored, which keeps the indexing below within
  // bounds.
  auto in_range = [&](const GridContribution& c) { return c.start >= 0 && c.span >= 1 && c.start + c.span <= n; };
  auto grows = [](const GridTrackSize& t) {
    return t.kind == GridTrackKind::Auto || (t.kind == GridTrackKind::Fr && t.auto_minimum);
  };
  for (const GridContribution& c : contributions) {
    if (!in_range(c)) continue;
    if (c.span == 1) {
      // The steps below for one track, without their loops.
      const size_t k = static_cast<size_t>(c.start);
      const float current = 0.0f + base[k];
      if (grows(tracks[k]) && c.min_contribution > current) base[k] += (c.min_contribution - current) / 1.0f;
      continue;
    }
    const float current = grid_span_size(base, gap, c.start, c.span);
    int32_t growable = 0;
    for (int32_t i = c.start; i < c.start + c.span; ++i) {
      const GridTrackSize& t = tracks[static_cast<size_t>(i)];
      if (t.kind == GridTrackKind::Auto || (t.kind == GridTrackKind::Fr && t.auto_minimum)) ++growable;
    }
    if (growable == 0 || !(c.min_contribution > current)) continue;
    // The shortfall is split evenly: over a fixed 50 and two empty auto tracks with gap 10, a
    // minimum of 150 finds 70 covered and adds 40 to each auto track.
    const float share = (c.min_contribution - current) / static_cast<float>(growable);
    for (int32_t i = c.start; i < c.start + c.span; ++i) {
      const GridTrackSize& t = tracks[static_cast<size_t>(i)];
      if (t.kind == GridTrackKind::Auto || (t.kind == GridTrackKind::Fr && t.auto_minimum)) base[static_cast<size_t>(i)] += share;
    }
  }
  // Starting from base keeps every limit at or above its base.
  std::vector<float> limits = base;
  auto spans_fr = [&](const GridContribution& c) {
    for (int32_t i = c.start; i < c.start + c.span; ++i)
      if (tracks[static_cast<size_t>(i)].kind == GridTrackKind::Fr) return true;
    return false;
  };
  for (const GridContribution& c : contributions) {
    if (!in_range(c)) continue;
    if (c.span == 1) {
      const size_t k = static_cast<size_t>(c.start);
      const float current = 0.0f + limits[k];
      if (tracks[k].kind == GridTrackKind::Auto && c.max_contribution > current)
        limits[k] += (c.max_contribution - current) / 1.0f;
      continue;
    }
    // Items crossing a flexible track do not raise the limits; with no available size they count
    // in the fr search further down.
    if (spans_fr(c)) continue;
    const float current = grid_span_size(limits, gap, c.start, c.span);
    int32_t autos = 0;
    for (int32_t i = c.start; i < c.start + c.span; ++i)
      if (tracks[static_cast<size_t>(i)].kind == GridTrackKind::Auto) ++autos;
    if (autos == 0 || !(c.max_contribution > current)) continue;
    const float share = (c.max_contribution - current) / static_cast<float>(autos);
    for (int32_t i = c.start; i < c.start + c.span; ++i)
      if (tracks[static_cast<size_t>(i)].kind == GridTrackKind::Auto) limits[static_cast<size_t>(i)] += share;
  }
  if (available) {
    const float space = *available - static_cast<float>(std::max(n - 1, 0)) * gap;
    float sum = 0;
    for (float b : base) sum += b;
    float free = std::max(space - sum, 0.0f);
    // Even shares capped by each track's limit: 100 free with headroom of 20 and 200 adds 20 and
    // 50, then the remaining 30 to the second. The small tolerance stops rounding residue from
    // causing more rounds.
    for (int32_t round = 0; round < n && free > 1e-4f; ++round) {
      int32_t growing = 0;
      for (int32_t i = 0; i < n; ++i)
        if (limits[static_cast<size_t>(i)] - base[static_cast<size_t>(i)] > 1e-4f) ++growing;
      if (growing == 0) break;
      const float share = free / static_cast<float>(growing);
      for (int32_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const float add = std::min(share, std::max(limits[k] - base[k], 0.0f));
        base[k] += add;
        free -= add;
      }
    }
    // Runs after the auto tracks have grown, so flexible tracks get only the space those left
    // over.
    const float f = find_fr_size(tracks, base, 0, n, space);
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].kind == GridTrackKind::Fr) base[i] = std::max(base[i], f * tracks[i].factor);
    if (stretch) {
      sum = 0;
      int32_t autos = 0;
      for (size_t i = 0; i < tracks.size(); ++i) {
        sum += base[i];
        if (tracks[i].kind == GridTrackKind::Auto) ++autos;
      }
      // Measured again because the flexible tracks have grown; what is left is spread equally over
      // the auto tracks.
      const float extra = std::max(space - sum, 0.0f);
      if (extra > 0 && autos > 0)
        for (size_t i = 0; i < tracks.size(); ++i)
          if (tracks[i].kind == GridTrackKind::Auto) base[i] += extra / static_cast<float>(autos);
    }
  } else {
    base = limits;
    float f = 0;
    // The unit has to satisfy the most demanding track: factor 1 with base 60 and factor 2 with
    // base 200 need 60 and 100, so it becomes 100.
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].kind == GridTrackKind::Fr) f = std::max(f, base[i] / std::max(tracks[i].factor, 1.0f));
    for (const GridContribution& c : contributions)
      if (in_range(c) && spans_fr(c))
        f = std::max(f, find_fr_size(tracks, base, c.start, c.span,
                                     c.max_contribution - static_cast<float>(c.span - 1) * gap));
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].kind == GridTrackKind::Fr) base[i] = std::max(base[i], f * tracks[i].factor);
  }
  return base;
}

// Widens gap in place when the distribution spreads tracks apart. Without an available size,
// tracks start at 0 and gap is unchanged.
std::vector<float> position_grid_tracks(const std::vector<float>& sizes, float& gap, std::optional<float> available,
                                        int32_t distribution) {
  const size_t count = sizes.size();
  const float free = available.value_or(0) - grid_span_size(sizes, gap, 0, static_cast<int32_t>(count));
  float offset = 0;
  if (available) {
    // Values 2 and 3 also apply when the tracks overflow: free is then negative and so is the
    // offset. The spreading values below need free space.
    if (distribution == 2) {
      offset = free / 2;
    } else if (distribution == 3) {
      offset = free;
    } else if (free > 0 && count > 0) {
      const float n = static_cast<float>(count);
      // For three tracks and 120 free, 6 adds 60 to the gap, 7 starts at 20 and adds 40, and 8
      // starts at 30 and adds 30.
      if (distribution == 6 && count > 1) {
        gap += free / (n - 1);
      } else if (distribution == 7) {
        offset = free / (2 * n);
        gap += free / n;
      } else if (distribution == 8) {
        offset = free / (n + 1);
        gap += offset;
      }
    }
  }
  std::vector<float> positions(count, 0.0f);
  float at = offset;
  for (size_t i = 0; i < count; ++i) {
    positions[i] = at;
    at += sizes[i] + gap;
  }
  return positions;
}

}  // namespace game
