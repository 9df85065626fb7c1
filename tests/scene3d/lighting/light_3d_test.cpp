// The light nodes as the frame meets them: their defaults, the records they
// hand the renderer (with the fallbacks for degenerate transforms), the
// tree's gather of several lights, and the editor outlines.
#include "scene3d/lighting/light_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/editor_view.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// Degrees turn into radians at single precision: a right angle is off by about 1e-8.
void expect_vec(const Vec3d& got, const Vec3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6) << what;
}

// The parent owns the new node through the unique_ptr it is handed. The returned pointer is
// borrowed and good only while the node stays in the tree. The cast down needs no check, because
// the child handed in was made as a T on the same line.
template <class T>
T* add(Node* parent, const std::string& name) {
  return static_cast<T*>(parent->add_child(std::make_unique<T>(name)));
}

// The table holds the factory and is_light_class_name to the same answer for each name. Matching
// is exact: lower case, a trailing space and the bare base name "Light3D" are all refused.
TEST(LightNodes, MadeOnlyFromTheirExactClassNames) {
  const struct {
    const char* name;
    bool made;
  } cases[] = {{"DirectionalLight3D", true}, {"OmniLight3D", true}, {"SpotLight3D", true},
               {"omnilight3d", false},       {"Light3D", false},    {"SpotLight3D ", false}};
  for (const auto& c : cases) {
    // A fresh null pointer for each row, so a refused name shows as a pointer that make_light_node
    // left null.
    std::unique_ptr<Node3D> node;
    make_light_node(node, c.name, "L");
    EXPECT_EQ(node != nullptr, c.made) << c.name;
    EXPECT_EQ(is_light_class_name(c.name), c.made) << c.name;
    if (node) {
      EXPECT_EQ(node->name(), "L");
      // Round trip: the class name read back from the node must be the one it was made from. The
      // cast to Light3D relies on the factory putting nothing but lights into the pointer for
      // these names.
      EXPECT_STREQ(light_class_name(static_cast<Light3D&>(*node)), c.name);
    }
  }
  std::unique_ptr<Node3D> node;
  make_light_node(node, "SpotLight3D", "Spot");
  auto* spot = dynamic_cast<SpotLight3D*>(node.get());
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(dynamic_cast<OmniLight3D*>(node.get()), nullptr);  // a sibling class, not a kind of omni
  EXPECT_EQ(spot->range, 5.0f);
  EXPECT_EQ(spot->attenuation, 1.0f);
  EXPECT_EQ(spot->spot_angle, 45.0f);
  EXPECT_EQ(spot->spot_angle_attenuation, 1.0f);
  // All 32 bits are set, so a new light starts with no layer masked out.
  EXPECT_EQ(spot->light_cull_mask, 0xFFFFFFFFu);
  EXPECT_EQ(spot->distance_fade_shadow, 50.0f);
  EXPECT_FALSE(spot->shadow);
}

TEST(LightNodes, PositionalRecordsCarryTheNodeAndKeepTheirFallbacks) {
  // Turning -Z onto world -Y: a rotation of -90 degrees about X.
  const Vec3d down_degrees{-90.0, 0.0, 0.0};
  // Expected directions by row. An omni reports (0, 0, -1) however it is turned. For a spot, -90
  // degrees about X takes (0, 0, -1) to (0, -1, 0). A scale of (3, 0.5, 2) stretches that to (0,
  // -2, 0), which must come back at unit length. A zero scale leaves nothing to normalise, so the
  // direction falls back to (0, 0, -1).
  const struct {
    const char* what;
    bool spot;
    Vec3d rotation;  // degrees
    Vec3d scale;
    Vec3d direction;
  } cases[] = {
      {"omni, turned", false, {30.0, 70.0, 10.0}, {1.0, 1.0, 1.0}, {0.0, 0.0, -1.0}},
      {"spot looking down", true, down_degrees, {1.0, 1.0, 1.0}, {0.0, -1.0, 0.0}},
      {"spot looking down, scaled", true, down_degrees, {3.0, 0.5, 2.0}, {0.0, -1.0, 0.0}},
      {"spot of zero scale", true, down_degrees, {0.0, 0.0, 0.0}, {0.0, 0.0, -1.0}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Node3D> node;
    make_light_node(node, c.spot ? "SpotLight3D" : "OmniLight3D", "L");
    node->set_position({1.0, 2.0, 3.0});
    node->set_rotation_degrees(c.rotation);
    node->set_scale(c.scale);
    auto& light = static_cast<Light3D&>(*node);
    // These settings are picked to stand apart from the defaults where the test knows them (shadow
    // starts off, the cull mask starts full), so a record filled with defaults instead of the
    // node's values fails below.
    light.color = {0.5f, 0.25f, 1.0f, 1.0f};
    light.energy = 3.0f;
    light.shadow = true;
    light.shadow_color = {0.1f, 0.2f, 0.3f, 1.0f};
    light.light_cull_mask = 5;
    light.distance_fade_enabled = true;
    light.distance_fade_length = 7.0f;
    LightRecord3D r;
    if (c.spot) {
      // The casts are good because the same c.spot flag chose the class name given to
      // make_light_node.
      auto& spot = static_cast<SpotLight3D&>(light);
      spot.spot_angle = 30.0f;
      spot.range = 9.0f;
      r = spot.light_record();
      EXPECT_EQ(r.kind, 1) << c.what;
      EXPECT_EQ(r.spot_angle, 30.0f) << c.what;
      EXPECT_EQ(r.range, 9.0f) << c.what;
    } else {
      auto& omni = static_cast<OmniLight3D&>(light);
      omni.attenuation = 2.0f;
      r = omni.light_record();
      EXPECT_EQ(r.kind, 0) << c.what;
      // An omni has no cone, yet its record still carries the cone fields, at the same 45 degrees
      // and attenuation 1 that a new spot starts with.
      EXPECT_EQ(r.spot_angle, 45.0f) << c.what;
      EXPECT_EQ(r.spot_angle_attenuation, 1.0f) << c.what;
      EXPECT_EQ(r.attenuation, 2.0f) << c.what;
    }
    expect_vec(r.direction, c.direction, c.what);
    expect_vec(r.position, {1.0, 2.0, 3.0}, c.what);
    // Were the energy multiplied in, blue would read 1 x 3 = 3 here.
    EXPECT_EQ(r.color.b, 1.0f) << c.what;  // colour and energy travel apart
    EXPECT_EQ(r.energy, 3.0f) << c.what;
    EXPECT_EQ(r.shadow, 1) << c.what;
    EXPECT_EQ(r.shadow_color.g, 0.2f) << c.what;
    EXPECT_EQ(r.light_cull_mask, 5u) << c.what;
    EXPECT_EQ(r.distance_fade, 1) << c.what;
    EXPECT_EQ(r.fade_length, 7.0f) << c.what;
    // The zero-scale row is left out, since this test fixes only its direction and not its basis.
    // In the scaled spot row, a basis that kept its scale would show an x axis of length 3 and a
    // determinant of 3 x 0.5 x 2 = 3. The absolute value leaves handedness unchecked.
    if (c.scale.x != 0.0) {
      // The basis loses the node's scale.
      EXPECT_NEAR(r.basis.x_axis.length(), 1.0, 1e-9) << c.what;
      EXPECT_NEAR(std::abs(r.basis.determinant()), 1.0, 1e-9) << c.what;
    }
  }
}

// A directional record holds the opposite of what a spot record holds. With the same -90 degree
// turn the spot reports (0, -1, 0), the way it shines, while the sun reports (0, 1, 0), the way
// back to the light. Code that reads both kinds has to mind the sign.
TEST(LightNodes, DirectionalRecordPointsTowardsTheLight) {
  DirectionalLight3D sun("Sun");
  sun.set_rotation_degrees({-90.0, 0.0, 0.0});  // shining straight down
  sun.color = {1.0f, 0.9f, 0.8f, 1.0f};
  sun.directional_shadow_mode = 2;
  sun.directional_shadow_split_2 = 0.3f;
  sun.light_volumetric_fog_energy = 0.5f;
  const DirectionalLightRecord3D plain = sun.light_record();
  expect_vec(plain.direction, {0.0, 1.0, 0.0}, "plain");
  EXPECT_EQ(plain.shadow_mode, 2);
  EXPECT_EQ(plain.split_2, 0.3f);
  EXPECT_EQ(plain.volumetric_fog_energy, 0.5f);
  EXPECT_EQ(plain.color.g, 0.9f);

  // Scaling must change neither the direction nor the basis. If the scale leaked through, the
  // direction would be (0, 3, 0) and each basis column three times too long.
  sun.set_scale({3.0, 3.0, 3.0});
  const DirectionalLightRecord3D scaled = sun.light_record();
  expect_vec(scaled.direction, plain.direction, "scaled");
  for (int c = 0; c < 3; ++c) expect_vec(scaled.basis.column(c), plain.basis.column(c), "scaled basis");

  // No rotation left to take: it shines down, with a basis made for it.
  sun.set_scale({0.0, 0.0, 0.0});
  const DirectionalLightRecord3D zero = sun.light_record();
  expect_vec(zero.direction, {0.0, 1.0, 0.0}, "zero scale");
  // Forward is minus the z axis, so z is (0, 1, 0). Forward lies along world Y, which therefore
  // cannot also be the up axis, and up is (0, 0, 1) instead. The determinant of +1 then fixes x as
  // y cross z = (-1, 0, 0), a right-handed basis.
  expect_vec(-zero.basis.z_axis, {0.0, -1.0, 0.0}, "zero scale forward");
  expect_vec(zero.basis.y_axis, {0.0, 0.0, 1.0}, "zero scale up");
  EXPECT_NEAR(zero.basis.determinant(), 1.0, 1e-9);
}

// A colour a script stored with a non-finite channel reads back as stored,
// but the records the frame uploads carry no light from it.
TEST(LightNodes, NonFiniteColourReachesNoRecord) {
  OmniLight3D omni("Omni");
  SpotLight3D spot("Spot");
  DirectionalLight3D sun("Sun");
  // One bad channel blacks out the whole colour: the finite red of 1 and blue of 0.5 go too, and
  // alpha is 1. Since NaN equals nothing, the comparison with black can pass only if the value was
  // really replaced.
  for (const float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    omni.color = spot.color = sun.color = {1.0f, bad, 0.5f, 1.0f};
    const Color black{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(omni.light_record().color, black);
    EXPECT_EQ(spot.light_record().color, black);
    EXPECT_EQ(sun.light_record().color, black);
    EXPECT_FALSE(std::isfinite(omni.color.g));
  }
  // Only non-finite values are replaced. Finite ones outside [0, 1], such as 5 and -1, pass into
  // the record unclamped.
  omni.color = sun.color = {5.0f, -1.0f, 0.0f, 1.0f};
  EXPECT_EQ(omni.light_record().color, omni.color);
  EXPECT_EQ(sun.light_record().color, sun.color);
}

// Just enough of an editor view to be set on the tree: it answers with a default camera transform.
class EditorStandIn : public EditorView {
 public:
  Transform3D camera_transform() const override { return {}; }
};

// A recording renderer that also keeps the line submissions.
class LineRecorder : public testkit::RecordingRenderer {
 public:
  // One draw_lines_3d call. The layer starts at -1 so that an entry never filled in cannot pass
  // for layer 0, which the outline test expects.
  struct Lines {
    std::vector<Vec3d> points;
    int count = 0;
    Color color{};
    int layer = -1;
  };
  std::vector<Lines> lines;
  // Each segment is two points, so count segments span 2 * count entries: 192 segments give 384
  // points. They are copied, so the entry does not depend on the caller's buffer after the call
  // returns.
  void draw_lines_3d(const Vec3d* segments, int count, const Color& color, int layer) override {
    lines.push_back({std::vector<Vec3d>(segments, segments + 2 * count), count, color, layer});
  }
};

TEST(LightNodes, GizmoShapesAndColours) {
  const struct {
    const char* type;
    size_t segments;
  } shapes[] = {{"OmniLight3D", 192}, {"SpotLight3D", 73}, {"DirectionalLight3D", 14}};
  for (const auto& s : shapes) {
    std::unique_ptr<Node3D> node;
    make_light_node(node, s.type, "L");
    std::vector<LightGizmoSegment> out;
    static_cast<Light3D&>(*node).gizmo_segments(out);
    EXPECT_EQ(out.size(), s.segments) << s.type;
  }

  // The gizmo colour is the light's colour divided by its largest channel: (2, 1, 0) / 2 = (1,
  // 0.5, 0) and (0.2, 0.4, 0.1) / 0.4 = (0.5, 1, 0.25). Black has no channel to divide by and
  // becomes white, so its outline can still be seen. Alpha is 1 even where the light has 0.3.
  const struct {
    Color light;
    Color gizmo;
  } colours[] = {{{2.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}},
                 {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
                 {{0.2f, 0.4f, 0.1f, 0.3f}, {0.5f, 1.0f, 0.25f, 1.0f}}};
  for (const auto& c : colours) {
    const Color g = light_gizmo_color(c.light);
    EXPECT_FLOAT_EQ(g.r, c.gizmo.r);
    EXPECT_FLOAT_EQ(g.g, c.gizmo.g);
    EXPECT_FLOAT_EQ(g.b, c.gizmo.b);
    EXPECT_EQ(g.a, 1.0f);
  }

  // A scaled omni keeps circles of its range; every point lies on them.
  OmniLight3D omni("O");
  omni.set_position({10.0, 0.0, 0.0});
  // The range is the default 5. If the scale of 2 reached the outline, the radius would be 10.
  omni.set_scale({2.0, 2.0, 2.0});
  std::vector<LightGizmoSegment> circles;
  omni.gizmo_segments(circles);
  for (const LightGizmoSegment& s : circles) {
    ASSERT_NEAR((s.a - Vec3d{10.0, 0.0, 0.0}).length(), 5.0, 1e-5);
    ASSERT_NEAR((s.b - Vec3d{10.0, 0.0, 0.0}).length(), 5.0, 1e-5);
  }
  EXPECT_NEAR(circles.front().a.z, 5.0, 1e-6);  // the first point: sin 0 on u, cos 0 on v

  // A 90-degree spot is a flat disc through the light; the axis is last.
  SpotLight3D wide("S");
  wide.spot_angle = 90.0f;
  std::vector<LightGizmoSegment> cone;
  wide.gizmo_segments(cone);
  // At 90 degrees the rim sits at depth 5 x cos 90 = 0. Only the b ends are checked, because the
  // axis segment has its a end out at z = -5 and its b end at the light.
  for (const LightGizmoSegment& s : cone) ASSERT_NEAR(s.b.z, 0.0, 1e-5);
  expect_vec(cone.back().a, {0.0, 0.0, -5.0}, "spot axis");

  // The sun's arrow starts at the light and points along -Z.
  DirectionalLight3D sun("D");
  std::vector<LightGizmoSegment> arrow;
  sun.gizmo_segments(arrow);
  expect_vec(arrow.front().a, {0.0, 0.0, -2.5}, "arrow tip");
  // The point is stored in doubles but comes from a float constant. Widened, 0.8f is slightly more
  // than 0.8, so an exact match needs the same widening here.
  EXPECT_EQ(arrow[1].a.y, static_cast<double>(0.8f));
}

// The outlines follow the tree's light debug switch (which editor mode and
// Engine.set_light_debug_draw turn on), not the editor view itself.
TEST(LightNodes, OutlinesDrawOnlyWhileTheLightDebugSwitchIsOn) {
  SceneTree tree;
  auto* cam = add<Camera3D>(tree.root(), "Cam");
  cam->make_current();
  auto* lamp = add<OmniLight3D>(tree.root(), "Lamp");
  lamp->color = {0.0f, 2.0f, 1.0f, 1.0f};
  LineRecorder renderer;
  renderer.available_3d = true;
  tree.render(renderer);
  EXPECT_TRUE(renderer.lines.empty());
  EditorStandIn editor;
  tree.set_editor_view(&editor);
  tree.render(renderer);
  // The editor is declared after the tree and so is destroyed first. Taking it off here keeps the
  // tree from holding a pointer to it.
  tree.set_editor_view(nullptr);
  EXPECT_TRUE(renderer.lines.empty());

  tree.set_light_debug_draw(true);
  tree.render(renderer);
  tree.set_light_debug_draw(false);
  // One lamp makes one submission. The assertion has to stop the test when there is none, since
  // the lines below index the first entry.
  ASSERT_EQ(renderer.lines.size(), 1u);
  EXPECT_EQ(renderer.lines[0].count, 192);
  EXPECT_EQ(renderer.lines[0].layer, 0);
  // The lamp's (0, 2, 1) divided by its largest channel, 2, gives (0, 1, 0.5).
  EXPECT_FLOAT_EQ(renderer.lines[0].color.r, 0.0f);
  EXPECT_FLOAT_EQ(renderer.lines[0].color.g, 1.0f);
  EXPECT_FLOAT_EQ(renderer.lines[0].color.b, 0.5f);
  EXPECT_NEAR(renderer.lines[0].points[0].z, 5.0, 1e-6);
}

TEST(LightNodes, TheGatherUsesTheFirstVisibleSunAndEveryLamp) {
  testkit::LogCapture log;
  SceneTree tree;
  auto* cam = add<Camera3D>(tree.root(), "Cam");
  cam->make_current();
  auto* hidden = add<DirectionalLight3D>(tree.root(), "HiddenSun");
  hidden->set_visible(false);
  // The three suns have energies 9, 2 and 3, so the energy in the gathered set tells which one was
  // chosen. The hidden sun comes first in the tree, to show that visibility is asked before order.
  hidden->energy = 9.0f;
  auto* first = add<DirectionalLight3D>(tree.root(), "Sun");
  first->energy = 2.0f;
  auto* group = add<Node3D>(tree.root(), "Group");
  auto* spot = add<SpotLight3D>(group, "Spot");
  spot->set_position({0.0, 0.0, -4.0});
  add<DirectionalLight3D>(tree.root(), "SecondSun")->energy = 3.0f;
  auto* omni = add<OmniLight3D>(tree.root(), "Omni");
  omni->set_position({1.0, 0.0, -3.0});
  auto* off = add<Node3D>(tree.root(), "Off");
  off->set_visible(false);
  add<OmniLight3D>(off, "UnderHidden");

  testkit::RecordingRenderer renderer;
  tree.render(renderer);
  tree.render(renderer);
  const FrameLightSet3D& lights = renderer.last_lights_3d;
  EXPECT_EQ(lights.directional_count, 1);
  EXPECT_EQ(lights.directional.energy, 2.0f);
  // SecondSun is counted here but not used. The hidden sun is not counted at all.
  EXPECT_EQ(lights.extra_directional, 1);
  ASSERT_EQ(lights.positional_count, 2);
  int kinds = 0;
  // Each kind sets its own bit, omni (0) gives 1 and spot (1) gives 2, so the check does not
  // depend on the order of the lamps. With a count of two, a mask of 3 means one of each.
  for (int i = 0; i < lights.positional_count; ++i) kinds |= 1 << lights.positional[static_cast<size_t>(i)].kind;
  EXPECT_EQ(kinds, 3);  // one omni and one spot; the lamp under the hidden node is left out

  ASSERT_EQ(log.count("render3d.lights.limit"), 1);  // once per tree, not per frame
  for (const std::string& m : log.messages()) {
    if (m.find("render3d.lights.limit") == std::string::npos) continue;
    // The message has text ahead of its JSON object, so parsing starts at the first brace.
    const nlohmann::json line = nlohmann::json::parse(m.substr(m.find('{')));
    EXPECT_EQ(line["kind"], "directional");
    // Sun and SecondSun make the two visible ones.
    EXPECT_EQ(line["visible"], 2);
    EXPECT_EQ(line["max"], 1);
  }
}

}  // namespace
}  // namespace game
