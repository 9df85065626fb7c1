// Draws that share a mesh and a material go in instanced draws: a field of
// boxes under a shadowing sun and a shadowing omni light, some alpha-tested
// and some blended, drawn with the batching on reads back as the same
// picture (and the same motion target) as drawn one by one
// (TAVRIC_DEBUG_NO_INSTANCING=1), with the same counts of draws and casters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "renderer/render3d/box_mesh_3d.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// Draws the same field of boxes with instancing on and off and compares pixels, sampled motion
// vectors and render statistics. For each mode start builds a fresh renderer with its meshes and
// textures, then frame draws, reads back and parses the statistics. The mode comes from an
// environment variable that start sets before it makes the renderer. draw_field runs two frames
// into one Picture, so only the second is compared. A last test uses the same fixture to check
// that neighbours in different colours keep them.
constexpr uint32_t kSize = 96;
// Gives 81 boxes. The odd side puts box 40 at the centre, with columns and rows running from -4 to
// 4 steps of 1.1, well inside the floor's 8 units each way.
constexpr int kSide = 9;  // boxes a row

// Holds the results of the last frame drawn into it. The motion list stays empty unless samples
// were asked for.
struct Picture {
  std::vector<uint8_t> pixels;
  std::vector<std::array<float, 4>> motion;  // sampled on a grid when the motion target is on
  nlohmann::json stats;
};

// The device lasts for a whole test, while the renderer, textures and mesh ids are replaced by
// each call of start.
class DrawBatchPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  // Runs even when SetUp skips, so it has to cope with a null device and renderer. The variable
  // belongs to the whole process; left set, it would turn instancing off for later tests.
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_NO_INSTANCING");
    // The textures and the renderer were made from the device, so they go before it.
    stop();
    device.reset();
  }
  // May be called when nothing was started: the texture list is then empty and the renderer null.
  void stop() {
    textures.clear();
    if (renderer) renderer->shutdown();
    renderer.reset();
  }
  void start(bool batching, ShadingModel model) {
    stop();
    // Set on both paths, since the previous call may have left the other mode behind. It has to
    // come before the renderer below is created and initialized.
    if (batching) ::unsetenv("TAVRIC_DEBUG_NO_INSTANCING");
    else ::setenv("TAVRIC_DEBUG_NO_INSTANCING", "1", 1);
    RenderingConfig config;
    config.render_3d.shading_model = model;
    config.render_3d.shadow_size = 1024;
    config.render_3d.positional_atlas_size = 1024;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // Asked for before the first frame, because frame reads back every picture it draws.
    renderer->request_frame_readback(true);
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    // The half-diagonal of the footprint is about 0.42, so a turned box spans at most 0.85 and
    // unmoved neighbours 1.1 apart do not overlap.
    testkit3d::add_box(v, idx, {-0.3, 0.0, -0.3}, {0.3, 0.6, 0.3});
    box = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
    // add_box appends, so without clearing, the floor mesh would contain the small box as well.
    v.clear();
    idx.clear();
    testkit3d::add_box(v, idx, {-8, -0.1, -8}, {8, 0.0, 8});
    floor = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
    // Valid ids are above 0. frame casts them to unsigned, where a negative one would turn into a
    // huge id.
    ASSERT_GT(box, 0);
    ASSERT_GT(floor, 0);
    // Two checkered textures; the second has transparent texels for the cut-out.
    const uint8_t a[16] = {230, 80, 60, 255, 40, 40, 40, 255, 40, 40, 40, 255, 230, 80, 60, 255};
    const uint8_t b[16] = {80, 200, 90, 255, 0, 0, 0, 0, 0, 0, 0, 0, 80, 200, 90, 255};
    // The order matters: frame picks the texture by i % 2 and makes the odd boxes alpha-tested, so
    // the texture with clear texels must be at index 1.
    textures.push_back(testkit::upload_rgba8_texture(*device, 2, 2, a));
    textures.push_back(testkit::upload_rgba8_texture(*device, 2, 2, b));
  }
  // One frame of the field; `moved` shifts every box by its own amount.
  void frame(double moved, Picture& out, bool motion) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    const RenderView3D cam(Transform3D::looking_at({0.5, 7.0, 9.0}, {0, 0, 0}),
                           Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = 0.2f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    FrameLightSet3D lights;
    lights.directional_count = 1;
    const Vec3d along = Vec3d{-1, -1.5, -0.5}.normalized();
    lights.directional.basis = Basis::looking_at(along);
    // The direction points back towards the sun, opposite to the way the basis looks: along goes
    // down, so this has a positive y.
    lights.directional.direction = -along;
    lights.directional.shadow = 1;
    lights.directional.shadow_mode = 1;  // two cascades: the casters go to two views
    lights.directional.shadow_blur = 0.5f;
    lights.positional_count = 1;
    LightRecord3D& omni = lights.positional[0];
    omni.kind = 0;
    omni.position = {-1.0, 1.5, -3.5};  // beyond the nearest boxes, which draw first
    omni.range = 6.0f;
    omni.energy = 2.0f;
    omni.color = {0.4f, 0.6f, 1.0f, 1.0f};
    omni.shadow = 1;
    renderer->draw_scene_3d(cam, env, lights);
    DrawParams3D ground;
    ground.albedo_color = {0.8f, 0.8f, 0.8f, 1.0f};
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), ground, UvTransform3D{}, 1);
    // The mix is 35 opaque, 34 alpha-tested and 12 blended boxes, so neighbours in submission
    // order often differ in texture or class and batches depend on how the draws are sorted.
    for (int i = 0; i < kSide * kSide; ++i) {
      DrawParams3D p;
      p.albedo_texture = textures[static_cast<size_t>(i % 2)].get();
      p.nearest = 1;
      if (i % 2 == 1) p.alpha_class = 1;  // cut out by the texture's clear texels
      // Comes after the odd-box test because it overrides it: box 3 is odd, but ends up blended
      // and without a texture.
      if (i % 7 == 3) {
        p.albedo_texture = nullptr;
        p.alpha_class = 2;
        p.albedo_color = {0.3f, 0.5f, 1.0f, 0.5f};
      }
      Transform3D t;
      // Every box gets its own angle, so an instance drawn with another box's rows shows up in the
      // pixels.
      t.basis = Basis::from_axis_angle({0, 1, 0}, 0.1 * i);
      // Integer division centres the grid: box 40 has column 4 and row 4 and sits at the origin.
      // With moved at 0.15 its x becomes 0.15 (40 % 3 is 1) and its z stays 0. Boxes whose index
      // divides by 6 do not shift.
      t.origin = {(i % kSide - kSide / 2) * 1.1 + moved * (i % 3), 0.0, (i / kSide - kSide / 2) * 1.1 - moved * (i % 2)};
      renderer->draw_mesh_3d(t, static_cast<uint32_t>(box), p, UvTransform3D{}, 100 + static_cast<uint64_t>(i));
    }
    renderer->end_frame();
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    ASSERT_TRUE(renderer->read_back_last_frame(out.pixels, w, h, format));
    // The same Picture takes both frames, so the samples of the first must not stay in front of
    // those of the second.
    out.motion.clear();
    if (motion) {
      std::string error;
      // Samples at 2, 6, up to 94 on each axis: 24 x 24, or 576 in all.
      for (uint32_t y = 2; y < kSize; y += 4) {
        for (uint32_t x = 2; x < kSize; x += 4) {
          std::array<float, 4> m{};
          ASSERT_TRUE(renderer->read_pixel(static_cast<int>(x), static_cast<int>(y), m, error)) << error;
          out.motion.push_back(m);
        }
      }
    }
    // The last argument turns exceptions off. Bad JSON then comes back as a discarded value, which
    // the next line checks for.
    out.stats = nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false);
    ASSERT_FALSE(out.stats.is_discarded());
  }
  Picture draw_field(bool batching, ShadingModel model, bool motion) {
    start(batching, model);
    // Has to follow start, which replaces the renderer, and come before the first frame so that
    // both frames run with it.
    if (motion) renderer->set_anti_aliasing({1, true, 0});
    Picture p;
    // The second frame moves every box (motion vectors differ box to box).
    for (double moved : {0.0, 0.15}) frame(moved, p, motion);
    return p;
  }
  // On a const json, operator[] cannot insert a missing key, so the key must exist in the
  // statistics.
  static const nlohmann::json& scene(const Picture& p) { return p.stats["scene3d"]; }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::unique_ptr<Texture>> textures;
  int box = 0, floor = 0;
};

int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Pictures of different size give 256, more than two bytes can differ by, so no limit accepts
  // them. Two empty pictures give 0, which is why the test first checks that there are pixels.
  int most = a.size() == b.size() ? 0 : 256;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

TEST_F(DrawBatchPixelsTest, InstancedDrawsMatchOneByOneWithShadowsAndMotion) {
  struct Case {
    const char* name;
    ShadingModel model;
    bool motion;
  };
  for (const Case& c : {Case{"lambert", ShadingModel::Lambert, false}, Case{"pbr", ShadingModel::Pbr, false},
                        Case{"lambert with motion vectors", ShadingModel::Lambert, true}}) {
    const Picture single = draw_field(false, c.model, c.motion);
    const Picture batched = draw_field(true, c.model, c.motion);
    ASSERT_FALSE(single.pixels.empty()) << c.name;
    EXPECT_LE(largest_difference(single.pixels, batched.pixels), 1) << c.name;
    // Must hold before the loop, which indexes both lists by the length of the first. In the cases
    // without motion both are empty and the loop does nothing.
    ASSERT_EQ(single.motion.size(), batched.motion.size()) << c.name;
    int moving = 0;
    for (size_t i = 0; i < single.motion.size(); ++i) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(single.motion[i][k], batched.motion[i][k], 1e-4f) << c.name << " " << i;
      // Adds 1 for a sample whose x or y motion is over 0.001.
      moving += std::abs(single.motion[i][0]) > 1e-3f || std::abs(single.motion[i][1]) > 1e-3f;
    }
    if (c.motion) {
      // Without moving samples the comparison above would only match zeros with zeros.
      EXPECT_GT(moving, 10) << c.name << ": the boxes move";
    }

    // The draws and casters keep their counts; only the calls change.
    const nlohmann::json& s = scene(single);
    const nlohmann::json& b = scene(batched);
    for (const char* k : {"drawn", "opaque", "alpha_test", "transparent", "culled"}) {
      EXPECT_EQ(s[k], b[k]) << c.name << " " << k;
    }
    // These are copies, because the CPU time differs from run to run and has to be erased before
    // the rest is compared as text.
    nlohmann::json shadow_single = s["lights"]["shadow"], shadow_batched = b["lights"]["shadow"];
    shadow_single.erase("cpu_ms");
    shadow_batched.erase("cpu_ms");
    EXPECT_EQ(shadow_single.dump(), shadow_batched.dump()) << c.name << ": the casters of each view";
    // Zero calls also shows that the variable took effect; otherwise the test would compare
    // batching with itself.
    EXPECT_EQ(s["instanced"]["calls"], 0) << c.name;
    EXPECT_EQ(s["instanced"]["shadow_calls"], 0) << c.name;
    EXPECT_GT(b["instanced"]["calls"], 1) << c.name;
    EXPECT_GT(b["instanced"]["shadow_calls"], 1) << c.name;
    // Batching must save more than 40 draw calls, and the next checks want over half of the drawn
    // records inside instanced calls.
    EXPECT_LT(b["draw_calls"].get<int>() + 40, s["draw_calls"].get<int>()) << c.name;
    const int drawn = b["drawn"].get<int>();
    EXPECT_GT(b["instanced"]["draws"].get<int>(), drawn / 2) << c.name;
    EXPECT_LE(b["instanced"]["draws"].get<int>(), drawn) << c.name;
  }
}

// Neighbouring draws of one mesh in other colours: each keeps its own
// fragment block (an unchanged block is left bound, a changed one is pushed).
TEST_F(DrawBatchPixelsTest, NeighboursInOtherColoursKeepTheirOwnColour) {
  start(true, ShadingModel::Lambert);
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  ASSERT_TRUE(renderer->frame_active());
  renderer->select_canvas_layer(0);
  const RenderView3D cam(Transform3D::looking_at({0.0, 0.3, 4.0}, {0, 0.3, 0}),
                         Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
  EnvironmentSettings env;
  env.background_color_set = true;
  env.background_color = {0, 0, 0, 1};
  renderer->draw_scene_3d(cam, env, FrameLightSet3D{});
  // The two red boxes are as near as each other: they sort next to each other.
  const Color colours[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const double xs[4] = {-0.6, 0.6, -1.8, 1.8};
  for (int i = 0; i < 4; ++i) {
    DrawParams3D p;
    // Unshaded, so the albedo reaches the picture without any light and the channel limits below
    // can be strict.
    p.shading = 0;
    p.albedo_color = colours[i];
    Transform3D t;
    t.origin = {xs[i], 0.0, 0.0};
    renderer->draw_mesh_3d(t, static_cast<uint32_t>(box), p, UvTransform3D{}, 10 + static_cast<uint64_t>(i));
  }
  renderer->end_frame();
  std::vector<uint8_t> px;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  ASSERT_TRUE(renderer->read_back_last_frame(px, w, h, format));
  const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
  for (int i = 0; i < 4; ++i) {
    // The box centre's column: x over the half-width at the camera's distance.
    const uint32_t x = static_cast<uint32_t>(w / 2.0 + xs[i] / (4.0 * std::tan(0.5236)) * (w / 2.0));
    // The middle row is at the camera's height of 0.3, halfway up the boxes.
    const uint8_t* p = &px[(h / 2 * w + x) * 4];
    // Brings both byte orders to red, green, blue; green sits in the same place in either.
    const int rgb[3] = {bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2]};
    const int want = colours[i].r > 0.5f ? 0 : colours[i].g > 0.5f ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
      if (k == want) EXPECT_GT(rgb[k], 200) << "box " << i << " channel " << k;
      else EXPECT_LT(rgb[k], 40) << "box " << i << " channel " << k;
    }
  }
  const nlohmann::json stats = nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false);
  // Green and blue have other fragment words, so they stay out of instanced calls and only the red
  // pair counts.
  EXPECT_EQ(stats["scene3d"]["instanced"]["calls"], 1) << "the two red boxes";
  EXPECT_EQ(stats["scene3d"]["instanced"]["draws"], 2);
}

}  // namespace
}  // namespace game
