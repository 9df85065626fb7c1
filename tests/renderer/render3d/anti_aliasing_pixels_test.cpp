// Multisampling, motion vectors, TAA and FXAA through the renderer on a
// headless device, read back pixel by pixel: sample-count warnings, blended
// edges, the motion target, the frame graph's order and the statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

class AntiAliasingPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(kSize, kSize, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_NE(renderer, nullptr);
    // A white square turned about the view axis: every edge is a slanted one.
    std::vector<MeshVertex3D> v;
    const float c[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
      MeshVertex3D m{};
      m.position[0] = c[i][0] * 0.5f;
      m.position[1] = c[i][1] * 0.5f;
      m.normal[2] = 1.0f;
      for (uint8_t& k : m.color) k = 255;
      v.push_back(m);
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    square = renderer->create_mesh_3d(v.data(), 4, idx, 6);
    ASSERT_GT(square, 0);
  }
  void TearDown() override { testkit::stop_headless_renderer(device, renderer); }
  void use(uint32_t msaa, bool taa = false, uint8_t fxaa = 0) { renderer->set_anti_aliasing({msaa, taa, fxaa}); }
  static RenderView3D camera() {
    return RenderView3D(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}), Mat4d::perspective(60.0, 1.0, 0.05, 100.0),
                        false, 0.05f, 100.0f);
  }
  static Transform3D turned(double x = 0.0) {
    Transform3D t;
    const double a = 0.5;  // radians about z
    t.basis = Basis::from_axis_angle({0.0, 0.0, 1.0}, a);
    t.origin = {x, 0.0, 0.0};
    return t;
  }
  void frame(const Transform3D& t, uint64_t key = 256) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    EnvironmentSettings env;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    renderer->draw_scene_3d(camera(), env, FrameLightSet3D{});
    DrawParams3D p;
    p.albedo_color = {1, 1, 1, 1};
    p.shading = 0;
    renderer->draw_mesh_3d(t, static_cast<uint32_t>(square), p, UvTransform3D{}, key);
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Pixels neither background nor square: what the edge smoothing made.
  int blended() const {
    int n = 0;
    for (uint32_t i = 0; i < w * h; ++i) {
      const int g = pixels[i * 4 + 1];
      n += g > 24 && g < 231;
    }
    return n;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int square = 0;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(AntiAliasingPixelsTest, UnsupportedCountsWarnWithWhatIsUsed) {
  struct Case {
    uint32_t request;
    const char* line;
  };
  for (const Case& c : {Case{2, "\"requested\":\"2x\",\"used\":\"disabled\""},
                        Case{8, "\"requested\":\"8x\",\"used\":\"4x\""}}) {
    testkit::LogCapture log;
    if (!device->is_software()) GTEST_SKIP() << "the counts are lavapipe's (1 and 4)";
    use(c.request);
    frame(turned());
    frame(turned());
    EXPECT_EQ(log.count("render3d.msaa.unsupported"), 1);
    EXPECT_TRUE(log.contains(c.line));
  }
}

TEST_F(AntiAliasingPixelsTest, FourSamplesBlendTheEdgeThatOneSampleLeavesHard) {
  use(1);
  frame(turned());
  EXPECT_EQ(blended(), 0);
  EXPECT_GT(pixels[(32 * w + 32) * 4 + 1], 230) << "the square is drawn";
  use(4);
  frame(turned());
  EXPECT_GT(blended(), 20);
  const nlohmann::ordered_json stats = nlohmann::ordered_json::parse(renderer->inspect_render_stats(), nullptr, false);
  ASSERT_FALSE(stats.is_discarded());
  const auto find_member = [](const nlohmann::ordered_json& j, const char* key, auto&& self) -> const nlohmann::ordered_json* {
    if (!j.is_object()) return nullptr;
    if (j.contains(key)) return &j[key];
    for (const auto& [k, v] : j.items()) {
      if (const nlohmann::ordered_json* f = self(v, key, self)) return f;
    }
    return nullptr;
  };
  const nlohmann::ordered_json* aa = find_member(stats, "anti_aliasing", find_member);
  ASSERT_NE(aa, nullptr);
  std::vector<std::string> keys;
  for (const auto& [k, v] : aa->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"msaa_3d", "samples", "msaa_supported", "use_taa", "screen_space_aa",
                                            "motion", "taa", "fxaa"}));
  EXPECT_EQ((*aa)["samples"], 4);
  EXPECT_EQ((*aa)["msaa_3d"], "4x");
}

TEST_F(AntiAliasingPixelsTest, MotionTargetIsZeroOnAStillMeshAndFollowsAMovingOne) {
  use(1, true);
  std::array<float, 4> m{};
  std::string error;
  EXPECT_FALSE(renderer->read_pixel(-1, 0, m, error));
  for (int i = 0; i < 3; ++i) frame(turned());
  ASSERT_TRUE(renderer->read_pixel(32, 32, m, error)) << error;
  EXPECT_NEAR(m[0], 0.0f, 1e-3f);
  EXPECT_NEAR(m[1], 0.0f, 1e-3f);
  EXPECT_EQ(m[3], 1.0f) << "the square covers the centre";
  frame(turned(0.1));
  ASSERT_TRUE(renderer->read_pixel(32, 32, m, error)) << error;
  EXPECT_GT(m[0], 0.005f) << "moved right";
  EXPECT_NEAR(m[1], 0.0f, 1e-3f);
  ASSERT_TRUE(renderer->read_pixel(1, 1, m, error));
  EXPECT_EQ(m[3], 0.0f) << "nothing drawn in the corner";

  use(1);
  frame(turned());
  EXPECT_FALSE(renderer->read_pixel(32, 32, m, error));
  EXPECT_NE(error.find("no motion target was drawn"), std::string::npos) << error;
}

TEST_F(AntiAliasingPixelsTest, TaaOverStillFramesSoftensTheEdge) {
  use(1, true);
  for (int i = 0; i < 16; ++i) frame(turned());
  EXPECT_GT(blended(), 20);
  const nlohmann::json stats = nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false);
  const std::string text = stats.dump();
  EXPECT_NE(text.find("\"history_valid\":true"), std::string::npos);
}

// A new scene starts its temporal state over: the jitter sequence and the
// motion history, not only the colour history.
TEST_F(AntiAliasingPixelsTest, ANewSceneGenerationStartsTheJitterAndMotionHistoryOver) {
  use(1, true);
  renderer->set_scene_generation(7);
  for (int i = 0; i < 3; ++i) frame(turned());
  const uint64_t before = renderer->render3d().taa_frame_index();
  ASSERT_GT(before, 0u);
  renderer->set_scene_generation(7);
  EXPECT_EQ(renderer->render3d().taa_frame_index(), before) << "the same scene keeps its history";
  renderer->set_scene_generation(8);
  EXPECT_EQ(renderer->render3d().taa_frame_index(), 0u);
  frame(turned());
  const std::string text = renderer->inspect_render_stats();
  EXPECT_EQ(text.find("\"history_valid\":true"), std::string::npos) << text;
}

TEST_F(AntiAliasingPixelsTest, FxaaSoftensAHardDiagonal) {
  use(1, false, 1);
  frame(turned());
  EXPECT_GT(blended(), 20);
}

TEST_F(AntiAliasingPixelsTest, GraphOrdersTaaBeforeFxaa) {
  use(1, true, 1);
  frame(turned());
  frame(turned());
  const nlohmann::json graph = nlohmann::json::parse(renderer->inspect_render_graph(), nullptr, false);
  ASSERT_TRUE(graph.contains("passes")) << graph.dump();
  std::vector<std::string> names;
  for (const auto& p : graph["passes"]) {
    const std::string n = p.value("name", "");
    if (n == "scene3d" || n.rfind("taa.", 0) == 0 || n.rfind("fxaa", 0) == 0) names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"scene3d", "taa.resolve", "taa.copy", "fxaa", "fxaa.copy"}));
}

TEST_F(AntiAliasingPixelsTest, UnderMsaaADepthModeDepthOfFieldReadsTheMotionTarget) {
  use(4);
  PostSettings post;
  post.dof.declared = post.dof.enabled = post.dof.has_mode = post.dof.far_enabled = true;
  post.dof.mode = DofMode::depth;
  post.dof.blur = 4.0f;
  renderer->set_post_settings(post);
  frame(turned());
  frame(turned());
  const nlohmann::json graph = nlohmann::json::parse(renderer->inspect_render_graph(), nullptr, false);
  nlohmann::json dof;
  for (const auto& p : graph["passes"]) {
    if (p.value("name", "") == "dof") dof = p;
  }
  ASSERT_TRUE(dof.is_object()) << graph.dump();
  EXPECT_EQ(dof["reads"], (nlohmann::json{"scene", "scene3d.motion"})) << dof.dump();
  const nlohmann::json stats = nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false);
  EXPECT_NE(stats.dump().find("\"depth_readable\":true"), std::string::npos);
  std::array<float, 4> m{};
  std::string error;
  ASSERT_TRUE(renderer->read_pixel(32, 32, m, error)) << error;
  EXPECT_GT(m[2], 0.0f) << "blue carries the square's depth";
  ASSERT_TRUE(renderer->read_pixel(1, 1, m, error)) << error;
  EXPECT_EQ(m[2], 0.0f);
}

}  // namespace
}  // namespace game
