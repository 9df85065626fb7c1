// The per-draw choices: pipeline keys, the wet-surface response, the
// decal-receiver fix-up, the surface-shader rows, and the draw order with
// its sort depth.
#include "renderer/render3d/draw_fill_3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "renderer/render3d/water/water_waves_3d.h"

namespace game {
namespace {

// Feeds hand-built parameters and records to the functions that prepare a single draw and to the
// sort of the draw list, with no device involved. Most tests are tables whose rows hold the input
// and the expected result, and the loop below prints the row on failure. The first tests cover
// what is decided or filled in for one draw: pipeline keys, wet response, decal flag and
// surface-shader rows. The later ones cover the order of draws and the depth that a box sorts by.
TEST(DrawPipelineKeys3D, ChoosesClassBlendAndShadingPath) {
  const TerrainLayers3D terrain_layers;
  const auto* terrain = &terrain_layers;
  // A water kind reads its surface's ripple settings.
  const WaterSurfaceState water_surface;
  const auto* water = &water_surface;
  struct Case {
    const char* name;
    uint8_t shading_model;  // 1 pbr
    uint8_t kind;
    DrawParams3D params;
    DrawPipelineKeys3D expect;
  };
  // Starts from default parameters and applies one edit, so a row shows only what differs from a
  // plain draw.
  const auto params = [](auto edit) {
    DrawParams3D p;
    edit(p);
    return p;
  };
  // Expected keys are listed as alpha class, blend mode, cull, pbr, shader id, surface shader,
  // terrain, water. So {0, 0, 0, 1, 5, 1, 0, 0} is an opaque draw on the PBR path with surface
  // shader 5.
  const Case cases[] = {
      {"additive on an opaque draw blends", 0, 0, params([](DrawParams3D& p) { p.blend_mode = 1; }),
       {2, 1, 0, 0, 0, 0, 0, 0}},
      {"blend mode dropped unless blended", 0, 0, params([](DrawParams3D& p) { p.alpha_class = 1; }),
       {1, 0, 0, 0, 0, 0, 0, 0}},
      {"cull kind copied", 0, 0, params([](DrawParams3D& p) { p.cull = 2; }), {0, 0, 2, 0, 0, 0, 0, 0}},
      {"lambert never takes the pbr path", 0, 0, params([&](DrawParams3D& p) {
         // A surface shader, terrain and water are all set at once, and under this shading model
         // none of them may reach the keys.
         p.surface_shader.id = 5;
         p.terrain_layers = terrain;
         p.water_surface = water;
       }),
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"pbr per pixel", 1, 0, DrawParams3D{}, {0, 0, 0, 1, 0, 0, 0, 0}},
      {"pbr flat is not pbr", 1, 0, params([](DrawParams3D& p) { p.shading = 1; }), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"the sprite quad is never pbr", 1, 1, params([](DrawParams3D& p) { p.surface_shader.id = 5; }),
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a surface shader makes an unshaded draw pbr", 1, 0, params([](DrawParams3D& p) {
         // Shading 0 is unshaded and 1 is flat. A surface shader lifts only the unshaded draw onto
         // the PBR path; the flat draw in the next case stays off it.
         p.shading = 0;
         p.surface_shader.id = 5;
       }),
       {0, 0, 0, 1, 5, 1, 0, 0}},
      {"a flat draw ignores its surface shader", 1, 0, params([](DrawParams3D& p) {
         p.shading = 1;
         p.surface_shader.id = 5;
       }),
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"terrain", 1, 0, params([&](DrawParams3D& p) { p.terrain_layers = terrain; }),
       {0, 0, 0, 1, terrain_fragment_shader(), 0, 1, 0}},
      {"water wins over terrain", 1, 0, params([&](DrawParams3D& p) {
         // With both set only the water flag and the water shader id may appear, because a draw
         // has a single shader id.
         p.terrain_layers = terrain;
         p.water_surface = water;
       }),
       {0, 0, 0, 1, water_fragment_shader(), 0, 0, 1}},
      {"unshaded terrain is not terrain", 1, 0, params([&](DrawParams3D& p) {
         // Unlike a surface shader, terrain layers do not bring an unshaded draw onto the PBR
         // path.
         p.shading = 0;
         p.terrain_layers = terrain;
       }),
       {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FrameEnvironment3D env;
    env.shading_model = c.shading_model;
    const DrawPipelineKeys3D k = select_draw_pipeline_keys(env, c.params, c.kind);
    EXPECT_EQ(k.alpha_class, c.expect.alpha_class) << c.name;
    EXPECT_EQ(k.blend_mode, c.expect.blend_mode) << c.name;
    EXPECT_EQ(k.cull, c.expect.cull) << c.name;
    EXPECT_EQ(k.pbr, c.expect.pbr) << c.name;
    EXPECT_EQ(k.shader_id, c.expect.shader_id) << c.name;
    EXPECT_EQ(k.surface_shader, c.expect.surface_shader) << c.name;
    EXPECT_EQ(k.terrain, c.expect.terrain) << c.name;
    EXPECT_EQ(k.water, c.expect.water) << c.name;
  }
}

// The wet amount is response times wetness, at most 1. It scales the albedo by 1 - 0.5 * wet and
// pulls roughness towards 0.25 and specular towards 0.5, but never raises the first or lowers the
// second. The highlight then has sharpness 2 / r^4 - 2 and strength (sharpness + 2) / 8 *
// specular, with r at least 0.2. When the resulting specular is 0, both are 0.
TEST(WetSurfaceResponse3D, WetnessDarkensSmoothsAndShines) {
  struct Case {
    const char* name;
    float wet_response, wetness, specular, roughness;
    // Listed as albedo factor, specular strength, specular sharpness, wet amount.
    WetResponse3D expect;
  };
  // Roughness 0.25 at full wetness: sharpness 2 / 0.25^4 - 2 = 510,
  // strength (510 + 2) / 8 * 0.5 = 32.
  const Case cases[] = {
      {"fully wet", 1.0f, 1.0f, 0.0f, 0.8f, {0.5f, 32.0f, 510.0f, 1.0f}},
      {"dry", 0.0f, 1.0f, 0.0f, 0.8f, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"no rain", 1.0f, 0.0f, 0.0f, 0.8f, {1.0f, 0.0f, 0.0f, 0.0f}},
      // Half wet: roughness 0.5 -> 0.375, specular 0 -> 0.25.
      {"half wet", 1.0f, 0.5f, 0.0f, 0.5f, {0.75f, 2.0f / 0.019775390625f * 0.125f * 0.25f, 2.0f / 0.019775390625f - 2.0f, 0.5f}},
      {"dry specular keeps its roughness", 0.0f, 0.0f, 0.5f, 0.5f, {1.0f, 2.0f, 30.0f, 0.0f}},
      {"roughness floor of the highlight", 0.0f, 0.0f, 1.0f, 0.0f, {1.0f, (2.0f / 0.0016f) * 0.125f, 2.0f / 0.0016f - 2.0f, 0.0f}},
      // Roughness 0.1 is already under the 0.25 cap; the highlight's floor 0.2 holds.
      {"wet response clamped to 1", 4.0f, 1.0f, 0.9f, 0.1f, {0.5f, 2.0f / 0.0016f * 0.125f * 0.9f, 2.0f / 0.0016f - 2.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    DrawParams3D p;
    p.wet_response = c.wet_response;
    p.specular = c.specular;
    p.roughness = c.roughness;
    const WetResponse3D w = wet_surface_response(p, c.wetness);
    EXPECT_FLOAT_EQ(w.albedo_factor, c.expect.albedo_factor) << c.name;
    EXPECT_FLOAT_EQ(w.wet_amount, c.expect.wet_amount) << c.name;
    EXPECT_FLOAT_EQ(w.specular_sharpness, c.expect.specular_sharpness) << c.name;
    EXPECT_FLOAT_EQ(w.specular_strength, c.expect.specular_strength) << c.name;
  }
}

// The fix-up writes 1 at offset 108 of the first fragment block when the draw takes decals and 0
// when it does not. Blended, unshaded and sprite draws do not.
TEST(DrawRecordFixup3D, OnlyOpaqueShadedMeshesReceiveDecals) {
  struct Case {
    uint8_t kind, alpha_class;
    float unshaded;
    uint16_t surface_shader;
    float expect;
  };
  const uint16_t terrain = terrain_fragment_shader();
  // A project's shader gets 0 even on an opaque shaded mesh, while the built-in terrain shader
  // gets 1, so a nonzero shader id alone does not decide it.
  const uint16_t project = intern_shader_stem("project/painted.frag");
  const Case cases[] = {{0, 0, 0.0f, 0, 1.0f},       {0, 1, 0.0f, 0, 1.0f},      {0, 2, 0.0f, 0, 0.0f},
                        {0, 0, 1.0f, 0, 0.0f},       {1, 0, 0.0f, 0, 0.0f},      {0, 0, 0.0f, terrain, 1.0f},
                        {0, 2, 0.0f, terrain, 0.0f}, {0, 0, 0.0f, project, 0.0f}};
  for (const Case& c : cases) {
    DrawRecord3D r;
    r.kind = c.kind;
    r.alpha_class = c.alpha_class;
    r.surface_shader = c.surface_shader;
    // Offset 64 holds the unshaded flag that the fix-up reads, so it must be written before the
    // call.
    r.fragment0.set(64, c.unshaded);
    draw_record_fixup(r);
    EXPECT_EQ(r.fragment0.at(108), c.expect) << int(c.kind) << " " << int(c.alpha_class) << " " << c.unshaded << " "
                                             << shader_stem_by_id(c.surface_shader);
  }
}

TEST(SurfaceShaderRows3D, TimeViewportInverseModelAndParameters) {
  FrameEnvironment3D env;
  env.time = 3.5;
  env.viewport = {10.0f, 20.0f, 200.0f, 0.0f};
  env.origin = {1.0, 2.0, 3.0};
  Transform3D t;
  t.basis = Basis::from_scale({2.0, 4.0, 1.0});
  t.origin = {5.0, 2.0, 3.0};
  float params[16];
  // The values start at 1, so a parameter that was never written cannot pass as a correct 0.
  for (int i = 0; i < 16; ++i) params[i] = static_cast<float>(i + 1);
  UniformBlock3D<192> b;
  fill_surface_shader_rows(env, t, params, b);
  EXPECT_EQ(b.at(28), 3.5f);
  EXPECT_EQ(b.at(32), 10.0f);
  EXPECT_EQ(b.at(36), 20.0f);
  // The viewport's size is stored as its inverse. The height here is 0, and its inverse must come
  // out as 0, not infinity.
  EXPECT_EQ(b.at(40), 1.0f / 200.0f);
  EXPECT_EQ(b.at(44), 0.0f);
  EXPECT_EQ(b.at(48), 1.0f);
  // Relative origin (4, 0, 0) under scale (2, 4, 1): inverse rows (0.5, 0, 0, -2), (0, 0.25, 0, 0), (0, 0, 1, 0).
  const float rows[12] = {0.5f, 0, 0, -2.0f, 0, 0.25f, 0, 0, 0, 0, 1.0f, 0};
  // Three rows of four floats fill offsets 64 to 111, and the 16 parameters follow from 112. The
  // model's origin less the render origin is (4, 0, 0), and -4 / 2 gives the -2 in the first row.
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(b.at(64 + 4 * i), rows[i]) << i;
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(b.at(112 + 4 * i), static_cast<float>(i + 1));

  // A flattened node: identity rotation with the render origin as translation; no parameters for terrain and water.
  t.basis = Basis::from_scale({1.0, 0.0, 1.0});
  // A zero scale has no inverse, so the fallback must be written instead. The block still holds
  // the values of the first call, so this also checks that null parameters clear the old ones to
  // 0.
  fill_surface_shader_rows(env, t, nullptr, b);
  const float flat[12] = {1, 0, 0, 1.0f, 0, 1, 0, 2.0f, 0, 0, 1, 3.0f};
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(b.at(64 + 4 * i), flat[i]) << i;
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(b.at(112 + 4 * i), 0.0f);
}

DrawRecord3D record(uint8_t alpha_class, float depth, uint32_t submission) {
  DrawRecord3D r;
  r.alpha_class = alpha_class;
  r.view_depth = depth;
  r.submission_index = submission;
  return r;
}

TEST(SortDrawOrder3D, OrderOfTheDrawList) {
  struct Case {
    const char* name;
    std::vector<DrawRecord3D> draws;
    std::vector<uint32_t> order;
  };
  // Each expected order lists indices into draws, in the sequence they are to be drawn.
  std::vector<Case> cases;
  cases.push_back({"nearer opaque first", {record(0, 9.0f, 0), record(0, 2.0f, 1)}, {1, 0}});
  cases.push_back({"farther blended first", {record(2, 2.0f, 0), record(2, 9.0f, 1)}, {1, 0}});
  cases.push_back({"equal keys keep submission order", {record(0, 5.0f, 0), record(0, 5.0f, 1), record(2, 5.0f, 2),
                                                        record(2, 5.0f, 3)},
                   {0, 1, 2, 3}});
  cases.push_back({"opaque, alpha-test, then blended", {record(2, 1.0f, 0), record(1, 1.0f, 1), record(0, 1.0f, 2)},
                   {2, 1, 0}});
  {
    std::vector<DrawRecord3D> d = {record(2, 1.0f, 0), record(2, 50.0f, 1)};
    // By depth alone the draw at 50 would go first; the lower priority puts the near one ahead of
    // it.
    d[0].priority = -1;
    cases.push_back({"priority before depth for blended draws", d, {0, 1}});
  }
  {
    // Slot 0 goes before slot 1, and within slot 0 linear sampling goes before nearest. So draw 1
    // at depth 9 precedes draw 2 at depth 5, and draw 3, the closest of all at 0.5, comes only
    // third.
    std::vector<DrawRecord3D> d = {record(0, 1.0f, 0), record(0, 9.0f, 1), record(0, 5.0f, 2), record(0, 0.5f, 3)};
    d[0].cull = 1;
    d[1].state_slot = 0;
    d[2].state_slot = 0;
    d[2].nearest = 1;
    d[3].state_slot = 1;
    cases.push_back({"state before depth for opaque draws", d, {1, 2, 3, 0}});
  }
  {
    std::vector<DrawRecord3D> d = {record(0, 1.0f, 0), record(0, 9.0f, 1)};
    // Draw 0 is nearer, yet the draw with shader id 0 goes first: grouping by shader outranks
    // depth.
    d[0].surface_shader = 3;
    cases.push_back({"surface shader groups", d, {1, 0}});
  }
  {
    // Two blended draws at equal depth whose cull and state differ still
    // keep their submission order.
    std::vector<DrawRecord3D> d = {record(2, 4.0f, 0), record(2, 4.0f, 1)};
    d[0].cull = 2;
    d[0].state_slot = 5;
    cases.push_back({"blended ignores state", d, {0, 1}});
  }
  cases.push_back({"empty", {}, {}});
  for (const Case& c : cases) {
    // Starts with a leftover entry, so the sort has to replace the contents and not append. The
    // empty case must end up empty.
    std::vector<uint32_t> out = {99};
    sort_draw_order(c.draws, out);
    EXPECT_EQ(out, c.order) << c.name;
  }
}

TEST(SortDepth3D, PerspectiveByCentreOrthographicByNearestFace) {
  Transform3D camera;  // at the origin, looking down -Z
  // An AABB is given as minimum corner and size, so this wall spans z from -10 to -9 and has its
  // centre at -9.5.
  const AABB flat{{-50.0, -50.0, -10.0}, {100.0, 100.0, 1.0}};  // a wall parallel to the view plane
  const AABB small{{-0.1, -0.1, -9.3}, {0.2, 0.2, 0.2}};
  // The perspective depth is that of the centre, and the offset of 0.5 leaves it unchanged.
  EXPECT_DOUBLE_EQ(flat.sort_depth(camera, false, 0.5), 9.5);
  EXPECT_NEAR(small.sort_depth(camera, false, 0.5), 9.2, 1e-12);
  // The orthographic depth is that of the nearest face less the offset: 9 - 0.5 for the wall and
  // 9.1 - 0.5 for the small box. The wall now sorts as the nearer one, the reverse of the
  // perspective result.
  EXPECT_DOUBLE_EQ(flat.sort_depth(camera, true, 0.5), 8.5);
  EXPECT_NEAR(small.sort_depth(camera, true, 0.5), 8.6, 1e-12);

  // Looking along +X from x = 2: the nearest face is the box's minimum x.
  camera.basis = Basis::looking_at({1.0, 0.0, 0.0});
  camera.origin = {2.0, 0.0, 0.0};
  const AABB ahead{{10.0, -1.0, -1.0}, {4.0, 2.0, 2.0}};
  EXPECT_NEAR(ahead.sort_depth(camera, true, 0.0), 8.0, 1e-12);
  camera.basis = Basis::looking_at({-1.0, 0.0, 0.0});
  camera.origin = {20.0, 0.0, 0.0};
  // Seen from x = 20 the nearest face is the maximum, x = 14, so the depth is 6 - 1 = 5. The face
  // has to be chosen by the view direction.
  EXPECT_NEAR(ahead.sort_depth(camera, true, 1.0), 5.0, 1e-12);
}

TEST(AnyComponentPositive3D, TrueWhenSomeAxisIsAboveZero) {
  // Zero does not count as positive, and in the last check negative components do not cancel a
  // positive one.
  EXPECT_FALSE(any_component_positive(0.0f, -1.0f, 0.0f));
  EXPECT_TRUE(any_component_positive(0.0f, 0.0f, 0.001f));
  EXPECT_TRUE(any_component_positive(2.0f, -1.0f, -1.0f));
}

}  // namespace
}  // namespace game
