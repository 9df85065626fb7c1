#pragma once
// One scatter candidate through its rule: the filters in their fixed order
// (area, exclusions, height, slope, density map) and, when it survives, the
// instance with its random yaw, scale, tilt, offset, colour and custom value.
#include <cstdint>
#include <vector>

#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "renderer/renderer_records.h"
#include "scene3d/scatter/scatter_random.h"
#include "scene3d/scatter/scatter_rule_3d.h"

namespace game {

// A point of the ground in the node's space, its unit normal and its
// density-map coordinates.
struct ScatterCandidate3D {
  Vec3d position;
  Vec3d normal{0.0, 1.0, 0.0};
  float u = 0.0f;
  float v = 0.0f;
};

// What became of a candidate; only Placed appends an instance.
enum class ScatterOutcome3D : uint8_t {
  Placed = 0,
  Outside = 1,
  DensityRejected = 2,
  SlopeRejected = 3,
  HeightRejected = 4,
  Excluded = 5,
};

// Tests and places the candidate of sample (a, b) of rule `rule_index`.
ScatterOutcome3D place_scatter_candidate(const ScatterRule3D& rule, uint32_t rule_index, uint64_t a, uint64_t b,
                                         const ScatterCandidate3D& candidate,
                                         std::vector<MultiMeshInstanceData3D>& instances);
// The same with the sample's hash already taken (the expansion's loops).
ScatterOutcome3D place_scatter_candidate(const ScatterRule3D& rule, const ScatterSampleHash& draws,
                                         const ScatterCandidate3D& candidate,
                                         std::vector<MultiMeshInstanceData3D>& instances);

// The map bilinearly at (u, v), each clamped to [0, 1]; 1 for a map without
// size or values.
float sample_density_map(const ScatterDensityMap& map, float u, float v);

// Edges count as inside; a path needs two points.
bool scatter_exclusion_contains(const ScatterExclusion3D& exclusion, float x, float z);

// The transform's three rows (basis row r, then origin component r),
// narrowed to floats, into `rows`.
void instance_rows_from_transform(const Transform3D& transform, float (&rows)[3][4]);

}  // namespace game
