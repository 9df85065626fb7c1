/*
 * Names a surface shader's vertex variants, packs the uniform block of a hooked draw and stores
 * such blocks for a frame. Packing moves the matrices to the render origin in double precision and
 * only then narrows them to float. The arena takes finished bytes and hands back an index, which
 * later finds the block's words again.
 */
#include "renderer/render3d/pipelines/surface_hooks_3d.h"

#include <cstring>

#include "renderer/render3d/frame_environment_3d.h"

namespace game {
namespace {

constexpr std::string_view kFragEnding = ".frag";

Mat4d translation(const Vec3d& origin) {
  Mat4d t;
  t.at(0, 3) = origin.x;
  t.at(1, 3) = origin.y;
  t.at(2, 3) = origin.z;
  return t;
}

// Subtracting in doubles keeps small offsets: an object at x 100002 with the origin at 100000 gets
// 2.
Mat4d relative_model(const Transform3D& transform, const Vec3d& origin) {
  Transform3D relative = transform;
  relative.origin = transform.origin - origin;
  return Mat4d::from_transform(relative);
}

void put_matrix(std::vector<float>& out, size_t at, const Mat4d& m) {
  const Mat4 f = m.to_float();
  std::memcpy(out.data() + at, f.m.data(), sizeof(float) * 16);
}

}  // namespace

std::string surface_shader_hook_stems(std::string_view stem, int variant) {
  if (stem.size() <= kFragEnding.size() || !stem.ends_with(kFragEnding)) return {};
  const std::string base(stem.substr(0, stem.size() - kFragEnding.size()));
  switch (variant) {
    case 0: return base + ".vertex.vert";
    case 1: return base + ".vertex.motion.vert";
    case 2: return base + ".vertex.shadow.vert";
    default: return {};
  }
}

std::vector<float> build_hook_uniforms(const HookBlockInputs3D& in,
                                       const std::array<float, kWaterWaveBlockBytes3D / 4>* waves) {
  // Starts at zero, so the unwritten padding words (66, 67, 87, 91) and absent surface parameters
  // read as 0.
  std::vector<float> out((waves != nullptr ? kWaterHookBlockBytes3D : kHookBlockBytes3D) / 4, 0.0f);
  // The models lose the origin and the view-projections add it back, so the two cancel; the
  // previous pair must use this same origin.
  const Mat4d to_origin = translation(in.origin);
  put_matrix(out, 0, in.view_projection * to_origin);
  put_matrix(out, 16, in.previous_view_projection * to_origin);
  put_matrix(out, 32, relative_model(in.transform, in.origin));
  put_matrix(out, 48, relative_model(in.previous_transform, in.origin));
  out[64] = static_cast<float>(in.time);
  out[65] = static_cast<float>(in.previous_time);
  if (in.surface_params != nullptr) std::memcpy(out.data() + 68, in.surface_params, sizeof(float) * 16);
  std::array<float, 4> high{}, low{};
  split_double_to_floats(in.origin, high, low);
  for (size_t i = 0; i < 3; ++i) {
    out[84 + i] = high[i];
    out[88 + i] = low[i];
  }
  // The waves start at word 92 (368 / 4), right behind the plain block.
  if (waves != nullptr) std::memcpy(out.data() + kHookBlockBytes3D / 4, waves->data(), kWaterWaveBlockBytes3D);
  return out;
}

int32_t HookArena3D::append(const void* bytes, uint32_t length) {
  const size_t at = words_.size();
  // Rounds up to whole words: 5 bytes take 2 words, the spare bytes stay zero, and the entry keeps
  // the length 5.
  words_.resize(at + (length + 3) / 4, 0.0f);
  if (length > 0) std::memcpy(words_.data() + at, bytes, length);
  entries_.emplace_back(at, length);
  return static_cast<int32_t>(entries_.size() - 1);
}

const float* HookArena3D::block(int32_t index, uint32_t* length) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
  const auto& [at, bytes] = entries_[static_cast<size_t>(index)];
  if (length != nullptr) *length = bytes;
  // Points into the shared vector, so a later append may invalidate it.
  return words_.data() + at;
}

}  // namespace game
