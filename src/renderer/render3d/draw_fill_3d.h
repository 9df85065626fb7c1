#pragma once
// The per-draw choices that fill a draw record: the pipeline keys, the wet
// surface response, the surface-shader rows of the PBR block, the decal
// receiver fix-up, and the order the passes walk the draw list in.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "renderer/render3d/draw_record_3d.h"

namespace game {

struct FrameEnvironment3D;

// The surface shader id the engine's layered-terrain shader draws with
// (interned once; the water's is `water_fragment_shader`).
uint16_t terrain_fragment_shader();

// The stem of a surface shader id (empty for an id no one interned).
std::string surface_shader_stem_3d(uint16_t id);

// The engine's mesh (id 0), terrain and water shaders are built per feature
// set; project surface shaders are not.
bool shader_takes_features(uint16_t id);

// `kind` is the record kind: 0 a mesh, 1 the sprite quad (never PBR).
DrawPipelineKeys3D select_draw_pipeline_keys(const FrameEnvironment3D& env, const DrawParams3D& params, uint8_t kind);

// The albedo factor, specular strength and sharpness and wet amount of a
// draw under the environment's wetness.
WetResponse3D wet_surface_response(const DrawParams3D& params, float wetness);

// Frame time, viewport, the inverse camera-relative model rows and the
// surface shader's parameters (none: zero) into the PBR block.
void fill_surface_shader_rows(const FrameEnvironment3D& env, const Transform3D& transform, const float* params,
                              UniformBlock3D<192>& block);

// A mesh record that is neither blended nor unshaded, drawn by an engine
// shader (the layered terrain's included), receives decals.
void draw_record_fixup(DrawRecord3D& record);

// The indices of the draw list in drawing order: opaque, alpha-tested, then
// blended; blended by priority and far to near, the others grouped by
// pipeline and texture state and near to far; ties in submission order.
void sort_draw_order(const std::vector<DrawRecord3D>& draws, std::vector<uint32_t>& out);

bool any_component_positive(float x, float y, float z);

}  // namespace game
