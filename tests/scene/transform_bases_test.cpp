/*
 * Checks how 2D and 3D nodes derive global transforms, how Node3D keeps a rotation and scale form
 * beside its basis, and how the scene tree blends 3D poses between physics ticks. The
 * interpolation tests share one path: update runs a tick in which nodes move themselves,
 * interp_apply writes the blended pose into the nodes, and interp_restore puts the tick's pose
 * back. Restore has to follow apply before the next tick, or movement would start from a drawn
 * pose. Nodes belong to the tree once added, so the tests hold plain pointers that are valid while
 * the tree or a returned owner keeps the node.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr double kPi = std::numbers::pi;

// The tight default tolerance fits the double precision of the 3D maths. Checks on poses moved by
// a float time step need a wider one.
void expect_near(const Vec3d& a, const Vec3d& b, double eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A Node2D inherits its transform only from a direct Node2D parent. The plain node between them
// cuts the chain, so the leaf's global position is its local one.
TEST(Node2D, PlainNodeStartsANewChain) {
  SceneTree tree;
  auto* top = static_cast<Node2D*>(tree.root()->add_child(std::make_unique<Node2D>("top")));
  Node* plain = top->add_child(std::make_unique<Node>("plain"));
  auto* leaf = static_cast<Node2D*>(plain->add_child(std::make_unique<Node2D>("leaf")));
  leaf->set_position({3.0f, 4.0f});
  top->set_position({100.0f, 0.0f});
  EXPECT_EQ(leaf->get_global_transform().origin, (Vec2{3.0f, 4.0f}));
  top->set_position({200.0f, 0.0f});
  // The first read has left the leaf with an up-to-date global transform. Moving top again must
  // not mark it stale, because the invalidation stops at the plain node too.
  EXPECT_FALSE(leaf->global_dirty());
  EXPECT_EQ(leaf->get_global_transform().origin, (Vec2{3.0f, 4.0f}));
}

TEST(Node2D, ChildFollowsParentAndSortingLayerInherits) {
  SceneTree tree;
  auto* parent = static_cast<Node2D*>(tree.root()->add_child(std::make_unique<Node2D>("p")));
  auto* child = static_cast<Node2D*>(parent->add_child(std::make_unique<Node2D>("c")));
  parent->set_position({10.0f, 0.0f});
  parent->set_scale({2.0f, 2.0f});
  child->set_position({1.0f, 1.0f});
  // The parent's scale applies before its position: 10 + 2 * 1 = 12 and 0 + 2 * 1 = 2.
  EXPECT_EQ(child->get_global_transform().origin, (Vec2{12.0f, 2.0f}));
  parent->set_position({20.0f, 0.0f});
  // The global transform was already read once, so this fails if moving the parent does not
  // invalidate the child's stored result.
  EXPECT_EQ(child->get_global_transform().origin, (Vec2{22.0f, 2.0f}));
  parent->set_sorting_layer(3);
  EXPECT_EQ(child->effective_sorting_layer(), 3);
  child->set_sorting_layer(1);
  EXPECT_EQ(child->effective_sorting_layer(), 1);
  child->set_sorting_layer(0);  // layer 0 is a layer of its own, not "inherit"
  EXPECT_EQ(child->effective_sorting_layer(), 0);
  // A negative layer means inherit, which brings back the parent's 3.
  child->set_sorting_layer(-1);
  EXPECT_EQ(child->effective_sorting_layer(), 3);
}

TEST(Node3D, RotationAndScaleForms) {
  Node3D n("n");
  n.set_rotation({0.0, kPi / 2, 0.0});
  const Basis b = n.get_transform().basis;
  // A quarter turn about y takes the x axis to -z. With scale 2 the same axis becomes -2 long on
  // z, which shows that scale multiplies the rotated axes and leaves the angles alone.
  expect_near(b.x_axis, {0.0, 0.0, -1.0});
  n.set_scale({2.0, 2.0, 2.0});
  expect_near(n.get_rotation(), {0.0, kPi / 2, 0.0});
  expect_near(n.get_transform().basis.x_axis, {0.0, 0.0, -2.0});
  // After a basis write, one Euler-form setter keeps the other half of the
  // form: scale after rotation, rotation after scale.
  Node3D scaled("s");
  // set_transform stores a basis only, so the setter that follows has to work out rotation and
  // scale from it before replacing one half. Skipping that would reset the other half to an
  // earlier value.
  scaled.set_transform(n.get_transform());
  scaled.set_scale({3.0, 3.0, 3.0});
  expect_near(scaled.get_rotation(), {0.0, kPi / 2, 0.0});
  expect_near(scaled.get_transform().basis.x_axis, {0.0, 0.0, -3.0});
  Node3D turned("r");
  turned.set_transform(n.get_transform());
  turned.set_rotation({0.0, 0.0, 0.0});
  expect_near(turned.get_scale(), {2.0, 2.0, 2.0});
  expect_near(turned.get_transform().basis.x_axis, {2.0, 0.0, 0.0});

  Node3D mirror("m");
  // The determinant is -1 * -2 * -3 = -6. A mirrored basis like this must read back with negative
  // scale on the three axes; positive values would lose the mirroring when the basis is rebuilt.
  mirror.set_transform({Basis::from_scale({-1.0, -2.0, -3.0}), {}});
  const Vec3d s = mirror.get_scale();
  EXPECT_LT(s.x, 0.0);
  EXPECT_LT(s.y, 0.0);
  EXPECT_LT(s.z, 0.0);
}

TEST(Node3D, RotationDegreesRoundTripIsSinglePrecisionConstant) {
  Node3D n("n");
  n.set_rotation_degrees({90.0, 0.0, 0.0});
  const double got = n.get_rotation_degrees().x;
  EXPECT_NEAR(got, 90.0, 1e-4);
  // The small error is part of the tested behaviour. Converting with full double precision
  // constants could return exactly 90 and would fail here.
  EXPECT_NE(got, 90.0);
}

TEST(Node3D, SetPositionKeepsAuthoritativeEulerForm) {
  Node3D n("n");
  n.set_rotation({0.3, 0.2, 0.1});
  n.set_position({1.0, 2.0, 3.0});
  // After set_rotation the angles are the source and the basis is out of date. Moving the node
  // must neither rebuild the basis nor mark the angles stale. The exact comparison below works
  // because the angles are returned as stored, not recovered from a basis.
  EXPECT_EQ(n.stale_flags(), Node3D::kBasisStale);
  EXPECT_EQ(n.get_rotation(), (Vec3d{0.3, 0.2, 0.1}));
}

TEST(Node3D, LookAtOwnPositionFailsAndScaleIsKept) {
  SceneTree tree;
  auto* n = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("n")));
  n->set_position({1.0, 0.0, 0.0});
  n->set_scale({2.0, 3.0, 4.0});
  const Transform3D before = n->get_transform();
  // Looking at its own position gives no direction, and a zero up vector below gives no roll. Both
  // return false, and the first is checked to leave the transform exactly as it was.
  EXPECT_FALSE(n->look_at({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}));
  EXPECT_EQ(n->get_transform(), before);
  EXPECT_FALSE(n->look_at({5.0, 0.0, 0.0}, {0.0, 0.0, 0.0}));
  // From x = 1 to a target at x = 1, z = -10 the direction is straight along -z. The new rotation
  // replaces the old one while the uneven scale survives.
  ASSERT_TRUE(n->look_at({1.0, 0.0, -10.0}, {0.0, 1.0, 0.0}));
  expect_near(n->get_scale(), {2.0, 3.0, 4.0}, 1e-9);
  expect_near(n->get_forward(), {0.0, 0.0, -1.0}, 1e-9);
}

TEST(Node3D, ToLocalInvertsToGlobal) {
  SceneTree tree;
  auto* p = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("p")));
  auto* c = static_cast<Node3D*>(p->add_child(std::make_unique<Node3D>("c")));
  p->set_rotation({0.4, -1.1, 0.25});
  // Uneven scale under a rotation makes this a real test of the inverse: transposing the basis
  // undoes a pure rotation but not this one.
  p->set_scale({1.0, 3.0, 0.5});
  p->set_position({5.0, -2.0, 7.0});
  c->set_position({1.0, 2.0, 3.0});
  const Vec3d pt{0.7, -3.0, 12.0};
  expect_near(c->to_local(c->to_global(pt)), pt, 1e-9);
}

TEST(Node3D, CountedOnceAndNeverNegative) {
  SceneTree tree;
  auto node = std::make_unique<Node3D>("n");
  Node3D* raw = node.get();
  tree.root()->add_child(std::move(node));
  EXPECT_EQ(tree.node3d_count(), 1);
  // remove_child hands ownership back, so the node lives on outside the tree and can be added
  // again. The count must follow both moves and not count it twice.
  auto back = tree.root()->remove_child(raw);
  EXPECT_EQ(tree.node3d_count(), 0);
  tree.root()->add_child(std::move(back));
  EXPECT_EQ(tree.node3d_count(), 1);
  // 1 - 5 would be -4; the count stops at 0.
  tree.add_node3d_count(-5);
  EXPECT_EQ(tree.node3d_count(), 0);
}

// Moves its node along x inside every physics tick.
class Mover : public Node3D {
 public:
  using Node3D::Node3D;
  double speed = 60.0;  // one unit per tick at 60 ticks a second
  bool moving = true;
  // Runs inside the tick, which is what makes the move a blended one. The same set_position call
  // made between ticks snaps instead.
  void physics_process(float dt) override {
    if (moving) set_position(get_position() + Vec3d{speed * dt, 0.0, 0.0});
  }
};

TEST(PhysicsInterpolation, DrawnPoseLiesBetweenTicks) {
  SceneTree tree;
  tree.set_physics_interpolation(true);
  auto* m = static_cast<Mover*>(tree.root()->add_child(std::make_unique<Mover>("m")));
  tree.update(1.0f / 60.0f);  // tick 1: 0 -> 1
  tree.update(1.0f / 60.0f);  // tick 2: 1 -> 2
  ASSERT_EQ(tree.interpolation_entry_count(), 1u);
  const float alpha = tree.physics_clock().interpolation_fraction();
  tree.interp_apply();
  // The last two ticks ended at 1 and 2, so the drawn x is 1 + alpha * (2 - 1).
  EXPECT_NEAR(m->get_position().x, 1.0 + alpha, 1e-4);
  EXPECT_NEAR(tree.interpolated_global_transform(*m).origin.x, m->get_position().x, 1e-4);
  tree.interp_restore();
  EXPECT_NEAR(m->get_position().x, 2.0, 1e-4);
}

TEST(PhysicsInterpolation, MoveOutsideTicksSnapsAndRestLosesEntry) {
  SceneTree tree;
  tree.set_physics_interpolation(true);
  auto* m = static_cast<Mover*>(tree.root()->add_child(std::make_unique<Mover>("m")));
  tree.update(1.0f / 60.0f);
  tree.update(1.0f / 60.0f);
  // Such a move sets the previous and the current pose together, so the node is drawn at 50 and
  // not somewhere on the way from 2.
  m->set_position({50.0, 0.0, 0.0});  // teleport between ticks
  tree.interp_apply();
  EXPECT_NEAR(m->get_position().x, 50.0, 1e-9);
  tree.interp_restore();
  m->moving = false;
  tree.update(1.0f / 60.0f);  // previous != current still (snap set both, then tick end compares)
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(tree.interpolation_entry_count(), 0u);
  EXPECT_FALSE(m->interpolated());
}

// Steps out and back to where it was inside every physics tick.
class Wobbler : public Node3D {
 public:
  using Node3D::Node3D;
  bool moving = true;
  void physics_process(float /*dt*/) override {
    if (!moving) return;
    // Returning to the saved value makes the end pose exactly equal to the start, so comparing
    // only the two poses would find no move.
    const Vec3d at = get_position();
    set_position(at + Vec3d{1.0, 0.0, 0.0});
    set_position(at);
  }
};

// A node that moved inside a tick keeps its entry even when it ends the tick
// where it began; only a tick without any move lets it come to rest.
TEST(PhysicsInterpolation, AMoveBackInsideATickKeepsTheEntry) {
  SceneTree tree;
  tree.set_physics_interpolation(true);
  auto* w = static_cast<Wobbler*>(tree.root()->add_child(std::make_unique<Wobbler>("w")));
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(tree.interpolation_entry_count(), 1u);
  EXPECT_TRUE(w->interpolated());
  w->moving = false;
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(tree.interpolation_entry_count(), 0u);
  EXPECT_FALSE(w->interpolated());
}

TEST(PhysicsInterpolation, SwitchingOffClearsEntriesAndFlags) {
  SceneTree tree;
  tree.set_physics_interpolation(true);
  auto* m = static_cast<Mover*>(tree.root()->add_child(std::make_unique<Mover>("m")));
  tree.update(1.0f / 60.0f);
  ASSERT_TRUE(m->interpolated());
  tree.set_physics_interpolation(false);
  // The node's flag and the tree's entry have to go together, or the node would claim an entry
  // that the tree no longer holds.
  EXPECT_FALSE(m->interpolated());
  EXPECT_EQ(tree.interpolation_entry_count(), 0u);
}

TEST(PhysicsInterpolation, ResetDrawsTheNodeAndItsNode3DChildrenUnblended) {
  SceneTree tree;
  tree.set_physics_interpolation(true);
  auto* m = static_cast<Mover*>(tree.root()->add_child(std::make_unique<Mover>("m")));
  auto* child = static_cast<Mover*>(m->add_child(std::make_unique<Mover>("child")));
  auto* other = static_cast<Mover*>(tree.root()->add_child(std::make_unique<Mover>("other")));
  tree.update(1.0f / 60.0f);
  tree.update(1.0f / 60.0f);
  const float alpha = tree.physics_clock().interpolation_fraction();
  ASSERT_LT(alpha, 0.8f);  // a blended pose stays clear of the last tick's
  // The reset reaches the child as well, so both are drawn at 2, the pose of the last tick. other
  // is a sibling and shows that the rest of the tree keeps blending.
  m->reset_physics_interpolation();
  tree.interp_apply();
  EXPECT_NEAR(m->get_position().x, 2.0, 1e-4);
  EXPECT_NEAR(child->get_position().x, 2.0, 1e-4);
  EXPECT_NEAR(other->get_position().x, 1.0 + alpha, 1e-4);  // not below the reset node: still blended
  tree.interp_restore();
}

TEST(PhysicsInterpolation, TwoDimensionalBodiesAreReportedOncePerTree) {
  const std::string line =
      "{\"code\":\"physics.interpolation.2d_not_interpolated\",\"detail\":\"physics.interpolation draws the 3D "
      "nodes (Node3D) between ticks; the 2D bodies of this scene still move once per tick\",\"fix\":\"fine for a "
      "60 Hz display; for 2D on a faster display keep the 2D motion in Process (docs/3d-general.md\xE3\x80\x8C"
      "GAMEPLAY\xE3\x80\x8D)\",\"key\":\"physics.interpolation\"}";
  struct Case {
    bool interpolation;
    int bodies;
    int lines;
  };
  for (const Case c : {Case{true, 1, 1}, Case{true, 0, 0}, Case{false, 3, 0}}) {
    testkit::LogCapture log;
    SceneTree tree;
    tree.set_physics_interpolation(c.interpolation);
    // The lambda holds c by reference. That works because the tree is declared inside the loop
    // body and is destroyed before c.
    tree.services().physics_2d_body_count = [&c] { return c.bodies; };
    // Three updates with one expected line show that the warning is not repeated per tick.
    for (int i = 0; i < 3; ++i) tree.update(1.0f / 60.0f);
    int seen = 0;
    for (const auto& r : log.records()) {
      // Searching for a part of the code and then comparing the whole message makes a changed text
      // show up as a text difference, not as a missing line.
      if (r.message.find("2d_not_interpolated") == std::string::npos) continue;
      ++seen;
      EXPECT_EQ(r.message, line);
      EXPECT_EQ(r.priority, platform::LogPriority::Warning);
    }
    EXPECT_EQ(seen, c.lines) << c.interpolation << " " << c.bodies;
  }
}

TEST(PhysicsInterpolation, InterpolateTransformEnds) {
  const Transform3D a{Basis::from_euler_yxz({0.0, 0.3, 0.0}), {0.0, 0.0, 0.0}};
  const Transform3D b{Basis::from_euler_yxz({0.0, 0.9, 0.0}), {4.0, 0.0, 0.0}};
  // Compared exactly: the ends must return the inputs themselves, since blending and normalising a
  // rotation could change the last digits. For the same reason two equal bases come back unchanged
  // at 0.5, while the origin still moves from 0 to 1.
  EXPECT_EQ(interpolate_transform(a, b, 0.0f), a);
  EXPECT_EQ(interpolate_transform(a, b, 1.0f), b);
  const Transform3D same{a.basis, {2.0, 0.0, 0.0}};
  const Transform3D mid = interpolate_transform(a, same, 0.5f);
  EXPECT_EQ(mid.basis, a.basis);
  EXPECT_EQ(mid.origin.x, 1.0);
}

}  // namespace
}  // namespace game
