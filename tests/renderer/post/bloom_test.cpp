// Bloom: the level plan (a table of worked values and edge cases), the
// chain of passes in the frame's render graph, a failed step, and the glow
// itself read back from a headless device; and the UI backdrop blur.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/post/bloom_plan.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Sets only the switch, the radius and the level limit. Threshold, knee and intensity keep their
// defaults, and with an intensity of 1 the plan is not empty.
PostSettings bloom_on(float radius, uint32_t max_levels = 6) {
  PostSettings s;
  s.bloom_enabled = true;
  s.bloom_radius = radius;
  s.bloom_levels = max_levels;
  return s;
}

// The expected values follow log2(radius * ratio) - 1, rounded up to whole levels, with the
// fraction as the weight of the smallest level. Radius 100 gives 5.643856, so 6 levels with the
// last at 0.643856. Radius 64 gives exactly 5, and a whole result means full weight.
TEST(BloomPlanTest, LevelsWeightsAndSizesFollowTheRadius) {
  struct Case {
    const char* what;
    PostSettings settings;
    uint32_t w, h;
    float ratio;
    uint32_t levels;
    float weight;
    bool capped;
    std::vector<std::array<uint32_t, 2>> sizes;  // checked when not empty
  };
  PostSettings no_intensity = bloom_on(64);
  no_intensity.bloom_intensity = 0.0f;
  PostSettings disabled = bloom_on(64);
  disabled.bloom_enabled = false;
  // Each level halves the one before and rounds odd sides up: 135 becomes 68, then 34.
  const std::vector<std::array<uint32_t, 2>> five = {{960, 540}, {480, 270}, {240, 135}, {120, 68}, {60, 34}};
  // Two limits cap the plan: the allowed level count, and the target's size, as no level goes
  // below 2 pixels a side. So 8x8 holds 4x4 and 2x2 only. A plan cut short has capped set and full
  // last weight. A target one pixel tall, intensity 0 or bloom off yields no level, and a negative
  // ratio falls back to a single one.
  const Case cases[] = {
      {"radius 64", bloom_on(64), 1920, 1080, 1, 5, 1.0f, false, five},
      {"radius 45", bloom_on(45), 1920, 1080, 1, 5, 0.491853f, false, five},
      {"radius 100", bloom_on(100), 1920, 1080, 1, 6, 0.643856f, false,
       {{960, 540}, {480, 270}, {240, 135}, {120, 68}, {60, 34}, {30, 17}}},
      {"radius 512", bloom_on(512), 1920, 1080, 1, 6, 1.0f, true, {}},
      {"radius 1", bloom_on(1), 1920, 1080, 1, 1, 1.0f, false, {{960, 540}}},
      {"ratio 2", bloom_on(64), 1920, 1080, 2, 6, 1.0f, false, {}},
      {"7 needed, 6 allowed", bloom_on(256), 1920, 1080, 1, 6, 1.0f, true, {}},
      {"3x3 target, one level needed", bloom_on(4), 3, 3, 1, 1, 1.0f, false, {{2, 2}}},
      {"3x3 target, more needed", bloom_on(64), 3, 3, 1, 1, 1.0f, true, {{2, 2}}},
      {"8x8 target holds two levels", bloom_on(64), 8, 8, 1, 2, 1.0f, true, {{4, 4}, {2, 2}}},
      {"intensity 0", no_intensity, 1920, 1080, 1, 0, 1.0f, false, {}},
      {"disabled", disabled, 1920, 1080, 1, 0, 1.0f, false, {}},
      {"1 pixel tall", bloom_on(64), 1920, 1, 1, 0, 1.0f, false, {}},
      {"negative ratio", bloom_on(64), 1920, 1080, -1, 1, 1.0f, false, {{960, 540}}},
  };
  for (const Case& c : cases) {
    const BloomPlan p = bloom_level_plan(c.settings, c.w, c.h, c.ratio);
    EXPECT_EQ(p.levels, c.levels) << c.what;
    EXPECT_NEAR(p.last_level_weight, c.weight, 1e-5) << c.what;
    EXPECT_EQ(p.capped, c.capped) << c.what;
    // The sizes list may be shorter than the plan or empty; only the levels that it names are
    // compared.
    for (size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ(p.level_size[i], c.sizes[i]) << c.what << " level " << i;
  }
  // The radius is scaled by the ratio: 64 * 2 = 128 pixels of the target.
  EXPECT_FLOAT_EQ(bloom_level_plan(bloom_on(64), 1920, 1080, 2).sigma_px, 128.0f);
}

TEST(BloomPlanTest, StepParametersMakeLevelZeroTheWeightedMean) {
  PostSettings s = bloom_on(100);
  s.bloom_threshold = 0.8f;
  // The knee is a fraction of the threshold, so after the clamp p1 is 0.8 * 1 = 0.8, the same as
  // p0.
  s.bloom_soft_knee = 1.5f;  // clamped to 1
  const BloomStepParams pre = bloom_prefilter_params(s);
  EXPECT_FLOAT_EQ(pre.p0, 0.8f);
  EXPECT_FLOAT_EQ(pre.p1, 0.8f);
  EXPECT_FLOAT_EQ(pre.mode, 1.0f);
  // Blend the levels as the up-sampling chain does: each level i holds the
  // value v_i before the chain; the result is sum(w_i v_i) / sum(w_i) with
  // weight 1 for every level but the smallest, which weighs the plan's weight.
  const BloomPlan p = bloom_level_plan(s, 1920, 1080, 1);
  ASSERT_EQ(p.levels, 6u);
  // The values all differ, so a weight given to the wrong level changes the result.
  std::vector<double> v = {1, 2, 3, 4, 5, 6};
  double acc = v[p.levels - 1];
  // The index is signed because the loop must end after level 0; an unsigned one would wrap around
  // and stay above zero.
  for (int i = static_cast<int>(p.levels) - 2; i >= 0; --i) {
    const BloomStepParams up = bloom_up_params(p, static_cast<uint32_t>(i));
    EXPECT_NEAR(up.p0 + up.p1, 1.0, 1e-6);
    // p0 weighs the sum carried up from the smaller levels and p1 the level's own content. The
    // first step mixes level 5 into level 4 with a share of 0.643856 / 1.643856, about 0.392. The
    // shares add up to 1, so the chain neither brightens nor darkens the image.
    acc = up.p0 * acc + up.p1 * v[i];
  }
  const double w = p.last_level_weight;
  // With the weight 0.643856 this is 18.863 / 5.644, about 3.342.
  EXPECT_NEAR(acc, (1 + 2 + 3 + 4 + 5 + 6 * w) / (5 + w), 1e-5);
}

// std140 gives a float[4] a 16-byte stride, so the blocks hold vec4 members
// only; their order is the byte layout the renderer fills.
TEST(BloomPlanTest, ShaderBlocksAreVec4sAtTheRendererOffsets) {
  struct Case {
    const char* shader;
    std::vector<std::string> members;  // 16 bytes each, in order
  };
  const Case cases[] = {
      {"bloom_down.frag", {"texel", "params"}},  // bytes 0-7 texel size, 16-27 p0 p1 mode
      {"bloom_up.frag", {"texel", "params"}},
      {"quad_blur.frag", {"params", "extra", "time_delta_size", "mouse"}},  // the time block; extra = step, direction
  };
  for (const Case& c : cases) {
    // Reads the shader sources from the source tree, not the built ones, so the test needs the
    // checkout at hand while it runs.
    std::ifstream in(std::string(TAVRIC_SOURCE_DIR) + "/shaders/" + c.shader);
    ASSERT_TRUE(in) << c.shader;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string src = ss.str();
    // A match holds iterators into the searched text, so src must stay alive and unchanged as long
    // as block is used. Returning the match from the lambda is fine because src lives outside it.
    const std::smatch block = [&] {
      std::smatch m;
      std::regex_search(src, m, std::regex(R"(layout\(set = 3, binding = 0\) uniform \w+ \{([^}]*)\})"));
      return m;
    }();
    ASSERT_FALSE(block.empty()) << c.shader;
    std::vector<std::string> members;
    // The iterator below and its matches point into this string and at the regex after it, so both
    // need names; temporaries would be gone before the loop reads them.
    const std::string body = block[1].str();
    const std::regex member(R"((\w+)\s+(\w+);)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it) {
      // A float or vec2 member would shift everything behind it away from the offsets the renderer
      // writes, and the shader would read wrong values without any error.
      EXPECT_EQ((*it)[1].str(), "vec4") << c.shader << " member " << (*it)[2].str();
      members.push_back((*it)[2].str());
    }
    EXPECT_EQ(members, c.members) << c.shader;
  }
}

class BloomRenderTest : public ::testing::Test {
 protected:
  // Without a device the tests are skipped, while a device without a renderer is a real failure.
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(64, 64, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  void TearDown() override {
    testkit::stop_headless_renderer(device, renderer);
  }
  // A threshold of 0.5 lets the white square glow and holds the black backdrop back. The default
  // radius of 16 needs 3 levels.
  static PostSettings glow(float radius = 16.0f) {
    PostSettings s = bloom_on(radius);
    s.bloom_threshold = 0.5f;
    return s;
  }
  // A white 8x8 square at (28,28)-(36,36) over a black backdrop.
  void frame() {
    // Draws and reads back one frame, leaving the result in pixels, w, h and format, which red()
    // looks at. A failed ASSERT in here leaves only this helper, not the test that called it.
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 64, 64}, Color{0, 0, 0, 1}, nullptr);
    renderer->draw_quad(Transform2D{}, Rect2{28, 28, 8, 8}, Color{1, 1, 1, 1}, nullptr);
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Four bytes per pixel; red is byte 2 when the format stores blue first, else byte 0. x and y
  // must lie within the last frame read back.
  int red(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? p[2] : p[0];
  }
  // GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
  // assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  std::vector<std::string> graph_pass_names() const {
    std::vector<std::string> out;
    const nlohmann::json dump = nlohmann::json::parse(renderer->render_graph().dump_json());
    for (const auto& p : dump["passes"]) {
      std::string n = p.value("name", "");
      // Only bloom passes get their index appended, so the scene pass stays plain "scene" and can
      // be searched for by that name.
      if (p.contains("index") && n.rfind("bloom.", 0) == 0) n += "[" + std::to_string(p["index"].get<int>()) + "]";
      out.push_back(n);
    }
    return out;
  }
#pragma GCC diagnostic pop
  // Reads the passes that really ran, which is shorter than the declared list in the graph when a
  // step has failed.
  std::vector<std::string> bloom_passes_run() const {
    std::vector<std::string> out;
    for (const std::string& p : renderer->frame_stats().passes) {
      if (p.rfind("bloom.", 0) == 0) out.push_back(p);
    }
    return out;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

// The square ends at x = 36, so 36 + 6 samples 6 pixels outside it. The same spot is taken once
// without bloom to show that the light found there later comes from the glow.
TEST_F(BloomRenderTest, TheGlowSpreadsPastTheEdgeAndFades) {
  frame();
  const int plain_edge = red(36 + 6, 32);
  EXPECT_LE(plain_edge, 2) << "no bloom yet";
  renderer->set_post_settings(glow());
  frame();
  ASSERT_EQ(renderer->bloom_plan().levels, 3u);
  // The square was already full white; adding the glow must clip at 255 and not wrap round.
  EXPECT_EQ(red(32, 32), 255);
  const int at6 = red(36 + 6, 32), at12 = red(36 + 12, 32);
  EXPECT_GT(at6, 2 + 4) << "6 px outside the right edge";
  EXPECT_LT(at12, at6) << "12 px outside the right edge";
  EXPECT_GT(red(32, 28 - 6), 2 + 4) << "6 px above the top edge";
  // The corners are 28 pixels away from the square along both axes and must stay black: a glow
  // that lifts the whole image would fail here.
  for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}}) EXPECT_LE(red(x, y), 2) << x << "," << y;
  EXPECT_FALSE(log.contains("bloom is switched on but not built"));
}

TEST_F(BloomRenderTest, IntensityZeroOrBloomOffGivesThePlainImage) {
  frame();
  const std::vector<uint8_t> plain = pixels;
  PostSettings zero = glow();
  zero.bloom_intensity = 0.0f;
  // A glowing frame is drawn in between on purpose: leftovers from it in the level targets would
  // show up in the next image.
  renderer->set_post_settings(glow());
  frame();
  renderer->set_post_settings(zero);
  frame();
  // The images are compared byte for byte, so even an added black glow that changes the rounding
  // would be noticed.
  EXPECT_EQ(pixels, plain);
  EXPECT_EQ(renderer->bloom_plan().levels, 0u);
  EXPECT_TRUE(bloom_passes_run().empty());
  renderer->set_post_settings(PostSettings{});
  frame();
  EXPECT_EQ(pixels, plain);
  EXPECT_TRUE(bloom_passes_run().empty());
}

TEST_F(BloomRenderTest, TheChainSitsBetweenTheSceneAndTheOutputTransform) {
  renderer->set_post_settings(glow(100));  // needs 6 levels; 64x64 allows 5
  frame();
  const BloomPlan& plan = renderer->bloom_plan();
  ASSERT_EQ(plan.levels, 5u);
  // Down goes from the prefiltered level 0 to level 4, and up comes back from 3 to 0. The smallest
  // level has no up step of its own, as it is the source of the first one.
  const std::vector<std::string> want = {"scene",       "bloom.prefilter[0]", "bloom.down[1]",   "bloom.down[2]",
                                         "bloom.down[3]", "bloom.down[4]",    "bloom.up[3]",     "bloom.up[2]",
                                         "bloom.up[1]", "bloom.up[0]",        "bloom.composite", "output_transform"};
  std::vector<std::string> names = graph_pass_names();
  // The frame may declare passes ahead of the scene, such as the upload, so the comparison starts
  // at the scene.
  auto first = std::find(names.begin(), names.end(), "scene");
  ASSERT_NE(first, names.end());
  std::vector<std::string> got(first, std::min(names.end(), first + static_cast<long>(want.size())));
  EXPECT_EQ(got, want);
  const std::vector<std::string> ran = bloom_passes_run();
  // The expected list without its first and last entries, the scene and the output transform,
  // leaves 10 bloom passes: one prefilter, four down, four up and the composite.
  ASSERT_EQ(ran.size(), want.size() - 2);
  EXPECT_EQ(ran.front(), "bloom.prefilter[0]");
  EXPECT_EQ(ran.back(), "bloom.composite");

  const nlohmann::json stats = nlohmann::json::parse(renderer->inspect_render_stats());
  EXPECT_EQ(stats["bloom"]["levels_used"], 5);
  EXPECT_EQ(stats["bloom"]["notes"][0], "bloom.radius_capped_by_levels") << "radius 100 needs 6 levels, 64x64 allows 5";
  renderer->set_post_settings(glow(16));
  frame();
  // Searching the dumped text works whether the notes are an empty list or hold other entries.
  // Radius 16 needs 3 of the 5 levels, so the cap must no longer be reported.
  EXPECT_EQ(nlohmann::json::parse(renderer->inspect_render_stats())["bloom"]["notes"].dump().find("radius_capped"),
            std::string::npos);

  // One level: the prefilter and the composite only.
  renderer->set_post_settings(glow(1));
  frame();
  EXPECT_EQ(bloom_passes_run(), (std::vector<std::string>{"bloom.prefilter[0]", "bloom.composite"}));
}

TEST_F(BloomRenderTest, AFailedStepSkipsTheRestOfTheChainForThatFrameOnly) {
  frame();
  const std::vector<uint8_t> plain = pixels;
  renderer->set_post_settings(glow());
  frame();
  const std::vector<uint8_t> glowing = pixels;
  // If both images were alike, the comparisons after the failed step would prove nothing.
  ASSERT_NE(glowing, plain);
  // Steps count from 0 at the prefilter, so 1 fails the next one. The composite is what brings the
  // glow into the scene, and as it is skipped with the rest, the image is the plain one and not a
  // half-built glow.
  renderer->fail_bloom_step_next_frame(1);  // the first "bloom.down"
  frame();
  EXPECT_EQ(bloom_passes_run(), (std::vector<std::string>{"bloom.prefilter[0]"}));
  EXPECT_EQ(pixels, plain) << "the scene keeps what was drawn";
  // The failure is used up by one frame: the same settings now run the whole chain and give the
  // same bytes as before.
  frame();
  EXPECT_EQ(bloom_passes_run().back(), "bloom.composite");
  EXPECT_EQ(pixels, glowing);
}

TEST_F(BloomRenderTest, LevelTargetsAreKeptAtIntensityZeroAndReleasedWhenBloomIsOff) {
  renderer->set_post_settings(glow(100));
  frame();
  ASSERT_EQ(renderer->bloom_plan().levels, 5u);
  // Asks for every slot up to the maximum, so a target left behind beyond the current level count
  // is found as well.
  auto pooled = [&] {
    uint32_t n = 0;
    for (uint8_t i = 0; i < kBloomMaxLevels; ++i) n += renderer->render_target_pooled(kPoolBloomLevel, i) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(pooled(), 5u);
  renderer->set_post_settings(glow(16));  // 3 levels: the two beyond are released
  frame();
  EXPECT_EQ(pooled(), 3u);
  // At intensity 0 the plan has no levels, yet the 3 targets stay in the pool. An author who fades
  // the glow to zero and back keeps them; only switching bloom off lets them go.
  PostSettings zero = glow();
  zero.bloom_intensity = 0.0f;
  renderer->set_post_settings(zero);
  frame();
  EXPECT_EQ(pooled(), 3u);
  renderer->set_post_settings(PostSettings{});
  frame();
  EXPECT_EQ(pooled(), 0u);
}

// The blurred backdrop of a frame: black left half, white right half.
TEST_F(BloomRenderTest, TheBackdropBlurOfASharpEdgeIsAMonotonicRamp) {
  // Draws a hard vertical edge at x = 32 and asks twice for a blur, at half the radius and at the
  // full one. Requests have to be queued between begin_frame() and end_frame().
  auto edge_frame = [&](float radius) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 32, 64}, Color{0, 0, 0, 1}, nullptr);
    renderer->draw_quad(Transform2D{}, Rect2{32, 0, 32, 64}, Color{1, 1, 1, 1}, nullptr);
    renderer->queue_backdrop_blur(radius / 2);
    renderer->queue_backdrop_blur(radius);  // the largest queued radius counts
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  };
  // A radius of 0 counts as no request: no blur pass runs and no texture is reported ready.
  edge_frame(0.0f);
  EXPECT_FALSE(renderer->backdrop_blur_ready());
  for (const std::string& p : renderer->frame_stats().passes) EXPECT_EQ(p.rfind("backdrop_blur", 0), std::string::npos);

  edge_frame(8.0f);
  ASSERT_TRUE(renderer->backdrop_blur_ready());
  // The distance to the end of the list is 3 when the horizontal pass is followed by exactly the
  // vertical pass and the output transform.
  EXPECT_EQ(renderer->frame_stats().passes.end() -
                std::find(renderer->frame_stats().passes.begin(), renderer->frame_stats().passes.end(), "backdrop_blur.h"),
            std::ptrdiff_t{3}) << "h, v, then the output transform";
  gpu::Texture b = renderer->render_target_texture(kPoolBackdropBlurB, 0);
  ASSERT_TRUE(b);
  const gpu::TextureFormat f = device->texture_format(b);
  // The copy below reckons with four bytes per pixel and green at byte 1, which holds for these
  // four formats.
  ASSERT_TRUE(f == gpu::TextureFormat::R8G8B8A8_UNORM || f == gpu::TextureFormat::B8G8R8A8_UNORM ||
              f == gpu::TextureFormat::R8G8B8A8_UNORM_SRGB || f == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB);
  // The blur target is half the 64x64 frame on each side, so the edge at x = 32 lands between
  // columns 15 and 16.
  const uint32_t bw = 32, bh = 32;
  gpu::TransferBuffer tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Download, bw * bh * 4});
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::TextureRegion region;
  region.texture = b;
  region.w = bw;
  region.h = bh;
  gpu::download_from_texture(copy, region, {tb, 0, 0, 0});
  gpu::end_copy_pass(copy);
  gpu::Fence fence = device->submit_and_acquire_fence(cb);
  // The copy only happens once the GPU works through the submitted commands. Mapping the buffer
  // before the fence is signalled could read bytes that have not been written yet.
  ASSERT_TRUE(device->wait_for_fences(true, &fence, 1));
  const uint8_t* map = static_cast<const uint8_t*>(device->map_transfer_buffer(tb, false));
  std::vector<int> row;
  // Takes row 16, halfway down, and treats the rows as packed without gaps. The values are copied
  // out because the mapped pointer must not be used after the unmap.
  for (uint32_t x = 0; x < bw; ++x) row.push_back(map[(16 * bw + x) * 4 + 1]);  // green: same in either order
  device->unmap_transfer_buffer(tb);
  device->release_fence(fence);
  device->release_transfer_buffer(tb);
  // Two columns from either end the blur no longer reaches: the left side is still black and the
  // right one still white.
  EXPECT_LE(row[2], 2);
  EXPECT_GE(row[29], 253);
  int ramp = 0;
  for (uint32_t x = 1; x < bw; ++x) {
    EXPECT_GE(row[x], row[x - 1]) << "x " << x;
    // Counts the columns that are neither black nor white. An edge left sharp would give 0, so at
    // least 4 shows that the blur took place, while the check above rules out ringing or banding
    // that goes back down.
    if (row[x] > 2 && row[x] < 253) ++ramp;
  }
  EXPECT_GE(ramp, 4) << "a ramp, not a step";
}

}  // namespace
}  // namespace game
