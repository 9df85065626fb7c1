#pragma once
// Probes3D: the probe part of the 3D renderer. It takes the frame's ProbeGI
// and reflection-probe records, lays out the first volume's grid and the one
// shared probe atlas, owns every GPU object the bake needs and runs the bake
// over frames: one GI batch or one reflection probe a frame. Render thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "gpu/types.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_bake_3d.h"
#include "renderer/render3d/probes/probe_cache_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"
#include "renderer/render3d/probes/probe_uniforms_3d.h"

namespace game {

namespace gpu {
class Device;
}
struct EnvironmentBlock3D;

struct Probes3DConfig {
  gpu::Device* device = nullptr;
  gpu::Texture fallback_texture{};
  // A depth format the GPU both renders and samples; Invalid when there is none.
  gpu::TextureFormat depth_format = gpu::TextureFormat::Invalid;
  int32_t shadow_size = 2048;
  std::function<gpu::Shader(const std::string& stem, gpu::ShaderStage stage, uint32_t samplers,
                            uint32_t uniform_buffers)>
      vertex_shader;
  std::function<gpu::Shader(const std::string& stem, uint32_t uniform_buffers, uint32_t storage_buffers)>
      fragment_shader;
};

// What the capture pass asks of the renderer: the scene drawn into the
// faces of one probe, with the renderer's own mesh drawing.
class ProbeCaptureDrawer {
 public:
  virtual ~ProbeCaptureDrawer() = default;
  // Once the pass is open: the capture's fragment block and its textures.
  virtual void begin_capture(bool reflection) = 0;
  // The six faces of the probe at `position` into row `row` of the target.
  virtual void draw_probe(gpu::RenderPass* pass, const Vec3d& position, int32_t row, int32_t face_size,
                          float far_plane) = 0;
  // Before the pass ends; the draws drawn and skipped as under a texel.
  virtual void end_capture(uint64_t& drawn, uint64_t& culled_small) = 0;
};

// The sky as the integration steps read it.
struct ProbeIntegrateSky {
  ProbeSkyInputs inputs{};
  gpu::Texture texture{};  // the sky's radiance atlas when available
  gpu::Sampler sampler{};
  // Packs an equirect mip chain into an atlas tile (the sky's prefilter).
  std::function<bool(gpu::CommandBuffer* cb, gpu::Texture source, int32_t width, int32_t height, int32_t levels,
                     gpu::Texture atlas, int32_t x, int32_t y)>
      prefilter_into_atlas;
};

// One probe texture and the size it was made at.
struct ProbeTexture3D {
  gpu::Texture texture{};
  uint32_t width = 0;
  uint32_t height = 0;
};

class Probes3D {
 public:
  static constexpr uint32_t kGiCaptureWidth = 96;  // six 16 x 16 faces, one probe a row
  static constexpr uint32_t kGiCaptureHeight = 1024;
  static constexpr uint32_t kReflectionCaptureWidth = 1536;  // six 256 x 256 faces
  static constexpr uint32_t kReflectionCaptureHeight = 256;
  static constexpr uint32_t kEquirectWidth = 1024;
  static constexpr uint32_t kEquirectHeight = 512;
  static constexpr uint32_t kEquirectLevels = 11;

  Probes3D() = default;
  ~Probes3D();
  Probes3D(const Probes3D&) = delete;
  Probes3D& operator=(const Probes3D&) = delete;

  // ---- life ---------------------------------------------------------------------
  // Set-up: everything of the old configuration goes, then the new one is kept.
  void release(const Probes3DConfig& config);
  // Teardown: textures, pipelines, shader and samplers; the bake back to none.
  void destroy();
  const Probes3DConfig& config() const { return config_; }
  // The renderer's unit quad, which the integrate and equirect steps draw.
  void set_quad(gpu::Buffer vertex_buffer, gpu::Buffer index_buffer) {
    quad_vertices_ = vertex_buffer;
    quad_indices_ = index_buffer;
  }

  // ---- the frame's records --------------------------------------------------------
  // Empties both lists (keeping their capacity) and this frame's plan.
  void begin_frame();
  void submit_probe_gi(const ProbeGIRecord3D& record) { gi_records_.push_back(record); }
  void submit_reflection_probe(const ReflectionProbeRecord3D& record) { reflection_records_.push_back(record); }
  const std::vector<ProbeGIRecord3D>& gi_records() const { return gi_records_; }
  const std::vector<ReflectionProbeRecord3D>& reflection_records() const { return reflection_records_; }
  bool has_records() const { return !gi_records_.empty() || !reflection_records_.empty(); }
  // min(declared reflection probes, 16).
  int32_t reflection_count() const;

  // ---- layout ---------------------------------------------------------------------
  // Grid, bounds and atlas for a bake. False (the bake failed) when the first
  // volume's grid cannot be laid out.
  bool prepare_layout();
  const ProbeGrid3D& grid() const { return grid_; }
  const AABB& bounds() const { return bounds_; }
  const ProbeAtlasLayout& atlas_layout() const { return atlas_; }

  // ---- GPU objects ----------------------------------------------------------------
  // Each made on first use; a failure stays until release or destroy.
  bool integrate_pipeline();
  bool equirect_pipeline();
  bool ensure_samplers();
  void release_capture_textures();
  void release_textures();
  // 0 point, 1 linear, 2 equirect.
  gpu::Sampler sampler(int which) const { return samplers_[static_cast<size_t>(which)]; }
  const ProbeTexture3D& gi_capture() const { return gi_capture_; }
  const ProbeTexture3D& gi_capture_depth() const { return gi_capture_depth_; }
  const ProbeTexture3D& reflection_capture() const { return reflection_capture_; }
  const ProbeTexture3D& reflection_capture_depth() const { return reflection_capture_depth_; }
  const ProbeTexture3D& equirect(int i) const { return equirect_textures_[static_cast<size_t>(i)]; }
  const ProbeTexture3D& capture_shadow() const { return capture_shadow_; }
  const ProbeTexture3D& atlas(int i) const { return atlases_[static_cast<size_t>(i)]; }
  bool integrate_failed() const { return integrate_failed_; }

  // ---- the bake ----------------------------------------------------------------------
  // The first step of every frame: a changed signature (or the force flag)
  // releases the textures and waits for a bake. True while waiting.
  bool check_signature();
  // This frame's unit of work for `draws` recorded capture draws; with no
  // record at all the bake returns to none.
  const ProbeFramePlan& plan_frame(uint64_t draws);
  // The pipelines and textures of a bake; false (the bake failed) without them.
  bool start_bake();
  // What this frame's capture reads as probe light, and the atlas its
  // integration writes; null when there is none.
  gpu::Texture bake_output_texture() const;
  gpu::Texture bake_atlas_target() const;
  void advance_gi();
  void advance_reflection();
  void publish_bake();
  // Every failure ends here: textures released, state failed, one line a bake.
  void fail(const std::string& error);
  // ---- the bake cache (probes_3d_cache.cpp) --------------------------------------------
  // Once a bake attempt: the cache file's bytes (null: none) checked against
  // the bake-inputs key; a usable cache is loaded, anything else is said in
  // one line (unless there is no cache path) and baked. False when the bake
  // could not start.
  bool resolve_cache(uint64_t key, const std::vector<uint8_t>* bytes, uint8_t mode, const std::string& path,
                     double key_ms);
  // Decodes the file into a new atlas and makes the bake ready; false, with
  // the reason in the cache detail and the running bake untouched, otherwise.
  bool load_cache(const std::vector<uint8_t>& bytes);
  // The finished atlas read back (the GPU waited for) as cache-file bytes.
  bool export_bake(ProbeCacheHeader header, std::vector<uint8_t>& out, std::string& error) const;
  // This machine's stamp, written into every cache and compared on load.
  void set_platform_stamp(uint32_t stamp) { platform_ = stamp; }
  // ---- reading and the passes (probes_3d_passes.cpp) ----------------------------------
  // The GI block for the first volume at `energy`; left zero without a grid.
  void fill_gi_uniforms(float energy, EnvironmentBlock3D& block, const Vec3d& origin) const;
  // "probes.capture": the scene into the six faces of every probe of the step.
  bool capture_pass(gpu::CommandBuffer* cb, ProbeCaptureDrawer& drawer);
  // "probes.integrate": this frame's faces into the atlas, then the bake advances.
  bool integrate_pass(gpu::CommandBuffer* cb, const ProbeIntegrateSky& sky);
  bool integrate_gi_batch(gpu::CommandBuffer* cb, const ProbeIntegrateUniforms& uniforms, const ProbeIntegrateSky& sky);
  bool prefilter_reflection(gpu::CommandBuffer* cb, const ReflectionPrefilterUniforms& uniforms,
                            const ProbeIntegrateSky& sky);
  bool draw_equirect_level(gpu::CommandBuffer* cb, gpu::Texture target, uint32_t level, uint32_t width,
                           uint32_t height, gpu::Texture source, const ReflectionPrefilterUniforms& uniforms,
                           gpu::Texture sky_texture, gpu::Sampler sky_sampler);
  // The far plane of this frame's GI capture.
  float gi_far_plane() const;

  // A scene load: the next frame treats its records as changed.
  void force_reevaluation() { force_ = true; }

  ProbeBakeState state() const { return state_; }
  uint64_t signature() const { return signature_; }
  const ProbeFramePlan& plan() const { return plan_; }
  const std::string& error() const { return error_; }
  int32_t bounce() const { return bounce_; }
  int32_t next_probe() const { return next_probe_; }
  int32_t reflection_index() const { return reflection_index_; }
  int32_t final_atlas() const { return final_atlas_; }
  bool shadow_pending() const { return shadow_pending_; }
  void set_shadow_pending(bool pending) { shadow_pending_ = pending; }
  uint64_t bake_frames() const { return bake_frames_; }
  uint64_t bakes() const { return bakes_; }
  double bake_ms() const { return bake_ms_; }
  uint64_t cache_key() const { return cache_key_; }
  const std::string& cache_path() const { return cache_path_; }
  ProbeCacheVerdict cache_verdict() const { return verdict_; }
  const std::string& cache_detail() const { return cache_detail_; }
  uint64_t stored_key() const { return header_.key; }
  bool cache_loaded() const { return loaded_; }
  bool key_computed() const { return key_computed_; }
  double load_ms() const { return load_ms_; }
  double key_ms() const { return key_ms_; }
  // Draws drawn into the last capture, and those skipped as under a texel.
  uint64_t capture_draws() const { return capture_draws_; }
  uint64_t culled_small() const { return culled_small_; }

 private:
  bool make_texture(ProbeTexture3D& out, gpu::TextureFormat format, bool depth, uint32_t width, uint32_t height,
                    uint32_t levels, const char* label);
  void release_texture(ProbeTexture3D& texture);
  gpu::GraphicsPipeline make_probe_pipeline(gpu::Shader fragment, const char* label);
  int32_t first_bounces() const { return gi_records_.empty() ? 0 : gi_records_.front().bounces; }
  // probe_signature of this frame's records, hashed again only when they
  // differ from the ones hashed last.
  uint64_t frame_signature();

  Probes3DConfig config_{};
  gpu::Buffer quad_vertices_{}, quad_indices_{};
  std::vector<ProbeGIRecord3D> gi_records_;
  std::vector<ReflectionProbeRecord3D> reflection_records_;
  ProbeGrid3D grid_{};
  AABB bounds_{};
  ProbeAtlasLayout atlas_{};

  ProbeTexture3D gi_capture_, gi_capture_depth_, reflection_capture_, reflection_capture_depth_;
  std::array<ProbeTexture3D, 2> equirect_textures_{};
  ProbeTexture3D capture_shadow_;
  std::array<ProbeTexture3D, 2> atlases_{};
  std::array<bool, 2> atlas_cleared_{};
  gpu::GraphicsPipeline integrate_{}, equirect_{};
  gpu::Shader vertex_shader_{};
  std::array<gpu::Sampler, 3> samplers_{};  // point, linear, equirect
  bool integrate_failed_ = false;
  bool equirect_failed_ = false;
  bool mip_rendering_supported_ = true;
  bool mip_warning_logged_ = false;
  bool reflection_limit_logged_ = false;
  bool unavailable_logged_ = false;

  ProbeBakeState state_ = ProbeBakeState::None;
  uint64_t signature_ = 0;
  bool force_ = false;
  uint64_t cache_key_ = 0;
  std::string cache_path_, cache_detail_;
  ProbeCacheVerdict verdict_ = ProbeCacheVerdict::Missing;
  ProbeCacheHeader header_{};
  uint32_t platform_ = 0;
  bool unverified_logged_ = false;  // never cleared: once a renderer
  bool loaded_ = false;
  bool key_computed_ = false;
  double load_ms_ = 0.0, key_ms_ = 0.0;
  int32_t bounce_ = 1;
  int32_t next_probe_ = 0;
  int32_t reflection_index_ = 0;
  int32_t final_atlas_ = 0;
  bool shadow_pending_ = false;
  ProbeFramePlan plan_{};
  std::string error_;
  uint64_t bake_start_ = 0;
  double bake_ms_ = 0.0;
  uint64_t bake_frames_ = 0;
  uint64_t bakes_ = 0;
  uint64_t capture_draws_ = 0, culled_small_ = 0;
  std::vector<ProbeGIRecord3D> hashed_gi_;
  std::vector<ReflectionProbeRecord3D> hashed_reflections_;
  uint64_t hashed_signature_ = 0;
  bool hashed_once_ = false;
};

}  // namespace game
