// The bloom chain of the frame: the level plan, the three cached bloom
// pipelines and the passes between the last "scene" pass and the output
// transform (prefilter, down-sampling, up-sampling while blending, and the
// additive composite onto the scene target).
#include <string>

#include "platform/log.h"
#include "renderer/post/bloom_plan.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

const char* const kBloomStems[3] = {"bloom_down.frag", "bloom_up.frag", "quad_passthrough.frag"};

// The steps into this many of the largest levels take the one-tap variant
// of the down and up shaders: together they cover most of the chain's
// pixels, and their fine detail is blurred away by every smaller level.
constexpr uint32_t kBloomOneTapLevels = 2;

}  // namespace

gpu::GraphicsPipeline SDLGpuRenderer::bloom_pipeline(int step, bool one_tap) {
  if (step < 0 || step > 2) return {};
  // The down and up shaders are specialised on their filter (one tap or
  // four) rather than branching per pixel; the composite has no variant.
  const bool variant = one_tap && step < 2;
  const std::string stem = srgb_variant_stem(kBloomStems[step], RenderStage::Scene);
  std::string key = "bloom|" + stem + "|" + std::to_string(stages_[RenderStage::Scene].format_slot) + "|" +
                    std::to_string(step);
  if (variant) key += "|one_tap";
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(stem, 1, 0);
  if (!fs) return {};
  // Step 0 draws opaque, step 1 blends onto the level it writes (source +
  // destination x source alpha), step 2 adds onto the scene keeping alpha.
  // A failure is remembered per key by cached_pipeline: one line, no bloom.
  const int blend = step == 0 ? 0 : step == 1 ? 2 : 1;
  std::vector<uint32_t> constants;
  if (step < 2) constants.push_back(variant ? 1u : 0u);
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs,
                         RenderStage::Scene, 0, "bloom", blend, nullptr, constants);
}

float SDLGpuRenderer::bloom_pixel_ratio() {
  const float logical = logical_size().x;
  if (!(logical > 0.0f)) return 1.0f;
  const float width = layer_views_.empty() ? static_cast<float>(scene_rt_w_) : viewport_rect_.w;
  return width / logical;
}

void SDLGpuRenderer::release_bloom_levels(uint32_t from) {
  for (uint32_t i = from; i < kBloomMaxLevels; ++i) release_render_target(kPoolBloomLevel, static_cast<uint8_t>(i));
}

void SDLGpuRenderer::declare_bloom_step(const char* name, int index, int step, gpu::Texture source, uint32_t sw,
                                        uint32_t sh, gpu::Texture target, uint32_t tw, uint32_t th, gpu::LoadOp load,
                                        BloomStepParams params, std::vector<int32_t> reads, int32_t write,
                                        uint32_t write_level) {
  RGPass pass;
  pass.name = name;
  pass.index = index;
  pass.reads = std::move(reads);
  pass.writes.push_back(write);
  gpu::GraphicsPipeline pipeline = bloom_pipeline(step, write_level < kBloomOneTapLevels);
  pass.execute = [this, name, index, pipeline, source, sw, sh, target, tw, th, load, params] {
    if (!bloom_ok_) return;
    const float block[8] = {1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh), 0, 0,
                            params.p0, params.p1, params.mode, 0};
    const bool fail = bloom_frame_fail_step_ == bloom_step_ordinal_++;
    bloom_ok_ = !fail && draw_fullscreen_pass(name, index, pipeline, source, sampler(kLinearClamp), target, tw, th,
                                              nullptr, load, block, sizeof block);
  };
  graph_.add_pass(std::move(pass));
}

void SDLGpuRenderer::declare_bloom_passes(int32_t scene) {
  const PostSettings& s = post_settings_;
  bloom_plan_ = bloom_level_plan(s, scene_rt_w_, scene_rt_h_, bloom_pixel_ratio());
  bloom_ok_ = false;
  bloom_step_ordinal_ = 0;
  // An injected step failure (tests) holds for this frame only.
  bloom_frame_fail_step_ = bloom_fail_step_;
  bloom_fail_step_ = -1;
  const uint32_t levels = bloom_plan_.levels;
  if (levels == 0 || !scene_rt_) {
    if (!s.bloom_enabled) release_bloom_levels(0);
    bloom_plan_.levels = 0;
    return;
  }
  // In this order, stopping at the first that fails: a broken shader logs one line.
  int32_t level[kBloomMaxLevels];
  gpu::Texture tex[kBloomMaxLevels];
  bool ok = bloom_pipeline(0, true) && bloom_pipeline(0, false) && bloom_pipeline(1, true) &&
            bloom_pipeline(1, false) && bloom_pipeline(2);
  for (uint32_t i = 0; ok && i < levels; ++i) {
    RGTextureDesc d;
    d.stage = static_cast<uint8_t>(RenderStage::Scene);
    d.format = stages_[RenderStage::Scene].format;
    d.size.mode = 1;
    d.size.downscale = static_cast<uint8_t>(i + 1);
    d.pool = kPoolBloomLevel;
    d.pool_index = static_cast<uint8_t>(i);
    level[i] = graph_.create_transient("bloom.level[" + std::to_string(i) + "]", d);
    tex[i] = graph_.resource_texture(level[i]);
    ok = static_cast<bool>(tex[i]);
  }
  release_bloom_levels(levels);
  if (!ok) {
    bloom_plan_.levels = 0;
    return;
  }
  bloom_ok_ = true;
  const auto& sz = bloom_plan_.level_size;
  declare_bloom_step("bloom.prefilter", 0, 0, scene_rt_, scene_rt_w_, scene_rt_h_, tex[0], sz[0][0], sz[0][1],
                     gpu::LoadOp::DontCare, bloom_prefilter_params(s), {scene}, level[0], 0);
  for (uint32_t i = 1; i < levels; ++i) {
    declare_bloom_step("bloom.down", static_cast<int>(i), 0, tex[i - 1], sz[i - 1][0], sz[i - 1][1], tex[i], sz[i][0],
                       sz[i][1], gpu::LoadOp::DontCare, {}, {level[i - 1]}, level[i], i);
  }
  for (int i = static_cast<int>(levels) - 2; i >= 0; --i) {
    declare_bloom_step("bloom.up", i, 1, tex[i + 1], sz[i + 1][0], sz[i + 1][1], tex[i], sz[i][0], sz[i][1],
                       gpu::LoadOp::Load, bloom_up_params(bloom_plan_, static_cast<uint32_t>(i)),
                       {level[i + 1], level[i]}, level[i], static_cast<uint32_t>(i));
  }
  RGPass pass;
  pass.name = "bloom.composite";
  pass.reads = {level[0], scene};
  pass.writes.push_back(scene);
  const float intensity = s.bloom_intensity;
  gpu::GraphicsPipeline composite = bloom_pipeline(2);
  gpu::Texture level0 = tex[0];
  pass.execute = [this, intensity, composite, level0] {
    if (!bloom_ok_) return;
    float block[16];
    fill_time_block(block, {intensity, intensity, intensity, 1.0f}, {0, 0, 0, 0});
    draw_fullscreen_pass("bloom.composite", -1, composite, level0, sampler(kLinearClamp), scene_rt_, scene_rt_w_,
                         scene_rt_h_, nullptr, gpu::LoadOp::Load, block, sizeof block);
  };
  graph_.add_pass(std::move(pass));
}

}  // namespace game
