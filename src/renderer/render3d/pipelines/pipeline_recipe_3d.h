#pragma once
// What a worker needs to build one 3D graphics pipeline on its own: a
// self-contained copy of the pipeline description, fragment shaders shared
// (and compiled once) by every pending build of their stem, and the names
// the build accounting logs.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gpu/types.h"

namespace game {

// A graphics pipeline description with its arrays held in place (at most 2
// vertex buffers, 10 attributes and 2 colour targets; larger counts are cut).
struct PipelineCreateInfo3D {
  gpu::GraphicsPipelineCreateInfo info{};
  std::array<gpu::VertexBufferDescription, 2> buffers{};
  std::array<gpu::VertexAttribute, 10> attributes{};
  std::array<gpu::ColorTargetDescription, 2> targets{};
  // The fragment shader's specialisation constants (at most 4 are kept).
  std::array<uint32_t, 4> constants{};
  std::string label;

  void store(const gpu::GraphicsPipelineCreateInfo& source);
  // The stored description pointing into this copy, with these shaders.
  gpu::GraphicsPipelineCreateInfo materialize(gpu::Shader vertex, gpu::Shader fragment) const;
};

// A fragment shader to compile: `compile` may run on a worker, `adopt`
// registers the result on the render thread (returning the shader to keep).
struct FragmentShaderJob3D {
  std::string stem;
  gpu::Shader shader{};  // set when the renderer already holds it
  std::function<gpu::Shader()> compile;
  std::function<gpu::Shader(gpu::Shader)> adopt;
};

// One fragment shader shared by the builds that wait for it.
class SharedFragment3D {
 public:
  explicit SharedFragment3D(std::shared_ptr<FragmentShaderJob3D> job) : job_(std::move(job)) {}
  // Compiles on first use (concurrent callers wait for it); null when unavailable.
  gpu::Shader shader();
  // The compile step has run (shader() then returns at once).
  bool ready() const { return ready_.load(); }
  const std::shared_ptr<FragmentShaderJob3D>& job() const { return job_; }
  int32_t users = 0;
  bool finished = false;

 private:
  std::shared_ptr<FragmentShaderJob3D> job_;
  std::once_flag once_;
  std::atomic<bool> ready_{false};
  gpu::Shader compiled_{};
};

// "opaque/back", "blend:screen/none instanced clustered", ...
std::string pipeline_kind_name(uint32_t index, bool skinned, bool instanced, bool clipmap, bool clustered,
                               bool motion);
// "mesh3d_pbr.frag" -> "mesh3d_pbr.clustered.frag" / "mesh3d_pbr.motion.frag";
// other stems unchanged.
std::string clustered_stem(const std::string& stem);
std::string motion_stem(const std::string& stem);
// Bits 0-7 index, 8 pbr (forced by a stem id), 9 skinned, 10 instanced,
// 11 terrain, 12 prepass, 13 shadow, 16-31 stem id.
uint64_t pipeline_kind_key(uint32_t index, bool pbr, bool skinned, bool instanced, bool terrain, bool prepass,
                           bool shadow, uint16_t stem_id);
// Colour target 0 of a mesh pipeline; blend modes 0 normal, 1 additive,
// 2 multiply, 3 screen.
gpu::ColorTargetDescription color_target_for_blend(gpu::TextureFormat format, bool blended, uint32_t mode);

}  // namespace game
