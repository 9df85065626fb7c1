// The world manifest reader as an author meets it: every finding of a
// manifest in one pass, in step order, each naming its key; the record
// filled with the defaults an accepted manifest leaves.
#include "world/world_manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

// Feeds manifest texts to parse_world_manifest and compares either the filled record or the list
// of findings. The short read overload forwards to the long one, which also checks that the return
// value agrees with the list; expect_findings builds on the short one for the table of refusals.
// The remaining tests call the helpers behind the record directly: directory normalising, the cell
// grid and its keys, and the printed form of a finding. The last test reads a manifest from disk
// and looks for the cell files it lists.
const std::string kDocs = " (docs/open-world.md「WORLD」)";

// Code and key are compared in each case, so an empty key is an expectation of its own, unlike an
// empty message.
struct Finding {
  std::string code;
  std::string key;
  std::string message;  // empty: not compared
};

// Starts from an empty list and expects success exactly when nothing was reported. Malformed JSON
// makes json::parse throw, so a typing slip in a test's text fails that test before the reader
// sees it.
std::vector<WorldDiag> read(const std::string& text, WorldManifest& manifest,
                            const std::string& path = "worlds/field.world.json") {
  std::vector<WorldDiag> diags;
  const bool ok = parse_world_manifest(json::parse(text), path, manifest, diags);
  EXPECT_EQ(ok, diags.empty()) << text;
  return diags;
}

// For tests that look at the findings alone; the record is thrown away.
std::vector<WorldDiag> read(const std::string& text) {
  WorldManifest manifest;
  return read(text, manifest);
}

void expect_findings(const std::string& text, const std::vector<Finding>& expected) {
  const std::vector<WorldDiag> diags = read(text);
  // The sizes must match before the loop indexes diags. A failed ASSERT leaves this function but
  // not the calling test, so the table goes on with its next row.
  ASSERT_EQ(diags.size(), expected.size()) << text;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(diags[i].code, expected[i].code) << text << " #" << i;
    EXPECT_EQ(diags[i].key, expected[i].key) << text << " #" << i;
    if (!expected[i].message.empty()) {
      EXPECT_EQ(diags[i].message, expected[i].message) << text << " #" << i;
    }
    EXPECT_FALSE(diags[i].warning);
    // Compares the ending alone, since the advice in front of it differs from finding to finding.
    EXPECT_TRUE(diags[i].fix.ends_with(kDocs)) << diags[i].fix;
  }
}

TEST(WorldManifest, MinimalManifestTakesTheDefaults) {
  WorldManifest m;
  EXPECT_TRUE(read(R"({"format": 1, "layers": {"collision": {"cells": []}}})", m).empty());
  EXPECT_EQ(m.path, "worlds/field.world.json");
  EXPECT_EQ(m.cell_size, 128.0);
  // With no collision range there is nothing to lower the default guard to.
  EXPECT_EQ(m.guard, 16.0);
  EXPECT_FALSE(m.is_2d);
  EXPECT_TRUE(m.focus.empty());
  const WorldLayer& c = m.layers[kWorldLayerCollision];
  EXPECT_TRUE(c.present);
  EXPECT_FALSE(c.has_range);
  // A quarter of the cell size, 128 / 4, filled in even though the layer has no range to apply it
  // to.
  EXPECT_EQ(c.range_margin, 32.0);
  // Derived from the manifest's own path: the ending .world.json goes and the layer's name is
  // added as a folder.
  EXPECT_EQ(c.directory, "worlds/field/collision");
  EXPECT_TRUE(c.cells.empty());
  EXPECT_FALSE(m.layers[kWorldLayerVisual].present);
  EXPECT_FALSE(m.layers[kWorldLayerHlod].present);
  // A manifest at the project's root has no directory part.
  WorldManifest top;
  EXPECT_TRUE(read(R"({"format": 1, "layers": {"hlod": {"cells": [[2, -3]]}}})", top, "big.world.json").empty());
  EXPECT_EQ(top.layers[kWorldLayerHlod].directory, "big/hlod");
  // The file name is the cell's x and z joined by an underscore, with the minus sign kept.
  EXPECT_EQ(top.cell_path(kWorldLayerHlod, top.layers[kWorldLayerHlod].cells[0]), "big/hlod/2_-3.json");
}

TEST(WorldManifest, FullManifestIsRead) {
  WorldManifest m;
  const auto diags = read(R"({
    "$schema": "../schemas/world.json", "$comment": "the meadow",
    "format": 1, "dimension": "2d", "cell_size": 64, "origin": [-100.5, 20], "focus": "Hero", "guard": 4,
    "layers": {
      "collision": {"range": 96, "cells": [[0, 0], [-1, 3]], "$comment": "near"},
      "visual": {"range": 512, "range_margin": 40, "directory": "cells//west/", "cells": [[0, 0]]},
      "hlod": {"cells": [[0, 0]]}
    },
    "terrain": [{"node": "Field"}, {"node": "Hills", "range": 300}]
  })", m);
  // The keys $schema and $comment pass without an unknown-key finding, the latter inside a layer
  // too.
  EXPECT_TRUE(diags.empty());
  // The reader accepts a 2d world; it is the start of the streaming that refuses one.
  EXPECT_TRUE(m.is_2d);
  EXPECT_EQ(m.cell_size, 64.0);
  EXPECT_EQ(m.origin_x, -100.5);
  EXPECT_EQ(m.origin_z, 20.0);
  EXPECT_EQ(m.focus, "Hero");
  EXPECT_EQ(m.guard, 4.0);  // explicit: not raised or lowered
  const WorldLayer& c = m.layers[kWorldLayerCollision];
  EXPECT_EQ(c.range_margin, 16.0);  // cell_size / 4
  ASSERT_EQ(c.cells.size(), 2u);
  EXPECT_EQ(c.cells[1], (WorldCell{-1, 3}));
  EXPECT_EQ(m.cell_path(kWorldLayerCollision, c.cells[1]), "worlds/field/collision/-1_3.json");
  // The doubled and the trailing slash are gone, so paths built from the directory have a single
  // separator.
  EXPECT_EQ(m.layers[kWorldLayerVisual].directory, "cells/west");
  ASSERT_EQ(m.terrain.size(), 2u);
  // Without its own range a terrain streams with the visual layer.
  EXPECT_TRUE(m.terrain[0].has_range);
  EXPECT_EQ(m.terrain[0].range, 512.0);
  EXPECT_EQ(m.terrain[0].range_margin, 40.0);
  EXPECT_EQ(m.terrain[1].range, 300.0);
  // A terrain with its own range gets the default margin 64 / 4 = 16, not the visual layer's 40:
  // range and margin are inherited together or not at all.
  EXPECT_EQ(m.terrain[1].range_margin, 16.0);
}

TEST(WorldManifest, RangesMarginsAndGuard) {
  WorldManifest m;
  EXPECT_TRUE(read(R"({"format": 1, "cell_size": 64, "layers": {"collision": {"range": 10, "cells": []}}})", m).empty());
  // The margin follows the cell size, 64 / 4, and is not cut down to the range of 10.
  EXPECT_EQ(m.layers[0].range_margin, 16.0);
  EXPECT_EQ(m.guard, 10.0);  // lowered to the collision range when not given
  // An invalid cell size leaves 128, so the margin is 32.
  read(R"({"format": 1, "cell_size": -1, "layers": {"collision": {"cells": []}}})", m);
  EXPECT_EQ(m.layers[0].range_margin, 32.0);
  // A terrain without range and no ranged visual layer takes the collision one.
  // (A visual layer read whole sees everything: no range-order finding.)
  EXPECT_TRUE(read(R"({"format": 1, "layers": {"collision": {"range": 50, "range_margin": 5, "cells": []},
                       "visual": {"cells": []}}, "terrain": [{"node": "T"}]})",
                   m).empty());
  ASSERT_EQ(m.terrain.size(), 1u);
  EXPECT_EQ(m.terrain[0].range, 50.0);
  // The margin comes along with the borrowed range; the default would have been 128 / 4 = 32.
  EXPECT_EQ(m.terrain[0].range_margin, 5.0);
  // No ranged layer: the terrain stays without a range.
  EXPECT_TRUE(read(R"({"format": 1, "layers": {"hlod": {"cells": []}}, "terrain": [{"node": "T"}]})", m).empty());
  // The record is reused from the read above, where terrain[0] had a range, so this also shows
  // that a read replaces the old terrain list instead of adding to it.
  EXPECT_FALSE(m.terrain[0].has_range);
}

// Each row is one manifest with its complete list of findings, so an extra finding fails as surely
// as a missing one. Unknown keys come out by name, alpha before zeta, whatever their order in the
// text, because nlohmann::json keeps object keys sorted. A wrong format does not end the reading:
// the row with format 2 still gets its five other findings.
TEST(WorldManifest, EveryFindingInStepOrder) {
  // The members of a valid manifest without the braces, so that a row can append one more key and
  // close the object itself.
  const std::string base = R"("format": 1, "layers": {"collision": {"cells": []}})";
  // Several rows sit on a boundary. 1.0 is refused as format because an integer is wanted. The
  // cell coordinate 1073741824 is refused while [-1073741824, 1073741823] passes. A repeated cell
  // is reported at its second place, and the same cell in another layer is no repeat. A given
  // guard of 20 over a range of 10 is an error, whereas the default guard is lowered quietly. In
  // the last row the entry with an unknown key still counts as 'Field', which makes the next one a
  // duplicate.
  const std::vector<std::pair<std::string, std::vector<Finding>>> cases = {
      {R"({"format": 1.0, "layers": {"collision": {"cells": []}}})",
       {{"world.format.invalid", "format", "format must be 1, got 1.0"}}},
      {R"({"layers": {"collision": {"cells": []}}})",
       {{"world.format.invalid", "format", "format must be 1, got nothing"}}},
      {"{" + base + R"(, "zeta": 1, "alpha": 2})",
       {{"world.key.unknown", "alpha", "'alpha' is not a world manifest key"},
        {"world.key.unknown", "zeta", ""}}},
      {R"({"format": 2, "dimension": "3D", "cell_size": 0, "origin": [1], "focus": "", "guard": -1,
           "layers": {"collision": {"cells": []}}})",
       {{"world.format.invalid", "format", "format must be 1, got 2"},
        {"world.dimension.invalid", "dimension", "dimension must be \"3d\" or \"2d\", got \"3D\""},
        {"world.cell_size.invalid", "cell_size", "cell_size must be a number > 0, got 0"},
        {"world.origin.invalid", "origin", "origin must be [x, z] (numbers), got [1]"},
        {"world.focus.invalid", "focus", "focus must be a node path (string), got \"\""},
        {"world.guard.invalid", "guard", "guard must be a number >= 0 (m), got -1"}}},
      {R"({"format": 1})", {{"world.layers.missing", "layers", "the manifest has no layers"}}},
      {R"({"format": 1, "layers": {}})", {{"world.layers.missing", "layers", ""}}},
      {R"({"format": 1, "layers": {"near": {}, "visual": 3, "collision": {"cells": [], "size": 1}}})",
       {{"world.key.unknown", "layers.collision.size", "'size' is not a key of a world layer"},
        {"world.layer.unknown", "layers.near", "'near' is not a world layer"},
        {"world.layer.invalid", "layers.visual", "layers.visual must be an object, got 3"}}},
      {R"({"format": 1, "layers": {"collision": {"range_margin": 8, "cells": []}}})",
       {{"world.range_margin.without_range", "layers.collision.range_margin",
         "layers.collision.range_margin without a range (a layer without one is read whole)"}}},
      // An invalid range still counts as present.
      {R"({"format": 1, "layers": {"collision": {"range": 0, "range_margin": 8, "cells": []}}})",
       {{"world.range.invalid", "layers.collision.range", "layers.collision.range must be a number > 0 (m), got 0"}}},
      {R"({"format": 1, "layers": {"collision": {"range": 10, "range_margin": -2, "cells": []}}})",
       {{"world.range_margin.invalid", "layers.collision.range_margin",
         "layers.collision.range_margin must be a number >= 0 (m), got -2"}}},
      {R"({"format": 1, "guard": 20, "layers": {"collision": {"range": 10, "cells": []}}})",
       {{"world.guard.invalid", "guard", "guard (20.000000 m) is beyond the collision range (10.000000 m)"}}},
      {R"({"format": 1, "layers": {"collision": {"cells": []}, "visual": {"range": 512, "cells": []}}})",
       {{"world.range.order", "layers.visual.range",
         "the visual layer is read less far (512.000000 m) than the collision layer (everywhere): what you can "
         "bump into would be invisible"}}},
      {R"({"format": 1, "layers": {"collision": {"range": 600, "cells": []}, "visual": {"range": 512, "cells": []}}})",
       {{"world.range.order", "layers.visual.range",
         "the visual layer is read less far (512.000000 m) than the collision layer (600.000000 m): what you can "
         "bump into would be invisible"}}},
      {R"({"format": 1, "layers": {"collision": {"cells": [[0, 0], [0, 0], [0.5, 1], [1], [1073741824, 0],
           [-1073741824, 1073741823], "x"]}, "visual": {"cells": [[0, 0]]}}})",
       {{"world.cells.duplicate", "layers.collision.cells[1]", "layers.collision.cells[1] lists [0,0] twice"},
        {"world.cells.invalid", "layers.collision.cells[2]",
         "layers.collision.cells[2] must be [x, z] (integers), got [0.5,1]"},
        {"world.cells.invalid", "layers.collision.cells[3]", ""},
        {"world.cells.invalid", "layers.collision.cells[4]", ""},
        {"world.cells.invalid", "layers.collision.cells[6]", ""}}},
      {R"({"format": 1, "layers": {"visual": {"directory": "../x"}}})",
       {{"world.directory.invalid", "layers.visual.directory",
         "layers.visual.directory must be a project-relative directory, got \"../x\""},
        {"world.cells.missing", "layers.visual.cells", "layers.visual lists no cells"}}},
      {R"({"format": 1, "layers": {"visual": {"directory": "/abs", "cells": []}}})",
       {{"world.directory.invalid", "layers.visual.directory", ""}}},
      {R"({"format": 1, "layers": {"visual": {"directory": "", "cells": []}}})",
       {{"world.directory.invalid", "layers.visual.directory", ""}}},
      {R"({"format": 1, "layers": {"visual": {"directory": "a\\b", "cells": []}}})",
       {{"world.directory.invalid", "layers.visual.directory", ""}}},
      {"{" + base + R"(, "terrain": {}})",
       {{"world.terrain.invalid", "terrain", "terrain must be an array, got {}"}}},
      {"{" + base + R"(, "terrain": [{"node": ""}, 3, {"node": "Field", "size": 1}, {"node": "Field"}]})",
       {{"world.terrain.invalid", "terrain[0]", "terrain[0] must be {\"node\": <path>, ...}, got {\"node\":\"\"}"},
        {"world.terrain.invalid", "terrain[1]", ""},
        {"world.key.unknown", "terrain[2].size", "'size' is not a key of a world terrain"},
        {"world.terrain.duplicate", "terrain[3]", "'Field' is listed twice"}}},
  };
  for (const auto& [text, expected] : cases) expect_findings(text, expected);
}

TEST(WorldManifest, PathAndRootAreCheckedFirst) {
  WorldManifest m;
  std::vector<WorldDiag> diags;
  // The unknown key and the missing layers go unreported: a wrong file name ends the reading
  // before the content is looked at.
  EXPECT_FALSE(parse_world_manifest(json::parse(R"({"format": 1, "bogus": 1})"), "worlds/field.json", m, diags));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].code, "world.path.invalid");
  // The finding concerns the file, not one of its keys, so the key is empty.
  EXPECT_EQ(diags[0].key, "");
  EXPECT_EQ(diags[0].message, "'worlds/field.json' is not a world manifest (the name must end in .world.json)");
  // Emptied so that the count below covers the second call alone.
  diags.clear();
  EXPECT_FALSE(parse_world_manifest(json::parse("[1]"), "worlds/field.world.json", m, diags));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].code, "world.file.invalid");
  EXPECT_EQ(diags[0].message, "the manifest must be a JSON object, got array");
}

TEST(WorldManifest, UnknownKeysCarryTheVocabularyHint) {
  const auto diags = read(R"({"format": 1, "CellSize": 64, "layers": {"collision": {"cells": []}}})");
  ASSERT_EQ(diags.size(), 1u);
  // The advice an unknown key gets when no similar known key is found.
  const std::string plain = "use format, dimension, cell_size, origin, focus, guard, layers, terrain" + kDocs;
  EXPECT_NE(diags[0].fix, plain);
  // The hint goes in front and the full list of keys stays behind it, separated by a semicolon.
  EXPECT_TRUE(diags[0].fix.ends_with("; " + plain)) << diags[0].fix;
  // A key that resembles nothing in the vocabulary leaves the given fix text as it was.
  EXPECT_EQ(world_fix_with_hint("no_such_key", "fix"), "fix");
}

// Empty parts and "." drop out and ".." takes back the part before it: "a//b/./c/../d/" becomes a,
// b, c, then loses c and ends as "a/b/d".
TEST(WorldManifest, DirectoriesNormalise) {
  const std::vector<std::pair<std::string, std::string>> good = {
      {"cells//west/", "cells/west"}, {"a//b/./c/../d/", "a/b/d"}, {"x", "x"}, {"./a/..//b", "b"}};
  for (const auto& [in, out] : good) {
    std::string got;
    EXPECT_TRUE(normalize_directory(in, got)) << in;
    EXPECT_EQ(got, out) << in;
  }
  // Besides absolute paths and backslashes, this covers paths that climb out of the project
  // ("a/../..") and paths that come to nothing ("." and "a/.."), which are refused like the empty
  // one.
  for (const std::string bad : {"", "/abs", "../x", "a\\b", "a/../..", ".", "a/.."}) {
    // A marker value: a refused directory must leave the output untouched.
    std::string got = "kept";
    EXPECT_FALSE(normalize_directory(bad, got)) << bad;
    EXPECT_EQ(got, "kept");
  }
}

TEST(WorldManifest, CellGrid) {
  WorldManifest m;
  m.cell_size = 64.0;
  m.origin_x = 10.0;
  m.origin_z = -20.0;
  // (74 - 10) / 64 is exactly 1, so a shared edge belongs to the cell on its higher side.
  EXPECT_EQ(m.cell_of(10.0 + 64.0, -20.0), (WorldCell{1, 0}));
  // A hair below the origin must round down to -1. Truncating towards zero would give 0 and make
  // the cells around the origin twice as wide.
  EXPECT_EQ(m.cell_of(9.999, -20.001), (WorldCell{-1, -1}));
  // Far beyond the int32 range the index stops at its ends. Converting such a double directly
  // would be undefined behaviour in C++.
  EXPECT_EQ(m.cell_of(10.0 + 64.0 * 1e12, 10.0 - 64.0 * 1e12), (WorldCell{2147483647, -2147483648}));
  // NaN has no cell, and converting it to an integer would be undefined too, so 0 stands in.
  EXPECT_EQ(m.cell_of(std::nan(""), 0.0).x, 0);
  const WorldCell cell{0, 0};
  // x = 74 already belongs to cell (1, 0) for cell_of, yet its distance to cell (0, 0) is 0: for
  // distances a cell includes all its edges.
  EXPECT_EQ(m.distance_to_cell(10.0 + 64.0, -20.0 + 32.0, cell), 0.0);  // on the edge
  EXPECT_EQ(m.distance_to_cell(40.0, 0.0, cell), 0.0);                  // inside
  // 3 m off in x and 4 m off in z, so the corner is sqrt(9 + 16) = 5 m away.
  EXPECT_DOUBLE_EQ(m.distance_to_cell(10.0 - 3.0, -20.0 - 4.0, cell), 5.0);
  EXPECT_DOUBLE_EQ(m.distance_to_cell(10.0 + 64.0 + 2.0, 0.0, cell), 2.0);

  EXPECT_EQ(cell_name({-1, 3}), "-1_3");
  EXPECT_STREQ(layer_name(1), "visual");
  // An index past the last layer gives a placeholder text instead of reading beyond the names.
  EXPECT_STREQ(layer_name(3), "?");
  // Keys order cells by x, then z, negatives first.
  const std::vector<WorldCell> ordered = {{INT32_MIN, 5}, {-1, INT32_MIN}, {-1, 7}, {0, -1}, {0, 0}, {1, -9}, {INT32_MAX, 0}};
  for (size_t i = 1; i < ordered.size(); ++i) EXPECT_LT(cell_key(ordered[i - 1]), cell_key(ordered[i])) << i;
  // x sits in the high half and z in the low half, each with its sign bit flipped. So -1 becomes
  // 0x7fffffff and sorts below 0 at 0x80000000 in an unsigned comparison.
  EXPECT_EQ(cell_key({0, 0}), 0x8000000080000000ull);
}

TEST(WorldManifest, DiagnosticsPrintAsOneSortedLineEach) {
  const WorldDiag error{"world.cells.missing", "layers.visual.cells", "layers.visual lists no cells", "f", false};
  const WorldDiag warning{"world.focus.lost", "", "m", "g", true};
  // An error prints no severity. The warning further down does, and leaves out its empty key.
  EXPECT_EQ(world_diag_to_json(error, "worlds/a.world.json").dump(),
            R"({"code":"world.cells.missing","file":"worlds/a.world.json","fix":"f","key":"layers.visual.cells",)"
            R"("message":"layers.visual lists no cells"})");
  testkit::LogCapture capture;
  print_world_diags({error, warning}, "worlds/a.world.json");
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].priority, platform::LogPriority::Error);
  EXPECT_EQ(records[1].priority, platform::LogPriority::Warning);
  EXPECT_EQ(records[1].message,
            R"({"code":"world.focus.lost","file":"worlds/a.world.json","fix":"g","message":"m","severity":"warning"})");
}

TEST(WorldManifest, ExampleWorldReadsCleanlyAndHasItsCellFiles) {
  const std::filesystem::path root = std::filesystem::path(TAVRIC_SOURCE_DIR) / "examples/hello";
  std::ifstream in(root / "worlds/meadow.world.json");
  std::stringstream text;
  text << in.rdbuf();
  WorldManifest m;
  // If the file could not be opened the text would be empty and json::parse would throw, so the
  // loop below cannot pass on an empty manifest.
  ASSERT_TRUE(read(text.str(), m, "worlds/meadow.world.json").empty());
  for (int layer = 0; layer < 3; ++layer) {
    // Cell paths are relative to the project, hence the root in front of them.
    for (const WorldCell& cell : m.layers[static_cast<size_t>(layer)].cells) {
      EXPECT_TRUE(std::filesystem::is_regular_file(root / m.cell_path(layer, cell))) << m.cell_path(layer, cell);
    }
  }
}

}  // namespace
}  // namespace game
