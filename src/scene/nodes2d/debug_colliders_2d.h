#pragma once
// The physics debug view of 2D shapes: every CollisionShape2D of a subtree as
// a tinted quad over the scene. It only queues draws; the scene is unchanged.
#include <array>

namespace game {

class Node;
class Renderer;
class SceneTree;
struct Material;

// The colour every collider is drawn in.
inline constexpr std::array<float, 4> kDebugColliderColor2D{0.2f, 1.0f, 0.45f, 1.0f};

struct DebugColliderContext2D {
  Renderer& renderer;
  const std::array<float, 4>& color;
  const Material& circle_material;
  const Material& rect_material;
};

// Pre-order, children in list order, whatever their type or visibility: a
// hidden parent or a layer must not hide the hitbox being debugged.
void draw_debug_colliders_2d(const DebugColliderContext2D& context, Node& root);

// Installs the walk as the tree's collider overlay (drawn while the physics
// debug flag is set).
void install_debug_colliders_2d(SceneTree& tree);

}  // namespace game
