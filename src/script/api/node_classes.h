#pragma once
// The registry of script-visible node classes: one record per class in a
// fixed order (member lookup walks it front to back, so class-specific
// members win over their bases' and Node's come last).
namespace game {

class SceneLoader;

// Fills the node class registry and the class signatures once per process;
// later calls do nothing. Needs no Luau state.
void register_node_classes();

// Makes register_node_classes the registration that the reserved member
// names list (reserved_script_member_names, node_class_bind.h) runs first.
void install_node_class_registrar();

// The loader behind Sprite2D.sprite and Sprite2D.texture writes (atlas sprite
// lookups and texture loads); without one those writes are refused.
void set_node_members_loader(SceneLoader* loader);
// The loader set above (null until one is), for the 3D boards' same writes.
SceneLoader* node_members_loader();

// The 3D physics sync after a Node3D transform write. Until the 3D physics
// bindings install theirs it does nothing.
class Node3D;
using Node3DPhysicsSync = void (*)(Node3D& node);
void set_node3d_physics_sync(Node3DPhysicsSync fn);

// The 2D physics sync after a Node2D position or rotation write (bodies and
// the shapes under them). Until the 2D physics bindings install theirs it does
// nothing.
class Node2D;
using Node2DPhysicsSync = void (*)(Node2D& node);
void set_node2d_physics_sync(Node2DPhysicsSync fn);

}  // namespace game
