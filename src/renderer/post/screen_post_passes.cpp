// The screen passes after the UI: the built-in screen effects
// ("screen_post", one pass, its pipeline specialised to the effects that
// are on) and the project's screen Material ("screen_post.material"), with
// the output plan that routes the chain through them.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/texture.h"
#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/post/output_plan.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

// Plans, declares and draws the fullscreen passes between the composited image and the output
// target. plan_output runs first: it settles which effects can run, finds their pipelines and
// creates the transient textures, taking a fallback when one is missing.
// declare_screen_post_passes turns that plan into graph passes, and screen_post_passes does the
// drawing when they execute. The image goes from the composite through the built-in effects, then
// an intermediate image, then the Material; with only one of the two steps on, it goes straight
// from composite to target. The LUT volumes are cached in members, so planning must fill them
// before drawing binds them.
gpu::GraphicsPipeline SDLGpuRenderer::screen_post_pipeline(const OutputPlan& plan, RenderStage stage) {
  const std::vector<uint32_t> constants =
      screen_post_constants(plan, stage_encoded(RenderStage::Display), stage_encoded(stage));
  // The key is the format slot plus one digit per constant: slot 2 with constants 1, 0, 1 gives
  // "screen_post|2|101". Any nonzero value becomes 1, so the constants must be plain on/off
  // switches; two different nonzero values would share a pipeline.
  std::string key = "screen_post|" + std::to_string(stages_[stage].format_slot) + "|";
  for (uint32_t c : constants) key += c != 0 ? '1' : '0';
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader("screen_post.frag", 1, 0);
  if (!fs) return {};
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs, stage, 0,
                         "screen_post", 0, nullptr, constants);
}

// An empty result covers both a pipeline that cannot be made and a shader with too many textures;
// plan_output then plans the frame as if no Material were set.
gpu::GraphicsPipeline SDLGpuRenderer::screen_material_pipeline(const std::string& shader, RenderStage stage) {
  gpu::GraphicsPipeline p = fullscreen_pipeline(shader, stage);
  if (!p) return {};
  const uint32_t textures = registered_samplers(srgb_variant_stem(shader, stage));
  if (textures <= 1) return p;
  // insert reports true only the first time a key is added, so the message appears once per shader
  // name while the refusal below is repeated on each call.
  if (reported_keys_.insert("screen_material_textures:" + shader).second) {
    JsonLine line = JsonLine::in_order();
    line.str("code", "post.screen.material.textures")
        .str("shader", shader)
        .str("message", "the screen Material's shader declares " + std::to_string(textures) +
                            " textures; its pass binds one (t0 = the image so far), so it is not run")
        .str("fix", "declare only t0 in the shader (the built-in `lut` covers the lookup-texture case)");
    platform::log_error("%s", line.build().c_str());
  }
  return {};
}

namespace {

// A new 3D texture filled by `copies` in one copy pass; null (nothing kept)
// when the texture or the pass cannot be made.
template <typename Copies>
gpu::Texture new_volume_copied(gpu::Device& device, gpu::CommandBuffer* command_buffer,
                               const gpu::TextureCreateInfo& info, Copies&& copies) {
  gpu::Texture volume = device.create_texture(info);
  if (!volume) return {};
  gpu::CopyPass* copy = gpu::begin_copy_pass(command_buffer);
  if (copy == nullptr) {
    // The texture already exists at this point and the caller gets null, so nobody else could
    // release it.
    device.release_texture(volume);
    return {};
  }
  copies(copy, volume);
  gpu::end_copy_pass(copy);
  return volume;
}

}  // namespace

// The strip as an N x N x N volume, so the look-up is one trilinear fetch in
// place of two bilinear strip fetches and their blend. It is copied from the
// checked strip on the GPU, one blue slice per copy, the first frame the
// strip is used, and again only when the strip's texture changes (a reload
// makes a new texture). Null when it cannot be made.
gpu::Texture SDLGpuRenderer::screen_lut_volume(gpu::Texture strip, int32_t n) {
  // Tested before the command buffer, so a volume that is already built is returned even when no
  // copy could be recorded now.
  if (lut_volume_ && lut_volume_source_ == strip && lut_volume_size_ == n) return lut_volume_;
  if (command_buffer_ == nullptr || !strip || n < 2) return {};
  device_->release_texture(lut_volume_);
  // The cache is emptied before the rebuild is tried. If the rebuild fails, the next call tries
  // again rather than matching the old source and returning a released volume.
  lut_volume_ = {};
  lut_volume_source_ = {};
  lut_volume_size_ = 0;
  gpu::TextureCreateInfo info;
  info.type = gpu::TextureType::Tex3D;
  // Taken from the strip because a texture-to-texture copy moves texels without converting them.
  info.format = device_->texture_format(strip);
  info.usage = gpu::TextureUsage::Sampler;
  info.width = info.height = info.layer_count_or_depth = static_cast<uint32_t>(n);
  info.label = "screen_lut_volume";
  const auto slices = [&](gpu::CopyPass* copy, gpu::Texture to_volume) {
    // The strip holds n tiles of n x n side by side, one per blue step. With n = 16 it is 256 x
    // 16, and b = 3 copies the 16 x 16 tile at x = 48 into depth slice 3.
    for (int32_t b = 0; b < n; ++b) {
      gpu::TextureLocation from;
      from.texture = strip;
      from.x = static_cast<uint32_t>(b * n);
      gpu::TextureLocation to;
      to.texture = to_volume;
      to.z = static_cast<uint32_t>(b);
      gpu::copy_texture_to_texture(copy, from, to, static_cast<uint32_t>(n), static_cast<uint32_t>(n), 1, false);
    }
  };
  const gpu::Texture volume = new_volume_copied(*device_, command_buffer_, info, slices);
  if (!volume) return {};
  lut_volume_ = volume;
  lut_volume_source_ = strip;
  lut_volume_size_ = n;
  return lut_volume_;
}

// Bound in the LUT's place while the LUT is off (the binding is a volume).
gpu::Texture SDLGpuRenderer::white_volume() {
  // Built once and then reused. While a prerequisite is missing this returns the still empty
  // handle, and a later call can try again.
  if (white_volume_ || command_buffer_ == nullptr || !white_texture_) return white_volume_;
  gpu::TextureCreateInfo info;
  info.type = gpu::TextureType::Tex3D;
  info.format = device_->texture_format(white_texture_);
  info.usage = gpu::TextureUsage::Sampler;
  info.label = "white_1x1x1";
  white_volume_ = new_volume_copied(*device_, command_buffer_, info, [&](gpu::CopyPass* copy, gpu::Texture volume) {
    gpu::TextureLocation from, to;
    from.texture = white_texture_;
    to.texture = volume;
    gpu::copy_texture_to_texture(copy, from, to, 1, 1, 1, false);
  });
  return white_volume_;
}

void SDLGpuRenderer::release_screen_lut_volumes() {
  if (device_ != nullptr) {
    device_->release_texture(lut_volume_);
    device_->release_texture(white_volume_);
  }
  // lut_volume_source_ only remembers which strip the volume was copied from; it is cleared
  // without a release because this cache does not own that texture.
  lut_volume_ = lut_volume_source_ = white_volume_ = {};
  lut_volume_size_ = 0;
}

// Returns 0 when there is no LUT, its texture is not on the GPU, or it has more than one layer.
// plan_output hands the number to plan_effect_flags.
int32_t SDLGpuRenderer::screen_lut_strip() const {
  if (screen_lut_ != nullptr && screen_lut_->has_gpu_texture() && screen_lut_->layers == 1) {
    return lut_strip_size(screen_lut_->width, screen_lut_->height);
  }
  return 0;
}

OutputPlan SDLGpuRenderer::plan_output(bool capture, const Rect2& r, RenderStage composite_stage) {
  OutputPlan plan;
  const int32_t lut = screen_lut_strip();
  // The use of screen_lut_ below has no null check of its own: it relies on plan.lut staying off
  // when the strip size is 0.
  plan_effect_flags(plan, post_settings_, lut);
  // The pass samples the LUT (and its stand-in) as a volume; one that cannot
  // be made drops the effect for the frame.
  if (plan.lut && !screen_lut_volume(screen_lut_->texture, lut)) plan.lut = false;
  const bool material_on = screen_material_ != nullptr && !screen_material_->shader.empty();
  // Pooled targets nobody draws this frame go back.
  if (!plan.any_effect() && !material_on) {
    release_render_target(kPoolScreenPostComposite, 0);
    release_render_target(kPoolScreenPostImage, 0);
  } else if (!material_on) {
    release_render_target(kPoolScreenPostImage, 0);
  }
  const float logical = logical_size().x;
  // Turns the grain size from logical units into pixels. A rectangle 1920 wide over a logical
  // width of 1280 gives 1.5, so size 2 becomes 3 pixels; results under one pixel are raised to 1.
  // A logical width of 0 gives ratio 1 and avoids the division.
  const float ratio = logical > 0.0f ? std::max(0.0f, viewport_rect_.w / logical) : 1.0f;
  plan.grain_scale_px = std::max(1.0f, post_settings_.grain_size * ratio);

  const bool display = static_cast<bool>(display_rt_);
  const bool full = r == Rect2{0, 0, frame_drawable_size_.x, frame_drawable_size_.y};
  gpu::GraphicsPipeline material{};
  if (material_on) material = screen_material_pipeline(screen_material_->shader, composite_stage);
  // From here on the Material counts only if its pipeline exists, not merely because a shader is
  // configured.
  const bool k = static_cast<bool>(material);
  plan_output_targets(plan, display, capture, full, k);
  plan.screen_material_pipeline = material;

  const auto fallback = [&] {
    plan_output_fallback(plan, display, capture);
    return plan;
  };
  if (plan.screen_post) {
    // With a Material to follow, the effects draw into the intermediate image, so their pipeline
    // must suit the Composite stage; otherwise they draw to the final target and use its stage.
    const RenderStage stage = k ? RenderStage::Composite : composite_stage;
    plan.screen_post_stage = static_cast<uint8_t>(stage);
    plan.screen_post_pipeline = screen_post_pipeline(plan, stage);
    // Called for its side effect: the copy that fills the volume must be recorded now, since a
    // copy pass cannot be opened inside the later render pass, which only reads white_volume_.
    if (!plan.lut) white_volume();
    if (!plan.screen_post_pipeline) return fallback();
  }
  if (!plan.screen_post && !k) return plan;
  RGTextureDesc composite;
  composite.stage = static_cast<uint8_t>(RenderStage::Display);
  composite.format = stages_[RenderStage::Display].format;
  composite.size.mode = 2;  // window
  composite.pool = kPoolScreenPostComposite;
  plan.screen_composite_handle = graph_.create_transient("screen_post.composite", composite);
  plan.screen_composite_texture = graph_.resource_texture(plan.screen_composite_handle);
  if (!plan.screen_composite_texture) return fallback();
  // Only the two steps together need a texture in between, as a pass cannot sample the target it
  // is writing.
  if (plan.screen_post && k) {
    plan.image_size = {std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(r.w))),
                       std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(r.h)))};
    RGTextureDesc image;
    image.stage = static_cast<uint8_t>(RenderStage::Composite);
    image.format = stages_[RenderStage::Composite].format;
    image.size.mode = 3;  // the image rectangle
    image.pool = kPoolScreenPostImage;
    plan.screen_image_handle = graph_.create_transient("screen_post.image", image);
    plan.screen_image_texture = graph_.resource_texture(plan.screen_image_handle);
    if (!plan.screen_image_texture) return fallback();
  }
  return plan;
}

void SDLGpuRenderer::declare_screen_post_passes(const OutputPlan& plan, const Rect2& r, gpu::Texture target,
                                                int32_t target_handle, bool target_is_swapchain) {
  if (plan.screen_post) {
    RGPass pass;
    pass.name = "screen_post";
    pass.reads.push_back(plan.screen_composite_handle);
    const bool to_image = plan.screen_post_target == kOutputScreenImage;
    pass.writes.push_back(to_image ? plan.screen_image_handle : target_handle);
    // The pass runs after this function has returned, so the plan and rectangle are captured by
    // value.
    pass.execute = [this, plan, r, target, target_is_swapchain, to_image] {
      // The frame counts as presented only if the draw succeeded and went to the swapchain. When
      // the effects draw into the intermediate image, that is left to the Material pass.
      if (screen_post_passes(plan, r, target, false) && target_is_swapchain && !to_image) presented_this_frame_ = true;
    };
    graph_.add_pass(std::move(pass));
  }
  if (plan.screen_material) {
    RGPass pass;
    pass.name = "screen_post.material";
    pass.reads.push_back(plan.screen_post ? plan.screen_image_handle : plan.screen_composite_handle);
    pass.writes.push_back(target_handle);
    pass.execute = [this, plan, r, target, target_is_swapchain] {
      if (screen_post_passes(plan, r, target, true) && target_is_swapchain) presented_this_frame_ = true;
    };
    graph_.add_pass(std::move(pass));
  }
}

bool SDLGpuRenderer::screen_post_passes(const OutputPlan& plan, const Rect2& r, gpu::Texture target,
                                        bool material_step) {
  // Negative sizes are raised to 0 first, because converting a negative float to an unsigned
  // integer is undefined.
  const uint32_t dw = static_cast<uint32_t>(std::max(frame_drawable_size_.x, 0.0f));
  const uint32_t dh = static_cast<uint32_t>(std::max(frame_drawable_size_.y, 0.0f));
  if (material_step) {
    const gpu::Texture source = plan.screen_post ? plan.screen_image_texture : plan.screen_composite_texture;
    float block[16];
    // The parameters come from post_settings_ when the pass executes, not from the plan.
    fill_time_block(block, {1, 1, 1, 1}, post_settings_.screen_material.params);
    return draw_fullscreen_pass("screen_post.material", -1, plan.screen_material_pipeline, source,
                                sampler(kLinearClamp), target, dw, dh, &r, gpu::LoadOp::Clear, block, sizeof block);
  }
  const bool to_image = plan.screen_post_target == kOutputScreenImage;
  const uint32_t rw = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(r.w)));
  const uint32_t rh = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(r.h)));
  // The image was sized when the plan was made. If the rectangle now rounds to another size,
  // texels no longer match one to one and linear filtering is needed, as it is for the shifted
  // reads of chromatic aberration.
  const bool resized = to_image && (plan.image_size[0] != rw || plan.image_size[1] != rh);
  const gpu::Sampler source_sampler = sampler(plan.chromatic_aberration || resized ? kLinearClamp : kNearestClamp);
  const gpu::Texture lut = plan.lut ? lut_volume_ : white_volume_ ? white_volume_ : white_texture_;
  // The display's white level is applied only when drawing to the final target; an image still
  // bound for the Material gets 1.0.
  const bool hdr_display = !to_image && display_rt_ && display_hdr_.enabled;
  float block[36];
  fill_screen_effects_block(block, plan, post_settings_, r, frame_drawable_size_, to_image, frame_index_,
                            hdr_display ? display_hdr_.sdr_white_level : 1.0f);
  const gpu::TextureSamplerBinding bindings[2] = {{plan.screen_composite_texture, source_sampler},
                                                  {lut, sampler(kLinearClamp)}};
  if (to_image) {
    // No rectangle is passed because the image is itself the size of the rectangle: the draw fills
    // it completely, so its old contents need no clear.
    return draw_fullscreen_pass_bound("screen_post", plan.screen_post_pipeline, bindings, 2, plan.screen_image_texture,
                                      plan.image_size[0], plan.image_size[1], nullptr, gpu::LoadOp::DontCare, block,
                                      sizeof block);
  }
  // The pass writes every pixel of the image rectangle: only the bars
  // around a smaller rectangle need the clear.
  const bool covers = image_covers_target(r, dw, dh);
  return draw_fullscreen_pass_bound("screen_post", plan.screen_post_pipeline, bindings, 2, target, dw, dh, &r,
                                    covers ? gpu::LoadOp::DontCare : gpu::LoadOp::Clear, block, sizeof block);
}

}  // namespace game
