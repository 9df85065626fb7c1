// The shared shape of the effect modules, through a stand-in module with two
// compute passes (the second reads the first): the tier decision and its
// reason, one unavailable line per configuration as valid JSON, the pass
// chain on a real device, and what a failed pass begin leaves behind.
#include "renderer/render3d/effects/effect_module_3d.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "assets/gpu_readback.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/render3d/effects/effect_stats_writer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;
namespace gpu = game::gpu;

constexpr const char* kCode = "render3d.standin.unavailable";
// Two groups of 8 would cover 16 texels, so a third, partly used group is needed to reach texel
// 19.
constexpr uint32_t kSize = 20;  // not a multiple of the 8 x 8 groups

// The same format and usages that prepare_frame gives its two textures.
const std::vector<EffectFormatTest> kGoodFormats = {
    {gpu::TextureFormat::R8G8B8A8_UNORM, gpu::TextureUsage::Sampler | gpu::TextureUsage::ComputeStorageWrite}};
// No device writes block-compressed texels from a compute pass.
const std::vector<EffectFormatTest> kBadFormats = {
    {gpu::TextureFormat::R8G8B8A8_UNORM, gpu::TextureUsage::Sampler},
    {gpu::TextureFormat::BC1_RGBA_UNORM, gpu::TextureUsage::Sampler | gpu::TextureUsage::ComputeStorageWrite}};

// Per frame the calls go begin_frame, choose_tier, prepare_frame, pass_fill, pass_scale;
// result_texture and write_stats then report what came of them. configure must come first and may
// be repeated.
class StandInEffect : public EffectModule3D {
 public:
  StandInEffect()
      : EffectModule3D({kCode, "the stand-in effect cannot run on this device", "rebuild the stand-in shaders"}) {}
  // The textures are members of this class, so they are released here, before the base part is
  // destroyed.
  ~StandInEffect() override { destroy(); }

  // The old textures go first, while the module still has the configuration they were created
  // under.
  void configure(EffectModuleConfig3D config, std::vector<EffectFormatTest> formats) {
    release_textures();
    configure_module(std::move(config));
    formats_ = std::move(formats);
    frames_ = 0;
  }
  void destroy() {
    release_textures();
    destroy_module();
  }
  // Without clearing the pass flags, result_texture could hand out last frame's texels when this
  // frame's passes did not run.
  void begin_frame() {
    begin_module_frame();
    requested_ = active_ = false;
    fill_ran_ = scale_ran_ = false;
  }
  // requested_ keeps the caller's wish even when the tier refuses it, so the stats can show
  // enabled true beside active false.
  bool choose_tier(bool requested) {
    requested_ = active_ = requested;
    if (active_) active_ = choose_effect_tier("ssao", "environment.ssao", "drawn without the stand-in");
    return active_;
  }
  // Returns true only when both textures exist and the passes may be recorded. An effect that is
  // off gives its textures back here.
  bool prepare_frame() {
    if (!active_) {
      release_textures();
      return false;
    }
    // The order matters: unavailable() stops a configuration that has already failed before
    // anything is tested again, and the first check to fail keeps the later ones from running. A
    // missing fill pipeline therefore hides whatever is wrong with the scale pipeline.
    if (device() == nullptr || unavailable() ||
        !check_formats(formats_, " cannot be written by a compute pass and sampled here") || !ensure_sampler(0, {}) ||
        !ensure_pipeline(0, "effect_fill.comp") || !ensure_pipeline(1, "effect_scale.comp")) {
      active_ = false;
      // A null device stops the chain before any check has run, so an empty reason is filled in
      // here.
      if (reason()[0] == '\0' || unavailable()) set_reason(kEffectReasonUnavailable);
      return false;
    }
    // One description serves both textures: each is written as storage by its own pass, and the
    // first is also sampled by the second pass.
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM;
    info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ComputeStorageWrite;
    info.width = info.height = kSize;
    // Created once and kept for later frames; the second is tried only when the first exists.
    if (!first_) first_ = create_texture("standin.first", info);
    if (first_ && !second_) second_ = create_texture("standin.second", info);
    // Half a pair is of no use, so both are released and a later frame starts from nothing.
    if (!first_ || !second_) {
      release_textures();
      return false;
    }
    // Counts prepared frames, not finished ones: a frame whose first pass cannot begin is still
    // counted.
    ++frames_;
    return true;
  }
  // Writes one colour into first_. The pass description points at the local arrays, so they must
  // live until run_compute_pass returns. fill_ran_ is handed over to be set when the pass was
  // recorded.
  bool pass_fill(gpu::CommandBuffer* cb) {
    const std::array<gpu::StorageTextureReadWriteBinding, 1> storage = {{{first_, 0, 0, false}}};
    const std::array<float, 4> color = {0.2f, 0.4f, 0.6f, 1.0f};
    EffectComputePass pass{.name = "standin.fill",
                           .pipeline = pipeline(0),
                           .storage_textures = storage,
                           .samplers = {},
                           .uniforms = color.data(),
                           .uniform_size = sizeof color,
                           .groups_x = work_groups(kSize, 8),
                           .groups_y = work_groups(kSize, 8)};
    return run_compute_pass(cb, active_, pass, fill_ran_);
  }
  // Samples first_ and writes the scaled colour to second_. It is gated on fill_ran_, because
  // without the fill first_ holds nothing from this frame.
  bool pass_scale(gpu::CommandBuffer* cb) {
    const std::array<gpu::StorageTextureReadWriteBinding, 1> storage = {{{second_, 0, 0, false}}};
    const std::array<gpu::TextureSamplerBinding, 1> samplers = {{{first_, sampler(0), false}}};
    const std::array<float, 4> scale = {2.0f, 0.5f, 1.0f, 1.0f};
    EffectComputePass pass{.name = "standin.scale",
                           .pipeline = pipeline(1),
                           .storage_textures = storage,
                           .samplers = samplers,
                           .uniforms = scale.data(),
                           .uniform_size = sizeof scale,
                           .groups_x = work_groups(kSize, 8),
                           .groups_y = work_groups(kSize, 8)};
    return run_compute_pass(cb, active_ && fill_ran_, pass, scale_ran_);
  }
  // A null handle unless both passes ran this frame, so a caller can't pick up a half-made result.
  gpu::Texture result_texture() const { return active_ && fill_ran_ && scale_ran_ ? second_ : gpu::Texture{}; }
  void write_stats(std::ostream& out) const {
    // Active here means that there is a result, not that active_ is set. A frame with a failed
    // pass thus reports active false with an empty reason.
    EffectStatsWriter(out, "standin", requested_, static_cast<bool>(result_texture()), reason())
        .integer("frames", static_cast<int64_t>(frames_));
  }
  bool active() const { return active_; }

 protected:
  // The way for the base class to clear a flag that is private to this class; after
  // mark_unavailable the tests expect active() to be false.
  void switch_off_effects() override { active_ = false; }

 private:
  // prepare_frame creates a texture only where the handle is null, so the handles must be null
  // after this. It can run repeatedly, as configure and destroy both call it.
  void release_textures() {
    release_texture(first_);
    release_texture(second_);
  }

  std::vector<EffectFormatTest> formats_;
  // The first two hold the tier decision and the last two what was recorded; begin_frame clears
  // all four.
  bool requested_ = false, active_ = false, fill_ran_ = false, scale_ran_ = false;
  gpu::Texture first_{}, second_{};
  uint64_t frames_ = 0;
};

// The fragment starts with a comma, so a dummy member goes in front: {"x":0,"standin":{...}}. at()
// throws if the section is missing.
json stats_of(const StandInEffect& e) {
  std::ostringstream out;
  e.write_stats(out);
  return json::parse("{\"x\":0" + out.str() + "}").at("standin");
}

// Keeps the log messages that contain kCode and parses each as a whole, so text around the JSON
// would fail as well.
std::vector<json> unavailable_lines(const testkit::LogCapture& log) {
  std::vector<json> lines;
  for (const std::string& m : log.messages()) {
    if (m.find(kCode) == std::string::npos) continue;
    lines.push_back(json::parse(m));  // throws, failing the test, on broken JSON
  }
  return lines;
}

TEST(EffectModule, ALowTierTurnsTheEffectOffWithReasonTierAndTellsTheTableOnce) {
  testkit::LogCapture log;
  GpuTiers tiers;
  tiers.set_device(0, "vulkan");  // "web": below the row's "standard"
  StandInEffect e;
  e.configure({.device = nullptr, .compute_loader = {}, .tiers = &tiers}, kGoodFormats);
  for (int frame = 0; frame < 3; ++frame) {
    e.begin_frame();
    EXPECT_FALSE(e.choose_tier(true));
    EXPECT_STREQ(e.reason(), "tier");
    const json s = stats_of(e);
    EXPECT_EQ(s["enabled"], true);
    EXPECT_EQ(s["active"], false);
    EXPECT_EQ(s["reason"], "tier");
  }
  // Three refused frames fold into one noted entry with a count of 3, and into one log line.
  ASSERT_EQ(tiers.noted().size(), 1u);
  EXPECT_EQ(tiers.noted()[0].count, 3u);
  EXPECT_EQ(tiers.noted()[0].where, "environment.ssao");
  EXPECT_EQ(log.count("\"render.tier"), 1);
  EXPECT_TRUE(unavailable_lines(log).empty());

  // Not requested: no reason, nothing noted.
  e.begin_frame();
  EXPECT_FALSE(e.choose_tier(false));
  EXPECT_STREQ(e.reason(), "");
  EXPECT_FALSE(stats_of(e).contains("reason"));
}

TEST(EffectModule, TheUnavailableLineIsValidJsonWhateverItsTextsHold) {
  testkit::LogCapture log;
  StandInEffect e;
  e.configure({}, kGoodFormats);
  e.begin_frame();
  e.choose_tier(true);
  // Holds what JSON must escape (backslashes, quotes, a newline, a tab) and the byte 0xff, which
  // is not valid UTF-8 and comes back as U+FFFD, the bytes ef bf bd.
  const std::string detail = "C:\\shaders\\gtao \"main\"\n\ttab \xff end";
  e.mark_unavailable("quote\"what", detail);
  // The second call in the same configuration prints nothing.
  e.mark_unavailable("second", "not printed");
  const std::vector<json> lines = unavailable_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["code"], kCode);
  EXPECT_EQ(lines[0]["what"], "quote\"what");
  EXPECT_EQ(lines[0]["detail"], "C:\\shaders\\gtao \"main\"\n\ttab \xef\xbf\xbd end");
  EXPECT_EQ(lines[0]["message"], "the stand-in effect cannot run on this device");
  // The module appends its own hint to the fix text given to the constructor.
  EXPECT_EQ(lines[0]["fix"],
            "rebuild the stand-in shaders; `tavric --render-caps --json` says whether compute works here");
  EXPECT_EQ(log.messages().size(), 1u);
  EXPECT_FALSE(e.active());
  EXPECT_STREQ(e.reason(), "unavailable");

  // Later frames of the configuration stay off without a second line.
  e.begin_frame();
  EXPECT_FALSE(e.choose_tier(true));
  EXPECT_STREQ(e.reason(), "unavailable");
  EXPECT_EQ(unavailable_lines(log).size(), 1u);
}

// The tests hold their module as a local, so it is destroyed, and its textures released, before
// device_ goes.
class EffectModuleDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device_ = testkit::make_test_device(error);
    if (!device_) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }

  // An empty loader is replaced by one that builds the test shaders, so a configuration with no
  // loader at all can't be made through this helper. The default loader captures the fixture,
  // which outlives the module.
  EffectModuleConfig3D config(ComputeLoader3D loader = {}) {
    if (!loader) {
      loader = [this](const std::string& stem, std::string& error) {
        return create_compute_pipeline(*device_, TAVRIC_EFFECT_TEST_SHADERS, stem, error);
      };
    }
    // With no tier table choose_tier does not refuse the effect, so these tests depend on the
    // device alone.
    return {.device = device_.get(), .compute_loader = std::move(loader), .tiers = nullptr};
  }

  // One frame of the stand-in; `block_first_pass` keeps a copy pass open
  // over the first pass so that its compute pass cannot begin.
  bool frame(StandInEffect& e, bool block_first_pass = false) {
    e.begin_frame();
    e.choose_tier(true);
    // Leaves before a command buffer is acquired, so none is left unsubmitted.
    if (!e.prepare_frame()) return false;
    gpu::CommandBuffer* cb = device_->acquire_command_buffer();
    gpu::CopyPass* blocker = block_first_pass ? gpu::begin_copy_pass(cb) : nullptr;
    e.pass_fill(cb);
    // Closed before the second pass, so that if pass_scale stays unrecorded it is because of its
    // own gate and not the open copy pass.
    if (blocker) gpu::end_copy_pass(blocker);
    e.pass_scale(cb);
    // Waiting on the fence lets the caller read the texture back or release it once the GPU is
    // done.
    gpu::Fence fence = device_->submit_and_acquire_fence(cb);
    EXPECT_TRUE(device_->wait_for_fences(true, &fence, 1));
    device_->release_fence(fence);
    return true;
  }

  std::unique_ptr<gpu::Device> device_;
};

TEST_F(EffectModuleDevice, TwoPassesRecordInOrderAndTheResultHoldsTheSecondPassesTexels) {
  testkit::LogCapture log;
  StandInEffect e;
  e.configure(config(), kGoodFormats);
  ASSERT_TRUE(frame(e));
  const gpu::Texture result = e.result_texture();
  ASSERT_TRUE(result);
  const json s = stats_of(e);
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["active"], true);
  EXPECT_FALSE(s.contains("reason"));
  EXPECT_EQ(s["frames"], 1);
  const std::vector<uint8_t> texels = testkit::read_level(*device_, result, kSize, kSize);
  // (0.2, 0.4, 0.6) x (2, 0.5, 1) = (0.4, 0.2, 0.6); alpha ramps with x.
  for (uint32_t y : {0u, kSize - 1}) {
    // 7 and 8 lie on either side of a group border; 19 is the last texel, in the partly used
    // group.
    for (uint32_t x : {0u, 7u, 8u, kSize - 1}) {
      // Four bytes per texel in rows of 20: texel (19, 19) starts at byte 1596 of 1600.
      const uint8_t* t = &texels[(y * kSize + x) * 4];
      // 0.4 * 255 = 102, 0.2 * 255 = 51 and 0.6 * 255 = 153, with one step allowed for rounding.
      EXPECT_NEAR(t[0], 102, 1) << x << "," << y;
      EXPECT_NEAR(t[1], 51, 1) << x << "," << y;
      EXPECT_NEAR(t[2], 153, 1) << x << "," << y;
      EXPECT_EQ(t[3], x) << x << "," << y;
    }
  }
  EXPECT_TRUE(unavailable_lines(log).empty());
  EXPECT_EQ(log.count("BeginGPUComputePass"), 0);
}

// kBadFormats starts with an entry that passes, so the check has to go on to the second one to
// fail.
TEST_F(EffectModuleDevice, AFailedFormatTestPrintsOneLinePerConfiguration) {
  testkit::LogCapture log;
  StandInEffect e;
  e.configure(config(), kBadFormats);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(frame(e));
    EXPECT_STREQ(e.reason(), "unavailable");
    const json s = stats_of(e);
    EXPECT_EQ(s["enabled"], true);
    EXPECT_EQ(s["active"], false);
    EXPECT_EQ(s["reason"], "unavailable");
  }
  std::vector<json> lines = unavailable_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["what"], "format");
  EXPECT_EQ(lines[0]["detail"], "? cannot be written by a compute pass and sampled here");

  // A new configuration tests again, and says so once more.
  e.configure(config(), kBadFormats);
  // Configuring again clears the unavailable state, but the module's own line count runs on, to 2
  // below.
  EXPECT_FALSE(e.unavailable());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(e));
  EXPECT_EQ(unavailable_lines(log).size(), 2u);
  EXPECT_EQ(e.unavailable_lines(), 2u);

  // With formats the device has, the same module runs.
  e.configure(config(), kGoodFormats);
  EXPECT_TRUE(frame(e));
  EXPECT_TRUE(e.result_texture());
}

// The pipelines are asked for in order and the first failure ends the chain, so the line names the
// fill shader only.
TEST_F(EffectModuleDevice, ALoaderErrorWithQuotesAndBackslashesStaysOneValidLine) {
  testkit::LogCapture log;
  StandInEffect e;
  const std::string error = "cannot read \"C:\\build\\shaders\\effect_fill.comp.spv\"";
  e.configure(config([error](const std::string&, std::string& out) {
                out = error;
                return gpu::ComputePipeline{};
              }),
              kGoodFormats);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(frame(e));
  std::vector<json> lines = unavailable_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["what"], "effect_fill.comp");
  EXPECT_EQ(lines[0]["detail"], error);

  // A loader that says nothing, and no loader at all.
  for (ComputeLoader3D loader : {ComputeLoader3D([](const std::string&, std::string&) { return gpu::ComputePipeline{}; }),
                                 ComputeLoader3D()}) {
    // Cleared for each loader, so that one line is expected per round. Both rounds give the same
    // detail, as an empty error text is replaced by it.
    log.clear();
    e.configure({.device = device_.get(), .compute_loader = loader, .tiers = nullptr}, kGoodFormats);
    EXPECT_FALSE(frame(e));
    lines = unavailable_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["detail"], "no compute loader");
  }
}

// frame() still returns true, because preparing succeeded and the command buffer was submitted.
TEST_F(EffectModuleDevice, AFirstPassThatCannotBeginLeavesTheLaterPassesUnrecorded) {
  testkit::LogCapture log;
  StandInEffect e;
  e.configure(config(), kGoodFormats);
  ASSERT_TRUE(frame(e, /*block_first_pass=*/true));
  EXPECT_EQ(log.count("[render3d] BeginGPUComputePass (standin.fill): "), 1);
  // The second pass did not try to begin.
  EXPECT_EQ(log.count("BeginGPUComputePass"), 1);
  EXPECT_FALSE(e.result_texture());
  const json s = stats_of(e);
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["active"], false);
  // A pass that cannot begin costs one frame and does not make the configuration unavailable, so
  // no reason is given and no line printed.
  EXPECT_FALSE(s.contains("reason"));
  EXPECT_TRUE(unavailable_lines(log).empty());

  // The next frame runs again.
  ASSERT_TRUE(frame(e));
  EXPECT_TRUE(e.result_texture());
}

}  // namespace
}  // namespace game
