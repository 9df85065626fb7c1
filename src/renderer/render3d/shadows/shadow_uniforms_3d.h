#pragma once
// The shadow part of the frame environment: the sun's cascades and the
// positional slots built into the record, and their rows of the
// environment uniform block (camera-relative matrices, biases, tints).
#include "renderer/render3d/frame_environment_3d.h"

namespace game {

// Builds the cascades (when the sun casts) and the positional slots.
void build_frame_shadows(FrameEnvironment3D& env, const FrameLightSet3D& lights, const Render3DSettings& settings);

// Writes the cascade and positional groups of the block.
void write_shadow_uniforms(FrameEnvironment3D& env, const FrameLightSet3D& lights, const ColorConverter3D& convert);

// 1 - (1 - colour) * opacity per channel, fourth 1 when any channel is not 0.
std::array<float, 4> shadow_tint(const Color& color, float opacity, const ColorConverter3D& convert);

}  // namespace game
