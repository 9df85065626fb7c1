/*
 * Drives the sky step of a frame. update() resets the per-frame flags, turns the settings into a
 * key, and calls restart_sky_source() when that key differs from the stored one. The restart makes
 * an equirect image by decoding or baking, derives its mips and SH9 on the CPU, and passes them to
 * stage_source(), which readies the textures and the staging for the later GPU step. Back in
 * update(), the readiness flags left by the restart decide what is drawn and what lights the
 * world. init() must come first, since it supplies the device and the callbacks used here.
 */
#include "renderer/render3d/sky/sky3d.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "assets/sky_file_checks.h"
#include "gpu/device.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "renderer/render3d/sky/cloud_noise.h"
#include "renderer/render3d/sky/sky_panorama.h"

namespace game {
namespace {

constexpr int32_t kProceduralWidth = 512;
// Used here for the advice in the load failure message alone; the test itself is
// check_panorama_size(), so the two have to agree.
constexpr int32_t kPanoramaMaxWidth = 4096;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The pointer refers into `lights`, so it is valid only as long as that record. Null means the
// frame has no directional light.
const DirectionalLightRecord3D* frame_sun(const FrameLightSet3D& lights) {
  return lights.directional_count >= 1 ? &lights.directional : nullptr;
}

}  // namespace

Basis sky_rotation_basis(const Vec3d& degrees) {
  // Pi / 180 rounded to single precision, then widened, so angles carry float rounding although
  // the maths runs in double: 90 degrees gives about 1.570796.
  const double to_radians = static_cast<double>(0.0174532924f);
  return Basis::from_euler_yxz(degrees * to_radians);
}

// Compares angles near the view centre: a pixel spans 2 / (c * width), a texel 2 pi / source
// width, and log2 of their ratio is the mip level. With c = 1, a 512 pixel viewport and a 4096
// wide source the ratio is about 2.55, so the level is about 1.35.
float background_lod(const Mat4d& projection, float viewport_width, int32_t source_width, int32_t source_levels) {
  // Written as a negated comparison so that a NaN width also ends here; `width <= 0` would let it
  // through.
  if (!(viewport_width > 0.0f) || source_width <= 0 || source_levels < 2) return 0.0f;
  const float c = static_cast<float>(std::abs(projection.at(0, 0)));
  if (!(c > 0.0f)) return 0.0f;
  const double pixel = 2.0 / (static_cast<double>(c) * viewport_width);
  const double texel = 2.0 * std::numbers::pi / source_width;
  const double d = std::log2(pixel / texel);
  // A source coarser than the screen gives a negative d, and level 0 is already the sharpest there
  // is.
  if (!(d > 0.0)) return 0.0f;
  return static_cast<float>(std::min(d, static_cast<double>(source_levels - 1)));
}

// Spreads blurriness over levels 0 to 6 and returns the two neighbours to mix: 0.4 becomes x =
// 2.4, so lower 2, upper 3, factor 0.4. At 1.0 both are 6 and the factor is 0.
BackgroundBlur background_blur_levels(float blurriness, bool atlas_ready) {
  BackgroundBlur b;
  const float x = (blurriness > 0.0f ? std::min(blurriness, 1.0f) : 0.0f) * 6.0f;
  if (!(x > 0.0f) || !atlas_ready) return b;
  b.active = 1;
  // The first step mixes from the unblurred source instead of an atlas level, so a small blur
  // starts from the sharp picture: 0.1 gives x = 0.6, which is 60 percent of the way to level 1.
  if (x < 1.0f) {
    b.lower = 0;
    b.upper = 1;
    b.factor = x;
    b.blend_from_source = 1;
    return b;
  }
  b.lower = std::min(static_cast<int32_t>(std::floor(x)), 6);
  b.upper = std::min(b.lower + 1, 6);
  b.factor = x - static_cast<float>(b.lower);
  return b;
}

std::array<double, 3> sky_average_colour(const SkySH9& sh, float energy) {
  std::array<double, 3> out{};
  for (size_t ch = 0; ch < 3; ++ch) out[ch] = std::max(0.0, sh.c[0][ch]) * energy;
  return out;
}

// Nine significant digits tell any two floats apart, so a changed float setting changes the key.
// Inputs that agree to nine digits share one and do not re-bake. A value that affects the baked
// image has to be added here, or editing it leaves the old sky in place.
std::string procedural_sky_key(const ProceduralSky& p) {
  // Room for the worst case: 23 numbers of at most 16 characters, one int, the prefix and the
  // separators come to under 420. A longer key would be cut by snprintf and could then match
  // another.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer,
                "procedural|%.9g,%.9g,%.9g|%.9g,%.9g,%.9g|%.9g,%.9g,%.9g|%.9g,%.9g,%.9g|%.9g|%.9g|%.9g|%.9g|%d|"
                "%.9g,%.9g,%.9g|%.9g,%.9g,%.9g|%.9g",
                p.sky_top[0], p.sky_top[1], p.sky_top[2], p.sky_horizon[0], p.sky_horizon[1], p.sky_horizon[2],
                p.ground_bottom[0], p.ground_bottom[1], p.ground_bottom[2], p.ground_horizon[0], p.ground_horizon[1],
                p.ground_horizon[2], static_cast<double>(p.sky_exponent), static_cast<double>(p.ground_exponent),
                static_cast<double>(p.glow_cosine), static_cast<double>(p.glow_exponent), static_cast<int>(p.has_sun),
                p.sun_direction[0], p.sun_direction[1], p.sun_direction[2], p.sun_colour[0], p.sun_colour[1],
                p.sun_colour[2], static_cast<double>(p.disc_cosine));
  return buffer;
}

std::string panorama_sky_key(const std::string& path, uint64_t stamp) {
  // The signed cast maps stamps one to one, so different stamps still give different keys; one
  // with the top bit set merely prints as negative.
  return "panorama|" + path + "|" + std::to_string(static_cast<int64_t>(stamp));
}

void Sky3D::init(Sky3DInit init) {
  // Runs before init_ and device_ are replaced, while they still describe the device that owns the
  // present resources.
  release();
  init_ = std::move(init);
  device_ = init_.device;
  environment_block_ = build_sky_environment_block(false, 0.0f, Basis{}, SkySH9{});
}

void Sky3D::update(const EnvironmentSettings& env, const FrameLightSet3D& lights, const RenderView3D& view,
                   float viewport_width, double time) {
  const SkyType type = env.sky.type;
  // 1. Reset the per-frame values.
  sky_active_ = type != SkyType::None ? 1 : 0;
  // Cleared ahead of the early returns below, so a frame that leaves early reports no background
  // and no sky lighting.
  ambient_from_sky_ = ibl_active_ = background_drawn_ = drawn_this_frame_ = 0;
  blurriness_ = 0.0f;
  blurred_ = 0;
  blur_ = {};
  aerial_ = {};
  atmosphere_.sun_light = 0;
  atmosphere_.aerial_distance_scale = 0.0f;
  average_colour_ = {};
  // An atmosphere keeps its cloud state because its key step maintains it; for the other skies
  // nothing later in the frame would reset a layer left from before.
  if (type != SkyType::Atmosphere) {
    cloud_.present = cloud_.texture_mode = cloud_.layer_above_camera = 0;
    cloud_.layer = CloudLayer3D{};
  }
  type_ = type;
  panorama_path_ = type == SkyType::Panorama ? env.sky.path : std::string{};
  background_level_ = 0.0f;

  // 2. No sky: nothing of an earlier sky stays.
  const SkyEnvironmentBlock no_sky = build_sky_environment_block(false, 0.0f, Basis{}, SkySH9{});
  if (type == SkyType::None) {
    // Tests more than the textures: a sky without a device has only a level count, and a failed
    // load has only its key and error. Once all is cleared, later frames skip this. The emptied
    // key makes the same sky bake again when it returns.
    if (source_ || atlas_ || source_levels_ > 0 || !key_.empty()) {
      drop_textures();
      key_.clear();
      error_.clear();
    }
    sh_ready_ = 0;
    energy_ = 0.0f;
    rotation_ = Basis{};
    environment_block_ = no_sky;
    return;
  }
  // 3. The shader and samplers (a failure was logged once there). A sky
  // without a device is CPU-only: it bakes and lights, it draws nothing.
  if (device_ != nullptr && !ensure_resources()) {
    environment_block_ = no_sky;
    return;
  }

  // 4. Rotation and 5. the sun.
  const Basis rotation = sky_rotation_basis(env.sky.rotation);
  const DirectionalLightRecord3D* sun = frame_sun(lights);

  // 6. The key, from exactly what changes the source image.
  ProceduralSky procedural;
  std::string key;
  if (type == SkyType::Procedural) {
    procedural = build_procedural_sky(env.sky, sun, rotation, init_.convert_color);
    key = procedural_sky_key(procedural);
  } else if (type == SkyType::Atmosphere) {
    // Needed every frame, not just for the comparison: it also sets the sun and altitudes in
    // atmosphere_ that step 14 reads.
    key = atmosphere_sky_key(env, sun, view, time);
  } else {
    key = panorama_sky_key(env.sky.path, env.sky.panorama_stamp);
  }
  // 7. A changed key re-bakes now, in this frame.
  if (key != key_) {
    // Stored before the restart, which reads key_ to log a failure once. It also means a source
    // that fails is not tried again each frame, only when the key changes.
    key_ = std::move(key);
    restart_sky_source(env, lights, rotation);
  }

  // 8. The procedural background is drawn from uniforms; a panorama needs
  // its source texture, an atmosphere its sky-view table on the GPU.
  const bool drawable = type == SkyType::Procedural || (type == SkyType::Panorama && source_) ||
                        (type == SkyType::Atmosphere && sky_view_uploaded_ != 0);
  background_drawn_ = env.background_mode != EnvironmentSourceMode::Color && drawable ? 1 : 0;
  // 9. Ambient from the sky once its SH9 exists.
  ambient_from_sky_ = env.ambient_source != EnvironmentSourceMode::Color && sh_ready_ != 0 ? 1 : 0;
  ibl_active_ = ambient_from_sky_ != 0 && ibl_ready_ != 0 ? 1 : 0;
  // 10. Energy and the average colour.
  energy_ = std::max(0.0f, env.sky.energy) * std::max(0.0f, env.ambient_energy);
  average_colour_ = sky_average_colour(sh9_, energy_);
  rotation_ = rotation;
  // 11. The colour pass's block.
  environment_block_ = build_sky_environment_block(ibl_active_ != 0, energy_, rotation_, sh9_);
  // 12. Background level of detail.
  if (type == SkyType::Panorama) {
    background_level_ = background_lod(view.projection, viewport_width, source_width_, source_levels_);
  }
  // 13. The background's block.
  const int32_t mode = type == SkyType::Panorama ? 1 : type == SkyType::Atmosphere ? 3 : 2;
  // Replaces the whole block, so the atmosphere, cloud and blur writes below have to follow it.
  uniforms_ = build_sky_uniforms(view, env, mode, rotation, procedural, init_.convert_color, background_level_);
  // 14. The atmosphere: sun disc, sky-view mapping, sun tint, aerial block.
  if (type == SkyType::Atmosphere) {
    const AtmosphereSettings& as = env.sky.atmosphere;
    SkyAtmosphereState& a = atmosphere_;
    write_atmosphere_uniforms(uniforms_, a.horizon, a.sun_azimuth, a.sun, as.sun_disk_scale, env.sky.energy);
    a.sun_light = as.sun_transmittance && a.sun.present != 0 ? 1 : 0;
    a.aerial_distance_scale = as.aerial_perspective_distance_scale;
    aerial_ = build_aerial_block(aerial_medium(a.model), a.sun, a.camera_altitude, a.aerial_distance_scale,
                                 env.sky.energy);
  }
  if (type == SkyType::Atmosphere) {
    write_frame_cloud_uniforms();
  } else {
    // An empty layer still has to be written so that the cloud section is defined for skies
    // without clouds.
    write_cloud_uniforms(uniforms_, CloudLayer3D{});
  }
  // 15. Blurriness.
  blurriness_ = env.background_blurriness > 0.0f ? std::min(env.background_blurriness, 1.0f) : 0.0f;
  // Depends on ibl_ready_ rather than ibl_active_: the background can be blurred even when ambient
  // light comes from a plain colour.
  blur_ = background_blur_levels(blurriness_, ibl_ready_ != 0);
  blurred_ = blur_.active != 0 && background_drawn_ != 0 ? 1 : 0;
  // Cleared before the write below, so the shader's block and background_blurred() agree when no
  // background is drawn.
  if (blurred_ == 0) blur_.active = 0;
  write_background_blur_uniforms(uniforms_, blur_);
  // 16. Blur asked for but not possible: say why once.
  if (background_drawn_ != 0 && blurriness_ > 0.0f && blurred_ == 0 && blur_warning_logged_ == 0) {
    blur_warning_logged_ = 1;
    const std::string reason = no_rgba16f_target_ != 0 ? "no RGBA16F colour target"
                               : error_.empty()       ? "not generated"
                                                      : error_;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.sky.background_blur_unavailable")
        .str("key", "environment.background_blurriness")
        .str("message", "the background is drawn sharp: the blur reads the sky's prefiltered radiance atlas, which "
                        "this GPU / frame does not have (" +
                            reason + ")")
        .str("fix", "a GPU that renders into RGBA16F (WebGL2: EXT_color_buffer_half_float / EXT_color_buffer_float); "
                    "render3d.sky.ibl_unavailable / load_failed in the log say why");
    platform::log_error("%s", line.build().c_str());
  }
}

bool Sky3D::restart_sky_source(const EnvironmentSettings& env, const FrameLightSet3D& lights, const Basis& rotation) {
  const auto start = std::chrono::steady_clock::now();
  error_.clear();
  // sh9_ itself keeps its old coefficients; this flag alone says whether they belong to the
  // current key.
  sh_ready_ = 0;
  ibl_ready_ = 0;

  RgbFloatImage image;
  if (env.sky.type == SkyType::Panorama) {
    const std::string& path = env.sky.path;
    std::string bytes;
    // The empty test comes first because calling an empty std::function throws. A missing reader
    // is reported like an unreadable file.
    if (!init_.read_file || !init_.read_file(path, bytes)) {
      error_ = "'" + path + "' could not be read";
    } else {
      std::string message;
      if (!decode_hdr_panorama(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, message)) {
        error_ = "'" + path + "': " + message;
      } else if (const std::string size = check_panorama_size(image.width, image.height); !size.empty()) {
        error_ = "'" + path + "': " + size;
      }
    }
  } else if (env.sky.type == SkyType::Atmosphere) {
    image = bake_atmosphere_panorama();
    // Composited before the mips and SH9 are made, so the clouds also count in the ambient light
    // and reflections.
    composite_cloud_panorama(image);
  } else {
    // Built from the same inputs as the one update() made its key from, so the image matches the
    // key.
    const ProceduralSky sky = build_procedural_sky(env.sky, frame_sun(lights), rotation, init_.convert_color);
    image = bake_procedural_panorama(sky, kProceduralWidth);
  }

  if (!error_.empty()) {
    // The earlier sky's textures go too, otherwise the previous panorama would remain on screen
    // under the new key.
    drop_textures();
    if (key_ != logged_failure_key_) {
      logged_failure_key_ = key_;
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.sky.load_failed")
          .str("key", "environment.sky.path")
          .str("detail", error_)
          .str("message", "the panorama is not drawn and the world keeps the ambient colour")
          .str("fix", "use a readable equirect Radiance .hdr (2:1, at most " + std::to_string(kPanoramaMaxWidth) +
                          " wide) at a project-relative path");
      platform::log_error("%s", line.build().c_str());
    }
    total_ms_ = ms_since(start);
    return false;
  }

  // The image is moved into the mip chain and must not be read after this; its size comes from
  // levels.front().
  const std::vector<RgbFloatImage> levels = build_panorama_mips(std::move(image));
  // 4. Mips and SH9 on the CPU.
  if (const RgbFloatImage* sh_level = pick_sh_level(levels)) sh9_ = project_sh9(*sh_level);
  sh_ready_ = 1;
  // Covers loading or baking, mips and SH9. total_ms_ uses the same start and adds the staging.
  cpu_ms_ = ms_since(start);

  // The size and level count are recorded although no texture exists, and the restart counts as a
  // generation.
  if (device_ == nullptr) {
    source_width_ = levels.empty() ? 0 : levels.front().width;
    source_height_ = levels.empty() ? 0 : levels.front().height;
    source_levels_ = static_cast<int32_t>(levels.size());
    total_ms_ = ms_since(start);
    ++generations_;
    return true;
  }
  const bool staged = stage_source(levels, env.sky.type == SkyType::Atmosphere);
  total_ms_ = ms_since(start);
  ++generations_;
  // A failed upload leaves sh_ready_ set, so the sky can still light the world from SH9. The
  // general text is used only when stage_source() gave no reason of its own.
  if (!staged) {
    if (error_.empty()) error_ = "the sky texture could not be uploaded";
    return false;
  }
  return true;
}

bool Sky3D::stage_source(const std::vector<RgbFloatImage>& levels, bool atmosphere) {
  if (device_ == nullptr || levels.empty()) return false;
  // 5. The source must be sampleable as RGBA16F.
  if (!supports(gpu::TextureFormat::R16G16B16A16_FLOAT, gpu::TextureUsage::Sampler)) {
    error_ = "the GPU cannot sample an RGBA16F texture";
    drop_textures();
    return false;
  }
  // 6. The source texture, reused while its size and level count fit.
  const int32_t w = levels.front().width, h = levels.front().height;
  const int32_t count = static_cast<int32_t>(levels.size());
  // A re-bake of the same size, such as a procedural sky whose colours change, keeps its texture
  // and only uploads new texels.
  if (!source_ || source_width_ != w || source_height_ != h || source_levels_ != count) {
    device_->release_texture(source_);
    source_ = make_texture(gpu::TextureFormat::R16G16B16A16_FLOAT, gpu::TextureUsage::Sampler, w, h, count,
                           "sky source");
  }
  if (!source_) {
    // Zeroed so that the reported size does not describe a texture that is gone, and
    // background_lod() falls back to level 0.
    source_width_ = source_height_ = source_levels_ = 0;
    error_ = "the sky texture could not be created (" + device_->error() + ")";
    return false;
  }
  source_width_ = w;
  source_height_ = h;
  source_levels_ = count;
  // 7. The atmosphere's sky-view texture, made once.
  if (atmosphere && !sky_view_) {
    sky_view_ = make_texture(gpu::TextureFormat::R16G16B16A16_FLOAT, gpu::TextureUsage::Sampler, kSkyViewLutWidth,
                             kSkyViewLutHeight, 1, "sky view");
    if (!sky_view_) {
      error_ = "the atmosphere's sky-view texture could not be created (" + device_->error() + ")";
      return false;
    }
  }
  // 8. The radiance atlas, when the GPU can render into RGBA16F.
  no_rgba16f_target_ = supports(gpu::TextureFormat::R16G16B16A16_FLOAT,
                                gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget)
                           ? 0
                           : 1;
  if (!atlas_ && no_rgba16f_target_ == 0) {
    atlas_ = make_texture(gpu::TextureFormat::R16G16B16A16_FLOAT,
                          gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget, sky_atlas_layout().width,
                          sky_atlas_layout().height, 1, "sky radiance atlas");
    // A failed creation is treated like missing support, so the warning and the sharp background
    // fallback cover both.
    if (!atlas_) no_rgba16f_target_ = 1;
  }
  if (no_rgba16f_target_ != 0 && ibl_unavailable_logged_ == 0) {
    ibl_unavailable_logged_ = 1;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.sky.ibl_unavailable")
        .str("driver", device_->driver_name())
        .str("message", "this GPU cannot render into an RGBA16F texture (WebGL2 needs EXT_color_buffer_half_float or "
                        "EXT_color_buffer_float): the sky is drawn but the world takes its average colour as a "
                        "uniform ambient (no reflections of it)")
        .str("fix", "a browser / GPU with the extension (every desktop browser has it); the same condition as "
                    "rendering.hdr on web");
    platform::log_warning("%s", line.build().c_str());
  }
  // 9-10. Staging, with whatever of the clouds the GPU still lacks.
  const bool clouds_ok = atmosphere && prepare_cloud_textures();
  SkyCloudUpload clouds;
  // Declared outside the block below because `clouds` keeps a pointer to it until stage_upload()
  // has run.
  std::vector<float> lookup;
  if (clouds_ok) {
    const RgbFloatImage& table = cloud_.table;
    // Expands RGB to RGBA; the fill value 1.0 becomes the alpha, which the loop never writes.
    // Texel 2 reads floats 6 to 8 and writes 8 to 10, leaving 11 at 1.0.
    lookup.resize(static_cast<size_t>(table.width) * table.height * 4, 1.0f);
    for (size_t i = 0; i < lookup.size() / 4; ++i) {
      for (size_t ch = 0; ch < 3; ++ch) lookup[4 * i + ch] = table.texels[3 * i + ch];
    }
    clouds.lookup = &lookup;
    clouds.lookup_changed = cloud_.table_dirty != 0;
    if (cloud_.layer.texture_mode != 0) {
      // Without a loaded map the pointer stays null and map_dirty is left alone, so the map still
      // counts as changed later.
      if (const CloudMap* map = cloud_map()) {
        clouds.map = &map->pixels;
        clouds.map_levels = map->levels;
        clouds.map_changed = cloud_.map_dirty != 0;
      }
    } else {
      clouds.noise = &cloud_noise_table();
    }
  }
  const bool staged = stage_upload(levels, atmosphere ? &atmosphere_.sky_view : nullptr, clouds_ok ? &clouds : nullptr);
  // The dirty marks are cleared only after a successful staging; otherwise the next restart would
  // take the new table or map for already staged.
  if (staged && clouds_ok) {
    if (clouds.lookup != nullptr) cloud_.table_dirty = 0;
    if (clouds.map != nullptr) cloud_.map_dirty = 0;
  }
  sky_view_uploaded_ = atmosphere && staged ? 1 : 0;
  // 11. What the "sky.prefilter" step will do.
  staged_width_ = w;
  staged_height_ = h;
  staged_level_count_ = count;
  upload_pending_ = staged ? 1 : 0;
  // Set before the prefilter has run, because update() builds this frame's blocks from it. The
  // test therefore covers what that step needs: staging, atlas, pipeline and quad. The pipeline is
  // asked for only once staging and atlas exist.
  ibl_ready_ = staged && atlas_ && prefilter_pipeline() && quad_vertices_ && quad_indices_ ? 1 : 0;
  return staged;
}

}  // namespace game
