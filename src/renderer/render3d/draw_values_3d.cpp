/*
 * Computes blend codes, sway and scrolled UVs from the arguments alone, so equal input gives equal
 * output and nothing is kept between calls. The position hash is built on the quantizer and the
 * sway weight on the factor pair, so a change to either helper reaches its user. The buffer upload
 * at the end is different: it creates GPU objects, logs failures and passes ownership of the
 * finished buffer to the caller.
 */
#include "renderer/render3d/draw_values_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"

namespace game {
namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

float mode_code_for_kind(uint8_t alpha_class, int blend_mode) {
  // Class 2 with mode 1 gives 2 and with mode 7 gives 1, while class 1 gives 0 whatever the mode.
  if (alpha_class != 2) return 0.0f;
  return blend_mode >= 0 && blend_mode <= 3 ? 1.0f + static_cast<float>(blend_mode) : 1.0f;
}

int32_t quantize_256(double x) {
  if (!std::isfinite(x)) return 0;
  // Floor rather than truncation keeps the cells on both sides of 0 apart: 0.001 lands in cell 0,
  // -0.001 in cell -1. The clamp must come before the cast, which is undefined for values outside
  // the 32-bit range.
  const double q = std::floor(x * 256.0);
  return static_cast<int32_t>(std::clamp(q, -2147483648.0, 2147483647.0));
}

float hash_angle_2d(float x, float z) {
  const uint32_t qx = static_cast<uint32_t>(quantize_256(x));
  const uint32_t qz = static_cast<uint32_t>(quantize_256(z));
  uint32_t h = (qz * 0xD8163841u) ^ (qx * 0x8DA6B343u);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  // The top 24 bits scaled by 2^-24 give a fraction below 1, which then becomes an angle.
  return static_cast<float>(static_cast<double>(h >> 8) * (1.0 / 16777216.0) * kTwoPi);
}

Vec3d sway_offset(const SwaySettings3D& sway, float wind_x, float wind_z, float strength, double time) {
  // Written as negated comparisons so that a NaN amplitude or strength also gives no sway.
  if (!(sway.amplitude > 0.0f) || !(strength > 0.0f)) return {};
  const double cycles = static_cast<double>(sway.frequency) * time;
  // Dropping the whole cycles keeps the sine's argument small however long the clock has run. At
  // frequency 0.5 and time 2.5 the 1.25 cycles become 0.25, a quarter turn.
  const double frac = cycles - std::floor(cycles);
  const float s = static_cast<float>(static_cast<double>(sway.amplitude) * static_cast<double>(strength) *
                                     std::sin(static_cast<double>(sway.phase) + kTwoPi * frac));
  if (s == 0.0f) return {};
  return {static_cast<double>(wind_x * s), 0.0, static_cast<double>(wind_z * s)};
}

std::array<float, 2> kind_factor_pair(uint8_t kind) {
  if (kind == 1) return {1.0f, -1.0f};
  if (kind == 2) return {1.0f, 0.0f};
  return {0.0f, 1.0f};
}

float sway_weight(uint8_t kind, float a, float b, float c) {
  // With a = 2, b = 1.5 and c = 0.5, t is 0.25: kind 0 weighs 0.25, kind 1 0.75 and kind 2 1. A
  // NaN is passed on to the result.
  float t = (a - b) * c;
  if (!std::isnan(t)) t = std::clamp(t, 0.0f, 1.0f);
  const std::array<float, 2> k = kind_factor_pair(kind);
  return k[0] + k[1] * t;
}

std::array<float, 2> scroll_uv(const float offset[2], const float speed[2], double time, bool wrap) {
  std::array<float, 2> out{};
  for (int i = 0; i < 2; ++i) {
    double v = static_cast<double>(offset[i]) + static_cast<double>(speed[i]) * time;
    // Also wraps backward scrolling: -0.25 minus its floor of -1 is 0.75.
    if (wrap) v -= std::floor(v);
    out[static_cast<size_t>(i)] = static_cast<float>(v);
  }
  return out;
}

bool is_vec4_nonzero(const DrawParams3D& p) {
  // A NaN compares unequal to 0 and so counts as non-zero.
  return !(p.uv_offset[0] == 0.0f) || !(p.uv_offset[1] == 0.0f) || !(p.uv_scroll[0] == 0.0f) ||
         !(p.uv_scroll[1] == 0.0f);
}

void copy_nonnegative_params(const float rgb[3], UniformBlock3D<192>& block) {
  // The comparison turns NaN into 0 as well.
  for (uint32_t i = 0; i < 3; ++i) block.set(176 + 4 * i, rgb[i] > 0.0f ? rgb[i] : 0.0f);
  block.set(188, 0.0f);
}

gpu::Buffer upload_gpu_buffer(gpu::Device& device, const void* data, uint64_t size, const char* label,
                              gpu::BufferUsageFlags usage) {
  // The GPU layer's sizes are 32-bit: a larger upload would wrap into a
  // short buffer, so it fails at set-up instead.
  if (size > std::numeric_limits<uint32_t>::max()) {
    platform::log_error("[render3d] %s upload setup failed: %s", label,
                        "the data is larger than the 4 GiB a GPU buffer can hold");
    return {};
  }
  const uint32_t bytes = static_cast<uint32_t>(size);
  gpu::BufferCreateInfo info;
  info.usage = usage;
  info.size = bytes;
  info.label = label;
  gpu::Buffer buffer = device.create_buffer(info);
  gpu::TransferBuffer transfer{};
  void* mapped = nullptr;
  gpu::CommandBuffer* cb = nullptr;
  if (buffer) transfer = device.create_transfer_buffer({gpu::TransferBufferUsage::Upload, bytes});
  if (transfer) mapped = device.map_transfer_buffer(transfer, false);
  if (mapped != nullptr) cb = device.acquire_command_buffer();
  // Each step above runs only if the one before it succeeded, so a null command buffer stands for
  // a failure anywhere in the chain and this one branch undoes whatever was made.
  if (cb == nullptr) {
    platform::log_error("[render3d] %s upload setup failed: %s", label, device.error().c_str());
    if (mapped != nullptr) device.unmap_transfer_buffer(transfer);
    device.release_transfer_buffer(transfer);
    device.release_buffer(buffer);
    return {};
  }
  // Null data leaves the contents unspecified; the buffer still gets its full size.
  if (data != nullptr) std::memcpy(mapped, data, bytes);
  device.unmap_transfer_buffer(transfer);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::upload_to_buffer(copy, {transfer, 0}, {buffer, 0, bytes}, false);
  gpu::end_copy_pass(copy);
  const bool submitted = device.submit(cb);
  device.release_transfer_buffer(transfer);
  if (!submitted) {
    platform::log_error("[render3d] %s upload submit failed: %s", label, device.error().c_str());
    device.release_buffer(buffer);
    return {};
  }
  return buffer;
}

}  // namespace game
