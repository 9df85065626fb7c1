/*
 * Checks that collision shapes in a scene tree become quad draw calls, using a renderer that
 * records calls instead of drawing. One test calls the drawing function directly with its own
 * materials; the other goes through SceneTree::render and its debug flag. Both filter the
 * recording down to quads and match them to shapes by position, so the order in which shapes are
 * added matters.
 */
#include "scene/nodes2d/debug_colliders_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/narrow_phase_2d.h"
#include "renderer/render_types.h"
#include "scene/nodes2d/node2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// The parent owns the new shape and the returned pointer only borrows it. Radius and size are both
// stored; the kind decides which one shapes the quad.
CollisionShape2D* add_shape(Node* parent, uint32_t kind, float radius, Vec2 size) {
  auto shape = std::make_unique<CollisionShape2D>("shape");
  shape->shape_kind = kind;
  shape->radius = radius;
  shape->size = size;
  return static_cast<CollisionShape2D*>(parent->add_child(std::move(shape)));
}

std::vector<testkit::RecordingRenderer::Call> quads(const testkit::RecordingRenderer& r) {
  std::vector<testkit::RecordingRenderer::Call> out;
  for (const auto& c : r.calls) {
    if (c.what == "draw_quad") out.push_back(c);
  }
  return out;
}

// Turning by a quarter in floats leaves small rounding errors, so transforms are compared with a
// tolerance.
bool near(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f; }

TEST(DebugColliders2D, EveryShapeIsQueuedInTreeOrderUnderItsGlobalTransform) {
  SceneTree tree;
  // A rotated, scaled, faded-out 2D parent, and a plain node of another type.
  auto* parent = static_cast<Node2D*>(tree.root()->add_child(std::make_unique<Node2D>("parent")));
  parent->set_position({100.0f, 50.0f});
  parent->set_rotation(static_cast<float>(M_PI / 2));
  parent->set_scale({2.0f, 2.0f});
  // Zero opacity would hide the parent's own drawing; the overlay must ignore it, which the alpha
  // of 1 below confirms.
  parent->set_opacity(0.0f);
  CollisionShape2D* circle = add_shape(parent, kShapeCircle2D, 0.0f, {});
  circle->set_position({10.0f, 0.0f});
  Node* plain = tree.root()->add_child(std::make_unique<Node>("plain"));
  add_shape(plain, kShapeRectangle2D, 5.0f, {10.0f, 20.0f});
  add_shape(tree.root(), 7, 3.0f, {4.0f, 6.0f});  // any kind but a circle is a rectangle

  testkit::RecordingRenderer renderer;
  // Quads are matched to these materials by address, so both must stay alive until the checks are
  // done.
  const Material circle_mat{"quad_debug_collider.frag", {0.0f, 0.1f, 0.0f, 0.0f}};
  const Material rect_mat{"quad_debug_collider.frag", {1.0f, 0.08f, 0.0f, 0.0f}};
  draw_debug_colliders_2d(DebugColliderContext2D{renderer, kDebugColliderColor2D, circle_mat, rect_mat},
                          *tree.root());

  const auto q = quads(renderer);
  ASSERT_EQ(q.size(), 3u);
  // Radius 0: a zero-sized quad, still queued, with the circle material.
  EXPECT_EQ(q[0].source, &circle_mat);
  EXPECT_EQ(q[0].rect.x, 0.0f);
  EXPECT_EQ(q[0].rect.w, 0.0f);
  EXPECT_EQ(q[0].rect.h, 0.0f);
  // (10, 0) turned a quarter and doubled, then moved: (100, 70); x axis (0, 2).
  EXPECT_TRUE(near(q[0].transform.origin, {100.0f, 70.0f}));
  EXPECT_TRUE(near(q[0].transform.x_axis, {0.0f, 2.0f}));
  EXPECT_EQ(q[1].source, &rect_mat);
  // The quad is centred on the shape: a size of 10 by 20 starts at (-5, -10). The radius of 5
  // plays no part for a rectangle.
  EXPECT_EQ(q[1].rect.x, -5.0f);
  EXPECT_EQ(q[1].rect.y, -10.0f);
  EXPECT_EQ(q[1].rect.w, 10.0f);
  EXPECT_EQ(q[1].rect.h, 20.0f);
  EXPECT_EQ(q[2].source, &rect_mat);
  EXPECT_EQ(q[2].rect.w, 4.0f);
  for (const auto& c : q) {
    EXPECT_FLOAT_EQ(c.color.r, 0.2f);
    EXPECT_FLOAT_EQ(c.color.g, 1.0f);
    EXPECT_FLOAT_EQ(c.color.b, 0.45f);
    EXPECT_FLOAT_EQ(c.color.a, 1.0f);
  }
}

TEST(DebugColliders2D, TheTreeDrawsTheOverlayOnlyWhileTheFlagIsSet) {
  SceneTree tree;
  add_shape(tree.root(), kShapeCircle2D, 8.0f, {});
  add_shape(tree.root(), kShapeRectangle2D, 0.0f, {6.0f, 6.0f});
  testkit::RecordingRenderer renderer;
  // The flag has not been touched yet, so this also checks that the overlay starts switched off.
  tree.render(renderer);
  EXPECT_TRUE(quads(renderer).empty());

  tree.set_physics_debug_draw(true);
  // Recorded calls pile up across renders, so the list is emptied before each new count.
  renderer.calls.clear();
  tree.render(renderer);
  const auto q = quads(renderer);
  ASSERT_EQ(q.size(), 2u);
  // The recorded source is an untyped pointer; the cast is right because a material is what the
  // overlay passes there. The circle was added first, so it comes first.
  const auto* circle = static_cast<const Material*>(q[0].source);
  const auto* rect = static_cast<const Material*>(q[1].source);
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(circle->shader, "quad_debug_collider.frag");
  EXPECT_EQ(circle->params[0], 0.0f);
  EXPECT_EQ(rect->params[0], 1.0f);
  // The quad spans the diameter, so radius 8 gives a width of 16.
  EXPECT_EQ(q[0].rect.w, 16.0f);

  tree.set_physics_debug_draw(false);
  renderer.calls.clear();
  tree.render(renderer);
  EXPECT_TRUE(quads(renderer).empty());
}

}  // namespace
}  // namespace game
