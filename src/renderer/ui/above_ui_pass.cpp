// The above_ui pass: 2D draws routed over the UI, drawn straight onto the
// UI target, or, with post.above_ui.bloom, onto a transparent layer of their
// own that is composited over the UI and blurred and added once per bloom
// sigma.
#include <algorithm>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

// Without a bloom layer this is a single draw onto the target and an early return. With one, the
// order matters: the list is drawn into the layer, the target gets any clear it still awaits, the
// layer is composited, and then each blurred copy is added on top. Render passes are opened here
// one after another, so the command buffer must have none open on entry.
void SDLGpuRenderer::run_above_ui_pass(gpu::Texture target, uint32_t tw, uint32_t th) {
  LayerDrawList& list = above_ui_draw_list_;
  const RenderStage stage = static_cast<RenderStage>(list.stage);
  auto draw_into = [&](gpu::Texture tex, bool clear, const char* stage_name) {
    gpu::ColorTargetInfo ct;
    ct.texture = tex;
    ct.load_op = clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
    ct.clear_color = {0, 0, 0, 0};
    current_pass_ = gpu::begin_render_pass(command_buffer_, &ct, 1, nullptr);
    if (current_pass_ == nullptr) return false;
    current_stage_ = stage;
    // Pipeline bindings do not carry over from one render pass to the next, so the remembered
    // pipeline is reset before the list is drawn.
    last_pipeline_ = {};
    pass_target_w_ = tw;
    pass_target_h_ = th;
    if (stage_name != nullptr) record_pass(stage_name, -1);
    draw_command_list(list);
    gpu::end_render_pass(current_pass_);
    current_pass_ = nullptr;
    return true;
  };
  const PostSettings& p = post_settings_;
  // The frame declared the layer when the bloom is on and its pipelines
  // exist; without its texture the draws go straight onto the UI target.
  const bool bloom = static_cast<bool>(above_ui_layer_);
  // Blends that need the colour underneath (multiply, screen) see only what
  // lies in the layer they draw into.
  const char* underneath_blend = nullptr;
  // The search stops at the first multiply or screen command, so a list mixing both names only the
  // earlier one in the warnings.
  for (const DrawCommand2D& c : list.commands) {
    if (c.blend != 2 && c.blend != 3) continue;
    underneath_blend = c.blend == 2 ? "multiply" : "screen";
    break;
  }
  if (underneath_blend != nullptr && ui_own_layer() && !above_ui_hdr_blend_warned_) {
    above_ui_hdr_blend_warned_ = true;
    platform::log_warning(
        "[render] HDR output: an above_ui particle uses the %s blend, which needs the colour underneath; above_ui "
        "draws into the overlay UI's own layer under an HDR output, so it blends with the UI only, not the scene. "
        "Use normal / additive for above_ui, or draw it in the scene (docs/rendering.md\xE3\x80\x8C" "HDR "
        "\xE5\x87\xBA\xE5\x8A\x9B\xE3\x80\x8D)",
        underneath_blend);
  }
  if (!bloom) {
    // A true result clears the target as part of this pass; otherwise Load keeps the UI already
    // drawn there.
    draw_into(target, take_ui_layer_clear(target), "above_ui");
    return;
  }
  if (underneath_blend != nullptr && !above_ui_blend_warned_) {
    above_ui_blend_warned_ = true;
    platform::log_warning(
        "[render] above_ui bloom: an above_ui particle uses the %s blend, which needs the colour underneath; with "
        "post.above_ui.bloom the particles draw on a transparent layer of their own first, so it blends with the "
        "other particles only. Use normal / additive for above_ui (docs/rendering.md\xE3\x80\x8C" "above_ui "
        "bloom\xE3\x80\x8D)",
        underneath_blend);
  }
  ui_pass_stats_.above_ui_layer = true;
  // The layer starts fully transparent, so pixels no particle covers add nothing later. If the
  // pass cannot begin, the target is left untouched and the bloom error below is not logged.
  if (!draw_into(above_ui_layer_, true, "above_ui")) return;
  // This has to come before the fullscreen draws: they load the target, so a later clear would
  // wipe them out.
  if (take_ui_layer_clear(target)) {
    // The UI layer still awaits its first clear: an empty pass gives it.
    gpu::ColorTargetInfo ct;
    ct.texture = target;
    ct.load_op = gpu::LoadOp::Clear;
    ct.clear_color = {0, 0, 0, 0};
    gpu::RenderPass* clear = gpu::begin_render_pass(command_buffer_, &ct, 1, nullptr);
    if (clear != nullptr) gpu::end_render_pass(clear);
  }
  // Each call opens its own pass on the target with Load, so the composite and every glow
  // accumulate. False means the pass never began and nothing was drawn.
  auto fullscreen = [&](const char* name, gpu::GraphicsPipeline pipeline, gpu::Texture source, gpu::Sampler smp,
                        const UIGroupBlock& block) {
    gpu::ColorTargetInfo ct;
    ct.texture = target;
    ct.load_op = gpu::LoadOp::Load;
    gpu::RenderPass* pass = gpu::begin_render_pass(command_buffer_, &ct, 1, nullptr);
    if (pass == nullptr) return false;
    gpu::bind_graphics_pipeline(pass, pipeline);
    gpu::set_viewport(pass, {0, 0, static_cast<float>(tw), static_cast<float>(th), 0, 1});
    const gpu::BufferBinding vb{quad_vb_, 0};
    gpu::bind_vertex_buffers(pass, 0, &vb, 1);
    gpu::bind_index_buffer(pass, {quad_ib_, 0}, gpu::IndexElementSize::Bits16);
    const gpu::TextureSamplerBinding sb{source, smp};
    gpu::bind_fragment_samplers(pass, 0, &sb, 1);
    gpu::push_fragment_uniform_data(command_buffer_, 0, &block, sizeof block);
    gpu::draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
    gpu::end_render_pass(pass);
    record_pass(name, -1);
    return true;
  };
  UIGroupBlock composite;
  reset_clip_filter_part(composite.clip);
  composite.texel[0] = 1.0f / static_cast<float>(std::max<uint32_t>(tw, 1));
  composite.texel[1] = 1.0f / static_cast<float>(std::max<uint32_t>(th, 1));
  // Layer and target share the size tw x th, so texels map one to one and nearest sampling keeps
  // the particles sharp.
  bool ok = fullscreen("above_ui_composite", ui_group_pipeline(2, stage, 0), above_ui_layer_, sampler(kNearestClamp),
                       composite);
  const Vec2 logical = layer_logical_size(ui_canvas_layer_);
  const Rect2 vp = layer_viewport_rect(ui_canvas_layer_);
  // Sigmas are set in logical UI units and scaled to pixels by width: a 1920 pixel viewport over
  // 1280 logical units gives 1.5, so a sigma of 8 becomes 12. A zero logical width falls back to
  // 1.
  const float px = logical.x > 0.0f ? vp.w / logical.x : 1.0f;
  const uint32_t n = std::min<uint32_t>(p.above_ui_bloom_sigma_count, 4);
  for (uint32_t i = 0; ok && i < n; ++i) {
    const float sigma = p.above_ui_bloom_sigma[i] * px;
    int levels = 0, bw = 0, bh = 0;
    // Every blur starts from the untouched layer, not the target, so one glow never feeds into the
    // next.
    const gpu::Texture blurred = blur_ui_group(above_ui_layer_, tw, th, 0, 0, static_cast<int32_t>(tw),
                                               static_cast<int32_t>(th), sigma, levels, bw, bh);
    if (!blurred) {
      ok = false;
      break;
    }
    UIGroupBlock add;
    reset_clip_filter_part(add.clip);
    // Scales the reduced blur size back up to full-resolution texels: bw 480 at levels 2 gives 1 /
    // (480 * 4) = 1/1920.
    add.texel[0] = 1.0f / (static_cast<float>(bw) * static_cast<float>(1 << levels));
    add.texel[1] = 1.0f / (static_cast<float>(bh) * static_cast<float>(1 << levels));
    add.color[0] = add.color[1] = add.color[2] = p.above_ui_bloom_intensity;
    add.mode = 3.0f;
    ok = fullscreen("above_ui_bloom", ui_group_pipeline(3, stage), blurred, sampler(kLinearClamp), add);
    // Stats hold the pixel sigma, and only for glows that were really drawn.
    if (ok) ui_pass_stats_.above_ui_bloom_sigmas.push_back(sigma);
  }
  // A failed composite also ends up here, having skipped the loop. Glows added before a failure
  // stay on the target.
  if (!ok && !above_ui_bloom_warned_) {
    above_ui_bloom_warned_ = true;
    platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                  "[render] above_ui bloom: blur target unavailable (GPU allocation / shader); the glow is missing "
                  "from this frame");
  }
}

}  // namespace game
