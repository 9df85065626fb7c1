#pragma once
// Levels of detail of one mesh surface: a welded copy of the surface
// (vertices at one position merged while their uv, colour and normal agree),
// simplified to about half the triangles per level. Pure: no state beyond
// the arguments; runs on loader workers.
#include <cstdint>
#include <vector>

#include "assets/gltf_records.h"

namespace game {

// The welded vertex set of a surface.
struct WeldedVertices {
  std::vector<float> positions;        // 3 per welded vertex
  std::vector<float> normals;          // 3 per welded vertex: the mean, not renormalised
  std::vector<uint32_t> first_source;  // the first source vertex of each welded vertex
  std::vector<uint32_t> remap;         // source vertex -> welded vertex
};

// The weld's limit for `normal_merge_angle` degrees: its cosine, in single
// precision as the import options hold it.
float normal_merge_cos_limit(float normal_merge_angle);

// Merges vertices at one position (taken from `positions`, 3 doubles per
// vertex, rounded to float; -0 counts as +0) whose uv lie within 1e-5,
// whose colours are equal and whose normals have a dot product above
// `cos_limit` with the first vertex of the welded one.
WeldedVertices weld_surface_vertices(const std::vector<MeshVertex3D>& vertices, const std::vector<double>& positions,
                                     float cos_limit);

// The position carried into the rest pose by the vertex's influences: the
// weighted sum of each used joint's 3x4 row-major matrix (12 floats a joint)
// times the position, not divided by the total weight. Influences below
// float epsilon or naming no matrix are skipped; none used: unchanged.
void skin_rest_position(const SkinInfluence3D& skin, const std::vector<float>& matrices, const double position[3],
                        double out[3]);

// The levels of one surface, finest first, each simplified from the one
// before. Empty for an invalid surface (no vertices or indices, a count that
// is not a multiple of 3, an index out of range) or one under 25 indices.
// `skin` counts only with one record per vertex; the surface is then posed
// by `matrices` when there are any.
SurfaceLods generate_surface_lods(const std::vector<MeshVertex3D>& vertices, const std::vector<uint32_t>& indices,
                                  const std::vector<SkinInfluence3D>* skin, const std::vector<float>* matrices,
                                  float normal_merge_angle);

}  // namespace game
