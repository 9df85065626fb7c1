// The feature passes in a renderer's frame on the headless device, with
// recording module doubles attached to the 3D renderer: where each group
// sits among the frame's passes, what the graph keeps, which steps run, and
// that switching a feature off takes out its passes and resources only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/effect_module_doubles.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

using Names = std::vector<std::string>;
constexpr uint32_t kSize = 32;

// Works for pass and resource names alike. rfind with position 0 tests the start of the name, so
// "scene3d.water" counts as a feature while the main "scene3d" pass does not.
bool feature_name(const std::string& n) {
  for (const char* prefix : {"prepass3d", "ssfx.", "ssao.", "contact_shadow", "volfog.", "ssr.", "water.",
                             "scene3d.water", "probes."}) {
    if (n.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The members are public because the cases of the last test reach them through a reference to this
// base class, which protected access would not allow from the derived test class. The four doubles
// share one log, so it holds their steps in the order they ran.
class FeaturePassesFrameTest : public ::testing::Test {
 public:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(kSize, kSize, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    // No device is a reason to skip, but a device without a renderer is a failure.
    ASSERT_NE(renderer, nullptr);
    // One triangle with corners (0,0), (0,1) and (1,0) at z = 0, its normals pointing along +z to
    // the camera at z = 3.
    MeshVertex3D v[3]{};
    v[1].position[1] = 1;
    v[2].position[0] = 1;
    for (MeshVertex3D& m : v) {
      m.normal[2] = 1.0f;
      for (uint8_t& k : m.color) k = 255;
    }
    const uint32_t idx[3] = {0, 1, 2};
    mesh = renderer->create_mesh_3d(v, 3, idx, 3);
    occlusion.switches = {1, 1, 0};
    // TAA and FXAA place the capture between them.
    renderer->set_anti_aliasing({1, true, 1});
  }
  void TearDown() override {
    // The renderer holds plain pointers to doubles that belong to this fixture, so they are taken
    // back before it is stopped. After a skipped SetUp there is no renderer to detach from.
    if (renderer) detach();
    testkit::stop_headless_renderer(device, renderer);
  }
  void attach() {
    renderer->render3d().set_screen_effect_modules(&occlusion, &reflection);
    renderer->render3d().set_fog_water_modules(&fog, &water);
  }
  void detach() {
    renderer->render3d().set_screen_effect_modules(nullptr, nullptr);
    renderer->render3d().set_fog_water_modules(nullptr, nullptr);
  }
  nlohmann::json frame() {
    // Cleared first, so after the call the log has the steps of this frame alone.
    log.clear();
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    EXPECT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    const RenderView3D camera(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    renderer->draw_scene_3d(camera, EnvironmentSettings{}, FrameLightSet3D{});
    DrawParams3D p;
    p.albedo_color = {1, 1, 1, 1};
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 256);
    renderer->end_frame();
    // Parsing with exceptions off turns bad text into a discarded value, which contains no
    // "passes"; the tests that assert on that key then fail with a message and do not throw.
    return nlohmann::json::parse(renderer->inspect_render_graph(), nullptr, false);
  }
  static Names pass_labels(const nlohmann::json& graph) {
    Names out;
    for (const auto& p : graph["passes"]) {
      std::string n = p.value("name", "");
      // Passes that share a name are told apart by their index: "ssao.denoise" with index 1
      // becomes "ssao.denoise[1]".
      if (p.contains("index")) n += "[" + std::to_string(p["index"].get<int>()) + "]";
      out.push_back(n);
    }
    return out;
  }
  static Names resource_names(const nlohmann::json& graph) {
    Names out;
    for (const auto& r : graph["resources"]) out.push_back(r.value("name", ""));
    return out;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int mesh = 0;
  testkit::StepLog log;
  testkit::RecordingOcclusion occlusion{&log};
  testkit::RecordingReflection reflection{&log};
  testkit::RecordingFog fog{&log};
  testkit::RecordingWater water{&log};
};

TEST_F(FeaturePassesFrameTest, WithTheModulesOffTheFrameHasNoFeaturePass) {
  frame();
  const nlohmann::json graph = frame();
  ASSERT_TRUE(graph.contains("passes")) << graph.dump();
  Names names = pass_labels(graph);
  // Without this, an empty graph would pass the loop below, which just looks for names that must
  // be absent.
  EXPECT_NE(std::find(names.begin(), names.end(), "scene3d"), names.end()) << graph.dump();
  for (const Names& list : {names, resource_names(graph)}) {
    for (const std::string& n : list) EXPECT_FALSE(feature_name(n)) << n;
  }
}

TEST_F(FeaturePassesFrameTest, EveryFeatureOnSitsInTheFramesOrder) {
  attach();
  frame();
  const nlohmann::json graph = frame();
  ASSERT_TRUE(graph.contains("passes")) << graph.dump();
  Names order;
  for (const std::string& n : pass_labels(graph)) {
    // The renderer's other passes are left out, so the list below need not change with them. The
    // scene and the anti-aliasing passes stay in as fixed points that the features are placed
    // against.
    if (feature_name(n) || n == "scene3d" || n.rfind("taa.", 0) == 0 || n.rfind("fxaa", 0) == 0) order.push_back(n);
  }
  // Comparing whole lists catches a missing, an extra and a misplaced pass at once. The reflection
  // capture has to fall after "taa.copy" and before "fxaa".
  EXPECT_EQ(order, (Names{"prepass3d", "ssfx.depth_mips", "contact_shadow", "ssao.gtao", "ssao.denoise[0]",
                          "ssao.denoise[1]", "volfog.density", "volfog.filter[0]", "volfog.filter[1]",
                          "volfog.integrate", "ssr.hiz", "ssr.trace", "ssr.mips", "ssr.resolve", "scene3d",
                          "water.copy", "scene3d.water", "taa.resolve", "taa.copy", "ssr.capture", "fxaa",
                          "fxaa.copy"}));
  // "depth" comes after the reflection group's resources and before the water's.
  const Names resources = resource_names(graph);
  // A name that is not found gives the list's size, the largest possible value. A missing
  // "ssr.result" therefore fails the first comparison, and a missing "depth" the second.
  const auto at = [&](const char* n) { return std::find(resources.begin(), resources.end(), n) - resources.begin(); };
  EXPECT_LT(at("ssr.result"), at("depth"));
  EXPECT_LT(at("depth"), at("water.refraction"));
  // The scene pass reads every feature result; nothing of them is culled.
  for (const auto& p : graph["passes"]) {
    if (p.value("name", "") == "scene3d") {
      for (const char* r : {"ssfx.result", "volfog.fog", "ssr.result"}) {
        EXPECT_NE(std::find(p["reads"].begin(), p["reads"].end(), r), p["reads"].end()) << r;
      }
    }
    if (feature_name(p.value("name", ""))) {
      // The default is true, so a pass that does not report the field fails too.
      EXPECT_FALSE(p.value("culled", true)) << p.dump();
    }
  }
  // The steps ran in the frame (the scene pass began, so the capture too).
  for (const char* step : {"ssao.denoise[1]", "volfog.integrate", "ssr.resolve", "water.copy", "scene3d.water",
                           "ssr.capture"}) {
    // The graph listing a pass does not prove that its work was called; the doubles' log does.
    EXPECT_NE(std::find(log.begin(), log.end(), step), log.end()) << step;
  }
  EXPECT_NE(reflection.last_command_buffer, nullptr);
  const std::string stats = renderer->inspect_render_stats();
  // The quotes are part of the search, so the full name has to appear and not just a longer name
  // containing it.
  EXPECT_NE(stats.find("\"water.copy\""), std::string::npos);
  EXPECT_NE(stats.find("\"scene3d.water\""), std::string::npos);
}

TEST_F(FeaturePassesFrameTest, SwitchingAFeatureOffRemovesItsPassesAndNothingElse) {
  // Each case names one feature, how to switch it on the fixture's doubles, and the name prefixes
  // that must vanish with it.
  struct Case {
    const char* name;
    std::function<void(FeaturePassesFrameTest&, bool)> set;
    std::vector<const char*> prefixes;  // what goes
  };
  const Case cases[] = {
      {"fog", [](FeaturePassesFrameTest& t, bool on) { t.fog.on = on; }, {"volfog."}},
      {"water", [](FeaturePassesFrameTest& t, bool on) { t.water.on = on; }, {"water.", "scene3d.water"}},
      {"reflections", [](FeaturePassesFrameTest& t, bool on) { t.reflection.wanted = on; }, {"ssr."}},
      // The reflections still want the prepass: it stays.
      {"occlusion and contact shadows",
       [](FeaturePassesFrameTest& t, bool on) { t.occlusion.switches = {on, on, 0}; },
       {"ssfx.", "ssao.", "contact_shadow"}},
  };
  attach();
  frame();
  // The reference for every case, taken once with all features on.
  const nlohmann::json all = frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(*this, false);
    frame();
    const nlohmann::json off = frame();
    // Switched back on at once, so the next case again starts with everything on and just one
    // feature missing.
    c.set(*this, true);
    // Builds the expected list by erasing the case's prefixes from the full frame's list. For the
    // fog, "volfog." takes out the density, both filter passes and the integration. The names come
    // in by value, so the reference graph stays as it was.
    const auto kept = [&](Names names) {
      names.erase(std::remove_if(names.begin(), names.end(),
                                 [&](const std::string& n) {
                                   for (const char* p : c.prefixes) {
                                     if (n.rfind(p, 0) == 0) return true;
                                   }
                                   return false;
                                 }),
                  names.end());
      return names;
    };
    // The erasing keeps the order of the rest, so this also fails when a remaining pass moves or a
    // new one appears.
    EXPECT_EQ(pass_labels(off), kept(pass_labels(all)));
    EXPECT_EQ(resource_names(off), kept(resource_names(all)));
  }
}

}  // namespace
}  // namespace game
