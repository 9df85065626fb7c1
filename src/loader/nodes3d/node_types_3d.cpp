#include "loader/nodes3d/node_types_3d.h"

#include <initializer_list>

#include "loader/nodes3d/node_keys_physics_3d.h"
#include "loader/nodes3d/raycast_hitbox_keys.h"
#include "loader/nodes3d/trail_keys.h"
#include "loader/nodes3d/skeleton_modifier_keys.h"
#include "loader/nodes3d/spring_bone_keys.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/navigation/navigation_keys.h"

namespace game {

namespace {

bool one_of(std::string_view type, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (type == n) return true;
  }
  return false;
}

}  // namespace

bool is_node3d_type(std::string_view type) {
  // The node classes of the 3D factory itself, then its families in the order
  // the factory asks them: navigation, hitboxes, trails, skeleton modifiers,
  // spring bones, lights and physics.
  return one_of(type, {"Node3D", "Camera3D", "Sprite3D", "AnimatedSprite3D", "MeshInstance3D", "MultiMeshInstance3D",
                       "GridMap", "Terrain3D", "Particles3D", "AnimationPlayer3D", "BoneAttachment3D", "AudioPlayer3D",
                       "FogVolume", "ProbeGI", "ReflectionProbe", "Decal", "WaterSurface3D"}) ||
         is_navigation_node_type(type) || is_raycast_hitbox_type(type) || is_trail_type(type) ||
         is_skeleton_modifier_type(type) || is_spring_bone_type(type) ||
         is_light_class_name(type) || is_physics_node_3d_type(type);
}

}  // namespace game
