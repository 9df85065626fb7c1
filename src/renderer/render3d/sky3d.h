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
#include <string>

#include "core/math/basis.h"
#include "core/math/mat4.h"
#include "gpu/types.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/light_records_3d.h"
#include "renderer/render3d/procedural_sky.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/sky_image.h"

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
};

// How the background mixes the prefiltered levels for a blurriness.
struct BackgroundBlur {
  uint8_t active = 0;
  int32_t lower = 0;
  int32_t upper = 0;
  float factor = 0.0f;
  uint8_t blend_from_source = 0;  // mix the sharp source with level 1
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

  // GPU textures are not made yet: the world binds the fallback.
  gpu::Texture radiance_texture() const { return init_.fallback_texture; }
  int32_t atlas_width() const { return 0; }
  int32_t atlas_height() const { return 0; }
  bool upload_pending() const { return upload_pending_ != 0; }
  bool has_work() const { return upload_pending(); }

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
  float background_level() const { return background_level_; }
  float background_blurriness() const { return blurriness_; }
  const BackgroundBlur& background_blur() const { return blur_; }
  // The source image's size and mip count of the last successful restart.
  int32_t source_width() const { return source_width_; }
  int32_t source_height() const { return source_height_; }
  int32_t source_levels() const { return source_levels_; }
  uint64_t generations() const { return generations_; }
  double cpu_ms() const { return cpu_ms_; }
  double total_ms() const { return total_ms_; }

 private:
  void drop_textures();

  Sky3DInit init_{};
  gpu::Device* device_ = nullptr;
  std::string key_;
  int32_t source_width_ = 0, source_height_ = 0, source_levels_ = 0;
  uint8_t ibl_ready_ = 0;
  SkySH9 sh9_{};
  uint8_t sh_ready_ = 0;
  uint8_t upload_pending_ = 0;
  float energy_ = 0.0f;
  Basis rotation_{};
  std::string error_;
  std::string logged_failure_key_;
  uint8_t sky_active_ = 0, background_drawn_ = 0, ambient_from_sky_ = 0, ibl_active_ = 0;
  std::array<double, 3> average_colour_{};
  SkyType type_ = SkyType::None;
  std::string panorama_path_;
  float blurriness_ = 0.0f;
  BackgroundBlur blur_{};
  float background_level_ = 0.0f;
  uint8_t textures_note_logged_ = 0;
  uint8_t atmosphere_note_logged_ = 0;
  uint64_t generations_ = 0;
  double cpu_ms_ = 0.0;
  double total_ms_ = 0.0;
};

}  // namespace game
