/*
 * Runs ambient occlusion and the sun's contact shadow as a chain of compute passes over the
 * prepass's depth and normals. A frame goes through choose_tier, prepare_frame, the prepass with
 * set_frame_inputs, then depth mips, contact shadow, GTAO and the denoise passes, and ends with
 * result_texture. Each pass is ready only if the passes it reads from ran in this frame, so a
 * failure early in the chain leaves the result empty. requested_ holds what the environment asks
 * for and active_ what is left after the checks; the stats report both.
 */
#include "renderer/render3d/effects/ssao_3d.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "gpu/device.h"
#include "renderer/render3d/effects/effect_stats_writer.h"
#include "platform/log.h"

namespace game {
namespace {

constexpr EffectUnavailableLine kUnavailableLine{
    "render3d.ssfx.unavailable",
    "the screen-space ambient occlusion / contact shadow cannot run on this device: the 3D world is drawn without "
    "them",
    "rebuild the engine so build/shaders holds ssfx_depth_mips / gtao_main / gtao_denoise / contact_shadow3d "
    "(.comp, CMakeLists.txt compile_hlsl_compute_shader) and prepass3d.frag"};

constexpr const char* kQualityNames[5] = {"very_low", "low", "medium", "high", "ultra"};

// Pipe numbers the pipelines and Pass the slots of groups_. They are separate index spaces, even
// though their values agree.
enum Pipe : size_t { kPipeDepthMips = 0, kPipeContact, kPipeGtao, kPipeDenoise };
enum Pass : int { kPassDepthMips = 0, kPassContact, kPassGtao, kPassDenoise };

constexpr gpu::TextureUsageFlags kComputeWritten =
    gpu::TextureUsage::Sampler | gpu::TextureUsage::ComputeStorageWrite;

// The names are looked up by the Tex value, so their order has to follow that enum.
const char* texture_name(Ssao3D::Tex which) {
  static constexpr const char* kNames[Ssao3D::kTextureCount] = {
      "prepass3d.depth", "prepass3d.normal_roughness", "ssfx.view_depth", "ssao.edges",
      "ssao.term[0]",    "ssao.term[1]",               "ssfx.result",     "contact_shadow"};
  return kNames[which];
}

// This equals the length of a full mip chain for a side of v: 8 gives 4 levels (8, 4, 2, 1) and
// 1920 gives 11. Zero gives 0.
uint32_t bit_length(uint32_t v) {
  uint32_t n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

uint32_t work_side(float extent) {
  const double rounded = std::round(static_cast<double>(extent));
  // NaN fails the comparison and infinity the finite test, so both give 1, as does a side that
  // rounds to 0. The cap comes before the cast because converting a double beyond the uint32_t
  // range is undefined.
  return rounded >= 1.0 && std::isfinite(rounded) ? static_cast<uint32_t>(std::min(rounded, 65536.0)) : 1u;
}

}  // namespace

// The names are indexed by the quality number; a number above 4 reads as "medium".
const char* ssao_quality_name(uint8_t quality) { return quality < 5 ? kQualityNames[quality] : "medium"; }

// The upper bound of 6 agrees with the index test in pass_denoise, which also guards the write
// into betas_.
int32_t denoise_pass_count(int32_t blur_passes) { return std::clamp(blur_passes, 1, 6); }

// The frame's block is taken by value, so the stored uniforms stay as they were for the next pass.
// With count 3, passes 0 and 1 get a beta of 0.24 and pass 2 gets 1.2 and the final flag. A beta
// of 1000 or more is passed through unchanged in each pass.
SsfxUniforms set_denoise_pass_uniforms(SsfxUniforms frame, int32_t index, int32_t count) {
  const bool last = index + 1 >= count;
  if (frame.denoise_blur_beta < 1000.0f) frame.denoise_blur_beta = last ? 1.2f : 0.24f;
  frame.final_denoise_pass = last ? 1.0f : 0.0f;
  return frame;
}

Ssao3D::Ssao3D() : EffectModule3D(kUnavailableLine) {}

Ssao3D::~Ssao3D() { destroy(); }

void Ssao3D::configure(SsaoConfig3D config) {
  // The textures go first, while the module still has the device they were made on.
  release_textures();
  EffectModuleConfig3D shared;
  shared.device = config.device;
  shared.compute_loader = config.compute_loader;
  shared.tiers = config.tiers;
  configure_module(std::move(shared));
  no_sun_warned_ = false;
  requested_ = active_ = {};
  // The move comes last because the shared configuration above copies its members out of config.
  setup_ = std::move(config);
}

void Ssao3D::destroy() {
  release_textures();
  destroy_module();
  requested_ = active_ = {};
  setup_ = SsaoConfig3D{};
}

// Clearing the ran flags is what stops last frame's passes from satisfying this frame's ready
// tests. The textures, uniforms_ and the prepass frame count are kept across frames.
void Ssao3D::begin_frame() {
  requested_ = active_ = {};
  begin_module_frame();
  denoise_ran_ = 0;
  prepass_ran_ = depth_mips_ran_ = contact_ran_ = gtao_ran_ = false;
  counters_ = {};
  betas_ = {};
}

// requested_ is left alone, so the stats still show the effects as enabled but not active.
void Ssao3D::switch_off_effects() { active_ = {}; }

// Narrows the request step by step: first the tier, then the need for a sun, then whether the
// device can run the passes at all. An effect dropped on the way does not take the other one with
// it, but an unavailable device switches off everything, the reflection's share included.
ScreenEffectSwitches3D Ssao3D::choose_tier(const EnvironmentSettings& environment, bool has_directional,
                                           bool reflection_wanted) {
  // The renderer asks once per frame; the frame's own state starts here too.
  begin_frame();
  ao_env_ = environment.ssao;
  contact_env_ = environment.contact_shadow;
  requested_.occlusion = ao_env_.enabled ? 1 : 0;
  requested_.contact_shadow = contact_env_.enabled ? 1 : 0;
  requested_.reflection = reflection_wanted ? 1 : 0;
  active_ = requested_;
  if (!active_.any()) return active_;
  if (active_.occlusion != 0 &&
      !tier_allows("ssao", "environment.ssao", "drawn without the screen-space ambient occlusion")) {
    active_.occlusion = 0;
  }
  if (active_.contact_shadow != 0 &&
      !tier_allows("contact_shadow", "environment.contact_shadow", "the sun's shadow without the contact shadow")) {
    active_.contact_shadow = 0;
  }
  if (active_.contact_shadow != 0 && !has_directional) {
    // The missing sun is logged once and then stays quiet until configure() resets the flag.
    if (!no_sun_warned_) {
      no_sun_warned_ = true;
      platform::log_warning(
          "{\"code\":\"render3d.contact_shadow.no_light\",\"message\":\"environment.contact_shadow is on but the "
          "frame has no DirectionalLight3D: there is no sun to shadow\",\"fix\":\"add a DirectionalLight3D (the "
          "contact shadow is the sun's), or leave environment.contact_shadow out\"}");
    }
    active_.contact_shadow = 0;
    // A reason that is already set, such as one from the checks above, is not overwritten.
    if (reason()[0] == '\0') set_reason(kEffectReasonNoSun);
  }
  if (active_.any()) {
    if (!unavailable() && setup_.depth_format != gpu::TextureFormat::Invalid) return active_;
    // The depth format is reported only if the module is not already unavailable, so an earlier
    // cause is not replaced.
    if (!unavailable()) mark_unavailable("depth", "no depth format the prepass can render and the passes sample");
    active_ = {};
    set_reason(kEffectReasonUnavailable);
  }
  return active_;
}

// The table has to cover the colour and storage formats that prepare_frame creates: R32 for the
// view depth, R8 for the edges and terms, RGBA8 written by compute for the result and contact
// shadow, and RGBA8 as a render target for the normals. The depth format is left to choose_tier.
bool Ssao3D::check_formats() {
  static constexpr EffectFormatTest kTests[] = {
      {gpu::TextureFormat::R32_FLOAT, kComputeWritten, gpu::TextureType::Tex2D},
      {gpu::TextureFormat::R8_UNORM, kComputeWritten, gpu::TextureType::Tex2D},
      {gpu::TextureFormat::R8G8B8A8_UNORM, kComputeWritten, gpu::TextureType::Tex2D},
      {gpu::TextureFormat::R8G8B8A8_UNORM, gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget,
       gpu::TextureType::Tex2D}};
  return EffectModule3D::check_formats(kTests, " cannot be written by a compute pass / rendered and sampled here");
}

bool Ssao3D::ensure_pipelines() {
  gpu::SamplerCreateInfo s;
  // Nearest filtering returns stored depths unmixed; blending across an edge would give a depth at
  // which there is no surface.
  s.min_filter = s.mag_filter = gpu::Filter::Nearest;
  s.mipmap_mode = gpu::SamplerMipmapMode::Nearest;
  s.address_mode_u = s.address_mode_v = s.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
  s.min_lod = 0.0f;
  s.max_lod = 5.0f;
  if (!ensure_sampler(0, s)) return false;
  const bool ao = active_.occlusion != 0, cs = active_.contact_shadow != 0;
  // Both effects read the view depth, so either one needs this pipeline. With neither on, the
  // sampler alone is enough.
  if ((ao || cs) && !ensure_pipeline(kPipeDepthMips, "ssfx_depth_mips.comp")) return false;
  if (cs && !ensure_pipeline(kPipeContact, "contact_shadow3d.comp")) return false;
  if (ao && !ensure_pipeline(kPipeGtao, "gtao_main.comp")) return false;
  if (ao && !ensure_pipeline(kPipeDenoise, "gtao_denoise.comp")) return false;
  return true;
}

bool Ssao3D::make(Tex which, gpu::TextureFormat format, uint32_t width, uint32_t height, uint32_t mips,
                  gpu::TextureUsageFlags usage) {
  // An existing texture is kept whatever format or size is asked for, so prepare_frame must
  // release the old ones before it asks for a new size.
  if (textures_[which]) return true;
  gpu::TextureCreateInfo info;
  info.format = format;
  info.usage = usage;
  info.width = width;
  info.height = height;
  info.num_levels = mips;
  textures_[which] = create_texture(texture_name(which), info);
  if (which == kViewDepth && textures_[which]) view_depth_mips_ = mips;
  return static_cast<bool>(textures_[which]);
}

void Ssao3D::release(Tex which) {
  release_texture(textures_[which]);
  if (which == kViewDepth) view_depth_mips_ = 0;
}

// Sizes and made flags are cleared along with the textures. A flag left true would make
// prepare_frame skip the creation and bind empty textures.
void Ssao3D::release_textures() {
  for (size_t i = 0; i < kTextureCount; ++i) release(static_cast<Tex>(i));
  render_w_ = render_h_ = work_w_ = work_h_ = term_w_ = term_h_ = 0;
  ao_set_made_ = contact_made_ = false;
}

// Makes the textures match the frame's sizes and the active effects, and stores the uniforms for
// the passes. On false active_ is cleared, so the passes that follow are not ready.
bool Ssao3D::prepare_frame(uint32_t render_width, uint32_t render_height, const std::array<float, 4>& viewport,
                           const SsfxUniforms& uniforms) {
  if (!active_.any() || render_width == 0 || render_height == 0) {
    // A frame without the 3D scene passes zero sizes: nothing is kept for it.
    release_textures();
    active_ = {};
    return false;
  }
  const auto off = [this] {
    const bool had_reason = reason()[0] != '\0';
    active_ = {};
    // An earlier reason, such as the missing sun, survives a failure here unless the module as a
    // whole is unavailable, which outranks it.
    if (!had_reason || unavailable()) set_reason(kEffectReasonUnavailable);
    return false;
  };
  if (device() == nullptr || unavailable() || !check_formats() || !ensure_pipelines()) return off();

  // The work size follows the viewport's width and height, and falls back to the render size where
  // the viewport gives none.
  const uint32_t ww = work_side(viewport[2] > 0.0f ? viewport[2] : static_cast<float>(render_width));
  const uint32_t wh = work_side(viewport[3] > 0.0f ? viewport[3] : static_cast<float>(render_height));
  // The textures are released as a set on any size change, because several of them depend on more
  // than one of these sizes or are sampled together.
  if (render_width != render_w_ || render_height != render_h_ || ww != work_w_ || wh != work_h_) release_textures();
  render_w_ = render_width;
  render_h_ = render_height;
  work_w_ = ww;
  work_h_ = wh;
  const uint32_t scale = std::max(setup_.occlusion_scale, 1u);
  // Rounded up so that the last partial block of pixels still has a term texel: 961 pixels at
  // scale 2 give (961 + 1) / 2 = 481.
  term_w_ = (ww + scale - 1) / scale;
  term_h_ = (wh + scale - 1) / scale;

  const bool ao = active_.occlusion != 0, cs = active_.contact_shadow != 0;
  bool ok = make(kDepth, setup_.depth_format, render_w_, render_h_, 1,
                 gpu::TextureUsage::Sampler | gpu::TextureUsage::DepthStencilTarget) &&
            make(kNormalRoughness, gpu::TextureFormat::R8G8B8A8_UNORM, render_w_, render_h_, 1,
                 gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget);
  if (ok && (ao || cs)) {
    // The chain has at most 5 levels and fewer when the image is small: 1920 x 1080 gets min(5,
    // 11) = 5, and 8 x 4 gets 4.
    ok = make(kViewDepth, gpu::TextureFormat::R32_FLOAT, work_w_, work_h_,
              std::min(5u, bit_length(std::max(work_w_, work_h_))), kComputeWritten);
  } else if (ok) {
    release(kViewDepth);
  }
  // The four occlusion textures are made and released as one set, so a single flag stands for all
  // of them. Turning the effect off frees them in the branch below.
  if (ok && ao && !ao_set_made_) {
    ok = make(kEdges, gpu::TextureFormat::R8_UNORM, term_w_, term_h_, 1, kComputeWritten) &&
         make(kTerm0, gpu::TextureFormat::R8_UNORM, term_w_, term_h_, 1, kComputeWritten) &&
         make(kTerm1, gpu::TextureFormat::R8_UNORM, term_w_, term_h_, 1, kComputeWritten) &&
         make(kResult, gpu::TextureFormat::R8G8B8A8_UNORM, render_w_, render_h_, 1, kComputeWritten);
    ao_set_made_ = ok;
  } else if (ok && !ao && ao_set_made_) {
    for (Tex t : {kEdges, kTerm0, kTerm1, kResult}) release(t);
    ao_set_made_ = false;
  }
  if (ok && cs && !contact_made_) {
    ok = make(kContact, gpu::TextureFormat::R8G8B8A8_UNORM, render_w_, render_h_, 1, kComputeWritten);
    contact_made_ = ok;
  } else if (ok && !cs && contact_made_) {
    release(kContact);
    contact_made_ = false;
  }
  // A partly made set is not kept: all textures are released, and the zeroed sizes let a later
  // frame start over.
  if (!ok) {
    release_textures();
    active_ = {};
    set_reason(kEffectReasonUnavailable);
    return false;
  }
  uniforms_ = uniforms;
  // Full size is passed as 0, not 1; a scale of 2 is passed as 2.0.
  uniforms_.occlusion_scale = setup_.occlusion_scale > 1 ? static_cast<float>(setup_.occlusion_scale) : 0.0f;
  return true;
}

// Has to be called after the prepass and before pass_depth_mips, whose ready test depends on
// prepass_ran_.
void Ssao3D::set_frame_inputs(const PrepassResult3D& result) {
  prepass_ran_ = result.ran;
  counters_ = result;
  if (result.ran) ++prepass_frames_;
}

gpu::Texture Ssao3D::texture(OcclusionTexture3D which) const {
  switch (which) {
    case OcclusionTexture3D::ViewDepth: return textures_[kViewDepth];
    case OcclusionTexture3D::ContactShadow: return textures_[kContact];
    case OcclusionTexture3D::Edges: return textures_[kEdges];
    case OcclusionTexture3D::Term0: return textures_[kTerm0];
    case OcclusionTexture3D::Term1: return textures_[kTerm1];
    case OcclusionTexture3D::Result: return textures_[kResult];
  }
  return {};
}

// Shared recording step of the passes. ran is the caller's flag that later passes test, and the
// group counts are stored only for a pass that was recorded.
bool Ssao3D::dispatch(gpu::CommandBuffer* cb, bool ready, const char* name, size_t pipe,
                      std::span<const gpu::StorageTextureReadWriteBinding> storage,
                      std::span<const gpu::TextureSamplerBinding> samplers, const SsfxUniforms& block, uint32_t side,
                      int pass_slot, bool& ran, std::array<uint32_t, 2> size) {
  EffectComputePass pass;
  pass.name = name;
  pass.pipeline = pipeline(pipe);
  pass.storage_textures = storage;
  pass.samplers = samplers;
  pass.uniforms = &block;
  pass.uniform_size = sizeof block;
  pass.groups_x = work_groups(size[0], side);
  pass.groups_y = work_groups(size[1], side);
  const bool recorded = run_compute_pass(cb, ready, pass, ran);
  if (recorded) groups_[static_cast<size_t>(pass_slot)] = {pass.groups_x, pass.groups_y};
  return recorded;
}

bool Ssao3D::pass_depth_mips(gpu::CommandBuffer* cb) {
  const bool ready = (active_.occlusion != 0 || active_.contact_shadow != 0) && prepass_ran_ &&
                     textures_[kViewDepth] && view_depth_mips_ > 0;
  std::array<gpu::StorageTextureReadWriteBinding, 5> storage{};
  // All five storage slots are filled even when the chain is shorter, by repeating the last level:
  // with 3 mips the slots get 0, 1, 2, 2, 2.
  for (uint32_t j = 0; j < 5; ++j) {
    storage[j].texture = textures_[kViewDepth];
    storage[j].mip_level = std::min(j, view_depth_mips_ > 0 ? view_depth_mips_ - 1 : 0u);
    mip_bindings_[j] = storage[j].mip_level;
  }
  const gpu::Sampler s = sampler(0);
  const gpu::TextureSamplerBinding samplers[2] = {{textures_[kDepth], s}, {textures_[kNormalRoughness], s}};
  return dispatch(cb, ready, "ssfx.depth_mips", kPipeDepthMips, storage, samplers, uniforms_, 16, kPassDepthMips,
                  depth_mips_ran_, {work_w_, work_h_});
}

bool Ssao3D::pass_contact_shadow(gpu::CommandBuffer* cb) {
  const bool ready = active_.contact_shadow != 0 && depth_mips_ran_;
  const gpu::StorageTextureReadWriteBinding storage[1] = {{textures_[kContact], 0, 0, false}};
  const gpu::TextureSamplerBinding samplers[1] = {{textures_[kViewDepth], sampler(0)}};
  return dispatch(cb, ready, "contact_shadow", kPipeContact, storage, samplers, uniforms_, 8, kPassContact,
                  contact_ran_, {work_w_, work_h_});
}

// Writes its raw term into kTerm0, which is where denoise pass 0 starts reading.
bool Ssao3D::pass_gtao(gpu::CommandBuffer* cb) {
  const bool ready = active_.occlusion != 0 && depth_mips_ran_ && ao_set_made_;
  const gpu::StorageTextureReadWriteBinding storage[2] = {{textures_[kTerm0], 0, 0, false},
                                                          {textures_[kEdges], 0, 0, false}};
  const gpu::Sampler s = sampler(0);
  const gpu::TextureSamplerBinding samplers[2] = {{textures_[kViewDepth], s}, {textures_[kNormalRoughness], s}};
  return dispatch(cb, ready, "ssao.gtao", kPipeGtao, storage, samplers, uniforms_, 8, kPassGtao, gtao_ran_,
                  {term_w_, term_h_});
}

bool Ssao3D::pass_denoise(gpu::CommandBuffer* cb, int32_t index) {
  const bool cs = active_.contact_shadow != 0;
  // Passes must come in order from 0, each one once, since each reads the term the one before
  // wrote. With the contact shadow active that pass must have run as well, because its texture is
  // sampled here.
  const bool ready = active_.occlusion != 0 && gtao_ran_ && index == denoise_ran_ && index >= 0 && index < 6 &&
                     (!cs || contact_ran_);
  const int32_t count = denoise_pass_count(setup_.settings.blur_passes);
  // The two term textures swap roles: even passes read kTerm0 and write kTerm1, odd passes the
  // reverse, so a pass does not sample the term it is writing.
  const size_t from = static_cast<size_t>(index % 2);
  const gpu::StorageTextureReadWriteBinding storage[2] = {
      {textures_[from == 0 ? kTerm1 : kTerm0], 0, 0, false}, {textures_[kResult], 0, 0, false}};
  const gpu::Sampler s = sampler(0);
  // Without the contact shadow the fallback texture fills the third slot, so the binding layout
  // stays the same.
  const gpu::TextureSamplerBinding samplers[3] = {{textures_[from == 0 ? kTerm0 : kTerm1], s},
                                                  {textures_[kEdges], s},
                                                  {cs ? textures_[kContact] : setup_.fallback_texture, s}};
  const SsfxUniforms block = set_denoise_pass_uniforms(uniforms_, index, count);
  bool ran = false;
  // Every pass runs per term texel; the last writes the result's pixels each covers.
  const std::array<uint32_t, 2> size{term_w_, term_h_};
  if (!dispatch(cb, ready, "ssao.denoise", kPipeDenoise, storage, samplers, block, 8, kPassDenoise, ran, size)) {
    return false;
  }
  betas_[static_cast<size_t>(index)] = block.denoise_blur_beta;
  ++denoise_ran_;
  return true;
}

// With occlusion on, the denoise result is returned, into which the contact shadow was already
// bound; with the contact shadow alone, its own texture is. The number of denoise passes must
// match exactly: with blur_passes 3, two passes give an empty texture, and so would four.
gpu::Texture Ssao3D::result_texture() const {
  const bool ao = active_.occlusion != 0, cs = active_.contact_shadow != 0;
  if (!(ao || cs) || !prepass_ran_ || !depth_mips_ran_ || (cs && !contact_ran_)) return {};
  if (!ao) return textures_[kContact];
  if (!gtao_ran_ || denoise_ran_ != denoise_pass_count(setup_.settings.blur_passes)) return {};
  return textures_[kResult];
}

void Ssao3D::write_stats(std::ostream& out) const {
  // An effect counts as active in the stats only if the frame's chain reached a usable result, not
  // merely because it was switched on.
  const bool result = static_cast<bool>(result_texture());
  const GtaoSlicesSteps q = gtao_slices_steps(setup_.settings.quality);
  {
    // The enclosing scope closes this object before the next section opens; all writers share one
    // stream, so a longer life would nest contact_shadow inside ssao.
    EffectStatsWriter w(out, "ssao", requested_.occlusion != 0, result && active_.occlusion != 0, reason());
    const float fade[2] = {setup_.settings.fade_out_from, setup_.settings.fade_out_to};
    w.number("radius", ao_env_.radius)
        .number("intensity", ao_env_.intensity)
        .number("power", ao_env_.power)
        .number("sharpness", ao_env_.sharpness)
        .number("light_affect", ao_env_.light_affect)
        .number("ao_channel_affect", ao_env_.ao_channel_affect)
        .text("quality", ssao_quality_name(setup_.settings.quality))
        .integer("slices", q.slices)
        .integer("steps", q.steps)
        .integer("blur_passes", setup_.settings.blur_passes)
        .integer("denoise_ran", denoise_ran_)
        .numbers("fadeout", fade)
        .integer("noise_index", static_cast<int64_t>(uniforms_.noise_index))
        .number("thin_occluder_depth_scale",
                active_.occlusion != 0 && result ? uniforms_.thin_occluder_depth_scale : 0.0f)
        .text("algorithm", "gtao");
    // The term size is listed only when it is reduced against the work size.
    if (setup_.occlusion_scale > 1) w.integers("term", std::array<int64_t, 2>{term_w_, term_h_});
  }
  {
    EffectStatsWriter w(out, "contact_shadow", requested_.contact_shadow != 0, result && active_.contact_shadow != 0,
                        reason());
    // The step count falls back to 16 when the uniforms carry no positive value, as may be the
    // case before prepare_frame has stored any.
    w.number("length", contact_env_.length).number("thickness", contact_env_.thickness).integer("steps", uniforms_.contact_steps > 0.0f ? static_cast<int64_t>(uniforms_.contact_steps) : 16);
  }
  StatsObjectWriter w(out, "prepass");
  const int64_t work[2] = {work_w_, work_h_};
  // These counters come from set_frame_inputs and are zero in a frame without it, whereas frames
  // keeps counting across frames.
  w.boolean("active", prepass_ran_)
      .integer("draws", counters_.draws)
      .integer("alpha_tested", counters_.alpha_tested)
      .integer("instanced", counters_.instanced)
      .integer("instances", counters_.instances)
      .integer("thin_occluders", counters_.thin_occluders)
      .integer("w", render_w_)
      .integer("h", render_h_)
      .integers("work", work)
      .integer("frames", static_cast<int64_t>(prepass_frames_));
}

}  // namespace game
