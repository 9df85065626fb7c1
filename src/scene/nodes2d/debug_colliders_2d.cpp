/*
 * Walks a node subtree and queues one tinted quad through the renderer for each CollisionShape2D
 * in it. Installing stores that walk as a callback in the tree's services, and the root is looked
 * up at each call.
 */
#include "scene/nodes2d/debug_colliders_2d.h"

#include "renderer/renderer.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/scene_tree.h"

namespace game {

void draw_debug_colliders_2d(const DebugColliderContext2D& context, Node& root) {
  if (auto* shape = dynamic_cast<CollisionShape2D*>(&root)) {
    const bool circle = shape->shape_kind == kShapeCircle2D;
    Rect2 rect;
    if (circle) {
      const float r = shape->radius;
      // Centred on the node's origin: radius 3 gives a quad from -3 to 3 on both axes.
      rect = Rect2{-r, -r, 2.0f * r, 2.0f * r};
    } else {
      rect = Rect2{-shape->size.x * 0.5f, -shape->size.y * 0.5f, shape->size.x, shape->size.y};
    }
    const Color color{context.color[0], context.color[1], context.color[2], context.color[3]};
    context.renderer.draw_quad(shape->get_global_transform(), rect, color,
                               circle ? &context.circle_material : &context.rect_material);
  }
  for (const auto& child : root.children()) draw_debug_colliders_2d(context, *child);
}

void install_debug_colliders_2d(SceneTree& tree) {
  // Captures the tree by reference, so the tree must outlive this callback.
  tree.services().draw_debug_colliders_2d = [&tree](Renderer& renderer, const Material& circle,
                                                    const Material& rect) {
    draw_debug_colliders_2d(DebugColliderContext2D{renderer, kDebugColliderColor2D, circle, rect}, *tree.root());
  };
}

}  // namespace game
