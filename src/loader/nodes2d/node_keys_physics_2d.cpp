/*
 * Copies the physics keys of a scene descriptor onto 2D collision shapes and bodies.
 * apply_physics_2d_keys finds the node's type by dynamic casts and runs the matching helpers, the
 * keys shared by bodies before those of rigid and character bodies. Most setters run only if their
 * key is present, so an absent key leaves the value the node was constructed with.
 */
#include "loader/nodes2d/node_keys_physics_2d.h"

#include <optional>
#include <string>

#include "loader/descriptor_values.h"
#include "loader/nodes2d/node_keys_2d.h"
#include "platform/log.h"
#include "scene/bodies/physics_body_2d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// A missing or non-object "shape" leaves the node unchanged, while an empty object gives a circle
// of radius 16. The fields of the kind not chosen are set to zero, so a rectangle always ends with
// radius 0.
void apply_shape_keys(CollisionShape2D& node, const Json& d, const KeyTarget& t) {
  const Json* shape = find_member(d, "shape");
  if (!shape || !shape->is_object()) return;
  std::string kind = "CircleShape2D";
  if (const Json* type = find_member(*shape, "type")) {
    if (!type->is_string()) return;  // strict: no default once present
    kind = type->get<std::string>();
  }
  if (kind == "CircleShape2D") {
    float radius = 16.0f;
    if (const Json* r = find_member(*shape, "radius")) {
      // A radius of the wrong type leaves the whole shape as it was.
      if (!r->is_number()) return;
      radius = to_float(*r);
    }
    node.shape_kind = kShapeCircle2D;
    node.radius = radius;
    node.size = {0.0f, 0.0f};
  } else if (kind == "RectangleShape2D") {
    Vec2 size{32.0f, 32.0f};
    const Json* s = find_member(*shape, "size");
    // Unlike the radius, a size that is not two numbers falls back to 32 by 32 and the rectangle
    // is still applied.
    if (s && s->is_array() && s->size() == 2 && (*s)[0].is_number() && (*s)[1].is_number()) {
      size = {to_float((*s)[0]), to_float((*s)[1])};
    }
    node.shape_kind = kShapeRectangle2D;
    node.radius = 0.0f;
    node.size = size;
  } else {
    platform::log_warning("SceneLoader: unknown shape type '%s' at '%s'", kind.c_str(), t.path.c_str());
  }
}

std::optional<uint32_t> read_mask(const Json& d, const char* key) {
  bool out_of_range = false;
  const std::optional<int32_t> v = read_int32_key(d, key, out_of_range);
  if (!v) return std::nullopt;
  // The cast keeps the bit pattern, so -1 in the scene becomes a mask with all 32 bits set.
  return static_cast<uint32_t>(*v);
}

void apply_body_keys(PhysicsCollisionObject2D& body, const Json& d) {
  if (const std::optional<uint32_t> layer = read_mask(d, "collision_layer")) body.set_collision_layer(*layer);
  if (const std::optional<uint32_t> mask = read_mask(d, "collision_mask")) body.set_collision_mask(*mask);
  if (find_member(d, "friction")) body.set_friction(read_float_key(d, "friction", 0.0f));
}

// Each key is tested for presence first, because calling a setter with the fallback would
// overwrite the body's own value when the scene does not mention it.
void apply_rigid_keys(RigidBody2D& body, const Json& d) {
  if (find_member(d, "mass")) body.set_mass(read_float_key(d, "mass", 1.0f));
  if (find_member(d, "gravity_scale")) body.set_gravity_scale(read_float_key(d, "gravity_scale", 1.0f));
  if (find_member(d, "restitution")) body.set_restitution(read_float_key(d, "restitution", 0.0f));
  if (find_member(d, "linear_damping")) body.set_linear_damping(read_float_key(d, "linear_damping", 0.0f));
  if (find_member(d, "linear_velocity")) body.set_linear_velocity(read_vec2_key(d, "linear_velocity", {}));
  if (find_member(d, "angular_velocity")) body.set_angular_velocity(read_float_key(d, "angular_velocity", 0.0f));
  if (find_member(d, "angular_damping")) body.set_angular_damping(read_float_key(d, "angular_damping", 0.0f));
  if (find_member(d, "inertia")) body.set_inertia(read_float_key(d, "inertia", 0.0f));
  if (const Json* ccd = find_member(d, "ccd_enabled"); ccd && ccd->is_boolean()) {
    body.set_ccd_enabled(ccd->get<bool>());
  }
}

void apply_character_keys(CharacterBody2D& body, const Json& d) {
  // A value that is not a string is passed over silently; an unknown string is logged. The motion
  // mode stays unchanged in both cases.
  if (const Json* mode = find_member(d, "motion_mode"); mode && mode->is_string()) {
    const std::string m = mode->get<std::string>();
    if (m == "grounded") {
      body.motion_mode = CharacterBody2D::Grounded;
    } else if (m == "floating") {
      body.motion_mode = CharacterBody2D::Floating;
    } else {
      platform::log_error("SceneLoader: motion_mode must be 'floating' or 'grounded' (got '%s')", m.c_str());
    }
  }
  if (find_member(d, "up_direction")) body.set_up_direction(read_vec2_key(d, "up_direction", {0.0f, -1.0f}));
  if (find_member(d, "floor_max_angle")) body.floor_max_angle = read_float_key(d, "floor_max_angle", 0.7853982f);
}

}  // namespace

// The shape test and the body test are independent, and a node that is neither passes through
// untouched. The rigid and character casts start from the body pointer, so they are reached only
// for collision objects.
void apply_physics_2d_keys(Node& node, const Json& d, const KeyTarget& t) {
  if (auto* shape = dynamic_cast<CollisionShape2D*>(&node)) apply_shape_keys(*shape, d, t);
  auto* body = dynamic_cast<PhysicsCollisionObject2D*>(&node);
  if (!body) return;
  apply_body_keys(*body, d);
  if (auto* rigid = dynamic_cast<RigidBody2D*>(body)) apply_rigid_keys(*rigid, d);
  if (auto* character = dynamic_cast<CharacterBody2D*>(body)) apply_character_keys(*character, d);
}

}  // namespace game
