// SDLGpuRenderer on a headless device (lavapipe on CI): construction state,
// the initialisation's stage table and HDR decision with the debug switches,
// frames that clear and present, and release.
#include "renderer/sdl_gpu_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <vector>

#include "gpu/device.h"
#include "renderer/device/device_report.h"
#include "renderer/render3d/effects/cpu_fog_probes_3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using gpu::TextureFormat;

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  // The first set of a name records what the process had before; later sets leave that record
  // alone. ForcedHeadroom sets one variable five times and the destructor still brings back the
  // starting value.
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // getenv returns null for a variable that is not set. That is kept as nullopt, distinct from
      // an empty string, so the destructor unsets the variable instead of leaving it set but
      // empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name, value, 1);
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Each test gets its own 32x16 headless device. SetUp makes only the device; a test sets its debug
// variables first and then calls init, because the switches under test are looked at while the
// renderer initialises.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", "TAVRIC_DEBUG_DENY_SCENE_FORMATS",
                          "TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM", "TAVRIC_DEBUG_SPLIT_STAGE_FORMATS"}) {
      // Setting an empty value first makes the guard record the old one; the unsetenv after it
      // then really removes the variable, so a switch left in the developer's shell cannot change
      // the results.
      env.set(v, "");
      ::unsetenv(v);
    }
    gpu::DeviceDesc desc;
    desc.headless_width = 32;
    desc.headless_height = 16;
    std::string error;
    device = gpu::Device::create(desc, &error);
    // A skip here still leads to TearDown, where resetting the two empty pointers does nothing.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // The renderer was given a raw pointer to the device, so it has to go before the device does.
    renderer.reset();
    device.reset();
  }
  // Can be called several times in one test: the assignment destroys the previous renderer before
  // the new one initialises on the same device. The result is returned, not asserted, since
  // ForcedHeadroom expects false.
  bool init(RenderingConfig config = {}) {
    renderer = std::make_unique<SDLGpuRenderer>();
    return renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{320, 180}, config);
  }

  // Declared first and so destroyed last: the environment returns to its old state after the log
  // capture, the device and the renderer are gone.
  EnvGuard env;
  testkit::LogCapture log;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
};

TEST(RendererConstruction, NeverInitialisedAnswersItsDefaults) {
  SDLGpuRenderer r;
  EXPECT_EQ(r.gpu_device(), nullptr);
  EXPECT_EQ(r.logical_size(), (Vec2{0, 0}));
  // Starting from 7 shows that drawable_size writes both outputs even without a device; with zeros
  // the checks would pass on untouched variables.
  uint32_t w = 7, h = 7;
  r.drawable_size(w, h);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_FLOAT_EQ(r.stretch_scale(), 1.0f);
  EXPECT_EQ(r.camera_2d(), Transform2D{});
  EXPECT_EQ(r.anti_aliasing(), AntiAliasingSettings{});
  EXPECT_TRUE(r.wait_for_gpu_idle());
  EXPECT_FALSE(r.device_lost());
  EXPECT_EQ(r.ui_base_rect(), (std::array<float, 4>{0, 0, 0, 0}));
  // Frames and release without a device do nothing.
  r.begin_frame([](Vec2) { return Transform2D{}; });
  EXPECT_FALSE(r.frame_active());
  r.end_frame();
  // Released twice on purpose: the second call finds nothing left and must be as quiet as the
  // first.
  r.release_gpu_resources();
  r.release_gpu_resources();
  EXPECT_EQ(r.frames_presented(), 0u);
}

TEST_F(RendererTest, HeadlessSdrStageTable) {
  ASSERT_TRUE(init());
  EXPECT_FALSE(renderer->has_swapchain());
  EXPECT_EQ(renderer->stage_table_text(),
            "scene=rgba8_unorm_srgb/linear composite=bgra8_unorm/srgb_encoded ui_offscreen=bgra8_unorm/srgb_encoded "
            "display=bgra8_unorm/srgb_encoded swapchain=bgra8_unorm/srgb_encoded");
  // Five stages but two distinct formats, rgba8_unorm_srgb for the scene and bgra8_unorm for the
  // rest, so two format slots.
  EXPECT_EQ(renderer->stages().slot_count, 2);
  EXPECT_TRUE(renderer->sampler(kNearestRepeat));
  EXPECT_TRUE(renderer->white_texture());
  EXPECT_TRUE(renderer->quad_vertex_buffer());
  EXPECT_EQ(renderer->gpu_tiers().backend(), "vulkan");
  EXPECT_EQ(renderer->logical_size(), (Vec2{320, 180}));
}

TEST_F(RendererTest, HdrDecisionMessages) {
  struct Case {
    bool hdr;
    const char* deny;
    const char* reason;
    const char* explanation_start;
    TextureFormat scene;
  };
  // The reason is the same in each row because the swapchain check comes first; what varies is the
  // scene format. HDR asked for gives rgba16_float, and falls back to rgba8_unorm_srgb when that
  // format is denied.
  const Case cases[] = {
      // A headless run asks first for a swapchain.
      {false, nullptr, "no_swapchain", "the window has no swapchain", TextureFormat::R8G8B8A8_UNORM_SRGB},
      {true, nullptr, "no_swapchain", "the window has no swapchain", TextureFormat::R16G16B16A16_FLOAT},
      {true, "rgba16_float", "no_swapchain", "the window has no swapchain", TextureFormat::R8G8B8A8_UNORM_SRGB},
  };
  for (const Case& c : cases) {
    log.clear();
    // Once set, the denial stays for the rest of the test, so the row that uses it comes last; an
    // earlier place would spoil the row that expects rgba16_float.
    if (c.deny) env.set("TAVRIC_DEBUG_DENY_SCENE_FORMATS", c.deny);
    RenderingConfig config;
    config.hdr = c.hdr;
    config.hdr_output = 1;
    ASSERT_TRUE(init(config));
    EXPECT_EQ(renderer->scene_format().actual, c.scene);
    EXPECT_EQ(renderer->hdr_output().reason, c.reason);
    EXPECT_FALSE(renderer->hdr_output().active);
    // The match runs from the backend name through the reason to the start of the explanation, and
    // a count of 1 also rules out a repeated line.
    EXPECT_EQ(log.count(std::string("not available on GPU backend 'vulkan' (reason: ") + c.reason + "): " +
                        c.explanation_start),
              1);
    if (c.deny) {
      EXPECT_EQ(log.count("cannot create rgba16_float as COLOR_TARGET | SAMPLER (see TAVRIC_DEBUG_DENY_SCENE_FORMATS): "
                          "the scene stage falls back to rgba8_unorm_srgb (reason: float_render_target_unsupported)"),
                1);
    } else if (c.hdr) {
      EXPECT_EQ(log.count("[render] HDR on: scene stage = rgba16_float (linear, scene-referred)"), 1);
    }
  }
  // hdr_output off: no decision line at all.
  log.clear();
  ASSERT_TRUE(init());
  EXPECT_EQ(log.count("HDR output"), 0);
}

TEST_F(RendererTest, ForcedHeadroom) {
  // One value for each way to fail: below 1, a leading space, trailing text after a number, and
  // above 64. A bad value makes initialisation fail instead of being ignored.
  for (const char* bad : {"0.5", " 2", "2x", "65"}) {
    log.clear();
    env.set("TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM", bad);
    EXPECT_FALSE(init()) << bad;
    EXPECT_EQ(log.count(std::string("[render] TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM: expected a headroom in [1, 64], got '") +
                        bad + "'"),
              1);
  }
  env.set("TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM", "4");
  ASSERT_TRUE(init());
  EXPECT_EQ(renderer->display_hdr(), (DisplayHdr{true, 4.0f, 1.0f, true}));
}

TEST_F(RendererTest, SplitStageFormats) {
  env.set("TAVRIC_DEBUG_SPLIT_STAGE_FORMATS", "ui_offscreen");
  ASSERT_TRUE(init());
  const StageTable& t = renderer->stages();
  EXPECT_EQ(t[RenderStage::UiOffscreen].format, TextureFormat::R8G8B8A8_UNORM);
  EXPECT_EQ(t[RenderStage::UiOffscreen].encoding, StageEncoding::SrgbEncoded);
  EXPECT_EQ(t.slot_count, 3);
  // With the UI stage on rgba8_unorm and the composite on bgra8_unorm the two can no longer share
  // a slot, which raises the count from 2 to 3.
  EXPECT_NE(t[RenderStage::UiOffscreen].format_slot, t[RenderStage::Composite].format_slot);
  EXPECT_EQ(log.count("[render] TAVRIC_DEBUG_SPLIT_STAGE_FORMATS=ui_offscreen: scene=rgba8_unorm_srgb/linear "
                      "composite=bgra8_unorm/srgb_encoded ui_offscreen=rgba8_unorm/srgb_encoded"),
            1);
  // The scene's twin keeps the table consistent too.
  env.set("TAVRIC_DEBUG_SPLIT_STAGE_FORMATS", "scene");
  ASSERT_TRUE(init());
  EXPECT_EQ(renderer->stages()[RenderStage::Scene].format, TextureFormat::B8G8R8A8_UNORM_SRGB);
}

TEST_F(RendererTest, HeadlessFramesClearPresentAndNeverCountAsFailures) {
  ASSERT_TRUE(init());
  int camera_calls = 0;
  for (int i = 0; i < 5; ++i) {
    // The camera callback runs once in each begin_frame and receives the logical size after
    // stretching. The drawable is 32x16, ratio 2, so the height stays 180 and the width becomes
    // 180 x 2 = 360.
    renderer->begin_frame([&](Vec2 size) {
      ++camera_calls;
      // "expand" widens the 320x180 design to the 2:1 drawable.
      EXPECT_EQ(size, (Vec2{360, 180}));
      return Transform2D{};
    });
    ASSERT_TRUE(renderer->frame_active());
    uint32_t w = 0, h = 0;
    renderer->drawable_size(w, h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    renderer->end_frame();
    EXPECT_FALSE(renderer->frame_active());
  }
  EXPECT_EQ(camera_calls, 5);
  EXPECT_EQ(renderer->frames_presented(), 5u);
  EXPECT_EQ(renderer->failures().consecutive(), 0u);
  EXPECT_EQ(log.count("failed"), 0);
}

// Frames 1 to 3 present and frames 4 to 6 fail, which gives three presented and three consecutive
// failures. The failure is logged once, not once a frame.
TEST_F(RendererTest, InjectedFailuresAfterFrames) {
  env.set("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", "3");
  uint64_t now = 0;
  ASSERT_TRUE(init());
  // A clock made of a variable: the second function adds the requested nanoseconds to now instead
  // of sleeping, so waiting after a failure costs the test no real time.
  renderer->set_clock(GpuClock{[&] { return now; }, [&](uint64_t ns) { now += ns; }});
  EXPECT_EQ(renderer->gpu_fail_after_frames(), 3u);
  for (int i = 0; i < 6; ++i) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->end_frame();
  }
  EXPECT_EQ(renderer->frames_presented(), 3u);
  EXPECT_EQ(renderer->failures().consecutive(), 3u);
  EXPECT_EQ(log.count("[SDL] SDL_AcquireGPUCommandBuffer (injected: TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES) failed"), 1);
}

TEST_F(RendererTest, ReleaseTwiceLeavesNothing) {
  ASSERT_TRUE(init());
  renderer->begin_frame([](Vec2) { return Transform2D{}; });  // an open frame is dropped
  // Shutdown comes while a frame is still open. Afterwards the renderer answers as if never
  // initialised: no device, no textures or samplers, no active frame.
  renderer->shutdown();
  EXPECT_EQ(renderer->gpu_device(), nullptr);
  EXPECT_FALSE(renderer->white_texture());
  EXPECT_FALSE(renderer->sampler(kLinearClamp));
  EXPECT_FALSE(renderer->frame_active());
  renderer->release_gpu_resources();
  EXPECT_TRUE(device->wait_for_idle());
  // Destruction is deferred on the device, so the wait comes first; a count above zero after it
  // would mean that the renderer left something queued.
  EXPECT_EQ(device->stats().pending_destroys, 0u);
}

TEST_F(RendererTest, DeviceReport) {
  const std::string report = SDLGpuRenderer::device_report_json(*device, TAVRIC_BINARY_DIR "/shaders/");
  // The keys in their fixed order, and the compute self-test really ran.
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(report);
  // An ordered_json keeps the keys in the order of the text. The plain json type sorts them, and
  // the comparison could not see a changed order.
  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "driver", "hdr_tier", "gpu_tier", "compute",
                                            "scene_formats", "depth_tier", "depth", "shadow_depth", "3d_available",
                                            "device", "samplers_3d", "effects_3d", "fog_probes_3d", "displays"}));
  // The device type and the 3D linear samplers' anisotropy agree: trilinear
  // on a CPU device, 4 on hardware.
  const bool cpu = device->is_software();
  EXPECT_EQ(parsed["device"]["type"], cpu ? "cpu" : "gpu") << report;
  EXPECT_EQ(parsed["samplers_3d"]["linear_anisotropy"], cpu ? 1 : 4) << report;
  // The reason is present only where something was reduced: a string on a software device, null on
  // hardware.
  if (cpu) {
    EXPECT_EQ(parsed["samplers_3d"]["reason"], "software_rasteriser") << report;
  } else {
    EXPECT_TRUE(parsed["samplers_3d"]["reason"].is_null()) << report;
  }
  // The screen-space effects a CPU device's run draws cheaper, unless the
  // run asks for the full ones.
  const char* full = std::getenv("TAVRIC_RENDER_FULL_EFFECTS");
  // Only the exact value "1" asks for the full effects; unset or any other text leaves the
  // reduction in place on a CPU device. The test reads the variable itself, so it holds with
  // either setting.
  EXPECT_EQ(parsed["effects_3d"]["reduced"], cpu && (full == nullptr || std::string(full) != "1")) << report;
  EXPECT_EQ(parsed["effects_3d"]["reason"].is_null(), !parsed["effects_3d"]["reduced"].get<bool>()) << report;
  // The fog and probe reductions go with the screen-space effects'.
  const bool reduced = parsed["effects_3d"]["reduced"].get<bool>();
  // A JSON null stands for "no limit applied", hence the comparison with nullptr when nothing is
  // reduced.
  EXPECT_EQ(parsed["fog_probes_3d"]["volumetric_fog_size_max"], reduced ? nlohmann::ordered_json(32) : nullptr);
  EXPECT_EQ(parsed["fog_probes_3d"]["probe_visibility"], !reduced) << report;
  EXPECT_EQ(parsed["fog_probes_3d"]["reason"], reduced ? nlohmann::ordered_json("software_rasteriser") : nullptr);
  EXPECT_EQ(parsed["compute"]["verified"], true) << report;
  EXPECT_EQ(parsed["compute"]["mismatches"], 0) << report;
  EXPECT_TRUE(parsed["compute"]["error"].is_null()) << report;
  EXPECT_EQ(parsed["depth_tier"], "d32_float") << report;
  EXPECT_EQ(parsed["3d_available"], true) << report;
  // Searching backwards from position 0 can match only at the start, so this checks the prefix of
  // the raw text, including the absence of spaces, which the parsed form cannot show.
  EXPECT_EQ(report.rfind("{\"schema_version\":1,\"driver\":\"vulkan\",\"hdr_tier\":\"float16\",\"gpu_tier\":{", 0), 0u)
      << report;
  EXPECT_NE(report.find("\"scene_formats\":[{\"format\":\"rgba16_float\",\"range\":\"hdr\",\"supported\":true},"),
            std::string::npos);
  EXPECT_NE(report.find(",\"displays\":[]}"), std::string::npos) << "no SDL video here: no displays";
  // The report reads the switches at each call, so the same device can be asked again with formats
  // denied. The guard saves these variables too, the depth one for the first time here.
  env.set("TAVRIC_DEBUG_DENY_SCENE_FORMATS", "rgba16_float");
  env.set("TAVRIC_DEBUG_DENY_DEPTH_FORMATS", "d32_float");
  const std::string denied = SDLGpuRenderer::device_report_json(*device, "shaders/");
  EXPECT_NE(denied.find("\"hdr_tier\":\"sdr8\""), std::string::npos);
  EXPECT_NE(denied.find("{\"format\":\"rgba16_float\",\"range\":\"hdr\",\"supported\":false}"), std::string::npos);
  EXPECT_EQ(denied.find("\"depth_tier\":\"d32_float\""), std::string::npos) << denied;
  EXPECT_NE(denied.find("\"requested\":\"d32_float\",\"degraded\":true,\"reason\":\"d32_float_unsupported\""),
            std::string::npos);
  // With the three depth formats denied there is no fallback left: both depth tiers become "none"
  // and 3D is reported as unavailable.
  env.set("TAVRIC_DEBUG_DENY_DEPTH_FORMATS", "d32_float d24_unorm d16_unorm");
  const std::string none = SDLGpuRenderer::device_report_json(*device, "shaders/");
  EXPECT_NE(none.find("\"depth_tier\":\"none\",\"depth\":{\"requested\":\"d32_float\",\"degraded\":true,\"reason\":"
                      "\"no_depth_format\"},\"shadow_depth\":\"none\",\"3d_available\":false"),
            std::string::npos)
      << none;
}

TEST(DeviceReportText, JsonEscapeKeepsValidUtf8AndReplacesStrayBytes) {
  struct Case {
    std::string in, out;
  };
  // Some literals are split because a hex escape takes in as many hex digits as follow: without
  // the break, the b after \x01 or the c after \xA9 would become part of the escape. Invalid input
  // gives one U+FFFD (EF BF BD) for each stray byte, so a sequence cut after two bytes gives two.
  const Case cases[] = {
      {"Dell \"U2720Q\"\t1", "Dell \\\"U2720Q\\\"\\t1"},
      {std::string("a\x01" "b\x1f"), "a\\u0001b\\u001f"},
      {"\xC3\xA9" "cran \xE2\x80\x94 \xF0\x9F\x96\xA5", "\xC3\xA9" "cran \xE2\x80\x94 \xF0\x9F\x96\xA5"},
      {"bad\xFFname", "bad\xEF\xBF\xBDname"},
      {"cut\xE2\x80", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const Case& c : cases) {
    const std::string escaped = json_escape(c.in);
    EXPECT_EQ(escaped, c.out);
    // Wrapped in quotes the result has to parse as a JSON string. The parser rejects invalid UTF-8
    // as well as raw control characters, and with exceptions off it returns a discarded value
    // instead of throwing.
    EXPECT_FALSE(nlohmann::json::parse("\"" + escaped + "\"", nullptr, false).is_discarded()) << escaped;
  }
}

}  // namespace
}  // namespace game
