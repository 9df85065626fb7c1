// The sky's GPU side: its textures and samplers, the background and
// prefilter pipelines, the one-buffer upload of a restart, the
// "sky.prefilter" step and the background draw.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/half_float.h"
#include "renderer/render3d/sky/sky3d.h"

namespace game {
namespace {

// Packs the baked sky images into one transfer buffer, copies them into textures, filters the sky
// image into an atlas and draws the background quad. stage_upload writes the buffer in a fixed
// order (sky levels, sky view, cloud lookup, cloud map, noise) and prepare_gpu must read it back
// in the same order. The staged and uploaded flags link the two, so the textures have to exist
// before staging, or their data is left out. Pipelines need the vertex shader that
// ensure_resources loads, and the background ones are cached by shader variant and path bits until
// the target formats change.
constexpr gpu::TextureFormat kHalf = gpu::TextureFormat::R16G16B16A16_FLOAT;
// prepare_gpu copies the sky view with these two sizes, while stage_upload measures it by the
// image's own width and height, so a baked sky view must have exactly this size.
constexpr int32_t kSkyViewWidth = 192, kSkyViewHeight = 108;
constexpr int32_t kLookupWidth = 128, kLookupHeight = 5;
constexpr int32_t kNoiseSize = 512;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Size of an image in four-channel half floats, 8 bytes a texel. Both factors are widened first so
// that the product does not overflow 32 bits. A 192 x 108 sky view takes 165,888 bytes.
uint64_t half_bytes(int64_t w, int64_t h) { return static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 8; }

// RGB float triples as RGBA16F texels, alpha 1.
uint8_t* write_rgb_halves(uint8_t* out, const std::vector<float>& rgb, size_t texels) {
  // The caller guarantees at least 3 * texels floats, as nothing is checked here. 65504 is the
  // largest finite half, so a brighter sun is capped there instead of leaving the range. The
  // returned pointer stands just past the last texel, where the next image begins.
  for (size_t i = 0; i < texels; ++i) {
    const uint16_t t[4] = {float_to_half(std::min(rgb[3 * i], 65504.0f)),
                           float_to_half(std::min(rgb[3 * i + 1], 65504.0f)),
                           float_to_half(std::min(rgb[3 * i + 2], 65504.0f)), 0x3C00};
    std::memcpy(out, t, sizeof t);
    out += sizeof t;
  }
  return out;
}

// Takes the horizontal address mode apart from the other two, because a latlong image repeats
// around the horizon but must not wrap over the poles. A max_lod of 0 keeps sampling on the first
// mip level.
gpu::Sampler make_sky_sampler(gpu::Device& device, gpu::SamplerMipmapMode mip, gpu::SamplerAddressMode u,
                              gpu::SamplerAddressMode vw, float max_lod) {
  gpu::SamplerCreateInfo s;
  s.min_filter = s.mag_filter = gpu::Filter::Linear;
  s.mipmap_mode = mip;
  s.address_mode_u = u;
  s.address_mode_v = s.address_mode_w = vw;
  s.min_lod = 0.0f;
  s.max_lod = max_lod;
  return device.create_sampler(s);
}

}  // namespace

// A supplied supports_format callback decides alone, even when there is no device. Without the
// callback the device is asked, and with neither the answer is no.
bool Sky3D::supports(gpu::TextureFormat format, gpu::TextureUsageFlags usage) const {
  if (init_.supports_format) return init_.supports_format(format, usage);
  return device_ != nullptr && device_->texture_supports_format(format, gpu::TextureType::Tex2D, usage);
}

gpu::Texture Sky3D::make_texture(gpu::TextureFormat format, gpu::TextureUsageFlags usage, int32_t width,
                                 int32_t height, int32_t levels, const char* label) {
  gpu::TextureCreateInfo t;
  t.format = format;
  t.usage = usage;
  t.width = static_cast<uint32_t>(width);
  t.height = static_cast<uint32_t>(height);
  // A level count of zero or less still gives a texture with its base level.
  t.num_levels = static_cast<uint32_t>(std::max(1, levels));
  t.label = label;
  return device_->create_texture(t);
}

// Both outcomes are remembered: success makes later calls cheap, and failure keeps them from
// retrying and logging the same error every time. A missing device or shader loader is not
// remembered, so a call made after they are set can still succeed. release() clears both marks.
bool Sky3D::ensure_resources() {
  if (resources_ready_ != 0) return true;
  if (resources_failed_ != 0) return false;
  if (device_ == nullptr || !init_.vertex_shader) return false;
  if (!vertex_shader_) vertex_shader_ = init_.vertex_shader("sky3d.vert", gpu::ShaderStage::Vertex, 0, 0);
  if (!linear_wrap_) {
    // The high LOD limit leaves the whole mip chain of the sky image and the cloud map open to the
    // shader. The clamped sampler below stays on the base level and serves textures that have no
    // horizontal seam to repeat over.
    linear_wrap_ = make_sky_sampler(*device_, gpu::SamplerMipmapMode::Linear, gpu::SamplerAddressMode::Repeat,
                                    gpu::SamplerAddressMode::ClampToEdge, 1000.0f);
  }
  if (!linear_clamp_) {
    linear_clamp_ = make_sky_sampler(*device_, gpu::SamplerMipmapMode::Nearest, gpu::SamplerAddressMode::ClampToEdge,
                                     gpu::SamplerAddressMode::ClampToEdge, 0.0f);
  }
  const bool samplers = linear_wrap_ && linear_clamp_;
  if (vertex_shader_ && samplers) {
    resources_ready_ = 1;
    return true;
  }
  resources_failed_ = 1;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.sky.resources_unavailable")
      .boolean("sky3d_vert", static_cast<bool>(vertex_shader_))
      .boolean("samplers", samplers)
      .str("message", "environment.sky is declared but the sky's shader / samplers could not be made: no sky is drawn "
                      "and the world keeps the ambient colour")
      .str("fix", "rebuild the engine so build/shaders holds sky3d.* / ibl3d_prefilter.frag (CMakeLists.txt "
                  "compile_hlsl_shader); an exported game.pak ships them with the 3D shaders (tools/game_pak.py)");
  platform::log_error("%s", line.build().c_str());
  return false;
}

// Both sky pipelines draw the renderer's shared quad: one vertex buffer of
// 36-byte vertices, the position at location 0, no culling.
gpu::GraphicsPipeline Sky3D::build_quad_pipeline(const char* stem, const gpu::ColorTargetDescription* targets,
                                                 uint32_t target_count, bool depth_tested, const char* label,
                                                 double* ms, const uint32_t* constant) {
  // An empty pipeline is returned without a log line when the device, the vertex shader or the
  // fragment loader is missing. *ms is written only on success, so callers start it at zero.
  if (device_ == nullptr || !vertex_shader_ || !init_.fragment_shader) return {};
  const auto start = std::chrono::steady_clock::now();
  const gpu::Shader fs = init_.fragment_shader(stem, 1, 0);
  if (!fs) return {};
  // info keeps pointers to these two locals and to the caller's targets and constant, so all of
  // them must outlive the create_graphics_pipeline call below.
  const gpu::VertexBufferDescription buffer{0, 36, gpu::VertexInputRate::Vertex, 0};
  const gpu::VertexAttribute attribute{0, 0, gpu::VertexElementFormat::Float3, 0};
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_shader = vertex_shader_;
  info.fragment_shader = fs;
  info.vertex_input_state = {&buffer, 1, &attribute, 1};
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.cull_mode = gpu::CullMode::None;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.target_info.color_target_descriptions = targets;
  info.target_info.num_color_targets = target_count;
  // GreaterOrEqual keeps a sky fragment only where its depth is at least the stored one, which
  // suits a reversed depth buffer where nearer means greater. Depth is tested but not written, so
  // the sky leaves the scene's values alone. The prefilter pass has no depth target and skips this
  // block.
  if (depth_tested) {
    info.multisample_state.sample_count = formats_.samples;
    info.depth_stencil_state.enable_depth_test = true;
    info.depth_stencil_state.compare_op = gpu::CompareOp::GreaterOrEqual;
    info.depth_stencil_state.enable_depth_write = false;
    info.target_info.depth_stencil_format = formats_.depth;
    info.target_info.has_depth_stencil_target = formats_.depth != gpu::TextureFormat::Invalid;
  }
  if (constant != nullptr) {
    info.fragment_constants = constant;
    info.num_fragment_constants = 1;
  }
  info.label = label;
  const gpu::GraphicsPipeline pipeline = device_->create_graphics_pipeline(info);
  if (!pipeline) {
    platform::log_error("[render3d] %s pipeline: %s", label, device_->error().c_str());
    return {};
  }
  *ms = ms_since(start);
  return pipeline;
}

// True when the background is nothing but the stored image, so the smallest shader can draw it.
// Blur, a fog volume or a cloud layer each need more than that image and rule it out. A procedural
// sky qualifies only when procedural_from_source_ is set.
bool Sky3D::background_from_source() const {
  if (!source_ || source_width_ <= 0 || blurred_ != 0 || fog_volume_present_ != 0) return false;
  if (uniforms_.at(368) > 0.5f) return false;  // a cloud layer
  return type_ == SkyType::Panorama || (type_ == SkyType::Procedural && procedural_from_source_ != 0);
}

// Chosen from the state at the moment of the draw, including whether a fog volume is present. A
// combination that warm_background did not build is built here, during the frame.
gpu::GraphicsPipeline Sky3D::background_pipeline() {
  const int32_t variant = background_variant();
  return background_variant_pipeline(variant, background_paths(variant, fog_volume_present_ != 0));
}

int32_t Sky3D::background_variant() const {
  // The cloud layer is a shader variant of its own, chosen by the cloud
  // section, so the plain sky never carries the cloud code; a sky read from
  // its image alone carries nothing else.
  const bool clouds = uniforms_.at(368) > 0.5f;
  // The result indexes kStems in background_variant_pipeline: 3 is the image alone, 0 the plain
  // sky, 1 noise clouds and 2 clouds from a map. With 1 at offset 368 and 0 at offset 372 the
  // answer is 1. The two orders must stay in step.
  if (background_from_source()) return 3;
  return !clouds ? 0 : uniforms_.at(372) > 0.5f ? 2 : 1;
}

// The path bits are derived from the current uniforms, so a change of sky settings can select
// another specialised pipeline. The image-only shader, and every variant while specialisation is
// off, decides its paths at run time instead.
uint32_t Sky3D::background_paths(int32_t variant, bool fog_volume) const {
  if (variant == 3 || specialised_background_ == 0) return kSkyPathsAtRunTime;
  return sky_background_paths(uniforms_, fog_volume);
}

gpu::GraphicsPipeline Sky3D::background_variant_pipeline(int32_t variant, uint32_t paths) {
  static constexpr const char* kStems[4] = {"sky3d.frag", "sky3d.clouds.frag", "sky3d.cloudmap.frag",
                                            "sky3d.source.frag"};
  // The variant fills the low 8 bits and the paths lie above it, widened to 64 bits so that none
  // are shifted out: paths 5 with variant 2 gives 5 * 256 + 2 = 1282. A failed build leaves the
  // slot empty, and the next call tries again.
  gpu::GraphicsPipeline& slot = background_[(uint64_t{paths} << 8) | static_cast<uint64_t>(variant)];
  if (slot) return slot;
  gpu::ColorTargetDescription targets[2];
  targets[0].format = formats_.color;
  // The pipeline has to describe every colour target of the pass it is used in, so the second one
  // is declared even though its write mask is zero.
  const bool second = formats_.second_color != gpu::TextureFormat::Invalid;
  if (second) {
    targets[1].format = formats_.second_color;
    targets[1].blend_state.enable_color_write_mask = true;
    targets[1].blend_state.color_write_mask = 0;  // the sky writes nothing there
  }
  double ms = 0.0;
  const uint32_t* constant = paths != kSkyPathsAtRunTime ? &paths : nullptr;
  slot = build_quad_pipeline(kStems[variant], targets, second ? 2 : 1, true, "sky background", &ms, constant);
  if (!slot) return {};
  ++background_builds_;
  if (init_.report_pipeline_build) init_.report_pipeline_build("sky", kStems[variant], "background", ms);
  return slot;
}

// Builds ahead of time what draw_background may ask for, so that shader compilation does not fall
// into the colour pass. The returned handles can be ignored because background_ keeps them.
void Sky3D::warm_background() {
  if (background_drawn_ == 0) return;
  const int32_t variant = background_variant();
  // The fog volume is known only at the colour pass: both sets. With one a
  // sky read from its image takes the full shader.
  const int32_t with_fog = variant == 3 ? 0 : variant;
  if (variant == 3) background_variant_pipeline(3, kSkyPathsAtRunTime);
  else background_variant_pipeline(variant, background_paths(variant, false));
  // With fog, background_from_source() is false, so variant 3 would turn into 0 at draw time.
  // Variant 3 already excludes clouds, which is why 0 is the only fallback needed.
  background_variant_pipeline(with_fog, background_paths(with_fog, true));
}

// Its target format is fixed and does not come from formats_, so set_target_formats leaves this
// pipeline in place. A failed build is tried again on the next call.
gpu::GraphicsPipeline Sky3D::prefilter_pipeline() {
  if (prefilter_) return prefilter_;
  gpu::ColorTargetDescription target;
  target.format = kHalf;
  double ms = 0.0;
  prefilter_ = build_quad_pipeline("ibl3d_prefilter.frag", &target, 1, false, "sky prefilter", &ms);
  if (prefilter_ && init_.report_pipeline_build) {
    init_.report_pipeline_build("sky", "ibl3d_prefilter.frag", "prefilter", ms);
  }
  return prefilter_;
}

// Creates only what the current cloud mode reads. Each new texture clears its uploaded flag, which
// makes the next stage_upload include its data even if the data itself did not change. On failure
// the reason is left in error_.
bool Sky3D::ensure_cloud_textures(bool texture_mode, int32_t map_width, int32_t map_height, int32_t map_levels) {
  if (device_ == nullptr) return false;
  if (!cloud_lookup_) {
    cloud_lookup_ = make_texture(kHalf, gpu::TextureUsage::Sampler, kLookupWidth, kLookupHeight, 1, "sky cloud lookup");
    lookup_uploaded_ = 0;
    if (!cloud_lookup_) {
      error_ = "the cloud layer's look-up texture could not be created (" + device_->error() + ")";
      return false;
    }
  }
  if (!texture_mode) {
    if (!cloud_noise_) {
      cloud_noise_ = make_texture(kHalf, gpu::TextureUsage::Sampler, kNoiseSize, kNoiseSize, 1, "sky cloud noise");
      noise_uploaded_ = 0;
      if (!cloud_noise_) {
        error_ = "the cloud layer's noise texture could not be created (" + device_->error() + ")";
        return false;
      }
    }
    if (!noise_sampler_) {
      noise_sampler_ = make_sky_sampler(*device_, gpu::SamplerMipmapMode::Nearest, gpu::SamplerAddressMode::Repeat,
                                        gpu::SamplerAddressMode::Repeat, 0.0f);
      if (!noise_sampler_) {
        error_ = "the cloud layer's noise sampler could not be created (" + device_->error() + ")";
        return false;
      }
    }
    return true;
  }
  if (map_width <= 0 || map_height <= 0) return true;  // no map loaded
  // Only the size is compared. A different map of the same size reuses the texture, and its new
  // texels arrive through map_changed in stage_upload.
  if (cloud_map_ && cloud_map_width_ == map_width && cloud_map_height_ == map_height) return true;
  device_->release_texture(cloud_map_);
  cloud_map_ = make_texture(gpu::TextureFormat::R8G8B8A8_UNORM, gpu::TextureUsage::Sampler, map_width, map_height,
                            std::max(1, map_levels), "sky cloud map");
  map_uploaded_ = 0;
  if (!cloud_map_) {
    // Clearing the stored size keeps it in step with the now empty handle.
    cloud_map_width_ = cloud_map_height_ = 0;
    error_ = "the cloud map's texture could not be created (" + device_->error() + ")";
    return false;
  }
  cloud_map_width_ = map_width;
  cloud_map_height_ = map_height;
  return true;
}

bool Sky3D::stage_upload(const std::vector<RgbFloatImage>& levels, const RgbFloatImage* sky_view,
                         const SkyCloudUpload* clouds) {
  // This has to come before the three tests below. Dropping an earlier buffer that was never
  // copied clears the uploaded flags of the cloud items inside it, and only then do those tests
  // see that the items must be sent again. It also leaves upload_pending_ at 0, and prepare_gpu
  // discards the buffer unless that is set afterwards.
  release_staging();
  if (device_ == nullptr) return false;
  const bool lookup = clouds != nullptr && clouds->lookup != nullptr && cloud_lookup_ &&
                      (clouds->lookup_changed || lookup_uploaded_ == 0);
  const bool map = clouds != nullptr && clouds->map != nullptr && cloud_map_ && !clouds->map_levels.empty() &&
                   (clouds->map_changed || map_uploaded_ == 0);
  // The noise has no changed flag: it goes up once for each texture created, and again only if
  // that upload was dropped.
  const bool noise = clouds != nullptr && clouds->noise != nullptr && cloud_noise_ && noise_uploaded_ == 0;
  uint64_t size = 0;
  for (const RgbFloatImage& l : levels) size += half_bytes(l.width, l.height);
  if (sky_view != nullptr) size += half_bytes(sky_view->width, sky_view->height);
  // Cloud data starts after the sky levels and the sky view. One 4 x 2 level (64 bytes) and a 192
  // x 108 sky view (165,888 bytes) put it at byte 165,952.
  const uint64_t cloud_offset = size;
  if (lookup) size += half_bytes(kLookupWidth, kLookupHeight);
  if (map) size += clouds->map->size();
  if (noise) size += half_bytes(kNoiseSize, kNoiseSize);
  // Buffer size and offsets are 32-bit, so a larger total is refused before the casts can cut it
  // short. An empty total is refused too, as there would be nothing to copy.
  if (size == 0 || size > 0xFFFFFFFFull) return false;

  gpu::TransferBufferCreateInfo t;
  t.usage = gpu::TransferBufferUsage::Upload;
  t.size = static_cast<uint32_t>(size);
  staging_ = device_->create_transfer_buffer(t);
  if (!staging_) return false;
  auto* out = static_cast<uint8_t*>(device_->map_transfer_buffer(staging_, false));
  // The staged flags are still unset here, so giving up leaves the uploaded flags as they were and
  // the cloud items stay due.
  if (out == nullptr) {
    device_->release_transfer_buffer(staging_);
    staging_ = {};
    return false;
  }
  for (const RgbFloatImage& l : levels) {
    out = write_rgb_halves(out, l.texels, static_cast<size_t>(l.width) * static_cast<size_t>(l.height));
    // The position in staged_levels_ becomes the mip level in prepare_gpu, so the images must come
    // largest first.
    staged_levels_.push_back({l.width, l.height});
  }
  if (sky_view != nullptr) {
    out = write_rgb_halves(out, sky_view->texels,
                           static_cast<size_t>(sky_view->width) * static_cast<size_t>(sky_view->height));
  }
  sky_view_staged_ = sky_view != nullptr ? 1 : 0;
  cloud_offset_ = static_cast<uint32_t>(cloud_offset);
  if (lookup) {
    const std::vector<float>& v = *clouds->lookup;
    for (size_t i = 0; i < static_cast<size_t>(kLookupWidth * kLookupHeight); ++i) {
      // Values missing from a short table stay at black with alpha 1. Texel 128, the first of the
      // second row, reads floats 512 to 515.
      uint16_t h[4] = {0, 0, 0, 0x3C00};
      for (size_t c = 0; c < 4 && 4 * i + c < v.size(); ++c) h[c] = float_to_half(std::min(v[4 * i + c], 65504.0f));
      std::memcpy(out, h, sizeof h);
      out += sizeof h;
    }
  }
  if (map) {
    // Copied as it stands: the map must already hold 4 bytes a texel with its mip levels back to
    // back, largest first, since prepare_gpu steps through it that way.
    std::memcpy(out, clouds->map->data(), clouds->map->size());
    out += clouds->map->size();
  }
  if (noise) {
    const std::vector<float>& v = *clouds->noise;
    for (size_t i = 0; i < static_cast<size_t>(kNoiseSize * kNoiseSize); ++i) {
      // Only red carries the noise. Entries past the end of the table become 0, so the full
      // texture is written whatever the table's length.
      const uint16_t h[4] = {float_to_half(i < v.size() ? v[i] : 0.0f), 0, 0, 0x3C00};
      std::memcpy(out, h, sizeof h);
      out += sizeof h;
    }
  }
  device_->unmap_transfer_buffer(staging_);
  lookup_staged_ = lookup ? 1 : 0;
  map_staged_ = map ? 1 : 0;
  noise_staged_ = noise ? 1 : 0;
  // Counted as uploaded from here: a staging released unconsumed clears them again.
  if (lookup) lookup_uploaded_ = 1;
  if (map) map_uploaded_ = 1;
  if (noise) noise_uploaded_ = 1;
  return true;
}

// Records the copies and the prefilter passes into the command buffer, then gives the staging
// buffer back. Without a pending upload, a source texture or a command buffer it drops the staged
// data and returns false, and the cloud items are staged again next time.
bool Sky3D::prepare_gpu(gpu::CommandBuffer* cb) {
  if (upload_pending_ == 0 || !staging_ || !source_ || cb == nullptr) {
    release_staging();
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  if (copy != nullptr) {
    uint32_t offset = 0;
    for (size_t i = 0; i < staged_levels_.size(); ++i) {
      const auto [w, h] = staged_levels_[i];
      gpu::TextureRegion region;
      region.texture = source_;
      region.mip_level = static_cast<uint32_t>(i);
      region.w = static_cast<uint32_t>(w);
      region.h = static_cast<uint32_t>(h);
      gpu::upload_to_texture(copy, {staging_, offset, 0, 0}, region, false);
      offset += static_cast<uint32_t>(half_bytes(w, h));
    }
    if (sky_view_staged_ != 0 && sky_view_) {
      gpu::TextureRegion region;
      region.texture = sky_view_;
      region.w = kSkyViewWidth;
      region.h = kSkyViewHeight;
      gpu::upload_to_texture(copy, {staging_, offset, 0, 0}, region, false);
    }
    // The running offset cannot be used here: the sky view copy does not advance it and may have
    // been skipped, while its bytes are in the buffer either way.
    offset = cloud_offset_;
    if (lookup_staged_ != 0) {
      gpu::TextureRegion region;
      region.texture = cloud_lookup_;
      region.w = kLookupWidth;
      region.h = kLookupHeight;
      gpu::upload_to_texture(copy, {staging_, offset, 0, 0}, region, false);
      offset += static_cast<uint32_t>(half_bytes(kLookupWidth, kLookupHeight));
    }
    if (map_staged_ != 0) {
      int32_t w = cloud_map_width_, h = cloud_map_height_;
      // Steps through the full mip chain. An 8 x 4 map is read as 8 x 4, 4 x 2, 2 x 1 and 1 x 1,
      // that is 128 + 32 + 8 + 4 = 172 bytes. Sizes are held at 1 or more, so the break at 1 x 1
      // is what ends the loop.
      for (uint32_t j = 0; w > 0 && h > 0; ++j) {
        gpu::TextureRegion region;
        region.texture = cloud_map_;
        region.mip_level = j;
        region.w = static_cast<uint32_t>(w);
        region.h = static_cast<uint32_t>(h);
        gpu::upload_to_texture(copy, {staging_, offset, 0, 0}, region, false);
        offset += static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
        if (w == 1 && h == 1) break;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
      }
    }
    if (noise_staged_ != 0) {
      gpu::TextureRegion region;
      region.texture = cloud_noise_;
      region.w = kNoiseSize;
      region.h = kNoiseSize;
      gpu::upload_to_texture(copy, {staging_, offset, 0, 0}, region, false);
    }
    gpu::end_copy_pass(copy);
  }
  // The filter samples the sky image that was just copied, so it comes after the copy pass has
  // ended and is not tried if that pass could not begin.
  const bool prefiltered =
      copy != nullptr && atlas_ && prefilter_radiance(cb, staged_width_, staged_height_, staged_level_count_);
  // The state is cleared by hand because release_staging() would take the staged cloud items for
  // undelivered ones and mark them as not uploaded.
  device_->release_transfer_buffer(staging_);
  staging_ = {};
  upload_pending_ = 0;
  lookup_staged_ = map_staged_ = noise_staged_ = 0;
  sky_view_staged_ = 0;
  staged_levels_.clear();
  if (ibl_ready_ != 0 && !prefiltered) {
    // Without a prefiltered atlas the sky lights the world through its SH9 only.
    ibl_ready_ = 0;
    ibl_active_ = 0;
    environment_block_ = build_sky_environment_block(false, energy_, rotation_, sh9_);
    // The blurred background is read from the same atlas, so it is switched off as well and the
    // sky is drawn sharp.
    blurred_ = 0;
    write_background_blur_uniforms(uniforms_, BackgroundBlur{});
  }
  // Measures the time spent recording commands on the CPU, copies included, and not the time the
  // GPU takes to run them.
  const double ms = ms_since(start);
  prefilter_ms_ = ms;
  total_ms_ += ms;
  return true;
}

// Filters a sky image into seven squares of an atlas, one for each roughness step, with (x, y) as
// the corner of this sky's region. All seven are drawn in a single render pass, and false means
// that nothing was drawn.
bool Sky3D::run_prefilter(gpu::CommandBuffer* cb, gpu::Texture source, int32_t width, int32_t height, int32_t levels,
                          gpu::Texture atlas, int32_t x, int32_t y, bool keep) {
  const gpu::GraphicsPipeline pipeline = prefilter_pipeline();
  if (!pipeline || !quad_vertices_ || !quad_indices_ || !source || !atlas || cb == nullptr) return false;
  gpu::ColorTargetInfo target;
  target.texture = atlas;
  // With keep set, the rest of the atlas survives because other regions may hold finished results.
  // Otherwise the whole texture is cleared, and cycling is allowed because its old contents are
  // not needed.
  target.load_op = keep ? gpu::LoadOp::Load : gpu::LoadOp::Clear;
  target.store_op = gpu::StoreOp::Store;
  target.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
  target.cycle = !keep;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, &target, 1, nullptr);
  if (pass == nullptr) return false;
  gpu::bind_graphics_pipeline(pass, pipeline);
  const gpu::BufferBinding vertices{quad_vertices_, 0};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  gpu::bind_index_buffer(pass, {quad_indices_, 0}, gpu::IndexElementSize::Bits32);
  const gpu::TextureSamplerBinding input{source, linear_wrap_};
  gpu::bind_fragment_samplers(pass, 0, &input, 1);
  const SkyAtlasLayout& layout = sky_atlas_layout();
  for (int32_t l = 0; l < 7; ++l) {
    const SkyAtlasLevel& t = layout.levels[static_cast<size_t>(l)];
    // Each square is two texels wider than the level's nominal size. A level of size 64 at t.x =
    // 0, with x = 100, covers columns 100 to 165.
    const float side = static_cast<float>(t.size + 2);
    gpu::set_viewport(pass, {static_cast<float>(x + t.x), static_cast<float>(y + t.y), side, side, 0.0f, 1.0f});
    const PrefilterUniforms u = prefilter_level_uniforms(l, width, height, levels);
    // Pushed again before each draw, because every level is filtered with its own values.
    gpu::push_fragment_uniform_data(cb, 0, u.data(), PrefilterUniforms::size());
    gpu::draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
  }
  gpu::end_render_pass(pass);
  ++prefilter_runs_;
  return true;
}

bool Sky3D::prefilter_radiance(gpu::CommandBuffer* cb, int32_t width, int32_t height, int32_t levels) {
  return run_prefilter(cb, source_, width, height, levels, atlas_, 0, 0, false);
}

bool Sky3D::prefilter_into_atlas(gpu::CommandBuffer* cb, gpu::Texture source, int32_t width, int32_t height,
                                 int32_t levels, gpu::Texture atlas, int32_t x, int32_t y) {
  // This entry point can be reached before any sky was set up, so it makes sure that the vertex
  // shader and the wrapping sampler exist.
  if (!ensure_resources()) return false;
  return run_prefilter(cb, source, width, height, levels, atlas, x, y, true);
}

void Sky3D::draw_background(gpu::RenderPass* pass, gpu::CommandBuffer* cb) {
  // The fog texture is a condition here because its slot is the one without a fallback.
  if (background_drawn_ == 0 || pass == nullptr || cb == nullptr || !quad_vertices_ || !quad_indices_ ||
      !fog_.texture) {
    return;
  }
  const gpu::GraphicsPipeline pipeline = background_pipeline();
  if (!pipeline) return;
  gpu::bind_graphics_pipeline(pass, pipeline);
  const gpu::BufferBinding vertices{quad_vertices_, 0};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  gpu::bind_index_buffer(pass, {quad_indices_, 0}, gpu::IndexElementSize::Bits32);
  const gpu::Texture fallback = init_.fallback_texture;
  const bool clouds = uniforms_.at(368) > 0.5f;
  const bool texture_clouds = clouds && uniforms_.at(372) > 0.5f;
  // All six slots are bound for every variant. A slot whose texture is missing or not wanted gets
  // the fallback texture, so the binding layout stays the same.
  gpu::TextureSamplerBinding b[6];
  // The sky view is clamped because it is not a full latlong image. A procedural sky that is
  // computed in the shader gets the fallback in this slot.
  if (type_ == SkyType::Atmosphere && sky_view_) {
    b[0] = {sky_view_, linear_clamp_};
  } else {
    const bool source = type_ == SkyType::Panorama || background_from_source();
    b[0] = {source && source_ ? source_ : fallback, linear_wrap_};
  }
  b[1] = {blurred_ != 0 && atlas_ ? atlas_ : fallback, linear_clamp_};
  b[2] = fog_;
  b[3] = {clouds && cloud_lookup_ ? cloud_lookup_ : fallback, linear_clamp_};
  b[4] = {texture_clouds && cloud_map_ ? cloud_map_ : fallback, linear_wrap_};
  b[5] = {clouds && !texture_clouds && cloud_noise_ ? cloud_noise_ : fallback,
          noise_sampler_ ? noise_sampler_ : linear_clamp_};
  gpu::bind_fragment_samplers(pass, 0, b, 6);
  // The fog values belong to this draw only, so they go into a copy and the stored uniforms stay
  // as they were prepared.
  SkyUniforms u = uniforms_;
  u.set(352, fog_volume_present_ != 0 ? 1.0f : 0.0f);
  u.set(356, fog_volume_present_ != 0 ? fog_sky_affect_ : 0.0f);
  gpu::push_fragment_uniform_data(cb, 0, u.data(), SkyUniforms::size());
  gpu::draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
  drawn_this_frame_ = 1;
}

// Pipelines are tied to the formats and sample count they were built with, so a change discards
// all the background ones and they are rebuilt on demand. Equal formats return early and keep the
// cache.
void Sky3D::set_target_formats(const SkyTargetFormats& formats) {
  if (formats == formats_) return;
  formats_ = formats;
  for (auto& [key, p] : background_) {
    if (p && device_ != nullptr) device_->release_graphics_pipeline(p);
  }
  background_.clear();
}

void Sky3D::release_staging() {
  if (staging_ && device_ != nullptr) device_->release_transfer_buffer(staging_);
  staging_ = {};
  upload_pending_ = 0;
  sky_view_staged_ = 0;
  // Cloud items that never reached the GPU are staged again next time.
  if (lookup_staged_ != 0) lookup_uploaded_ = 0;
  if (map_staged_ != 0) map_uploaded_ = 0;
  if (noise_staged_ != 0) noise_uploaded_ = 0;
  lookup_staged_ = map_staged_ = noise_staged_ = 0;
  staged_levels_.clear();
}

// Releases every sky texture and also resets the keys and flags that would otherwise report their
// contents as current. The baked cloud table stays in memory, and clearing lookup_uploaded_ is
// enough to have it sent again.
void Sky3D::drop_textures() {
  release_staging();
  if (device_ != nullptr) {
    for (gpu::Texture* t : {&source_, &atlas_, &sky_view_, &cloud_lookup_, &cloud_map_, &cloud_noise_}) {
      device_->release_texture(*t);
    }
  }
  source_ = atlas_ = sky_view_ = cloud_lookup_ = cloud_map_ = cloud_noise_ = {};
  sky_view_uploaded_ = 0;
  // A negative altitude fails the hysteresis test in atmosphere_sky_key, so the next sky view is
  // baked at the camera's exact height. The cleared key forces that bake.
  atmosphere_.last_sky_view_altitude = -1.0f;
  atmosphere_.sky_view_key.clear();
  lookup_uploaded_ = map_uploaded_ = noise_uploaded_ = 0;
  cloud_map_width_ = cloud_map_height_ = 0;
  // An empty key makes cloud_sky_key read and decode the map file again. The key of the last
  // reported failure is kept, so a file that still fails is not logged twice.
  cloud_.map_key.clear();
  cloud_.map_loaded = 0;
  cloud_.ibl_origin_set = 0;
  source_width_ = source_height_ = source_levels_ = 0;
  ibl_ready_ = 0;
  sh_ready_ = 0;
}

void Sky3D::release() {
  if (device_ != nullptr) {
    drop_textures();
    for (const auto& [key, p] : background_) {
      if (p) device_->release_graphics_pipeline(p);
    }
    if (prefilter_) device_->release_graphics_pipeline(prefilter_);
    for (gpu::Sampler s : {linear_wrap_, linear_clamp_, noise_sampler_}) {
      if (s) device_->release_sampler(s);
    }
    if (vertex_shader_) device_->release_shader(vertex_shader_);
  }
  // Assigning a fresh object below resets everything, device and callbacks included. These four
  // are carried over: the two log marks, so that warnings already given are not repeated, and the
  // two switches that select how the background is drawn.
  const uint8_t no_sun_logged = no_sun_logged_, cloud_below_logged = cloud_below_logged_;
  const uint8_t procedural_from_source = procedural_from_source_, specialised = specialised_background_;
  *this = Sky3D{};
  specialised_background_ = specialised;
  no_sun_logged_ = no_sun_logged;
  cloud_below_logged_ = cloud_below_logged;
  procedural_from_source_ = procedural_from_source;
}

}  // namespace game
