// Clouds in the sky as a player sees them, read back from the presented
// frame, headless and through an X11 window (Xvfb in the test run): a
// procedural layer at half cover breaks the sky into bright and grey
// patches that move with the wind; a map holding one white disc shows a
// patch overhead only; a lambert box's ambient greys under an overcast.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/sky/cloud_test_images.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/temp_dir.h"
#include "testkit/x11_video.h"

namespace game {
namespace {

constexpr uint32_t kSize = 48;

struct Rgb {
  int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// A cloud is grey to white; the clear sky is blue.
bool cloudy(const Rgb& c) { return c.b < c.r * 1.35 + 8; }

enum class Surface { Headless, Window };

class SkyCloudPixelsTest : public ::testing::TestWithParam<Surface> {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = kSize;
    desc.headless_height = kSize;
    if (GetParam() == Surface::Window) {
      if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
      if (!testkit::init_x11_video()) GTEST_SKIP() << "no X11 video: " << SDL_GetError();
      window = SDL_CreateWindow("cloud test", 0, 0, kSize, kSize, SDL_WINDOW_VULKAN);
      ASSERT_NE(window, nullptr) << SDL_GetError();
      desc.sdl_window = window;
    }
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    if (window != nullptr) {
      ASSERT_TRUE(device->claim_window(window));
    }
    const std::filesystem::path root = std::filesystem::canonical(dir.path());
    std::ofstream(root / "disc.png", std::ios::binary)
        << cloud_test::png_of(cloud_test::zenith_disc_rgba(256, 64, 8), 256, 64);
    std::ofstream(root / "overcast.png", std::ios::binary)
        << cloud_test::png_of(cloud_test::uniform_rgba(16, 4, 255, 255, 255, 255), 16, 4);
    AssetResolver::instance().set_roots({}, {}, {root.string() + "/"});
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Lambert;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    if (window != nullptr) renderer->set_window_capture_enabled(true);
    lights.directional_count = 1;
    lights.directional.direction = {0.4, 0.6, 0.3};
    lights.directional.energy = 1.0f;
    lights.directional.color = {1, 1, 1, 1};
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
    AssetResolver::instance().set_roots({}, {}, {});
    if (window != nullptr) SDL_DestroyWindow(window);
  }

  static EnvironmentSettings atmosphere() {
    EnvironmentSettings e;
    e.sky.type = SkyType::Atmosphere;
    return e;
  }
  static RenderView3D looking(const Vec3d& eye, const Vec3d& target, const Vec3d& up, double fov = 90.0) {
    return RenderView3D(Transform3D::looking_at(eye, target, up), Mat4d::perspective(fov, 1.0, 0.05, 100.0), false,
                        0.05f, 100.0f);
  }
  static RenderView3D looking_up(double fov = 90.0) { return looking({}, {0, 1, 0}, {0, 0, -1}, fov); }

  // Every pixel of one frame at game time `time`, with a box when asked.
  std::vector<Rgb> frame(const EnvironmentSettings& env, const RenderView3D& camera, double time, int box = -1) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      renderer->set_frame_time(time, 1.0 / 60.0);
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      if (!renderer->frame_active()) continue;
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera, env, lights);
      if (box >= 0) renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), DrawParams3D{}, UvTransform3D{}, 0);
      renderer->end_frame();
      if (window == nullptr || (renderer->frames_presented() >= 1 && renderer->capture_complete())) break;
    }
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    EXPECT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    std::vector<Rgb> out;
    if (w == 0 || pixels.size() < static_cast<size_t>(w) * h * 4) return out;
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      const uint8_t* p = &pixels[i * 4];
      out.push_back(bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]});
    }
    return out;
  }
  static Rgb at(const std::vector<Rgb>& px, uint32_t x, uint32_t y) {
    return px.size() == kSize * kSize ? px[y * kSize + x] : Rgb{-1, -1, -1};
  }

  // A unit box seen face-on through its +z face, lit by the ambient only.
  int box() {
    std::vector<MeshVertex3D> v;
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (const auto& c : corners) {
      MeshVertex3D m;
      m.position[0] = c[0];
      m.position[1] = c[1];
      m.position[2] = 0.5f;
      m.normal[2] = 1.0f;
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
    std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }

  testkit::TempDir dir;
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  FrameLightSet3D lights;
};

TEST_P(SkyCloudPixelsTest, HalfCoverBreaksTheSkyIntoPatchesThatDrift) {
  EnvironmentSettings env = atmosphere();
  CloudLayerSettings& c = env.sky.atmosphere.cloud_layer;
  c.declared = true;
  c.coverage = 0.5f;
  c.frequency = 1.0f;  // features of about a kilometre, a few across the view
  c.wind_speed = 200.0f;
  env.wind.strength = 1.0f;
  env.wind.direction_x = 1.0f;
  env.wind.direction_z = 0.0f;
  const std::vector<Rgb> clear = frame(atmosphere(), looking_up(), 10.0);
  const std::vector<Rgb> first = frame(env, looking_up(), 10.0);
  ASSERT_EQ(first.size(), kSize * kSize);
  ASSERT_EQ(clear.size(), first.size());
  // A pixel is under a cloud when the layer changed it from the clear sky.
  const auto covered = [&](const std::vector<Rgb>& px, size_t i) {
    return std::abs(px[i].r - clear[i].r) + std::abs(px[i].g - clear[i].g) + std::abs(px[i].b - clear[i].b) > 24;
  };
  int under = 0, open = 0, grey = 0, bright = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    if (covered(first, i)) {
      ++under;
      const int sum = first[i].r + first[i].g + first[i].b;
      if (cloudy(first[i]) && sum > 3 * 150) ++bright;
      if (cloudy(first[i]) && sum <= 3 * 150) ++grey;
    } else {
      ++open;
    }
  }
  const int n = static_cast<int>(kSize * kSize);
  EXPECT_GT(under, n / 10) << at(first, kSize / 2, kSize / 2);
  EXPECT_GT(open, n / 10) << at(first, kSize / 2, kSize / 2);
  EXPECT_GT(bright + grey, under / 2) << "clouds are grey to white, not blue";
  // A second later the wind has moved the pattern by 200 m.
  const std::vector<Rgb> later = frame(env, looking_up(), 11.0);
  ASSERT_EQ(later.size(), first.size());
  int changed = 0;
  for (size_t i = 0; i < first.size(); ++i) changed += covered(first, i) != covered(later, i) ? 1 : 0;
  EXPECT_GT(changed, n / 50);
}

TEST_P(SkyCloudPixelsTest, AMapWithOneDiscShowsAPatchOverheadOnly) {
  EnvironmentSettings env = atmosphere();
  CloudLayerSettings& c = env.sky.atmosphere.cloud_layer;
  c.declared = true;
  c.texture = "disc.png";
  c.texture_stamp = 1;
  c.coverage = 1.0f;
  c.density = 20.0f;
  // A narrow view straight up sits inside the disc (16 degrees around the zenith).
  const std::vector<Rgb> up = frame(env, looking_up(20.0), 0.0);
  const Rgb centre = at(up, kSize / 2, kSize / 2);
  EXPECT_TRUE(cloudy(centre)) << centre;
  EXPECT_GT(centre.r, 40) << centre;
  // Toward the horizon the sky stays blue.
  const std::vector<Rgb> side = frame(env, looking({}, {0, 0.35, -1}, {0, 1, 0}, 20.0), 0.0);
  const Rgb low = at(side, kSize / 2, kSize / 2);
  EXPECT_FALSE(cloudy(low)) << low;
}

TEST_P(SkyCloudPixelsTest, AnOvercastGreysTheAmbientOfALambertBox) {
  EnvironmentSettings env = atmosphere();
  lights.directional.energy = 2.0f;
  lights.directional.direction = {0.0, 1.0, -0.3};  // behind the box: its +z face sees only the ambient
  const int mesh = box();
  const RenderView3D camera = looking({0, 0, 3}, {}, {0, 1, 0}, 60.0);
  const Rgb clear = at(frame(env, camera, 0.0, mesh), kSize / 2, kSize / 2);
  CloudLayerSettings& c = env.sky.atmosphere.cloud_layer;
  c.declared = true;
  c.texture = "overcast.png";
  c.texture_stamp = 1;
  c.coverage = 1.0f;
  c.density = 10.0f;
  const Rgb overcast = at(frame(env, camera, 0.0, mesh), kSize / 2, kSize / 2);
  ASSERT_GT(clear.b, 10) << clear;
  ASSERT_GT(overcast.r + overcast.g + overcast.b, 10) << overcast;
  // The clear sky lights the box bluish; under the clouds it is grey.
  const double clear_ratio = static_cast<double>(clear.b) / std::max(1, clear.r);
  const double overcast_ratio = static_cast<double>(overcast.b) / std::max(1, overcast.r);
  EXPECT_GT(clear_ratio, 1.05) << clear;
  EXPECT_LT(std::abs(overcast_ratio - 1.0), 0.5 * (clear_ratio - 1.0)) << clear << " " << overcast;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SkyCloudPixelsTest, ::testing::Values(Surface::Headless, Surface::Window),
                         [](const auto& info) { return info.param == Surface::Headless ? "Headless" : "Window"; });

}  // namespace
}  // namespace game
