#pragma once
// Small pure functions that turn a draw's settings into the numbers its
// shaders receive (blend code, wind sway, per-instance phase, scrolled UVs),
// and the one-shot upload of CPU data into a new GPU buffer.
#include <array>
#include <cstdint>

#include "core/math/vec3d.h"
#include "gpu/types.h"
#include "renderer/render3d/draw_record_3d.h"

namespace game {

namespace gpu {
class Device;
}

// 0 unless the class is 2 (blended); then 1 + blend mode for modes 0 to 3,
// 1 for any other mode.
float mode_code_for_kind(uint8_t alpha_class, int blend_mode);

// floor(x * 256) clamped to the 32-bit range; 0 for a NaN or infinite x.
int32_t quantize_256(double x);

// A stable angle in [0, 2 pi) for a ground position, the same within one
// 1/256 cell: the sway phase of instances.
float hash_angle_2d(float x, float z);

// The frame's sway offset (x, 0, z) along the wind direction; zero unless
// the amplitude and the strength are above 0.
Vec3d sway_offset(const SwaySettings3D& sway, float wind_x, float wind_z, float strength, double time);

// (constant, slope) of a sway weight kind: 1 (1, -1), 2 (1, 0), others (0, 1).
std::array<float, 2> kind_factor_pair(uint8_t kind);

// constant + slope * clamp((a - b) * c, 0, 1) for the kind's pair.
float sway_weight(uint8_t kind, float a, float b, float c);

// Offset + speed * time per component, reduced by its floor when wrapping.
std::array<float, 2> scroll_uv(const float offset[2], const float speed[2], double time, bool wrap);

// Any of the UV offset and scroll values is not exactly 0 (NaN counts).
bool is_vec4_nonzero(const DrawParams3D& params);

// Three colour channels into the PBR block at 176 (negatives read as 0), 0 at 188.
void copy_nonnegative_params(const float rgb[3], UniformBlock3D<192>& block);

// A new GPU buffer of `size` bytes holding `data`, uploaded by a command
// buffer of its own that is submitted without waiting. Null on failure, with
// the reason logged under `label`. The caller releases the buffer.
gpu::Buffer upload_gpu_buffer(gpu::Device& device, const void* data, uint64_t size, const char* label,
                              gpu::BufferUsageFlags usage);

}  // namespace game
