// Anti-aliasing settings, the multisampled targets and the motion-vector
// state of the 3D renderer.
#include <cstring>
#include <ostream>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/render3d.h"
#include "renderer/rendering_settings.h"

namespace game {
namespace {

// Turns the anti-aliasing settings into a sample count the device supports, keeps the multisampled
// attachments that match it, and prepares the per-draw motion data that temporal anti-aliasing
// compares between frames. Applying settings fixes the effective sample count and the motion
// support flag; the target creation and the per-frame motion decision read both. Each frame the
// motion state must be updated before draws are filled, because that step clears the palette
// storage and picks the jitter the draws carry. Failed target or shader creation is remembered, so
// it is not retried on every call.
constexpr gpu::TextureFormat kMotionFormat = gpu::TextureFormat::R16G16B16A16_FLOAT;
// Every stored palette takes one block of this size whatever its joint count, so an index times
// 1536 gives its first float.
constexpr size_t kPaletteBlockFloats = 1536;  // 128 joints x 12 floats

const char* flag(bool v) { return v ? "true" : "false"; }

}  // namespace

// The colour and depth attachments of a pass must share one sample count, so both formats have to
// support it. A callback in the setup, when present, answers instead of the device.
bool Render3D::sample_usable(int32_t samples) const {
  const gpu::SampleCount code = sample_count_for(samples);
  const auto supports = [this, code](gpu::TextureFormat f) {
    if (setup_.sample_count_support) return setup_.sample_count_support(f, code);
    return setup_.device->texture_supports_sample_count(f, code);
  };
  return supports(setup_.scene_format) && supports(scene_depth_.chosen);
}

void Render3D::apply_antialiasing_settings(const AntiAliasingSettings& settings) {
  // Only the change from off to on resets the history; applying the same settings again leaves the
  // accumulated frames alone.
  if (settings.use_taa && !taa_was_on_) reset_temporal_history();
  taa_was_on_ = settings.use_taa;
  aa_settings_ = settings;
  const int32_t request = static_cast<int32_t>(settings.msaa_3d);
  requested_samples_ = request;
  // Support is tested only when the request changes, so the device and the depth format must
  // already be chosen by then. Applying an unchanged request also keeps an earlier target failure
  // in force.
  if (request != requested_seen_) {
    requested_seen_ = request;
    effective_samples_ = 1;
    if (request > 1 && setup_.device != nullptr && scene_depth_.chosen != gpu::TextureFormat::Invalid) {
      // Keeps the highest usable count that does not exceed the request: asking for 8 where 2 and
      // 4 work gives 4. If none works, the count stays at 1.
      for (int32_t n : {2, 4, 8}) {
        if (n > request) break;
        if (sample_usable(n)) effective_samples_ = n;
      }
    }
    // Going from an unsupported 8 to 1 and back to 8 warns once, since a request that is met does
    // not replace the remembered one.
    if (effective_samples_ < request && request != last_warned_request_) {
      last_warned_request_ = request;
      const std::string used = msaa_mode_name(static_cast<uint32_t>(effective_samples_));
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.msaa.unsupported")
          .str("requested", msaa_mode_name(static_cast<uint32_t>(request)))
          .str("used", used)
          .str("driver", setup_.device != nullptr && setup_.device->driver_name() != nullptr
                             ? setup_.device->driver_name()
                             : "?")
          .str("depth", depth_format_name(scene_depth_.chosen))
          .str("message", "this GPU cannot render the scene format and the depth format with " +
                              std::to_string(request) + " samples: the 3D world draws with " +
                              std::to_string(effective_samples_))
          .str("fix", "ask for " + used +
                          " (rendering.anti_aliasing.msaa_3d / Engine.set_msaa_3d); Apple GPUs and WebGL2 go up to 4x");
      platform::log_warning("%s", line.build().c_str());
    }
    // A new request may need less memory, so target creation gets another chance.
    msaa_failed_ = false;
  }
  // The format query waits until TAA or at least two samples are asked for, and its answer is then
  // kept.
  if ((!settings.use_taa && request < 2) || motion_probed_) return;
  motion_probed_ = true;
  motion_supported_ = setup_.device != nullptr &&
                      setup_.device->texture_supports_format(kMotionFormat, gpu::TextureType::Tex2D,
                                                             gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget);
  if (!motion_supported_) {
    platform::log_error(
        "%s",
        "{\"code\":\"render3d.motion.unavailable\",\"format\":\"rgba16_float\",\"message\":\"this GPU cannot render "
        "the scene3d pass's motion target (RGBA16F): TAA does not run, and under MSAA a depth-mode depth of field has "
        "no depth to read\",\"fix\":\"every desktop backend renders RGBA16F; on WebGL2 it needs "
        "EXT_color_buffer_half_float or EXT_color_buffer_float (every current browser has one)\"}");
  }
}

bool Render3D::needs_depth_copy() const {
  // Under MSAA the depth cannot be sampled: the motion target carries what
  // the depth-reading effects need.
  return motion_supported_ &&
         (aa_settings_.use_taa || (effective_samples_ > 1 && (depth_wanted_ || water_.needs_scene_copy())));
}

// Zeroing the handles and sizes makes the next size comparison fail, so stale targets cannot be
// reused. The failure flag is left alone, because the creation failure path calls this too.
void Render3D::release_msaa_targets() {
  if (setup_.device != nullptr) {
    setup_.device->release_texture(msaa_color_);
    setup_.device->release_texture(msaa_depth_);
    setup_.device->release_texture(msaa_motion_);
  }
  msaa_color_ = msaa_depth_ = msaa_motion_ = {};
  msaa_w_ = msaa_h_ = 0;
  msaa_samples_ = 0;
  msaa_on_ = false;
}

bool Render3D::ensure_msaa_targets(uint32_t width, uint32_t height, bool with_motion) {
  // The presence of the motion target is part of the match: turning motion on or off rebuilds the
  // whole set even at the same size.
  if (msaa_color_ && msaa_depth_ && msaa_w_ == width && msaa_h_ == height && msaa_samples_ == effective_samples_ &&
      static_cast<bool>(msaa_motion_) == with_motion) {
    return true;
  }
  release_msaa_targets();
  if (msaa_failed_ || setup_.device == nullptr) return false;
  gpu::TextureCreateInfo t;
  t.width = width;
  t.height = height;
  t.sample_count = sample_count_for(effective_samples_);
  t.format = setup_.scene_format;
  t.usage = gpu::TextureUsage::ColorTarget;
  t.label = "scene3d msaa colour";
  msaa_color_ = setup_.device->create_texture(t);
  if (with_motion && msaa_color_) {
    t.format = kMotionFormat;
    t.label = "scene3d msaa motion";
    msaa_motion_ = setup_.device->create_texture(t);
  }
  t.format = scene_depth_.chosen;
  t.usage = gpu::TextureUsage::DepthStencilTarget;
  t.label = "scene3d msaa depth";
  msaa_depth_ = setup_.device->create_texture(t);
  // The sizes are recorded only for a complete set; a partial one falls through and is released
  // below.
  if (msaa_color_ && msaa_depth_ && (!with_motion || msaa_motion_)) {
    msaa_w_ = width;
    msaa_h_ = height;
    msaa_samples_ = effective_samples_;
    return true;
  }
  // Stops later calls from attempting and logging the same creation again until the requested
  // sample count changes.
  msaa_failed_ = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.msaa.create_failed")
      .integer("samples", effective_samples_)
      .integer("w", width)
      .integer("h", height)
      .boolean("motion", with_motion)
      .str("sdl", setup_.device->error())
      .str("message", "the multisampled attachments could not be made: the 3D world draws without MSAA")
      .str("fix",
           "lower rendering.anti_aliasing.msaa_3d (or Engine.set_msaa_3d) \xe2\x80\x94 a smaller window needs less "
           "memory per sample");
  platform::log_error("%s", line.build().c_str());
  release_msaa_targets();
  return false;
}

void Render3D::update_motion_state() {
  motion_wanted_ = needs_depth_copy();
  jitter_ = {0.0f, 0.0f};
  // Palette indices stored in draws point into this vector, so they hold for the current frame
  // only.
  previous_palettes_.clear();
  // Dropping the history here keeps a later restart from comparing against matrices from before
  // the gap.
  if (!motion_wanted_) {
    motion_history_.reset();
    motion_last_frame_ = false;
    return;
  }
  // Must run before the jitter is applied below, or the sub-pixel offset would enter the stored
  // matrices and show up as movement.
  motion_history_.advance(frame_env_.view_projection, motion_last_frame_);
  if (aa_settings_.use_taa) {
    jitter_ = taa_jitter(taa_frame_index_, viewport_[2], viewport_[3]);
    ++taa_frame_index_;
    // The history keeps the unjittered matrices; only the draws move.
    frame_env_.view_projection = jitter_matrix(frame_env_.view_projection, jitter_.first, jitter_.second);
    frame_env_.relative_view_projection =
        jitter_matrix(frame_env_.relative_view_projection, jitter_.first, jitter_.second);
  }
}

// Reads last frame's entry for the draw, then stores this frame's values for the next one. A draw
// without an entry uses its current transform and sway as the previous ones, so it shows no
// movement of its own.
void Render3D::fill_previous_transforms(DrawRecord3D& draw, const Transform3D& transform, uint64_t draw_id,
                                        const float* palette, int32_t joints) {
  const MotionEntry3D* e = motion_history_.find(draw_id);
  const Vec3d sway{draw.vertex1.at(96), draw.vertex1.at(100), draw.vertex1.at(104)};
  draw.motion = motion_block(motion_history_.previous(), e != nullptr ? e->transform : transform,
                             e != nullptr ? e->sway : sway, jitter_);
  draw.previous_palette_index = -1;
  // The float count must equal joints times 12; a skeleton whose joint count changed has no
  // matching previous pose and keeps index -1.
  if (palette != nullptr && e != nullptr && joints > 0 && e->palette.size() == static_cast<size_t>(joints) * 12 &&
      e->palette.size() <= kPaletteBlockFloats) {
    const size_t at = previous_palettes_.size();
    // With one block already stored, the next starts at float 1536 and gets index 1. A 30-joint
    // palette fills 360 floats and the rest stay zero.
    previous_palettes_.resize(at + kPaletteBlockFloats, 0.0f);
    std::memcpy(previous_palettes_.data() + at, e->palette.data(), e->palette.size() * sizeof(float));
    draw.previous_palette_index = static_cast<int32_t>(at / kPaletteBlockFloats);
  }
  motion_history_.store(draw_id, transform, sway, palette, joints);
}

void Render3D::push_motion_uniforms(gpu::CommandBuffer* cb, const DrawRecord3D& draw, bool skinned) {
  if (!skinned) {
    gpu::push_vertex_uniform_data(cb, 2, draw.motion.f.data(), 96);
    return;
  }
  // The motion block, then the previous palette; without one the current
  // palette stands in, so the joints show no motion of their own.
  std::vector<float> block(96 / 4 + kPaletteBlockFloats, 0.0f);
  // The 96 bytes fill floats 0 to 23, which is why the palette starts at float 24.
  std::memcpy(block.data(), draw.motion.f.data(), 96);
  const float* previous = vertex_uniform_block(draw.palette_index);
  if (draw.previous_palette_index >= 0) {
    const size_t at = static_cast<size_t>(draw.previous_palette_index) * kPaletteBlockFloats;
    if (at + kPaletteBlockFloats <= previous_palettes_.size()) previous = previous_palettes_.data() + at;
  }
  if (previous != nullptr) std::memcpy(block.data() + 24, previous, kPaletteBlockFloats * sizeof(float));
  gpu::push_vertex_uniform_data(cb, 3, block.data(), static_cast<uint32_t>(block.size() * sizeof(float)));
}

// Both shaders are needed for success. If either cannot be made, the failure holds until the
// motion state is released; a missing loader callback returns false without setting it.
bool Render3D::ensure_motion_shaders() {
  if (motion_vs_ && skinned_motion_vs_) return true;
  if (motion_shaders_failed_ || !setup_.vertex_shader) return false;
  if (!motion_vs_) motion_vs_ = setup_.vertex_shader("mesh3d_motion.vert", gpu::ShaderStage::Vertex, 0, 3);
  if (!skinned_motion_vs_) {
    skinned_motion_vs_ = setup_.vertex_shader("mesh3d_skinned_motion.vert", gpu::ShaderStage::Vertex, 0, 4);
  }
  if (!motion_vs_ || !skinned_motion_vs_) motion_shaders_failed_ = true;
  return !motion_shaders_failed_;
}

void Render3D::release_motion_state() {
  if (setup_.device != nullptr) {
    setup_.device->release_shader(motion_vs_);
    setup_.device->release_shader(skinned_motion_vs_);
  }
  motion_vs_ = skinned_motion_vs_ = {};
  motion_shaders_failed_ = false;
  motion_texture_ = {};
  motion_wanted_ = motion_last_frame_ = motion_this_frame_ = false;
  motion_history_.reset();
  previous_palettes_.clear();
  motion_pipelines_.clear();
}

void Render3D::reset_temporal_history() {
  taa_frame_index_ = 0;
  motion_last_frame_ = false;
  motion_history_.reset();
  reflection_module().request_history_reset();
}

void Render3D::write_antialiasing_stats(std::ostream& out) const {
  const uint64_t index = taa_frame_index_;
  // The frame index has already moved past the jitter in use, hence the minus one: index 17
  // reports phase 0. Jitter is in clip units, which span 2 across the viewport, so 0.0005 at a
  // width of 1920 reports 0.48 pixels.
  out << ",\"anti_aliasing\":{\"msaa_3d\":\"" << msaa_mode_name(static_cast<uint32_t>(requested_samples_))
      << "\",\"samples\":" << (msaa_on_ ? effective_samples_ : 1) << ",\"msaa_supported\":\""
      << msaa_mode_name(static_cast<uint32_t>(effective_samples_)) << "\",\"use_taa\":" << flag(aa_settings_.use_taa)
      << ",\"screen_space_aa\":\"" << screen_space_aa_name(aa_settings_.screen_space_aa) << "\",\"motion\":{\"active\":"
      << flag(motion_this_frame_) << ",\"supported\":" << flag(motion_supported_)
      << ",\"tracked\":" << motion_history_.tracked() << ",\"continuous\":" << flag(motion_last_frame_)
      << "},\"taa\":{\"active\":" << flag(taa_active_) << ",\"history_valid\":" << flag(taa_history_valid_)
      << ",\"frame_index\":" << index << ",\"phase\":" << (index == 0 ? 0 : (index - 1) % 16) << ",\"jitter_px\":["
      << viewport_[2] * jitter_.first * 0.5f << ',' << viewport_[3] * jitter_.second * 0.5f
      << "]},\"fxaa\":{\"active\":" << flag(fxaa_active_) << "}}";
}

}  // namespace game
