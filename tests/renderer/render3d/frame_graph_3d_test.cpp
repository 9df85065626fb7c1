// The 3D part of a frame's render graph on the headless device: the imports
// in their order, the sky's and the decal atlas's frame-crossing textures
// and who writes and reads them, the 3D pass's draws in the frame's draw
// count, and the one-time report of a graph with declaration errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

using Names = std::vector<std::string>;
constexpr uint32_t kSize = 32;

// Each test calls init() itself, because the lights mode and the environment variable have to be
// in place before the renderer starts. From there frame() draws one frame and returns the graph
// dump as JSON, which pass() and resource() search by name.
class FrameGraph3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // A skipped test has no renderer. When there is one it goes before the device, whose raw
    // pointer it was given.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // Returns void because ASSERT_TRUE leaves the function with a plain return. A failure here ends
  // init() only, not the calling test.
  void init(LightsMode lights = LightsMode::Auto) {
    RenderingConfig config;
    config.render_3d.lights_mode = lights;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{kSize, kSize},
                                     config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    std::vector<MeshVertex3D> v(4);
    // The x and z of a 12 m square. From 10 m up the camera of frame() sees about 5.8 m to each
    // side (10 x tan 30 degrees), so the floor fills the view.
    const float corners[4][2] = {{-6, 6}, {-6, -6}, {6, -6}, {6, 6}};
    for (int i = 0; i < 4; ++i) {
      v[i].position[0] = corners[i][0];
      v[i].position[2] = corners[i][1];
      v[i].normal[1] = 1.0f;
      for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    floor = renderer->create_mesh_3d(v.data(), 4, idx, 6);
  }
  static EnvironmentSettings procedural_sky() {
    EnvironmentSettings e;
    e.sky.type = SkyType::Procedural;
    e.sky.sky_top_color = e.sky.sky_horizon_color = {0, 0, 1, 1};
    e.sky.ground_bottom_color = e.sky.ground_horizon_color = {1, 0, 0, 1};
    return e;
  }
  // Decals and the mesh are submitted between draw_scene_3d() and end_frame(), and the graph is
  // dumped only after the frame has ended. The checks use EXPECT because ASSERT cannot stand in a
  // function that returns a value.
  nlohmann::json frame(const EnvironmentSettings& env = {}, const std::vector<DecalRecord3D>& decals = {}) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    EXPECT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    const RenderView3D camera(Transform3D::looking_at({0, 10, 0}, {}, {0, 0, -1}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    FrameLightSet3D lights;
    build_frame_lights({}, camera, lights);
    renderer->draw_scene_3d(camera, env, lights);
    for (const DecalRecord3D& d : decals) renderer->submit_decal(d);
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), DrawParams3D{}, UvTransform3D{}, 0);
    renderer->end_frame();
    // Parsing without exceptions turns a malformed dump into a discarded value instead of a throw.
    return nlohmann::json::parse(renderer->inspect_render_graph(), nullptr, false);
  }
  // The result points into graph, so graph must outlive it and cannot be a temporary. Null means
  // that no pass has the name.
  static const nlohmann::json* pass(const nlohmann::json& graph, const std::string& name) {
    for (const auto& p : graph["passes"]) {
      if (p.value("name", "") == name) return &p;
    }
    return nullptr;
  }
  static const nlohmann::json* resource(const nlohmann::json& graph, const std::string& name) {
    for (const auto& r : graph["resources"]) {
      if (r.value("name", "") == name) return &r;
    }
    return nullptr;
  }
  static Names names(const nlohmann::json& list) {
    Names out;
    for (const auto& n : list) out.push_back(n.get<std::string>());
    return out;
  }
  // Gives -1 for a missing name, so one call serves to test both presence and order.
  static long position(const Names& list, const std::string& name) {
    const auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : static_cast<long>(it - list.begin());
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int floor = 0;
  testkit::LogCapture log;
};

TEST_F(FrameGraph3DTest, TheFramesDrawCallsIncludeThe3DPasssDraws) {
  init();
  frame();
  const nlohmann::json stats = nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false);
  ASSERT_TRUE(stats.contains("scene3d")) << stats.dump();
  const uint64_t draws_3d = stats["scene3d"]["draw_calls"].get<uint64_t>();
  // Rules out 0 == 0, which would let the comparison below pass with nothing drawn.
  EXPECT_GT(draws_3d, 0u);
  // The 3D pass's draws; the output transform's full-screen pass is no
  // draw of a 2D list.
  EXPECT_EQ(stats["draw_calls"].get<uint64_t>(), draws_3d) << stats.dump();
}

TEST_F(FrameGraph3DTest, TheImportsComeInTheirOrder) {
  init();
  // Turned on before the first frame so that window_capture can be among the imports.
  renderer->set_window_capture_enabled(true);
  frame();
  const nlohmann::json graph = frame();
  ASSERT_GE(graph["resources"].size(), 3u) << graph.dump();
  Names first;
  for (size_t i = 0; i < 3; ++i) first.push_back(graph["resources"][i].value("name", ""));
  EXPECT_EQ(first, (Names{"scene", "swapchain", "window_capture"}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(graph["resources"][i].value("kind", ""), "imported") << first[i];
}

// The dump names the depth format the 3D renderer chose, down the fallback
// order when the better ones are denied.
TEST_F(FrameGraph3DTest, TheDepthResourceNamesTheChosenDepthFormat) {
  struct Case {
    const char* deny;
    const char* format;
  };
  // Each case denies one format more than the last, so the choice moves down a step at a time:
  // d32_float, d24_unorm, d16_unorm.
  const Case cases[] = {{"", "d32_float"}, {"d32_float", "d24_unorm"}, {"d32_float,d24_unorm", "d16_unorm"}};
  for (const Case& c : cases) {
    ::setenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS", c.deny, 1);
    // The renderer of the case before is shut down before init() replaces it, and the device is
    // shared by all cases. The new renderer starts while the variable is set.
    if (renderer) renderer->shutdown();
    init();
    const nlohmann::json graph = frame();
    ::unsetenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS");
    // The variable is cleared before this check, because a failed ASSERT returns at once and would
    // leave it set for later tests.
    const nlohmann::json* depth = resource(graph, "depth");
    ASSERT_NE(depth, nullptr) << graph.dump();
    EXPECT_TRUE(depth->value("depth", false)) << depth->dump();
    EXPECT_EQ(depth->value("format", ""), c.format) << c.deny << ": " << depth->dump();
  }
}

TEST_F(FrameGraph3DTest, TheSkysTexturesCrossFramesAndTheScenePassReadsThem) {
  init();
  const nlohmann::json first = frame(procedural_sky());
  ASSERT_TRUE(first.contains("passes")) << first.dump();
  const nlohmann::json* prefilter = pass(first, "sky.prefilter");
  ASSERT_NE(prefilter, nullptr) << first.dump();
  // One pass fills both textures. As they are persistent, it must survive culling without being
  // marked as a side effect.
  EXPECT_EQ(names((*prefilter)["writes"]), (Names{"sky.source", "sky.atlas"})) << first.dump();
  EXPECT_FALSE((*prefilter)["side_effect"].get<bool>()) << "it writes textures that outlive the frame";
  EXPECT_FALSE((*prefilter)["culled"].get<bool>());
  for (const char* name : {"sky.source", "sky.atlas"}) {
    const nlohmann::json* r = resource(first, name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->value("kind", ""), "persistent") << name;
    EXPECT_EQ(r->value("format", ""), "rgba16_float") << name;
  }
  const nlohmann::json* scene = pass(first, "scene3d");
  ASSERT_NE(scene, nullptr);
  const Names reads = names((*scene)["reads"]);
  EXPECT_EQ(position(reads, "sky.source"), 0) << first.dump();
  EXPECT_EQ(position(reads, "sky.atlas"), 1) << first.dump();
  // The next frame does not prefilter; the textures are still declared and read.
  const nlohmann::json second = frame(procedural_sky());
  // Both frames use equal sky settings and the textures are kept from the first, so there is
  // nothing to prefilter again.
  EXPECT_EQ(pass(second, "sky.prefilter"), nullptr) << second.dump();
  ASSERT_NE(resource(second, "sky.source"), nullptr) << second.dump();
  const Names later = names((*pass(second, "scene3d"))["reads"]);
  EXPECT_NE(position(later, "sky.source"), -1) << second.dump();
  EXPECT_NE(position(later, "sky.atlas"), -1) << second.dump();
  EXPECT_TRUE(second["errors"].empty()) << second.dump();
}

TEST_F(FrameGraph3DTest, TheDecalAtlasCrossesFramesAndIsReadAfterTheDecalBuffer) {
  // Clustered lights are asked for by name, not left to Auto, as the last check compares against
  // lights.clusters.
  init(LightsMode::Clustered);
  auto image = std::make_shared<DecalImage3D>();
  image->path = "res://red.png";
  image->width = image->height = 8;
  // Fills the 8 x 8 image with 64 opaque red pixels of four bytes each, 256 bytes in all.
  for (int i = 0; i < 64; ++i) image->pixels.insert(image->pixels.end(), {255, 0, 0, 255});
  DecalRecord3D d;
  d.size = {4.0, 2.0, 4.0};
  d.images[kDecalAlbedo] = image;
  // This dump is ignored. The checks use the second frame, so the atlas must also be declared
  // after the frame in which the decal first appears.
  frame({}, {d});
  const nlohmann::json graph = frame({}, {d});
  const nlohmann::json* atlas = resource(graph, "decals.atlas");
  ASSERT_NE(atlas, nullptr) << graph.dump();
  EXPECT_EQ(atlas->value("kind", ""), "persistent");
  EXPECT_EQ(atlas->value("format", ""), "rgba8_unorm_srgb");
  const nlohmann::json* scene = pass(graph, "scene3d");
  ASSERT_NE(scene, nullptr);
  const Names reads = names((*scene)["reads"]);
  const long buffer = position(reads, "decals.buffer"), at = position(reads, "decals.atlas");
  ASSERT_NE(buffer, -1) << graph.dump();
  EXPECT_EQ(at, buffer + 1) << graph.dump();
  EXPECT_LT(position(reads, "lights.clusters"), buffer) << graph.dump();
}

TEST_F(FrameGraph3DTest, GraphDeclarationErrorsAreReportedOnceInTheRenderersLife) {
  init();
  // The hook adds a faulty pass to each frame's graph: it reads a transient texture that no pass
  // writes. It writes nothing itself, so side_effect is what gives it a reason to run.
  renderer->set_frame_graph_hook([](RenderGraph& graph) {
    RGPass bad;
    bad.name = "broken";
    bad.side_effect = true;
    bad.reads.push_back(graph.create_transient("never.written", RGTextureDesc{}));
    graph.add_pass(std::move(bad));
  });
  for (int i = 0; i < 3; ++i) frame();
  const std::string want =
      "{\"code\":\"render.graph.invalid\",\"errors\":[\"broken reads never.written before any pass wrote it this "
      "frame\"],\"fix\":\"an engine bug: report it with this line and the scene that shows it\",\"message\":\"the "
      "frame's render graph has declaration errors; the passes still run in declaration order\"}";
  EXPECT_EQ(log.count(want), 1);
  // Counts the bare code as well, so a second report with other wording would not slip through.
  EXPECT_EQ(log.count("render.graph.invalid"), 1);
  for (const platform::LogRecord& r : log.records()) {
    if (r.message != want) continue;
    EXPECT_EQ(r.category, platform::LogCategory::Render);
    EXPECT_EQ(r.priority, platform::LogPriority::Error);
  }
  // The passes still ran: the frames were presented.
  const nlohmann::json graph = nlohmann::json::parse(renderer->inspect_render_graph(), nullptr, false);
  // Only the log is limited to one report: the dump of the last frame still lists the error.
  EXPECT_EQ(graph["errors"].size(), 1u);
  renderer->set_frame_graph_hook(nullptr);
  // Errors belong to a frame, not to the renderer: with the hook gone, a new frame has an empty
  // list.
  frame();
  EXPECT_TRUE(nlohmann::json::parse(renderer->inspect_render_graph())["errors"].empty());
}

}  // namespace
}  // namespace game
