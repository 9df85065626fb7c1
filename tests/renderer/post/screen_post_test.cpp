// Screen effects and the screen Material: the LUT strip sizes, the output
// plan's routing (a table), the effects block, and the effects themselves
// read back from a headless device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "gpu/device.h"
#include "renderer/post/output_plan.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// The accepted strip is N high and N squared wide, and the result is N; other sizes give 0, which
// later means that there is no LUT.
TEST(ScreenPlanTest, OnlyNByNSquaredStripsWithNFrom2To64AreLuts) {
  struct Case {
    int32_t w, h, n;
  };
  // 256 x 16 passes because 16 * 16 is 256, and 100 x 10 shows that N need not be a power of two.
  // 1 x 1 and 4225 x 65 have the right proportions but fall just outside the range of 2 to 64.
  // Zero and negative sizes must give 0 as well.
  const Case cases[] = {{256, 16, 16}, {64, 8, 8},    {4096, 64, 64}, {4, 2, 2},  {16, 16, 0},
                        {100, 10, 10}, {90, 10, 0}, {100, 11, 0}, {1, 1, 0},     {65 * 65, 65, 0}, {0, 0, 0}, {-4, -2, 0}};
  for (const Case& c : cases) EXPECT_EQ(lut_strip_size(c.w, c.h), c.n) << c.w << "x" << c.h;
}

// A flag is raised only when the effect is switched on and its values would change the image, so
// that an effect without influence does not cost a pass.
TEST(ScreenPlanTest, EffectFlagsNeedTheirEffectToDoSomething) {
  PostSettings p;
  p.chromatic_aberration_enabled = p.color_adjust_enabled = p.lut_enabled = p.vignette_enabled = p.grain_enabled = true;
  OutputPlan plan;
  // The last argument is the strip size from lut_strip_size; 0 turns the LUT flag off whatever the
  // settings say.
  plan_effect_flags(plan, p, 16);
  EXPECT_TRUE(plan.chromatic_aberration);
  EXPECT_FALSE(plan.color_adjust) << "brightness, contrast and saturation all 1";
  EXPECT_TRUE(plan.lut && plan.vignette && plan.grain);
  // The same plan is filled again on purpose: the call has to lower flags that an earlier call
  // raised, not just raise new ones.
  plan_effect_flags(plan, p, 0);
  EXPECT_FALSE(plan.lut) << "no usable strip";
  p.lut_contribution = 0.0f;
  p.vignette_intensity = p.grain_intensity = p.chromatic_aberration_intensity = 0.0f;
  // Zero means different things here. Zero intensity or contribution makes an effect idle, while
  // saturation is neutral at 1, so 0 is a real change and switches the colour adjustment on.
  p.color_adjust_saturation = 0.0f;
  plan_effect_flags(plan, p, 16);
  EXPECT_FALSE(plan.lut || plan.vignette || plan.grain || plan.chromatic_aberration);
  EXPECT_TRUE(plan.color_adjust);
}

// Each row gives the four conditions that steer the routing plus the capture request, and the
// complete route expected for them. Targets, stages and present modes are compared as plain
// numbers, so renumbering those constants means updating the table.
TEST(ScreenPlanTest, TargetsFollowTheEffectsTheMaterialTheImageAndTheDisplayStage) {
  struct Case {
    const char* what;
    bool effects, material, full, display, capture;
    uint8_t scene, ui, composite, post_target, stage, present;
    bool screen_post, capture_copy;
  };
  // The rows work best in pairs. A material alone over the full window runs without the built-in
  // screen pass, but the same material letterboxed, with a display stage, or together with an
  // effect needs that pass first. Of these rows, only the one joining effects, display and capture
  // asks for a capture copy.
  const Case cases[] = {
      {"nothing", false, false, true, false, false, 0, 0, 0, 0, 3, 0, false, false},
      {"nothing, capture", false, false, true, false, true, 1, 1, 1, 1, 3, 1, false, false},
      {"nothing, display", false, false, true, true, false, 4, 5, 4, 4, 3, 2, false, false},
      {"effects", true, false, true, false, false, 2, 2, 0, 0, 3, 0, true, false},
      {"effects, letterboxed", true, false, false, false, false, 2, 2, 0, 0, 3, 0, true, false},
      {"effects, display, capture", true, false, true, true, true, 2, 5, 4, 4, 3, 2, true, true},
      {"material, full window", false, true, true, false, false, 2, 2, 0, 3, 1, 0, false, false},
      {"material, letterboxed", false, true, false, false, false, 2, 2, 0, 3, 1, 0, true, false},
      {"material, display", false, true, true, true, false, 2, 5, 4, 3, 1, 2, true, false},
      {"effects and material", true, true, true, false, false, 2, 2, 0, 3, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    OutputPlan plan;
    // Vignette stands in for any effect; the routing is expected to react to an effect being on.
    plan.vignette = c.effects;
    plan_output_targets(plan, c.display, c.capture, c.full, c.material);
    EXPECT_EQ(plan.scene_target, c.scene) << c.what;
    EXPECT_EQ(plan.ui_target, c.ui) << c.what;
    EXPECT_EQ(plan.composite_target, c.composite) << c.what;
    EXPECT_EQ(plan.screen_post_target, c.post_target) << c.what;
    EXPECT_EQ(plan.screen_post, c.screen_post) << c.what;
    EXPECT_EQ(plan.screen_material, c.material) << c.what;
    // The stage has meaning only when the screen pass runs, so the stage numbers in rows without
    // that pass are not compared.
    if (c.screen_post) {
      EXPECT_EQ(plan.screen_post_stage, c.stage) << c.what;
    }
    EXPECT_EQ(plan.present, c.present) << c.what;
    EXPECT_EQ(plan.capture_copy, c.capture_copy) << c.what;
  }
  OutputPlan plan;
  plan.vignette = true;
  plan_output_targets(plan, true, false, true, true);
  // The fallback has to undo a plan that already holds both an effect and a material. It lowers
  // the vignette flag itself too, not just the pass, and leaves no composite handle behind, shown
  // by -1.
  plan_output_fallback(plan, true, false);
  EXPECT_FALSE(plan.screen_post || plan.screen_material || plan.vignette);
  EXPECT_EQ(plan.scene_target, kOutputDisplay);
  EXPECT_EQ(plan.ui_target, kOutputUiLayer);
  EXPECT_EQ(plan.screen_composite_handle, -1);
}

// Without a display stage no flag is set, whatever the material and operator. With one, aces, agx
// and neutral each raise their own flag, clamp and knee raise none, and the material flag is
// independent of the operator.
TEST(ScreenPlanTest, HdrPathFlagsNeedADisplayStage) {
  using T = TonemapOperator;
  struct Case {
    bool display, material;
    T tonemap;
    bool f_material, aces, agx, neutral;
  };
  const Case cases[] = {
      {false, true, T::aces, false, false, false, false},   {false, true, T::neutral, false, false, false, false},
      {true, true, T::clamp, true, false, false, false},    {true, false, T::knee, false, false, false, false},
      {true, false, T::aces, false, true, false, false},    {true, true, T::agx, true, false, true, false},
      {true, false, T::neutral, false, false, false, true},
  };
  for (const Case& c : cases) {
    const HdrPathFlags f = hdr_path_flags(c.display, c.material, c.tonemap);
    // The rows have no name, so the trace adds their inputs to the message of any check that fails
    // in this pass of the loop.
    SCOPED_TRACE(testing::Message() << "display " << c.display << " material " << c.material << " tonemap "
                                    << static_cast<int>(c.tonemap));
    EXPECT_EQ(f.screen_material, c.f_material);
    EXPECT_EQ(f.aces, c.aces);
    EXPECT_EQ(f.agx, c.agx);
    EXPECT_EQ(f.neutral, c.neutral);
  }
}

TEST(ScreenPlanTest, TheEffectsBlockHoldsOnlyTheGroupsThatAreOn) {
  PostSettings p;
  p.vignette_enabled = true;
  p.vignette_roundness = 1.0f;
  p.vignette_color = {0.1f, 0.2f, 0.3f};
  p.color_adjust_brightness = 2.0f;  // not enabled: stays zero
  OutputPlan plan;
  plan_effect_flags(plan, p, 0);
  plan.grain_scale_px = 2.0f;
  // Left uninitialised, so the zero checks below depend on the call writing those slots itself and
  // not on a cleared buffer.
  float b[36];
  const Rect2 r{10, 20, 200, 100};
  // The rectangle is chosen so that its numbers are easy to follow: in a 400 x 200 target, 10 /
  // 400 is 0.025, 20 / 200 is 0.1, and both size ratios are 0.5. Slots 4 and 5 then repeat the
  // origin in pixels.
  fill_screen_effects_block(b, plan, p, r, Vec2{400, 200}, false, (uint64_t{1} << 24) + 5, 1.0f);
  EXPECT_FLOAT_EQ(b[0], 0.025f);
  EXPECT_FLOAT_EQ(b[1], 0.1f);
  EXPECT_FLOAT_EQ(b[2], 0.5f);
  EXPECT_FLOAT_EQ(b[3], 0.5f);
  EXPECT_FLOAT_EQ(b[4], 10.0f);
  EXPECT_FLOAT_EQ(b[5], 20.0f);
  EXPECT_FLOAT_EQ(b[6], 2.0f);
  // A float holds whole numbers exactly only up to 2^24, so the index is wrapped before it is
  // stored: 2^24 + 5 becomes 5. Without the wrap, neighbouring frames of a long run could get the
  // same number.
  EXPECT_FLOAT_EQ(b[7], 5.0f) << "frame index modulo 2^24";
  for (int i : {8, 12, 13, 14, 15, 16, 17, 28}) EXPECT_EQ(b[i], 0.0f) << i;
  EXPECT_FLOAT_EQ(b[22], 2.0f) << "aspect 2, roundness 1";
  // The image is twice as wide as high, and 1 / sqrt(2 * 2 + 1 * 1) is about 0.447.
  EXPECT_FLOAT_EQ(b[23], 1.0f / std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(b[26], 0.3f);
  EXPECT_FLOAT_EQ(b[32], 1.0f);
  // Into the image texture the origin is the texture's own; an HDR white
  // scale is sRGB-encoded.
  fill_screen_effects_block(b, plan, p, r, Vec2{400, 200}, true, 0, 2.0f);
  EXPECT_EQ(b[4], 0.0f);
  EXPECT_EQ(b[5], 0.0f);
  // A white scale of 2 gives about 1.353 through the sRGB curve. The scale of 1 used earlier gives
  // 1.055 - 0.055, which is 1 again.
  EXPECT_NEAR(b[32], 1.055f * std::pow(2.0f, 1.0f / 2.4f) - 0.055f, 1e-5);
}

// Gives each test its own 64 x 64 headless device and renderer. A test sets post settings, calls
// frame(), and then looks at the read-back pixels, the list of passes, the graph dump or the
// captured log.
class ScreenPostRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 64;
    desc.headless_height = 64;
    std::string error;
    device = gpu::Device::create(desc, &error);
    // The skip leaves SetUp at once with the renderer still null. GoogleTest runs TearDown even
    // then, which is why that method checks the pointer.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64},
                                     RenderingConfig{}));
    RendererStretch st;
    st.aspect = 4;
    renderer->set_stretch(st);
    // Black around the drawn quads matters to the aberration test, which expects zero green just
    // outside its white square.
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
    // frame() reads the pixels back after each frame, so this is requested before the first one is
    // drawn.
    renderer->request_frame_readback(true);
  }
  void TearDown() override {
    // Teardown runs from dependents to owner: the texture and the renderer were made with the
    // device, so the device goes last.
    lut.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // A data strip of size n x n*n (identity unless `tint` scales red).
  void make_lut(int32_t width, int32_t height, bool identity = true) {
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    const int32_t n = height;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
        // The highest index in a tile, kept at 1 or more so that a strip one texel high does not
        // divide by zero.
        const float d = static_cast<float>(std::max(n - 1, 1));
        // Red rises across a tile, green down the rows and blue from tile to tile. In a 256 x 16
        // strip, the texel at x 37, y 5 lies in column 5 of tile 2 and gets 85, 85 and 34.
        t[0] = static_cast<uint8_t>(std::lround(255.0f * static_cast<float>(x % n) / d));
        t[1] = static_cast<uint8_t>(std::lround(255.0f * static_cast<float>(y) / d));
        // The tile number is capped at n - 1, so a strip wider than n tiles still stays within
        // 255.
        t[2] = static_cast<uint8_t>(std::lround(255.0f * static_cast<float>(std::min(x / n, n - 1)) / d));
        // Every input colour then maps to the same mid grey, which makes it obvious whether the
        // strip was used.
        if (!identity) t[0] = t[1] = t[2] = 128;
        t[3] = 255;
      }
    }
    lut = std::make_unique<Texture>();
    // A fatal assertion in a helper leaves only the helper; the calling test carries on after the
    // failure is recorded. The same holds in frame().
    ASSERT_TRUE(upload_texture_static(*lut, device.get(), width, height, texels.data(), TextureContent::Data));
  }
  // Eight vertical stripes of assorted colours, optionally a quad above the UI.
  void frame(bool above_ui = false) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    draw_content();
    if (above_ui) {
      // The switch stays in force for later draws, so it is turned off again right after the one
      // quad that needs it.
      renderer->set_draw_above_ui(true);
      renderer->draw_quad(Transform2D{}, Rect2{0, 56, 64, 8}, Color{1, 1, 0, 1}, nullptr);
      renderer->set_draw_above_ui(false);
    }
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Held in a function member so that a test can replace the picture and still use frame(). The
  // default stripes are 8 units wide, so x values of 4, 12, 20 and so on fall in their middles.
  std::function<void()> draw_content = [this] {
    const Color colors[8] = {{1, 0, 0, 1},       {0, 1, 0, 1},          {0, 0, 1, 1},       {1, 1, 1, 1},
                             {0.5f, 0.5f, 0.5f, 1}, {0.9f, 0.4f, 0.1f, 1}, {0.2f, 0.7f, 0.6f, 1}, {0.3f, 0.1f, 0.8f, 1}};
    for (int i = 0; i < 8; ++i) {
      renderer->draw_quad(Transform2D{}, Rect2{static_cast<float>(i * 8), 0, 8, 64}, colors[i], nullptr);
    }
  };
  // Returns red, green and blue in that order, whichever byte order the device chose for its
  // target. The position must lie inside the last frame, and alpha is dropped.
  std::array<int, 3> rgb(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // Upload passes are left out, so the expected lists do not depend on whether a frame also had to
  // upload something.
  std::vector<std::string> passes() const {
    std::vector<std::string> out;
    for (const std::string& p : renderer->frame_stats().passes) {
      if (p != "upload") out.push_back(p);
    }
    return out;
  }
  nlohmann::json graph_pass(const std::string& name) const {
    const nlohmann::json dump = nlohmann::json::parse(renderer->render_graph().dump_json());
    for (const auto& p : dump["passes"]) {
      if (p.value("name", "") == name) return p;
    }
    // An unknown name gives a JSON null, so a later comparison with an expected array fails as a
    // normal check.
    return nullptr;
  }
  // Returns the largest difference of any single byte, alpha included, over the length both
  // buffers share.
  static int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int d = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
  }

  // The device is declared before the objects that use it. Members are destroyed in reverse order,
  // so it would outlive them even without TearDown.
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> lut;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  // As a member it exists before SetUp runs, so messages from renderer start-up are captured too,
  // and each test begins its own count.
  testkit::LogCapture log;
};

TEST_F(ScreenPostRenderTest, AFrameWithoutEffectsHasNoScreenPass) {
  PostSettings p;
  p.vignette_enabled = true;
  p.vignette_intensity = 0.0f;  // on, but does nothing
  renderer->set_post_settings(p);
  frame();
  EXPECT_EQ(passes(), (std::vector<std::string>{"scene[0]", "output_transform"}));
  // Besides the missing pass, the intermediate target must not have been allocated either.
  EXPECT_FALSE(renderer->render_target_pooled(kPoolScreenPostComposite, 0));
  EXPECT_FALSE(log.contains("not built"));
}

TEST_F(ScreenPostRenderTest, AnIdentityStripKeepsTheImageAndAnOddSizeTurnsTheLutOff) {
  frame();
  const std::vector<uint8_t> plain = pixels;
  PostSettings p;
  p.lut_enabled = true;
  p.lut_contribution = 1.0f;
  renderer->set_post_settings(p);
  make_lut(256, 16);
  // make_lut replaces the texture object, so the new pointer has to be handed over after each call
  // and before the next frame.
  renderer->set_screen_material(lut.get(), nullptr);
  frame();
  EXPECT_TRUE(renderer->output_plan().lut);
  EXPECT_EQ(renderer->output_plan().lut_size, 16);
  EXPECT_EQ(passes(), (std::vector<std::string>{"scene[0]", "output_transform", "screen_post"}));
  // Two levels of difference are allowed for rounding on the way through the strip.
  EXPECT_LE(max_difference(pixels, plain), 2);
  // A flat grey strip really is applied.
  make_lut(256, 16, false);
  renderer->set_screen_material(lut.get(), nullptr);
  frame();
  // This point is in the pure red stripe, so both channels reach 128 only through the grey strip.
  EXPECT_NEAR(rgb(4, 32)[0], 128, 2);
  EXPECT_NEAR(rgb(4, 32)[1], 128, 2);
  // 90 x 10 is no strip: the LUT is off and no screen pass runs.
  make_lut(90, 10);
  renderer->set_screen_material(lut.get(), nullptr);
  frame();
  EXPECT_FALSE(renderer->output_plan().lut);
  EXPECT_EQ(renderer->output_plan().lut_size, 0);
  EXPECT_EQ(passes(), (std::vector<std::string>{"scene[0]", "output_transform"}));
  // Exact equality this time: with the LUT off, the frame takes the same passes as the plain one.
  EXPECT_EQ(pixels, plain);
}

TEST_F(ScreenPostRenderTest, SaturationZeroGivesGrey) {
  PostSettings p;
  p.color_adjust_enabled = true;
  p.color_adjust_saturation = 0.0f;
  renderer->set_post_settings(p);
  frame();
  for (uint32_t x = 4; x < 64; x += 8) {
    const auto c = rgb(x, 32);
    EXPECT_NEAR(c[0], c[1], 1) << "stripe at " << x;
    EXPECT_NEAR(c[1], c[2], 1) << "stripe at " << x;
  }
  // x 28 is in the white stripe and x 20 in the pure blue one. Blue adds little to luminance, so a
  // weighted grey is dark where a plain average of the channels would not separate the colours.
  EXPECT_GT(rgb(28, 32)[0], 250) << "white stays white";
  EXPECT_LT(rgb(20, 32)[0], 100) << "blue is a dark grey";
}

// The output plan's transients are declared before the bloom group's: the
// graph lists resources in the frame's own order.
TEST_F(ScreenPostRenderTest, TheOutputPlansTransientsComeBeforeTheBloomLevels) {
  draw_content = [this] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 64, 64}, Color{1, 1, 1, 1}, nullptr); };
  PostSettings p;
  // Both effects are needed: the vignette brings in the composite target and bloom brings in its
  // levels.
  p.vignette_enabled = true;
  p.vignette_intensity = 0.5f;
  p.bloom_enabled = true;
  renderer->set_post_settings(p);
  frame();
  const nlohmann::json dump = nlohmann::json::parse(renderer->render_graph().dump_json());
  std::vector<std::string> names;
  for (const auto& r : dump["resources"]) names.push_back(r.value("name", ""));
  const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // A missing name yields the list's size as its position. Without these two checks, a missing
  // bloom level would count as coming last and the order check would pass.
  ASSERT_LT(at("screen_post.composite"), static_cast<long>(names.size())) << dump.dump();
  ASSERT_LT(at("bloom.level[0]"), static_cast<long>(names.size())) << dump.dump();
  EXPECT_LT(at("screen_post.composite"), at("bloom.level[0]")) << dump.dump();
}

TEST_F(ScreenPostRenderTest, AVignetteDarkensTheCornersAndKeepsTheCentre) {
  draw_content = [this] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 64, 64}, Color{1, 1, 1, 1}, nullptr); };
  PostSettings p;
  p.vignette_enabled = true;
  p.vignette_intensity = 1.0f;
  p.vignette_radius = 0.3f;
  renderer->set_post_settings(p);
  frame();
  EXPECT_GE(rgb(32, 32)[0], 254);
  // The first entry names the pair type and the other corners take it from there.
  for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}}) EXPECT_LT(rgb(x, y)[0], 40) << x << "," << y;
  // Both points are on the middle row, 4 being nearer the left edge, so this checks a gradual
  // falloff and not just dark corners.
  EXPECT_LT(rgb(4, 32)[0], rgb(16, 32)[0]) << "darker towards the edge";
}

TEST_F(ScreenPostRenderTest, GrainChangesWithTheFrameAndAveragesToTheImage) {
  draw_content = [this] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 64, 64}, Color{0.5f, 0.5f, 0.5f, 1}, nullptr); };
  frame();
  // The grey level without grain, in green, is the reference for both the average and the count
  // below.
  const int flat = rgb(10, 10)[1];
  PostSettings p;
  p.grain_enabled = true;
  p.grain_intensity = 0.1f;
  renderer->set_post_settings(p);
  // The index is set by hand, so the two grainy frames differ in a known input and the last check
  // does not depend on how many frames ran before.
  renderer->set_frame_index(1);
  frame();
  const std::vector<uint8_t> first = pixels;
  double sum = 0;
  int distinct = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      sum += rgb(x, y)[1];
      distinct += rgb(x, y)[1] != flat ? 1 : 0;
    }
  }
  // The noise has to go both ways around the grey. Over 4096 pixels the mean may move by at most
  // two levels, while more than half of the pixels must differ.
  EXPECT_NEAR(sum / (w * h), flat, 2.0);
  EXPECT_GT(distinct, static_cast<int>(w * h) / 2);
  renderer->set_frame_index(2);
  frame();
  EXPECT_NE(pixels, first);
}

TEST_F(ScreenPostRenderTest, ChromaticAberrationSplitsAWhiteEdge) {
  draw_content = [this] { renderer->draw_quad(Transform2D{}, Rect2{40, 16, 16, 32}, Color{1, 1, 1, 1}, nullptr); };
  frame();
  EXPECT_EQ(rgb(54, 32), (std::array<int, 3>{255, 255, 255}));
  PostSettings p;
  p.chromatic_aberration_enabled = true;
  // Far above the default of 0.25, so that the channels move apart by whole pixels and can be
  // sampled on either side of the edge.
  p.chromatic_aberration_intensity = 10.0f;
  renderer->set_post_settings(p);
  frame();
  // Right of the centre red is pulled from further out, blue from further in.
  const auto inside = rgb(54, 32), outside = rgb(58, 32);
  EXPECT_LT(inside[0], 128);
  EXPECT_GT(inside[2], 200);
  EXPECT_GT(outside[2], 128);
  EXPECT_EQ(outside[1], 0);
  EXPECT_EQ(rgb(48, 32), (std::array<int, 3>{255, 255, 255})) << "the middle of the square stays white";
}

TEST_F(ScreenPostRenderTest, AScreenMaterialAloneReadsTheCompositeAndInvertsTheFrame) {
  // An untouched reference frame. The point at y 60 falls in the yellow quad, which covers rows 56
  // to 63 and is drawn above the UI.
  frame(true);
  const auto red = rgb(4, 32), yellow = rgb(4, 60);
  Material invert;
  invert.shader = "project/invert.frag";
  PostSettings p;
  p.screen_material.enabled = true;
  p.screen_material.shader = invert.shader;
  p.screen_material.params = {1, 0, 0, 0};
  renderer->set_post_settings(p);
  // The renderer is given the address of a local Material, which therefore has to stay alive
  // through the frames below.
  renderer->set_screen_material(nullptr, &invert);
  frame(true);
  EXPECT_EQ(passes(), (std::vector<std::string>{"scene[0]", "output_transform", "above_ui", "screen_post.material"}));
  EXPECT_EQ(graph_pass("screen_post.material")["reads"], nlohmann::json::array({"screen_post.composite"}));
  EXPECT_EQ(rgb(4, 32), (std::array<int, 3>{255 - red[0], 255 - red[1], 255 - red[2]}));
  EXPECT_EQ(rgb(4, 60), (std::array<int, 3>{255 - yellow[0], 255 - yellow[1], 255 - yellow[2]})) << "above the UI too";
  // With no effect to run first, the material samples the composite directly and the second target
  // is not needed.
  EXPECT_FALSE(renderer->render_target_pooled(kPoolScreenPostImage, 0));
  {
    // The material ran, but without a display stage (no HDR output) there
    // was no HDR range for it to hold to SDR.
    const nlohmann::json stats = nlohmann::json::parse(renderer->inspect_render_stats());
    EXPECT_TRUE(stats["screen_post"]["material"]["active"].get<bool>());
    EXPECT_EQ(stats["hdr_output"]["notes"], nlohmann::json::array());
    EXPECT_FALSE(renderer->hdr_path().screen_material);
  }

  // With an effect the built-in pass cuts the image out first.
  p.color_adjust_enabled = true;
  p.color_adjust_saturation = 0.0f;
  renderer->set_post_settings(p);
  frame(true);
  EXPECT_EQ(passes(), (std::vector<std::string>{"scene[0]", "output_transform", "above_ui", "screen_post",
                                                "screen_post.material"}));
  EXPECT_EQ(graph_pass("screen_post")["writes"], nlohmann::json::array({"screen_post.image"}));
  EXPECT_EQ(graph_pass("screen_post.material")["reads"], nlohmann::json::array({"screen_post.image"}));
  const auto c = rgb(4, 32);
  EXPECT_NEAR(c[0], c[1], 1);
  // Red's luminance is below half, so its grey is dark and the inverse lies above 128. Inverting
  // first and removing the saturation afterwards could not be told apart by this alone, so the
  // pass order is checked separately above.
  EXPECT_GT(c[0], 128) << "red turned dark grey, then inverted";
  EXPECT_TRUE(renderer->render_target_pooled(kPoolScreenPostImage, 0));

  // Both gone: the pooled targets go back.
  renderer->set_post_settings(PostSettings{});
  // The settings and the pointers are separate inputs, so both are cleared to get back to the
  // plain route.
  renderer->set_screen_material(nullptr, nullptr);
  frame(true);
  EXPECT_EQ(passes(), (std::vector<std::string>{"scene[0]", "output_transform", "above_ui"}));
  EXPECT_EQ(rgb(4, 32), red);
  EXPECT_FALSE(renderer->render_target_pooled(kPoolScreenPostComposite, 0));
  EXPECT_FALSE(renderer->render_target_pooled(kPoolScreenPostImage, 0));
}

TEST_F(ScreenPostRenderTest, AMaterialWithTwoTexturesIsReportedOnceAndNotRun) {
  frame();
  const std::vector<uint8_t> plain = pixels;
  Material two;
  two.shader = "project/two_textures.frag";
  // No post settings are set in this test; handing over the material is enough for it to be
  // examined.
  renderer->set_screen_material(nullptr, &two);
  // Three frames with the same faulty material must give one log entry, not one per frame.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(log.count("post.screen.material.textures"), 1);
  EXPECT_TRUE(log.contains("declares 2 textures"));
  EXPECT_EQ(passes(), (std::vector<std::string>{"scene[0]", "output_transform"}));
  EXPECT_EQ(pixels, plain);
  bool valid = false;
  for (const std::string& m : log.messages()) {
    if (m.find("post.screen.material.textures") == std::string::npos) continue;
    // Exceptions are turned off, so a malformed line yields a discarded value. It is not an
    // object, and the check stops before looking up the shader field.
    const nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
    valid = j.is_object() && j["shader"] == two.shader;
  }
  EXPECT_TRUE(valid) << "the line is one JSON object";
}

}  // namespace
}  // namespace game
