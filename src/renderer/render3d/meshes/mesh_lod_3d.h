#pragma once
// Mesh levels of detail and visibility ranges: the LOD levels a mesh
// carries, the choice of a level from a draw's screen-space error, and the
// band rules and fades that hide or dither a drawable by its distance.
// Pure functions: the renderer's state lives in Render3D (render3d_lods.cpp).
#include <cstdint>
#include <optional>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/mesh_lod_level_3d.h"
#include "gpu/types.h"
#include "renderer/render3d/meshes/gpu_mesh_3d.h"

namespace game {

// The argument of Renderer::set_mesh_lods: the concatenated LOD index list
// (indices into the mesh's own vertices) and its levels, finer first.
struct MeshLodSet3D {
  std::vector<uint32_t> indices;
  std::vector<MeshLodLevel3D> levels;
};

// Fewer than 256 levels, each a non-empty multiple of 3 inside the list,
// and every index below the vertex count. Ranges are checked in 64 bits so a
// corrupted level cannot wrap past the end of the list.
bool mesh_lod_set_valid(const MeshLodSet3D& set, uint32_t vertex_count);

// What the LOD choice knows of the frame's view.
struct LodView3D {
  Vec3d camera{};
  bool orthographic = false;
  float width_at_unit = 0.0f;       // view width one metre ahead (perspective) or the view width
  float threshold_fraction = 0.0f;  // threshold pixels / viewport width
};

// The level to draw: the number of levels whose error stays within the
// threshold fraction of the view width at the box's nearest distance.
uint32_t mesh_lod_level(const std::vector<MeshLodLevel3D>& levels, const LodView3D& view, const Transform3D& transform,
                        const AABB& bounds, float bias);

struct LodIndexRange3D {
  gpu::Buffer buffer{};
  uint32_t first = 0;
  uint32_t count = 0;
};
// Level 0 (or a level the mesh does not have) is the mesh's own index list.
LodIndexRange3D lod_index_range(const GpuMesh3D& mesh, uint32_t level);

// The flat-shading word of vertex block 1 with a draw's fade folded in:
// flat (0 or 1) + 2 k + 64 when fading in (a negative fade), k the
// sixteenths of the pixels the fragment shaders drop.
float fade_dither_word(bool flat, float fade);

// A visibility range; a band value of 0 or less leaves that side open.
enum class VisibilityFadeMode3D : uint8_t { Disabled = 0, Self = 1, Dependencies = 2 };
struct VisibilityRange3D {
  float begin = 0.0f;
  float begin_margin = 0.0f;
  float end = 0.0f;
  float end_margin = 0.0f;
  VisibilityFadeMode3D mode = VisibilityFadeMode3D::Disabled;
};

struct VisibilityFade3D {
  uint8_t hidden = 0;
  float fade = 1.0f;  // 1 shown; (0, 1) fading out; [-1, 0) fading in (|fade| the opacity); -2 hidden
  uint8_t draw = 1;
  uint8_t state = 0;  // 0 inside, 1 nearer than begin, 2 in a margin, 255 beyond end
  float ratio = 1.0f; // handed to visibility children in mode "dependencies"
};

// Whether a box whose camera distances span [nearest, farthest] may hold
// something inside the band (`fading`: the margins widen it).
bool band_reaches(const VisibilityRange3D& band, bool fading, float nearest, float farthest);

VisibilityFade3D visibility_range_fade(const VisibilityRange3D& range, bool enabled, float distance,
                                       bool drawn_last_frame, const std::optional<VisibilityFade3D>& parent);

// The fade of mode "self" at a distance: 1 shown, -a fading in, b fading
// out, -2 hidden.
float range_fade_factor(const VisibilityRange3D& range, float distance);

}  // namespace game
