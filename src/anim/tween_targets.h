#pragma once
// Property reads and writes of the node classes the tween engine knows.
#include <cstdint>

#include "anim/tween_types.h"

namespace game {

class Node;
class Node3D;

// Node3D position, rotation (Euler YXZ, radians), scale and their axes
// (400 to 411), Camera3D fov and size (420, 421).
bool read_node3d_property(Node3D& node, uint16_t property_id, TweenValue& out);
bool write_node3d_property(Node3D& node, uint16_t property_id, const TweenValue& value);
// The shakeable properties only (10, 13, 14, 51, 201, 204, 207, 400, 404,
// 408); writes never move a physics body.
bool read_render_property(Node& node, uint16_t property_id, TweenValue& out);
bool write_render_property(Node& node, uint16_t property_id, const TweenValue& value);

}  // namespace game
