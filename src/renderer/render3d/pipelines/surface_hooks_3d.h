#pragma once
// Vertex hooks of surface shaders: the stems of a surface shader's three
// compiled vertex variants, the per-draw hook block the hooked vertex
// shaders read at vertex uniform slot 3, and the per-frame arena the blocks
// live in until the passes push them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/math/mat4.h"
#include "core/math/transform3d.h"
#include "gpu/types.h"

namespace game {

inline constexpr uint32_t kHookBlockBytes3D = 368;
inline constexpr uint32_t kWaterWaveBlockBytes3D = 272;
inline constexpr uint32_t kWaterHookBlockBytes3D = kHookBlockBytes3D + kWaterWaveBlockBytes3D;

// The vertex stem of variant 0 (plain, "<base>.vertex.vert"), 1 (motion,
// "<base>.vertex.motion.vert") or 2 (shadow, "<base>.vertex.shadow.vert")
// of "<base>.frag"; empty for any other variant or stem.
std::string surface_shader_hook_stems(std::string_view stem, int variant);

// A surface shader's vertex hook as the renderer resolved it: once, at the
// stem's first use, kept until 3D teardown.
struct SurfaceHook3D {
  bool resolved = false;
  bool has_hook = false;
  std::array<gpu::Shader, 3> shaders{};  // plain, motion, shadow
  // Shadow slots 0-2 (by cull kind), prepass plain slots 3-5, prepass decal slots 6-8.
  std::array<gpu::GraphicsPipeline, 9> pipelines{};
};

// What one hooked draw's block is built from.
struct HookBlockInputs3D {
  Mat4d view_projection{};           // absolute world
  Mat4d previous_view_projection{};  // absolute world
  Transform3D transform{};
  Transform3D previous_transform{};
  double time = 0.0;
  double previous_time = 0.0;
  const float* surface_params = nullptr;  // the material's 16 surface-parameter floats, or none
  Vec3d origin{};                         // the frame's render origin
};

// The 368-byte hook block (92 floats): both view-projections times
// translation(origin), both model matrices relative to the origin, the two
// times, the surface parameters and the origin split into a high and a low
// float. With `waves` (the 272-byte wave block of a water surface) the 640-byte form.
std::vector<float> build_hook_uniforms(const HookBlockInputs3D& in,
                                       const std::array<float, kWaterWaveBlockBytes3D / 4>* waves = nullptr);

// The frame's hook blocks back to back, each addressed by its position in
// the list; cleared at every scene start.
class HookArena3D {
 public:
  // Appends the block (padded to whole words) and returns its index.
  int32_t append(const void* bytes, uint32_t length);
  // The block's words and byte length; null for an index outside the list.
  const float* block(int32_t index, uint32_t* length) const;
  size_t size() const { return entries_.size(); }
  void clear() {
    words_.clear();
    entries_.clear();
  }

 private:
  std::vector<float> words_;
  std::vector<std::pair<size_t, uint32_t>> entries_;  // word offset, byte length
};

}  // namespace game
