// The Tween table, tween and sequence handles and the world services as
// scripts meet them: end values, target resolution, every refusal's text,
// stale handles, sequences, and the per-tree services table.
#include <algorithm>
#include <cmath>

#include "anim/tween_registry.h"
#include "api_fixture.h"
#include "particles/particles_3d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/scene3d_tween_hooks.h"
#include "script/api/world_services.h"

namespace api_test {
namespace {

// Puts one node of each basic target class under the root, so a test can pick its target by class:
// A is a plain Node2D, S a Sprite2D, Cam a Camera2D, C a Node3D and K a Camera3D. Scripts reach
// them through the locals in prelude_, C++ checks through the raw pointers.
class TweenModuleTest : public ScriptApiTest {
 protected:
  // The base SetUp has to come first, because the lines after it already use tree_. Names matter
  // here: the prelude finds each node by the short name given to its constructor, so renaming one
  // means changing both places.
  void SetUp() override {
    ScriptApiTest::SetUp();
    a_ = static_cast<game::Node2D*>(tree_->root()->add_child(std::make_unique<game::Node2D>("A")));
    sprite_ = static_cast<game::Sprite2D*>(tree_->root()->add_child(std::make_unique<game::Sprite2D>("S")));
    tree_->root()->add_child(std::make_unique<game::Camera2D>("Cam"));
    cube_ = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("C")));
    eye_ = static_cast<game::Camera3D*>(tree_->root()->add_child(std::make_unique<game::Camera3D>("K")));
    // These locals are declared anew for every chunk a test runs, so nothing a chunk keeps in its
    // own locals reaches the next one. Tests that need a value later store it in A.world, and
    // tests that free S replace this string, since it looks S up.
    prelude_ =
        "local root = Engine.tree_root(); local A = root:get_node('A'); local S = root:get_node('S'); "
        "local Cam = root:get_node('Cam'); local C = root:get_node('C'); local K = root:get_node('K'); ";
  }
  // Advances the tree by n equal steps, n * dt seconds in total. The split matters as well as the
  // sum: one large step makes a tween or sequence handle all its time in a single update, while
  // several small ones show the values in between.
  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) tree_->update(dt);
  }

  // These pointers do not own their nodes; add_child took the unique_ptr and the tree holds it.
  // Each is good only while its node stays in the tree, so a test that queues S to be freed must
  // not read sprite_ afterwards.
  game::Node2D* a_ = nullptr;
  game::Sprite2D* sprite_ = nullptr;
  game::Node3D* cube_ = nullptr;
  game::Camera3D* eye_ = nullptr;
};

TEST_F(TweenModuleTest, ATweenEndsAtTheExactValueAndItsCompletionSeesIt) {
  ASSERT_TRUE(run("Tween.to(A, 'position', Vec2(100, 50), 0.2):on_complete(function() "
                  "print('done', A.position.x, A.position.y) end)"));
  // Three steps of 0.07 make 0.21 s, a little past the 0.2 s duration. Unclamped progress would be
  // 1.05 and give x = 105, so the printed 100 and 50 show that the end value is written exactly,
  // and before the callback runs.
  frames(3, 0.07f);
  EXPECT_EQ(printed(), std::vector<std::string>{"done\t100\t50"});
  EXPECT_FLOAT_EQ(a_->position().x, 100.0f);
}

TEST_F(TweenModuleTest, TargetsResolveInTheFixedOrder) {
  // modulate.a is a Sprite2D row; position.x only a Node2D one; fov is
  // Camera3D's and position of a Camera3D is Node3D's.
  ASSERT_TRUE(run("Tween.to(S, 'modulate.a', 0, 0.5); Tween.to(S, 'position.x', 10, 1); "
                  "Tween.to(K, 'fov', 30, 1); Tween.to(K, 'position', Vec3(1, 2, 3), 1); "
                  "Tween.by(C, 'position.z', -4, 1)"));
  // Eleven steps of 0.1 reach 1.1 s, so the one-second tweens are over even if the float steps add
  // up to slightly less than their nominal sum. C starts at z = 0, which is why the relative -4
  // also ends at -4.
  frames(11, 0.1f);
  EXPECT_EQ(eval("S.modulate.a, S.position.x, K.position.y, C.position.z"), "0\t10\t2\t-4");
  EXPECT_FLOAT_EQ(eye_->fov, 30.0f);
}

TEST_F(TweenModuleTest, LightsResolveBeforeTheirNode3DRows) {
  // Must run before the Tween.to calls below: a property is looked up when the tween is created,
  // as the refusal of the sun's 'range' shows by raising straight from the call.
  game::install_scene3d_tween_hooks();
  auto* lamp = static_cast<game::OmniLight3D*>(tree_->root()->add_child(std::make_unique<game::OmniLight3D>("Lamp")));
  tree_->root()->add_child(std::make_unique<game::DirectionalLight3D>("Sun"));
  ASSERT_TRUE(run("local Lamp = Engine.tree_root():get_node('Lamp'); Tween.to(Lamp, 'energy', 5, 1); "
                  "Tween.to(Lamp, 'range', 9, 1); Tween.to(Lamp, 'position.x', 2, 1)"));
  // Half of each one-second tween, with the default linear ease. Energy 3 is midway from 1 to 5,
  // range 7 midway from 5 to 9 and x = 1 midway from 0 to 2, so these numbers also depend on the
  // lamp's default energy of 1 and range of 5.
  frames(5, 0.1f);
  EXPECT_FLOAT_EQ(lamp->energy, 3.0f);
  EXPECT_FLOAT_EQ(lamp->range, 7.0f);
  EXPECT_DOUBLE_EQ(lamp->get_position().x, 1.0);
  // A sun has no range row to resolve to.
  EXPECT_EQ(error_of("local Sun = Engine.tree_root():get_node('Sun'); Tween.to(Sun, 'range', 9, 1)"),
            "Tween: property 'range' is not tweenable on this target");
}

TEST_F(TweenModuleTest, ANegativeDurationJumpsOnTheFirstStep) {
  // The duration is accepted without an error and treated as already used up. The following step
  // is only a millisecond long, so any real duration would leave A close to its start instead of
  // at (1, 2).
  ASSERT_TRUE(run("Tween.to(A, 'position', {x = 1, y = 2}, -3)"));
  frames(1, 0.001f);
  EXPECT_FLOAT_EQ(a_->position().x, 1.0f);
  EXPECT_FLOAT_EQ(a_->position().y, 2.0f);
}

// Each row breaks one rule, and its whole message is compared, so rewording an error in the module
// means editing the row too. After the table a frame is run to show that no refused call left a
// tween behind.
TEST_F(TweenModuleTest, RefusalsRaiseTheirTextsAndStartNothing) {
  // Some rows fix the order of the checks or a limit. Shaking 'position.x' with the strength 5 is
  // refused for the property, before the strength is looked at. Seed 4294967296 is one more than
  // the largest 32-bit unsigned value, 4294967295, so it is the first integer refused. Tween.to
  // and Tween.by report a bad end value as four components with unused ones as 0, shake reports
  // three.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"Tween.to(42, 'position', Vec2(), 1)",
       "Tween: arg 1 must be a script self, a node handle, RenderPost or Environment"},
      {"Tween.to(A, 'modulate.a', 0, 1)", "Tween: property 'modulate.a' is not tweenable on this target"},
      {"Tween.by(S, 'points', {}, 1)", "Tween: property 'points' is not tweenable on this target"},
      {"Tween.by(A, 'position', Vec2(1, -math.huge), 1)", "Tween: the end value must be finite (got 1, -inf, 0, 0)"},
      {"Tween.to(C, 'scale', Vec3(0, math.huge, 0), 1)", "Tween: the end value must be finite (got 0, inf, 0, 0)"},
      {"Tween.shake(A, 'position.x', 5, 1)",
       "Tween.shake: property 'position.x' cannot be shaken on this target — shakeable properties of a Node2D are: "
       "position, rotation, scale. For a single axis pass a Vec2 with the other component 0 (e.g. Vec2(8, 0)); '.x' "
       "/ '.y' sub-properties are Tween.to / Tween.by only"},
      {"Tween.punch(Cam, 'zoom', Vec2(1, 1), 1)",
       "Tween.punch: property 'zoom' cannot be shaken on this target — shakeable properties of a Camera2D are: "
       "offset, position, rotation, scale. For a single axis pass a Vec2 with the other component 0 (e.g. Vec2(8, "
       "0)); '.x' / '.y' sub-properties are Tween.to / Tween.by only"},
      {"Tween.shake(K, 'fov', 1, 1)",
       "Tween.shake: property 'fov' cannot be shaken on this target — shakeable properties of a Node3D are: "
       "position, rotation, scale. For a single axis pass a Vec2 with the other component 0 (e.g. Vec2(8, 0)); '.x' "
       "/ '.y' sub-properties are Tween.to / Tween.by only"},
      {"Tween.shake(42, 'position', Vec2(1, 1), 1)", "Tween.shake: arg 1 must be a script self or a node handle"},
      {"Tween.shake(A, 'position', 5, 1)",
       "Tween.shake: strength for 'position' must be a Vec2 (per-axis, e.g. Vec2(8, 8)), got number"},
      {"Tween.punch(C, 'position', {x = 1, y = 1}, 1)",
       "Tween.punch: direction for 'position' must be a Vec3 (per-axis, e.g. Vec3(0.1, 0.1, 0)), got table"},
      {"Tween.shake(A, 'rotation', 'x', 1)", "Tween.shake: strength for 'rotation' must be a number, got string"},
      {"Tween.shake(A, 'position', Vec2(1, math.huge), 1)", "Tween.shake: strength must be finite, got (1, inf, 0)"},
      {"Tween.punch(A, 'position', {x = 0, y = 0}, 1)",
       "Tween.punch: direction must be non-zero — it is both the direction and the size of the kick (e.g. Vec2(0, "
       "-12), Vec3(0, 0.3, 0) or 0.2 for rotation)"},
      {"Tween.shake(A, 'position', {x = -1, y = 2}, 1)",
       "Tween.shake: strength must be >= 0 on every axis and > 0 on at least one, got (-1, 2, 0). A shake is "
       "symmetric so a sign has no meaning — use Tween.punch for a directed kick"},
      {"Tween.shake(A, 'rotation', 0, 1)",
       "Tween.shake: strength must be >= 0 on every axis and > 0 on at least one, got (0, 0, 0). A shake is "
       "symmetric so a sign has no meaning — use Tween.punch for a directed kick"},
      {"Tween.punch(A, 'rotation', 0.2, 0)",
       "Tween.punch: duration must be a finite number > 0 (seconds), got 0. For an endless tremble use a positive "
       "duration with { fade_out = false } and :loops(-1)"},
      {"Tween.shake(A, 'rotation', 0.5, 1, 5)",
       "Tween.shake: opts must be a table { frequency: number?, fade_out: boolean?, seed: number? } or nil, got "
       "number"},
      {"Tween.shake(A, 'rotation', 0.5, 1, {[1] = 2})",
       "Tween.shake: opts keys must be strings (frequency / fade_out / seed)"},
      {"Tween.shake(A, 'rotation', 0.5, 1, {frequency = 'x'})",
       "Tween.shake: opts.frequency must be a number (Hz), got string"},
      {"Tween.punch(A, 'rotation', 0.5, 1, {frequency = 0})",
       "Tween.punch: opts.frequency must be a finite number > 0 (oscillations per second, default 10), got 0"},
      {"Tween.shake(A, 'rotation', 0.5, 1, {fade_out = 1})", "Tween.shake: opts.fade_out must be a boolean, got number"},
      {"Tween.shake(A, 'rotation', 0.5, 1, {seed = 1.5})",
       "Tween.shake: opts.seed must be an integer in 0..4294967295, got 1.5"},
      {"Tween.shake(A, 'rotation', 0.5, 1, {seed = 4294967296})",
       "Tween.shake: opts.seed must be an integer in 0..4294967295, got 4294967296"},
      {"Tween.shake(A, 'rotation', 0.5, 1, {seed = 'a'})", "Tween.shake: opts.seed must be an integer, got string"},
      {"Tween.punch(A, 'rotation', 0.5, 1, {seed = 1})",
       "Tween.punch: opts.seed has no effect — a punch is not random (it rings along `direction`). Remove it, or use "
       "Tween.shake for a seeded random vibration"},
      {"Tween.shake(A, 'rotation', 0.5, 1, {freq = 3})",
       "Tween.shake: unknown option 'freq' (expected frequency / fade_out / seed)"},
      {"Tween.punch(A, 'rotation', 0.5, 1, {freq = 3})",
       "Tween.punch: unknown option 'freq' (expected frequency / fade_out)"},
  };
  // error_of gives "ok" when the body raises nothing, so a call that is wrongly accepted fails
  // here as well. The body is streamed into the failure text because the loop would otherwise not
  // tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.body), c.message) << c.body;
  // A tween started by mistake would move its target during this step. The three values below are
  // the defaults of A and S, so they hold only if nothing ran.
  frames(1, 0.1f);
  EXPECT_FLOAT_EQ(a_->rotation(), 0.0f);
  EXPECT_FLOAT_EQ(a_->position().x, 0.0f);
  EXPECT_FLOAT_EQ(sprite_->modulate.a, 1.0f);
}

// A sprite's colour takes any number by assignment; a tween ends where the
// same assignment would.
TEST_F(TweenModuleTest, ASpriteColourTweensToAnyNumber) {
  // The same infinity is refused for a position or a scale, so the finite check on end values
  // depends on the property. Red goes from 1 to 1 and has to come out as exactly 1, untouched by
  // the infinite blue beside it.
  ASSERT_TRUE(run("Tween.to(S, 'modulate', Color(1, 1, math.huge), 0.1)"));
  frames(3, 0.1f);
  // isinf is true for both signs, so the comparison with zero is what tells +inf from -inf. The
  // alpha check below needs the opposite sign for the same reason.
  EXPECT_TRUE(std::isinf(sprite_->modulate.b) && sprite_->modulate.b > 0.0f);
  EXPECT_EQ(sprite_->modulate.r, 1.0f);
  ASSERT_TRUE(run("Tween.to(S, 'modulate.a', -math.huge, 0.1)"));
  frames(3, 0.1f);
  EXPECT_TRUE(std::isinf(sprite_->modulate.a) && sprite_->modulate.a < 0.0f);
}

// A Line2D or Polygon2D morphs vertex by vertex to a list of equal length.
class ShapePointsTweenTest : public TweenModuleTest {
 protected:
  // The base SetUp assigns prelude_ as a whole, so it must run before the += at the end or the
  // locals L and P would be lost. The counts, three vertices for the line and four for the
  // polygon, are quoted in the refusal texts below.
  void SetUp() override {
    TweenModuleTest::SetUp();
    line_ = static_cast<game::Line2D*>(tree_->root()->add_child(std::make_unique<game::Line2D>("L")));
    line_->set_points({{0, 0}, {10, 0}, {20, 0}});
    polygon_ = static_cast<game::Polygon2D*>(tree_->root()->add_child(std::make_unique<game::Polygon2D>("P")));
    polygon_->set_points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    prelude_ += "local L = root:get_node('L'); local P = root:get_node('P'); ";
  }
  game::Line2D* line_ = nullptr;
  game::Polygon2D* polygon_ = nullptr;
};

TEST_F(ShapePointsTweenTest, AMorphMovesEveryVertexToItsTarget) {
  // Vec2 values, {x=, y=} tables and {x, y} pairs all name a vertex.
  ASSERT_TRUE(run("Tween.to(L, 'points', {Vec2(0, 10), {x = 10, y = 20}, {20, 30}}, 0.2); "
                  "Tween.to(P, 'points', {Vec2(0, 0), Vec2(20, 0), Vec2(20, 20), Vec2(0, 20)}, 0.2)"));
  // 0.1 of 0.2 s is progress 0.5. The middle vertex goes from (10, 0) to (10, 20), so it should
  // now be at (10, 10); its x does not change because start and target agree.
  frames(1, 0.1f);
  // Halfway (linear ease): each vertex halfway along its own path.
  ASSERT_EQ(line_->points().size(), 3u);
  EXPECT_FLOAT_EQ(line_->points()[1].x, 10.0f);
  EXPECT_FLOAT_EQ(line_->points()[1].y, 10.0f);
  // Brings the total to 0.3 s, past the 0.2 s duration, so both morphs have written their targets.
  frames(2, 0.1f);
  const std::vector<game::Vec2> line_end = {{0, 10}, {10, 20}, {20, 30}};
  const std::vector<game::Vec2> polygon_end = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  // The size is asserted, not just expected, because the loop indexes points() by the target's
  // length and would read past the end of a shorter list.
  ASSERT_EQ(line_->points().size(), line_end.size());
  for (size_t i = 0; i < line_end.size(); ++i) {
    EXPECT_FLOAT_EQ(line_->points()[i].x, line_end[i].x) << i;
    EXPECT_FLOAT_EQ(line_->points()[i].y, line_end[i].y) << i;
  }
  ASSERT_EQ(polygon_->points().size(), polygon_end.size());
  for (size_t i = 0; i < polygon_end.size(); ++i) {
    EXPECT_FLOAT_EQ(polygon_->points()[i].x, polygon_end[i].x) << i;
    EXPECT_FLOAT_EQ(polygon_->points()[i].y, polygon_end[i].y) << i;
  }
  // Script lists count from 1, so points[3] is index 2 in C++: (20, 30) on the line and (20, 20)
  // on the polygon. This reads the morphed values back through the script property as well.
  EXPECT_EQ(eval("L.points[3].y, P.points[3].x"), "30\t20");
}

TEST_F(ShapePointsTweenTest, RefusedPointListsRaiseTheirTextsAndStartNothing) {
  // Two ways of counting meet in these texts. An element that cannot be read as a point is named
  // by its script position, so the second is points[2]; a non-finite one is named from 0, so the
  // second is points[1]. The minimum is checked before equal counts, which is why one point on the
  // line reports the minimum. An empty list skips that minimum and reports 0 against 4. The
  // bow-tie has four points, so only its crossing edges can be refused.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"Tween.by(L, 'points', {Vec2(), Vec2(), Vec2()}, 1)",
       "Tween.by: 'points' does not support relative tweens — use Tween.to with absolute vertices"},
      {"Tween.to(L, 'points', {Vec2(), 'x', Vec2()}, 1)",
       "Tween points[2] must be a Vec2 ({x=, y=} or a {x, y} pair)"},
      {"Tween.to(L, 'points', {Vec2(), {1}, Vec2()}, 1)",
       "Tween points[2] must be a Vec2 ({x=, y=} or a {x, y} pair)"},
      {"Tween.to(L, 'points', {Vec2()}, 1)", "Tween points: needs at least 2 points, got 1"},
      {"Tween.to(P, 'points', {Vec2(), Vec2(1, 1)}, 1)", "Tween points: needs at least 3 points, got 2"},
      {"Tween.to(L, 'points', {Vec2(), Vec2(0, math.huge), Vec2()}, 1)", "Tween points: points[1] is not finite"},
      {"Tween.to(P, 'points', {Vec2(0, 0), Vec2(10, 10), Vec2(10, 0), Vec2(0, 10)}, 1)",
       "Tween points: target is a self-intersecting polygon (the ring must be a simple polygon)"},
      {"Tween.to(L, 'points', {Vec2(), Vec2(1, 1)}, 1)",
       "Tween points: target has 2 points but the node has 3 — a morph needs equal counts (replace `points` first "
       "if you need a different shape)"},
      {"Tween.to(P, 'points', {}, 1)",
       "Tween points: target has 0 points but the node has 4 — a morph needs equal counts (replace `points` first "
       "if you need a different shape)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.body), c.message) << c.body;
  // Only part of the text is matched here, unlike the rows above, so the wording around the type
  // names is free to vary.
  EXPECT_NE(error_of("Tween.to(L, 'points', 5, 1)").find("table expected, got number"), std::string::npos);
  // One second in all, the duration used in every row, so a morph started by mistake would have
  // finished. The line's middle x would then be 0 for several rows, and the bow-tie would have
  // moved the polygon's third vertex to y = 0.
  frames(2, 0.5f);
  EXPECT_FLOAT_EQ(line_->points()[1].x, 10.0f);
  EXPECT_FLOAT_EQ(polygon_->points()[2].y, 10.0f);
}

TEST_F(ShapePointsTweenTest, PointsReplacedWithAnotherCountEndTheMorph) {
  // The list is replaced in the same chunk that starts the morph, before any step has run. The
  // tween was accepted for three vertices and meets two on its first step.
  ASSERT_TRUE(run("Tween.to(L, 'points', {Vec2(0, 10), Vec2(10, 10), Vec2(20, 10)}, 1); "
                  "L.points = {Vec2(5, 5), Vec2(6, 6)}"));
  frames(3, 0.1f);
  // The script's own list wins: its two points stay as assigned, neither resized nor blended
  // towards the old target.
  ASSERT_EQ(line_->points().size(), 2u);
  EXPECT_FLOAT_EQ(line_->points()[0].x, 5.0f);
  // Three frames ran but a single line is wanted, so the morph must end at the first mismatch
  // instead of reporting it again on each step. The comparison adds 1 for a matching message and 0
  // for another.
  int lines = 0;
  for (const std::string& m : log_.messages()) lines += m.find("\"code\":\"tween.points.count_changed\"") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// The handles' __index is a named function: its errors name the class.
TEST_F(TweenModuleTest, HandleLookupsAreNamedByTheirClass) {
  const struct {
    const char* handle;
    const char* name;
  } cases[] = {
      {"Tween.interval(1)", "TweenHandle.__index"},
      {"Tween.sequence()", "SequenceHandle.__index"},
  };
  for (const auto& c : cases) {
    // Calls the metamethod directly with the handle but no key, which ordinary indexing cannot do.
    // That makes argument 2 the missing one, and Luau puts the function's debug name into the
    // message.
    EXPECT_EQ(error_of(std::string("local h = ") + c.handle + "; getmetatable(h).__index(h)"),
              std::string("missing argument #2 to '") + c.name + "' (value expected)");
  }
  // A name the handle does not have reads as nil and raises nothing, so scripts can test for a
  // method before calling it.
  EXPECT_EQ(eval("type(Tween.interval(1).kill), Tween.sequence().nothing"), "function\tnil");
}

TEST_F(TweenModuleTest, HandleMethodsCheckTheirArguments) {
  // Every row gets its own t and sh, since the prelude runs again with each chunk. Both last 10 s
  // and no frame is run in this test, so they are still live when the row uses them and a refusal
  // can only come from the argument.
  prelude_ += "local t = Tween.to(A, 'position.x', 5, 10); local sh = Tween.shake(A, 'position', Vec2(8, 0), 10); ";
  // The curve ids run from 0 to 31, hence 32 and -1 as the nearest refused values and 31 as an
  // accepted one; 2.5 is refused, not rounded. bind() and bind(nil) differ: a missing argument is
  // an error, an explicit nil is allowed. The chained "ok" rows also show that each setter returns
  // a handle, and that a negative delay raises nothing.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"t:ease(32)", "ease: Ease id 32 out of range (expected 0..31)"},
      {"t:ease(-1)", "ease: Ease id -1 out of range (expected 0..31)"},
      {"t:ease(2.5)", "ease: expected integer Ease id in range 0..31, got 2.5"},
      {"t:ease({})", "ease: expected Ease.<name> integer id or legacy string name, got table"},
      {"t:ease(Ease.out_back):ease(31)", "ok"},
      {"t:overwrite('all')", "overwrite: expected 'same_property' or 'none'"},
      {"t:overwrite('none'):overwrite('same_property')", "ok"},
      {"t:bind()", "bind: arg must be nil, a script self or a node handle"},
      {"t:bind(5)", "bind: arg must be nil, a script self or a node handle"},
      {"t:bind(nil):bind(S)", "ok"},
      {"t.delay(5, 1)", "delay: TweenHandle expected"},
      {"t.on_complete(Tween.sequence(), print)", "on_complete: TweenHandle expected"},
      {"sh:yoyo()", ":yoyo() does not apply to Tween.shake — there is no from / to to reverse; use :loops(n) to repeat it"},
      {"sh:ease(Ease.linear)",
       ":ease() does not apply to Tween.shake — its envelope is the built-in decay; pass { fade_out = false } for a "
       "constant amplitude, or { frequency = Hz } to change the feel"},
      {"Tween.punch(A, 'rotation', 0.2, 1):overwrite('none')",
       ":overwrite() does not apply to Tween.punch — it never overwrites and is never overwritten (shakes stack, and "
       "coexist with Tween.to on the same property); :kill() it explicitly"},
      {"sh:loops(-1):delay(0.5):ignore_time_scale(false)", "ok"},
      {"t:yoyo(false):loops(2):delay(-1):ignore_time_scale()", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.body), c.message) << c.body;
  EXPECT_NE(error_of("t:ignore_time_scale(1)").find("boolean"), std::string::npos);
  EXPECT_NE(error_of("t:on_complete(1)").find("function"), std::string::npos);
  // Unknown keys read as nil, numeric ones included. The last comparison holds only if a tween and
  // a shake hand out the same function object, so the methods are shared and a shake's refusals
  // must be decided inside them.
  EXPECT_EQ(eval("t.nope, t[1], t.delay ~= nil, sh.kill == t.kill"), "nil\tnil\ttrue\ttrue");
}

// yoyo without a flag (or with nil) turns every other pass around; yoyo(false) does not.
TEST_F(TweenModuleTest, YoyoWithoutAFlagReversesEveryOtherPass) {
  auto* other = static_cast<game::Node2D*>(tree_->root()->add_child(std::make_unique<game::Node2D>("B")));
  // loops(2) means two passes in total, 0.5 s each. With yoyo the second pass runs from 10 back to
  // 0 and ends there; with yoyo(false) it runs from 0 to 10 again and ends at 10.
  ASSERT_TRUE(run("Tween.to(A, 'position.x', 10, 0.5):yoyo():loops(2); "
                  "Tween.to(root:get_node('B'), 'position.x', 10, 0.5):yoyo(nil):loops(2); "
                  "Tween.to(S, 'position.x', 10, 0.5):yoyo(false):loops(2)"));
  // 1.5 s, well past the one second that two passes take, so the values read are the resting ones.
  frames(15, 0.1f);
  EXPECT_FLOAT_EQ(a_->position().x, 0.0f);
  EXPECT_FLOAT_EQ(other->position().x, 0.0f);
  EXPECT_FLOAT_EQ(sprite_->position().x, 10.0f);
}

// The world table is writable and shared: chunks keep values there.
TEST_F(TweenModuleTest, StaleHandlesAreRecognisedNotFollowed) {
  // The handle is kept in the world table because a local would be gone when this chunk ends, and
  // the checks below need the same handle in later chunks.
  ASSERT_TRUE(run("A.world.t = Tween.interval(0.05)"));
  EXPECT_EQ(eval("A.world.t:is_running(), A.world.t:is_paused()"), "true\tfalse");
  // 0.1 s outlasts the 0.05 s interval, so the tween is finished and its handle stale from here
  // on. The prelude is extended only after this, to give the following chunks the old handle as t.
  frames(1, 0.1f);
  prelude_ += "local t = A.world.t; ";
  // Setters that would change the tween raise on a stale handle, while the queries answer false
  // and kill, pause and resume quietly return the handle. Cleanup code can therefore call the
  // latter group without checking first.
  EXPECT_EQ(error_of("t:delay(1)"), "delay: tween handle is no longer valid");
  EXPECT_EQ(error_of("t:on_complete(print)"), "on_complete: tween handle is no longer valid");
  EXPECT_EQ(error_of("t:bind(nil)"), "bind: tween handle is no longer valid");
  EXPECT_EQ(eval("t:is_running(), t:is_paused(), t:kill() == t, t:pause() == t, t:resume() == t"),
            "false\tfalse\ttrue\ttrue\ttrue");
  // The slot is reused by the next tween; the old handle still reads stale.
  ASSERT_TRUE(run("A.world.u = Tween.interval(5)"));
  EXPECT_EQ(eval("t:is_running(), A.world.u:is_running()"), "false\ttrue");
  // Both calls go through the old handle. If it were matched by slot alone they would stop the new
  // interval u, which must still be running afterwards.
  ASSERT_TRUE(run("t:kill(); t:pause()"));
  EXPECT_EQ(eval("A.world.u:is_running()"), "true");
  // The lenient methods take anything.
  EXPECT_EQ(eval("t.kill(5), t.is_running(nil), t.is_paused({})"), "5\tfalse\tfalse");
  // A paused tween counts as not running, so is_running() being false does not by itself mean that
  // the tween has ended.
  ASSERT_TRUE(run("A.world.u:pause()"));
  EXPECT_EQ(eval("A.world.u:is_running(), A.world.u:is_paused()"), "false\ttrue");
}

TEST_F(TweenModuleTest, AFreedTargetEndsItsTweens) {
  // Two ties to S are covered: t animates S itself, while b animates A and is only bound to S.
  // Both last 10 s, so after a 0.1 s frame they can have ended only because S went away.
  ASSERT_TRUE(run("A.world.t = Tween.to(S, 'position.x', 5, 10); A.world.b = Tween.to(A, 'position.x', 5, 10):bind(S)"));
  ASSERT_TRUE(run("S:queue_free()"));
  frames(1, 0.1f);
  // Replaces the prelude instead of adding to it, because the default one still looks up S, which
  // has been freed. The handles are reached through A, which is still in the tree.
  prelude_ = "local A = Engine.tree_root():get_node('A'); ";
  EXPECT_EQ(eval("A.world.t:is_running(), A.world.b:is_running()"), "false\tfalse");
}

TEST_F(TweenModuleTest, TheLegacyEaseNoticeIsLoggedOnce) {
  // Two string names and one integer id in one chain. Only the first string should produce the
  // notice, and the later calls with unknown names must not add another.
  EXPECT_EQ(error_of("Tween.interval(1):ease('out_back'):ease('in_quad'):ease(Ease.in_quad)"), "ok");
  EXPECT_EQ(error_of("Tween.interval(1):ease('outback')"), "ease: unknown curve 'outback'");
  EXPECT_EQ(error_of("Tween.interval(1):ease('cubic_bezier')"), "ease: unknown curve 'cubic_bezier'");
  const auto& lines = log_.messages();
  // Counting by the fixed beginning catches a notice for any curve name. The search after it then
  // pins the full text, which suggests the id for the first string used, out_back, and not
  // in_quad.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& m) {
              return m.find("Tween:ease(string) is legacy") != std::string::npos;
            }),
            1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Tween:ease(string) is legacy; use Tween:ease(Ease.out_back)"),
            lines.end());
}

TEST_F(TweenModuleTest, ListPropertiesNamesEveryRow) {
  // The list is keyed by class and then by property, so the inner loop counts rows over all
  // classes. The total is compared with the registry's own count, so adding a property needs no
  // change here. The function wrapper is there because eval takes an expression, not statements.
  EXPECT_EQ(eval("(function() local n = 0 for _, rows in pairs(Tween.list_properties()) do for _ in pairs(rows) do "
                 "n += 1 end end return n end)()"),
            std::to_string(game::tween_property_count()));
  // The numeric id is part of what scripts can read, so renumbering the rows changes this result.
  EXPECT_EQ(eval("(function() local p = Tween.list_properties().Node2D.position return p.value_kind, "
                 "p.conflict_group, p.prop_id end)()"),
            "vec2\tposition\t10");
  // The camera's offset has a conflict group of its own, apart from the 'position' group checked
  // above, so the two properties are not treated as the same one.
  EXPECT_EQ(eval("Tween.list_properties().Camera2D.offset.conflict_group"), "camera_offset");
}

TEST_F(TweenModuleTest, MethodAndIntervalDriveCallbacks) {
  ASSERT_TRUE(run("Tween.method(function(v) print('v', v) end, 10, 20, 1):on_complete(function() print('end') end); "
                  "Tween.interval(0.5):on_complete(function() print('waited') end)"));
  // The first half second takes the method to 15, midway from 10 to 20, and completes the 0.5 s
  // interval. The printed order, "v 15" before "waited", follows the order in which the two were
  // started.
  frames(2, 0.5f);
  // The last step writes the eased value, then the exact end value.
  EXPECT_EQ(printed(), (std::vector<std::string>{"v\t15", "waited", "v\t20", "v\t20", "end"}));
  EXPECT_EQ(error_of("Tween.method(1, 0, 1, 1)").find("function") != std::string::npos, true);
}

TEST_F(TweenModuleTest, ASerialSequenceRunsItsStepsInOrderWithinOneFrame) {
  // The joined tween prints after the callback, not beside the first tween: join attaches to the
  // step appended last, which is the callback. A join placed before append_callback would start
  // together with the first tween.
  ASSERT_TRUE(run(R"(
    local s = Tween.sequence()
    s:append(Tween.to(A, 'position.x', 10, 0.2):on_complete(function() print('first', A.position.x) end))
    s:append_callback(function() print('callback') end)
    s:join(Tween.to(A, 'position.y', 5, 0.3):on_complete(function() print('second', A.position.y) end))
    s:on_complete(function() print('sequence') end)
    A.world.s = s
  )"));
  // One update of 1.0 s has to cover steps of 0.2 and 0.3 s. Time left over from a finished step
  // must pass on to the next; if each step waited for a new frame, only the first lines would be
  // printed.
  frames(1, 1.0f);
  EXPECT_EQ(printed(), (std::vector<std::string>{"first\t10", "callback", "second\t5", "sequence"}));
  EXPECT_EQ(eval("A.world.s:is_running()"), "false");
}

TEST_F(TweenModuleTest, AParallelSequenceRunsItsStepsTogether) {
  ASSERT_TRUE(run(R"(
    A.world.p = Tween.parallel()
      :append(Tween.to(A, 'position.x', 10, 0.2))
      :append(Tween.to(A, 'position.y', 5, 0.3))
      :on_complete(function() print('together') end)
  )"));
  // 0.3 s is the length of the longer child. Run one after the other the two would need 0.5 s, and
  // y would be only a third of the way after this frame, so the end values show that both started
  // at once.
  frames(1, 0.3f);
  EXPECT_EQ(printed(), std::vector<std::string>{"together"});
  EXPECT_FLOAT_EQ(a_->position().x, 10.0f);
  EXPECT_FLOAT_EQ(a_->position().y, 5.0f);
}

TEST_F(TweenModuleTest, SequenceHandleChecks) {
  // Each row starts with a fresh live sequence and a fresh one-second interval, so killing s or
  // using up t in one row does not affect the next.
  prelude_ += "local s = Tween.sequence(); local t = Tween.interval(1); ";
  // join reports its refusals under the name append, so rows for either method expect the same
  // prefix. A child can be taken once only, even by the sequence that already holds it. After kill
  // the building calls raise, while kill, pause, resume and start are accepted, the same split as
  // for tween handles.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"s:append(t); Tween.sequence():append(t)", "append: child is dead or already in another sequence"},
      {"s:append(t); s:join(t)", "append: child is dead or already in another sequence"},
      {"s:append(5)", "append: TweenHandle expected"},
      {"s:join(s)", "append: TweenHandle expected"},
      {"s.append(t, t)", "append: SequenceHandle expected"},
      {"s.join(5, t)", "append: SequenceHandle expected"},
      {"s.start(5)", "start: SequenceHandle expected"},
      {"s.bind(t, nil)", "bind: SequenceHandle expected"},
      {"s.append_interval(nil, 1)", "append_interval: SequenceHandle expected"},
      {"s:bind()", "bind: arg must be nil, a script self or a node handle"},
      {"s:bind(nil):bind(A):start():append_interval(0.5):append_callback(print)", "ok"},
      {"s:kill(); s:append(t)", "append: sequence handle is no longer valid"},
      {"s:kill(); s:append_callback(print)", "append_callback: sequence handle is no longer valid"},
      {"s:kill(); s:append_interval(1)", "append_interval: sequence handle is no longer valid"},
      {"s:kill(); s:on_complete(print)", "on_complete: sequence handle is no longer valid"},
      {"s:kill(); s:ignore_time_scale()", "ignore_time_scale: sequence handle is no longer valid"},
      {"s:kill(); s:bind(nil)", "bind: sequence handle is no longer valid"},
      {"s:kill(); s:kill(); s:pause(); s:resume(); s:start()", "ok"},
      {"Tween.sequence(1)", "too many arguments (expected at most 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.body), c.message) << c.body;
  // The values are evaluated from left to right on one handle, so the first two see the sequence
  // before s:kill() and the rest come after it. The later eval has a new s because the prelude
  // runs again.
  EXPECT_EQ(eval("s:is_running(), s:is_paused(), s:kill():is_running(), s.is_running(5), s.nope, s[2]"),
            "true\tfalse\tfalse\tfalse\tnil\tnil");
  EXPECT_NE(error_of("s:ignore_time_scale('yes')").find("boolean"), std::string::npos);
  EXPECT_EQ(eval("s:pause():is_paused(), s:is_running(), s:resume():is_running()"), "true\tfalse\ttrue");
}

TEST_F(TweenModuleTest, ABoundSequenceEndsWithItsNode) {
  // s stays bound to S, while k is bound and then released by bind(nil). The 5 s intervals rule
  // out a natural end within the one short frame. S's handle is saved in the world table so that
  // it can be tried again once its node is gone.
  ASSERT_TRUE(run("A.world.s = Tween.sequence():append(Tween.interval(5)):bind(S); "
                  "A.world.k = Tween.sequence():append(Tween.interval(5)):bind(S):bind(nil); A.world.S = S"));
  ASSERT_TRUE(run("S:queue_free()"));
  frames(1, 0.1f);
  prelude_ = "local A = Engine.tree_root():get_node('A'); ";
  EXPECT_EQ(eval("A.world.s:is_running(), A.world.k:is_running()"), "false\ttrue");
  // A handle whose node has been freed is refused with the same text as a value of the wrong type,
  // although the sequence k itself is still running.
  EXPECT_EQ(error_of("A.world.k:bind(A.world.S)"), "bind: arg must be nil, a script self or a node handle");
}

TEST_F(TweenModuleTest, AnUnscaledSequenceRunsWhileTheWorldIsFrozen) {
  tree_->set_time_scale(0.0f);
  // ignore_time_scale is called on the sequence and covers the steps inside it; the interval is
  // not marked separately. With a scale of 0 the other sequence gets 0.6 * 0 = 0 seconds and stays
  // in its interval.
  ASSERT_TRUE(run("Tween.sequence():append_interval(0.5):append_callback(function() print('scaled') end); "
                  "Tween.sequence():append_interval(0.5):append_callback(function() print('unscaled') end)"
                  ":ignore_time_scale()"));
  frames(1, 0.6f);
  EXPECT_EQ(printed(), std::vector<std::string>{"unscaled"});
}

TEST_F(TweenModuleTest, TheWorldTableIsOnePerTree) {
  EXPECT_EQ(eval("A.world == S.world, A.world == root.world, type(A.world.clock.Wait), type(A.world.ui)"),
            "true\ttrue\tfunction\ttable");
  // Written through A in one chunk and read through C in the next, so the value has to live in the
  // shared table and not in anything tied to a node or a chunk.
  ASSERT_TRUE(run("A.world.state = 'kept'"));
  EXPECT_EQ(eval("C.world.state"), "kept");
  // Another tree has its own table; a forgotten tree's address gets a new one.
  lua_State* L = vm_.state();
  game::SceneTree other;
  // The pushed tables are left on the stack on purpose, for the comparisons by position below.
  // lua_rawequal compares identity and runs no metamethod.
  game::push_services(L, tree_.get());
  game::push_services(L, &other);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  game::forget_world_services(tree_.get());
  game::push_services(L, tree_.get());
  // After the third push, -1 is the new table, -2 the other tree's and -3 the first one. As the
  // first is still on the stack it cannot be collected, so the new table cannot happen to reuse
  // its address and compare equal.
  EXPECT_FALSE(lua_rawequal(L, -1, -3));
  lua_settop(L, 0);
}

TEST_F(TweenModuleTest, FxPlayNamesItsThreeRefusals) {
  // The two nodes named Dup sit at different depths, one under the root and one under Holder.
  // Siblings alone would not show that the name is counted across the whole tree.
  tree_->root()->add_child(std::make_unique<game::Node2D>("Dup"));
  tree_->root()->add_child(std::make_unique<game::Node>("Holder"))->add_child(std::make_unique<game::Node2D>("Dup"));
  // An empty id is handled as a name that no node has, so it gives the same text as 'Nowhere' with
  // nothing between the quotes.
  EXPECT_EQ(error_of("A.world.fx:Play('')"), "fx:Play: no node named '' in the scene (an fx id is a scene node name)");
  EXPECT_EQ(error_of("A.world.fx:Play('Nowhere')"),
            "fx:Play: no node named 'Nowhere' in the scene (an fx id is a scene node name)");
  EXPECT_EQ(error_of("A.world.fx:Play('Dup')"), "fx:Play: fx id 'Dup' names 2 nodes — fx ids must be unique tree-wide");
  EXPECT_EQ(error_of("A.world.fx:Play('A')"), "fx:Play: node 'A' has no Particles2D / Particles3D in its subtree");
  EXPECT_NE(error_of("A.world.fx:Play()").find("string"), std::string::npos);
  // A 3D emitter makes an effect as a 2D one does.
  tree_->root()->add_child(std::make_unique<game::Node3D>("Embers"))->add_child(
      std::make_unique<game::Particles3D>("Sparks"));
  // Embers is a plain Node3D with an emitter below it, and Sparks is the emitter itself, so the
  // search of a subtree has to include the node it starts from.
  EXPECT_EQ(error_of("A.world.fx:Play('Embers')"), "ok");
  EXPECT_EQ(error_of("A.world.fx:Play('Sparks')"), "ok");
}

TEST_F(TweenModuleTest, SceneSpawnIsEngineSpawnInMethodForm) {
  // Both expressions spawn under A and only the names are compared, so this one check leaves two
  // new children, which the count of 2 below relies on.
  EXPECT_EQ(eval("A.world.scene:Spawn('scenes/prefabs/bullet.json', {parent = A}).name"),
            eval("Engine.spawn('scenes/prefabs/bullet.json', {parent = A}).name"));
  // A step of zero seconds lets the tree do its per-frame work before the children are counted,
  // without advancing any time.
  tree_->update(0.0f);
  EXPECT_EQ(a_->child_count(), 2u);
  EXPECT_EQ(error_of("A.world.scene:Spawn('scenes/missing.json')"),
            "scene:Spawn: failed to instantiate 'scenes/missing.json'");
  // The method form passes the scene table as the first argument, so three written arguments make
  // four, one over the limit of 3 named in the message.
  EXPECT_EQ(error_of("A.world.scene:Spawn('a', nil, 3)"), "too many arguments (expected at most 3)");
}

// The tweens scene of the fixture project, run headless frame by frame.
TEST_F(ScriptApiTest, TweenFixtureSceneRunsHeadless) {
  // Uses the base fixture, without the nodes and the prelude of TweenModuleTest, so the targets
  // and the scripts come from the scene file alone.
  ASSERT_TRUE(loader_->load_scene("scenes/tweens.json", *tree_));
  for (int frame = 0; frame < 12; ++frame) {
    tree_->update(0.1f);
    // A full collection after each frame drops every Lua value that is no longer referenced. A
    // callback or waiting coroutine that the engine needs but has not anchored would disappear
    // here, and its line would be absent from the output.
    lua_gc(vm_.state(), LUA_GCCOLLECT, 0);
  }
  // The list is compared as a whole, so it fixes the order between completions, sequence steps and
  // resumed coroutines, not just which lines appear. A change in the order of work within a frame
  // shows up here even if each end value is still right.
  const std::vector<std::string> expected = {
      "Tween: property 'modulate.a' is not tweenable on this target",
      "Tween.shake: property 'position.x' cannot be shaken on this target — shakeable properties of a Node2D are: "
      "position, rotation, scale. For a single axis pass a Vec2 with the other component 0 (e.g. Vec2(8, 0)); '.x' "
      "/ '.y' sub-properties are Tween.to / Tween.by only",
      "Tween.punch: direction must be non-zero — it is both the direction and the size of the kick (e.g. Vec2(0, "
      "-12), Vec3(0, 0.3, 0) or 0.2 for rotation)",
      "Tween.shake: strength must be >= 0 on every axis and > 0 on at least one, got (-1, 2, 0). A shake is "
      "symmetric so a sign has no meaning — use Tween.punch for a directed kick",
      "Tween.shake: opts.seed must be an integer in 0..4294967295, got 1.5",
      "ease: Ease id 32 out of range (expected 0..31)",
      "ease: expected integer Ease id in range 0..31, got 2.5",
      ":yoyo() does not apply to Tween.shake — there is no from / to to reverse; use :loops(n) to repeat it",
      "rows\t" + std::to_string(game::tween_property_count()),
      "world\ttrue\tshared by Mover",
      "clock resumed",
      "completed while waiting",
      "jumped\t1\t2",
      "to done\t100\t50",
      "seq first",
      "completed after its coroutine",
      "seq callback",
      "coroutine resumed",
      "seq second",
      "seq done",
      "sprite\t0\t10",
      "delay: tween handle is no longer valid",
      "stale\tfalse\ttrue\ttrue",
  };
  EXPECT_EQ(printed(), expected);
}

}  // namespace
}  // namespace api_test
