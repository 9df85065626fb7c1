// Reads and writes of every target kind the engine knows today, and the hooks
// through which the layers above reach theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "anim/tween_hooks.h"
#include "anim/tween_targets.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "testkit/log_capture.h"
#include "tween_fixture.h"

namespace game::testing {
namespace {

// A stand-in for an audio player: the hooks find it by class.
class FakeAudioSource : public Node {
 public:
  using Node::Node;
  // The initial 1 is the start value that the volume tween reads: going to 0 over two seconds, it
  // stands at 0.75 after half a second.
  float volume = 1.0f;
};

// The points hook finds this class by dynamic_cast and hands out the address of points, so a tween
// changes the vector in place.
class FakeShape : public Node2D {
 public:
  using Node2D::Node2D;
  std::vector<Vec2> points;
};

// Counts the calls of the two physics sync hooks. It lives at namespace scope because the hook
// lambdas capture nothing and can therefore count only into static storage.
struct Synced {
  int count_2d = 0;
  int count_3d = 0;
};
Synced g_synced;

class TweenTargetsTest : public TweenTreeTest {
 protected:
  // The hooks are set through free functions, not on the fixture's tree, so they would outlast a
  // test. Each test starts with zeroed counts and fresh hooks, and TearDown takes the hooks out
  // again.
  void SetUp() override {
    g_synced = {};
    set_tween_audio_hooks(
        [](Node& n, float& out) {
          // The returned bool says whether the node has a volume at all. On a failed cast out
          // keeps its old value, so the caller has to look at the result first.
          auto* a = dynamic_cast<FakeAudioSource*>(&n);
          if (a) out = a->volume;
          return a != nullptr;
        },
        [](Node& n, float v) {
          auto* a = dynamic_cast<FakeAudioSource*>(&n);
          if (a) a->volume = v;
          return a != nullptr;
        });
    set_tween_physics_sync_hooks([](Node&) { ++g_synced.count_2d; }, [](Node&) { ++g_synced.count_3d; });
    // Returns a pointer into the live node, or null for a node that is no shape. The pointer is
    // good only as long as the node lives.
    set_tween_shape_points_hook([](Node& n) -> std::vector<Vec2>* {
      auto* s = dynamic_cast<FakeShape*>(&n);
      return s ? &s->points : nullptr;
    });
  }
  // Also clears the scene3d hooks, which SetUp does not install: some tests set their own, and a
  // later test would otherwise still reach those lambdas and their static values.
  void TearDown() override {
    set_tween_audio_hooks(nullptr, nullptr);
    set_tween_physics_sync_hooks(nullptr, nullptr);
    set_tween_shape_points_hook(nullptr);
    set_tween_scene3d_hooks(nullptr, nullptr);
  }
};

TEST_F(TweenTargetsTest, AudioVolumeThroughTheAudioSource) {
  auto* music = add<FakeAudioSource>("music");
  tweens.start(request(*music, TweenTargetType::AudioSource, "volume", TweenValue::number(0), 2.0f));
  frame(0.5f);
  EXPECT_FLOAT_EQ(music->volume, 0.75f);
  // A node that is no audio source cannot be read: the tween ends.
  auto* plain = add<Node>("plain");
  // The handle is checked after a frame, so the test does not depend on whether the unreadable
  // node ends the tween in start or at its first step.
  const uint64_t h = tweens.start(request(*plain, TweenTargetType::AudioSource, "volume", TweenValue::number(0), 1));
  frame(0.1f);
  EXPECT_FALSE(tweens.is_valid_tween(h));
}

// Runs five tweens side by side on two nodes, mixing whole vectors with single components such as
// "scale.y". One half-second frame puts each at the midpoint between its start and end value.
TEST_F(TweenTargetsTest, Node2DSpriteAndCamera2DProperties) {
  auto* sprite = add<Sprite2D>("sprite");
  auto* cam = add<Camera2D>("cam");
  tweens.start(request(*sprite, TweenTargetType::Node2D, "position", TweenValue::vec2(10, 20), 1.0f));
  // The scale starts at 1, so halfway to 3 it is 1 + (3 - 1) * 0.5 = 2.
  tweens.start(request(*sprite, TweenTargetType::Node2D, "scale.y", TweenValue::number(3), 1.0f));
  // Addresses the sprite by another target type than the two tweens above; all three run on the
  // same node without ending one another.
  tweens.start(request(*sprite, TweenTargetType::Sprite2D, "modulate", TweenValue::color(0, 0, 0, 0), 1.0f));
  tweens.start(request(*cam, TweenTargetType::Camera2D, "zoom", TweenValue::vec2(2, 2), 1.0f));
  tweens.start(request(*cam, TweenTargetType::Camera2D, "offset.y", TweenValue::number(-8), 1.0f));
  frame(0.5f);
  EXPECT_FLOAT_EQ(sprite->position().x, 5.0f);
  EXPECT_FLOAT_EQ(sprite->position().y, 10.0f);
  EXPECT_FLOAT_EQ(sprite->scale().y, 2.0f);
  EXPECT_FLOAT_EQ(sprite->modulate.g, 0.5f);
  EXPECT_FLOAT_EQ(sprite->modulate.a, 0.5f);
  EXPECT_FLOAT_EQ(cam->zoom.x, 1.5f);
  EXPECT_FLOAT_EQ(cam->offset.y, -4.0f);
  // Position writes move the physics body along; scale writes do not.
  EXPECT_EQ(g_synced.count_2d, 1);
}

TEST_F(TweenTargetsTest, Node3DAndCamera3DProperties) {
  auto* body = add<Node3D>("body");
  auto* cam = add<Camera3D>("cam");
  // Set before the tweens start, because they take their start values from the node. The z tween
  // then runs from 3 to 13 and stands at 8 halfway, while x must keep its 1.
  body->set_position({1.0, 2.0, 3.0});
  tweens.start(request(*body, TweenTargetType::Node3D, "position.z", TweenValue::number(13), 1.0f));
  tweens.start(request(*body, TweenTargetType::Node3D, "rotation", TweenValue::vec3(0, 1, 0), 1.0f));
  // The expected 65 is the midpoint between the camera's initial 45 and 85.
  tweens.start(request(*cam, TweenTargetType::Camera3D, "fov", TweenValue::number(85), 1.0f));
  frame(0.5f);
  EXPECT_DOUBLE_EQ(body->get_position().x, 1.0);
  EXPECT_DOUBLE_EQ(body->get_position().z, 8.0);
  EXPECT_NEAR(body->get_rotation().y, 0.5, 1e-9);
  EXPECT_FLOAT_EQ(cam->fov, 65.0f);
  EXPECT_EQ(g_synced.count_3d, 2);  // the two Node3D writes, not the camera field
  // The calls below go straight to the property functions, without a tween, to check that they
  // report failure through their result.
  TweenValue v;
  EXPECT_FALSE(read_node3d_property(*body, 420, v));  // no camera
  EXPECT_FALSE(write_node3d_property(*body, 412, v));
}

// The scene3d hooks stand in for the renderer side: the reader supplies start values and the
// writer records what arrives, so the test sees the values after clamping. With a duration of
// zero, one frame is enough to write the end values.
TEST_F(TweenTargetsTest, LightAndDecalValuesAreClamped) {
  // Static so that the captureless writer lambda can use it. It therefore outlives the test body
  // and is cleared first, in case the test is repeated in one process.
  static std::map<uint16_t, TweenValue> g_written;
  g_written.clear();
  set_tween_scene3d_hooks(
      [](SceneTree&, Node*, uint16_t id, TweenValue& out) {
        // The start value must have the same kind as the tween's end value: the three colour ids
        // answer with a colour, the others with a number.
        out = id == 531 || id == 536 || id == 540 ? TweenValue::color(0, 0, 0, 1) : TweenValue::number(0);
        return true;
      },
      [](SceneTree&, Node*, uint16_t id, const TweenValue& v) {
        g_written[id] = v;
        return true;
      });
  auto* lamp = add<Node3D>("lamp");
  // A light's colour may exceed 1: the three 2s arrive unchanged, unlike those of the shadow
  // colour below.
  tweens.start(request(*lamp, TweenTargetType::Light3D, "color", TweenValue::color(2, 2, 2, 1), 0.0f));
  // Each channel is held to 0..1 and the alpha is forced to 1: (2, -1, 0.5, 0.3) arrives as (1, 0,
  // 0.5, 1).
  tweens.start(request(*lamp, TweenTargetType::Light3D, "shadow_color", TweenValue::color(2, -1, 0.5f, 0.3f), 0));
  tweens.start(request(*lamp, TweenTargetType::Decal, "emission_energy", TweenValue::number(100), 0.0f));
  // A NaN channel must not reach the writer; it arrives as 0.
  tweens.start(request(*lamp, TweenTargetType::Decal, "modulate", TweenValue::color(NAN, 0.5f, 1, 1), 0.0f));
  tweens.start(request(*lamp, TweenTargetType::PositionalLight3D, "attenuation", TweenValue::number(20), 0.0f));
  frame(0.1f);
  const TweenValue& color = g_written[531];
  EXPECT_EQ(std::vector<float>(color.v, color.v + 4), (std::vector<float>{2, 2, 2, 1}));
  const TweenValue& shadow = g_written[536];
  EXPECT_EQ(std::vector<float>(shadow.v, shadow.v + 4), (std::vector<float>{1, 0, 0.5f, 1}));
  // The upper limits show here: an emission energy of 100 is cut to 16, and further down an
  // attenuation of 20 is cut to 8.
  EXPECT_EQ(g_written[542].scalar, 16.0);
  EXPECT_EQ(g_written[540].v[0], 0.0f);
  EXPECT_EQ(g_written[533].scalar, 8.0);
  // NaN compares false with both bounds, so an ordinary clamp could let it through; here it
  // becomes the lower bound.
  EXPECT_EQ(clamp_finite(NAN, 0.25, 1.0), 0.25);
}

TEST_F(TweenTargetsTest, ShapePointsMoveEveryPoint) {
  auto* shape = add<FakeShape>("shape");
  shape->points = {{0, 0}, {10, 0}};
  // The value argument stays empty because the end positions travel in r.points, matched to the
  // shape's points by index.
  TweenRequest r = request(*shape, TweenTargetType::VectorShape, "points", TweenValue{}, 1.0f);
  r.points = {{0, 10}, {20, 10}};
  tweens.start(r);
  frame(0.5f);
  ASSERT_EQ(shape->points.size(), 2u);
  // Point 1 goes from (10, 0) to (20, 10), which makes (15, 5) at half time.
  EXPECT_FLOAT_EQ(shape->points[1].x, 15.0f);
  EXPECT_FLOAT_EQ(shape->points[1].y, 5.0f);
  frame(0.5f);
  EXPECT_FLOAT_EQ(shape->points[0].y, 10.0f);
}

TEST_F(TweenTargetsTest, ShapePointsOfAnotherCountAreReportedAndEndTheTween) {
  testkit::LogCapture log;
  auto* shape = add<FakeShape>("odd \"name\"");
  // Three points against two in the request: there is no pairing by index, so the tween must end
  // without touching the shape.
  shape->points = {{0, 0}, {1, 1}, {2, 2}};
  TweenRequest r = request(*shape, TweenTargetType::VectorShape, "points", TweenValue{}, 1.0f);
  r.points = {{0, 10}, {20, 10}};
  const uint64_t h = tweens.start(r);
  frame(0.5f);
  EXPECT_FALSE(tweens.is_valid_tween(h));
  ASSERT_EQ(log.count("tween.points.count_changed"), 1);
  // Other lines may be in the log and need not be JSON. They are skipped before parse, which
  // throws on text it cannot read.
  for (const std::string& m : log.messages()) {
    if (m.find("tween.points.count_changed") == std::string::npos) continue;
    const nlohmann::json line = nlohmann::json::parse(m);  // a quote in the name stays JSON
    EXPECT_EQ(line["node"], "odd \"name\"");
  }
  EXPECT_EQ(shape->points.size(), 3u);
}

TEST_F(TweenTargetsTest, EnvironmentTweensNeedNoNodeAndDieWithTheEnvironment) {
  static double g_fog = 0.0;
  set_tween_scene3d_hooks(
      [](SceneTree&, Node* node, uint16_t id, TweenValue& out) {
        // Refusing any node and any other id makes the hook itself a check: the tween can only
        // move if it passes a null node and the fog density id.
        if (node != nullptr || id != 504) return false;
        out = TweenValue::number(g_fog);
        return true;
      },
      [](SceneTree&, Node*, uint16_t, const TweenValue& v) {
        g_fog = v.scalar;
        return true;
      });
  // Built by hand because the request helper takes a node. The lookup supplies the property id and
  // the conflict group that the helper would otherwise fill in.
  TweenRequest r;
  TweenPropertyInfo info;
  ASSERT_TRUE(lookup_tween_property(TweenTargetType::Environment, "fog_density", info));
  r.target_type = TweenTargetType::Environment;
  r.property_id = info.property_id;
  r.conflict_group = info.conflict_group;
  r.to = TweenValue::number(1);
  r.duration = 1.0f;
  const uint64_t h = tweens.start(r);
  frame(0.5f);
  EXPECT_DOUBLE_EQ(g_fog, 0.5);
  tweens.kill_environment_tweens();
  EXPECT_FALSE(tweens.is_valid_tween(h));
}

TEST_F(TweenTargetsTest, InstallingAnEnvironmentEndsItsTweens) {
  // These hooks work on the tree's real environment, so that a late tween step would show up as a
  // change to the newly installed settings.
  set_tween_scene3d_hooks(
      [](SceneTree& t, Node*, uint16_t, TweenValue& out) {
        out = TweenValue::number(t.environment().fog.density);
        return true;
      },
      [](SceneTree& t, Node*, uint16_t, const TweenValue& v) {
        t.environment().fog.density = static_cast<float>(v.scalar);
        return true;
      });
  TweenPropertyInfo info;
  ASSERT_TRUE(lookup_tween_property(TweenTargetType::Environment, "fog_density", info));
  TweenRequest r;
  r.target_type = TweenTargetType::Environment;
  r.property_id = info.property_id;
  r.conflict_group = info.conflict_group;
  r.to = TweenValue::number(1);
  r.duration = 1.0f;
  // The tween on this node is the control: installing an environment must end the environment's
  // tweens and leave those of nodes running.
  auto* lamp = add<Node2D>("other");
  const uint64_t env_tween = tweens.start(r);
  const uint64_t node_tween = move_x(*lamp, 10.0f, 1.0f);
  frame(0.5f);
  EnvironmentSettings next;
  next.fog.density = 0.25f;
  tree->set_environment(next);
  EXPECT_FALSE(tweens.is_valid_tween(env_tween));
  EXPECT_TRUE(tweens.is_valid_tween(node_tween));
  // Without the kill this frame would carry the density on towards 1. Exact equality is meant,
  // since 0.25 has an exact float value and nothing may write to it.
  frame(0.25f);
  EXPECT_EQ(tree->environment().fog.density, 0.25f) << "no step after the new environment";
  EXPECT_EQ(tree->scene_environment().fog.density, 0.25f);
}

}  // namespace
}  // namespace game::testing
