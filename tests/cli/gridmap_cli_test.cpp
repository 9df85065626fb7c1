// GridMap scenes as an author runs them headless: the two reports that never
// drop a grid (repeated coordinates, item ids the library lacks), every
// refused grid with its one line, and the script members with their exact
// errors.
#include <gtest/gtest.h>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using nlohmann::json;

using cli::node_line;

// Two rows below share this text: a path that leaves the project and a file that cannot be read
// carry the same code and the same fix, and differ only in their detail. It is compared character
// for character, so a change to the engine's wording has to be made here too.
const char* const kCellsFileFix =
    "create the grid file ({\"cells\": [[x, y, z, item, orient], ...]}: write its \"cells\" by hand, "
    "docs/3d-general.md\xe3\x80\x8c"
    "GRIDMAP\xe3\x80\x8d)";

// Checks nothing itself: each caller asserts its own exit code, since a scene with reports ends
// with 0 and one with refused grids ends with 1.
testkit::ProcessResult run_scene(const cli::ProjectCopy& project, const std::string& scene) {
  return cli::run({"--project", project.root(), "--headless", "--scene", scene});
}

// Takes the JSON lines of stderr in the order they were printed and drops only the
// pipeline-created ones. A line with no "code" reads as an empty string and stays, so an
// unexpected diagnostic makes the callers' whole-list comparison fail instead of slipping by.
std::vector<json> diagnostics(const testkit::ProcessResult& r) {
  std::vector<json> lines = cli::json_lines(r.err_lines());
  std::erase_if(lines, [](const json& l) { return l.value("code", "") == "render3d.pipeline.created"; });
  return lines;
}

// Every fix names what exists: a docs section that is there, no missing tool.
void expect_followable_fixes(const std::vector<json>& lines) {
  for (const json& line : lines) {
    const std::string fix = line.value("fix", "");
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // references that could not be followed.
    EXPECT_EQ(cli::unfollowable_references(fix), std::vector<std::string>{}) << fix;
  }
}

json unknown_items(const std::string& scene, const std::string& node, const json& items) {
  // The nested braces build a JSON object because every entry is a pair that starts with a string,
  // while {1, 3} holds plain numbers and becomes an array. The known ids and the library path are
  // fixed here, so the helper only fits nodes that use that one library.
  return {{"code", "gridmap.item.unknown"},
          {"detail", "cells name item id(s) the MeshLibrary does not have; those cells draw and collide nothing"},
          {"fix",
           "add the id(s) to the MeshLibrary or rewrite the cells (the \"items\" of the .meshlib.json, the item of "
           "each [x, y, z, item, orient] in \"cells\", docs/3d-general.md\xe3\x80\x8c"
           "GRIDMAP\xe3\x80\x8d)"},
          {"items", items},
          {"known_items", {1, 3}},
          {"mesh_library", "assets/tiles.meshlib.json"},
          {"node", node},
          {"path", scene}};
}

TEST(GridMapCli, RepeatsAndUnknownItemsAreReportedAndTheGridsLoad) {
  cli::ProjectCopy project(cli::fixture("gridmap_scene"));
  const std::string scene = "scenes/reports.json";
  const auto r = run_scene(project, scene);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Order counts, as whole vectors are compared: the duplicate report of Repeats comes before its
  // unknown item, and both come before the node Unknown. The "file" key must be present and null;
  // an object without that key would not be equal.
  const std::vector<json> expected = {
      {{"code", "gridmap.cells.duplicate"},
       {"detail", "2 cell(s) repeat a coordinate (first [0, 0, 0]); the later entry wins"},
       {"file", nullptr},
       {"fix",
        "write every coordinate once (in the node's \"cells\" or the \"cells\" of its cells_file, "
        "docs/3d-general.md\xe3\x80\x8c"
        "GRIDMAP\xe3\x80\x8d)"},
       {"node", "Repeats"},
       {"path", scene}},
      unknown_items(scene, "Repeats", {2}),
      unknown_items(scene, "Unknown", {7, 9}),
  };
  EXPECT_EQ(diagnostics(r), expected) << r.err;
  expect_followable_fixes(diagnostics(r));
  const std::vector<std::string> lines = r.err_lines();
  // The 2 in "2/0" is the very id reported as unknown for Repeats, so the cell still holds an item
  // the library lacks.
  EXPECT_TRUE(cli::has_line(lines, "[luau] gridmap: repeats origin 2/0 x2 1/0")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] gridmap: file 1/0 3/5 layer 6")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] gridmap: empty nil/nil")) << r.err;
}

TEST(GridMapCli, RefusedGridsPrintOneLineEach) {
  // The project sits two folders down, so ../../x.grid.json names a readable
  // file outside it: still refused.
  testkit::TempDir outer;
  const std::filesystem::path root = outer.path() / "a" / "b";
  // The copy creates at most the last folder of its target, so "a" has to exist first. With "b"
  // there as well, the fixture's contents land directly in it.
  std::filesystem::create_directories(root);
  std::filesystem::copy(cli::fixture("gridmap_scene"), root, std::filesystem::copy_options::recursive);
  // The cells are well formed and item 1 is a known id, which leaves the location as the reason
  // for the refusal.
  outer.write("x.grid.json", "{\"cells\": [[0, 0, 0, 1]]}");
  // A grid file nested deeper than any project file may be.
  outer.write("a/b/grids/deep.grid.json",
              "{\"cells\": [], \"x\": " + std::string(300, '[') + std::string(300, ']') + "}");
  const std::string scene = "scenes/failures.json";
  const auto r = cli::run({"--project", root.string(), "--headless", "--scene", scene});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // The DeepFile offset follows from the text written above: 19 characters come before the first
  // nested bracket, so byte 275 is the 256th bracket. The enclosing object already counts as one
  // level, which makes that bracket level 257, the first past the limit of 256. Changing the
  // prefix moves the offset.
  const std::vector<json> expected = {
      // The grid file's own finding behind its path and key.
      node_line(scene, "BadFile", "gridmap.cells.invalid", "cells_file",
                "'grids/bad.grid.json' cells[1]: cells[1] orient 30 must be an integer in 0..23 (godot's 24 "
                "orthogonal rotations)",
                "write each cell as [x, y, z, item, orient] integers: x / y / z in [-32768, 32767], item = a "
                "MeshLibrary id in [0, 65535], orient = one of the 24 orthogonal rotations 0..23 (0 = none, "
                "optional)"),
      node_line(scene, "DeepFile", "gridmap.cells_file.invalid", "cells_file",
                "'grids/deep.grid.json': [json.exception.parse_error.101] parse error at byte 275: syntax error "
                "while parsing value - nesting deeper than 256 levels",
                "fix the JSON syntax of the grid file"),
      // The library fails first: the absent grid file is never looked at.
      node_line(scene, "NoLibrary", "meshlib.file.missing", "mesh_library",
                "'assets/none.meshlib.json' could not be read",
                "create the MeshLibrary (schemas/mesh_library.json) at this path"),
      node_line(scene, "Outside", "gridmap.cells_file.missing", "cells_file",
                "'../../x.grid.json' is not a path inside the project", kCellsFileFix),
      node_line(scene, "Missing", "gridmap.cells_file.missing", "cells_file",
                "'grids/none.grid.json' could not be read", kCellsFileFix),
      node_line(scene, "Both", "gridmap.cells.conflict", "cells",
                "a GridMap takes its cells from 'cells' OR 'cells_file', not both",
                "keep the cells in one place (a *.grid.json file for anything a tool writes)"),
  };
  // Equality also proves that no node prints a second line, for example NoLibrary about its absent
  // grid file.
  EXPECT_EQ(diagnostics(r), expected) << r.err;
  expect_followable_fixes(diagnostics(r));
}

TEST(GridMapCli, ScriptMembersCheckEveryArgument) {
  cli::ProjectCopy project(cli::fixture("gridmap_scene"));
  const auto r = run_scene(project, "scenes/members.json");
  // Refused member calls leave the run's status at 0; their messages are checked as printed text
  // below.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string cell = "GridMap: a cell is a vector of integers in [-32768, 32767], got ";
  const std::string hint = " (use grid:local_to_map(point) for a position)";
  // Several rows sit just past a limit: 32768 is one above the largest cell coordinate, orient 24
  // one above 23, and 1048576 is 2^20, the first bit beyond 20 layers. In "far", 2147483648 is
  // what the largest 32-bit integer, 2147483647, rounds to in a 32-bit float.
  const std::pair<const char*, std::string> expected[] = {
      {"fraction", cell + "(1.5, 0, 0)" + hint},
      {"too_far", cell + "(32768, 0, 0)" + hint},
      {"lowest", "ok"},
      {"orient24", "GridMap.set_cell: orient must be an integer in 0..23 (the 24 orthogonal rotations), got 24.000000"},
      // The item is checked before the orientation.
      {"orient24_unknown_item",
       "gridmap.item.unknown: GridMap.set_cell: the MeshLibrary has no item 2 (items: 1 floor, 3 wall)"},
      {"orient_nil", "ok"},
      {"orient_nil_value", "0"},
      {"item_70000", "GridMap.set_cell: item must be an integer MeshLibrary id, got 70000.000000"},
      {"item_99", "gridmap.item.unknown: GridMap.set_cell: the MeshLibrary has no item 99 (items: 1 floor, 3 wall)"},
      {"too_many", "GridMap.set_cell: too many arguments (expected cell, item, orient?)"},
      {"get_fraction", cell + "(0.5, 0, 0)" + hint},
      {"get_two", "too many arguments (expected at most 1)"},
      {"clear_set", "true"},
      {"clear_empty", "false"},
      {"after_clear", "nil"},
      {"round_trip", "4 -2 7"},
      {"centre", "1 0.25 1.5"},
      {"below", "-1 0 1"},
      // Beyond the integer range: the last index that way, not a wrapped one.
      {"far", "2147483648 -2147483648 0"},
      {"cell_size", "GridMap.cell_size is read-only (set `cell_size` in the scene JSON)"},
      {"layers",
       "layers must be an integer bit mask of the 20 render layers in [0, 1048575] (bit 0 = layer 1; got "
       "1048576.000000)"},
      {"mask", "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got 1.500000)"},
      {"collision_layer", "5"},
  };
  const std::vector<std::string> lines = r.err_lines();
  // Only presence is checked, so the script may print its results in another order or add more. A
  // row gives a line such as "[luau] gridmap lowest = ok", and a mismatch does not stop the loop,
  // so one run shows them all.
  for (const auto& [name, value] : expected) {
    const std::string line = std::string("[luau] gridmap ") + name + " = " + value;
    EXPECT_TRUE(cli::has_line(lines, line)) << line << "\n" << r.err;
  }
}

}  // namespace
