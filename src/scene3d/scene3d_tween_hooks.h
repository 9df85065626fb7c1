#pragma once
// The tween engine's way into the 3D scene: one getter and one setter for
// every scene3d row (the environment 500 to 517, lights 530 to 536, decals
// 540 to 542). The application installs them once.
#include <cstdint>

#include "anim/tween_types.h"
#include "scene3d/environment/environment_properties.h"

namespace game {

class Node;

// Installs the scene3d rows' getter and setter and the physics sync that a
// tween's position and rotation writes go through.
void install_scene3d_tween_hooks();

// A tween value of an environment row as the live parameter table takes it.
EnvironmentValue environment_value_of_tween(const TweenValue& value);

// A light's tweenable value; false for another node, or for range and
// attenuation of a light without them.
bool read_light_property(Node& node, uint16_t property_id, TweenValue& out);
// Clamps the value as the tween rows say, then stores it; false as above.
bool write_light_property(Node& node, uint16_t property_id, const TweenValue& value);

}  // namespace game
