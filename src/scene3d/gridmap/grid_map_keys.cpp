/*
 * Turns the JSON of a grid into checked cell records and a filled spec, refusing input at the
 * first value that breaks a rule. A scene node enters through parse_gridmap and a grid file's root
 * through read_grid_cells_file. Both hand their cell list to read_grid_cells_array, which checks
 * one entry at a time, so inline cells and file cells obey the same limits. Failure is a false
 * return with the diagnostic filled in, and the output may then be partly written, so callers must
 * test the result before using it.
 */
#include "scene3d/gridmap/grid_map_keys.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/scene3d_block_keys.h"

namespace game {

using Json = nlohmann::json;

const char* const kGridCellFix =
    "write each cell as [x, y, z, item, orient] integers: x / y / z in [-32768, 32767], item = a MeshLibrary id in "
    "[0, 65535], orient = one of the 24 orthogonal rotations 0..23 (0 = none, optional)";

namespace {

// Returns false in every case, so a check can report and leave in one return statement.
bool fail_cell(Scene3DDiag& diag, const char* code, const std::string& key, const std::string& detail,
               const char* fix = kGridCellFix) {
  make_scene3d_diag(diag, code, key, detail, fix);
  return false;
}

// `out` is assigned only after each element has passed, so a refused entry leaves it as it was.
// For example, [3, 0, -2, 7] yields item 7 at (3, 0, -2) with orient 0.
bool read_cell(const Json& e, size_t i, GridCellSpec3D& out, Scene3DDiag& diag) {
  const std::string key = "cells[" + std::to_string(i) + "]";
  if (!e.is_array() || (e.size() != 4 && e.size() != 5)) {
    return fail_cell(diag, "gridmap.cells.invalid", key,
                     key + " must be [x, y, z, item, orient?], got " + diag_value_text(e));
  }
  int32_t xyz[3] = {};
  for (size_t k = 0; k < 3; ++k) {
    const Json& c = e[k];
    // The type is tested apart from the range so that each gets its own code: 1.5 is reported as
    // invalid, 40000 as out_of_range.
    if (!c.is_number_integer()) {
      return fail_cell(diag, "gridmap.cells.invalid", key, key + " must hold integers, got " + diag_value_text(e));
    }
    if (!json_value_int_in_range(c, GridMap::kMinCell, GridMap::kMaxCell, &xyz[k])) {
      return fail_cell(diag, "gridmap.cells.out_of_range", key,
                       key + " " + diag_value_text(e) +
                           ": a coordinate is outside [-32768, 32767] (int16, like godot's IndexKey)",
                       "keep a GridMap within +-32767 cells (split a huge world into several GridMaps)");
    }
  }
  int32_t item = 0;
  if (!json_value_int_in_range(e[3], 0, GridMap::kMaxItem, &item)) {
    return fail_cell(diag, "gridmap.cells.invalid", key,
                     key + " item " + diag_value_text(e[3]) + " must be an integer MeshLibrary id in [0, 65535]");
  }
  int32_t orient = 0;
  // The size test must come first: a four-element entry has no e[4], and the const operator[] does
  // not check bounds.
  if (e.size() == 5 && !json_value_int_in_range(e[4], 0, GridMap::kMaxOrient, &orient)) {
    return fail_cell(diag, "gridmap.cells.invalid", key,
                     key + " orient " + diag_value_text(e[4]) +
                         " must be an integer in 0..23 (godot's 24 orthogonal rotations)");
  }
  out = GridCellSpec3D{xyz[0], xyz[1], xyz[2], item, orient};
  return true;
}

bool is_nonempty_string(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }

}  // namespace

// Stops at the first bad entry, leaving the entries before it in `cells`. Coordinates are not
// compared between entries, so two entries for one cell both stay, in list order. An empty array
// is valid and gives no cells.
bool read_grid_cells_array(const Json& value, std::vector<GridCellSpec3D>& cells, Scene3DDiag& diag) {
  cells.clear();
  if (!value.is_array()) {
    return fail_cell(diag, "gridmap.cells.invalid", "cells", "'cells' must be an array, got " + diag_value_text(value));
  }
  cells.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    GridCellSpec3D cell;
    if (!read_cell(value[i], i, cell, diag)) return false;
    cells.push_back(cell);
  }
  return true;
}

bool read_grid_cells_file(const Json& root, std::vector<GridCellSpec3D>& cells, Scene3DDiag& diag) {
  cells.clear();
  if (!root.is_object()) {
    make_scene3d_diag(diag, "gridmap.cells_file.invalid", "", "a grid file must be a JSON object {\"cells\": [...]}",
                      "write {\"cells\": [[x, y, z, item, orient], ...]} (schemas/grid_cells.json)");
    return false;
  }
  // Unknown keys are looked for before 'cells' is, so a misspelt "cell" is named in the diagnostic
  // instead of being reported as a missing 'cells'.
  static constexpr std::array<std::string_view, 2> kKeys = {"$schema", "cells"};
  const std::string unknown = find_unknown_key(root, kKeys);
  if (!unknown.empty()) {
    make_scene3d_diag(diag, "gridmap.cells_file.invalid", unknown, "'" + unknown + "' is not a grid file key",
                      "a grid file holds only \"cells\" (and an optional \"$schema\")");
    return false;
  }
  const auto it = root.find("cells");
  if (it == root.end()) {
    make_scene3d_diag(diag, "gridmap.cells_file.invalid", "cells", "a grid file needs 'cells'",
                      "write {\"cells\": []} for an empty grid");
    return false;
  }
  return read_grid_cells_array(*it, cells, diag);
}

bool parse_gridmap(const Json& node, GridMapSpec3D& spec, Scene3DDiag& diag) {
  spec = GridMapSpec3D{};
  Vec3d size{1.0, 1.0, 1.0};
  const JsonReadResult sized = json_read_vec3(node, "cell_size", &size);
  // An absent key skips the positivity test. The test is a negated `>` on each axis, so zero,
  // negative and NaN sizes all fail it.
  if (sized == kJsonInvalid || (sized == kJsonRead && !(size.x > 0.0 && size.y > 0.0 && size.z > 0.0))) {
    make_invalid_value_diag(diag, node, "cell_size", "[x, y, z] numbers > 0 (metres per cell)");
    return false;
  }
  spec.cell_size = size;

  const auto library = node.is_object() ? node.find("mesh_library") : node.end();
  // A node that is not an object gets the same diagnostic as one without the key.
  if (!node.is_object() || library == node.end()) {
    make_scene3d_diag(diag, "gridmap.mesh_library.missing", "mesh_library",
                      "a GridMap needs a 'mesh_library' (the items its cells name)",
                      "add \"mesh_library\": \"assets/tiles.meshlib.json\" (schemas/mesh_library.json)");
    return false;
  }
  if (!is_nonempty_string(*library)) {
    make_invalid_value_diag(diag, node, "mesh_library", "a project-relative *.meshlib.json path");
    return false;
  }
  spec.mesh_library = library->get<std::string>();

  const auto cells = node.find("cells");
  const auto file = node.find("cells_file");
  // The presence of the keys decides, not their content: an empty "cells": [] beside a
  // "cells_file" still conflicts. Having neither is accepted and leaves the spec without cells.
  if (cells != node.end() && file != node.end()) {
    make_scene3d_diag(diag, "gridmap.cells.conflict", "cells",
                      "a GridMap takes its cells from 'cells' OR 'cells_file', not both",
                      "keep the cells in one place (a *.grid.json file for anything a tool writes)");
    return false;
  }
  if (file != node.end()) {
    if (!is_nonempty_string(*file)) {
      make_invalid_value_diag(diag, node, "cells_file", "a project-relative *.grid.json path");
      return false;
    }
    // Only the path is stored; the file is not opened here.
    spec.cells_file = file->get<std::string>();
  }
  if (cells != node.end() && !read_grid_cells_array(*cells, spec.cells, diag)) return false;

  for (const char* key : {"collision_layer", "collision_mask"}) {
    uint32_t bits = 1;
    const JsonReadResult r = json_read_u32(node, key, &bits);
    if (r == kJsonInvalid) {
      make_invalid_value_diag(diag, node, key, "an integer bit mask in [0, 4294967295]");
      return false;
    }
    // The conditional picks which field is assigned. The string_view makes it compare text rather
    // than pointers. An absent key leaves the field at the 1 set by the reset.
    if (r == kJsonRead) (std::string_view(key) == "collision_layer" ? spec.collision_layer : spec.collision_mask) = bits;
  }
  return true;
}

}  // namespace game
