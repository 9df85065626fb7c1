/*
 * Runs screen-space reflections as a chain of compute passes, where the later ones are gated by
 * flags that the earlier ones set. A frame goes begin_frame, choose_tier, prepare_frame, then the
 * hi-z, trace, mips, resolve and capture passes; prepare_frame settles the sizes, textures and
 * uniforms they share. The trace reads a history picture that pass_capture wrote one frame
 * earlier, so the saved view-projection and frame number must advance together with that picture.
 * When a step fails, result_texture returns an empty handle.
 */
#include "renderer/render3d/effects/ssr_3d.h"

#include <algorithm>
#include <ostream>

#include "gpu/device.h"
#include "renderer/render3d/effects/effect_stats_writer.h"

namespace game {
namespace {

constexpr EffectUnavailableLine kUnavailableLine{
    "render3d.ssr.unavailable",
    "the screen-space reflection cannot run on this device: the lit surfaces keep the environment specular (the "
    "sky's IBL)",
    "rebuild the engine so build/shaders holds ssr_hiz / ssr_trace / ssr_mips / ssr_resolve / ssr_capture (.comp, "
    "CMakeLists.txt compile_hlsl_compute_shader)"};

// The values double as pipeline slots and as indices into kStems, so both lists must keep the same
// order.
enum Pipe : size_t { kPipeHiz = 0, kPipeTrace, kPipeMips, kPipeResolve, kPipeCapture };
constexpr const char* kStems[5] = {"ssr_hiz.comp", "ssr_trace.comp", "ssr_mips.comp", "ssr_resolve.comp",
                                   "ssr_capture.comp"};
enum SamplerSlot : size_t { kNearest = 0, kLinear = 1 };
enum Pass : int { kPassHiz0 = 0, kPassHiz1, kPassTrace, kPassMips, kPassResolve, kPassCapture };

constexpr gpu::TextureUsageFlags kComputeWritten =
    gpu::TextureUsage::Sampler | gpu::TextureUsage::ComputeStorageWrite;

const char* texture_name(Ssr3D::Tex which) {
  static constexpr const char* kNames[Ssr3D::kTextureCount] = {"ssr.hiz0",    "ssr.hiz1",    "ssr.chain0",
                                                               "ssr.chain1",  "ssr.aux",     "ssr.history",
                                                               "ssr.result"};
  return kNames[which];
}

// The linear form also blends between mips, so a blur level can fall between two of them; max_lod
// 4 leaves mips 0 to 3 of a four-mip texture in reach.
gpu::SamplerCreateInfo clamp_sampler(bool linear) {
  gpu::SamplerCreateInfo s;
  s.min_filter = s.mag_filter = linear ? gpu::Filter::Linear : gpu::Filter::Nearest;
  s.mipmap_mode = linear ? gpu::SamplerMipmapMode::Linear : gpu::SamplerMipmapMode::Nearest;
  s.address_mode_u = s.address_mode_v = s.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
  s.mip_lod_bias = 0.0f;
  s.min_lod = 0.0f;
  s.max_lod = 4.0f;
  return s;
}

// Storage bindings of the four mips of one texture.
std::array<gpu::StorageTextureReadWriteBinding, 4> four_mips(gpu::Texture t) {
  std::array<gpu::StorageTextureReadWriteBinding, 4> b{};
  for (uint32_t i = 0; i < 4; ++i) b[i] = {t, i, 0, false};
  return b;
}

}  // namespace

Ssr3D::Ssr3D() : EffectModule3D(kUnavailableLine) {}

Ssr3D::~Ssr3D() { destroy(); }

// Textures are released first, while the module still holds the device they were made with;
// configure_module then switches to the new one.
void Ssr3D::configure(SsrConfig3D config) {
  release_textures();
  EffectModuleConfig3D shared;
  shared.device = config.device;
  shared.compute_loader = config.compute_loader;
  shared.tiers = config.tiers;
  configure_module(std::move(shared));
  requested_ = active_ = false;
  history_reset_requested_ = history_valid_ = false;
  // begin_frame raises this before use, so the first frame is number 1 and a last_capture_frame_
  // of 0 can mean that nothing was captured.
  frame_counter_ = 0;
  setup_ = std::move(config);
}

void Ssr3D::destroy() {
  release_textures();
  destroy_module();
  requested_ = active_ = false;
  history_reset_requested_ = history_valid_ = false;
  frame_counter_ = 0;
  setup_ = SsrConfig3D{};
}

void Ssr3D::begin_frame() {
  ++frame_counter_;
  begin_module_frame();
  depth_ = normal_roughness_ = {};
  requested_ = active_ = false;
  hiz_ran_ = trace_ran_ = mips_ran_ = resolve_ran_ = captured_ = false;
  history_valid_ = false;
}

// requested_ keeps what the scene asked for, while active_ also depends on the tier, so
// write_stats can report a reflection that was wanted but refused.
bool Ssr3D::choose_tier(const EnvironmentSettings& environment) {
  environment_ = environment.ssr;
  // The cap changes the module's own copy, so the uniforms and the stats both carry the reduced
  // step count.
  environment_.max_steps = reduce_ssr_max_steps(setup_.cpu_effects, environment_.max_steps);
  requested_ = active_ = environment_.enabled;
  if (!active_) return false;
  active_ = choose_effect_tier("ssr", "environment.ssr",
                               "drawn without the screen-space reflection (the environment specular)");
  return active_;
}

void Ssr3D::drop_without_prepass() {
  if (!active_) return;
  active_ = false;
  set_reason(kEffectReasonUnavailable);
}

bool Ssr3D::check_formats() {
  static constexpr EffectFormatTest kTests[] = {
      {gpu::TextureFormat::R32_FLOAT, kComputeWritten, gpu::TextureType::Tex2D},
      {gpu::TextureFormat::R16G16B16A16_FLOAT, kComputeWritten, gpu::TextureType::Tex2D},
      {gpu::TextureFormat::R8G8B8A8_UNORM, kComputeWritten, gpu::TextureType::Tex2D}};
  return EffectModule3D::check_formats(kTests, " cannot be written by a compute pass and sampled here");
}

bool Ssr3D::ensure_objects() {
  if (!ensure_sampler(kNearest, clamp_sampler(false)) || !ensure_sampler(kLinear, clamp_sampler(true))) return false;
  for (size_t i = 0; i < 5; ++i) {
    if (!ensure_pipeline(i, kStems[i])) return false;
  }
  return true;
}

// An existing texture is kept without comparing its size, so prepare_frame must release all of
// them whenever a dimension changes. Zero sizes are raised to 1.
bool Ssr3D::make(Tex which, gpu::TextureFormat format, uint32_t width, uint32_t height, uint32_t mips) {
  if (textures_[which]) return true;
  gpu::TextureCreateInfo info;
  info.format = format;
  info.usage = kComputeWritten;
  info.width = std::max(width, 1u);
  info.height = std::max(height, 1u);
  info.num_levels = mips;
  textures_[which] = create_texture(texture_name(which), info);
  return static_cast<bool>(textures_[which]);
}

void Ssr3D::release_textures() {
  for (gpu::Texture& t : textures_) release_texture(t);
  dims_ = {};
  render_w_ = render_h_ = 0;
  // The history picture goes with the textures; 0 makes prepare_frame treat the history as invalid
  // until a new capture.
  last_capture_frame_ = 0;
}

// An inactive module gives its textures back here, so a reflection that is switched off holds no
// texture memory.
bool Ssr3D::prepare_frame(const ReflectionFrameInputs3D& in) {
  if (!active_) {
    release_textures();
    return false;
  }
  // Turns the module off for the frame. A reason that is already set stays, unless the whole
  // module is unavailable, which then replaces it.
  const auto off = [this] {
    const bool had_reason = reason()[0] != '\0';
    active_ = false;
    if (!had_reason || unavailable()) set_reason(kEffectReasonUnavailable);
    return false;
  };
  if (device() == nullptr || unavailable() || !in.prepass_depth || !in.prepass_normal_roughness || !check_formats()) {
    return off();
  }
  if (!ensure_objects()) return off();

  const SsrDims dims = make_ssr_dims(in.work_width, in.work_height, setup_.half_size);
  const uint32_t rw = std::max(in.render_width, 1u), rh = std::max(in.render_height, 1u);
  // The result has the render size while the others follow the work size, so a change in either
  // one rebuilds the set. Releasing also drops the history, whose pixels would no longer match.
  if (dims.w != dims_.w || dims.h != dims_.h || dims.scale != dims_.scale || rw != render_w_ || rh != render_h_) {
    release_textures();
  }
  dims_ = dims;
  render_w_ = rw;
  render_h_ = rh;
  using F = gpu::TextureFormat;
  const bool ok = make(kHiz0, F::R32_FLOAT, dims_.hiz0_w, dims_.hiz0_h, 4) &&
                  make(kHiz1, F::R32_FLOAT, dims_.hiz1_w, dims_.hiz1_h, 4) &&
                  make(kChain0, F::R16G16B16A16_FLOAT, dims_.chain_w, dims_.chain_h, 4) &&
                  make(kChain1, F::R16G16B16A16_FLOAT, dims_.chain1_w, dims_.chain1_h, 4) &&
                  make(kAux, F::R8G8B8A8_UNORM, dims_.trace_w, dims_.trace_h, 1) &&
                  make(kHistory, F::R16G16B16A16_FLOAT, dims_.trace_w, dims_.trace_h, 1) &&
                  make(kResult, F::R16G16B16A16_FLOAT, render_w_, render_h_, 1);
  if (!ok) {
    release_textures();
    active_ = false;
    set_reason(kEffectReasonUnavailable);
    return false;
  }
  depth_ = in.prepass_depth;
  normal_roughness_ = in.prepass_normal_roughness;

  // History counts only if the capture happened in the frame just before. With a capture in frame
  // 7, frame 8 gets 7 + 1 == 8 and uses it; if frame 8 captures nothing, frame 9 compares 8 with 9
  // and starts afresh.
  history_valid_ = !history_reset_requested_ && last_capture_frame_ != 0 && last_capture_frame_ + 1 == frame_counter_;
  history_reset_requested_ = false;
  // Without valid history the current view-projection takes the place of the previous one, so the
  // matrix does not rest on a stale or unset camera.
  const Mat4d reprojection =
      make_ssr_reprojection(history_valid_ ? previous_view_projection_ : in.view_projection, in.camera);
  uniforms_ = make_ssr_uniforms(in.projection, in.viewport[0], in.viewport[1], dims_, in.render_width,
                                in.render_height, environment_, reprojection, history_valid_);
  uniforms_.strided = setup_.strided ? 1.0f : 0.0f;
  current_view_projection_ = in.view_projection;
  return true;
}

EffectTexture3D Ssr3D::texture(ReflectionTexture3D which) const {
  // The cast needs ReflectionTexture3D to number its textures as Tex does; values from
  // kTextureCount up give an empty result.
  const Tex t = static_cast<Tex>(which);
  if (t >= kTextureCount) return {};
  switch (t) {
    case kHiz0: return {textures_[t], dims_.hiz0_w, dims_.hiz0_h};
    case kHiz1: return {textures_[t], dims_.hiz1_w, dims_.hiz1_h};
    case kChain0: return {textures_[t], dims_.chain_w, dims_.chain_h};
    case kChain1: return {textures_[t], dims_.chain1_w, dims_.chain1_h};
    case kAux:
    case kHistory: return {textures_[t], dims_.trace_w, dims_.trace_h};
    default: return {textures_[t], render_w_, render_h_};
  }
}

// Group counts are stored only for a recorded dispatch, so last_groups keeps the last one that
// succeeded.
bool Ssr3D::dispatch(gpu::CommandBuffer* cb, bool ready, const char* name, size_t pipe,
                     std::span<const gpu::StorageTextureReadWriteBinding> storage,
                     std::span<const gpu::TextureSamplerBinding> samplers, const SsrUniforms& block,
                     uint32_t groups_x, uint32_t groups_y, int pass_slot, bool& ran) {
  EffectComputePass pass;
  pass.name = name;
  pass.pipeline = pipeline(pipe);
  pass.storage_textures = storage;
  pass.samplers = samplers;
  pass.uniforms = &block;
  pass.uniform_size = sizeof block;
  pass.groups_x = groups_x;
  pass.groups_y = groups_y;
  const bool recorded = run_compute_pass(cb, ready, pass, ran);
  if (recorded) groups_[static_cast<size_t>(pass_slot)] = {groups_x, groups_y};
  return recorded;
}

// Builds eight depth levels in two dispatches: the first turns the prepass depth into the four
// mips of kHiz0, the second reads kHiz0 for the four mips of kHiz1. The order matters because the
// second samples what the first wrote.
bool Ssr3D::pass_hiz(gpu::CommandBuffer* cb) {
  hiz_ran_ = false;
  const bool ready = active_ && textures_[kHiz0] && textures_[kHiz1] && depth_;
  // The strided march reads full-size depth only and no other pass reads the
  // pyramid: a CPU device, where every dispatch is paid in full, skips it.
  if (ready && setup_.strided) {
    // Set although nothing is dispatched, since pass_trace and result_texture both wait for this
    // flag.
    hiz_ran_ = cb != nullptr;
    return hiz_ran_;
  }
  const gpu::Sampler nearest = sampler(kNearest);
  for (int i = 0; i < 2; ++i) {
    const Tex target = i == 0 ? kHiz0 : kHiz1;
    const auto storage = four_mips(textures_[target]);
    const gpu::TextureSamplerBinding source[1] = {{i == 0 ? depth_ : textures_[kHiz0], nearest}};
    // A copy per dispatch keeps hiz_dispatch out of uniforms_, which the later passes send
    // unchanged.
    SsrUniforms block = uniforms_;
    block.hiz_dispatch = static_cast<float>(i);
    const uint32_t w = i == 0 ? dims_.hiz0_w : dims_.hiz1_w, h = i == 0 ? dims_.hiz0_h : dims_.hiz1_h;
    bool ran = false;
    if (!dispatch(cb, ready, "ssr.hiz", kPipeHiz, storage, source, block, work_groups(w, 8), work_groups(h, 8),
                  i == 0 ? kPassHiz0 : kPassHiz1, ran)) {
      return false;
    }
  }
  hiz_ran_ = true;
  return true;
}

// Writes the four mips of kChain0 and the single one of kAux. kHistory must exist even when its
// content is not valid, because it is bound either way; the history_valid uniform tells the shader
// which case holds.
bool Ssr3D::pass_trace(gpu::CommandBuffer* cb) {
  const bool ready = active_ && hiz_ran_ && textures_[kHistory];
  std::array<gpu::StorageTextureReadWriteBinding, 5> storage{};
  const auto chain = four_mips(textures_[kChain0]);
  std::copy(chain.begin(), chain.end(), storage.begin());
  storage[4] = {textures_[kAux], 0, 0, false};
  const gpu::Sampler nearest = sampler(kNearest);
  const gpu::TextureSamplerBinding samplers[5] = {{depth_, nearest},
                                                  {normal_roughness_, nearest},
                                                  {textures_[kHiz0], nearest},
                                                  {textures_[kHiz1], nearest},
                                                  {textures_[kHistory], sampler(kLinear)}};
  // The chain sizes are multiples of 128, so dividing by 8 leaves no remainder: a 960-wide trace
  // has a 1024-wide chain and 128 groups.
  return dispatch(cb, ready, "ssr.trace", kPipeTrace, storage, samplers, uniforms_, dims_.chain_w / 8,
                  dims_.chain_h / 8, kPassTrace, trace_ran_);
}

bool Ssr3D::pass_mips(gpu::CommandBuffer* cb) {
  const bool ready = active_ && trace_ran_;
  const auto storage = four_mips(textures_[kChain1]);
  const gpu::TextureSamplerBinding samplers[1] = {{textures_[kChain0], sampler(kNearest)}};
  return dispatch(cb, ready, "ssr.mips", kPipeMips, storage, samplers, uniforms_, dims_.chain1_w / 8,
                  dims_.chain1_h / 8, kPassMips, mips_ran_);
}

bool Ssr3D::pass_resolve(gpu::CommandBuffer* cb) {
  const bool ready = active_ && mips_ran_;
  const gpu::StorageTextureReadWriteBinding storage[1] = {{textures_[kResult], 0, 0, false}};
  const gpu::Sampler nearest = sampler(kNearest), linear = sampler(kLinear);
  const gpu::TextureSamplerBinding samplers[6] = {{depth_, nearest},           {normal_roughness_, nearest},
                                                  {textures_[kHiz0], nearest}, {textures_[kAux], nearest},
                                                  {textures_[kChain0], linear}, {textures_[kChain1], linear}};
  if (!dispatch(cb, ready, "ssr.resolve", kPipeResolve, storage, samplers, uniforms_, work_groups(dims_.w, 8),
                work_groups(dims_.h, 8), kPassResolve, resolve_ran_)) {
    return false;
  }
  ++frames_;
  return true;
}

// Depends on none of the other passes' flags, so a frame whose trace did not run can still supply
// history for the next.
bool Ssr3D::pass_capture(gpu::CommandBuffer* cb, gpu::Texture scene_color) {
  captured_ = false;
  const bool ready = active_ && scene_color && textures_[kHistory] && pipeline(kPipeCapture);
  const gpu::StorageTextureReadWriteBinding storage[1] = {{textures_[kHistory], 0, 0, false}};
  const gpu::TextureSamplerBinding samplers[1] = {{scene_color, sampler(kLinear)}};
  bool ran = false;
  if (!dispatch(cb, ready, "ssr.capture", kPipeCapture, storage, samplers, uniforms_, work_groups(dims_.trace_w, 8),
                work_groups(dims_.trace_h, 8), kPassCapture, ran)) {
    return false;
  }
  ++captures_;
  // Matrix and frame number are saved only after the dispatch that writes the picture was
  // recorded; a failed capture therefore leaves the next frame without valid history.
  previous_view_projection_ = current_view_projection_;
  last_capture_frame_ = frame_counter_;
  captured_ = true;
  return true;
}

// Gives the texture out only when all four passes that lead to it ran this frame, so a draw does
// not sample an older result. The capture is not among them, as it comes after the scene.
gpu::Texture Ssr3D::result_texture() const {
  if (!active_ || !hiz_ran_ || !trace_ran_ || !mips_ran_ || !resolve_ran_) return {};
  return textures_[kResult];
}

void Ssr3D::write_stats(std::ostream& out) const {
  const bool result = static_cast<bool>(result_texture());
  EffectStatsWriter w(out, "ssr", requested_, result, reason());
  const int64_t trace[2] = {dims_.trace_w, dims_.trace_h};
  w.integer("max_steps", environment_.max_steps)
      .number("fade_in", environment_.fade_in)
      .number("fade_out", environment_.fade_out)
      .number("depth_tolerance", environment_.depth_tolerance)
      .boolean("half_size", setup_.half_size)
      .integers("trace", trace)
      .integer("levels", dims_.levels)
      .boolean("history_valid", history_valid_ && result)
      .boolean("captured", captured_)
      .integer("frames", static_cast<int64_t>(frames_))
      .integer("captures", static_cast<int64_t>(captures_))
      .text("algorithm", setup_.strided ? "strided" : "hiz");
}

}  // namespace game
