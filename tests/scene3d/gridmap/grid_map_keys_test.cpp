// The GridMap scene keys, the grid file reader and the MeshLibrary file
// reader: every refusal names its key and words, values come through as
// written, and library items come out sorted by id.
#include "scene3d/gridmap/grid_map_keys.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scene3d/meshes/mesh_library_file.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Lets a whole diagnostic be compared in a single check, so a failure shows code, key and detail
// together.
struct Refusal {
  std::string code;
  std::string key;
  std::string detail;
};

// Leaves out the diagnostic's fix text, so these tests do not pin it down.
Refusal of(const Scene3DDiag& d) { return {d.code, d.key, d.detail}; }
// This and PrintTo must stay in the same namespace as Refusal, because GoogleTest finds them by
// argument-dependent lookup.
bool operator==(const Refusal& a, const Refusal& b) {
  return a.code == b.code && a.key == b.key && a.detail == b.detail;
}
// Without it GoogleTest would print a mismatch as raw bytes instead of readable text.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.code << " | " << r.key << " | " << r.detail; }

TEST(GridMapKeys, CellEntriesAreCheckedInOrder) {
  struct Case {
    const char* cells;
    Refusal expected;
  };
  // An entry has four or five elements; three or six are refused before their values matter. A
  // number with a fraction part in its spelling is not an integer here, so even 2.0 fails as an
  // item id. Coordinates out of range have a code of their own, while a bad item or orientation
  // shares the general one.
  const Case cases[] = {
      {"[[0, 0, 0]]", {"gridmap.cells.invalid", "cells[0]", "cells[0] must be [x, y, z, item, orient?], got [0,0,0]"}},
      {"[[0, 0, 0, 1], 5]", {"gridmap.cells.invalid", "cells[1]", "cells[1] must be [x, y, z, item, orient?], got 5"}},
      {"[[0, 0, 0, 1, 0, 0]]",
       {"gridmap.cells.invalid", "cells[0]", "cells[0] must be [x, y, z, item, orient?], got [0,0,0,1,0,0]"}},
      {"[[1.5, 0, 0, 1]]", {"gridmap.cells.invalid", "cells[0]", "cells[0] must hold integers, got [1.5,0,0,1]"}},
      // x is looked at before y.
      {"[[1.5, 40000, 0, 1]]", {"gridmap.cells.invalid", "cells[0]", "cells[0] must hold integers, got [1.5,40000,0,1]"}},
      {"[[40000, 0, 0, 1]]",
       {"gridmap.cells.out_of_range", "cells[0]",
        "cells[0] [40000,0,0,1]: a coordinate is outside [-32768, 32767] (int16, like godot's IndexKey)"}},
      {"[[0, 0, 0, 70000]]",
       {"gridmap.cells.invalid", "cells[0]", "cells[0] item 70000 must be an integer MeshLibrary id in [0, 65535]"}},
      {"[[0, 0, 0, -1]]",
       {"gridmap.cells.invalid", "cells[0]", "cells[0] item -1 must be an integer MeshLibrary id in [0, 65535]"}},
      {"[[0, 0, 0, 2.0]]",
       {"gridmap.cells.invalid", "cells[0]", "cells[0] item 2.0 must be an integer MeshLibrary id in [0, 65535]"}},
      {"[[0, 0, 0, 1, 24]]",
       {"gridmap.cells.invalid", "cells[0]",
        "cells[0] orient 24 must be an integer in 0..23 (godot's 24 orthogonal rotations)"}},
      {"{\"a\": 1}", {"gridmap.cells.invalid", "cells", "'cells' must be an array, got {\"a\":1}"}},
  };
  for (const Case& c : cases) {
    std::vector<GridCellSpec3D> cells;
    Scene3DDiag diag;
    EXPECT_FALSE(read_grid_cells_array(Json::parse(c.cells), cells, diag)) << c.cells;
    EXPECT_EQ(of(diag), c.expected) << c.cells;
  }

  std::vector<GridCellSpec3D> cells;
  Scene3DDiag diag;
  // The second entry sits on the limits: lowest and highest coordinate, highest item id and
  // highest orientation. The first leaves the orientation out, which must read as 0.
  ASSERT_TRUE(read_grid_cells_array(Json::parse("[[0, 0, 0, 5], [-32768, 32767, 3, 65535, 23]]"), cells, diag));
  EXPECT_EQ(cells, (std::vector<GridCellSpec3D>{{0, 0, 0, 5, 0}, {-32768, 32767, 3, 65535, 23}}));
}

TEST(GridMapKeys, NodeKeysRefuseConflictsAndBadValues) {
  struct Case {
    const char* node;
    Refusal expected;
  };
  // The first row also has a cell that is too short, yet the missing library is reported, so that
  // check comes before the cells. An absent library and an empty path are different refusals with
  // different codes.
  const Case cases[] = {
      {R"({"cells": [[0, 0, 0]]})",
       {"gridmap.mesh_library.missing", "mesh_library", "a GridMap needs a 'mesh_library' (the items its cells name)"}},
      {R"({"mesh_library": "", "cells": []})",
       {"scene3d.mesh_library.invalid", "mesh_library",
        "'mesh_library' must be a project-relative *.meshlib.json path, got \"\""}},
      // Both sources are refused even when each is valid.
      {R"({"mesh_library": "t.meshlib.json", "cells": [], "cells_file": "g.grid.json"})",
       {"gridmap.cells.conflict", "cells", "a GridMap takes its cells from 'cells' OR 'cells_file', not both"}},
      {R"({"mesh_library": "t.meshlib.json", "cells_file": 3})",
       {"scene3d.cells_file.invalid", "cells_file", "'cells_file' must be a project-relative *.grid.json path, got 3"}},
      {R"({"mesh_library": "t.meshlib.json", "cell_size": [1, 0, 1]})",
       {"scene3d.cell_size.invalid", "cell_size", "'cell_size' must be [x, y, z] numbers > 0 (metres per cell), got [1,0,1]"}},
      {R"({"mesh_library": "t.meshlib.json", "collision_mask": -1})",
       {"scene3d.collision_mask.invalid", "collision_mask",
        "'collision_mask' must be an integer bit mask in [0, 4294967295], got -1"}},
  };
  for (const Case& c : cases) {
    GridMapSpec3D spec;
    Scene3DDiag diag;
    EXPECT_FALSE(parse_gridmap(Json::parse(c.node), spec, diag)) << c.node;
    EXPECT_EQ(of(diag), c.expected) << c.node;
  }

  GridMapSpec3D spec;
  Scene3DDiag diag;
  ASSERT_TRUE(parse_gridmap(Json::parse(R"({"mesh_library": "t.meshlib.json", "cells": [[1, 2, 3, 4]],
                                            "collision_layer": 6})"),
                            spec, diag));
  // Neither cell_size nor collision_mask is in the JSON, so these are the presets: cells of one
  // metre and a mask with only the lowest bit set. The layer 6 is stored as the bit mask it is,
  // bits 2 and 4, not as a layer number.
  EXPECT_EQ(spec.cell_size, (Vec3d{1, 1, 1}));
  EXPECT_EQ(spec.mesh_library, "t.meshlib.json");
  EXPECT_EQ(spec.cells, (std::vector<GridCellSpec3D>{{1, 2, 3, 4, 0}}));
  EXPECT_EQ(spec.collision_layer, 6u);
  EXPECT_EQ(spec.collision_mask, 1u);
}

TEST(GridMapKeys, GridFilesHoldOnlyCells) {
  // Faults in the file's own shape use the cells_file code, but a bad entry keeps the code and
  // "cells[0]" key of the array reader. The same mistake thus reads the same whether cells are
  // inline or in a file.
  const std::pair<const char*, Refusal> refused[] = {
      {"[]", {"gridmap.cells_file.invalid", "", "a grid file must be a JSON object {\"cells\": [...]}"}},
      {R"({"cells": [], "comment": "x"})", {"gridmap.cells_file.invalid", "comment", "'comment' is not a grid file key"}},
      {"{}", {"gridmap.cells_file.invalid", "cells", "a grid file needs 'cells'"}},
      {R"({"cells": [[0, 0, 0, 1, 30]]})",
       {"gridmap.cells.invalid", "cells[0]",
        "cells[0] orient 30 must be an integer in 0..23 (godot's 24 orthogonal rotations)"}},
  };
  for (const auto& [text, expected] : refused) {
    std::vector<GridCellSpec3D> cells;
    Scene3DDiag diag;
    EXPECT_FALSE(read_grid_cells_file(Json::parse(text), cells, diag)) << text;
    EXPECT_EQ(of(diag), expected) << text;
  }
  // "$schema" is the one extra key let through, and its value is not checked: a number passes.
  for (const char* text : {R"({"cells": []})", R"({"cells": [], "$schema": 3})"}) {
    // Starts with one cell in the vector, so an empty file must replace the old content, not
    // append to it.
    std::vector<GridCellSpec3D> cells{{1, 1, 1, 1, 1}};
    Scene3DDiag diag;
    EXPECT_TRUE(read_grid_cells_file(Json::parse(text), cells, diag)) << text;
    EXPECT_TRUE(cells.empty()) << text;
  }
}

// Makes the text of one valid item, which a test then spoils or extends. The extra text is pasted
// right after the mesh, so it must begin with its own comma, as in ', "collision": "Box"'. The
// name is inserted without escaping, so it must not hold quotes or backslashes.
std::string box_item(int id, const std::string& name, const std::string& extra = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "name": ")" + name +
         R"(", "mesh": {"primitive": "box", "size": [1, 1, 1]})" + extra + "}";
}

TEST(MeshLibraryFile, RefusalsNameTheItemAndKey) {
  struct Case {
    std::string text;
    Refusal expected;
  };
  // Several rows hold two problems and fix which one wins. "version" is reported although the
  // items are empty, {} is refused for its id before its name, and "colour" is named although the
  // mesh is missing too. Duplicates are blamed on the later item, hence items[1]. The enumerated
  // words are case-sensitive, so "Box" fails, and cast_shadow takes "on" or "off", not a JSON
  // boolean.
  const Case cases[] = {
      {"[]", {"meshlib.invalid", "", "a MeshLibrary file must be a JSON object"}},
      {R"({"items": [], "version": 1})", {"meshlib.invalid", "version", "'version' is not a MeshLibrary key"}},
      {R"({"items": []})", {"meshlib.invalid", "items", "'items' must be a non-empty array of items"}},
      {R"({"items": [{}]})", {"meshlib.invalid", "items[0].id", "items[0].id must be an integer in [0, 65535]"}},
      {R"({"items": [3]})", {"meshlib.invalid", "items[0]", "items[0] must be an object"}},
      {R"({"items": [{"id": 1.5, "name": "a"}]})",
       {"meshlib.invalid", "items[0].id", "items[0].id must be an integer in [0, 65535]"}},
      {R"({"items": [{"id": 1, "name": ""}]})",
       {"meshlib.invalid", "items[0].name", "items[0].name must be a non-empty string"}},
      {R"({"items": [{"id": 1, "name": "a", "colour": 1}]})",
       {"meshlib.invalid", "items[0].colour", "'colour' is not a MeshLibrary item key"}},
      {"{\"items\": [" + box_item(7, "a") + ", " + box_item(7, "b") + "]}",
       {"meshlib.id.duplicate", "items[1].id", "item id 7 is used twice"}},
      {"{\"items\": [" + box_item(1, "crate") + ", " + box_item(2, "crate") + "]}",
       {"meshlib.name.duplicate", "items[1].name", "item name 'crate' is used twice"}},
      {R"({"items": [{"id": 1, "name": "a"}]})", {"meshlib.invalid", "items[0].mesh", "items[0] has no 'mesh'"}},
      {R"({"items": [{"id": 1, "name": "a", "mesh": "m/rock.obj"}]})",
       {"meshlib.invalid", "items[0].mesh", "'mesh' \"m/rock.obj\" is not a .glb / .gltf path"}},
      {"{\"items\": [" + box_item(1, "a", R"(, "mesh_transform": {"scale": [1, 0, 1]})") + "]}",
       {"meshlib.invalid", "items[0].mesh_transform.scale", "a scale component is 0"}},
      {"{\"items\": [" + box_item(1, "a", R"(, "mesh_transform": {"turn": [1, 0, 1]})") + "]}",
       {"meshlib.invalid", "items[0].mesh_transform.turn", "'turn' is not a mesh_transform key"}},
      {"{\"items\": [" + box_item(1, "a", R"(, "mesh_transform": {"position": [1, 0]})") + "]}",
       {"meshlib.invalid", "items[0].mesh_transform",
        "mesh_transform position / rotation / scale must be [x, y, z] numbers"}},
      {"{\"items\": [" + box_item(1, "a", R"(, "cast_shadow": false)") + "]}",
       {"meshlib.invalid", "items[0].cast_shadow", "items[0].cast_shadow must be \"on\" | \"off\""}},
      {"{\"items\": [" + box_item(1, "a", R"(, "collision": "Box")") + "]}",
       {"meshlib.invalid", "items[0].collision", "items[0].collision must be \"box\" | \"trimesh\" | \"none\""}},
  };
  for (const Case& c : cases) {
    std::vector<MeshLibraryItem3D> items;
    Scene3DDiag diag;
    EXPECT_FALSE(read_mesh_library(Json::parse(c.text), items, diag, ShadingModel::Lambert)) << c.text;
    EXPECT_EQ(of(diag), c.expected) << c.text;
  }

  // A material reader's finding keeps its words under the item's label.
  std::vector<MeshLibraryItem3D> items;
  Scene3DDiag diag;
  // The material's own key "cull" comes back behind the path of its item, and the code becomes the
  // library's, so a caller can locate the fault without knowing about the material reader.
  ASSERT_FALSE(read_mesh_library(
      Json::parse("{\"items\": [" + box_item(1, "a", R"(, "material": {"cull": "sideways"})") + "]}"), items, diag,
      ShadingModel::Lambert));
  EXPECT_EQ(diag.code, "meshlib.invalid");
  EXPECT_EQ(diag.key, "items[0].material.cull");
}

TEST(MeshLibraryFile, ItemsComeOutSortedWithTheirValues) {
  // The items are written in the order 5, 1, 3, so reading them back as 1, 3, 5 can only come from
  // sorting. The rock is the only one that sets each optional key.
  const std::string text = "{\"$schema\": \"x\", \"items\": [" + box_item(5, "e") + ", " +
                           R"({"id": 1, "name": "rock", "mesh": "props/ROCK.GLB", "material": {"uv_scale": [2, 3]},
                               "collision": "trimesh", "cast_shadow": "off",
                               "mesh_transform": {"position": [0, 0.5, 0], "scale": [-1, 1, 1]}}, )" +
                           box_item(3, "c", R"(, "material": {"albedo_color": [1, 0, 0, 1]})") + "]}";
  std::vector<MeshLibraryItem3D> items;
  Scene3DDiag diag;
  ASSERT_TRUE(read_mesh_library(Json::parse(text), items, diag, ShadingModel::Lambert)) << diag.detail;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, 1);
  EXPECT_EQ(items[1].id, 3);
  EXPECT_EQ(items[2].id, 5);

  const MeshLibraryItem3D& rock = items[0];
  // The upper-case extension is recognised as glTF, and the path below keeps its spelling as
  // written.
  EXPECT_TRUE(rock.mesh.is_gltf);
  EXPECT_EQ(rock.mesh.gltf_path, "props/ROCK.GLB");
  // The material of a glTF item is read into the tint, while that of a primitive item goes into
  // its material, as the albedo check further down shows.
  EXPECT_EQ(rock.tint.uv_scale.x, 2.0f);
  EXPECT_EQ(rock.tint.uv_scale.y, 3.0f);
  // The words are stored as numbers: "trimesh" becomes 1 here, and an item without the key gets 0.
  // For shadows "off" is 0 and the preset is 1.
  EXPECT_EQ(rock.collision, 1);
  EXPECT_EQ(rock.cast_shadow, 0);
  EXPECT_EQ(rock.mesh_transform.origin, (Vec3d{0, 0.5, 0}));
  // The scale [-1, 1, 1] has the determinant -1. Only a component of 0 is refused, since such a
  // transform would flatten the mesh.
  EXPECT_LT(rock.mesh_transform.basis.determinant(), 0.0);  // mirrored is allowed

  EXPECT_FALSE(items[1].mesh.is_gltf);
  EXPECT_EQ(items[1].material.albedo_color.g, 0.0f);
  // The plain box with id 5 sets no optional key, so it shows the presets.
  EXPECT_EQ(items[2].collision, 0);
  EXPECT_EQ(items[2].cast_shadow, 1);
}

}  // namespace
}  // namespace game
