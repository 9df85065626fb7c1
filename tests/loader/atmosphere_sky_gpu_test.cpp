// Atmosphere skies from the scene files of tests/fixtures/atmosphere_sky, on
// a headless device and through a window (Xvfb in the test run): a blue
// noon sky with its sun disc, a red sky toward a setting sun, the sun's
// light reddened on a white box, and haze over distant geometry.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/scene_tree.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "testkit/window_renderer.h"

namespace game {
namespace {

using Rgb = std::array<int, 3>;

std::string show(const Rgb& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

class AtmosphereSkyGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(TAVRIC_SOURCE_DIR "/tests/fixtures/atmosphere_sky", dir.path(),
                          std::filesystem::copy_options::recursive);
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
  }
  void TearDown() override {
    tree.reset();
    loader.reset();
    testkit::stop_headless_renderer(device, renderer);
    if (window) SDL_DestroyWindow(window);
  }
  bool start_headless() {
    error = testkit::start_headless_renderer(64, 64, device, renderer);
    return device && renderer;
  }
  bool start_window() {
    error = testkit::start_window_renderer(64, 64, window, device, renderer);
    return error.empty();
  }
  // Loads the scene and draws it three times (the first frame bakes the
  // sky, the next ones draw it prefiltered).
  void show_scene(const std::string& scene) {
    tree.reset();
    loader = std::make_unique<SceneLoader>(renderer.get());
    LoaderSettings settings;
    settings.workers = 0;
    ASSERT_TRUE(loader->create_asset_loader(settings));
    tree = std::make_unique<SceneTree>();
    tree->set_viewport_size_2d({64.0f, 64.0f});
    ASSERT_TRUE(loader->load_scene("scenes/" + scene, *tree)) << scene;
    for (int frame = 0; frame < 3; ++frame) {
      tree->update(1.0f / 60.0f);
      tree->render(*renderer);
      ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    }
    ASSERT_EQ(w, 64u);
  }
  Rgb pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  // The sky report's "atmosphere" object, wherever the stats nest it.
  nlohmann::json atmosphere_report() const {
    const auto find = [](const nlohmann::json& j, auto&& self) -> nlohmann::json {
      if (!j.is_object()) return nullptr;
      if (j.contains("atmosphere") && j.contains("base_size")) return j["atmosphere"];
      for (const auto& [k, v] : j.items()) {
        if (nlohmann::json f = self(v, self); !f.is_null()) return f;
      }
      return nullptr;
    };
    const nlohmann::json a = find(nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false), find);
    EXPECT_TRUE(a.is_object());
    return a.is_object() ? a : nlohmann::json::object();
  }

  // The noon sky looking up from 2 m: deep blue overhead, paler at the horizon.
  void check_noon_sky() {
    show_scene("noon.json");
    const Rgb zenith = pixel(32, 3), horizon = pixel(32, 60);
    EXPECT_GT(zenith[2], zenith[1]) << show(zenith);
    EXPECT_GT(zenith[1], zenith[0]) << show(zenith);
    EXPECT_GT(zenith[2] * horizon[0], horizon[2] * zenith[0]) << show(zenith) << " over " << show(horizon);
  }

  testkit::LogCapture log;
  testkit::TempDir dir;
  std::string error;
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<SceneTree> tree;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(AtmosphereSkyGpuTest, NoonSkyIsBlueWithTheSunDiscWhereTheSunIs) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  check_noon_sky();
  const nlohmann::json a = atmosphere_report();
  EXPECT_EQ(a.value("sun", false), true);
  EXPECT_EQ(a.value("sky_view_uploaded", false), true);
  EXPECT_EQ(a.value("luts", nlohmann::json::object()).value("sky_view", nlohmann::json()),
            nlohmann::json::parse("[192,108]"));
  EXPECT_EQ(a.value("media_generations", 0), 1);

  // Looking at the sun: the disc fills the centre, the sky beside it does not.
  show_scene("noon_sun.json");
  const Rgb sun = pixel(32, 32), beside = pixel(32, 6);
  for (int c : sun) EXPECT_GE(c, 250) << show(sun);
  EXPECT_LT(beside[0], 200) << show(beside);
  EXPECT_FALSE(log.contains("render3d.sky.atmosphere_no_sun"));
}

TEST_F(AtmosphereSkyGpuTest, DuskSkyAndSunlightTurnRed) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  // The sun 2 degrees over the horizon straight ahead; the sky beside it.
  show_scene("dusk.json");
  const Rgb toward = pixel(12, 30);
  EXPECT_GT(toward[0], toward[2]) << show(toward);
  // A white box in the sun's light, the light filtered by the air it crossed.
  show_scene("box_noon.json");
  const Rgb noon = pixel(32, 32);
  EXPECT_EQ(atmosphere_report().value("sun_light", false), true);
  show_scene("box_dusk.json");
  const Rgb dusk = pixel(32, 32);
  ASSERT_GT(noon[2], 0) << show(noon);
  ASSERT_GT(dusk[2], 0) << show(dusk);
  EXPECT_GT(dusk[0] * noon[2], noon[0] * dusk[2]) << "dusk " << show(dusk) << " noon " << show(noon);
}

TEST_F(AtmosphereSkyGpuTest, DistantGeometryTakesTheHaze) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  const struct {
    const char* scene;
    bool hazy;
  } cases[] = {{"haze_on.json", true}, {"haze_off.json", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    show_scene(c.scene);
    const Rgb near_box = pixel(8, 32), far_box = pixel(56, 32);
    // Both boxes are black and unlit: only the air between adds light.
    EXPECT_LE(near_box[2], 6) << show(near_box);
    if (c.hazy) {
      EXPECT_GT(far_box[2], near_box[2] + 15) << show(far_box);
    } else {
      EXPECT_LE(far_box[2], 6) << show(far_box);
    }
    EXPECT_EQ(atmosphere_report().value("aerial_perspective", nlohmann::json::object()).value("active", !c.hazy), c.hazy);
  }
}

// The same noon sky through a real X11 swapchain.
TEST_F(AtmosphereSkyGpuTest, NoonSkyShowsInAWindow) {
  if (!start_window()) GTEST_SKIP() << error;
  check_noon_sky();
  EXPECT_GE(renderer->frames_presented(), 3u);
}

}  // namespace
}  // namespace game
