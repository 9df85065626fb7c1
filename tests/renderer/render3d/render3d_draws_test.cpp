// Draw submission on the headless device: the record blocks byte for byte
// for a table of draws, frustum culling, sway bounds, the line batches,
// texture state slots, and what is dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render3d_fixture.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

const Texture* fake_texture(uintptr_t n) { return reinterpret_cast<const Texture*>(n * 64); }

// A converter that is easy to follow by hand: each channel squared.
Color square(const Color& c) { return {c.r * c.r, c.g * c.g, c.b * c.b, c.a}; }

class Render3DDrawsTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void start(ShadingModel model = ShadingModel::Lambert) {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    s.convert_color = square;
    s.settings.shading_model = model;
    r3d.setup(std::move(s));
  }
  // Perspective camera at (0, 1, 0) looking down -Z.
  static RenderView3D perspective_camera() {
    Transform3D t;
    t.origin = {0.0, 1.0, 0.0};
    return RenderView3D(t, Mat4d::perspective(90.0, 1.0, 0.5, 100.0), false, 0.5f, 100.0f);
  }
  static RenderView3D orthographic_camera() {
    return RenderView3D(Transform3D{}, Mat4d::orthographic_size(10.0, 1.0, 0.5, 100.0), true, 0.5f, 100.0f);
  }
  bool begin(const RenderView3D& camera, const EnvironmentSettings& env = {}, double time = 2.25) {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = {0.0, -1.0, 0.0};
    lights.directional.color = {1.0f, 0.5f, 1.0f, 1.0f};
    lights.directional.light_cull_mask = 0xFFFFFu;
    r3d.begin_frame();
    return r3d.begin_scene(camera, env, lights, {0, 0, 32, 32}, time);
  }
  // An axis-aligned box mesh from `lo` to `hi`.
  int box(const Vec3d& lo, const Vec3d& hi) {
    MeshVertex3D v[8];
    for (int k = 0; k < 8; ++k) {
      v[k].position[0] = static_cast<float>((k & 1) ? hi.x : lo.x);
      v[k].position[1] = static_cast<float>((k & 2) ? hi.y : lo.y);
      v[k].position[2] = static_cast<float>((k & 4) ? hi.z : lo.z);
    }
    const uint32_t idx[6] = {0, 1, 2, 4, 5, 6};
    return r3d.create_mesh_3d(v, 8, idx, 6);
  }
};

struct Patch {
  int block;  // 0 vertex 0, 1 vertex 1, 2 fragment 0, 3 fragment 2
  uint32_t offset;
  std::vector<float> values;
};

struct GoldenCase {
  const char* name;
  uint8_t kind;  // 0 mesh, 1 sprite
  ShadingModel model;
  DrawParams3D params;
  UvTransform3D uv;
  EnvironmentSettings env;
  std::vector<Patch> patches;
};

template <size_t N>
void expect_block(const UniformBlock3D<N>& got, const std::array<float, N / 4>& want, const char* name,
                  const char* block) {
  if (std::memcmp(got.f.data(), want.data(), N) == 0) return;
  for (size_t i = 0; i < N / 4; ++i) {
    if (std::memcmp(&got.f[i], &want[i], 4) != 0) {
      ADD_FAILURE() << name << ": " << block << " offset " << 4 * i << " is " << got.f[i] << ", expected " << want[i];
    }
  }
}

TEST_F(Render3DDrawsTest, RecordBlocksByteForByte) {
  const auto params = [](auto edit) {
    DrawParams3D p;
    p.albedo_color = {0.5f, 1.0f, 0.2f, 0.8f};
    edit(p);
    return p;
  };
  UvTransform3D scaled;
  scaled.row0[0] = 2.0f;
  scaled.row0[2] = 0.1f;
  scaled.row1[1] = 3.0f;
  scaled.row1[2] = 0.2f;
  EnvironmentSettings windy;
  windy.wind.strength = 1.0f;
  const auto scrolling = [](uint8_t mode, uint8_t clamp) {
    return [mode, clamp](DrawParams3D& p) {
      p.uv_offset[0] = 0.25f;
      p.uv_scroll[0] = 0.5f;
      p.uv_scroll[1] = 1.0f;
      p.uv_scroll_mode = mode;
      p.clamp = clamp;
    };
  };
  const auto swaying = [](uint8_t kind, uint8_t shading) {
    return [kind, shading](DrawParams3D& p) {
      p.shading = shading;
      p.sway.amplitude = 0.2f;
      p.sway.frequency = 1.0f;
      p.sway.kind = kind;
    };
  };
  // At time 2.25 the sway is at its peak (0.2 along +X) and the scroll
  // reaches (1.375, 2.25), wrapped (0.375, 0.25).
  const std::vector<GoldenCase> cases = {
      {"unshaded sprite", 1, ShadingModel::Lambert, params([](DrawParams3D& p) { p.shading = 0; }), {}, {},
       {{2, 64, {1.0f}}}},
      {"per-pixel mesh with a normal texture and specular", 0, ShadingModel::Lambert, params([](DrawParams3D& p) {
         p.normal_texture = fake_texture(3);
         p.normal_scale = 0.7f;
         p.specular = 0.5f;
         p.roughness = 0.5f;
       }),
       {}, {}, {{2, 108, {1.0f}}, {2, 112, {0.7f, 2.0f, 30.0f}}}},
      {"pbr emissive, backlit, occlusion-textured", 0, ShadingModel::Pbr, params([](DrawParams3D& p) {
         p.metallic = 0.3f;
         p.roughness = 1.5f;
         p.occlusion_texture = fake_texture(4);
         p.occlusion_strength = 2.0f;
         p.emission_color[0] = 0.5f;
         p.emission_color[2] = 1.0f;
         p.emission_energy = 2.0f;
         p.backlight_color[0] = 0.5f;
         p.backlight_color[2] = 0.1f;
       }),
       {}, {},
       {{2, 108, {1.0f}}, {3, 0, {0.3f, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 2.0f, 0.0f}},
        {3, 176, {0.25f, 0.0f, 0.1f * 0.1f, 0.0f}}}},
      {"uv scroll mode 0 on a repeating texture", 0, ShadingModel::Lambert, params(scrolling(0, 0)), scaled, {},
       {{2, 108, {1.0f}}, {0, 120, {0.1f + 0.375f}}, {0, 136, {0.2f + 0.25f}}}},
      {"uv scroll mode 0 on a clamped texture", 0, ShadingModel::Lambert, params(scrolling(0, 1)), scaled, {},
       {{2, 108, {1.0f}}, {0, 120, {0.1f + 1.375f}}, {0, 136, {0.2f + 2.25f}}}},
      {"uv scroll mode 1 on a clamped texture", 0, ShadingModel::Lambert, params(scrolling(1, 1)), scaled, {},
       {{2, 108, {1.0f}}, {0, 124, {0.375f}}, {0, 140, {0.25f}}, {2, 80, {2.0f, 0.0f, 0.1f, 1.0f, 0.0f, 3.0f, 0.2f}}}},
      {"sway kind 0 under wind", 0, ShadingModel::Lambert, params(swaying(0, 2)), {}, windy,
       {{2, 108, {1.0f}}, {1, 96, {0.2f, 0.0f, 0.0f}}, {1, 112, {-0.5f, 1.0f, 0.0f, 1.0f}}}},
      {"sway kind 1 under wind, flat", 0, ShadingModel::Lambert, params(swaying(1, 1)), {}, windy,
       {{2, 108, {1.0f}}, {1, 64, {static_cast<float>(0.5 + 0.2f * 0.5), -1.0f, -5.0f, 1.0f}},
        {1, 96, {0.2f, 0.0f, 0.0f}}, {1, 112, {-0.5f, 1.0f, 1.0f, -1.0f}}}},
      {"sway kind 2 under wind, flat", 0, ShadingModel::Lambert, params(swaying(2, 1)), {}, windy,
       {{2, 108, {1.0f}}, {1, 64, {static_cast<float>(0.5 + static_cast<double>(0.2f)), -1.0f, -5.0f, 1.0f}},
        {1, 96, {0.2f, 0.0f, 0.0f}}, {1, 112, {-0.5f, 1.0f, 1.0f, 0.0f}}}},
      {"fade 0.5", 0, ShadingModel::Lambert, params([](DrawParams3D& p) { p.fade = 0.5f; }), {}, {},
       {{2, 108, {1.0f}}, {1, 108, {0.5f}}, {1, 76, {16.0f}}}},
      {"render layers the light mask misses", 0, ShadingModel::Lambert,
       params([](DrawParams3D& p) { p.render_layers = 0x100000u; }), {}, {},
       {{2, 108, {1.0f}}, {2, 44, {0.0f, 0.0f, 0.0f, 0.0f}}}},
  };

  Transform3D t;
  t.basis = Basis::from_scale({2.0, 1.0, 1.0});
  t.origin = {0.5, 0.0, -5.0};
  for (const GoldenCase& c : cases) {
    start(c.model);
    const int mesh = box({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
    ASSERT_GT(mesh, 0);
    ASSERT_TRUE(begin(perspective_camera(), c.env));
    if (c.kind == 0) {
      r3d.draw_mesh(t, static_cast<uint32_t>(mesh), c.params, c.uv, 7);
    } else {
      r3d.draw_sprite(t, c.params, c.uv, 7);
    }
    ASSERT_EQ(r3d.draws().size(), 1u) << c.name;
    const DrawRecord3D& r = r3d.draws()[0];
    const FrameEnvironment3D& env = r3d.frame_environment();

    // What every draw carries: the matrices, the UV rows, the template rows
    // with the draw's colour, layer word and threshold.
    std::array<float, 36> v0{};
    std::array<float, 32> v1{};
    std::array<float, 36> f0{};
    std::array<float, 48> f2{};
    const float model[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -1.0f, -5.0f, 1.0f};
    Transform3D relative = t;
    relative.origin = {0.5, -1.0, -5.0};
    const Mat4d mvp = env.relative_view_projection * Mat4d::from_transform(relative);
    for (size_t i = 0; i < 16; ++i) {
      v0[i] = static_cast<float>(mvp.m[i]);
      v1[i] = model[i];
    }
    const float normal[12] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(&v0[16], normal, sizeof(normal));
    const float uv[8] = {c.uv.row0[0], c.uv.row0[1], c.uv.row0[2], 0, c.uv.row1[0], c.uv.row1[1], c.uv.row1[2], 0};
    std::memcpy(&v0[28], uv, sizeof(uv));
    std::memcpy(f0.data(), env.draw_template.data(), sizeof(f0));
    const Color albedo = square(c.params.albedo_color);
    f0[0] = albedo.r;
    f0[1] = albedo.g;
    f0[2] = albedo.b;
    f0[3] = 0.8f;
    f0[15] = static_cast<float>(c.params.render_layers & 0xFFFFFu);
    f0[18] = 0.5f;
    if (c.params.sway.amplitude > 0.0f) {
      const Vec4d s = env.relative_view_projection * Vec4d{static_cast<double>(0.2f), 0.0, 0.0, 0.0};
      v1[20] = static_cast<float>(s.x);
      v1[21] = static_cast<float>(s.y);
      v1[22] = static_cast<float>(s.z);
      v1[23] = static_cast<float>(s.w);
    }
    for (const Patch& p : c.patches) {
      float* dst = p.block == 0 ? v0.data() : p.block == 1 ? v1.data() : p.block == 2 ? f0.data() : f2.data();
      for (size_t i = 0; i < p.values.size(); ++i) dst[p.offset / 4 + i] = p.values[i];
    }
    expect_block(r.vertex0, v0, c.name, "vertex block 0");
    expect_block(r.vertex1, v1, c.name, "vertex block 1");
    expect_block(r.fragment0, f0, c.name, "fragment block 0");
    expect_block(r.fragment2, f2, c.name, "fragment block 2");
  }
}

TEST_F(Render3DDrawsTest, RecordFlagsOfThePbrAndLambertDraws) {
  start(ShadingModel::Pbr);
  const int mesh = box({0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(begin(perspective_camera()));
  Transform3D t;
  t.origin = {0.0, 0.0, -5.0};
  DrawParams3D p;
  p.emission_color[1] = 1.0f;
  p.emission_texture = fake_texture(1);
  p.metallic_roughness_texture = fake_texture(2);
  p.backlight_color[1] = 0.5f;
  p.thin_occluder = 1;
  r3d.draw_mesh(t, static_cast<uint32_t>(mesh), p, {}, 1);
  p.shading = 1;  // flat: not the PBR path, no backlight
  r3d.draw_mesh(t, static_cast<uint32_t>(mesh), p, {}, 2);
  r3d.draw_sprite(t, p, {}, 3);
  ASSERT_EQ(r3d.draws().size(), 3u);
  const DrawRecord3D& a = r3d.draws()[0];
  EXPECT_EQ(a.pbr, 1);
  EXPECT_EQ(a.emissive, 1);
  EXPECT_EQ(a.backlit, 1);
  EXPECT_EQ(a.emission_texture, fake_texture(1));
  EXPECT_EQ(a.metallic_roughness_texture, fake_texture(2));
  EXPECT_EQ(a.thin_occluder, 1);
  EXPECT_EQ(a.palette_index, -1);
  EXPECT_EQ(a.instance_range, -1);
  EXPECT_EQ(a.surface_params_index, -1);
  const DrawRecord3D& b = r3d.draws()[1];
  EXPECT_EQ(b.pbr, 0);
  EXPECT_EQ(b.emissive, 0);
  EXPECT_EQ(b.emission_texture, nullptr);
  const DrawRecord3D& s = r3d.draws()[2];
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.thin_occluder, 0);  // never for the sprite quad
  EXPECT_EQ(s.fragment0.at(108), 0.0f);
  EXPECT_EQ(r3d.counters().meshes, 2u);
  EXPECT_EQ(r3d.counters().sprites, 1u);
}

TEST_F(Render3DDrawsTest, FrustumPlanesCullBoxesFullyBeyondOne) {
  start();
  const int unit = box({0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(begin(orthographic_camera()));
  const std::array<Plane, 6>& planes = r3d.frame_environment().planes;
  // Near, far, left, top, right, bottom; this camera's are axis-aligned.
  ASSERT_NEAR(planes[0].normal.z, 1.0, 1e-12);
  ASSERT_NEAR(planes[4].normal.x, 1.0, 1e-12);
  const double near_z = planes[0].d, right_x = planes[4].d;
  struct Case {
    const char* name;
    Vec3d origin;
    Vec3d scale;
    bool visible;
  };
  const Case cases[] = {
      {"inside", {0.0, 0.0, -10.0}, {1, 1, 1}, true},
      {"touching the near plane from inside", {0.0, 0.0, near_z - 1.0}, {1, 1, 1}, true},
      {"a face on the near plane", {0.0, 0.0, near_z}, {1, 1, 1}, true},
      {"just beyond the near plane", {0.0, 0.0, near_z + 0.01}, {1, 1, 1}, false},
      {"a face on the right plane", {right_x, 0.0, -10.0}, {1, 1, 1}, true},
      {"beyond the right plane, straddling near and far", {right_x + 0.01, 0.0, -200.0}, {1, 1, 300}, false},
      {"straddling the right plane", {right_x - 0.5, 0.0, -10.0}, {1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(begin(orthographic_camera()));
    Transform3D t;
    t.basis = Basis::from_scale(c.scale);
    t.origin = c.origin;
    r3d.draw_mesh(t, static_cast<uint32_t>(unit), DrawParams3D{}, {}, 1);
    EXPECT_EQ(r3d.draws().size(), c.visible ? 1u : 0u) << c.name;
    EXPECT_EQ(r3d.counters().culled, c.visible ? 0u : 1u) << c.name;
  }
}

TEST_F(Render3DDrawsTest, SwayGrowsTheBoundsByTwiceItsOffset) {
  start();
  const int unit = box({0, 0, 0}, {1, 1, 1});
  DrawParams3D p;
  p.sway.amplitude = 0.2f;
  p.sway.frequency = 1.0f;
  Transform3D t;
  t.origin = {0.0, 0.0, -5.0};
  struct Case {
    float strength;
    double time;
  };
  for (const Case& c : {Case{1.0f, 2.25}, Case{1.0f, 2.1}, Case{0.0f, 2.25}}) {
    EnvironmentSettings env;
    env.wind.direction_x = 0.6f;
    env.wind.direction_z = 0.8f;
    env.wind.strength = c.strength;
    ASSERT_TRUE(begin(perspective_camera(), env, c.time));
    r3d.draw_mesh(t, static_cast<uint32_t>(unit), p, {}, 1);
    ASSERT_EQ(r3d.draws().size(), 1u);
    const DrawRecord3D& r = r3d.draws()[0];
    const Vec3d s = sway_offset(p.sway, 0.6f, 0.8f, c.strength, c.time);
    EXPECT_DOUBLE_EQ(r.world_bounds[0], -std::fabs(s.x)) << c.time;
    EXPECT_DOUBLE_EQ(r.world_bounds[3], 1.0 + 2.0 * std::fabs(s.x)) << c.time;
    EXPECT_DOUBLE_EQ(r.world_bounds[4], 1.0) << c.time;
    EXPECT_DOUBLE_EQ(r.world_bounds[5], 1.0 + 2.0 * std::fabs(s.z)) << c.time;
    if (c.strength == 0.0f) {
      EXPECT_EQ(r.swaying, 0);
      for (uint32_t at = 80; at < 128; at += 4) EXPECT_EQ(r.vertex1.at(at), 0.0f) << at;
    } else {
      EXPECT_EQ(r.swaying, 1);
      EXPECT_GT(std::fabs(s.x), 0.0);
    }
  }
}

TEST_F(Render3DDrawsTest, BoundsMarginGrowsEverySide) {
  start();
  const int unit = box({0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(begin(perspective_camera()));
  DrawParams3D p;
  p.bounds_margin = 0.5f;
  Transform3D t;
  t.origin = {0.0, 0.0, -5.0};
  r3d.draw_mesh(t, static_cast<uint32_t>(unit), p, {}, 1);
  ASSERT_EQ(r3d.draws().size(), 1u);
  const double* b = r3d.draws()[0].world_bounds;
  const double want[6] = {-0.5, -0.5, -5.5, 2.0, 2.0, 2.0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(b[i], want[i]) << i;
  // Distance from the camera at (0, 1, 0) to the centre (0.5, 0.5, -4.5).
  EXPECT_FLOAT_EQ(r3d.draws()[0].view_depth, static_cast<float>(std::sqrt(0.25 + 0.25 + 20.25)));
}

TEST_F(Render3DDrawsTest, LinesShareABatchUntilTheFlagChanges) {
  start();
  ASSERT_TRUE(begin(perspective_camera()));
  const Vec3d seg[4] = {{0, 1, 0}, {1, 1, 0}, {0, 2, -3}, {4, 1, 0}};
  const Color c{0.5f, 1.0f, 0.0f, 2.0f};
  r3d.draw_lines(seg, 2, c, 1);
  r3d.draw_lines(seg, 1, c, 1);
  ASSERT_EQ(r3d.line_batches().size(), 1u);
  EXPECT_EQ(r3d.line_batches()[0].vertex_count, 6u);
  r3d.draw_lines(seg, 1, c, 0);
  r3d.draw_lines(seg, 2, c, 1);
  ASSERT_EQ(r3d.line_batches().size(), 3u);
  const uint32_t want[3][3] = {{0, 6, 1}, {6, 2, 0}, {8, 4, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r3d.line_batches()[i].first_vertex, want[i][0]) << i;
    EXPECT_EQ(r3d.line_batches()[i].vertex_count, want[i][1]) << i;
    EXPECT_EQ(r3d.line_batches()[i].depth_tested, want[i][2]) << i;
  }
  // Camera-relative positions, converted colour, alpha clamped.
  const LineVertex3D& v = r3d.line_vertices()[2];
  EXPECT_EQ(v.position[0], 0.0f);
  EXPECT_EQ(v.position[1], 1.0f);
  EXPECT_EQ(v.position[2], -3.0f);
  EXPECT_EQ(v.color[0], 0.25f);
  EXPECT_EQ(v.color[1], 1.0f);
  EXPECT_EQ(v.color[3], 1.0f);
  EXPECT_EQ(r3d.counters().lines, 6u);
  r3d.draw_lines(nullptr, 3, c, 1);
  r3d.draw_lines(seg, 0, c, 1);
  EXPECT_EQ(r3d.line_vertices().size(), 12u);
}

TEST_F(Render3DDrawsTest, StateSlotsInFirstSeenTextureOrder) {
  start();
  const int unit = box({0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(begin(perspective_camera()));
  Transform3D t;
  t.origin = {0.0, 0.0, -5.0};
  DrawParams3D a, b;
  a.albedo_texture = fake_texture(7);
  b.albedo_texture = fake_texture(9);
  for (int i = 0; i < 12; ++i) r3d.draw_mesh(t, static_cast<uint32_t>(unit), i == 3 || i == 8 ? b : a, {}, 1);
  ASSERT_EQ(r3d.draws().size(), 12u);
  for (uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(r3d.draws()[i].state_slot, i == 3 || i == 8 ? 1u : 0u) << i;
    EXPECT_EQ(r3d.draws()[i].submission_index, i);
  }
}

TEST_F(Render3DDrawsTest, AdditiveOnAnOpaqueDrawBlendsWithCodeTwo) {
  start();
  const int unit = box({0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(begin(perspective_camera()));
  Transform3D t;
  t.origin = {0.0, 0.0, -5.0};
  DrawParams3D p;
  p.blend_mode = 1;
  r3d.draw_mesh(t, static_cast<uint32_t>(unit), p, {}, 1);
  ASSERT_EQ(r3d.draws().size(), 1u);
  EXPECT_EQ(r3d.draws()[0].alpha_class, 2);
  EXPECT_EQ(r3d.draws()[0].blend_mode, 1u);
  EXPECT_EQ(r3d.draws()[0].fragment0.at(76), 2.0f);
  EXPECT_EQ(r3d.draws()[0].fragment0.at(108), 0.0f);  // blended draws receive no decals
}

TEST_F(Render3DDrawsTest, DropsDrawsOutsideTheSceneAndUnknownMeshes) {
  start();
  const int unit = box({0, 0, 0}, {1, 1, 1});
  Transform3D t;
  t.origin = {0.0, 0.0, -5.0};
  const Vec3d seg[2] = {{0, 0, 0}, {1, 0, 0}};
  r3d.begin_frame();
  const uint64_t before = r3d.draw_submissions();
  r3d.draw_mesh(t, static_cast<uint32_t>(unit), DrawParams3D{}, {}, 1);
  r3d.draw_sprite(t, DrawParams3D{}, {}, 1);
  r3d.draw_lines(seg, 1, Color{1, 1, 1, 1}, 1);
  EXPECT_TRUE(r3d.draws().empty());
  EXPECT_TRUE(r3d.line_vertices().empty());
  ASSERT_TRUE(begin(perspective_camera()));
  r3d.draw_mesh(t, 9999, DrawParams3D{}, {}, 1);
  DrawParams3D hidden;
  hidden.hidden = 1;
  r3d.draw_mesh(t, static_cast<uint32_t>(unit), hidden, {}, 1);
  EXPECT_TRUE(r3d.draws().empty());
  EXPECT_EQ(r3d.counters().visibility_hidden, 1u);
  EXPECT_EQ(r3d.counters().culled, 0u);
  // Every mesh and sprite call counts as a submission, dropped or not.
  EXPECT_EQ(r3d.draw_submissions() - before, 4u);
  r3d.count_skipped_draws(3);
  EXPECT_EQ(r3d.draw_submissions() - before, 7u);
}

TEST_F(Render3DDrawsTest, TheNextFrameStartsEmpty) {
  start();
  const int unit = box({0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(begin(perspective_camera()));
  Transform3D t;
  t.origin = {0.0, 0.0, -5.0};
  const Vec3d seg[2] = {{0, 0, 0}, {1, 0, 0}};
  DrawParams3D p;
  p.fade = 0.25f;
  r3d.draw_mesh(t, static_cast<uint32_t>(unit), p, {}, 1);
  r3d.draw_lines(seg, 1, Color{1, 1, 1, 1}, 1);
  EXPECT_EQ(r3d.counters().visibility_fading, 1u);
  r3d.finish_scene_pass();
  EXPECT_EQ(r3d.counters().queue_capacity_bytes, r3d.draws().capacity() * 912u);
  r3d.begin_frame();
  EXPECT_TRUE(r3d.draws().empty());
  EXPECT_TRUE(r3d.line_vertices().empty());
  EXPECT_TRUE(r3d.line_batches().empty());
  EXPECT_EQ(r3d.counters().meshes, 0u);
  EXPECT_EQ(r3d.counters().lines, 0u);
}

}  // namespace
}  // namespace game
