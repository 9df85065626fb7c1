#pragma once
// Draws drawn together: neighbouring draws of one pass that differ only in
// their transform rows go in one instanced draw, each instance reading its
// own draw's vertex rows (shaders/mesh3d_batch.glsl). A software rasteriser
// pays per draw call for every state change and uniform copy, so ten
// thousand equal cubes cost ten thousand of them otherwise.
#include <cstdint>

namespace game {

struct DrawRecord3D;
struct ShadowDraw3D;

// The most draws one instanced draw takes: every draw's 144-byte row set
// of vertex block 0 fits one uniform block (16 KB). The shaders' array
// length (MESH3D_BATCH_DRAWS) is the same number.
inline constexpr uint32_t kMeshBatchDraws3D = 112;

// Whether `next` can join the instanced draw that `first` begins in the
// colour pass: the same plain (not skinned, instanced, terrain, water or
// surface-shaded) geometry, textures and material blocks; what decides the
// pipeline from the draw's bounds (lights and decals reaching it) is the
// caller's to compare.
bool draws_batch_together(const DrawRecord3D& first, const DrawRecord3D& next);

// The same for two shadow draws: one view, one plain mesh and cull kind;
// cut-out casters also share the albedo texture, sampler and cut-out row.
bool shadow_draws_batch_together(const ShadowDraw3D& first, const ShadowDraw3D& next);

}  // namespace game
