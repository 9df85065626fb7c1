#pragma once
// game::ParticleBatch3D: the 3D renderer's batch of particle quads and trail
// ribbons. Every submission of a frame is culled, written camera-relative
// into one staging array (at most 4000 particle quads a frame) and kept as
// one draw; the batch uploads the vertices once, merges its draws into the
// blended mesh draws back to front and records them with one pipeline per
// blend mode. Render thread only.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/math/mat4.h"
#include "gpu/types.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/particles/particle_records_3d.h"

namespace game {

namespace gpu {
class Device;
}

inline constexpr int32_t kParticleBatchMaxQuads3D = 4000;
inline constexpr uint32_t kParticleIndexBytes3D = kParticleBatchMaxQuads3D * 6 * 2;
inline constexpr uint32_t kParticleFirstCapacity3D = 1024;

// One queued particle or trail draw.
struct ParticleDraw3D {
  const Texture* texture = nullptr;  // may be none for a trail
  int32_t blend = 0;
  int32_t first_vertex = 0;
  int32_t quads = 0;
  int32_t render_priority = 0;
  float depth = 0.0f;     // view sort key of the emitter origin or the trail centre
  int32_t sequence = 0;   // mesh draws queued when it came: ties keep submission order
  int32_t index = 0;      // its place in the draw list
  bool flat_shading = false, is_trail = false, disable_fog = false, linear_filter = false;
  Mat4 view_projection{};
  UniformBlock3D<256> fragment{};  // lighting, codes, frame constants, override
};

// One entry of the merged colour-pass order.
struct MergedDraw3D {
  bool is_particle = false;
  uint32_t index = 0;
  bool operator==(const MergedDraw3D&) const = default;
};

struct ParticleBatchSetup3D {
  gpu::Device* device = nullptr;
  gpu::TextureFormat scene_format = gpu::TextureFormat::Invalid;
  std::function<gpu::Shader(const std::string& stem, gpu::ShaderStage stage, uint32_t samplers,
                            uint32_t uniform_buffers)>
      vertex_shader;
  std::function<gpu::Shader(const std::string& stem, uint32_t uniform_buffers, uint32_t storage_buffers)>
      fragment_shader;
  ColorConverter3D convert_color;
  gpu::Texture fallback_texture{};  // untextured trails
  // Told of every pipeline built: kind, fragment stem, name, milliseconds.
  std::function<void(const char*, const char*, const char*, double)> pipeline_created;
};

struct ParticleBatchStats3D {
  int32_t queued = 0, draws = 0, culled = 0, quads = 0, clamped = 0, flat = 0, fog_disabled = 0, linear = 0;
  std::array<int32_t, 4> blend{};
  double build_ms = 0.0, vertex_ms = 0.0, upload_ms = 0.0;
  int32_t trail_queued = 0, trail_draws = 0, trail_culled = 0, trail_quads = 0, trail_textured = 0;
  double trail_build_ms = 0.0, trail_vertex_ms = 0.0;
  ParticleBudget3D budget{};
};

// The flat-shading light of an emitter: ambient, the directional light and
// the frame's positional lights, each term quantised by shading_steps.
Color shade_particle_emitter(const FrameEnvironment3D& env, const Vec3d& point, const Vec3d& normal,
                             uint32_t layers);

class ParticleBatch3D {
 public:
  void setup(ParticleBatchSetup3D setup) { setup_ = std::move(setup); }
  // Releases and forgets the supplied functions.
  void shutdown();
  void release_gpu_resources();
  // Draws, staging, the frame's quads and every statistic restart.
  void begin_frame();
  // The scene's budget counters of this frame, for the statistics.
  void set_budget(const ParticleBudget3D& budget) { stats_.budget = budget; }
  // What the particle and trail draws of this scene pass sample besides their
  // texture: the volumetric fog volume (a stand-in without fog) and its
  // sampling rows, which replace the last 80 bytes of each draw's block
  // (none: no fog).
  void set_fog(const gpu::TextureSamplerBinding& volume, const UniformBlock3D<80>* rows);

  bool push_quads(const FrameEnvironment3D& env, const ParticleBatchParams3D& params, const ParticleQuad3D* quads,
                  int32_t count, int32_t sequence);
  bool push_trail(const FrameEnvironment3D& env, const TrailRibbonParams3D& params,
                  const TrailRibbonVertex3D* vertices, int32_t count, int32_t sequence);
  // Once a frame, before the scene pass; opens its own copy pass.
  void upload(gpu::CommandBuffer* cb);
  // The mesh draws in their colour order, with the particle draws merged
  // into the blended ones back to front.
  void build_draw_list(const std::vector<DrawRecord3D>& meshes, const std::vector<uint32_t>& order,
                       std::vector<MergedDraw3D>& out) const;
  void draw(gpu::RenderPass* pass, gpu::CommandBuffer* cb, uint32_t index, gpu::GraphicsPipeline& current);
  void set_target_format(gpu::TextureFormat color, gpu::TextureFormat second, gpu::TextureFormat depth,
                         gpu::SampleCount samples);
  // The "particles3d" and "trail3d" members, each starting with its comma.
  void write_stats(std::ostream& out) const;

  const std::vector<ParticleDraw3D>& draws() const { return draws_; }
  // A system or trail that draws nothing yet: its pipeline is built with
  // the frame's own by warm_pipelines.
  void expect(int32_t blend, bool trail) { expected_ |= trail ? 16u : 1u << std::clamp(blend, 0, 3); }
  // Builds the pipelines of this frame's draws and expected systems.
  void warm_pipelines();
  const std::vector<ParticleVertex3D>& staging() const { return staging_; }
  const ParticleBatchStats3D& stats() const { return stats_; }
  uint64_t pipeline_builds() const { return pipeline_builds_; }

 private:
  bool prepare_draw(const FrameEnvironment3D& env, const AABB& box, const Vec3d& reference, ParticleDraw3D& draw);
  bool ensure_resources();
  bool ensure_buffers();
  gpu::GraphicsPipeline pipeline_for(bool trail, int32_t blend);
  gpu::GraphicsPipeline create_pipeline(const char* stem, const char* name, int32_t blend);
  void release_pipelines();
  void write_quad_vertices(const ParticleQuad3D* quads, int32_t count, bool uv_rotated, const Vec3d& origin);
  void write_trail_vertices(const TrailRibbonVertex3D* vertices, int32_t quads, const Vec3d& origin);
  void convert_rgb(float r, float g, float b, float out[3]) const;

  ParticleBatchSetup3D setup_{};
  gpu::Shader vertex_shader_{};
  gpu::Sampler nearest_{}, linear_{}, trail_sampler_{};
  std::array<gpu::GraphicsPipeline, 4> pipelines_{};
  gpu::GraphicsPipeline trail_pipeline_{};
  gpu::TextureFormat color_format_ = gpu::TextureFormat::Invalid;
  gpu::TextureSamplerBinding fog_volume_{};
  UniformBlock3D<80> fog_rows_{};
  bool fog_on_ = false;
  gpu::TextureFormat second_format_ = gpu::TextureFormat::Invalid;
  gpu::TextureFormat depth_format_ = gpu::TextureFormat::Invalid;
  gpu::SampleCount samples_ = gpu::SampleCount::x1;
  gpu::Buffer index_buffer_{};
  bool index_uploaded_ = false;
  gpu::Buffer vertex_buffer_{};
  gpu::TransferBuffer transfer_{};
  uint32_t capacity_ = 0;
  bool frame_ready_ = false;
  bool resources_ready_ = false;
  bool unavailable_ = false;
  std::vector<ParticleDraw3D> draws_;
  std::vector<ParticleVertex3D> staging_;
  int32_t quads_this_frame_ = 0;
  bool clamp_logged_ = false;
  ParticleBatchStats3D stats_{};
  uint64_t pipeline_builds_ = 0;
  uint32_t expected_ = 0;  // bits 0-3 the blends, 4 the trail
};

}  // namespace game
