#include "loader/nodes3d/node_types_3d.h"

#include "loader/nodes3d/node_keys_physics_3d.h"
#include "loader/nodes3d/raycast_hitbox_keys.h"
#include "loader/nodes3d/skeleton_modifier_keys.h"
#include "loader/nodes3d/spring_bone_keys.h"
#include "loader/nodes3d/trail_keys.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/navigation/navigation_keys.h"

namespace game {

namespace {

// Every name, in the order the factory asks: its own classes, then
// navigation, hitboxes, trails, skeleton modifiers, spring bones, lights and
// physics. It serves the suggestions for a misspelt type and the checks of
// the scene schema and the key tables against what the factory builds.
constexpr std::string_view kNode3DTypes[] = {
    "Node3D", "Camera3D", "Sprite3D", "AnimatedSprite3D", "MeshInstance3D", "MultiMeshInstance3D", "GridMap",
    "Terrain3D", "Particles3D", "AnimationPlayer3D", "BoneAttachment3D", "AudioPlayer3D", "FogVolume", "ProbeGI",
    "ReflectionProbe", "Decal", "WaterSurface3D",
    // The families' names: their own type tests decide, is_node3d_type asks them.
    "NavigationRegion3D", "NavigationAgent3D",
    "RaycastHitbox3D",
    "Trail3D",
    "TwoBoneIK3D", "LookAtModifier3D", "AlignUpModifier3D",
    "SpringBoneSimulator3D", "SpringBoneCollisionSphere3D", "SpringBoneCollisionCapsule3D", "SpringBoneCollisionPlane3D",
    "DirectionalLight3D", "OmniLight3D", "SpotLight3D",
    "CollisionShape3D", "StaticBody3D", "CharacterBody3D", "Area3D", "RayCast3D", "RigidBody3D", "AnimatableBody3D",
    "HingeJoint3D", "SliderJoint3D",
};
// The factory's own classes lead the list.
constexpr size_t kFactoryTypeCount = 17;
static_assert(kNode3DTypes[kFactoryTypeCount - 1] == "WaterSurface3D" &&
                  kNode3DTypes[kFactoryTypeCount] == "NavigationRegion3D",
              "kFactoryTypeCount must end the factory's own classes");

}  // namespace

bool is_node3d_type(std::string_view type) {
  for (std::string_view n : std::span(kNode3DTypes).first(kFactoryTypeCount)) {
    if (type == n) return true;
  }
  return is_navigation_node_type(type) || is_raycast_hitbox_type(type) || is_trail_type(type) ||
         is_skeleton_modifier_type(type) || is_spring_bone_type(type) || is_light_class_name(type) ||
         is_physics_node_3d_type(type);
}

std::span<const std::string_view> node3d_type_names() { return kNode3DTypes; }

}  // namespace game
