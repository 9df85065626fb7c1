// The 3D particle batch on the headless device, through the Renderer entry:
// a quad in front of the camera shows its colour where it is projected, an
// additive one brightens a grey background, a nearer quad covers a farther
// one, depth fog covers a far quad unless its fog is off, a trail ribbon draws, both take the
// distance and volumetric fog by their blend, the statistics count what was drawn, and an MSAA
// change rebuilds the pipelines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/particles/particle_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

struct Rgb {
  int r, g, b;
};

class ParticlePixels3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, RenderingConfig{}));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->request_frame_readback(true);
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    texture = testkit::upload_rgba8_texture(*device, 4, 4, white.data());
  }
  void TearDown() override {
    texture.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  static EnvironmentSettings background(float grey) {
    EnvironmentSettings e;
    e.ambient_energy = 0.0f;
    e.background_color_set = true;
    e.background_color = {grey, grey, grey, 1};
    return e;
  }
  void frame(const EnvironmentSettings& env, const std::function<void()>& draws) {
    const RenderView3D camera(Transform3D{}, Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, FrameLightSet3D{});
    draws();
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // One 1 m quad at (x, y, z) in the colour.
  void emit(const Vec3d& at, const Color& c, int32_t blend = 0, bool disable_fog = false) {
    ParticleQuad3D q;
    q.centre = at;
    q.axis_a = {0.5, 0.0, 0.0};
    q.axis_b = {0.0, 0.5, 0.0};
    q.color[0] = c.r;
    q.color[1] = c.g;
    q.color[2] = c.b;
    q.color[3] = c.a;
    ParticleBatchParams3D p;
    p.texture = texture.get();
    p.blend = blend;
    p.origin = at;
    p.world_box = AABB{at - Vec3d{0.5, 0.5, 0.0}, {1.0, 1.0, 0.0}};
    p.alive = 1;
    p.disable_fog = disable_fog;
    renderer->draw_particles_3d(p, &q, 1);
  }
  // A square trail band of half-size h at (0, 0, z), red, with the light emission.
  void band(double z, double h, float light_emission) {
    const TrailRibbonVertex3D v[4] = {{-h, h, z, 0, 0, 1, 0, 0, 1},
                                      {h, h, z, 1, 0, 1, 0, 0, 1},
                                      {h, -h, z, 1, 1, 1, 0, 0, 1},
                                      {-h, -h, z, 0, 1, 1, 0, 0, 1}};
    TrailRibbonParams3D t;
    t.light_emission = light_emission;
    t.bounds = AABB{{-h, -h, z}, {2.0 * h, 2.0 * h, 0.0}};
    t.centre = {0.0, 0.0, z};
    renderer->draw_trail_3d(t, v, 1);
  }
  // Blue depth fog from begin, full at 4 m, over a black background.
  static EnvironmentSettings blue_depth_fog(float begin) {
    EnvironmentSettings env = background(0.0f);
    env.fog.enabled = true;
    env.fog.mode = 0;
    env.fog.color = {0.0f, 0.0f, 1.0f, 1.0f};
    env.fog.depth_begin = begin;
    env.fog.depth_end = 4.0f;
    return env;
  }
  static EnvironmentSettings dense_volumetric_fog(bool on) {
    EnvironmentSettings env = background(0.0f);
    env.volumetric_fog.enabled = on;
    env.volumetric_fog.density = 0.15f;
    env.volumetric_fog.albedo = {0, 0, 0, 1};
    env.volumetric_fog.emission = {0.0f, 0.4f, 1.0f, 1.0f};
    env.volumetric_fog.emission_energy = 1.5f;
    return env;
  }
  static int distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  }
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  nlohmann::json stats() const { return nlohmann::json::parse(renderer->inspect_render_stats()); }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(ParticlePixels3DTest, AQuadShowsItsColourAtItsProjectionAndNowhereElse) {
  frame(background(0.0f), [&] { emit({0.0, 0.0, -3.0}, {1.0f, 0.0f, 0.0f, 1.0f}); });
  const Rgb centre = at(32, 32);
  EXPECT_GT(centre.r, 240);
  EXPECT_LT(centre.g, 10);
  const Rgb corner = at(3, 3);
  EXPECT_LT(corner.r, 10);
  const nlohmann::json s = stats();
  EXPECT_EQ(s.at("particles3d").at("draws"), 1);
  EXPECT_EQ(s.at("particles3d").at("quads"), 1);
  EXPECT_EQ(s.at("particles3d").at("vertices"), 4);
  EXPECT_GE(s.at("particles3d").at("upload_ms").get<double>(), 0.0);
  // Keys of the two objects follow the blend table in the text.
  const std::string text = renderer->inspect_render_stats();
  const size_t p = text.find("\"particles3d\":{\"queued\":");
  ASSERT_NE(p, std::string::npos);
  EXPECT_LT(p, text.find("\"trail3d\":{\"queued\":"));
}

TEST_F(ParticlePixels3DTest, AdditiveBrightensGreyAndANearerBlendedQuadCoversAFartherOne) {
  frame(background(0.2f), [&] { emit({0.0, 0.0, -3.0}, {0.5f, 0.5f, 0.5f, 1.0f}, 1); });
  const Rgb grey = at(3, 3);
  const Rgb lifted = at(32, 32);
  EXPECT_GT(lifted.r, grey.r + 40) << lifted.r << " over " << grey.r;
  // Submitted near first: the far one still draws first and the near one covers it.
  frame(background(0.0f), [&] {
    emit({0.0, 0.0, -2.0}, {0.0f, 1.0f, 0.0f, 1.0f});
    emit({0.0, 0.0, -6.0}, {1.0f, 0.0f, 0.0f, 1.0f});
  });
  const Rgb c = at(32, 32);
  EXPECT_GT(c.g, 240);
  EXPECT_LT(c.r, 10);
}

TEST_F(ParticlePixels3DTest, DepthFogCoversAFarQuadUnlessItsFogIsOff) {
  const EnvironmentSettings env = blue_depth_fog(0.0f);
  struct Case {
    bool fog_off;
    Rgb expected;
  };
  for (const Case& c : {Case{false, {0, 0, 255}}, Case{true, {255, 0, 0}}}) {
    frame(env, [&] { emit({0.0, 0.0, -5.0}, {1.0f, 0.0f, 0.0f, 1.0f}, 0, c.fog_off); });
    const Rgb got = at(32, 32);
    EXPECT_NEAR(got.r, c.expected.r, 12) << c.fog_off;
    EXPECT_NEAR(got.b, c.expected.b, 12) << c.fog_off;
  }
}

TEST_F(ParticlePixels3DTest, AParticleInDenseVolumetricFogTakesTheFogsColour) {
  // A red quad 12 m ahead in blue-glowing fog, against the same quad in clear air.
  const auto picture = [&](bool fog, bool fog_off) {
    // Pipelines build and the fog's temporal blend settles over a few frames.
    for (int i = 0; i < 6; ++i) {
      frame(dense_volumetric_fog(fog), [&] {
        ParticleQuad3D q;
        q.centre = {0.0, 0.0, -12.0};
        q.axis_a = {3.0, 0.0, 0.0};
        q.axis_b = {0.0, 3.0, 0.0};
        q.color[1] = q.color[2] = 0.0f;
        ParticleBatchParams3D p;
        p.texture = texture.get();
        p.origin = q.centre;
        p.world_box = AABB{q.centre - Vec3d{3.0, 3.0, 0.0}, {6.0, 6.0, 0.0}};
        p.alive = 1;
        p.disable_fog = fog_off;
        renderer->draw_particles_3d(p, &q, 1);
      });
    }
    return at(32, 32);
  };
  const Rgb clear = picture(false, false);
  const Rgb fogged = picture(true, false);
  EXPECT_EQ(stats().at("scene3d").at("volumetric_fog").at("active"), true);
  // The fog's own light, its emission colour.
  const Rgb fog{0, 102, 255};
  EXPECT_LT(distance(fogged, fog) * 2, distance(clear, fog))
      << "fogged " << fogged.r << "," << fogged.g << "," << fogged.b << " clear " << clear.r << "," << clear.g << ","
      << clear.b;
  EXPECT_LT(fogged.r, clear.r - 30) << "the fog hides the particle's own colour";
  // A particle with its fog off keeps its colour in the same fog.
  const Rgb unfogged = picture(true, true);
  EXPECT_NEAR(unfogged.r, clear.r, 12);
  EXPECT_NEAR(unfogged.b, clear.b, 12);
}

TEST_F(ParticlePixels3DTest, ATrailInDenseVolumetricFogTakesTheFogsColourUnlessItAddsLight) {
  // A red band 12 m ahead in blue-glowing fog, against the same band in clear air.
  const auto picture = [&](bool fog, float light_emission) {
    // Pipelines build and the fog's temporal blend settles over a few frames.
    for (int i = 0; i < 6; ++i) frame(dense_volumetric_fog(fog), [&] { band(-12.0, 3.0, light_emission); });
    return std::make_pair(at(32, 32), at(2, 2));
  };
  // The fog's own light, its emission colour.
  const Rgb fog{0, 102, 255};
  {
    SCOPED_TRACE("a covering band");
    const Rgb clear = picture(false, 0.0f).first;
    const Rgb fogged = picture(true, 0.0f).first;
    EXPECT_EQ(stats().at("scene3d").at("volumetric_fog").at("active"), true);
    EXPECT_EQ(stats().at("trail3d").at("draws"), 1);
    EXPECT_LT(distance(fogged, fog) * 2, distance(clear, fog))
        << "fogged " << fogged.r << "," << fogged.g << "," << fogged.b << " clear " << clear.r << "," << clear.g
        << "," << clear.b;
    EXPECT_LT(fogged.r, clear.r - 30) << "the fog hides the band's own colour";
  }
  {
    // An additive band adds only the light that comes through the fog: its red
    // fades, and it adds no fog light over what lies behind it.
    SCOPED_TRACE("an additive band");
    const Rgb clear = picture(false, 1.0f).first;
    const auto [fogged, behind] = picture(true, 1.0f);
    EXPECT_LT(fogged.r, clear.r - 30);
    EXPECT_GT(fogged.r, behind.r + 20) << "some light still comes through";
    EXPECT_NEAR(fogged.g, behind.g, 16);
    EXPECT_NEAR(fogged.b, behind.b, 16);
  }
}

TEST_F(ParticlePixels3DTest, DepthFogCoversACoveringTrailAndFadesAnAdditiveOne) {
  const EnvironmentSettings env = blue_depth_fog(1.0f);
  struct Case {
    float light_emission;
    double z;
    Rgb expected;
  };
  // Past the fog's end a covering band is the fog's colour and an additive one
  // adds nothing; before its start both keep their red.
  for (const Case& c : {Case{0.0f, -5.0, {0, 0, 255}}, Case{1.0f, -5.0, {0, 0, 0}}, Case{0.0f, -0.5, {255, 0, 0}},
                        Case{1.0f, -0.5, {255, 0, 0}}}) {
    frame(env, [&] { band(c.z, 0.5 * -c.z, c.light_emission); });
    const Rgb got = at(32, 32);
    EXPECT_NEAR(got.r, c.expected.r, 12) << c.light_emission << " at " << c.z;
    EXPECT_NEAR(got.b, c.expected.b, 12) << c.light_emission << " at " << c.z;
  }
}

TEST_F(ParticlePixels3DTest, ATrailRibbonDrawsWithTheFallbackTexture) {
  frame(background(0.0f), [&] {
    const TrailRibbonVertex3D v[4] = {{-0.5, 0.5, -3.0, 0, 0, 0, 0, 1, 1},
                                      {0.5, 0.5, -3.0, 1, 0, 0, 0, 1, 1},
                                      {0.5, -0.5, -3.0, 1, 1, 0, 0, 1, 1},
                                      {-0.5, -0.5, -3.0, 0, 1, 0, 0, 1, 1}};
    TrailRibbonParams3D t;
    t.bounds = AABB{{-0.5, -0.5, -3.0}, {1.0, 1.0, 0.0}};
    t.centre = {0.0, 0.0, -3.0};
    renderer->draw_trail_3d(t, v, 1);
  });
  EXPECT_GT(at(32, 32).b, 240);
  EXPECT_EQ(stats().at("trail3d").at("draws"), 1);
}

// A system that draws nothing yet says which blend it will draw with: the
// scene's first frame builds that pipeline too, so the frame that first
// draws it builds nothing. Only the first frame does: later the announced
// kind waits for its own first draw.
TEST_F(ParticlePixels3DTest, AnAnnouncedBlendIsBuiltWithTheScenesFirstFrame) {
  const auto& batch = renderer->render3d().particle_batch();
  frame(background(0.0f), [&] {
    emit({0.0, 0.0, -3.0}, {1.0f, 1.0f, 1.0f, 1.0f});
    renderer->expect_particles_3d(1, false);
  });
  EXPECT_EQ(batch.pipeline_builds(), 2u) << "normal drawn, additive announced";
  frame(background(0.0f), [&] {
    emit({0.0, 0.0, -3.0}, {1.0f, 1.0f, 1.0f, 1.0f}, 1);
    renderer->expect_particles_3d(0, true);
  });
  EXPECT_EQ(batch.pipeline_builds(), 2u) << "the additive was ready; a later announcement builds nothing";
  EXPECT_GT(at(32, 32).r, 200);
}

TEST_F(ParticlePixels3DTest, AnMsaaChangeRebuildsThePipelines) {
  frame(background(0.0f), [&] { emit({0.0, 0.0, -3.0}, {1.0f, 1.0f, 1.0f, 1.0f}); });
  const uint64_t first = renderer->render3d().particle_batch().pipeline_builds();
  EXPECT_EQ(first, 1u);
  frame(background(0.0f), [&] { emit({0.0, 0.0, -3.0}, {1.0f, 1.0f, 1.0f, 1.0f}); });
  EXPECT_EQ(renderer->render3d().particle_batch().pipeline_builds(), first);  // cached
  renderer->set_anti_aliasing({4, false, 0});
  frame(background(0.0f), [&] { emit({0.0, 0.0, -3.0}, {1.0f, 1.0f, 1.0f, 1.0f}); });
  if (renderer->render3d().effective_samples() == 1) GTEST_SKIP() << "no 4x MSAA on this device";
  EXPECT_EQ(renderer->render3d().particle_batch().pipeline_builds(), first + 1);
  EXPECT_GT(at(32, 32).r, 240);
}

}  // namespace
}  // namespace game
