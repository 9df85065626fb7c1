#pragma once
// Expanding one scatter rule over its ground into instances. Three grounds
// exist: a terrain's heights and no ground at all (the rule's area on the
// node's y = 0 plane) are sampled on a jittered square grid whose spacing
// follows the density; a mesh's triangles each get a count that follows
// their area. Everything here is a pure function of its arguments (the
// terrain is read through a const snapshot), so expansions of several
// nodes may run on different threads at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "renderer/renderer_records.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "scene3d/scatter/scatter_rule_3d.h"

namespace game {

struct MeshAsset3D;
struct MeshSurface3D;
struct TerrainHeights3D;
struct TerrainRegionCoord3D;

// The most instances one MultiMeshInstance3D holds.
inline constexpr uint64_t kMultiMeshInstanceCap = 1048576;

enum class ScatterGround3D : uint8_t { None = 0, Mesh = 2, Terrain = 3 };

// The ground of one rule, as the node resolved it.
struct ScatterSurface3D {
  uint8_t kind = 0;  // ScatterGround3D
  std::shared_ptr<const TerrainHeights3D> heights;  // terrain: the resident heights
  float step = 1.0f;                                // terrain: metres between samples
  int64_t cells[4] = {0, 0, 0, 0};                  // terrain: min x, min z, max x, max z in samples
  std::shared_ptr<const MeshAsset3D> mesh;          // mesh: null for a primitive
  PrimitiveSpec3D primitive;                        // mesh: when `mesh` is null
  Transform3D to_node;  // the ground node's space to the MultiMeshInstance3D's
};

// A ground made ready for sampling.
struct ScatterSampler3D {
  uint8_t kind = 0;  // ScatterGround3D
  Transform3D to_node;
  const TerrainHeights3D* heights = nullptr;  // kept alive by the surface
  float step = 1.0f;
  int64_t cells[4] = {0, 0, 0, 0};
  std::vector<Vec3d> points;  // mesh: three node-space corners a triangle
};

struct ScatterRuleStats3D {
  uint64_t candidates = 0;
  uint64_t placed = 0;
  uint64_t outside = 0;  // off the grid rectangle or the area, or no ground there
  uint64_t density_rejected = 0;
  uint64_t slope_rejected = 0;
  uint64_t height_rejected = 0;
  uint64_t excluded = 0;
};

ScatterSampler3D make_scatter_sampler(const ScatterSurface3D& surface);

// Appends the triangles of `surface` through `transform` to `points`, three
// corners each; a triangle with an index past the vertices is skipped, and a
// mirroring transform swaps the last two corners so front faces stay front.
void append_surface_triangles(const MeshSurface3D& surface, const Transform3D& transform, std::vector<Vec3d>& points);
// The same over a primitive's built geometry.
void append_surface_triangles(const MeshData3D& mesh, const Transform3D& transform, std::vector<Vec3d>& points);

// The rectangle x0, z0, x1, z1 the grid covers, in the ground's space;
// false for a mesh, for no ground without an area, and for an empty one.
bool scatter_rule_bounds(const ScatterRule3D& rule, const ScatterSampler3D& sampler, float (&rect)[4]);

// Appends the rule's instances, never more than `room`. False only when the
// rule's estimate exceeds the room; nothing is appended then and `error`
// holds the cap message. `stats` is cleared first.
bool expand_scatter_rule(const ScatterRule3D& rule, uint32_t rule_index, const ScatterSampler3D& sampler,
                         uint64_t room, std::vector<MultiMeshInstanceData3D>& instances, ScatterRuleStats3D& stats,
                         std::string& error);

// The regions of `resident` (in their order) that a terrain rule reads,
// with one sample of reach below and two above its rectangle for the
// terrain's normals; `out` is emptied first.
void scatter_rule_terrain_regions(const ScatterRule3D& rule, const ScatterSampler3D& sampler, int32_t region_size,
                                  const std::vector<TerrainRegionCoord3D>& resident,
                                  std::vector<TerrainRegionCoord3D>& out);

std::string format_scatter_cap_message(uint64_t estimate, uint64_t room);

}  // namespace game
