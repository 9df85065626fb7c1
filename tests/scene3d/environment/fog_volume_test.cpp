// FogVolume: its three keys with the first problem reported, and what it
// hands the renderer and the picking box.
#include "scene3d/environment/fog_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Rotations in this test are given in radians, so kPi / 2 below is a quarter turn.
constexpr double kPi = 3.14159265358979323846;

// The settings start out dirty, so the reader has to write its defaults rather than leave fields
// alone: density goes in as 5 and must come back as 1. The transform is the exception and must
// survive. "name" and "position" are in the JSON as well, so keys outside size, shape and material
// do not fail the parse at this level, whereas a strange key inside "material" does.
TEST(FogVolumeKeys, NoKeysGiveTheDefaultBox) {
  FogVolumeSettings s;
  s.density = 5.0f;
  s.transform.origin = {1, 2, 3};  // not the reader's
  Scene3DDiag d;
  ASSERT_TRUE(parse_fog_volume(Json::parse(R"({"name": "Fog", "position": [1, 2, 3]})"), s, d));
  EXPECT_EQ(s.size, (Vec3d{2, 2, 2}));
  EXPECT_EQ(s.shape, kFogVolumeBox);
  EXPECT_EQ(s.density, 1.0f);
  EXPECT_EQ(s.albedo, (Color{1, 1, 1, 1}));
  EXPECT_EQ(s.emission, (Color{0, 0, 0, 1}));
  EXPECT_EQ(s.height_falloff, 0.0f);
  EXPECT_EQ(s.edge_fade, 0.1f);
  EXPECT_EQ(s.transform.origin, (Vec3d{1, 2, 3}));
}

// Where a row has more than one thing to report, it pins which one wins, because the reader fills
// a single Scene3DDiag and not a list. Each row gets fresh settings and a fresh diag, so nothing
// carries over from the row before.
TEST(FogVolumeKeys, FirstProblemIsReported) {
  struct Case {
    const char* keys;
    const char* code;  // empty: accepted
    const char* key;
    const char* detail;
  };
  // Rows with two candidates fix the order of checks. A density of "x" beside the unknown "color"
  // reports material.color, and a short albedo beside an edge_fade of -1 reports material.albedo.
  // The number rows probe the ranges: 1025 is just past the height_falloff limit of 1024, while a
  // density of -2 is accepted because that range reaches below zero.
  const Case cases[] = {
      {R"({"size": [4, 0, 4]})", "scene3d.fog_volume.size.invalid", "size",
       "a FogVolume's 'size' must be [x, y, z] metres, each > 0, got [4,0,4]"},
      {R"({"size": [4, 2]})", "scene3d.fog_volume.size.invalid", "size",
       "a FogVolume's 'size' must be [x, y, z] metres, each > 0, got [4,2]"},
      {R"({"shape": "sphere"})", "scene3d.fog_volume.shape.invalid", "shape",
       "a FogVolume's 'shape' must be \"ellipsoid\", \"cone\", \"cylinder\", \"box\" or \"world\", got \"sphere\""},
      // Names are compared exactly.
      {R"({"shape": "Box"})", "scene3d.fog_volume.shape.invalid", "shape",
       "a FogVolume's 'shape' must be \"ellipsoid\", \"cone\", \"cylinder\", \"box\" or \"world\", got \"Box\""},
      {R"({"shape": "world", "size": [1, 1, 1]})", "", "", ""},
      {R"({"material": {"density": -2}})", "", "", ""},
      {R"({"material": []})", "scene3d.fog_volume.material.invalid", "material",
       "a FogVolume's 'material' must be an object (godot FogMaterial), got []"},
      // The key list is checked before any value.
      {R"({"material": {"density": "x", "color": [1, 1, 1, 1]}})", "scene3d.fog_volume.unknown_key",
       "material.color", "'material.color' is not a FogMaterial key"},
      // Of two unknown keys the one that sorts first.
      {R"({"material": {"zz": 1, "aa": 2}})", "scene3d.fog_volume.unknown_key", "material.aa",
       "'material.aa' is not a FogMaterial key"},
      {R"({"material": {"density": 2000}})", "scene3d.fog_volume.material.invalid", "material.density",
       "'material.density' must be a number in [-1024, 1024] (1 / m), got 2000"},
      {R"({"material": {"emission": [1, 0, 0, 2]}})", "scene3d.fog_volume.material.invalid", "material.emission",
       "'material.emission' must be [r, g, b, a] (sRGB), got [1,0,0,2]"},
      {R"({"material": {"albedo": [1, 1], "edge_fade": -1}})", "scene3d.fog_volume.material.invalid",
       "material.albedo", "'material.albedo' must be [r, g, b, a] (sRGB), got [1,1]"},
      {R"({"material": {"height_falloff": 1025}})", "scene3d.fog_volume.material.invalid", "material.height_falloff",
       "'material.height_falloff' must be a number in [0, 1024], got 1025"},
  };
  for (const Case& c : cases) {
    FogVolumeSettings s;
    Scene3DDiag d;
    const bool ok = parse_fog_volume(Json::parse(c.keys), s, d);
    // An empty code string starts with the terminator, so this comparison yields the expected
    // return value: true for accepted rows, false for the rest.
    EXPECT_EQ(ok, *c.code == '\0') << c.keys;
    // These three comparisons run for accepted rows too, where they require the diag to be left
    // empty.
    EXPECT_EQ(d.code, c.code) << c.keys;
    EXPECT_EQ(d.key, c.key) << c.keys;
    EXPECT_EQ(d.detail, c.detail) << c.keys;
  }
  FogVolumeSettings s;
  Scene3DDiag d;
  EXPECT_FALSE(parse_fog_volume(Json::parse(R"({"material": {"color": 1}})"), s, d));
  EXPECT_EQ(d.fix, "use one of: density, albedo, emission, height_falloff, edge_fade");
  // Size may also be written as an object with x, y and z. The three lengths differ, so a swapped
  // axis would show. An emission red of 2 passes here, while the table above refuses a fourth
  // component of 2. The same s and d went through the failed parse just before, which must not
  // disturb this one.
  ASSERT_TRUE(parse_fog_volume(Json::parse(R"({"size": {"x": 4, "y": 2, "z": 6}, "shape": "ellipsoid", "material":
      {"density": -2, "albedo": [0.5, 0.6, 0.7, 1], "emission": [2, 0, 0, 1], "height_falloff": 0.5,
       "edge_fade": 3}})"),
                               s, d));
  EXPECT_EQ(s.size, (Vec3d{4, 2, 6}));
  EXPECT_EQ(s.shape, kFogVolumeEllipsoid);
  EXPECT_EQ(s.density, -2.0f);
  EXPECT_EQ(s.albedo, (Color{0.5f, 0.6f, 0.7f, 1}));
  EXPECT_EQ(s.emission, (Color{2, 0, 0, 1}));
  EXPECT_EQ(s.height_falloff, 0.5f);
  EXPECT_EQ(s.edge_fade, 3.0f);
}

// The record must carry the global transform: the parent at y = 10 and the fog at local x = 1 give
// {1, 10, 0}, where the local position alone would give {1, 0, 0}.
TEST(FogVolumeNode, HandsOneRecordAFrameWithItsGlobalTransform) {
  SceneTree tree;
  testkit::RecordingRenderer renderer;
  renderer.available_3d = true;
  // The tree takes ownership of the node through the unique_ptr, and the returned pointer is only
  // borrowed. The downcast is valid because the node was created as that type in the same
  // expression.
  static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  auto* parent = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("room")));
  parent->set_position({0, 10, 0});
  auto* fog = static_cast<FogVolume*>(parent->add_child(std::make_unique<FogVolume>("mist")));
  FogVolumeSettings s;
  s.size = {4, 1, 4};
  s.density = -0.5f;
  s.edge_fade = 2.0f;
  fog->apply_settings(s);
  // Set after apply_settings, since the settings carry a transform of their own; in this order the
  // expected position does not depend on what the call does with it.
  fog->set_position({1, 0, 0});
  tree.render(renderer);
  tree.render(renderer);
  // The renderer keeps records across frames, so two renders with one volume must leave exactly
  // two. The checks below then read the second frame's record.
  ASSERT_EQ(renderer.fog_volumes.size(), 2u);
  const FogVolumeRecord3D& r = renderer.fog_volumes.back();
  EXPECT_EQ(r.transform.origin, (Vec3d{1, 10, 0}));
  EXPECT_EQ(r.size, (Vec3d{4, 1, 4}));
  EXPECT_EQ(r.shape, kFogVolumeBox);
  EXPECT_EQ(r.density, -0.5f);
  EXPECT_EQ(r.edge_fade, 2.0f);
}

TEST(FogVolumeNode, WorldBoxIsTheRotatedBoxAndNoneForTheWorld) {
  FogVolume fog("mist");
  fog.shape = kFogVolumeEllipsoid;
  fog.size = {2, 4, 6};
  // The half extents are 1, 2 and 3. After a quarter turn about Y the x half extent is |cos| * 1 +
  // |sin| * 3 = 3, so the box is 6 wide, and z becomes 2 in the same way. The cosine of kPi / 2 is
  // not exactly zero in doubles, hence the small tolerance in the checks.
  fog.set_rotation({0, kPi / 2, 0});
  AABB box;
  ASSERT_TRUE(fog.get_world_aabb(nullptr, box));
  // The 2 x 4 x 6 box turned a quarter about Y: x and z swap.
  EXPECT_NEAR(box.size.x, 6.0, 1e-9);
  EXPECT_NEAR(box.size.y, 4.0, 1e-9);
  EXPECT_NEAR(box.size.z, 2.0, 1e-9);
  // Only the shape changes here. The size is still 2 x 4 x 6, so the false result comes from the
  // world shape having no bounds, not from an empty box.
  fog.shape = kFogVolumeWorld;
  EXPECT_FALSE(fog.get_world_aabb(nullptr, box));
}

}  // namespace
}  // namespace game
