#include "loader/nodes3d/node_types_3d.h"

#include "loader/nodes3d/raycast_hitbox_keys.h"
#include "loader/nodes3d/skeleton_modifier_keys.h"
#include "loader/nodes3d/spring_bone_keys.h"
#include "loader/nodes3d/trail_keys.h"

namespace game {

namespace {

// The node classes of the 3D factory itself, then its families in the order
// the factory asks them: navigation, hitboxes, trails, skeleton modifiers,
// spring bones, lights and physics. One list, so the scene schema and the
// key tables can be checked against exactly what the factory builds.
constexpr std::string_view kNode3DTypes[] = {
    "Node3D", "Camera3D", "Sprite3D", "AnimatedSprite3D", "MeshInstance3D", "MultiMeshInstance3D", "GridMap",
    "Terrain3D", "Particles3D", "AnimationPlayer3D", "BoneAttachment3D", "AudioPlayer3D", "FogVolume", "ProbeGI",
    "ReflectionProbe", "Decal", "WaterSurface3D",
    "NavigationRegion3D", "NavigationAgent3D",
    "RaycastHitbox3D",
    "Trail3D",
    "TwoBoneIK3D", "LookAtModifier3D", "AlignUpModifier3D",
    "SpringBoneSimulator3D", "SpringBoneCollisionSphere3D", "SpringBoneCollisionCapsule3D", "SpringBoneCollisionPlane3D",
    "DirectionalLight3D", "OmniLight3D", "SpotLight3D",
    "CollisionShape3D", "StaticBody3D", "CharacterBody3D", "Area3D", "RayCast3D", "RigidBody3D", "AnimatableBody3D",
    "HingeJoint3D", "SliderJoint3D",
};

}  // namespace

bool is_node3d_type(std::string_view type) {
  // The families answer for their own types.
  if (is_raycast_hitbox_type(type) || is_trail_type(type) || is_skeleton_modifier_type(type) ||
      is_spring_bone_type(type)) {
    return true;
  }
  for (std::string_view n : kNode3DTypes) {
    if (type == n) return true;
  }
  return false;
}

std::span<const std::string_view> node3d_type_names() { return kNode3DTypes; }

}  // namespace game
