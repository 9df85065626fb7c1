// The shadow passes on a headless device, through the Renderer entries and
// read back: the sun's shadow of boxes on a floor in each cascade mode,
// stable under a sub-texel camera move, omni and spot shadows through the
// atlas, the atlas kept while nothing in it moves, the shadow tint and an
// alpha-tested leaf's cut-out shadow.
#include <gtest/gtest.h>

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
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "../box_mesh_3d.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

using testkit3d::add_box;
using testkit3d::Rgb;

constexpr uint32_t kSize = 96;

// Each test calls init first, since the shading model is chosen there, then builds meshes and runs
// frame. That leaves the pixels, their size and format and the camera in the fixture, so at_world
// and at always speak of the last frame; copy pixels before the next one to compare the two.
class ShadowPassTest : public ::testing::Test {
 protected:
  // A machine without a suitable device skips these tests instead of failing them.
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  // The order matters: textures were made on the device and must go before it, and the renderer
  // shuts down while the device still exists. A skipped test arrives here without a renderer,
  // hence the check.
  void TearDown() override {
    textures.clear();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  void init(ShadingModel model = ShadingModel::Lambert) {
    RenderingConfig config;
    config.render_3d.shading_model = model;
    // The maps are smaller than the 2048 that the CPU tests of the cascades assume, so texel
    // numbers from there do not carry over.
    config.render_3d.shadow_size = 1024;
    config.render_3d.positional_atlas_size = 1024;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
  }
  // Each pair holds a box's lowest and highest corner. All boxes end up in one vertex and one
  // index list, so they are drawn, and cast, as a single mesh.
  int mesh(const std::vector<std::pair<Vec3d, Vec3d>>& boxes) {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    for (const auto& [lo, hi] : boxes) add_box(v, idx, lo, hi);
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }
  static RenderView3D camera_at(const Vec3d& eye, const Vec3d& target) {
    return RenderView3D(Transform3D::looking_at(eye, target), Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false,
                        0.05f, 100.0f);
  }
  static EnvironmentSettings dim() {
    EnvironmentSettings e;
    e.ambient_color = {1, 1, 1, 1};
    // The ambient light keeps shadows from being pure black but must stay weak: the tests ask for
    // a lit spot more than twice as bright as a shaded one, and a stronger ambient term would
    // close that gap.
    e.ambient_energy = 0.15f;
    e.background_color_set = true;
    e.background_color = {0, 0, 0, 1};
    return e;
  }
  // A sun shining along `along` (toward -x and down by default).
  static FrameLightSet3D sun(uint8_t mode, bool shadow = true, const Vec3d& along = {-1, -1, 0}) {
    FrameLightSet3D l;
    l.directional_count = 1;
    l.directional.basis = Basis::looking_at(along.normalized());
    l.directional.direction = -along.normalized();
    l.directional.shadow = shadow ? 1 : 0;
    l.directional.shadow_mode = mode;
    l.directional.shadow_blur = 0.5f;
    return l;
  }
  void frame(const RenderView3D& cam, const EnvironmentSettings& env, const FrameLightSet3D& lights,
             const std::function<void()>& draws) {
    // Kept so that at_world projects with the very camera that drew the pixels.
    camera = cam;
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    // The scene with its camera and lights is set before the draws callback queues meshes, and the
    // read-back has to wait until the frame has ended.
    renderer->draw_scene_3d(cam, env, lights);
    draws();
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  void draw(int m, const DrawParams3D& p = {}) {
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(m), p, UvTransform3D{}, 0);
  }
  // The pixel a world point lands on in the last frame.
  Rgb at_world(const Vec3d& p) const {
    const Mat4d vp = make_view_projection(camera.projection, camera.camera.affine_inverse());
    const Vec4d c = vp * Vec4d{p.x, p.y, p.z, 1.0};
    // Clip coordinates from -1 to 1 become pixels. Image rows run downward, so y is flipped: on a
    // 96 pixel target a height of +0.5 lands on row (0.5 - 0.25) * 96 = 24.
    const double x = (c.x / c.w * 0.5 + 0.5) * w, y = (0.5 - c.y / c.w * 0.5) * h;
    // A point outside the view is clamped to the nearest edge pixel and raises no error, so probe
    // points have to be chosen where the camera sees them.
    return at(static_cast<uint32_t>(std::clamp(x, 0.0, w - 1.0)), static_cast<uint32_t>(std::clamp(y, 0.0, h - 1.0)));
  }
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    // The target's channel order depends on the device, so red and blue are swapped back for the
    // BGRA formats before any colour is compared.
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  std::string stats() const { return renderer->inspect_render_stats(); }

  // Members are destroyed in reverse order, so declaring the device first lets it outlive the
  // renderer and the textures even when TearDown has not cleared them.
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::unique_ptr<Texture>> textures;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  RenderView3D camera;
};

// Boxes near, middle and far along the view, on a floor; the sun's shadow
// falls one box height toward -x of each.
struct SunCase {
  const char* name;
  uint8_t mode;
  ShadingModel model;
};

class SunShadowTest : public ShadowPassTest, public ::testing::WithParamInterface<SunCase> {};

TEST_P(SunShadowTest, DarkensTheFloorBesideEachBoxAndHoldsUnderASubTexelMove) {
  init(GetParam().model);
  // From the camera used below, the shadows of the three boxes lie at view depths of roughly 7, 12
  // and 20 m, so that the split modes are tried at different distances.
  const double zs[3] = {1.0, -5.0, -14.0};
  const int floor = mesh({{{-30, -0.1, -40}, {30, 0, 10}}});
  const int boxes = mesh({{{-0.5, 0, zs[0] - 0.5}, {0.5, 1, zs[0] + 0.5}},
                          {{-0.5, 0, zs[1] - 0.5}, {0.5, 1, zs[1] + 0.5}},
                          {{-1, 0, zs[2] - 1}, {1, 2, zs[2] + 1}}});
  const RenderView3D cam = camera_at({0, 5, 6}, {-0.5, 0, -4});
  const auto scene = [&] {
    draw(floor);
    draw(boxes);
  };
  frame(cam, dim(), sun(GetParam().mode), scene);
  // The sun falls at 45 degrees, so a shadow is as long as its box is high. The near boxes end at
  // x = -0.5 and shade the floor to -1.5, with -1 in the middle; the last one is 2 m high and
  // shades -1 to -3, with -2 in the middle. The lit spots lie on the sunny side.
  const double shade_x[3] = {-1.0, -1.0, -2.0}, lit_x[3] = {1.5, 1.5, 3.0};
  std::vector<Rgb> shaded;
  for (int i = 0; i < 3; ++i) {
    const Rgb dark = at_world({shade_x[i], 0, zs[i]});
    const Rgb lit = at_world({lit_x[i], 0, zs[i]});
    shaded.push_back(dark);
    // The comparison is strict, so a frame that came out black fails too: 0 is not less than 0.
    EXPECT_LT(dark.sum() * 2, lit.sum()) << GetParam().name << " box " << i << ": shadow " << dark << " lit " << lit;
  }
  EXPECT_NE(stats().find("\"casters\""), std::string::npos);
  const std::vector<uint8_t> before = pixels;

  // Eye and target shift by the same 0.4 mm, so the view direction stays as it was and only the
  // position changes.
  frame(camera_at({0.0004, 5, 6}, {-0.4996, 0, -4}), dim(), sun(GetParam().mode), scene);
  for (int i = 0; i < 3; ++i) {
    const Rgb again = at_world({shade_x[i], 0, zs[i]});
    EXPECT_LE(std::abs(again.sum() - shaded[i].sum()), 3) << GetParam().name << " box " << i;
  }
  int changed = 0;
  // This counts bytes, not pixels, so one pixel that changes in red, green and blue uses up three
  // of the eight allowed. Differences of up to 3 levels are taken as rounding.
  for (size_t i = 0; i < before.size(); ++i) changed += std::abs(int(before[i]) - int(pixels[i])) > 3 ? 1 : 0;
  EXPECT_LE(changed, 8) << GetParam().name;

  // Without the shadow flag the same spots are lit.
  frame(cam, dim(), sun(GetParam().mode, false), scene);
  // The reference is the shaded colour of the first frame, which proves that the dark spots came
  // from the shadow and not from the slope of the light or the floor itself.
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(at_world({shade_x[i], 0, zs[i]}).sum(), shaded[i].sum() * 2) << GetParam().name << " box " << i;
  }
}

// The case name becomes part of the test's name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, SunShadowTest,
                         ::testing::Values(SunCase{"orthogonal", 0, ShadingModel::Lambert},
                                           SunCase{"parallel_2_splits", 1, ShadingModel::Lambert},
                                           SunCase{"parallel_4_splits", 2, ShadingModel::Lambert},
                                           SunCase{"parallel_4_splits_pbr", 2, ShadingModel::Pbr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShadowPassTest, OmniAndSpotLampsCastThroughTheAtlas) {
  init();
  const int floor = mesh({{{-10, -0.1, -10}, {10, 0, 10}}});
  const int box = mesh({{{1, 0, -0.5}, {2, 1, 0.5}}});
  const RenderView3D cam = camera_at({0, 7, 5}, {0.5, 0, 0});
  EnvironmentSettings env = dim();
  env.ambient_energy = 0.05f;
  for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
    FrameLightSet3D lights;
    lights.positional_count = 1;
    LightRecord3D& l = lights.positional[0];
    l.kind = kind;
    l.position = {0, 2.5, 0};
    l.range = 9.0f;
    l.energy = 2.0f;
    l.spot_angle = 70.0f;
    l.direction = {0, -1, 0};
    // The lamp points straight down, parallel to the y axis, so z is passed as the up direction to
    // keep the basis well defined.
    l.basis = Basis::looking_at({0, -1, 0}, {0, 0, 1});
    l.shadow = 1;
    frame(cam, env, lights, [&] {
      draw(floor);
      draw(box);
    });
    // The ray from the lamp at height 2.5 over the box's far top edge (2, 1) meets the floor at 2
    // * 2.5 / 1.5 = 3.33, so the shadow behind the box runs from x = 2 to 3.33 and 2.7 lies inside
    // it. The point at -2.7 is equally far from the lamp, so without a shadow both would be
    // equally bright.
    const Rgb dark = at_world({2.7, 0, 0});
    const Rgb lit = at_world({-2.7, 0, 0});
    EXPECT_LT(dark.sum() * 2, lit.sum()) << "kind " << int(kind) << ": shadow " << dark << " lit " << lit;
    EXPECT_NE(stats().find("\"shadow_positional\""), std::string::npos) << "kind " << int(kind);
  }
}

// A shadow map is drawn again only when what it holds changes: a frame that
// repeats the last draws keeps the map (and the same shadow), a moved box is
// drawn anew, and an alpha-tested caster (its texture may change under the
// same draw) is drawn every frame. The sun's map and a lamp's atlas alike.
TEST_F(ShadowPassTest, StillLightsKeepTheirShadowMapsUntilACasterMoves) {
  init();
  const int floor = mesh({{{-10, -0.1, -10}, {10, 0, 10}}});
  const int box = mesh({{{1, 0, -0.5}, {2, 1, 0.5}}});
  const RenderView3D cam = camera_at({0, 7, 5}, {0.5, 0, 0});
  EnvironmentSettings env = dim();
  env.ambient_energy = 0.05f;
  FrameLightSet3D lamp;
  lamp.positional_count = 1;
  LightRecord3D& l = lamp.positional[0];
  l.kind = 0;
  l.position = {0, 2.5, 0};
  l.range = 9.0f;
  l.energy = 2.0f;
  l.shadow = 1;
  struct Case {
    const char* name;
    FrameLightSet3D lights;
    bool positional;
    double dark_x, moved_dark_x;  // on the floor at z = 0, before and after the move
  };
  // The move by -3 m puts the box at x = -2 to -1. For the lamp that mirrors the scene, so the
  // shadow goes from 2.7 to -2.7. The sun throws the first shadow on 0 to 1 and the moved one on
  // -3 to -2, hence 0.5 and -2.5.
  const Case cases[] = {{"omni lamp", lamp, true, 2.7, -2.7}, {"sun", sun(0), false, 0.5, -2.5}};
  for (const Case& c : cases) {
    const auto draws_made = [&] {
      const nlohmann::json s = nlohmann::json::parse(stats(), nullptr, false);
      const nlohmann::json& shadow = s["scene3d"]["lights"]["shadow"];
      // A missing count reads as -1, which fails the checks for more than zero.
      return (c.positional ? shadow["positional"] : shadow).value("casters", -1);
    };
    // The 3D statistics without their timings and pipeline counts.
    const auto shadow_stats = [&] {
      nlohmann::json s = nlohmann::json::parse(stats(), nullptr, false)["scene3d"];
      // The lambda calls itself to reach nested objects, which is why it is stored in a
      // std::function.
      const std::function<void(nlohmann::json&)> drop_times = [&](nlohmann::json& j) {
        if (j.is_object()) {
          for (auto it = j.begin(); it != j.end();) {
            if (it.key().size() >= 2 && it.key().compare(it.key().size() - 2, 2, "ms") == 0) {
              // Erasing invalidates the iterator but returns the next one, so only the other
              // branch steps forward.
              it = j.erase(it);
            } else {
              drop_times(*it);
              ++it;
            }
          }
        } else if (j.is_array()) {
          for (auto& e : j) drop_times(e);
        }
      };
      drop_times(s);
      s.erase("pipelines");  // its frame count moves on
      return s;
    };
    const auto scene = [&](const Transform3D& at, const DrawParams3D& p) {
      // The transform and the parameters are captured by value because they belong to this call
      // and are gone by the time frame runs the returned function. The meshes outlive it and are
      // captured by reference.
      return [&, at, p] {
        draw(floor);
        renderer->draw_mesh_3d(at, static_cast<uint32_t>(box), p, UvTransform3D{}, 0);
      };
    };
    frame(cam, env, c.lights, scene(Transform3D{}, {}));
    const int drawn = draws_made();
    const nlohmann::json first_shadow = shadow_stats();
    EXPECT_GT(drawn, 0) << c.name;
    const std::vector<uint8_t> first = pixels;
    EXPECT_LT(at_world({c.dark_x, 0, 0}).sum() * 2, at_world({c.moved_dark_x, 0, 0}).sum()) << c.name;

    // The counter runs on across frames and cases, so it is read just before the repeated frame
    // and must then grow by exactly one.
    const uint64_t kept = renderer->render3d().shadow_targets_kept();
    frame(cam, env, c.lights, scene(Transform3D{}, {}));
    EXPECT_EQ(renderer->render3d().shadow_targets_kept(), kept + 1) << c.name << ": nothing moved, the map is kept";
    EXPECT_EQ(nlohmann::json::diff(first_shadow, shadow_stats()), nlohmann::json::array())
        << c.name << ": a kept map counts the casters that drew it";
    // Byte equality without any tolerance is possible here because both frames have the same input
    // and the same map.
    EXPECT_EQ(pixels, first) << c.name << ": the kept map casts the same shadow";

    // The box moves 3 m toward -x: its shadow follows.
    Transform3D moved;
    moved.origin = {-3, 0, 0};
    frame(cam, env, c.lights, scene(moved, {}));
    EXPECT_GT(draws_made(), 0) << c.name;
    // The two probes swap roles. This is the real sign of a new map, since a kept one reports a
    // caster count as well but would leave the shadow in its old place.
    EXPECT_LT(at_world({c.moved_dark_x, 0, 0}).sum() * 2, at_world({c.dark_x, 0, 0}).sum()) << c.name;

    DrawParams3D cut;
    cut.alpha_class = 1;
    // The second round repeats the first exactly, which for an opaque caster would be the case
    // where the map is kept.
    for (int i = 0; i < 2; ++i) {
      frame(cam, env, c.lights, scene(moved, cut));
      EXPECT_GT(draws_made(), 0) << c.name << ": an alpha-tested caster, frame " << i;
    }
  }
}

TEST_F(ShadowPassTest, ShadowColorTintsTheShadow) {
  init();
  const int floor = mesh({{{-10, -0.1, -10}, {10, 0, 10}}});
  const int box = mesh({{{-0.5, 0, -0.5}, {0.5, 1, 0.5}}});
  const RenderView3D cam = camera_at({0, 5, 5}, {-0.5, 0, 0});
  FrameLightSet3D lights = sun(0);
  lights.directional.shadow_color = {1, 0, 0, 1};
  frame(cam, dim(), lights, [&] {
    draw(floor);
    draw(box);
  });
  const Rgb tinted = at_world({-1, 0, 0});
  // The ambient light is white, so red can only lead green through the shadow colour. The lit spot
  // must stay grey, or the tint would be leaking out of the shadow.
  EXPECT_GT(tinted.r, tinted.g + 30) << tinted;
  const Rgb lit = at_world({1.5, 0, 0});
  EXPECT_LT(std::abs(lit.r - lit.g), 4) << lit;
}

TEST_F(ShadowPassTest, AnAlphaTestedLeafCastsACutOutShadow) {
  init();
  const int floor = mesh({{{-10, -0.1, -10}, {10, 0, 10}}});
  // The leaf is a thin slab 1 m above the floor, so the 45 degree sun moves its shadow 1 m toward
  // -x, onto -1.5 to -0.5.
  const int leaf = mesh({{{-0.5, 1, -0.5}, {0.5, 1.02, 0.5}}});
  // Left half clear, right half opaque (u runs along x on the top face).
  const uint8_t texels[8] = {255, 255, 255, 0, 255, 255, 255, 255};
  // The parameters below hold a bare pointer, so the fixture owns the texture and keeps it alive
  // until TearDown.
  textures.push_back(testkit::upload_rgba8_texture(*device, 2, 1, texels));
  DrawParams3D p;
  p.albedo_texture = textures.back().get();
  // Nearest sampling and clamping keep the edge between the two texels sharp and stop one side
  // from bleeding into the other.
  p.nearest = 1;
  p.clamp = 1;
  p.alpha_class = 1;
  p.cull = 2;
  // The camera looks in beneath the leaf: its line of sight to the probes passes height 1 at about
  // z = 1.33, in front of the leaf's edge at 0.5, so the floor is not hidden.
  const RenderView3D cam = camera_at({-0.5, 3, 4}, {-1, 0, 0});
  frame(cam, dim(), sun(0), [&] {
    draw(floor);
    draw(leaf, p);
  });
  // The opaque half spans x = 0 to 0.5 and shades -1 to -0.5; the clear half maps to -1.5 to -1.
  // Each probe is the middle of its half.
  const Rgb under_opaque = at_world({-0.75, 0, 0});
  const Rgb under_clear = at_world({-1.25, 0, 0});
  EXPECT_LT(under_opaque.sum() * 2, under_clear.sum()) << under_opaque << " vs " << under_clear;
}

}  // namespace
}  // namespace game
