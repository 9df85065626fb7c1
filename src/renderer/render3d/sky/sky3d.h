#pragma once
// Sky3D: the sky of the 3D renderer. Each frame it reads the scene's sky
// settings, keys the expensive part (the sky source image: a decoded .hdr
// panorama or the baked procedural sky) on exactly the values that change
// it, re-bakes synchronously when the key changes, and derives the cheap
// per-frame values (rotation, energy, the average colour that can replace
// the world's ambient). Render thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/math/basis.h"
#include "core/math/mat4.h"
#include "gpu/types.h"
#include "renderer/render3d/sky/cloud_layer.h"
#include "renderer/render3d/sky/cloud_map.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/sky/procedural_sky.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/sky/sky_atmosphere.h"
#include "renderer/render3d/sky/sky_blocks.h"
#include "renderer/render3d/sky/sky_image.h"

namespace game {

namespace gpu {
class Device;
}

struct Sky3DInit {
  gpu::Device* device = nullptr;
  gpu::TextureFormat color_format = gpu::TextureFormat::Invalid;
  gpu::TextureFormat depth_format = gpu::TextureFormat::Invalid;
  gpu::Texture fallback_texture{};  // bound wherever a sky texture is missing
  std::function<gpu::Shader(const std::string& stem, gpu::ShaderStage stage, uint32_t samplers,
                            uint32_t uniform_buffers)>
      vertex_shader;
  std::function<gpu::Shader(const std::string& stem, uint32_t uniform_buffers, uint32_t storage_buffers)>
      fragment_shader;
  ColorConverter3D convert_color;  // sRGB RGBA in, linear RGB out
  // Project-relative path in, bytes out; false when unreadable.
  std::function<bool(const std::string& path, std::string& out)> read_file;
  // (group, shader stem, label, milliseconds) of every pipeline built.
  std::function<void(const char* group, const std::string& stem, const char* label, double ms)>
      report_pipeline_build;
  // Format support for the sky's textures; empty: the device's answer.
  std::function<bool(gpu::TextureFormat format, gpu::TextureUsageFlags usage)> supports_format;
};

// The four formats the background pipeline is built for.
struct SkyTargetFormats {
  gpu::TextureFormat color = gpu::TextureFormat::Invalid;
  gpu::TextureFormat second_color = gpu::TextureFormat::Invalid;
  gpu::TextureFormat depth = gpu::TextureFormat::Invalid;
  gpu::SampleCount samples = gpu::SampleCount::x1;
  bool operator==(const SkyTargetFormats&) const = default;
};

// The cloud items staged with a restart (the cloud code fills them).
struct SkyCloudUpload {
  const std::vector<float>* lookup = nullptr;     // 128 x 5 RGBA floats
  const std::vector<uint8_t>* map = nullptr;      // RGBA8 bytes of every level
  std::vector<std::array<int32_t, 2>> map_levels;  // their sizes
  const std::vector<float>* noise = nullptr;      // 512 x 512 values
  bool lookup_changed = false;
  bool map_changed = false;
};

// The cloud layer's state between frames: its table, its map, the origin
// of the last lighting composite and what the report shows.
struct SkyCloudState {
  uint8_t present = 0, texture_mode = 0, layer_above_camera = 0;
  RgbFloatImage table;
  std::string table_key;
  uint8_t table_dirty = 0;  // baked since the last staging
  std::string map_key;
  CloudMap map;
  uint8_t map_loaded = 0, map_dirty = 0;
  std::string map_error;
  std::string reported_map_key;  // of the last logged map failure
  std::array<float, 2> ibl_origin{};
  uint8_t ibl_origin_set = 0;
  std::array<float, 2> composite_origin{};  // of the last lighting composite
  CloudLayer3D layer{};
  double lut_ms = 0.0, map_ms = 0.0, bake_ms = 0.0;
  uint64_t lut_generations = 0, map_generations = 0, bakes = 0;
};

// Euler degrees (Y, X, Z order) to the sky's rotation.
Basis sky_rotation_basis(const Vec3d& degrees);

// The source level whose texel angle matches one background pixel; 0 when
// nothing is known.
float background_lod(const Mat4d& projection, float viewport_width, int32_t source_width, int32_t source_levels);

// `blurriness` is clamped to [0, 1]; NaN is 0.
BackgroundBlur background_blur_levels(float blurriness, bool atlas_ready);

// The SH constant term per channel, negatives as 0, times energy.
std::array<double, 3> sky_average_colour(const SkySH9& sh, float energy);

// The keys of the sky source: only what changes the baked image.
std::string procedural_sky_key(const ProceduralSky& sky);
std::string panorama_sky_key(const std::string& path, uint64_t stamp);

class Sky3D {
 public:
  void init(Sky3DInit init);
  void release();
  void begin_frame() {}

  // The frame's sky step (from Render3D::update_sky).
  void update(const EnvironmentSettings& environment, const FrameLightSet3D& lights, const RenderView3D& view,
              float viewport_width, double time);
  // Rebuilds the source image, its mips and SH9 for the current key; false
  // with the error text set when it failed.
  bool restart_sky_source(const EnvironmentSettings& environment, const FrameLightSet3D& lights,
                          const Basis& rotation);
  // The atmosphere tints the sun and hands on its aerial block; the other
  // skies leave the frame record as built.
  void apply_sun_lighting(FrameEnvironment3D& frame) const;
  // The atmosphere's frame step (sky3d_atmosphere.cpp): rebakes the model's
  // tables when they changed, sets the sun and the altitudes, and returns
  // the sky key of this frame.
  std::string atmosphere_sky_key(const EnvironmentSettings& environment, const DirectionalLightRecord3D* sun,
                                 const RenderView3D& view, double time);
  const SkyAtmosphereState& atmosphere() const { return atmosphere_; }
  // The cloud part of the atmosphere's key (sky3d_clouds.cpp): decides
  // whether the layer is drawn, rebakes its table and reloads its map when
  // they changed, and builds the frame's layer record.
  std::string cloud_sky_key(const EnvironmentSettings& environment, const RenderView3D& view, double time);
  const SkyCloudState& clouds() const { return cloud_; }
  // The map while it is loaded, else null.
  const CloudMap* cloud_map() const { return cloud_.map_loaded != 0 ? &cloud_.map : nullptr; }
  bool sky_view_uploaded() const { return sky_view_uploaded_ != 0; }

  // The renderer's shared quad, bound by the background and the prefilter.
  void set_quad(gpu::Buffer vertices, gpu::Buffer indices) {
    quad_vertices_ = vertices;
    quad_indices_ = indices;
  }
  // The fog hand-off, written before every scene pass.
  void set_fog(gpu::TextureSamplerBinding fog, bool volume_present, float sky_affect) {
    fog_ = fog;
    fog_volume_present_ = volume_present ? 1 : 0;
    fog_sky_affect_ = sky_affect;
  }

  // ---- GPU side (sky3d_gpu.cpp) ----------------------------------------------
  // True once sky3d.vert and the samplers exist; after a failure (logged
  // once) always false.
  bool ensure_resources();
  // The background for the frame's cloud section (sky3d.frag, or its
  // procedural or map cloud variant).
  gpu::GraphicsPipeline background_pipeline();
  gpu::GraphicsPipeline prefilter_pipeline();
  bool ensure_cloud_textures(bool texture_mode, int32_t map_width, int32_t map_height, int32_t map_levels);
  bool stage_upload(const std::vector<RgbFloatImage>& levels, const RgbFloatImage* sky_view,
                    const SkyCloudUpload* clouds);
  // The "sky.prefilter" step: copies the staging into the textures, then
  // prefilters the atlas.
  bool prepare_gpu(gpu::CommandBuffer* cb);
  bool prefilter_radiance(gpu::CommandBuffer* cb, int32_t width, int32_t height, int32_t levels);
  // Prefilters another source into another atlas at (x, y), keeping its contents.
  bool prefilter_into_atlas(gpu::CommandBuffer* cb, gpu::Texture source, int32_t width, int32_t height,
                            int32_t levels, gpu::Texture atlas, int32_t x, int32_t y);
  void draw_background(gpu::RenderPass* pass, gpu::CommandBuffer* cb);
  // Builds the background pipeline this frame's sky draws with (with and
  // without the fog volume, known only at the colour pass).
  void warm_background();
  // Off: the background shader takes every path from its block at run time
  // (the shader a specialised one is checked against).
  void set_specialised_background(bool on) { specialised_background_ = on ? 1 : 0; }
  // The procedural sky drawn from its baked image instead of per pixel (a
  // CPU device's reduction: the sun's disc edge softens to the image's
  // texels).
  void set_procedural_from_source(bool on) { procedural_from_source_ = on ? 1 : 0; }
  // This frame's background reads the sky image alone (sky3d.source.frag):
  // no blur, fog volume or cloud layer, a panorama or a procedural sky so
  // drawn.
  bool background_from_source() const;
  void set_target_formats(const SkyTargetFormats& formats);
  void release_staging();
  void drop_textures();

  // The atlas while IBL is active, else the fallback.
  gpu::Texture radiance_texture() const {
    return ibl_active_ != 0 && atlas_ ? atlas_ : init_.fallback_texture;
  }
  gpu::Sampler linear_clamp_sampler() const { return linear_clamp_; }
  int32_t atlas_width() const { return atlas_ ? sky_atlas_layout().width : 0; }
  int32_t atlas_height() const { return atlas_ ? sky_atlas_layout().height : 0; }
  gpu::Texture source_texture() const { return source_; }
  gpu::Texture atlas_texture() const { return atlas_; }
  bool upload_pending() const { return upload_pending_ != 0; }
  bool has_work() const { return upload_pending(); }
  bool ibl_ready() const { return ibl_ready_ != 0; }
  bool no_half_float_target() const { return no_rgba16f_target_ != 0; }
  bool resources_failed() const { return resources_failed_ != 0; }
  bool background_drawn_this_frame() const { return drawn_this_frame_ != 0; }
  bool background_blurred() const { return blurred_ != 0; }
  const SkyUniforms& uniforms() const { return uniforms_; }
  const SkyEnvironmentBlock& environment_block() const { return environment_block_; }
  bool has_staging() const { return static_cast<bool>(staging_); }
  uint64_t background_pipeline_builds() const { return background_builds_; }
  uint64_t prefilter_runs() const { return prefilter_runs_; }
  double prefilter_ms() const { return prefilter_ms_; }
  bool cloud_lookup_uploaded() const { return lookup_uploaded_ != 0; }
  bool cloud_noise_uploaded() const { return noise_uploaded_ != 0; }
  bool cloud_map_uploaded() const { return map_uploaded_ != 0; }
  int32_t cloud_items_staged() const { return lookup_staged_ + map_staged_ + noise_staged_; }

  bool active() const { return sky_active_ != 0; }
  bool ambient_from_sky() const { return ambient_from_sky_ != 0; }
  bool ibl_active() const { return ibl_active_ != 0; }
  bool sh_ready() const { return sh_ready_ != 0; }
  bool background_drawn() const { return background_drawn_ != 0; }
  const std::array<double, 3>& average_colour() const { return average_colour_; }
  const SkySH9& sh9() const { return sh9_; }
  const std::string& key() const { return key_; }
  const std::string& error() const { return error_; }
  float energy() const { return energy_; }
  const Basis& rotation() const { return rotation_; }
  SkyType sky_type() const { return type_; }
  const std::string& panorama_path() const { return panorama_path_; }
  float background_blurriness() const { return blurriness_; }
  // The source image's size and mip count of the last successful restart.
  int32_t source_width() const { return source_width_; }
  int32_t source_height() const { return source_height_; }
  int32_t source_levels() const { return source_levels_; }
  uint64_t generations() const { return generations_; }
  double cpu_ms() const { return cpu_ms_; }
  double total_ms() const { return total_ms_; }

 private:
  bool supports(gpu::TextureFormat format, gpu::TextureUsageFlags usage) const;
  int32_t background_variant() const;
  // The paths the background shader is specialised to this frame
  // (kSkyPathsAtRunTime for the image-only shader or without specialising).
  uint32_t background_paths(int32_t variant, bool fog_volume) const;
  gpu::GraphicsPipeline background_variant_pipeline(int32_t variant, uint32_t paths);
  // The background with the scene's depth and sample count, the prefilter without.
  gpu::GraphicsPipeline build_quad_pipeline(const char* stem, const gpu::ColorTargetDescription* targets,
                                            uint32_t target_count, bool depth_tested, const char* label, double* ms,
                                            const uint32_t* constant = nullptr);
  gpu::Texture make_texture(gpu::TextureFormat format, gpu::TextureUsageFlags usage, int32_t width, int32_t height,
                            int32_t levels, const char* label);
  bool run_prefilter(gpu::CommandBuffer* cb, gpu::Texture source, int32_t width, int32_t height, int32_t levels,
                     gpu::Texture atlas, int32_t x, int32_t y, bool keep);
  // Steps of the restart after the CPU bake: textures, staging, IBL ready.
  bool stage_source(const std::vector<RgbFloatImage>& levels, bool atmosphere);
  // The atmosphere's panorama: the sky view (re-baked when its key changed)
  // converted to equirect.
  RgbFloatImage bake_atmosphere_panorama();
  // The layer composited into the lighting panorama at the IBL origin.
  void composite_cloud_panorama(RgbFloatImage& panorama);
  // Clouds ok for this restart: the layer is drawn and its textures exist.
  bool prepare_cloud_textures();
  // The cloud section of the background's block, live once the GPU has it.
  void write_frame_cloud_uniforms();

  gpu::TextureSamplerBinding fog_{};
  uint8_t fog_volume_present_ = 0;
  float fog_sky_affect_ = 0.0f;
  Sky3DInit init_{};
  gpu::Device* device_ = nullptr;
  gpu::Buffer quad_vertices_{}, quad_indices_{};
  uint8_t resources_ready_ = 0, resources_failed_ = 0;
  gpu::Shader vertex_shader_{};
  // By shader (plain, procedural clouds, cloud map, image alone) and paths.
  std::map<uint64_t, gpu::GraphicsPipeline> background_;
  uint8_t specialised_background_ = 1;
  uint8_t procedural_from_source_ = 0;
  SkyTargetFormats formats_{};
  gpu::GraphicsPipeline prefilter_{};
  gpu::Sampler linear_wrap_{}, linear_clamp_{};
  std::string key_;
  gpu::Texture source_{};
  int32_t source_width_ = 0, source_height_ = 0, source_levels_ = 0;
  gpu::Texture atlas_{};
  uint8_t ibl_ready_ = 0, no_rgba16f_target_ = 0, ibl_unavailable_logged_ = 0;
  SkySH9 sh9_{};
  uint8_t sh_ready_ = 0;
  uint8_t upload_pending_ = 0;
  gpu::TransferBuffer staging_{};
  std::vector<std::array<int32_t, 2>> staged_levels_;
  int32_t staged_width_ = 0, staged_height_ = 0, staged_level_count_ = 0;
  float energy_ = 0.0f;
  Basis rotation_{};
  std::string error_;
  std::string logged_failure_key_;
  uint8_t sky_active_ = 0, background_drawn_ = 0, ambient_from_sky_ = 0, ibl_active_ = 0;
  std::array<double, 3> average_colour_{};
  SkyUniforms uniforms_{};
  SkyEnvironmentBlock environment_block_{};
  SkyType type_ = SkyType::None;
  std::string panorama_path_;
  uint8_t drawn_this_frame_ = 0;
  float blurriness_ = 0.0f;
  uint8_t blurred_ = 0, blur_warning_logged_ = 0;
  BackgroundBlur blur_{};
  AerialPerspectiveBlock aerial_{};
  gpu::Texture sky_view_{};
  uint8_t sky_view_uploaded_ = 0, sky_view_staged_ = 0;
  SkyCloudState cloud_{};
  uint8_t cloud_below_logged_ = 0;  // once per renderer: kept across release()
  gpu::Texture cloud_lookup_{}, cloud_map_{}, cloud_noise_{};
  int32_t cloud_map_width_ = 0, cloud_map_height_ = 0;
  gpu::Sampler noise_sampler_{};
  uint8_t lookup_uploaded_ = 0, map_uploaded_ = 0, noise_uploaded_ = 0;
  uint8_t lookup_staged_ = 0, map_staged_ = 0, noise_staged_ = 0;
  uint32_t cloud_offset_ = 0;
  float background_level_ = 0.0f;
  SkyAtmosphereState atmosphere_{};
  uint8_t no_sun_logged_ = 0;  // once per renderer: kept across release()
  uint64_t generations_ = 0;
  double cpu_ms_ = 0.0;
  double total_ms_ = 0.0;
  uint64_t background_builds_ = 0;
  uint64_t prefilter_runs_ = 0;
  double prefilter_ms_ = 0.0;
};

}  // namespace game
