// Terrains drawn through the renderer on the headless device and read back:
// a slope with a hole over a far map seen from above, from the side and at a
// grazing angle while the camera moves by fractions of a cell, the sun's
// shadow of a ridge, a layered material following its splat map, and a
// decal's block drawn in parts, only those the decal reaches clustered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../box_mesh_3d.h"
#include "assets/texture.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

struct Rgb {
  int r, g, b;
};
bool near(const Rgb& a, const Rgb& b, int tolerance = 40) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

const Rgb kBackground{255, 0, 255};
const Rgb kGround{0, 255, 0};

// The test terrain: 3 x 3 regions of 64 cells from -64 to 128 on both axes,
// each sample at height(x, z); a hole of 3 x 3 samples around (4, 4); a far
// map of step 4 from -256 to 512 with the same heights.
struct TerrainFixture {
  std::function<float(double, double)> height;
  std::vector<std::vector<float>> regions;
  std::vector<std::vector<uint8_t>> holes;
  std::vector<float> far;
  TerrainUploadDesc3D desc;

  explicit TerrainFixture(std::function<float(double, double)> h, bool hole = true) : height(std::move(h)) {
    constexpr int rs = 64;
    desc.region_size = rs;
    float lo = 1e30f, hi = -1e30f;
    for (int rz = -1; rz <= 1; ++rz) {
      for (int rx = -1; rx <= 1; ++rx) {
        std::vector<float>& samples = regions.emplace_back((rs + 1) * (rs + 1));
        std::vector<uint8_t>& mask = holes.emplace_back((rs + 1) * (rs + 1), 0);
        for (int z = 0; z <= rs; ++z) {
          for (int x = 0; x <= rs; ++x) {
            const int wx = rx * rs + x, wz = rz * rs + z;
            const float v = height(wx, wz);
            samples[static_cast<size_t>(z * (rs + 1) + x)] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            if (hole && std::abs(wx - 4) <= 1 && std::abs(wz - 4) <= 1) mask[static_cast<size_t>(z * (rs + 1) + x)] = 1;
          }
        }
      }
    }
    size_t i = 0;
    for (int rz = -1; rz <= 1; ++rz) {
      for (int rx = -1; rx <= 1; ++rx, ++i) desc.regions.push_back({rx, rz, regions[i].data(), holes[i].data()});
    }
    const int fw = 193;
    far.resize(static_cast<size_t>(fw * fw));
    for (int z = 0; z < fw; ++z) {
      for (int x = 0; x < fw; ++x) far[static_cast<size_t>(z * fw + x)] = height(-256 + 4 * x, -256 + 4 * z);
    }
    for (float v : far) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    desc.far_present = true;
    desc.far_origin_x = desc.far_origin_z = -256;
    desc.far_step = 4;
    desc.far_width = desc.far_height = fw;
    desc.far_heights = far.data();
    desc.far_level = 2;
    desc.min_height = lo;
    desc.max_height = hi;
    desc.data_bounds = {-256, -256, 512, 512};
    desc.extent = {-64, -64, 128, 128};
  }
};

class TerrainPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    for (Texture* t : {&albedo_array, &normal_array, &splat}) {
      if (t->texture && device) device->release_texture(t->texture);
      t->texture = {};
    }
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  void init(ShadingModel model = ShadingModel::Lambert) {
    RenderingConfig config;
    config.render_3d.shading_model = model;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(testkit::start_renderer(*renderer, *device, kSize, kSize, config));
  }
  static EnvironmentSettings background() {
    EnvironmentSettings e;
    e.ambient_color = {0, 0, 0, 1};
    e.ambient_energy = 0.0f;
    e.background_color_set = true;
    e.background_color = {1, 0, 1, 1};
    return e;
  }
  static RenderView3D ortho(const Vec3d& eye, const Vec3d& target, const Vec3d& up, double size) {
    return RenderView3D(Transform3D::looking_at(eye, target, up), Mat4d::orthographic_size(size, 1.0, 0.5, 1000.0),
                        true, 0.5f, 1000.0f);
  }
  static RenderView3D perspective(const Vec3d& eye, const Vec3d& target) {
    return RenderView3D(Transform3D::looking_at(eye, target, {0, 1, 0}), Mat4d::perspective(60.0, 1.0, 0.1, 1000.0),
                        false, 0.1f, 1000.0f);
  }
  TerrainDraw3D request(int handle, const DrawParams3D& material) const {
    TerrainDraw3D d = init_terrain_draw_params();
    d.handle = handle;
    d.material = material;
    d.piece_size = 8;
    d.level_count = 6;
    return d;
  }
  static DrawParams3D unshaded() {
    DrawParams3D p;
    p.albedo_color = {0, 1, 0, 1};
    p.shading = 0;
    return p;
  }
  void frame(const RenderView3D& camera, const EnvironmentSettings& env, const FrameLightSet3D& lights,
             const TerrainDraw3D& draw, const std::vector<DecalRecord3D>& decals = {}) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, lights);
    renderer->draw_terrain(draw);
    for (const DecalRecord3D& d : decals) renderer->submit_decal(d);
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  // The first row from the top in column x that is not background.
  int top_of_ground(uint32_t x) const {
    for (uint32_t y = 0; y < h; ++y) {
      if (!near(at(x, y), kBackground)) return static_cast<int>(y);
    }
    return -1;
  }
  // A member of the light clusters' statistics.
  // The colour-pass draws that took the clustered shaders (the renderer's
  // own count; the stats' cluster object holds only its listed members).
  std::string clustered_draws() const {
    return std::to_string(renderer->render3d().light_clusters().clustered_draws);
  }
  std::string cluster_member(const std::string& key) const {
    const std::string stats = renderer->inspect_render_stats();
    const size_t section = stats.find("\"cluster\":{");
    if (section == std::string::npos) return "";
    const size_t at = stats.find("\"" + key + "\":", section);
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size() + 3;
    return stats.substr(begin, stats.find_first_of(",}", begin) - begin);
  }
  static int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
  }
  int background_pixels(uint32_t y0, uint32_t y1) const {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = 0; x < w; ++x) n += near(at(x, y), kBackground) ? 1 : 0;
    }
    return n;
  }
  gpu::Texture array_texture(const std::vector<uint8_t>& rgba, uint32_t size, uint32_t layers) {
    return upload_texture_layers(*device, gpu::TextureType::Tex2DArray, gpu::TextureFormat::R8G8B8A8_UNORM, size,
                                 size, layers, 4, rgba.data());
  }

  // Four layers of 4 x 4 texels over a splat map of four quarters, with
  // the layer count and the optional paths of `c`; triplanar from 10 to 30
  // degrees.
  struct LayerCase {
    const char* name;
    float layers, hex, triplanar, noise, macro;
  };
  void layered_material(const LayerCase& c, TerrainLayers3D& layers) {
    // Four layers of 4 x 4 texels, each its own colour and a checker in
    // height and roughness, so each layer, corner and blend shows.
    std::vector<uint8_t> albedo(4 * 4 * 4 * 4), normal(4 * 4 * 4 * 4);
    for (size_t i = 0; i < 64; ++i) {
      const size_t layer = i / 16, x = i % 4, y = (i / 4) % 4;
      const bool odd = (x + y) % 2 == 1;
      albedo[i * 4 + 0] = static_cast<uint8_t>(layer == 0 || layer == 3 ? 230 : 40 + 30 * x);
      albedo[i * 4 + 1] = static_cast<uint8_t>(layer == 1 || layer == 3 ? 220 : 30 + 40 * y);
      albedo[i * 4 + 2] = static_cast<uint8_t>(layer == 2 ? 240 : odd ? 120 : 20);
      albedo[i * 4 + 3] = static_cast<uint8_t>(odd ? 200 : 60);
      normal[i * 4 + 0] = static_cast<uint8_t>(odd ? 160 : 100);
      normal[i * 4 + 1] = 128;
      normal[i * 4 + 2] = static_cast<uint8_t>(odd ? 255 : 140);
      normal[i * 4 + 3] = 255;
    }
    for (Texture* tex : {&albedo_array, &normal_array, &splat}) {
      if (tex->texture) device->release_texture(tex->texture);
    }
    albedo_array.texture = array_texture(albedo, 4, 4);
    normal_array.texture = array_texture(normal, 4, 4);
    // The splat map: each layer a quarter of the terrain, blended where they meet.
    std::vector<uint8_t> weights(8 * 8 * 4, 0);
    for (size_t y = 0; y < 8; ++y) {
      for (size_t x = 0; x < 8; ++x) weights[(y * 8 + x) * 4 + (x < 4 ? 0 : 1) + (y < 4 ? 0 : 2)] = 255;
    }
    splat.texture = upload_texture_layers(*device, gpu::TextureType::Tex2D, gpu::TextureFormat::R8G8B8A8_UNORM, 8,
                                          8, 1, 4, weights.data());
    EXPECT_TRUE(albedo_array.texture && normal_array.texture && splat.texture);
    layers.albedo_height_array = &albedo_array;
    layers.normal_array = &normal_array;
    layers.splat_texture = &splat;
    float* p = layers.params.data();
    p[0] = c.layers;
    p[1] = 0.2f;  // height blend
    p[2] = c.hex;
    p[3] = c.macro;
    p[4] = 10.0f;  // triplanar from 10 to 30 degrees
    p[5] = 30.0f;
    p[6] = c.triplanar;
    p[7] = c.macro > 0.0f ? 1.0f / 6.0f : 0.0f;
    p[8] = p[9] = 1.0f / 64.0f;
    p[10] = p[11] = 8.0f;
    for (int i = 0; i < 4; ++i) {
      p[12 + 4 * i] = 1.0f;
      p[12 + 4 * i + 1] = 0.9f;
      p[12 + 4 * i + 2] = 0.8f;
      p[12 + 4 * i + 3] = 0.7f;  // roughness
      p[28 + 4 * i] = p[28 + 4 * i + 1] = 2.0f + static_cast<float>(i);  // uv scale
      p[28 + 4 * i + 2] = 1.0f;  // normal scale
      p[28 + 4 * i + 3] = 0.5f;  // occlusion strength
      p[44 + 4 * i] = -1e30f;
      p[44 + 4 * i + 1] = 1e30f;
      p[44 + 4 * i + 2] = 1.0f;
      p[44 + 4 * i + 3] = c.noise > 0.0f && i == 1 ? 1.0f : 0.0f;  // layer 1 masked
      p[60 + 4 * i] = -1e30f;
      p[60 + 4 * i + 1] = 1e30f;
      p[60 + 4 * i + 2] = 1.0f;
      p[60 + 4 * i + 3] = 0.5f;  // noise coverage
      p[76 + 4 * i] = c.noise > 0.0f && i == 1 ? 1.0f / 3.0f : 0.0f;
    }
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  Texture albedo_array, normal_array, splat;
};

float slope(double x, double) { return static_cast<float>(0.25 * x); }

TEST_F(TerrainPixelsTest, FromAboveTheSurfaceCoversTheViewExceptTheHole) {
  init();
  TerrainFixture t(slope);
  const int handle = renderer->upload_terrain(t.desc);
  ASSERT_GT(handle, 0);
  // Straight down over the hole, 40 m across: 1.6 pixels a metre.
  frame(ortho({4, 100, 4}, {4, 0, 4}, {0, 0, -1}, 40.0), background(), FrameLightSet3D{}, request(handle, unshaded()));
  EXPECT_TRUE(near(at(32, 32), kBackground)) << "the hole shows the background: " << at(32, 32);
  for (auto [x, y] : {std::pair{2u, 2u}, {61u, 2u}, {2u, 61u}, {61u, 61u}, {32u, 4u}, {4u, 32u}}) {
    EXPECT_TRUE(near(at(x, y), kGround)) << x << "," << y << ": " << at(x, y);
  }
  // The hole removes the cells around its samples and nothing else.
  int holes = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      if (!near(at(x, y), kBackground)) continue;
      ++holes;
      EXPECT_LE(std::abs(static_cast<int>(x) - 32), 7) << x << "," << y;
      EXPECT_LE(std::abs(static_cast<int>(y) - 32), 7) << x << "," << y;
    }
  }
  EXPECT_GT(holes, 4);
}

// A terrain's colour pipeline is a "mesh" recipe whose variant names the
// clipmap, so the line of a build the frame waited for tells it from a
// plain mesh's. Without workers every build is made in the frame and waited for.
TEST_F(TerrainPixelsTest, ATerrainsColourBuildIsAMeshRecipeOfTheClipmapVariant) {
  testkit::LogCapture log;
  ::setenv("TAVRIC_DEBUG_PIPELINE_WORKERS", "0", 1);
  init();
  ::unsetenv("TAVRIC_DEBUG_PIPELINE_WORKERS");
  TerrainFixture t(slope);
  const int handle = renderer->upload_terrain(t.desc);
  ASSERT_GT(handle, 0);
  frame(ortho({4, 100, 4}, {4, 0, 4}, {0, 0, -1}, 40.0), background(), FrameLightSet3D{}, request(handle, unshaded()));
  int terrain_lines = 0;
  for (const std::string& m : log.messages()) {
    if (m.find("\"code\":\"render3d.pipeline.created\"") == std::string::npos) continue;
    const size_t at = m.find("\"variant\":\"");
    ASSERT_NE(at, std::string::npos) << m;
    const size_t begin = at + 11;
    const std::string variant = m.substr(begin, m.find('"', begin) - begin);
    if (variant.find(" clipmap") == std::string::npos) continue;
    ++terrain_lines;
    EXPECT_NE(m.find("\"kind\":\"mesh\""), std::string::npos) << m;
    EXPECT_EQ(variant.rfind("opaque/", 0), 0u) << m;
  }
  EXPECT_GE(terrain_lines, 1) << "the first frame waits for the terrain's colour pipeline";
}
TEST_F(TerrainPixelsTest, SeenFromTheSideTheSilhouetteFollowsTheSlope) {
  init();
  TerrainFixture t(slope, false);
  const int handle = renderer->upload_terrain(t.desc);
  ASSERT_GT(handle, 0);
  // Looking 1.5 degrees down at the far edge of the data (z = -256) level
  // with the surface at x = 8 (height 2), 32 m across: 2 pixels a metre.
  // The top of the ground in each column is that edge.
  const double down = 1.5 * 3.14159265358979 / 180.0, d = 300.0;
  const Vec3d target{8, 2, -256};
  frame(ortho(target + Vec3d{0, d * std::sin(down), d * std::cos(down)}, target, {0, 1, 0}, 32.0), background(),
        FrameLightSet3D{}, request(handle, unshaded()));
  const int centre = top_of_ground(32);
  EXPECT_NEAR(centre, 32, 1) << "the surface at x = 8 stands at height 2";
  // 16 pixels to the right is 8 m further: 2 m higher, 4 pixels up.
  const int right = top_of_ground(48), left = top_of_ground(16);
  EXPECT_NEAR(centre - right, 4, 1);
  EXPECT_NEAR(left - centre, 4, 1);
}

TEST_F(TerrainPixelsTest, AGrazingViewShowsNoCrackWhileTheCameraMovesByFractionsOfACell) {
  init();
  // Rough ground: every sample a metre up or down at random, so a level's
  // edge that does not meet the coarser level opens a visible crack.
  const auto rough = [](double x, double z) {
    uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(x) * 73856093) ^ static_cast<uint32_t>(static_cast<int32_t>(z) * 19349663);
    k = (k ^ (k >> 13)) * 0x5bd1e995u;
    return static_cast<float>((k >> 8) & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
  };
  TerrainFixture t(rough, false);
  const int handle = renderer->upload_terrain(t.desc);
  ASSERT_GT(handle, 0);
  for (double f : {0.0, 0.3, 0.55, 0.8, 1.35, 2.7}) {
    const Vec3d eye{-20.0 + f, 6.0, 30.0 + 0.7 * f};
    // Eight degrees down: the lower half sees the ground from about 8 m to
    // 45 m away, across the first three levels' edges.
    frame(perspective(eye, eye + Vec3d{0.0, -0.14, -1.0}), background(), FrameLightSet3D{},
          request(handle, unshaded()));
    EXPECT_EQ(background_pixels(kSize / 2, kSize), 0) << "camera moved by " << f;
    EXPECT_TRUE(near(at(32, 60), kGround)) << at(32, 60);
  }
}

TEST_F(TerrainPixelsTest, TheSunCastsARidgesShadowOntoTheGround) {
  init();
  // Flat ground with an 8 m ridge along z between x = 0 and x = 4.
  const auto ridge = [](double x, double) { return x >= 0.0 && x <= 4.0 ? 8.0f : 0.0f; };
  TerrainFixture t(ridge, false);
  const int handle = renderer->upload_terrain(t.desc);
  ASSERT_GT(handle, 0);
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.shadow = 1;
  lights.directional.shadow_mode = 2;
  lights.directional.color = {1, 1, 1, 1};
  lights.directional.energy = 1.0f;
  // The sun low in the +x sky: the ridge's shadow falls toward -x, 16 m long.
  const Vec3d to_sun = Vec3d{1.0, 0.5, 0.0}.normalized();
  lights.directional.basis = Basis::looking_at(-to_sun);
  lights.directional.direction = to_sun;
  lights.directional.light_cull_mask = 0xFFFFFu;
  DrawParams3D lit;
  lit.albedo_color = {1, 1, 1, 1};
  EnvironmentSettings env = background();
  env.ambient_color = {0.1f, 0.1f, 0.1f, 1};
  env.ambient_energy = 1.0f;
  // Straight down over x = 2, 40 m across: x = -8 is 16 pixels left, x = 12 16 right.
  frame(ortho({2, 60, 0}, {2, 0, 0}, {0, 0, -1}, 40.0), env, lights, request(handle, lit));
  const Rgb shadowed = at(16, 32), sunlit = at(48, 32);
  EXPECT_GT(sunlit.g, shadowed.g + 40) << "lit " << sunlit << " shadowed " << shadowed;
  EXPECT_FALSE(near(shadowed, kBackground)) << shadowed;
}

TEST_F(TerrainPixelsTest, ALayeredMaterialShowsLayerOneWhereTheSplatMapIsGreen) {
  init(ShadingModel::Pbr);
  TerrainFixture t([](double, double) { return 0.0f; }, false);
  const int handle = renderer->upload_terrain(t.desc);
  ASSERT_GT(handle, 0);
  // Layer 0 red, layer 1 blue; flat normals, full roughness and occlusion.
  std::vector<uint8_t> albedo(4 * 4 * 2 * 4), normal(4 * 4 * 2 * 4);
  for (size_t i = 0; i < 32; ++i) {
    const bool second = i >= 16;
    albedo[i * 4 + 0] = second ? 0 : 255;
    albedo[i * 4 + 2] = second ? 255 : 0;
    albedo[i * 4 + 3] = 128;
    normal[i * 4 + 0] = normal[i * 4 + 1] = 128;
    normal[i * 4 + 2] = normal[i * 4 + 3] = 255;
  }
  albedo_array.texture = array_texture(albedo, 4, 2);
  normal_array.texture = array_texture(normal, 4, 2);
  // The splat map: the terrain's west half layer 0 (R), the east half layer 1 (G).
  std::vector<uint8_t> weights(8 * 4 * 1 * 4, 0);
  for (size_t x = 0; x < 8; ++x) weights[x * 4 + (x < 4 ? 0 : 1)] = 255;
  splat.texture = upload_texture_layers(*device, gpu::TextureType::Tex2D, gpu::TextureFormat::R8G8B8A8_UNORM, 8, 1,
                                        1, 4, weights.data());
  ASSERT_TRUE(albedo_array.texture && normal_array.texture && splat.texture);
  TerrainLayers3D layers;
  layers.albedo_height_array = &albedo_array;
  layers.normal_array = &normal_array;
  layers.splat_texture = &splat;
  float* p = layers.params.data();
  p[0] = 2.0f;   // two layers
  p[1] = 0.1f;   // height blend
  p[10] = 8.0f;  // splat size
  p[11] = 1.0f;
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) p[12 + 4 * i + k] = 1.0f;
    p[12 + 4 * i + 3] = 1.0f;  // roughness
    p[28 + 4 * i] = p[28 + 4 * i + 1] = 1.0f;  // uv scale
    p[44 + 4 * i] = -1e30f;
    p[44 + 4 * i + 1] = 1e30f;
    p[44 + 4 * i + 2] = 1.0f;
    p[60 + 4 * i] = -1e30f;
    p[60 + 4 * i + 1] = 1e30f;
    p[60 + 4 * i + 2] = 1.0f;
  }
  DrawParams3D material;
  material.albedo_color = {1, 1, 1, 1};
  material.terrain_layers = &layers;
  EnvironmentSettings env = background();
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 1.0f;
  // The extent spans x from -64 to 128: the splat's halves meet at x = 32.
  frame(ortho({32, 100, 32}, {32, 0, 32}, {0, 0, -1}, 40.0), env, FrameLightSet3D{}, request(handle, material));
  const Rgb west = at(4, 32), east = at(60, 32);
  EXPECT_GT(west.r, west.b + 60) << "layer 0 west: " << west;
  EXPECT_GT(east.b, east.r + 60) << "layer 1 east: " << east;
  EXPECT_FALSE(near(west, kBackground)) << west;
}

// A block a decal meets (known from the frame before) is drawn in parts of
// the same cells: the picture does not change, and only the parts the
// decal reaches take the clustered shaders, the rest of the terrain the
// forward ones, with the picture of every draw clustered.
TEST_F(TerrainPixelsTest, ADecalsBlockIsDrawnInPartsOnlyThoseItReachesClustered) {
  ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
  TerrainFixture t([](double x, double z) { return static_cast<float>(0.4 * std::sin(0.7 * x) + 0.3 * std::cos(0.9 * z)); },
                   false);
  DrawParams3D lit;
  lit.albedo_color = {1, 1, 1, 1};
  EnvironmentSettings env = background();
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 0.6f;
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.color = {1, 1, 1, 1};
  lights.directional.energy = 0.5f;
  const Vec3d to_sun = Vec3d{0.3, 1.0, 0.2}.normalized();
  lights.directional.basis = Basis::looking_at(-to_sun);
  lights.directional.direction = to_sun;
  lights.directional.light_cull_mask = 0xFFFFFu;
  // 3 x 4 x 3 boxes at (3, 0, 3), inside the level-0 block from 1 to 9 on
  // both axes, and at (-12, 0, 3), in the block from -16 to -8 where the
  // vertices blend toward level 1; each over the corners of four 2-cell parts.
  DecalRecord3D decal;
  decal.transform.origin = {3.0, 0.0, 3.0};
  decal.size = {3.0, 4.0, 3.0};
  auto image = std::make_shared<DecalImage3D>();
  image->path = "res://red.png";
  image->width = image->height = 8;
  for (int i = 0; i < 64; ++i) image->pixels.insert(image->pixels.end(), {255, 0, 0, 255});
  decal.images[kDecalAlbedo] = image;
  DecalRecord3D outer = decal;
  outer.transform.origin = {-12.0, 0.0, 3.0};
  const std::vector<DecalRecord3D> decals = {decal, outer};
  // Over the camera's cell at the origin, the view reaching past level 0.
  const RenderView3D camera = perspective({0.2, 34.0, 9.0}, {0.2, 0.0, 0.0});

  struct Run {
    std::vector<uint8_t> whole, parts;
    int whole_draws = 0, parts_draws = 0;
    nlohmann::json whole_stats, parts_stats;
  };
  const auto stats = [&] { return nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false); };
  const auto run = [&](bool every) {
    Run out;
    if (every) {
      ::setenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW", "1", 1);
    } else {
      ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
    }
    if (renderer) renderer->shutdown();
    init(ShadingModel::Pbr);
    const int handle = renderer->upload_terrain(t.desc);
    EXPECT_GT(handle, 0);
    TerrainDraw3D draw = request(handle, lit);
    draw.level_count = 4;
    // Pipelines built first; a frame without the decal forgets its box,
    // so the next one draws the block whole and the one after in parts.
    frame(camera, env, lights, draw, decals);
    renderer->wait_pipeline_jobs();
    frame(camera, env, lights, draw);
    renderer->wait_pipeline_jobs();
    frame(camera, env, lights, draw, decals);
    out.whole = pixels;
    out.whole_draws = std::atoi(clustered_draws().c_str());
    out.whole_stats = stats();
    frame(camera, env, lights, draw, decals);
    out.parts = pixels;
    out.parts_draws = std::atoi(clustered_draws().c_str());
    out.parts_stats = stats();
    EXPECT_EQ(cluster_member("active"), "true");
    return out;
  };
  const Run every = run(true);
  const Run chosen = run(false);
  ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
  // 16 parts of 2 x 2 cells replace each block of 8 x 8; each decal reaches 4.
  EXPECT_EQ(every.parts_draws - every.whole_draws, 30);
  EXPECT_EQ(chosen.parts_draws - chosen.whole_draws, 6);
  EXPECT_LT(chosen.parts_draws, every.parts_draws) << "the rest of the terrain takes the forward path";
  // The stats read as for the blocks drawn whole: a block is one draw of its
  // own vertices, however many parts it is drawn in.
  for (const Run* r : {&every, &chosen}) {
    const nlohmann::json& a = r->whole_stats["scene3d"];
    const nlohmann::json& b = r->parts_stats["scene3d"];
    ASSERT_TRUE(a.is_object() && b.is_object());
    for (const char* k : {"drawn", "opaque", "draw_calls"}) EXPECT_EQ(a[k], b[k]) << k;
    EXPECT_EQ(a["pbr"]["drawn"], b["pbr"]["drawn"]);
    EXPECT_EQ(a["terrain_layers"], b["terrain_layers"]);
    EXPECT_EQ(a["prepass"]["draws"], b["prepass"]["draws"]);
    EXPECT_EQ(a["terrain"].dump(), b["terrain"].dump());
    EXPECT_EQ(a["lod"].dump(), b["lod"].dump());
  }
  EXPECT_LE(largest_difference(every.whole, every.parts), 1) << "the parts draw the block's own triangles";
  EXPECT_LE(largest_difference(chosen.parts, every.parts), 1) << "to every draw clustered";
  EXPECT_LE(largest_difference(chosen.whole, every.whole), 1) << "to every draw clustered, the block whole";
  int red = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb c = at(x, y);
      red += c.r > c.g + 80 ? 1 : 0;
    }
  }
  EXPECT_GT(red, 20) << "the decal paints the ground";
  ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
}

// A layered terrain's draws run a variant with only its own layers and
// paths (anti-tiling, triplanar sides, noise masks, macro variation); each
// draws what the full shader draws with the same values.
TEST_F(TerrainPixelsTest, TheLayeredVariantsDrawWhatTheFullShaderDraws) {
  TerrainFixture t([](double x, double z) { return static_cast<float>(3.0 * std::sin(0.35 * x) + 2.0 * std::cos(0.3 * z)); },
                   false);
  using Case = LayerCase;
  const Case cases[] = {
      {"one plain layer", 1, 0, 0, 0, 0},
      {"two layers, hex, triplanar", 2, 1, 1, 0, 0},
      {"two layers, plain, triplanar", 2, 0, 1, 0, 0},
      {"three layers, noise mask, macro", 3, 0, 0, 1, 0.6f},
      {"four layers, every path", 4, 1, 1, 1, 0.6f},
  };
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.color = {1, 1, 1, 1};
  lights.directional.energy = 0.8f;
  const Vec3d to_sun = Vec3d{0.4, 1.0, 0.3}.normalized();
  lights.directional.basis = Basis::looking_at(-to_sun);
  lights.directional.direction = to_sun;
  lights.directional.light_cull_mask = 0xFFFFFu;
  EnvironmentSettings env = background();
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 0.4f;
  // Over the corner where the splat map's four quarters meet (the extent
  // spans -64 to 128 on both axes).
  const RenderView3D camera = perspective({32.5, 14.0, 48.0}, {32.5, 0.0, 32.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](bool full) {
      if (renderer) renderer->shutdown();
      init(ShadingModel::Pbr);
      renderer->render3d().set_full_shader_features(full);
      const int handle = renderer->upload_terrain(t.desc);
      EXPECT_GT(handle, 0);
      TerrainLayers3D layers;
      layered_material(c, layers);
      DrawParams3D material;
      material.albedo_color = {1, 1, 1, 1};
      material.terrain_layers = &layers;
      // The variant is built in the background: the second frame draws with it.
      frame(camera, env, lights, request(handle, material));
      renderer->wait_pipeline_jobs();
      frame(camera, env, lights, request(handle, material));
      return pixels;
    };
    const std::vector<uint8_t> full = run(true);
    const std::vector<uint8_t> variant = run(false);
    EXPECT_LE(largest_difference(full, variant), 1);
    EXPECT_LT(background_pixels(h / 2, h), static_cast<int>(w * h / 8)) << "the ground fills the lower half";
  }
}

// Pieces whose data stays below the triplanar start draw without the
// triplanar sides, the rest with them: a plain in the west, a ramp of about
// 5 degrees, a bank rising past 30 degrees to a plateau in the east. Seen over the bank, the picture
// is the full shader's; only a one-sided, per-pixel shaded material's
// pieces qualify (a back face or a flat-shaded face has another normal).
TEST_F(TerrainPixelsTest, PiecesBelowTheTriplanarStartDrawWhatTheFullShaderDraws) {
  TerrainFixture t(
      [](double x, double z) {
        const double ramp = std::clamp(x - 24.0, 0.0, 12.0), bank = std::clamp(x - 36.0, 0.0, 10.0);
        return static_cast<float>(0.2 * std::sin(0.2 * z) + 0.08 * ramp + 0.15 * bank * bank);
      },
      false);
  struct Case {
    const char* name;
    uint8_t cull;
    uint8_t shading;
    bool some_flat;
    float second_layer_from;  // the second layer's slope mask starts here, fading in over 3 degrees (0: unmasked)
  };
  const Case cases[] = {
      {"one-sided, per pixel", 0, 2, true, 0.0f},
      {"the second layer on slopes from 7 degrees", 0, 2, true, 7.0f},
      {"two-sided", 2, 2, false, 7.0f},
      {"flat shaded", 0, 1, false, 7.0f},
  };
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.color = {1, 1, 1, 1};
  lights.directional.energy = 0.8f;
  const Vec3d to_sun = Vec3d{0.4, 1.0, 0.3}.normalized();
  lights.directional.basis = Basis::looking_at(-to_sun);
  lights.directional.direction = to_sun;
  lights.directional.light_cull_mask = 0xFFFFFu;
  EnvironmentSettings env = background();
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 0.4f;
  const RenderView3D camera = perspective({30.0, 30.0, 56.0}, {38.0, 4.0, 32.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t flat = 0, drawn = 0, fewer_layers = 0;
    const auto run = [&](bool full) {
      if (renderer) renderer->shutdown();
      init(ShadingModel::Pbr);
      renderer->render3d().set_full_shader_features(full);
      const int handle = renderer->upload_terrain(t.desc);
      EXPECT_GT(handle, 0);
      TerrainLayers3D layers;
      layered_material({"two layers, triplanar", 2, 0, 1, 0, 0}, layers);
      if (c.second_layer_from > 0.0f) {
        float* slope_row = layers.params.data() + 48;
        slope_row[0] = c.second_layer_from;
        slope_row[1] = 1e30f;
        slope_row[2] = 3.0f;  // fade
        slope_row[3] = 1.0f;  // masked
      }
      DrawParams3D material;
      material.albedo_color = {1, 1, 1, 1};
      material.terrain_layers = &layers;
      material.cull = c.cull;
      material.shading = c.shading;
      frame(camera, env, lights, request(handle, material));
      renderer->wait_pipeline_jobs();
      frame(camera, env, lights, request(handle, material));
      const TerrainCounters3D& counters = renderer->render3d().terrain_renderer().counters();
      flat = counters.flat_draws;
      drawn = counters.drawn;
      fewer_layers = counters.fewer_layer_draws;
      return pixels;
    };
    const std::vector<uint8_t> full = run(true);
    const std::vector<uint8_t> variant = run(false);
    EXPECT_LE(largest_difference(full, variant), 1);
    EXPECT_LT(background_pixels(h / 2, h), static_cast<int>(w * h / 8)) << "the ground fills the lower half";
    if (c.some_flat) {
      EXPECT_GT(flat, 0u);
      EXPECT_GT(drawn, 0u);
    } else {
      EXPECT_EQ(flat, 0u);
    }
    // The plain's pieces walk the first layer alone where the second's mask is zero.
    EXPECT_EQ(fewer_layers > 0u, c.some_flat && c.second_layer_from > 0.0f);
    EXPECT_LE(fewer_layers, flat);
  }
}

// A scene whose draws take narrowed pipelines (a layered terrain's flat and
// fewer-layer pieces, a fogged lit box, the sun's casters without cut-out)
// counts in the stats' "pipelines" what drawing it with the full shaders
// alone counts. By hand: the terrain's kind is seen twice (its culling and
// "none" for the stitching ring), the box once: 3 kinds. Each kind queues
// its colour pipeline and, the sun casting, its shadow pipeline (the two
// terrain kinds' casters in two cull slots, the box's in a third): 6
// queued ahead, each installed before a pass needs it (the load finishes
// them), so 6 built ahead and no wait. No clustered or prepass variant: 8
// lamps or fewer, no decal, no screen effect.
TEST_F(TerrainPixelsTest, NarrowedPipelinesCountInTheStatsAsTheFullShadersAloneCount) {
  TerrainFixture t(
      [](double x, double z) {
        const double ramp = std::clamp(x - 24.0, 0.0, 12.0), bank = std::clamp(x - 36.0, 0.0, 10.0);
        return static_cast<float>(0.2 * std::sin(0.2 * z) + 0.08 * ramp + 0.15 * bank * bank);
      },
      false);
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.shadow = 1;
  lights.directional.shadow_mode = 2;
  lights.directional.color = {1, 1, 1, 1};
  lights.directional.energy = 0.8f;
  const Vec3d to_sun = Vec3d{0.4, 1.0, 0.3}.normalized();
  lights.directional.basis = Basis::looking_at(-to_sun);
  lights.directional.direction = to_sun;
  lights.directional.light_cull_mask = 0xFFFFFu;
  EnvironmentSettings env = background();
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 0.4f;
  env.fog.enabled = true;
  env.fog.mode = 0;
  env.fog.depth_begin = 10.0f;
  env.fog.depth_end = 200.0f;
  env.fog.color = {0.8f, 0.7f, 0.6f, 1.0f};
  const RenderView3D camera = perspective({30.0, 30.0, 56.0}, {38.0, 4.0, 32.0});
  struct Counted {
    nlohmann::ordered_json pipelines;
    Render3D::NarrowPipelineCounts3D narrow;
    size_t feature_sets = 0;
  };
  const auto run = [&](bool full) {
    if (renderer) renderer->shutdown();
    init(ShadingModel::Pbr);
    Render3D& r3d = renderer->render3d();
    r3d.set_full_shader_features(full);
    const int handle = renderer->upload_terrain(t.desc);
    EXPECT_GT(handle, 0);
    TerrainLayers3D layers;
    layered_material({"two layers, triplanar", 2, 0, 1, 0, 0}, layers);
    float* slope_row = layers.params.data() + 48;  // the second layer only on slopes from 7 degrees
    slope_row[0] = 7.0f;
    slope_row[1] = 1e30f;
    slope_row[2] = 3.0f;
    slope_row[3] = 1.0f;
    DrawParams3D ground;
    ground.albedo_color = {1, 1, 1, 1};
    ground.terrain_layers = &layers;
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    testkit3d::add_box(v, idx, {34.0, 0.0, 36.0}, {38.0, 6.0, 40.0});
    const int box = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                             static_cast<uint32_t>(idx.size()));
    EXPECT_GT(box, 0);
    DrawParams3D lit;
    lit.albedo_color = {0.8f, 0.5f, 0.3f, 1};
    for (int i = 0; i < 3; ++i) {
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera, env, lights);
      renderer->draw_terrain(request(handle, ground));
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), lit, UvTransform3D{}, 0);
      renderer->end_frame();
      renderer->wait_pipeline_jobs();
    }
    Counted c;
    std::ostringstream out;
    r3d.write_pipeline_stats(out);
    c.pipelines = nlohmann::ordered_json::parse("{" + out.str().substr(1) + "}", nullptr, false)["pipelines"];
    c.narrow = r3d.narrow_pipeline_counts();
    c.feature_sets = r3d.feature_pipeline_count();
    EXPECT_GT(r3d.terrain_renderer().counters().flat_draws, 0u);
    EXPECT_GT(r3d.terrain_renderer().counters().fewer_layer_draws, 0u);
    return c;
  };
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "the full shaders alone" : "narrowed pipelines");
    const Counted c = run(full);
    const nlohmann::ordered_json& p = c.pipelines;
    ASSERT_TRUE(p.is_object()) << p;
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"workers", "pending", "kinds", "clustered_warm", "decal_warm", "warmed",
                                              "built_ahead", "waited", "waited_ms", "frame", "scene_frames"}));
    EXPECT_EQ(p["kinds"], 3) << p;
    EXPECT_EQ(p["warmed"], 6) << p;
    EXPECT_EQ(p["built_ahead"], 6) << p;
    EXPECT_EQ(p["waited"], 0) << p;
    EXPECT_EQ(p["clustered_warm"], false);
    EXPECT_EQ(p["decal_warm"], false);
    if (full) {
      EXPECT_EQ(c.feature_sets, 0u);
      EXPECT_EQ(c.narrow.warmed + c.narrow.built_ahead + c.narrow.waited, 0u);
    } else {
      // The narrowed forms were built, and counted apart.
      EXPECT_GT(c.feature_sets, 0u);
      EXPECT_GT(c.narrow.kinds, 0u);
      EXPECT_GT(c.narrow.warmed, 0u);
      EXPECT_EQ(c.narrow.warmed + 6, c.narrow.built_ahead + c.narrow.waited + p["built_ahead"].get<uint64_t>());
    }
  }
}

}  // namespace
}  // namespace game
