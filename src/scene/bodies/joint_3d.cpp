/*
 * Ties a joint node's stay in the tree to one joint in the tree's physics server. Becoming ready,
 * or entering a tree again later, runs build, which turns both paths into body ids, passes them to
 * the derived class's create_joint and keeps the id it returns. Leaving the tree removes that
 * joint and zeroes the id, which is what lets build run again. Wrong paths are logged and leave
 * the node without a joint.
 */
#include "scene/bodies/joint_3d.h"

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"

namespace game {

Joint3D::~Joint3D() = default;

void Joint3D::ready() { build(); }

void Joint3D::enter_tree_3d() {
  // Ready runs once: a joint entering a tree again joins its bodies here.
  if (is_ready()) build();
}

void Joint3D::exit_tree_3d() {
  if (joint_id_ != 0 && tree()) tree()->physics_server_3d().remove_joint(joint_id_);
  joint_id_ = 0;
}

bool Joint3D::resolve_body(std::string_view path, std::string_view key, uint32_t& body_id) {
  // Cleared first, so a failed lookup can't leave an old id with the caller.
  body_id = 0;
  if (path.empty()) return true;
  auto* body = dynamic_cast<PhysicsCollisionObject3D*>(get_node(path));
  // An Area3D passes the first cast as well, so it is ruled out by name. A body whose id is still
  // 0 has nothing to join yet and counts as a failure too.
  if (body && !dynamic_cast<Area3D*>(body) && body->body_id() != 0) {
    body_id = body->body_id();
    return true;
  }
  log_json_line(platform::LogPriority::Error,
                JsonLine()
                    .str("code", "physics3d.joint.invalid_node")
                    .str("node", name())
                    .str("key", key)
                    .str("path", path)
                    .str("detail",
                         "the path does not name a physics body (StaticBody3D / AnimatableBody3D / CharacterBody3D / "
                         "RigidBody3D)")
                    .str("fix", "point it at a body, relative to the joint (\"../Door\")"));
  return false;
}

void Joint3D::build() {
  SceneTree* t = tree();
  // A nonzero id means the joint already stands, so a second call doesn't create another.
  if (!t || joint_id_ != 0) return;
  if (node_a.empty() && node_b.empty()) {
    log_json_line(platform::LogPriority::Error,
                  JsonLine()
                      .str("code", "physics3d.joint.no_body")
                      .str("node", name())
                      .str("key", "node_b")
                      .str("detail", "a joint needs node_a or node_b (an empty one is the world)")
                      .str("fix", "set node_b to the body that moves (\"../Door\")"));
    return;
  }
  uint32_t a = 0;
  uint32_t b = 0;
  // A bad node_a stops here, before node_b is looked up, so one call logs one error at most.
  if (!resolve_body(node_a, "node_a", a) || !resolve_body(node_b, "node_b", b)) return;
  // Two zeros can't meet here: at least one path is set, and a resolved path gives a nonzero id.
  // Equal ids therefore mean one body named twice.
  if (a == b) {
    log_json_line(platform::LogPriority::Error,
                  JsonLine()
                      .str("code", "physics3d.joint.invalid_node")
                      .str("node", name())
                      .str("key", "node_b")
                      .str("detail", "node_a and node_b are the same body")
                      .str("fix", "join two different bodies, or leave node_a empty (the world)"));
    return;
  }
  // The joint node's own global pose is read at this moment as the frame. If the server refuses,
  // the id stays 0 and the next tree entry tries again.
  joint_id_ = create_joint(t->physics_server_3d(), a, b, get_global_transform());
}

uint32_t HingeJoint3D::create_joint(PhysicsServer3D& world, uint32_t body_a, uint32_t body_b,
                                    const Transform3D& frame) {
  return world.create_hinge_joint(body_a, body_b, frame, params);
}

uint32_t SliderJoint3D::create_joint(PhysicsServer3D& world, uint32_t body_a, uint32_t body_b,
                                     const Transform3D& frame) {
  return world.create_slider_joint(body_a, body_b, frame, params);
}

}  // namespace game
