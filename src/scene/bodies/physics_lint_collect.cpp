/*
 * Walks a node tree depth first and turns each node that carries collision layers into a lint
 * record of its path, type name, kind, layer and mask. Physics bodies and areas are recognised by
 * dynamic_cast. Grid maps and terrains go through two process-wide reader callbacks, and are left
 * out while their reader is null. The installed lint hands the collected records to
 * lint_physics_layers for whatever root it receives.
 */
#include "scene/bodies/physics_lint_collect.h"

#include <string>

#include "scene/bodies/physics_body_3d.h"

namespace game {
namespace {

LintLayersReader g_grid_map_reader = nullptr;
LintLayersReader g_terrain_reader = nullptr;

// The first matching row decides: characters and rigid bodies are checked
// before the kinematic and static classes they share a base with.
bool classify(const Node& node, LintPhysicsObject& out) {
  if (const auto* o = dynamic_cast<const PhysicsCollisionObject3D*>(&node)) {
    out.layer = o->collision_layer();
    out.mask = o->collision_mask();
    if (dynamic_cast<const CharacterBody3D*>(o)) {
      out.type = "CharacterBody3D";
      out.kind = LintPhysicsObject::Moving;
    } else if (dynamic_cast<const RigidBody3D*>(o)) {
      out.type = "RigidBody3D";
      out.kind = LintPhysicsObject::Moving;
    } else if (dynamic_cast<const AnimatableBody3D*>(o)) {
      out.type = "AnimatableBody3D";
      out.kind = LintPhysicsObject::StaticLike;
    } else if (dynamic_cast<const Area3D*>(o)) {
      out.type = "Area3D";
      out.kind = LintPhysicsObject::Area;
    } else {
      out.type = "StaticBody3D";
      out.kind = LintPhysicsObject::StaticLike;
    }
    return true;
  }
  // The readers fill in only layer and mask, so the kind is set before they run. When both
  // decline, the false result makes collect drop the record.
  out.kind = LintPhysicsObject::StaticLike;
  if (g_grid_map_reader && g_grid_map_reader(node, out.layer, out.mask)) {
    out.type = "GridMap";
    return true;
  }
  if (g_terrain_reader && g_terrain_reader(node, out.layer, out.mask)) {
    out.type = "Terrain3D";
    return true;
  }
  return false;
}

void collect(const Node& node, const std::string& path, std::vector<LintPhysicsObject>& out) {
  LintPhysicsObject record;
  if (classify(node, record)) {
    record.path = path;
    out.push_back(std::move(record));
  }
  // The root's path is already a slash, so its children become "/A" and not "//A"; deeper nodes
  // append, as in "/A/B". The root's own name never enters a path.
  const std::string prefix = path == "/" ? "/" : path + "/";
  for (const auto& child : node.children()) collect(*child, prefix + child->name(), out);
}

}  // namespace

void set_grid_map_lint_layers(LintLayersReader reader) { g_grid_map_reader = reader; }
void set_terrain_lint_layers(LintLayersReader reader) { g_terrain_reader = reader; }

std::vector<LintPhysicsObject> physics_lint_collect(const Node& root) {
  std::vector<LintPhysicsObject> out;
  collect(root, "/", out);
  return out;
}

void install_physics_layer_lint() {
  set_physics_layer_lint([](const Node& root) { return lint_physics_layers(physics_lint_collect(root)); });
}

}  // namespace game
