// The sky behind the world, read back from the presented frame: headless
// and through an X11 window (Xvfb in the test run). A panorama with one
// colour around each horizontal axis, turned and brightened; a procedural
// sky above and below the horizon; the colour background; the blurred
// background; a PBR mirror sphere reflecting the sky.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/temp_dir.h"
#include "testkit/x11_video.h"

namespace game {
namespace {

// Width and height of both the headless surface and the window. The tests look at the pixel in
// column 16 of row 16.
constexpr uint32_t kSize = 32;

// Signed ints, so that -1 can mark a failed readback and channels can be added or offset without
// wrapping at 255.
struct Rgb {
  int r, g, b;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// A 64 x 32 flat RGBE panorama: one colour per quarter of longitude,
// centred on -Z (red), +X (green), +Z (blue) and -X (yellow), each 0.5.
std::string quarters_panorama() {
  const int w = 64, h = 32;
  std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  // RGBE bytes: a mantissa of 128 with exponent 128 is 128/256 times 2 to the power 0, which is
  // 0.5. No pixel begins with the bytes 2, 2 that announce a run-length coded row, so the rows are
  // read as flat pixels.
  const unsigned char colours[4][4] = {{128, 0, 0, 128}, {0, 128, 0, 128}, {0, 0, 128, 128}, {128, 128, 0, 128}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The shift by an eighth of the width centres red on the image's left edge. Columns 0 to 7
      // and 56 to 63 are red, 8 to 23 green, 24 to 39 blue and 40 to 55 yellow; the modulo brings
      // the last eight back to red.
      const int quarter = ((x + w / 8) / (w / 4)) % 4;
      // The explicit length is needed because the colours contain zero bytes, which would end a C
      // string.
      out.append(reinterpret_cast<const char*>(colours[quarter]), 4);
    }
  }
  return out;
}

enum class Surface { Headless, Window };

// Runs each test once without a window and once through an X11 window. SetUp writes the panorama
// to a temporary directory and makes it the asset root, and centre() draws a scene and returns its
// middle pixel. A surface that the machine cannot provide skips the test.
class SkyBackgroundTest : public ::testing::TestWithParam<Surface> {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = kSize;
    desc.headless_height = kSize;
    if (GetParam() == Surface::Window) {
      if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
      if (!testkit::init_x11_video()) GTEST_SKIP() << "no X11 video: " << SDL_GetError();
      window = SDL_CreateWindow("sky test", 0, 0, kSize, kSize, SDL_WINDOW_VULKAN);
      ASSERT_NE(window, nullptr) << SDL_GetError();
      desc.sdl_window = window;
    }
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    // The window was named in the device description, but it is claimed only once the device
    // exists and before the renderer is initialised with it.
    if (window != nullptr) {
      ASSERT_TRUE(device->claim_window(window));
    }
    const std::filesystem::path root = std::filesystem::canonical(dir.path());
    std::ofstream(root / "quarters.hdr", std::ios::binary) << quarters_panorama();
    // The resolver is shared by the whole process, so TearDown clears these roots again before the
    // temporary directory goes away.
    AssetResolver::instance().set_roots({}, {}, {root.string() + "/"});
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // Asked for before any frame is drawn, since centre() reads the last frame back from the
    // renderer.
    renderer->request_frame_readback(true);
    if (window != nullptr) renderer->set_window_capture_enabled(true);
  }
  void TearDown() override {
    // TearDown also runs after a skip or a failure in SetUp, so the renderer and window may be
    // null. The order matters: the renderer uses the device, and the device uses the window.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
    AssetResolver::instance().set_roots({}, {}, {});
    if (window != nullptr) SDL_DestroyWindow(window);
  }

  static EnvironmentSettings panorama() {
    EnvironmentSettings e;
    e.sky.type = SkyType::Panorama;
    e.sky.path = "quarters.hdr";
    e.sky.panorama_stamp = 1;
    return e;
  }
  static EnvironmentSettings procedural() {
    EnvironmentSettings e;
    e.sky.type = SkyType::Procedural;
    // Top and horizon share one colour, and so do the two ground colours, so the gradient does not
    // affect the result: blue above, red below.
    e.sky.sky_top_color = e.sky.sky_horizon_color = {0, 0, 1, 1};
    e.sky.ground_bottom_color = e.sky.ground_horizon_color = {1, 0, 0, 1};
    return e;
  }
  // A view straight up or down is parallel to the default up vector, which leaves the camera's
  // roll undefined. Such callers pass {0, 0, -1} instead.
  static RenderView3D looking(const Vec3d& eye, const Vec3d& target, const Vec3d& up = {0, 1, 0}) {
    return RenderView3D(Transform3D::looking_at(eye, target, up), Mat4d::perspective(30.0, 1.0, 0.05, 100.0), false,
                        0.05f, 100.0f);
  }

  // The centre pixel of a frame of the scene (with a mirror sphere when
  // asked). A window may take a few frames before one is presented.
  Rgb centre(const EnvironmentSettings& env, const RenderView3D& camera, bool mirror = false) {
    int sphere = 0;
    if (mirror) sphere = unit_sphere();
    for (int frame = 0; frame < 30; ++frame) {
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      // A frame that did not become active is neither drawn nor ended; it only uses up one of the
      // 30 attempts.
      if (!renderer->frame_active()) continue;
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera, env, FrameLightSet3D{});
      if (mirror) {
        DrawParams3D p;
        // Full metal with no roughness reflects the sky as a mirror, without a diffuse colour of
        // its own.
        p.metallic = 1.0f;
        p.roughness = 0.0f;
        p.cull = 2;
        renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(sphere), p, UvTransform3D{}, 0);
      }
      renderer->end_frame();
      // Headless, the first active frame is enough. With a window the loop goes on until a frame
      // has been presented and its capture is complete.
      if (window == nullptr || (renderer->frames_presented() >= 1 && renderer->capture_complete())) break;
    }
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    EXPECT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    // The -1 values fail the callers' brightness checks, and the return avoids indexing an image
    // that is too small.
    if (w == 0 || pixels.size() < static_cast<size_t>(w) * h * 4) return {-1, -1, -1};
    // For a 32 x 32 image this is byte (16 * 32 + 16) * 4 = 2112.
    const uint8_t* px = &pixels[((h / 2) * w + w / 2) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    // Window surfaces may store blue first, so red and blue are swapped back to give callers one
    // channel order.
    return bgra ? Rgb{px[2], px[1], px[0]} : Rgb{px[0], px[1], px[2]};
  }

  // Builds a sphere of radius 1 from 25 rows of 49 vertices, 1225 in all, with 6912 indices. The
  // last vertex of each row repeats the first one's position to close the seam. With radius 1 the
  // position is also the normal.
  int unit_sphere() {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    const int rings = 24, segments = 48;
    for (int i = 0; i <= rings; ++i) {
      const double theta = std::numbers::pi * i / rings;
      for (int j = 0; j <= segments; ++j) {
        const double phi = 2.0 * std::numbers::pi * j / segments;
        MeshVertex3D m;
        const float n[3] = {static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::cos(theta)),
                            static_cast<float>(-std::sin(theta) * std::sin(phi))};
        for (int k = 0; k < 3; ++k) m.position[k] = m.normal[k] = n[k];
        for (int k = 0; k < 4; ++k) m.color[k] = 255;
        v.push_back(m);
      }
    }
    for (int i = 0; i < rings; ++i) {
      for (int j = 0; j < segments; ++j) {
        // b lies one row below a, 49 vertices further on. The two triangles of each cell run
        // counter-clockwise seen from outside; at the poles one of them collapses to no area.
        const uint32_t a = static_cast<uint32_t>(i * (segments + 1) + j), b = a + segments + 1;
        idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
    }
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }

  testkit::TempDir dir;
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
};

// True when one channel is clearly lit and each of the others is under a quarter of it. With v =
// 100 the others may reach 24; a mixed colour such as yellow fails for every channel.
bool dominant(const Rgb& c, char channel) {
  const int v = channel == 'r' ? c.r : channel == 'g' ? c.g : c.b;
  const int others = channel == 'r' ? std::max(c.g, c.b) : channel == 'g' ? std::max(c.r, c.b) : std::max(c.r, c.g);
  return v > 60 && others < v / 4;
}

TEST_P(SkyBackgroundTest, PanoramaShowsTheColourOfEachViewDirection) {
  const struct {
    Vec3d target;
    char channel;
  } views[] = {{{0, 0, -1}, 'r'}, {{1, 0, 0}, 'g'}, {{0, 0, 1}, 'b'}};
  for (const auto& view : views) {
    const Rgb c = centre(panorama(), looking({}, view.target));
    EXPECT_TRUE(dominant(c, view.channel)) << view.channel << " " << c;
  }
  // Yellow has two equal channels, so dominant() cannot accept it and the channels are checked one
  // by one.
  const Rgb west = centre(panorama(), looking({}, {-1, 0, 0}));
  EXPECT_GT(west.r, 60) << west;
  EXPECT_NEAR(west.r, west.g, 8) << west;
  EXPECT_LT(west.b, 10) << west;
}

TEST_P(SkyBackgroundTest, RotationTurnsThePanoramaAndEnergyBrightensIt) {
  EnvironmentSettings env = panorama();
  const Rgb plain = centre(env, looking({}, {0, 0, -1}));
  env.sky.rotation = {0.0, 90.0, 0.0};
  const Rgb turned = centre(env, looking({}, {0, 0, -1}));
  EXPECT_TRUE(dominant(turned, 'g')) << turned;  // -Z now shows what +X showed
  // The turn is undone first, so that bright and plain look at the same red quarter and differ
  // only in energy.
  env.sky.rotation = {};
  env.sky.energy = 2.0f;
  const Rgb bright = centre(env, looking({}, {0, 0, -1}));
  EXPECT_TRUE(dominant(bright, 'r')) << bright;
  EXPECT_GT(bright.r, plain.r + 25) << plain << " " << bright;
}

TEST_P(SkyBackgroundTest, ProceduralSkyAboveAndGroundBelowTheHorizon) {
  const Rgb up = centre(procedural(), looking({}, {0, 1, 0}, {0, 0, -1}));
  EXPECT_TRUE(dominant(up, 'b')) << up;
  const Rgb down = centre(procedural(), looking({}, {0, -1, 0}, {0, 0, -1}));
  EXPECT_TRUE(dominant(down, 'r')) << down;
}

TEST_P(SkyBackgroundTest, ColourBackgroundClearsToTheColour) {
  // The procedural sky stays configured and would be blue in this direction, so a green pixel
  // shows that the colour mode takes its place.
  EnvironmentSettings env = procedural();
  env.background_mode = EnvironmentSourceMode::Color;
  env.background_color_set = true;
  env.background_color = {0, 1, 0, 1};
  const Rgb c = centre(env, looking({}, {0, 1, 0}, {0, 0, -1}));
  EXPECT_GT(c.g, 200) << c;
  EXPECT_LT(c.r + c.b, 10) << c;
}

TEST_P(SkyBackgroundTest, FullBlurShowsTheRoughestAtlasLevel) {
  EnvironmentSettings env = panorama();
  const Rgb sharp = centre(env, looking({}, {0, 0, -1}));
  env.background_blurriness = 1.0f;
  const Rgb blurred = centre(env, looking({}, {0, 0, -1}));
  // Roughness 1 gathers the neighbouring quarters into the view.
  EXPECT_TRUE(dominant(sharp, 'r')) << sharp;
  // Red's neighbours are green and yellow, and blue lies opposite. A wide blur therefore raises
  // green more than blue, which has the smaller margin, and takes away some red.
  EXPECT_GT(blurred.g, sharp.g + 25) << sharp << " " << blurred;
  EXPECT_GT(blurred.b, sharp.b + 10) << sharp << " " << blurred;
  EXPECT_LT(blurred.r, sharp.r) << sharp << " " << blurred;
}

// From 4 units away the unit sphere spans about 14.5 degrees to each side, just inside the 15 of
// the 30 degree view, so the centre pixel is well within it.
TEST_P(SkyBackgroundTest, MirrorSphereReflectsTheSky) {
  // Seen from +Z, the sphere's centre reflects +Z (blue) back; the panorama
  // behind it is red.
  const Rgb c = centre(panorama(), looking({0, 0, 4}, {}), true);
  EXPECT_TRUE(dominant(c, 'b')) << c;
}

// The generator puts Headless or Window in the test name, where the default would be the
// parameter's index.
INSTANTIATE_TEST_SUITE_P(Surfaces, SkyBackgroundTest, ::testing::Values(Surface::Headless, Surface::Window),
                         [](const auto& info) { return info.param == Surface::Headless ? "Headless" : "Window"; });

}  // namespace
}  // namespace game
