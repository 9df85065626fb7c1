#pragma once
// One navigation region's source triangles baked by Recast into one Detour
// tile. The bake is synchronous, owns every Recast object it makes and never
// throws: bad input is a failed result with a dotted code, a message and a
// fix, and the precision warnings ride along either way.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec3d.h"

namespace game {

// One region's bake settings. The field order is the order the source hash
// reads them in.
struct NavmeshBakeSettings {
  float cell_size = 0.25f;      // metres, voxel size on x and z
  float cell_height = 0.25f;    // metres, voxel size on y
  float border_size = 0.0f;     // metres
  float agent_height = 1.5f;    // metres, lowest ceiling walked under
  float agent_radius = 0.5f;    // metres, erosion from walls
  float agent_max_climb = 0.25f;  // metres, highest ledge stepped up
  float agent_max_slope = 45.0f;  // degrees
  float region_min_size = 2.0f;   // cells (squared: the smallest region's area)
  float region_merge_size = 20.0f;  // cells (squared: the merge area)
  float edge_max_length = 0.0f;     // metres, 0 = no limit
  float edge_max_error = 1.3f;      // cells
  float vertices_per_polygon = 6.0f;
  float detail_sample_distance = 6.0f;   // cells (times cell_size)
  float detail_sample_max_error = 1.0f;  // cell heights (times cell_height)
  uint8_t sample_partition_type = 0;     // 0 watershed, 1 monotone, 2 layers
  uint8_t geometry_parsed_geometry_type = 2;  // 0 mesh instances, 1 static colliders, 2 both
  uint32_t geometry_collision_mask = 0xFFFFFFFFu;
  bool filter_low_hanging_obstacles = false;
  bool filter_ledge_spans = false;
  bool filter_walkable_low_height_spans = false;
};

// Triangles in the region's local space: three indices each, a triangle
// facing along (c - a) x (b - a). A trailing partial triple is ignored.
struct NavmeshSource {
  std::vector<Vec3d> vertices;
  std::vector<uint32_t> indices;

  size_t triangle_count() const { return indices.size() / 3; }
};

struct NavmeshBakeResult {
  bool ok = false;
  std::string code;    // empty on success
  std::string detail;  // the message
  std::string fix;
  std::vector<std::string> warnings;  // kept on failure too
  std::vector<uint8_t> tile;          // the Detour tile, host byte order; empty on failure
  int32_t polygons = 0;
  int32_t vertices = 0;
  int32_t detail_triangles = 0;
  double milliseconds = 0.0;
};

// The settings in Recast's voxel units, as the bake hands them over.
struct NavmeshVoxelConfig {
  float cs = 0.0f;
  float ch = 0.0f;
  int border_size = 0;
  float walkable_slope_angle = 0.0f;
  int walkable_height = 0;
  int walkable_climb = 0;
  int walkable_radius = 0;
  int max_edge_length = 0;
  float max_simplification_error = 0.0f;
  int min_region_area = 0;
  int merge_region_area = 0;
  int max_vertices_per_polygon = 0;
  float detail_sample_distance = 0.0f;
  float detail_sample_max_error = 0.0f;
};

// The voxel configuration of `settings`; appends the precision warnings
// (a value rounded to whole voxels, or clamped) to `warnings` in order.
NavmeshVoxelConfig navmesh_voxel_config(const NavmeshBakeSettings& settings, std::vector<std::string>* warnings);

// A height field larger than this many cells is refused before allocation.
inline constexpr double kNavmeshMaxGridCells = 30000000.0;

// Recast's grid size for the bounds (bmin, bmax: three floats each) at cell
// size `cs`, counted in double so that a far-off or non-finite vertex cannot
// overflow it. False (width and height still set, possibly not finite) when
// a count is not finite or width x height exceeds the limit.
bool navmesh_grid_size(const float* bmin, const float* bmax, float cs, double& width, double& height);

NavmeshBakeResult bake_navmesh(const NavmeshSource& source, const NavmeshBakeSettings& settings);

}  // namespace game
