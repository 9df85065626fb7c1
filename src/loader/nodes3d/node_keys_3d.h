#pragma once
// The 3D node factory's record and steps. A 3D descriptor is built whole or
// not at all: the first problem prints one line, the node is destroyed, and
// the caller drops the descriptor with its children.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Camera3D;
class Node3D;
class SpriteFramesPlayer;
struct Texture;

struct Node3DBuildResult {
  std::unique_ptr<Node3D> node;  // null when nothing was built
  // A line was printed; the descriptor is dropped with its children.
  bool failed = false;
  // The camera asked to be current; the loader makes it so after the build.
  Camera3D* current_camera = nullptr;
  // An AnimatedSprite3D's frames part and texture slot, for the frames reader.
  SpriteFramesPlayer* frames_player = nullptr;
  const Texture** frames_texture = nullptr;

  Node3DBuildResult();
  ~Node3DBuildResult();
  Node3DBuildResult(Node3DBuildResult&&) noexcept;
  Node3DBuildResult& operator=(Node3DBuildResult&&) noexcept;
};

// The family a constructed node belongs to; it picks the later steps.
enum class Node3DKind : uint8_t {
  Plain,
  Camera,
  Sprite,
  Mesh,
  Multimesh,
  GridOrTerrain,
  Particles,
  Fog,
  Water,
  ProbeGI,
  ReflectionProbe,
  Decal,
  Light,
  Physics,
  Animation,
  Audio,
  Navigation,
  Hitbox,
  SkeletonModifier,
  SpringBone,
  Trail,
};

// The first of "sorting_layer", "order_in_layer", "canvas_layer", "opacity",
// "z_index" present in the descriptor (in that order): false with the
// ".unsupported" diagnostic naming it and the type.
bool refuse_canvas_keys(const nlohmann::json& d, const std::string& type, Scene3DDiag& diag);

// "position", "rotation" (degrees, Euler YXZ), "scale", "visible", in that
// order; an absent key keeps the constructor's value.
bool read_node3d_common_keys(const nlohmann::json& d, Node3D& node, Scene3DDiag& diag);

}  // namespace game
