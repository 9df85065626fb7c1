#pragma once
// The GridMap keys of a scene descriptor and the grid files (*.grid.json)
// that tools write: the cell size, the mesh library path, the cells inline or
// in a file, and the collision layer and mask. Each reader stops at the first
// problem with one diagnostic; nothing is clamped or repaired.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math/vec3d.h"
#include "core/scene3d_diag.h"
#include "scene3d/gridmap/grid_map.h"

namespace game {

// One cell entry as written: x, y, z, item, orient (0 when left out).
using GridCellSpec3D = GridCellRecord3D;

struct GridMapSpec3D {
  Vec3d cell_size{1.0, 1.0, 1.0};
  std::string mesh_library;
  std::string cells_file;
  std::vector<GridCellSpec3D> cells;
  uint32_t collision_layer = 1;
  uint32_t collision_mask = 1;
};

// The fix every cell check shares.
extern const char* const kGridCellFix;

// `spec` reset, then the keys in order: cell_size, mesh_library (required),
// the cells / cells_file conflict, cells_file, cells, collision_layer,
// collision_mask.
bool parse_gridmap(const nlohmann::json& node, GridMapSpec3D& spec, Scene3DDiag& diag);
// A cell list ([[x, y, z, item, orient?], ...]); `cells` cleared first.
bool read_grid_cells_array(const nlohmann::json& value, std::vector<GridCellSpec3D>& cells, Scene3DDiag& diag);
// A grid file's root ({"cells": [...], "$schema"?}); `cells` cleared first.
bool read_grid_cells_file(const nlohmann::json& root, std::vector<GridCellSpec3D>& cells, Scene3DDiag& diag);

}  // namespace game
