#include "script/api/node_classes.h"

#include <utility>

#include "scene/bodies/physics_body_3d.h"
#include "script/api/modules/animation_bindings.h"
#include "script/api/members/node_members.h"
#include "script/api/modules/ui_node_lookup.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/typed_bind_registry.h"

namespace game {

namespace {

bool g_registered = false;

// Every script-visible class and its base, for the type declarations and the
// class chain of ref type checks.
constexpr std::pair<const char*, const char*> kClassBases[] = {
    {"UIScrollView", "UIPanel"},
    {"UIPanel", "UINode"},
    {"UIRoot", "UINode"},
    {"UIText", "UINode"},
    {"UIButton", "UINode"},
    {"UIInput", "UINode"},
    {"UICheckbox", "UINode"},
    {"UIImage", "UINode"},
    {"UISlider", "UINode"},
    {"UINode", "Node"},
    {"AnimatedSprite2D", "Sprite2D"},
    {"ParallaxLayer", "Sprite2D"},
    {"Sprite2D", "Node2D"},
    {"Camera2D", "Node2D"},
    {"FadeRegion2D", "Node2D"},
    {"TileMap", "Node2D"},
    {"Particles2D", "Node2D"},
    {"Polygon2D", "Node2D"},
    {"Line2D", "Node2D"},
    {"VideoPlayer2D", "Node2D"},
    {"Area2D", "PhysicsCollisionObject2D"},
    {"CharacterBody2D", "PhysicsCollisionObject2D"},
    {"RigidBody2D", "PhysicsCollisionObject2D"},
    {"StaticBody2D", "PhysicsCollisionObject2D"},
    {"PhysicsCollisionObject2D", "Node2D"},
    {"CollisionShape2D", "Node2D"},
    {"WorldUI", "Node2D"},
    {"AudioPlayer2D", "Node2D"},
    {"Node2D", "Node"},
    {"CharacterBody3D", "PhysicsCollisionObject3D"},
    {"RigidBody3D", "PhysicsCollisionObject3D"},
    {"AnimatableBody3D", "PhysicsCollisionObject3D"},
    {"StaticBody3D", "PhysicsCollisionObject3D"},
    {"Area3D", "PhysicsCollisionObject3D"},
    {"PhysicsCollisionObject3D", "Node3D"},
    {"CollisionShape3D", "Node3D"},
    {"RayCast3D", "Node3D"},
    {"HingeJoint3D", "Joint3D"},
    {"SliderJoint3D", "Joint3D"},
    {"Joint3D", "Node3D"},
    {"GridMap", "Node3D"},
    {"Terrain3D", "Node3D"},
    {"AnimatedSprite3D", "Sprite3D"},
    {"Sprite3D", "Node3D"},
    {"Camera3D", "Node3D"},
    {"MultiMeshInstance3D", "MeshInstance3D"},
    {"MeshInstance3D", "Node3D"},
    {"DirectionalLight3D", "Light3D"},
    {"OmniLight3D", "Light3D"},
    {"SpotLight3D", "Light3D"},
    {"Light3D", "Node3D"},
    {"Particles3D", "Node3D"},
    {"Decal", "Node3D"},
    {"AnimationPlayer3D", "Node3D"},
    {"BoneAttachment3D", "Node3D"},
    {"AudioPlayer3D", "Node3D"},
    {"NavigationRegion3D", "Node3D"},
    {"NavigationAgent3D", "Node3D"},
    {"RaycastHitbox3D", "Node3D"},
    {"SpringBoneSimulator3D", "SkeletonModifier3D"},
    {"SpringBoneCollisionSphere3D", "SpringBoneCollision3D"},
    {"SpringBoneCollisionCapsule3D", "SpringBoneCollision3D"},
    {"SpringBoneCollisionPlane3D", "SpringBoneCollision3D"},
    {"SpringBoneCollision3D", "Node3D"},
    {"Trail3D", "Node3D"},
    {"TwoBoneIK3D", "SkeletonModifier3D"},
    {"LookAtModifier3D", "SkeletonModifier3D"},
    {"AlignUpModifier3D", "SkeletonModifier3D"},
    {"SkeletonModifier3D", "Node3D"},
    {"Node3D", "Node"},
    {"AudioPlayer", "Node"},
    // InteractiveMusic is a Node too: without its parent here a ref typed
    // "Node" would refuse a music node and its declaration would lack the
    // Node members.
    {"InteractiveMusic", "Node"},
    {"Node", ""},
};

}  // namespace

void register_node_classes() {
  if (g_registered) return;
  g_registered = true;
  // Registrars run in the class catalogue's order.
  install_ui_node_lookups();
  register_audio_player_members();
  register_audio_player3d_class();
  register_interactive_music_members();
  register_world_ui_members();
  register_node2d_members();
  register_parallax_members();
  register_sprite2d_members();
  register_camera2d_members();
  register_fade_region2d_members();
  register_particles2d_members();
  register_polygon2d_members();
  register_line2d_members();
  register_video_player2d_members();
  register_animated_sprite2d_members();
  register_ui_node_members();
  register_physics2d_members();
  register_node3d_classes();
  set_node3d_physics_sync(&sync_node_physics);
  register_light3d_classes();
  register_physics3d_classes();
  register_gridmap_terrain_classes();
  register_sprite3d_blend_members();
  register_sprite3d_material_members();
  register_mesh_instance3d_shader_members();
  register_particles3d_class();
  register_decal_class();
  register_animation_player3d_class();
  register_navigation3d_classes();
  register_raycast_hitbox3d_class();
  register_trail3d_class();
  register_skeleton_modifier_classes();
  register_spring_bone_classes();
  register_node_members();
  record_handle_property_signature("Node", "is_alive", "boolean", true);
  for (const auto& [cls, base] : kClassBases) {
    TypedBindRegistry::instance().record_class(cls, base, /*refable=*/true);
  }
}

void install_node_class_registrar() { set_node_class_registrar(register_node_classes); }

}  // namespace game
