// Decals drawn on the headless device and read back: a red decal over a
// lit white floor paints it inside its box only, on the forward and the
// clustered path and in both shading models; unshaded and blended floors
// take no decal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "top_down_floor.h"
#include "gpu/device.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// Shared by the device, the renderer and pixel_of, which must agree for a floor point to land on
// its pixel.
constexpr uint32_t kSize = 96;

// Makes an opaque image of one colour. The pixel vector must hold width * height * 4 bytes, here
// 64 texels and 256 bytes, so a new size needs the loop count changed with it.
std::shared_ptr<const DecalImage3D> solid_image(uint8_t r, uint8_t g, uint8_t b, const std::string& path) {
  auto image = std::make_shared<DecalImage3D>();
  image->path = path;
  image->width = image->height = 8;
  for (int i = 0; i < 64; ++i) image->pixels.insert(image->pixels.end(), {r, g, b, 255});
  return image;
}

// Tests start a renderer with init, draw with frame (floor and decals under ambient light) or
// lit_frame (tiles and lamps as well), and then judge the picture read back into pixels by colour
// and the renderer's stats by member. The parameter picks the shading model.
class DecalPixelsTest : public ::testing::TestWithParam<ShadingModel> {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  // Environment variables belong to the whole process, and a failed ASSERT leaves a test before
  // its own unset line, so this one is cleared here too. It also runs after a skip, when device
  // and renderer are null.
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    testkit::stop_headless_renderer(device, renderer);
  }
  // Unlike a plain setter, this replaces the renderer without shutting the old one down: a test
  // that calls it again calls shutdown first. The floor handle, and any tile handle, belongs to
  // the renderer just started.
  void init(LightsMode mode) {
    RenderingConfig config;
    config.render_3d.shading_model = GetParam();
    config.render_3d.lights_mode = mode;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(testkit::start_renderer(*renderer, *device, kSize, kSize, config));
    floor = testkit3d::create_floor_square(*renderer, 6.0f);
  }
  static RenderView3D camera() { return testkit3d::top_down_camera(); }
  static std::pair<uint32_t, uint32_t> pixel_of(double x, double z) { return testkit3d::top_down_pixel(x, z, kSize); }
  // A 4 x 2 x 4 box centred at (x, 0, z).
  static DecalRecord3D red_decal(double x, double z) {
    DecalRecord3D d;
    d.transform.origin = {x, 0.0, z};
    // These are full edge lengths, so the box reaches 1 above and 1 below its centre and the floor
    // at y = 0 cuts through its middle.
    d.size = {4.0, 2.0, 4.0};
    d.images[kDecalAlbedo] = solid_image(255, 0, 0, "res://red.png");
    return d;
  }
  // There are no lamps, so ambient light alone decides how bright the floor is. The default of 1
  // makes a bare floor read as white, and 0 leaves only what a decal emits.
  void frame(const std::vector<DecalRecord3D>& decals, const DrawParams3D& params = {}, float ambient = 1.0f) {
    FrameLightSet3D lights;
    build_frame_lights({}, camera(), lights);
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = ambient;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera(), env, lights);
    // Decals are submitted afresh in each frame, after the scene is set and before the first mesh
    // draw; lit_frame keeps the same order.
    for (const DecalRecord3D& d : decals) renderer->submit_decal(d);
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), params, UvTransform3D{}, 0);
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Returns red, green, blue in that order whatever the target's format, so the colour checks need
  // not know about BGRA. It reads the last frame read back, so one must have been drawn.
  std::array<int, 3> rgb(double x, double z) const {
    const auto [px, py] = pixel_of(x, z);
    const uint8_t* p = &pixels[(py * w + px) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // The wide gap between 60 and 150 leaves room for differences between the shading models. The
  // black background is neither red nor white, so a floor that was not drawn fails both this check
  // and is_white.
  bool is_red(double x, double z) const {
    const auto c = rgb(x, z);
    return c[0] > 150 && c[1] < 60 && c[2] < 60;
  }
  bool is_white(double x, double z) const {
    const auto c = rgb(x, z);
    return c[0] > 150 && c[1] > 150 && c[2] > 150;
  }
  // Returns the member's raw JSON text, so a string keeps its quotes and tests compare with
  // "\"forward\"", while null and numbers come bare. For "path" the value starts 4 + 3 = 7
  // characters after the key's opening quote. A missing object or key gives "".
  std::string decal_member(const std::string& key) const {
    const std::string stats = renderer->inspect_render_stats();
    const size_t section = stats.find("\"decals\":{");
    if (section == std::string::npos) return "";
    const size_t at = stats.find("\"" + key + "\":", section);
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size() + 3;
    const size_t end = stats.find_first_of(",}", begin);
    return stats.substr(begin, end - begin);
  }

  // A 2 x 2 tile, level with the floor's normal, drawn at `at`.
  int make_tile() { return testkit3d::create_floor_square(*renderer, 1.0f); }
  // The floor and tiles at `tiles`, lit by an omni lamp and the ambient.
  static LightRecord3D omni_lamp() {
    // From here the range of 7 covers the whole box of a decal at x = 1: its far floor corner (3,
    // 0, 2) is 6.5 away.
    LightRecord3D lamp;
    lamp.position = {-3.0, 1.5, 0.0};
    lamp.color = {1.0f, 0.9f, 0.6f, 1.0f};
    lamp.energy = 2.0f;
    lamp.range = 7.0f;
    return lamp;
  }
  // Draws the floor first and then one mesh per entry in tiles, so a frame has 1 + tiles.size()
  // draws, the number the cluster counts are checked against. Leaving out the last argument gives
  // one omni lamp; an empty list must be passed to have none.
  void lit_frame(const std::vector<DecalRecord3D>& decals, int tile, const std::vector<Vec3d>& tiles,
                 const std::vector<LightRecord3D>& lamps = {omni_lamp()}) {
    FrameLightSet3D lights;
    build_frame_lights(lamps, camera(), lights);
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    // Low enough for the lamps to show clearly above it, yet not zero, so surfaces no lamp reaches
    // still show their colour.
    env.ambient_energy = 0.3f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera(), env, lights);
    for (const DecalRecord3D& d : decals) renderer->submit_decal(d);
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), DrawParams3D{}, UvTransform3D{}, 0);
    for (const Vec3d& at : tiles) {
      Transform3D t;
      t.origin = at;
      renderer->draw_mesh_3d(t, static_cast<uint32_t>(tile), DrawParams3D{}, UvTransform3D{}, 0);
    }
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Works as decal_member does, on the "cluster" object; the draw count comes back as bare digits.
  std::string cluster_member(const std::string& key) const {
    const std::string stats = renderer->inspect_render_stats();
    const size_t section = stats.find("\"cluster\":{");
    if (section == std::string::npos) return "";
    const size_t at = stats.find("\"" + key + "\":", section);
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size() + 3;
    const size_t end = stats.find_first_of(",}", begin);
    return stats.substr(begin, end - begin);
  }

  // The renderer is declared after the device and so is destroyed before it.
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int floor = 0;
  // The last frame read back, with its width, height and format below; each frame or lit_frame
  // call replaces all four.
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

// Without compute the clusters cannot be set up and the decals take the
// forward slots; with it they are binned into the clusters.
TEST_P(DecalPixelsTest, DecalPaintsTheFloorInsideItsBoxOnlyOnBothPaths) {
  // The variable is set before init, so each path gets a renderer that starts under its own
  // setting.
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "clustered");
    if (forward) {
      ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", "1", 1);
    } else {
      ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    }
    if (renderer) renderer->shutdown();
    init(LightsMode::Auto);
    frame({red_decal(1.0, 0.0)});
    frame({red_decal(1.0, 0.0)});
    EXPECT_EQ(decal_member("path"), forward ? "\"forward\"" : "\"clustered\"");
    EXPECT_EQ(decal_member("in_view"), "1");
    EXPECT_TRUE(is_red(1.0, 0.0)) << "centre";
    // The box covers x from -1 to 3 and z from -2 to 2, so this point is 0.4 inside two edges. The
    // white points below lie 1 beyond the left edge, 0.8 beyond the z edge and 0.6 beyond the
    // right one, which bounds the box's size as well as its place.
    EXPECT_TRUE(is_red(2.6, 1.6)) << "near a corner, inside";
    EXPECT_TRUE(is_white(-2.0, 0.0)) << "left of the box";
    EXPECT_TRUE(is_white(1.0, 2.8)) << "beyond its z edge";
    EXPECT_TRUE(is_white(3.6, 0.0)) << "right of the box";
  }
  ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
}

// The floor's fragment shader built for decals draws what the full shader
// (every feature switched by its uniforms) draws, on both paths.
TEST_P(DecalPixelsTest, TheDecalShaderOfAFeatureSetPaintsAsTheFullShader) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "clustered");
    std::vector<uint8_t> full;
    // The full shader goes first because its picture is the reference for the second pass.
    for (const bool all : {true, false}) {
      if (forward) {
        ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", "1", 1);
      } else {
        ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
      }
      if (all) {
        ::setenv("TAVRIC_DEBUG_SHADER_FEATURES", "all", 1);
      } else {
        ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES");
      }
      if (renderer) renderer->shutdown();
      init(LightsMode::Auto);
      // Pipelines may still be in the making when the first frame is drawn. Waiting after each
      // frame lets the third, the one compared, use what the earlier ones asked for.
      for (int i = 0; i < 3; ++i) {
        frame({red_decal(1.0, 0.0)}, DrawParams3D{}, 0.6f);
        renderer->wait_pipeline_jobs();
      }
      EXPECT_TRUE(is_red(1.0, 0.0));
      if (all) {
        // No feature pipeline may exist in this pass, and the other pass needs at least one.
        // Without both checks the two pictures could come from the same shader and match for no
        // reason.
        EXPECT_EQ(renderer->render3d().feature_pipeline_count(), 0u);
        full = pixels;
        continue;
      }
      EXPECT_GT(renderer->render3d().feature_pipeline_count(), 0u);
      ASSERT_EQ(pixels.size(), full.size());
      int worst = 0;
      // The bytes are promoted to int before the subtraction, so a negative difference reaches abs
      // intact instead of wrapping.
      for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - full[i]));
      EXPECT_LE(worst, 2) << "largest channel difference to the full shader";
    }
  }
  ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
  ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES");
}

// A clustered decal puts on the clustered shaders only the draws it can
// paint: a tile beside the decal's box takes the forward path, one that
// reaches into it the clustered, and the picture is the one drawn with
// every draw clustered.
TEST_P(DecalPixelsTest, DrawsNoClusteredDecalReachesTakeTheForwardPathAndLookTheSame) {
  // The expected count is text, as cluster_member returns it, and includes the floor, which passes
  // through the decal's box in each case.
  struct Case {
    const char* name;
    std::vector<Vec3d> tiles;
    const char* clustered_draws;  // of the floor and the tiles
  };
  // Tiles reach 1 from their centre. At x = -1.9 a tile ends at -0.9, 0.1 inside the box's edge at
  // -1, and at z = 3 it just meets the box at z = 2, which counts as reaching. At x = -2.1 it ends
  // at -1.1 and misses. The last tile overlaps the box in x and z, but its height of 1.2 is above
  // the top at 1.
  const std::vector<Case> cases = {
      {"two tiles beside the box", {{-4.0, 0.5, -4.0}, {-4.0, 0.5, 4.0}}, "1"},
      // The box spans x -1 to 3, y -1 to 1, z -2 to 2.
      {"one tile reaching in by its edge", {{-4.0, 0.5, -4.0}, {-1.9, 0.5, 3.0}}, "2"},
      {"one tile beside it by a hair", {{-4.0, 0.5, -4.0}, {-2.1, 0.5, 3.0}}, "1"},
      {"one tile above the box", {{-4.0, 0.5, -4.0}, {2.5, 1.2, 1.5}}, "1"},
  };
  ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> reference;
    // The pass with every draw clustered runs first, to supply the reference.
    for (const bool every : {true, false}) {
      if (every) {
        ::setenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW", "1", 1);
      } else {
        ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
      }
      if (renderer) renderer->shutdown();
      init(LightsMode::Auto);
      // Made after init, since the handle comes from the new renderer.
      const int tile = make_tile();
      for (int i = 0; i < 3; ++i) {
        lit_frame({red_decal(1.0, 0.0)}, tile, c.tiles);
        renderer->wait_pipeline_jobs();
      }
      ASSERT_EQ(decal_member("path"), "\"clustered\"");
      // No tile in the cases covers this point, so the camera sees the floor itself.
      EXPECT_TRUE(is_red(1.0, 0.0)) << "the floor under the decal";
      if (every) {
        // The floor and both tiles, 3 in each case, which shows that the switch reached every
        // draw.
        EXPECT_EQ(cluster_member("draws"), std::to_string(1 + c.tiles.size()));
        reference = pixels;
        continue;
      }
      EXPECT_EQ(cluster_member("draws"), c.clustered_draws);
      ASSERT_EQ(pixels.size(), reference.size());
      int worst = 0;
      for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - reference[i]));
      // Draws on the forward path must match the clustered reference to within one step in each
      // channel byte, so choosing a path by reach cannot show in the picture.
      EXPECT_LE(worst, 1) << "largest channel difference to every draw clustered";
    }
  }
  ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
}

// The draws only a clustered decal sends to the clustered shaders light
// from the forward rows (an omni lamp and a spot reaching into the decal's
// box): they draw what the full shader and the cluster's list draw.
TEST_P(DecalPixelsTest, ADecalOnlyClusteredDrawLightsAsTheClusterListsAndTheFullShader) {
  LightRecord3D spot;
  spot.kind = 1;
  spot.position = {2.0, 3.0, 1.0};
  spot.direction = {0.0, -1.0, 0.0};
  // The spot looks straight down, so the up vector has to be another axis: an up along y would be
  // parallel to the direction and give no usable basis.
  spot.basis = Basis::looking_at({0.0, -1.0, 0.0}, {0.0, 0.0, -1.0});
  spot.color = {0.5f, 0.7f, 1.0f, 1.0f};
  spot.energy = 3.0f;
  spot.range = 6.0f;
  spot.spot_angle = 30.0f;
  const std::vector<LightRecord3D> lamps = {omni_lamp(), spot};
  // The first tile lies clear of the box and the second reaches into it, so with the floor two
  // draws are clustered.
  const std::vector<Vec3d> tiles = {{-4.0, 0.5, -4.0}, {-1.9, 0.5, 3.0}};
  // The full shader, every clustered draw on its cluster's list, the
  // decal-only variant; then the last without lamps, to show they light.
  const char* names[4] = {"full shader", "cluster's lists", "forward rows", "forward rows, no lamps"};
  // Each run's picture is kept here and compared after the loop. Every index stands for one
  // setting: 0 sets the shader features switch, 1 the cluster switch, and 2 and 3 neither.
  std::vector<uint8_t> runs[4];
  ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(names[run]);
    if (run == 0) {
      ::setenv("TAVRIC_DEBUG_SHADER_FEATURES", "all", 1);
    } else {
      ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES");
    }
    if (run == 1) {
      ::setenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW", "1", 1);
    } else {
      ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
    }
    if (renderer) renderer->shutdown();
    init(LightsMode::Auto);
    const int tile = make_tile();
    for (int i = 0; i < 3; ++i) {
      // Run 3 passes an explicitly empty list, as leaving the argument out would bring back the
      // default omni lamp.
      lit_frame({red_decal(1.0, 0.0)}, tile, tiles, run == 3 ? std::vector<LightRecord3D>{} : lamps);
      renderer->wait_pipeline_jobs();
    }
    ASSERT_EQ(decal_member("path"), "\"clustered\"");
    // Only run 1 also clusters the tile outside the box, which makes 3.
    EXPECT_EQ(cluster_member("draws"), run == 1 ? "3" : "2") << "the floor and the tile reaching into the box";
    runs[run] = pixels;
  }
  ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
  // Gives the largest byte difference. The loop stops at the shorter image to stay in bounds, and
  // unequal sizes give 999, above the 255 that two bytes can differ by, so the closeness checks
  // below fail.
  const auto worst = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int m = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? m : 999;
  };
  EXPECT_LE(worst(runs[2], runs[0]), 1) << "the forward rows against the full shader";
  EXPECT_LE(worst(runs[2], runs[1]), 1) << "the forward rows against the cluster's lists";
  // Guards the two checks above: if the lamps lit nothing, the three pictures could agree without
  // testing any lighting.
  EXPECT_GT(worst(runs[2], runs[3]), 40) << "the lamps light the decal's draws";
}

// With no decal submitted the stats still hold the "decals" object, with the string "none" as its
// path and a bare null for the atlas.
TEST_P(DecalPixelsTest, NoDecalLeavesTheFloorWhite) {
  init(LightsMode::Forward);
  frame({});
  frame({});
  EXPECT_EQ(decal_member("path"), "\"none\"");
  EXPECT_EQ(decal_member("atlas"), "null");
  EXPECT_TRUE(is_white(1.0, 0.0));
}

TEST_P(DecalPixelsTest, UnshadedAndBlendedSurfacesTakeNoDecal) {
  init(LightsMode::Forward);
  DrawParams3D unshaded;
  unshaded.shading = 0;
  DrawParams3D blended;
  blended.alpha_class = 2;
  // Each set changes one field from the defaults, so the printed values tell which rule failed.
  // The decal is centred on the tested point, so a surface that took it would turn red.
  for (const DrawParams3D& params : {unshaded, blended}) {
    frame({red_decal(0.0, 0.0)}, params);
    frame({red_decal(0.0, 0.0)}, params);
    EXPECT_TRUE(is_white(0.0, 0.0)) << "shading " << int(params.shading) << " class " << int(params.alpha_class);
  }
}

TEST_P(DecalPixelsTest, EmissionOnlyDecalLightsADarkFloorInsideItsBox) {
  init(LightsMode::Forward);
  DecalRecord3D glow;
  // The transform is left at its default, so the box is centred on the origin and covers x from -2
  // to 2. With no albedo image set, it can only add light.
  glow.size = {4.0, 2.0, 4.0};
  glow.images[kDecalEmission] = solid_image(0, 255, 0, "res://glow.png");
  glow.emission_energy = 2.0f;
  // Zero ambient and no lamps leave the floor black, so green in the picture can come only from
  // the emission.
  frame({glow}, {}, 0.0f);
  frame({glow}, {}, 0.0f);
  // The outside point is 1 beyond the box's edge at x = 2.
  const auto inside = rgb(0.0, 0.0), outside = rgb(3.0, 0.0);
  EXPECT_GT(inside[1], 150);
  EXPECT_LT(inside[0], 60);
  EXPECT_LT(outside[1], 30) << "dark outside the box";
}

INSTANTIATE_TEST_SUITE_P(Shading, DecalPixelsTest, ::testing::Values(ShadingModel::Lambert, ShadingModel::Pbr),
                         [](const ::testing::TestParamInfo<ShadingModel>& i) {
                           // Gives the instances readable names in place of gtest's numbers.
                           return i.param == ShadingModel::Pbr ? std::string("Pbr") : std::string("Lambert");
                         });

}  // namespace
}  // namespace game
