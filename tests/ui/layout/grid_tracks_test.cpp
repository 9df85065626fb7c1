// Grid track arithmetic: auto-placement with its forward-only cursor and
// limits, track lists, track sizing with fr and auto tracks, distribution.
#include <gtest/gtest.h>

#include <vector>

#include "ui/layout/grid_tracks.h"

namespace game {
namespace {

// Drives the grid track arithmetic mostly through tables of cases, one group per stage.
// place_grid_items turns spans into cells, build_grid_tracks turns a template into resolved
// tracks, size_grid_tracks turns tracks and item contributions into widths, and
// position_grid_tracks turns widths into offsets. The sizing test feeds built tracks straight into
// sizing, while the distribution and fr-share tests start from hand-written sizes. Track templates
// come from the three small helpers at the top.
GridTrack fr(float f, bool min_auto = true) {
  GridTrack t;
  t.kind = GridTrackKind::Fr;
  t.fr = f;
  t.min_auto = min_auto;
  return t;
}
// The value stays unresolved here; build_grid_tracks turns it into pixels, so a percentage also
// needs an available size there.
GridTrack fixed(float v, CssLengthUnit unit = CssLengthUnit::Px) {
  GridTrack t;
  t.kind = GridTrackKind::Length;
  t.length.value = v;
  t.length.unit = unit;
  return t;
}
// Relies on a default-constructed GridTrack being of kind Auto.
GridTrack auto_track() { return GridTrack{}; }

TEST(GridTracks, AutoPlacementIsSparseAndRowMajor) {
  struct Case {
    const char* name;
    std::vector<GridSpan> spans;
    int32_t template_columns;
    // The expected grid, which can be larger than the template when a span or the item count needs
    // it.
    int32_t columns, rows;
    std::vector<std::pair<int32_t, int32_t>> cells;  // (row, column) of each item
  };
  // A span is {columns, rows}. In the tall case the first item holds (0, 0) and (1, 0), so after
  // (0, 1) the cursor skips to (1, 1), and the fourth item opens row 2, giving 3 rows.
  const Case cases[] = {
      {"three in two columns", {{1, 1}, {1, 1}, {1, 1}}, 2, 2, 2, {{0, 0}, {0, 1}, {1, 0}}},
      {"a span of 3 widens the grid", {{3, 1}, {1, 1}}, 2, 3, 2, {{0, 0}, {1, 0}}},
      // The cursor never moves back: the cell at (0, 1) stays empty.
      {"spans 1, 2, 1", {{1, 1}, {2, 1}, {1, 1}}, 2, 2, 3, {{0, 0}, {1, 0}, {2, 0}}},
      {"a tall item is stepped around", {{1, 2}, {1, 1}, {1, 1}, {1, 1}}, 2, 2, 3, {{0, 0}, {0, 1}, {1, 1}, {2, 0}}},
      {"no template", {{1, 1}, {1, 1}}, 0, 1, 2, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GridPlacementResult r = place_grid_items(c.spans, c.template_columns, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.columns, c.columns);
    EXPECT_EQ(r.rows, c.rows);
    // Stops here on a mismatch, because the loop indexes placements by the length of the expected
    // cells.
    ASSERT_EQ(r.placements.size(), c.cells.size());
    for (size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(r.placements[i].row, c.cells[i].first) << i;
      EXPECT_EQ(r.placements[i].column, c.cells[i].second) << i;
    }
  }
}

TEST(GridTracks, PlacementFailsPastTheGridLimits) {
  struct Case {
    const char* name;
    std::vector<GridSpan> spans;
    int32_t template_columns, template_rows;
    bool ok;
  };
  // With a single column the row spans simply add up: 16 x 256 = 4096 still fits. The 4096-item
  // case also needs a default GridSpan to be valid, since a span of 0 is refused.
  const Case cases[] = {
      {"4096 items", std::vector<GridSpan>(4096), 1, 0, true},
      {"4097 items", std::vector<GridSpan>(4097), 1, 0, false},
      {"16 items of 256 rows reach row 4096", std::vector<GridSpan>(16, {1, 256}), 1, 0, true},
      {"17 items of 256 rows", std::vector<GridSpan>(17, {1, 256}), 1, 0, false},
      {"one row past 4096", [] {
         std::vector<GridSpan> v(16, {1, 256});
         v.push_back({1, 1});
         return v;
       }(), 1, 0, false},
      {"257 template columns", {{1, 1}}, 257, 0, false},
      {"4097 template rows", {{1, 1}}, 1, 4097, false},
      {"a span of 257", {{257, 1}}, 1, 0, false},
      {"a span of 0", {{1, 0}}, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only ok is compared, so nothing is promised here about the placements of a failed result.
    EXPECT_EQ(place_grid_items(c.spans, c.template_columns, c.template_rows).ok, c.ok);
  }
}

TEST(GridTracks, TrackListsRepeatTheAutoTracksAndPercentsNeedADefiniteSize) {
  const CssLengthContext context{};
  const std::vector<GridTrack> templ = {fixed(25, CssLengthUnit::Percent), fr(2)};
  // Five tracks are asked for and the template gives two, so the automatic list cycles over the
  // rest: 10, auto, 10. The percentage resolves to 25% of 200 = 50.
  const auto definite = build_grid_tracks(templ, {fixed(10), auto_track()}, 5, context, 200.0f);
  ASSERT_EQ(definite.size(), 5u);
  EXPECT_EQ(definite[0].kind, GridTrackKind::Length);
  EXPECT_EQ(definite[0].size, 50);
  EXPECT_EQ(definite[1].kind, GridTrackKind::Fr);
  EXPECT_EQ(definite[1].factor, 2);
  EXPECT_EQ(definite[2].size, 10);
  EXPECT_EQ(definite[3].kind, GridTrackKind::Auto);
  EXPECT_EQ(definite[4].size, 10);
  const auto indefinite = build_grid_tracks(templ, {}, 3, context, std::nullopt);
  EXPECT_EQ(indefinite[0].kind, GridTrackKind::Auto);  // a percentage without a definite width
  EXPECT_EQ(indefinite[2].kind, GridTrackKind::Auto);  // the default implicit track
  EXPECT_EQ(indefinite[2].auto_minimum, 1);
}

TEST(GridTracks, SizingSharesTheSpaceByKind) {
  const CssLengthContext context{};
  struct Case {
    const char* name;
    std::vector<GridTrack> templ;
    // Each item is {first track, span, min-content width, max-content width}.
    std::vector<GridContribution> items;
    std::optional<float> available;
    float gap;
    bool stretch;
    std::vector<float> sizes;
  };
  // Growing 1fr: the 200 minimum exceeds the even share of 150, so that track keeps 200 and the
  // other gets the remaining 100. Indefinite fr: 110 less the gap of 10 leaves 100 for two tracks.
  // Last case: the single item sets 80 first, then the span lacks 20 and adds 10 to each track.
  const Case cases[] = {
      {"two 1fr at 300", {fr(1), fr(1)}, {{0, 1, 10, 20}, {1, 1, 10, 20}}, 300.0f, 0, true, {150, 150}},
      {"gaps come off first", {fr(1), fr(3)}, {}, 110.0f, 10, true, {25, 75}},
      {"1fr grows to the min-content width", {fr(1), fr(1)}, {{0, 1, 200, 200}}, 300.0f, 0, true, {200, 100}},
      {"minmax(0,1fr) ignores it", {fr(1, false), fr(1, false)}, {{0, 1, 200, 200}}, 300.0f, 0, true, {150, 150}},
      {"auto tracks stretch", {auto_track(), fixed(50)}, {{0, 1, 10, 30}}, 200.0f, 0, true, {150, 50}},
      {"no stretch: auto up to its maximum", {auto_track(), fixed(50)}, {{0, 1, 10, 30}}, 200.0f, 0, false, {30, 50}},
      {"indefinite: auto at its maximum", {auto_track(), auto_track()}, {{0, 1, 10, 30}, {1, 1, 5, 40}}, std::nullopt, 0,
       false, {30, 40}},
      {"indefinite: fr from a spanning item", {fr(1), fr(1)}, {{0, 2, 0, 110}}, std::nullopt, 10, false, {50, 50}},
      {"a span grows the tracks after the single ones, listed first or not", {auto_track(), auto_track()},
       {{0, 2, 100, 100}, {0, 1, 80, 80}}, std::nullopt, 0, false, {90, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count equals the template length, so no implicit tracks are added.
    const auto tracks = build_grid_tracks(c.templ, {}, static_cast<int32_t>(c.templ.size()), context, c.available);
    const std::vector<float> sizes = size_grid_tracks(tracks, c.items, c.available, c.gap, c.stretch);
    ASSERT_EQ(sizes.size(), c.sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) EXPECT_FLOAT_EQ(sizes[i], c.sizes[i]) << i;
  }
}

TEST(GridTracks, DistributionPositionsTheTracks) {
  const std::vector<float> sizes = {100, 100, 100};
  struct Case {
    int32_t distribution;
    std::optional<float> available;
    std::vector<float> positions;
    float gap;
  };
  // The free space is available less 300. For 7, 120 is split into 40 between tracks and 20 at
  // each end; for 8, 100 is split into four equal parts of 25. Without an available size there is
  // nothing to distribute, so tracks pack from 0.
  const Case cases[] = {
      {1, 400.0f, {0, 100, 200}, 0},
      {6, 400.0f, {0, 150, 300}, 50},  // space-between: a two-column span is 250 wide
      {2, 400.0f, {50, 150, 250}, 0},
      {3, 400.0f, {100, 200, 300}, 0},
      {7, 420.0f, {20, 160, 300}, 40},
      {8, 400.0f, {25, 150, 275}, 25},
      {2, 200.0f, {-50, 50, 150}, 0},  // overflowing tracks centre off the start
      {2, std::nullopt, {0, 100, 200}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distribution);
    float gap = 0;
    // The gap is passed by reference and comes back widened by the distribution. Measuring a span
    // needs that widened value: 100 + 50 + 100 = 250.
    const std::vector<float> positions = position_grid_tracks(sizes, gap, c.available, c.distribution);
    EXPECT_EQ(positions, c.positions);
    EXPECT_FLOAT_EQ(gap, c.gap);
    if (c.distribution == 6) {
      EXPECT_FLOAT_EQ(grid_span_size(sizes, gap, 0, 2), 250);
    }
  }
}

TEST(GridTracks, FrSizeTreatsTracksAboveTheirShareAsFixed) {
  const std::vector<GridTrackSize> tracks(3, GridTrackSize{GridTrackKind::Fr, 0, 1, 1});
  EXPECT_FLOAT_EQ(find_fr_size(tracks, {0, 0, 0}, 0, 3, 300), 100);
  // An even share would be 100, but the first track's base of 200 is above it, so it leaves the
  // division and the other two split 300 - 200.
  EXPECT_FLOAT_EQ(find_fr_size(tracks, {200, 0, 0}, 0, 3, 300), 50);
  // Negative space gives an fr size of 0, not a negative one.
  EXPECT_FLOAT_EQ(find_fr_size(tracks, {0, 0, 0}, 0, 3, -10), 0);
}

}  // namespace
}  // namespace game
