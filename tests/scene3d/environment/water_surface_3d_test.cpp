// WaterSurface3D: its scene keys with the first problem reported, and the
// tiles, draws and bounds it hands the renderer.
#include "scene3d/environment/water_surface_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/math/aabb.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Builds n copies of one valid wave as JSON array text. The comma is put before each element but
// the first, so n = 0 gives "[]" and n = 2 has a single comma. As the waves themselves are valid,
// only the count can make the parser refuse the result: 8 pass, 9 do not.
std::string waves_json(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    s += std::string(i ? "," : "") + R"({"direction": [1, 0], "wavelength": 4, "amplitude": 0.1})";
  }
  return s + "]";
}

TEST(WaterSurfaceKeys, FirstProblemIsReported) {
  struct Case {
    // A null or missing string is not used in the rows: an accepted row has empty code, key and
    // detail, and the loop relies on that. The keys are a std::string because two rows join
    // literals with waves_json().
    std::string keys;
    // Passed on as the shading model argument. With 0 the parser stops at "type" before it looks
    // at any key, so the row with a bad size and bad waves still reports needs_pbr.
    int model;
    const char* code;  // empty: accepted
    const char* key;
    const char* detail;  // checked when not empty
  };
  // Limits are mostly probed from one or both sides: a size of 65536 passes and 65537 fails, a
  // tilt of 0.00005 passes and 0.0001 fails. Zero is a valid wave_height but not a valid
  // wave_length. The choppiness row also holds a broken wave, yet the conflict is what comes back,
  // so that check must stay ahead of the one on the entries.
  const Case cases[] = {
      {R"({})", 0, "scene3d.water.needs_pbr", "type", ""},
      {R"({"size": [0, 0], "waves": 3})", 0, "scene3d.water.needs_pbr", "type", ""},
      {R"({"rotation": [0, 45, 0]})", 1, "", "", ""},
      {R"({"rotation": [0.00005, 90, 0]})", 1, "", "", ""},
      {R"({"rotation": [0.0001, 0, 0]})", 1, "scene3d.water.rotation.invalid", "rotation",
       "a WaterSurface3D is level (its waves rise along +Y): it turns about Y only, got [0.0001,0,0]"},
      {R"({"rotation": [0, 0, 5]})", 1, "scene3d.water.rotation.invalid", "rotation", ""},
      {R"({"rotation": [5, 0, 0]})", 1, "scene3d.water.rotation.invalid", "rotation", ""},
      {R"({"size": [0, 10]})", 1, "scene3d.water.size.invalid", "size",
       "a WaterSurface3D's 'size' must be [x, z] metres, each in (0, 65536], got [0,10]"},
      {R"({"size": [65536, 1]})", 1, "", "", ""},
      {R"({"size": [65537, 1]})", 1, "scene3d.water.size.invalid", "size", ""},
      {R"({"size": "big"})", 1, "scene3d.water.size.invalid", "size", ""},
      {R"({"vertex_spacing": 0})", 1, "scene3d.water.vertex_spacing.invalid", "vertex_spacing",
       "a WaterSurface3D's 'vertex_spacing' must be a number in (0, 64], got 0"},
      {R"({"vertex_spacing": 64})", 1, "", "", ""},
      {R"({"wave_length": 0})", 1, "scene3d.water.wave_length.invalid", "wave_length",
       "a WaterSurface3D's 'wave_length' must be a number in (0, 4096], got 0"},
      {R"({"wave_height": 0})", 1, "", "", ""},
      {R"({"wave_height": 65})", 1, "scene3d.water.wave_height.invalid", "wave_height",
       "a WaterSurface3D's 'wave_height' must be a number in [0, 64], got 65"},
      {R"({"wave_direction": [0, 0]})", 1, "scene3d.water.wave_direction.invalid", "wave_direction",
       "a WaterSurface3D's 'wave_direction' must be [x, z] on the ground plane, not [0, 0], got [0,0]"},
      {R"({"choppiness": 0.5, "waves": [{"bad": 1}]})", 1, "scene3d.water.waves.conflict", "waves", ""},
      {R"({"waves": []})", 1, "scene3d.water.waves.invalid", "waves",
       "'waves' must be an array of 1 to 8 waves, got []"},
      {R"({"waves": {}})", 1, "scene3d.water.waves.invalid", "waves", ""},
      {R"({"waves": )" + waves_json(9) + "}", 1, "scene3d.water.waves.invalid", "waves", ""},
      {R"({"waves": )" + waves_json(8) + "}", 1, "", "", ""},
      {R"({"waves": [3]})", 1, "scene3d.water.waves.invalid", "waves[0]", "'waves[0]' must be an object, got 3"},
      {R"({"waves": [{"direction": [1, 0], "wavelength": 4}]})", 1, "scene3d.water.waves.invalid", "waves[0]",
       "'waves[0]' needs direction, wavelength and amplitude, got {\"direction\":[1,0],\"wavelength\":4}"},
      // An unknown key is reported before the missing ones.
      {R"({"waves": [{"speed": 2}]})", 1, "scene3d.water.waves.invalid", "waves[0].speed", ""},
      {R"({"waves": [{"direction": [1, 0], "wavelength": 0.005, "amplitude": 0.1}]})", 1,
       "scene3d.water.waves.invalid", "waves[0].wavelength",
       "'waves[0].wavelength' must be a number in [0.01, 4096] m, got 0.005"},
      {R"({"waves": [{"direction": [1, 0], "wavelength": 4, "amplitude": 0.1, "steepness": 2}]})", 1,
       "scene3d.water.waves.invalid", "waves[0].steepness", "'waves[0].steepness' must be a number in [0, 1], got 2"},
      {R"({"waves": [{"direction": [1, 0], "wavelength": 4, "amplitude": 0.1},
                     {"direction": [0, 0], "wavelength": 4, "amplitude": 0.1}]})",
       1, "scene3d.water.waves[1].direction.invalid", "waves[1].direction",
       "a WaterSurface3D's 'waves[1].direction' must be [x, z] on the ground plane, not [0, 0], got [0,0]"},
      {R"({"ripple_normal_texture": ""})", 1, "scene3d.water.ripple_normal_texture.invalid", "ripple_normal_texture",
       "'ripple_normal_texture' must be a project-relative PNG path, got \"\""},
      {R"({"ripple_normal_texture": 4})", 1, "scene3d.water.ripple_normal_texture.invalid", "ripple_normal_texture",
       ""},
      {R"({"flow": [0.6]})", 1, "scene3d.water.flow.invalid", "flow",
       "a WaterSurface3D's 'flow' must be [x, z] m/s, got [0.6]"},
      {R"({"foam_color": [1, 1, 1, 2]})", 1, "scene3d.water.foam_color.invalid", "foam_color",
       "a WaterSurface3D's 'foam_color' must be an sRGB colour [r, g, b, a], got [1,1,1,2]"},
      {R"({"absorption_distance": 0})", 1, "scene3d.water.absorption_distance.invalid", "absorption_distance", ""},
      {R"({"shore_foam": 16})", 1, "", "", ""},
      {R"({"ripple_scale": 0})", 1, "scene3d.water.ripple_scale.invalid", "ripple_scale", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Fresh settings and a fresh diagnostic for each row, so a code left by one refusal cannot
    // satisfy or spoil the next.
    WaterSurfaceSettings s;
    Scene3DDiag d;
    const bool ok = parse_water_surface(Json::parse(c.keys), s, d, c.model);
    EXPECT_EQ(ok, std::string(c.code).empty());
    // For an accepted row this compares with "", so success must also leave the diagnostic's code
    // and key empty.
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.key, c.key);
    if (*c.detail != 0) {
      EXPECT_EQ(d.detail, c.detail);
    }
    // Each refusal has to carry a fix text, including in the rows whose detail is not compared.
    // The wording itself is left open.
    if (!ok) {
      EXPECT_FALSE(d.fix.empty());
    }
  }
}

TEST(WaterSurfaceKeys, ValuesAreStoredAndTheRecordResetFirst) {
  WaterSurfaceSettings s;
  // Leftovers from an earlier use of the record. The first JSON below has no "waves", so this
  // entry can only disappear if the parser resets the settings before it reads keys.
  s.waves.push_back({});
  s.ripple_normal_texture = "old.png";
  Scene3DDiag d;
  ASSERT_TRUE(parse_water_surface(Json::parse(R"({"size": [12, 8], "wave_direction": [3, 4], "wave_height": 1,
      "flow": [0.6, 0], "ripple_normal_texture": "water/n.png", "scattering_color": [0, 0.1, 0.2, 1],
      "roughness": 0.05})"),
                                  s, d, 1))
      << d.detail;
  EXPECT_EQ(s.size.x, 12.0f);
  // The settings keep ground-plane pairs in a 2D vector: its y holds the z value of the JSON
  // array.
  EXPECT_EQ(s.size.y, 8.0f);
  EXPECT_TRUE(s.wave_direction_set);
  // The direction is stored with unit length: [3, 4] has length 5, which gives 0.6 and 0.8.
  EXPECT_FLOAT_EQ(s.wave_direction.x, 0.6f);
  EXPECT_FLOAT_EQ(s.wave_direction.y, 0.8f);
  EXPECT_EQ(s.wave_height, 1.0f);
  EXPECT_EQ(s.flow.x, 0.6f);
  EXPECT_EQ(s.ripple_normal_texture, "water/n.png");
  EXPECT_EQ(s.scattering_color.b, 0.2f);
  EXPECT_EQ(s.roughness, 0.05f);
  EXPECT_TRUE(s.waves.empty());

  // A wave's optional keys keep their presets.
  ASSERT_TRUE(parse_water_surface(
      Json::parse(R"({"waves": [{"direction": [0, 1], "wavelength": 4, "amplitude": 0.2}]})"), s, d, 1));
  ASSERT_EQ(s.waves.size(), 1u);
  EXPECT_EQ(s.waves[0].steepness, 0.5f);
  EXPECT_EQ(s.waves[0].phase, 0.0f);
  EXPECT_EQ(s.waves[0].direction[1], 1.0f);
  // The second parse reuses the same record without this key, so the "water/n.png" stored above
  // must be gone, not kept. The same goes for the wave_direction_set flag, which tells a direction
  // given in the keys from a preset one.
  EXPECT_TRUE(s.ripple_normal_texture.empty());
  EXPECT_FALSE(s.wave_direction_set);
}

// Gives each test a recording renderer and a tree whose current camera is already in place, so a
// test only adds its surface and renders.
class WaterSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer.available_3d = true;
    static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  }
  // Settings go in before the node enters the tree. The tree then owns the node, and the returned
  // pointer is valid until remove_child() hands that ownership back and the result is dropped.
  WaterSurface3D* add(const WaterSurfaceSettings& s) {
    auto node = std::make_unique<WaterSurface3D>("pond");
    node->set_settings(s, nullptr);
    return static_cast<WaterSurface3D*>(tree.root()->add_child(std::move(node)));
  }
  testkit::RecordingRenderer renderer;  // outlives the tree: nodes free their meshes through it
  // Has to stay declared after the renderer: members are destroyed in reverse order of
  // declaration.
  SceneTree tree;
};

TEST_F(WaterSurfaceTest, TilesAndDrawsFollowTheGrid) {
  struct Case {
    float height;
    Vec2 size;
    float spacing;
    int cells;
    size_t draws;
  };
  // A spacing of 0 lets the surface choose its own grid, and the same 10 m square gets 16 cells a
  // side when calm but 84 with waves 1 m high. In the last row 200 / 0.1 would be 2000 cells,
  // which is held to 1024. The draws fit tiles of 64 cells: 84 cells need 2 x 2 tiles and 1024
  // need 16 x 16 = 256.
  const Case cases[] = {
      {0.0f, {10, 10}, 0.0f, 16, 1},
      {1.0f, {10, 10}, 0.0f, 84, 4},
      {0.0f, {200, 200}, 0.1f, 1024, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    WaterSurfaceSettings s;
    s.wave_height = c.height;
    s.size = c.size;
    s.vertex_spacing = c.spacing;
    // The renderer is shared by all rows and keeps its recorded draws, so they are emptied for the
    // count below to cover this surface alone.
    renderer.mesh_draws_3d.clear();
    WaterSurface3D* w = add(s);
    tree.render(renderer);
    EXPECT_EQ(w->grid().cells_x, c.cells);
    ASSERT_EQ(renderer.mesh_draws_3d.size(), c.draws);
    EXPECT_EQ(w->draws_last_frame(), c.draws);
    const uint64_t id = w->node_id();
    ASSERT_NE(id, 0u);
    for (size_t k = 0; k < c.draws; ++k) {
      const auto& d = renderer.mesh_draws_3d[k];
      // The node id is scaled by 256 and the tile index added, so ids of different nodes do not
      // overlap as long as a surface has at most 256 tiles. Node 5, for example, owns 1280 to
      // 1535, and the largest row uses that span fully.
      EXPECT_EQ(d.key, id * 256 + k);
      // Compares addresses: all tiles point at the one state held by the node, not at copies, so
      // the node must stay alive while these draws are read.
      EXPECT_EQ(d.params.water_surface, &w->state());
    }
    const auto& first = renderer.mesh_draws_3d[0].params;
    EXPECT_EQ(first.roughness, 0.03f);
    // The culling box grows by the larger of the two movements.
    const Vec2 e = water_wave_extent(build_water_waves(s, {1, 0}));
    EXPECT_EQ(first.bounds_margin, std::max(e.x, e.y));
    if (c.height > 0) {
      EXPECT_GT(first.bounds_margin, 1.0f);
    }
    // The returned owner is dropped at once, which destroys the node. Without this the next row's
    // frame would hold this surface's draws too, and w must not be used after it.
    tree.root()->remove_child(w);
  }
}

// A surface without a node id draws every tile with draw id 0.
TEST_F(WaterSurfaceTest, ANodeWithoutAnIdDrawsWithIdZero) {
  WaterSurfaceSettings s;
  s.wave_height = 1.0f;
  s.size = {10, 10};
  // Lives on the stack and never joins the tree, which is why its id is 0 and render_3d() is
  // called directly. As a local it is destroyed before the fixture's renderer.
  WaterSurface3D loose("loose");
  loose.set_settings(s, nullptr);
  ASSERT_EQ(loose.node_id(), 0u);
  renderer.mesh_draws_3d.clear();
  loose.render_3d(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 4u);
  // The usual formula with id 0 would give 0, 1, 2 and 3 for the four tiles. Here they must all be
  // 0 instead.
  for (const auto& d : renderer.mesh_draws_3d) EXPECT_EQ(d.key, 0u);
}

// The recording renderer numbers meshes from 1 upwards, so the id lists show both how often and in
// what order meshes were made and freed.
TEST_F(WaterSurfaceTest, MeshesAreBuiltOnceAndRebuiltOnlyWhenAsked) {
  WaterSurfaceSettings s;
  WaterSurface3D* w = add(s);
  w->set_position({4, 1, -2});
  tree.render(renderer);
  tree.render(renderer);
  EXPECT_EQ(renderer.created_meshes, (std::vector<int>{1}));
  // The world placement is written before the draws.
  EXPECT_EQ(w->state().world_corner, (Vec3d{-1, 1, -7}));
  EXPECT_EQ(w->state().world_edge_x, (Vec3d{10, 0, 0}));
  EXPECT_EQ(w->state().world_edge_z, (Vec3d{0, 0, 10}));

  // Two new records before a frame: one rebuild, from the second.
  WaterSurfaceSettings big;
  big.size = {40, 10};
  w->set_settings(s, nullptr);
  w->set_settings(big, nullptr);
  EXPECT_TRUE(renderer.destroyed_meshes.empty());  // the old meshes stay until the next draw
  renderer.mesh_draws_3d.clear();
  tree.render(renderer);
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{1}));
  // A next id of 2 shows that the first of the two records was never built.
  EXPECT_EQ(renderer.created_meshes, (std::vector<int>{1, 2}));
  // The longer side gets the 16 cells, 40 / 16 = 2.5 m each, and the shorter one 10 / 2.5 = 4, so
  // cells stay square.
  EXPECT_EQ(w->grid().cells_x, 16);
  EXPECT_EQ(w->grid().cells_z, 4);

  // Leaving the tree frees the meshes; back in, it builds new ones.
  std::unique_ptr<Node> out = tree.root()->remove_child(w);
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{1, 2}));
  tree.root()->add_child(std::move(out));
  renderer.mesh_draws_3d.clear();
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 1u);
  EXPECT_EQ(renderer.mesh_draws_3d[0].mesh, 3u);
}

TEST_F(WaterSurfaceTest, ARendererWithoutMeshesIsNotAskedAgainUntilNewSettings) {
  renderer.refuse_meshes = true;
  WaterSurface3D* w = add(WaterSurfaceSettings{});
  tree.render(renderer);
  tree.render(renderer);
  EXPECT_TRUE(w->mesh_ids().empty());
  EXPECT_TRUE(renderer.mesh_draws_3d.empty());
  renderer.refuse_meshes = false;
  tree.render(renderer);
  // Lifting the refusal is not enough: the surface remembers that it was turned down and does not
  // ask again each frame.
  EXPECT_TRUE(renderer.created_meshes.empty());
  // The values are the same presets as before, so it is the call itself, not a changed value, that
  // allows a new attempt.
  w->set_settings(WaterSurfaceSettings{}, nullptr);
  tree.render(renderer);
  EXPECT_EQ(renderer.created_meshes, (std::vector<int>{1}));
  EXPECT_EQ(renderer.mesh_draws_3d.size(), 1u);
}

// Nothing is rendered in this test: the bounds have to follow from the settings and the transform
// alone, before any mesh exists.
TEST_F(WaterSurfaceTest, BoundsGrowByWhatTheWavesMove) {
  WaterSurfaceSettings calm;
  calm.size = {12, 8};
  WaterSurface3D* w = add(calm);
  // A quarter turn about Y swaps the ground sides, so the 12 x 8 surface measures 8 along world x
  // and 12 along world z.
  w->set_rotation_degrees({0, 90, 0});
  w->set_position({0, 2, 0});
  AABB box;
  ASSERT_TRUE(w->get_world_aabb(nullptr, box));
  // A calm surface is flat, turned with the node.
  EXPECT_NEAR(box.size.x, 8.0, 1e-6);
  EXPECT_EQ(box.size.y, 0.0);
  EXPECT_NEAR(box.size.z, 12.0, 1e-6);
  EXPECT_NEAR(box.position.y, 2.0, 1e-9);

  WaterSurfaceSettings wavy = calm;
  WaterWave a;
  a.amplitude = 0.3f;
  WaterWave b;
  b.amplitude = 0.2f;
  b.wavelength = 3.0f;
  wavy.waves = {a, b};
  w->set_settings(wavy, nullptr);
  ASSERT_TRUE(w->get_world_aabb(nullptr, box));
  // The amplitudes add up as if both waves peaked together: 0.3 + 0.2 = 0.5 below the node's
  // height of 2, and twice that as the full height of the box.
  EXPECT_NEAR(box.position.y, 1.5, 1e-6);
  EXPECT_NEAR(box.size.y, 1.0, 1e-6);
  // The sideways movement can go either way, so it widens the box by h at both ends.
  const double h = water_wave_extent(wavy.waves).x;
  EXPECT_NEAR(box.size.x, 8.0 + 2 * h, 1e-5);
}

}  // namespace
}  // namespace game
