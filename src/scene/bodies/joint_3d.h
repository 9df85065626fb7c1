#pragma once
// Joint nodes join two physics bodies named by node paths (an empty path is
// the world) through a joint of the scene tree's PhysicsServer3D, from the
// joint's ready hook to its exit; and RayCast3D, which casts one ray a frame
// and keeps what it hit.
#include <cstdint>
#include <string>
#include <string_view>

#include "physics/physics_server_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class Joint3D : public Node3D {
 public:
  explicit Joint3D(std::string name = {}) : Node3D(std::move(name)) {}
  ~Joint3D() override;

  void ready() override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  // The joint between bodies a and b (0: the world) at the world `frame`;
  // 0 when the world refuses it.
  virtual uint32_t create_joint(PhysicsServer3D& world, uint32_t body_a, uint32_t body_b,
                                const Transform3D& frame) = 0;
  // The body id at `path` (0 for an empty path, the world); false, after an
  // error line naming `key`, when the path names no body.
  bool resolve_body(std::string_view path, std::string_view key, uint32_t& body_id);

  std::string node_a;
  std::string node_b;
  uint32_t joint_id() const { return joint_id_; }

 private:
  void build();

  uint32_t joint_id_ = 0;
};

class HingeJoint3D : public Joint3D {
 public:
  explicit HingeJoint3D(std::string name = {}) : Joint3D(std::move(name)) {}
  uint32_t create_joint(PhysicsServer3D& world, uint32_t body_a, uint32_t body_b, const Transform3D& frame) override;

  HingeParams3D params;  // turns about the joint's Z axis
};

class SliderJoint3D : public Joint3D {
 public:
  explicit SliderJoint3D(std::string name = {}) : Joint3D(std::move(name)) {}
  uint32_t create_joint(PhysicsServer3D& world, uint32_t body_a, uint32_t body_b, const Transform3D& frame) override;

  SliderParams3D params;  // slides along the joint's X axis
};

}  // namespace game
