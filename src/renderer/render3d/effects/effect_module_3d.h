#pragma once
// The part every 3D screen-space and volume effect module shares: its
// configuration (device, compute loader, tier table), the per-frame tier
// decision with its short reason, the availability steps (format test once
// per configuration, samplers, compute pipelines, textures), the one
// "unavailable" line per configuration with its latch, and the shape of a
// compute pass that records only when what it reads ran this frame.
//
// A module derives from EffectModule3D, keeps its own requested / active
// flags, textures and uniform block, and calls these steps from its
// configure, begin_frame, choose_tier, prepare_frame and pass functions.
// Render thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/types.h"

namespace game {

class GpuTiers;
namespace gpu {
class Device;
}

// Given a compute shader stem ("gtao_main.comp"), the pipeline, or null
// with the error text filled when the loader can say why.
using ComputeLoader3D = std::function<gpu::ComputePipeline(const std::string& stem, std::string& error)>;

struct EffectModuleConfig3D {
  gpu::Device* device = nullptr;
  ComputeLoader3D compute_loader;
  GpuTiers* tiers = nullptr;  // may be null: every tier allowed
};

// The module's "unavailable" line in its own words. The fix is followed by
// the shared hint on --render-caps.
struct EffectUnavailableLine {
  std::string_view code;  // "render3d.ssfx.unavailable"
  std::string_view message;
  std::string_view fix;
};

// Why an effect is not active this frame (constant texts; "" = none).
inline constexpr const char* kEffectReasonNone = "";
inline constexpr const char* kEffectReasonTier = "tier";
inline constexpr const char* kEffectReasonNoSun = "no_sun";
inline constexpr const char* kEffectReasonUnavailable = "unavailable";

inline constexpr const char* kComputeCapsHint = "`tavric --render-caps --json` says whether compute works here";

struct EffectFormatTest {
  gpu::TextureFormat format = gpu::TextureFormat::Invalid;
  gpu::TextureUsageFlags usage = 0;
  gpu::TextureType type = gpu::TextureType::Tex2D;
};

// "r32_float", "r8_unorm", "rgba8_unorm", "rgba16_float", "?" for the rest.
const char* effect_format_name(gpu::TextureFormat format);

// Groups of `side` that cover `extent` (rounded up).
constexpr uint32_t work_groups(uint32_t extent, uint32_t side) { return side ? (extent + side - 1) / side : 0; }

// One compute pass as a module records it.
struct EffectComputePass {
  const char* name = "";  // "ssao.gtao": the pass's name in its log line
  gpu::ComputePipeline pipeline{};
  std::span<const gpu::StorageTextureReadWriteBinding> storage_textures;
  std::span<const gpu::TextureSamplerBinding> samplers;  // from slot 0, in the module's order
  std::span<const gpu::Buffer> storage_buffers{};        // read-only, from slot 0
  const void* uniforms = nullptr;                        // compute uniform slot 0
  uint32_t uniform_size = 0;
  uint32_t groups_x = 1, groups_y = 1, groups_z = 1;
  bool quiet = false;  // a pass that cannot begin is not logged
};

class EffectModule3D {
 public:
  explicit EffectModule3D(EffectUnavailableLine line) : line_(line) {}
  virtual ~EffectModule3D();
  EffectModule3D(const EffectModule3D&) = delete;
  EffectModule3D& operator=(const EffectModule3D&) = delete;

  gpu::Device* device() const { return config_.device; }
  bool unavailable() const { return unavailable_; }
  const char* reason() const { return reason_; }
  // How many unavailable lines this module printed since it was made.
  uint64_t unavailable_lines() const { return unavailable_lines_; }

  // When the latch is clear: logs the module's line (one JSON object built
  // by JsonLine, so any text in `what` and `detail` stays valid JSON) and
  // sets the latch. Always: the module's effects off, reason "unavailable".
  void mark_unavailable(std::string_view what, std::string_view detail);

 protected:
  // Turns every effect of the module off for this frame (mark_unavailable).
  virtual void switch_off_effects() = 0;

  // Releases the pipelines and samplers held here, clears the latch, the
  // formats-tested flag and the reason, then takes `config`. The module
  // releases its own textures first.
  void configure_module(EffectModuleConfig3D config);
  // The same without a new configuration: the device is forgotten.
  void destroy_module();
  void begin_module_frame() { reason_ = kEffectReasonNone; }
  void set_reason(const char* reason) { reason_ = reason; }

  // An effect the environment requests: with a tier table that does not
  // allow `feature`, tells the table once (where = the environment key,
  // detail = what the frame shows instead), sets reason "tier" and gives
  // false. Then, when the module is latched, reason "unavailable" and false.
  bool tier_allows(const char* feature, const char* environment_key, const char* instead);
  bool choose_effect_tier(const char* feature, const char* environment_key, const char* instead);

  // Once per configuration (the flag is set before the test, so a failure
  // is not retried): the first unsupported pair marks the module
  // unavailable with what "format" and detail = format name + `detail_suffix`.
  bool check_formats(std::span<const EffectFormatTest> tests, std::string_view detail_suffix);
  // Each made on first need and kept until configure / destroy; a failure
  // marks the module unavailable (what "sampler", or the stem).
  bool ensure_sampler(size_t slot, const gpu::SamplerCreateInfo& info);
  gpu::Sampler sampler(size_t slot) const;
  bool ensure_pipeline(size_t slot, const std::string& stem);
  gpu::ComputePipeline pipeline(size_t slot) const;
  // A texture of at least 1 x 1; null after marking the module unavailable
  // (what = `name`).
  gpu::Texture create_texture(const char* name, gpu::TextureCreateInfo info);
  void release_texture(gpu::Texture& texture);

  // The pass shape: clears `ran`; records nothing without a command buffer,
  // when `ready` is false (effect off or an input did not run this frame)
  // or a pipeline or texture is missing; a compute pass that cannot begin
  // logs "[render3d] BeginGPUComputePass (<name>): <error>". Sets `ran`
  // when the dispatch was recorded.
  bool run_compute_pass(gpu::CommandBuffer* cb, bool ready, const EffectComputePass& pass, bool& ran);

 private:
  void release_shared_objects();

  EffectUnavailableLine line_;
  EffectModuleConfig3D config_{};
  bool unavailable_ = false;
  bool formats_tested_ = false;
  const char* reason_ = kEffectReasonNone;
  uint64_t unavailable_lines_ = 0;
  std::vector<gpu::Sampler> samplers_;
  std::vector<gpu::ComputePipeline> pipelines_;
};

}  // namespace game
