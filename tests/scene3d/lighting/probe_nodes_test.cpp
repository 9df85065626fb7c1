// ProbeGI and ReflectionProbe: their scene keys with the first problem
// reported, and what they hand the renderer and the picking box.
#include "scene3d/lighting/probe_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "renderer/render3d/probes/probe_grid_3d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using Json = nlohmann::json;

// For the eighth turns below. The nodes' set_rotation takes radians, unlike set_rotation_degrees.
constexpr double kPi = 3.14159265358979323846;
// The advice given for a bad 'size', compared whole, so a change to the parser's wording has to be
// made here too.
const char* kSizeFix =
    "the box the probes fill, centred on the node (godot VoxelGI.size, default [20, 20, 20]); e.g. \"size\": [40, 12, "
    "40]";

TEST(ProbeGIKeys, NoKeysGiveTheDefaultGrid) {
  ProbeGIRecord3D r;
  r.spacing = 7.0f;  // the reader starts from the defaults
  Scene3DDiag d;
  ASSERT_TRUE(parse_probe_gi(Json::object(), r, d)) << d.detail;
  EXPECT_EQ(r.size, (Vec3d{20, 20, 20}));
  EXPECT_EQ(r.spacing, 2.0f);
  EXPECT_EQ(r.bounces, 2);
  EXPECT_EQ(r.bias, 0.3f);
  EXPECT_EQ(r.energy, 1.0f);
  EXPECT_EQ(r.bounce_indirect_energy, 1.0f);
  EXPECT_EQ(r.transform, Transform3D{});
  ProbeGrid3D grid;
  ASSERT_TRUE(ProbeGrid3D::layout(r, grid, nullptr));
  // Each axis has round(20 / 2) + 1 = 11 probes, as both ends of the box get one, and 11 x 11 x 11
  // = 1331.
  EXPECT_EQ(grid.total, 1331);
}

// Limits are inclusive: spacing 0.05 and 64 pass, as do 1 and 4 bounces. The type counts as well
// as the value, so bounces of 2.0 is refused though it equals a whole number.
TEST(ProbeGIKeys, FirstProblemIsReported) {
  struct Case {
    const char* keys;
    const char* code;  // empty: accepted
    const char* detail;
  };
  // The row with spacing 0.05 also shrinks the box to 0.5, which gives 11 probes per axis. In the
  // default box of 20 the same spacing would make 401 per axis and fail on the probe count
  // instead. The last row is that failure: 100 / 0.5 + 1 = 201 per axis, and 201 cubed is 8120601.
  const Case cases[] = {
      {R"({"size": [40, 12, 40]})", "", ""},
      {R"({"size": [0, 12, 40]})", "scene3d.probe_gi.size.invalid",
       "a ProbeGI's 'size' must be [x, y, z] metres, each > 0, got [0,12,40]"},
      {R"({"size": [40, 12]})", "scene3d.probe_gi.size.invalid",
       "a ProbeGI's 'size' must be [x, y, z] metres, each > 0, got [40,12]"},
      {R"({"size": "big"})", "scene3d.probe_gi.size.invalid",
       "a ProbeGI's 'size' must be [x, y, z] metres, each > 0, got \"big\""},
      {R"({"spacing": 0.04})", "scene3d.probe_gi.spacing.invalid",
       "a ProbeGI's 'spacing' must be a number in [0.05, 64], got 0.04"},
      {R"({"spacing": 0.05, "size": [0.5, 0.5, 0.5]})", "", ""},
      {R"({"spacing": 64})", "", ""},
      {R"({"bounces": 2.0})", "scene3d.probe_gi.bounces.invalid",
       "a ProbeGI's 'bounces' must be an integer in [1, 4], got 2.0"},
      {R"({"bounces": 5})", "scene3d.probe_gi.bounces.invalid",
       "a ProbeGI's 'bounces' must be an integer in [1, 4], got 5"},
      {R"({"bounces": 1})", "", ""},
      {R"({"bounces": 4})", "", ""},
      {R"({"bias": 2.5, "energy": -1})", "scene3d.probe_gi.energy.invalid",
       "a ProbeGI's 'energy' must be a number in [0, 16], got -1"},
      {R"({"bounce_indirect_energy": 4.5})", "scene3d.probe_gi.bounce_indirect_energy.invalid",
       "a ProbeGI's 'bounce_indirect_energy' must be a number in [0, 4], got 4.5"},
      {R"({"size": [100, 100, 100], "spacing": 0.5})", "scene3d.probe_gi.spacing.invalid",
       "a ProbeGI's grid is too large: size / spacing makes 8120601 probes, more than 8192"},
  };
  for (const Case& c : cases) {
    ProbeGIRecord3D r;
    Scene3DDiag d;
    const bool ok = parse_probe_gi(Json::parse(c.keys), r, d);
    EXPECT_EQ(ok, *c.code == '\0') << c.keys;
    // No row is skipped here. An accepted row expects an empty code and detail, so a success must
    // leave the diagnostic untouched.
    EXPECT_EQ(d.code, c.code) << c.keys;
    EXPECT_EQ(d.detail, c.detail) << c.keys;
  }
  ProbeGIRecord3D r;
  Scene3DDiag d;
  // The table has no column for the key or the advice, so one bad value and one oversized grid are
  // parsed again to check both.
  EXPECT_FALSE(parse_probe_gi(Json::parse(R"({"size": [0, 1, 1]})"), r, d));
  EXPECT_EQ(d.key, "size");
  EXPECT_EQ(d.fix, kSizeFix);
  EXPECT_FALSE(parse_probe_gi(Json::parse(R"({"size": [100, 100, 100], "spacing": 0.5})"), r, d));
  // The grid's size depends on two keys, but the problem is filed under 'spacing'. The advice
  // names both ways out.
  EXPECT_EQ(d.key, "spacing");
  EXPECT_EQ(d.fix,
            "raise 'spacing' or shrink 'size' (the count per axis is round(size / spacing) + 1; at most 8192 probes)");
}

TEST(ReflectionProbeKeys, FirstProblemIsReported) {
  struct Case {
    const char* keys;
    const char* code;  // empty: accepted
    const char* detail;
  };
  // The offset is measured against half the box on each axis. In the default box an x of 10 is
  // still inside and 10.5 is not; in a box of 4 the half is 2, so 3 is refused. When size and
  // offset are both bad, size is reported, since the offset cannot be judged without it.
  const Case cases[] = {
      {R"({})", "", ""},
      {R"({"origin_offset": [10, 0, 0]})", "", ""},
      {R"({"origin_offset": [10.5, 0, 0]})", "scene3d.reflection_probe.origin_offset.invalid",
       "a ReflectionProbe's 'origin_offset' must be [x, y, z] metres inside the box (|offset| <= size / 2 per axis), "
       "got [10.5,0,0]"},
      // Compared with the size read just before it.
      {R"({"size": [4, 4, 4], "origin_offset": [3, 0, 0]})", "scene3d.reflection_probe.origin_offset.invalid",
       "a ReflectionProbe's 'origin_offset' must be [x, y, z] metres inside the box (|offset| <= size / 2 per axis), "
       "got [3,0,0]"},
      {R"({"size": [4, -4, 4], "origin_offset": "x"})", "scene3d.reflection_probe.size.invalid",
       "a ReflectionProbe's 'size' must be [x, y, z] metres, each > 0, got [4,-4,4]"},
      {R"({"box_projection": 1})", "scene3d.reflection_probe.box_projection.invalid",
       "a ReflectionProbe's 'box_projection' must be true or false, got 1"},
      {R"({"max_distance": 0})", "", ""},
      {R"({"max_distance": 262145})", "scene3d.reflection_probe.max_distance.invalid",
       "a ReflectionProbe's 'max_distance' must be a number in [0, 262144] (metres), got 262145"},
      {R"({"intensity": 1.5})", "scene3d.reflection_probe.intensity.invalid",
       "a ReflectionProbe's 'intensity' must be a number in [0, 1], got 1.5"},
      {R"({"blend_distance": -1})", "scene3d.reflection_probe.blend_distance.invalid",
       "a ReflectionProbe's 'blend_distance' must be a number in [0, 1024] (metres), got -1"},
  };
  for (const Case& c : cases) {
    // A new record for each row, so the size from one row cannot move the offset limit of the
    // next.
    ReflectionProbeRecord3D r;
    Scene3DDiag d;
    const bool ok = parse_reflection_probe(Json::parse(c.keys), r, d);
    EXPECT_EQ(ok, *c.code == '\0') << c.keys;
    EXPECT_EQ(d.code, c.code) << c.keys;
    EXPECT_EQ(d.detail, c.detail) << c.keys;
  }
  ReflectionProbeRecord3D r;
  Scene3DDiag d;
  // The offset (2, -3, 4) is exactly half of (4, 6, 8), a corner of the box. It passes because the
  // limit is inclusive and compares absolute values, so the negative y counts as 3.
  ASSERT_TRUE(parse_reflection_probe(
      Json::parse(R"({"size": [4, 6, 8], "origin_offset": [2, -3, 4], "box_projection": true, "intensity": 0.5,
                      "blend_distance": 2, "max_distance": 300})"),
      r, d));
  EXPECT_EQ(r.size, (Vec3d{4, 6, 8}));
  EXPECT_EQ(r.origin_offset, (Vec3d{2, -3, 4}));
  EXPECT_TRUE(r.box_projection);
  EXPECT_EQ(r.intensity, 0.5f);
  EXPECT_EQ(r.blend_distance, 2.0f);
  EXPECT_EQ(r.max_distance, 300.0f);
}

// A tree with a current camera, drawn into a recording renderer.
struct ProbeScene {
  // The tree owns the nodes. The two probe pointers are borrowed from it and last as long as the
  // scene does.
  SceneTree tree;
  testkit::RecordingRenderer renderer;
  ProbeGI* gi = nullptr;
  ReflectionProbe* reflection = nullptr;

  ProbeScene() {
    renderer.available_3d = true;
    // The camera is made current only once it is in the tree.
    static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
    gi = static_cast<ProbeGI*>(tree.root()->add_child(std::make_unique<ProbeGI>("gi")));
    reflection = static_cast<ReflectionProbe*>(tree.root()->add_child(std::make_unique<ReflectionProbe>("mirror")));
  }
};

TEST(ProbeNodes, EachFrameHandsOneRecordPerNode) {
  ProbeScene s;
  s.gi->record.spacing = 4.0f;
  s.gi->set_position({1, 2, 3});
  s.gi->set_scale({2, 2, 2});
  s.reflection->record.intensity = 0.25f;
  s.reflection->set_position({-1, 0, 5});
  s.reflection->set_scale({3, 3, 3});
  s.tree.render(s.renderer);
  s.tree.render(s.renderer);
  // Two frames with one probe of each kind give two records each. The recorder keeps adding to its
  // lists, so back() is the record of the latest frame.
  ASSERT_EQ(s.renderer.probe_gi.size(), 2u);
  ASSERT_EQ(s.renderer.reflection_probes.size(), 2u);
  const ProbeGIRecord3D& gi = s.renderer.probe_gi.back();
  EXPECT_EQ(gi.spacing, 4.0f);
  EXPECT_EQ(gi.transform.origin, (Vec3d{1, 2, 3}));
  EXPECT_NEAR(gi.transform.basis.x_axis.x, 2.0, 1e-9);  // the scale is kept
  const ReflectionProbeRecord3D& rp = s.renderer.reflection_probes.back();
  EXPECT_EQ(rp.intensity, 0.25f);
  // The reflection probe's record follows the node's position while leaving out its scale of 3.
  // The ProbeGI's record above carries the whole transform, scale included.
  EXPECT_EQ(rp.transform.origin, (Vec3d{-1, 0, 5}));
  EXPECT_NEAR(rp.transform.basis.x_axis.x, 1.0, 1e-9);  // the scale is dropped
  EXPECT_NEAR(rp.transform.basis.y_axis.y, 1.0, 1e-9);
  // A hidden probe hands in nothing.
  s.gi->set_visible(false);
  s.tree.render(s.renderer);
  EXPECT_EQ(s.renderer.probe_gi.size(), 2u);
  // The third frame adds a reflection record but no ProbeGI record, so hiding one probe does not
  // hold back the other.
  EXPECT_EQ(s.renderer.reflection_probes.size(), 3u);
}

// Without a camera no 3D picture opens, but the probes still hand in their
// records: the renderer keeps a bake waiting for a camera.
TEST(ProbeNodes, RecordsGoInWithoutACamera) {
  SceneTree tree;
  testkit::RecordingRenderer renderer;
  renderer.available_3d = true;
  tree.root()->add_child(std::make_unique<ProbeGI>("gi"));
  auto* hidden = static_cast<ReflectionProbe*>(tree.root()->add_child(std::make_unique<ReflectionProbe>("hidden")));
  hidden->set_visible(false);
  // A plain node in between shows that the probes are found at depth and not only as children of
  // the root.
  Node3D* room = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("room")));
  room->add_child(std::make_unique<ReflectionProbe>("mirror"));
  tree.render(renderer);
  EXPECT_EQ(renderer.probe_gi.size(), 1u);
  EXPECT_EQ(renderer.reflection_probes.size(), 1u) << "the hidden one hands in nothing";
  // The records alone would not show that the scene stayed undrawn, so the call list is searched
  // for a 3D draw.
  for (const auto& call : renderer.calls) EXPECT_NE(call.what, "draw_scene_3d");
}

// The two probes build their picking boxes differently: the reflection probe's box grows to
// enclose its turned shape, while the ProbeGI's ignores the turn.
TEST(ProbeNodes, WorldBoxes) {
  ProbeScene s;
  s.reflection->record.size = {2, 2, 2};
  s.reflection->set_rotation({0, kPi / 4, 0});
  AABB box;
  ASSERT_TRUE(s.reflection->get_world_aabb(nullptr, box));
  // Turned 45 degrees about Y, a square of side 2 spans its diagonal, 2 x 1.414 = 2.828, along
  // both x and z. The height along the turning axis stays 2.
  EXPECT_NEAR(box.size.x, 2 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.size.z, 2 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.size.y, 2.0, 1e-9);
  EXPECT_NEAR(box.center().x, 0.0, 1e-9);
  // Scaled, it keeps its record's size.
  s.reflection->set_rotation({0, 0, 0});
  s.reflection->set_scale({5, 5, 5});
  ASSERT_TRUE(s.reflection->get_world_aabb(nullptr, box));
  // With the scale of 5 applied the width would be 10.
  EXPECT_NEAR(box.size.x, 2.0, 1e-9);

  // A turned ProbeGI keeps an axis-aligned box of its own size.
  s.gi->record.size = {4, 6, 8};
  s.gi->set_position({10, 0, 0});
  s.gi->set_rotation({0, kPi / 4, 0});
  ASSERT_TRUE(s.gi->get_world_aabb(nullptr, box));
  // If the box enclosed the turned shape, x would span (4 + 8) x 0.707, about 8.49, and not 4.
  EXPECT_EQ(box.size, (Vec3d{4, 6, 8}));
  // The box is centred on the node, so its low corner lies half a size back: x is 10 - 4 / 2 = 8
  // and y is 0 - 6 / 2 = -3.
  EXPECT_NEAR(box.position.x, 8.0, 1e-9);
  EXPECT_NEAR(box.position.y, -3.0, 1e-9);
}

}  // namespace
}  // namespace game
