// The probe lighting as a CPU device looks it up (the eight probes around a
// point without their visibility taps), against the full look-up: in a
// closed room with one red wall and a ceiling window the sun shines through,
// the floor beside the red wall still takes the probes' red light after the
// bake, within a few levels of the full look-up's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "../effect_figures_3d.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/renderer_records.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

class CpuProbeLookupPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    if (!device->is_software()) GTEST_SKIP() << "a hardware GPU runs the full look-up only";
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // `split`: a wall at x = -1 parts the room and closes the window right of
  // it; the part right of the wall has no light of its own.
  void init(bool full, bool split = false) {
    if (renderer) renderer->shutdown();
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    // As an engine run sets it up on a CPU device, or with the full effects.
    config.render_3d.cpu_device_reductions = !full;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    quads.clear();
    // The room: x and z in [-4, 4], y in [0, 4], a ceiling window at x in
    // [-2, 0], z in [-1, 1]; each quad faces along a x b, into the room.
    DrawParams3D white, red;
    red.albedo_color = {0.9f, 0.05f, 0.05f, 1.0f};
    add_quad({-4, 0, -4}, {0, 0, 8}, {8, 0, 0}, white);  // floor
    add_quad({-4, 0, -4}, {0, 4, 0}, {0, 0, 8}, red);    // red wall, x = -4
    add_quad({4, 0, -4}, {0, 0, 8}, {0, 4, 0}, white);
    add_quad({-4, 0, -4}, {8, 0, 0}, {0, 4, 0}, white);
    add_quad({-4, 0, 4}, {0, 4, 0}, {8, 0, 0}, white);
    add_quad({-4, 4, -4}, {2, 0, 0}, {0, 0, 8}, white);
    add_quad({0, 4, -4}, {4, 0, 0}, {0, 0, 8}, white);
    add_quad({-2, 4, -4}, {2, 0, 0}, {0, 0, 3}, white);
    add_quad({-2, 4, 1}, {2, 0, 0}, {0, 0, 3}, white);
    if (split) {
      add_quad({-1, 4, -1}, {1, 0, 0}, {0, 0, 2}, white);
      add_quad({-1, 0, -4}, {0, 4, 0}, {0, 0, 8}, white);  // faces -x
      add_quad({-1, 0, -4}, {0, 0, 8}, {0, 4, 0}, white);  // faces +x
    }
  }
  void add_quad(const Vec3d& o, const Vec3d& a, const Vec3d& b, DrawParams3D params) {
    std::vector<MeshVertex3D> v(4);
    const Vec3d corners[4] = {o, o + a, o + a + b, o + b};
    const Vec3d n = a.cross(b).normalized();
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) {
        v[i].position[k] = static_cast<float>(corners[i][k]);
        v[i].normal[k] = static_cast<float>(n[k]);
      }
      for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
    }
    const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
    params.cull = 2;
    params.roughness = 1.0f;
    quads.push_back({renderer->create_mesh_3d(v.data(), 4, idx, 6), params});
  }
  // One frame looking down at the floor strip beside the red wall, out of
  // the sun's patch (screen left is -x).
  void frame() {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    const Vec3d toward = Vec3d{1.0, 1.3, 0.0}.normalized();
    lights.directional.direction = toward;
    lights.directional.basis = Basis::looking_at(-toward, {0, 0, 1});
    lights.directional.energy = 1.5f;
    lights.directional.shadow = 1;
    EnvironmentSettings env;
    env.ambient_color = {0, 0, 0, 1};
    env.ambient_energy = 0.0f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    const RenderView3D camera(Transform3D::looking_at(eye, eye - Vec3d{0.0, 3.0, 0.0}, {0.0, 0.0, -1.0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, lights);
    ProbeGIRecord3D gi;
    gi.transform.origin = {0, 2, 0};
    gi.size = {7, 3, 7};
    gi.spacing = 1.75f;
    gi.bounces = 1;
    renderer->submit_probe_gi(gi);
    for (const auto& [mesh, params] : quads) {
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0);
    }
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // The floor before the bake and after it (a few frames past publication:
  // the look-up's own pipelines may still be building in the first).
  std::pair<Rgb, Rgb> floor_before_and_after() {
    frame();
    const Rgb before = floor_beside_wall();
    for (int i = 0; i < 40 && renderer->probe_bake_status().state != "ready"; ++i) frame();
    EXPECT_EQ(renderer->probe_bake_status().state, "ready") << renderer->probe_bake_status().error;
    for (int i = 0; i < 4; ++i) frame();
    return {before, floor_beside_wall()};
  }
  Rgb floor_beside_wall() const {
    Rgb m;
    if (pixels.size() < static_cast<size_t>(w) * h * 4) return m;
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    int n = 0;
    for (uint32_t y = kSize / 2 - 4; y < kSize / 2 + 4; ++y) {
      for (uint32_t x = 2; x < 8; ++x) {
        const uint8_t* p = &pixels[(y * w + x) * 4];
        m.r += bgra ? p[2] : p[0];
        m.g += p[1];
        m.b += bgra ? p[0] : p[2];
        ++n;
      }
    }
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::pair<int, DrawParams3D>> quads;
  Vec3d eye{-2.0, 3.0, 2.5};  // looking straight down from there
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(CpuProbeLookupPixelsTest, TheRedWallsBounceStillReachesTheFloorWithoutVisibilityTaps) {
  init(true);
  const auto [full_before, full] = floor_before_and_after();
  init(false);
  const auto [cpu_before, cpu] = floor_before_and_after();
  for (const auto& [label, before, after] :
       {std::tuple{"full", full_before, full}, std::tuple{"cpu", cpu_before, cpu}}) {
    EXPECT_GT(after.r - before.r, 4.0) << label << ": before " << before.r << " after " << after.r;
    EXPECT_GT(after.r - before.r, after.g - before.g + 2.0)
        << label << ": the probes' light is red: " << after.r << "," << after.g << "," << after.b;
  }
  EXPECT_NEAR(cpu.r, full.r, 4.0 + 0.1 * full.r) << "full " << full.r << "," << full.g << " cpu " << cpu.r << "," << cpu.g;
  EXPECT_NEAR(cpu.g, full.g, 4.0 + 0.1 * full.g);
  EXPECT_NEAR(cpu.b, full.b, 4.0 + 0.1 * full.b);
}

// Over every pixel the baked probes light (more than 3 levels in a
// channel): the look-up without visibility taps keeps the bounce light and
// stays close to the full look-up's picture.
TEST_F(CpuProbeLookupPixelsTest, TheCheaperLookUpAgainstTheFullOneOverEveryProbeLitPixel) {
  const auto baked = [this](bool full) {
    init(full);
    frame();
    std::vector<uint8_t> before = pixels;
    for (int i = 0; i < 40 && renderer->probe_bake_status().state != "ready"; ++i) frame();
    EXPECT_EQ(renderer->probe_bake_status().state, "ready") << renderer->probe_bake_status().error;
    for (int i = 0; i < 4; ++i) frame();
    return std::pair{before, pixels};
  };
  const auto [off, full] = baked(true);
  const auto [cpu_off, cpu] = baked(false);
  EXPECT_EQ(off, cpu_off) << "before the bake both draw without probes";
  const testkit3d::EffectFigures f = testkit3d::effect_figures(off, full, cpu, 3);
  testkit3d::print_effect_figures("probe lighting", f);
  EXPECT_GE(f.region, static_cast<int>(kSize * kSize / 4));
  EXPECT_GT(f.kept, 0.8);
  EXPECT_LT(f.kept, 1.25);
  EXPECT_LT(f.mean_difference, 0.25 * f.full_effect);
}

// What the visibility taps are for: a wall parts the room (the window
// right of it closed), so the part right of the wall has no light of its
// own. Without the taps the probes on the far side of the wall blend in:
// the lit floor at the wall's foot reads some of the dark part's probes and
// the dark floor some of the lit part's, by a few levels (most of the
// bounce light is kept; a pixel differs by about a dozen levels at most).
TEST_F(CpuProbeLookupPixelsTest, AtAWallTheCheaperLookUpBlendsInTheFarSidesProbesByAFewLevels) {
  const Vec3d lit_side{-1.5, 3.0, 0.0}, dark_side{0.5, 3.0, 0.0};
  // Before the bake and after it, seen from either side of the wall.
  struct Views {
    std::vector<uint8_t> lit_before, dark_before, lit, dark;
  };
  const auto baked = [&](bool full) {
    Views v;
    init(full, true);
    eye = lit_side;
    frame();
    v.lit_before = pixels;
    eye = dark_side;
    frame();
    v.dark_before = pixels;
    for (int i = 0; i < 40 && renderer->probe_bake_status().state != "ready"; ++i) frame();
    EXPECT_EQ(renderer->probe_bake_status().state, "ready") << renderer->probe_bake_status().error;
    for (int i = 0; i < 4; ++i) frame();
    v.dark = pixels;
    eye = lit_side;
    for (int i = 0; i < 2; ++i) frame();
    v.lit = pixels;
    return v;
  };
  const Views full = baked(true), cpu = baked(false);
  // Seen from the lit side: the floor up to the wall (x = -1, column 41)
  // and the wall's lit face beyond it.
  const testkit3d::EffectFigures lit = testkit3d::effect_figures(full.lit_before, full.lit, cpu.lit, 3);
  const testkit3d::EffectFigures foot =
      testkit3d::effect_figures(full.lit_before, full.lit, cpu.lit, 3, {kSize, 28, 8, 40, 56});
  testkit3d::print_effect_figures("probe lighting, lit side of a wall", lit);
  testkit3d::print_effect_figures("probe lighting, lit floor at the wall's foot", foot);
  EXPECT_GE(lit.region, static_cast<int>(kSize * kSize / 2));
  EXPECT_GT(lit.kept, 0.8);
  EXPECT_LE(lit.max_difference, 16);
  EXPECT_GT(foot.kept, 0.6);
  // Seen from the dark side: the floor right of the wall (columns 4 on)
  // takes no probe light with the taps and a little without.
  int full_worst = 0, cpu_worst = 0;
  for (size_t p = 0; p + 3 < full.dark.size(); p += 4) {
    if ((p / 4) % kSize < 4) continue;
    for (size_t c = p; c < p + 3; ++c) {
      full_worst = std::max(full_worst, int(full.dark[c]) - int(full.dark_before[c]));
      cpu_worst = std::max(cpu_worst, int(cpu.dark[c]) - int(cpu.dark_before[c]));
    }
  }
  std::printf("probe lighting, dark side of a wall: the most light a pixel gains, full %d, reduced %d levels\n",
              full_worst, cpu_worst);
  EXPECT_LE(full_worst, 4);
  EXPECT_LE(cpu_worst, 12);
}

}  // namespace
}  // namespace game
