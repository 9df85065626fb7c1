// The volumetric fog drawn on the headless device and read back: red cubes
// lit by a sun, one 2 m and one 20 m in front of the camera, behind a
// green-blue emissive fog. The far cube drowns in the fog's light, the near
// one keeps its colour, and without the block nothing changes. Both shading
// models, with the filter on and off, headless and through an X11 window
// (Xvfb in the test run). A decal in view, which widens the cluster lists,
// leaves the fog reading them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/x11_video.h"

namespace game {
namespace {

// Draws the same two red cubes with fog off and on, through one renderer, and compares small
// patches of the two pictures. The fixture builds device, optional window, renderer and mesh from
// the test parameter; draw renders a few frames and returns the pixels together with the stats
// text of that run. pixel_of projects a world point through the camera that draw uses, so the
// patches follow the cubes if the view changes. The second test adds a decal to the fogged run and
// checks that the far cube still gains the fog's light.
constexpr uint32_t kSize = 128;

// Holds its own copy of pixels and stats, so a fog-off result stays valid after the same renderer
// has drawn the fog-on frames.
struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  std::string stats;
  // The mean r, g, b of a 5 x 5 patch.
  std::array<int, 3> patch(int x, int y) const {
    // The read-back keeps the target's own channel order. For the two BGRA formats channel c sits
    // at byte 2 - c, so red (c = 0) is byte 2; for other formats byte c is taken as it is.
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    std::array<int, 3> s{};
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        // There is no clamping, so the centre must lie at least two pixels inside the picture on
        // both axes.
        const uint8_t* p = &pixels[(static_cast<size_t>(y + dy) * w + static_cast<size_t>(x + dx)) * 4];
        for (int c = 0; c < 3; ++c) s[static_cast<size_t>(c)] += p[bgra ? 2 - c : c];
      }
    }
    // 25 is the 5 x 5 sample count, and the integer division drops the fraction. Change it
    // together with the loop bounds.
    for (int& v : s) v /= 25;
    return s;
  }
};

struct Param {
  ShadingModel model;
  bool filter;
  bool window;
};

class VolumetricFogPixelsTest : public ::testing::TestWithParam<Param> {
 protected:
  // GTEST_SKIP and ASSERT return from here at once, so window, device or renderer may still be
  // null when TearDown runs.
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    gpu::DeviceDesc desc;
    desc.headless_width = kSize;
    desc.headless_height = kSize;
    if (GetParam().window) {
      if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
      if (!testkit::init_x11_video()) GTEST_SKIP() << "no X11 video: " << SDL_GetError();
      // The window has the same kSize edge as the headless target, so both variants yield pictures
      // on which pixel_of gives the same positions.
      window = SDL_CreateWindow("fog test", 0, 0, kSize, kSize, SDL_WINDOW_VULKAN);
      ASSERT_NE(window, nullptr) << SDL_GetError();
      desc.sdl_window = window;
    }
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    // The window is claimed by the device before the renderer is initialized with that same
    // window.
    if (window != nullptr) {
      ASSERT_TRUE(device->claim_window(window));
    }
    RenderingConfig config;
    config.render_3d.shading_model = GetParam().model;
    config.render_3d.volumetric_fog.use_filter = GetParam().filter;
    config.render_3d.volumetric_fog.volume_size = 32;
    config.render_3d.volumetric_fog.volume_depth = 32;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", size, config));
    if (window != nullptr) renderer->set_window_capture_enabled(true);
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    // Both boxes go into one vertex and index list and become one mesh. It is drawn with an
    // identity transform, so these corners are world positions and the sides facing the camera are
    // z = -2 and z = -20.
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    // Near: 2 m ahead, left of centre; far: 20 m ahead, right of centre.
    testkit3d::add_box(v, idx, {-0.9, -0.4, -2.4}, {-0.1, 0.4, -2.0});
    testkit3d::add_box(v, idx, {2.0, -4.0, -24.0}, {10.0, 4.0, -20.0});
    boxes = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                     static_cast<uint32_t>(idx.size()));
  }
  // Teardown runs against the order of creation: the renderer was given a raw device pointer and
  // the device was given the window, so each user goes before what it uses. The null checks cover
  // a SetUp that stopped early.
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
  }
  // Shared by draw, the light setup and pixel_of. The near and far distances 0.1 and 100 are
  // passed twice, in the matrix and as view arguments, and have to agree.
  static RenderView3D camera() {
    return RenderView3D(Transform3D::looking_at({0, 0, 0}, {0, 0, -1}, {0, 1, 0}),
                        Mat4d::perspective(60.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
  }
  // World to view to clip space, then the divide by w, so the point must lie in front of the
  // camera. Row 0 is the top of the picture, hence the flipped y. For (-0.5, 0, -2) with a 60
  // degree view, x / w is about -0.433, which gives pixel (36, 64); (5, 0, -20) mirrors it at (91,
  // 64).
  static std::pair<int, int> pixel_of(const Vec3d& p) {
    const RenderView3D view = camera();
    const Vec3d q = view.camera.affine_inverse().xform(p);
    const Vec4d c = view.projection * Vec4d{q.x, q.y, q.z, 1.0};
    return {static_cast<int>((c.x / c.w * 0.5 + 0.5) * kSize), static_cast<int>((0.5 - c.y / c.w * 0.5) * kSize)};
  }
  Frame draw(bool fog, const std::vector<DecalRecord3D>& decals = {}) {
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = 0.2f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    env.volumetric_fog.enabled = fog;
    env.volumetric_fog.density = 0.03f;
    // Black albedo leaves emission as the fog's source of light, and emission has no red. Whatever
    // the fog adds therefore shows in green and blue, while red tells how much of the cube's own
    // light remains.
    env.volumetric_fog.albedo = {0, 0, 0, 1};
    env.volumetric_fog.emission = {0.0f, 0.6f, 1.0f, 1.0f};
    env.volumetric_fog.emission_energy = 1.5f;
    FrameLightSet3D lights;
    // Built from an empty light list, then the one directional light is written in by hand. This
    // must come first, or the build could replace those values.
    build_frame_lights({}, camera(), lights);
    lights.directional_count = 1;
    lights.directional.direction = Vec3d{0.2, 0.5, 1.0}.normalized();
    // The basis looks along the negated direction. It is derived from the field set just above, so
    // a new direction has to be assigned before this line.
    lights.directional.basis = Transform3D::looking_at({}, -lights.directional.direction, {0, 1, 0}).basis;
    lights.directional.energy = 1.0f;
    DrawParams3D red;
    red.albedo_color = {0.8f, 0.05f, 0.05f, 1.0f};
    Frame f;
    // Several frames: pipelines of the first may still be building, and
    // the temporal blend settles.
    int drawn = 0;
    // An inactive frame is skipped without end_frame and does not count as drawn; the cap of 30
    // attempts keeps the loop finite if frames never become active.
    for (int attempt = 0; attempt < 30 && drawn < 4; ++attempt) {
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      if (!renderer->frame_active()) continue;
      ++drawn;
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera(), env, lights);
      // Decals are submitted between draw_scene_3d and end_frame, again for every frame, so the
      // last frame, the one read back, has them too.
      for (const DecalRecord3D& d : decals) renderer->submit_decal(d);
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(boxes), red, UvTransform3D{}, 0);
      renderer->end_frame();
    }
    EXPECT_TRUE(renderer->read_back_last_frame(f.pixels, f.w, f.h, f.format));
    f.stats = renderer->inspect_render_stats();
    return f;
  }

  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int boxes = 0;
};

TEST_P(VolumetricFogPixelsTest, FarSurfacesTakeTheFogsLightAndNearOnesKeepTheirColour) {
  const Frame off = draw(false);
  const Frame on = draw(true);
  ASSERT_EQ(on.pixels.size(), off.pixels.size());
  // This is a plain text search, so it depends on the key order and on the stats being written
  // without spaces. \"enabled\" reflects the setting, \"active\" is checked separately.
  EXPECT_NE(on.stats.find("\"volumetric_fog\":{\"enabled\":true,\"active\":true"), std::string::npos) << on.stats;
  EXPECT_NE(off.stats.find("\"volumetric_fog\":{\"enabled\":false,\"active\":false"), std::string::npos)
      << off.stats;
  const auto [nx, ny] = pixel_of({-0.5, 0.0, -2.0});
  const auto [fx, fy] = pixel_of({5.0, 0.0, -20.0});
  const std::array<int, 3> near_off = off.patch(nx, ny), near_on = on.patch(nx, ny);
  const std::array<int, 3> far_off = off.patch(fx, fy), far_on = on.patch(fx, fy);
  if (std::getenv("FOG_TEST_DUMP")) {
    for (const Frame* f : {&off, &on}) {
      FILE* out = std::fopen(f == &off ? "/tmp/sx7/off.ppm" : "/tmp/sx7/on.ppm", "wb");
      std::fprintf(out, "P6 %u %u 255\n", f->w, f->h);
      for (size_t i = 0; i < f->pixels.size(); i += 4) std::fwrite(&f->pixels[i], 1, 3, out);
      std::fclose(out);
    }
  }
  // The later checks are comparisons with these values. On an unlit, nearly black cube they would
  // say nothing, so the test stops here.
  ASSERT_GT(near_off[0], 60) << "the near cube is lit";
  ASSERT_GT(far_off[0], 60) << "the far cube is lit";
  // Gains in linear light: the picture is sRGB encoded, which magnifies
  // small additions to dark colours.
  const auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Sums the linear green and blue that b has over a. Red is left out because the fog emits none.
  // The argument order matters: fog off first, fog on second.
  const auto gain = [&](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return linear(b[1]) + linear(b[2]) - linear(a[1]) - linear(a[2]);
  };
  const double far_gain = gain(far_off, far_on), near_gain = gain(near_off, near_on);
  // Uses encoded bytes, where the two channels together can rise by 510 at most; the comparison of
  // near against far below uses linear light instead.
  EXPECT_GT(far_on[1] + far_on[2] - far_off[1] - far_off[2], 150)
      << "far " << far_off[1] << "," << far_off[2] << " -> " << far_on[1] << "," << far_on[2];
  EXPECT_LT(near_gain, far_gain / 5) << "near " << near_off[1] << "," << near_off[2] << " -> " << near_on[1] << ","
                                     << near_on[2] << " far " << far_off[1] << "," << far_off[2] << " -> "
                                     << far_on[1] << "," << far_on[2];
  EXPECT_GT(linear(near_on[0]), 0.85 * linear(near_off[0])) << "the near cube keeps its red";
  EXPECT_LT(far_on[0], far_off[0]) << "the fog swallows the far cube's own light";
}

// A decal clusters the frame and gives every cluster its decal words: the
// lists' buffer is made again, larger, and the fog's density pass still
// reads it (no device error, the far cube still takes the fog's light).
TEST_P(VolumetricFogPixelsTest, ADecalInViewLeavesTheFogReadingTheClusterLists) {
  const Frame off = draw(false);
  // Capturing starts after the fog-off run, so the check for device errors covers the frames with
  // fog and decal.
  testkit::LogCapture log;
  DecalRecord3D decal;
  // Placed around the near cube, away from the far cube's patch at x = 5, so the patch measured
  // below is changed by the fog and not by the decal's picture.
  decal.transform.origin = {-0.5, 0.0, -2.2};
  decal.size = {1.0, 1.0, 1.0};
  auto white = std::make_shared<DecalImage3D>();
  white->path = "res://white.png";
  white->width = white->height = 4;
  // 16 texels of four bytes fill the 4 x 4 image, 64 bytes in all.
  for (int i = 0; i < 16; ++i) white->pixels.insert(white->pixels.end(), {255, 255, 255, 255});
  decal.images[kDecalAlbedo] = white;
  const Frame on = draw(true, {decal});
  EXPECT_NE(on.stats.find("\"path\":\"clustered\""), std::string::npos) << on.stats;
  EXPECT_FALSE(log.contains("[gpu]")) << "a device error";
  const auto [fx, fy] = pixel_of({5.0, 0.0, -20.0});
  const std::array<int, 3> far_off = off.patch(fx, fy), far_on = on.patch(fx, fy);
  EXPECT_GT(far_on[1] + far_on[2] - far_off[1] - far_off[2], 150)
      << "far " << far_off[1] << "," << far_off[2] << " -> " << far_on[1] << "," << far_on[2];
}

// Three chosen combinations, not the full product of eight. The generator names them
// lambert_filtered, pbr_sharp and lambert_sharp_window; GoogleTest requires these names to be
// unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Models, VolumetricFogPixelsTest,
                         ::testing::Values(Param{ShadingModel::Lambert, true, false},
                                           Param{ShadingModel::Pbr, false, false},
                                           Param{ShadingModel::Lambert, false, true}),
                         [](const auto& info) {
                           return std::string(info.param.model == ShadingModel::Pbr ? "pbr" : "lambert") +
                                  (info.param.filter ? "_filtered" : "_sharp") +
                                  (info.param.window ? "_window" : "");
                         });

}  // namespace
}  // namespace game
