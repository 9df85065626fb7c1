// The script members of RaycastHitbox3D and the hook that turns the sweep's
// hits into the node's "hit" signal.
#include <cmath>
#include <vector>

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/raycast_hitbox_3d.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

const ValueCheck kHitboxMask{ValueCheck::kMask, 0.0, 4294967295.0, false, "", kLayerMaskMessage};

// Builds a new table on each read, so a script that edits the result changes its own copy; the
// node's points change when the whole array is assigned back through points_set. The static_cast
// tests nothing, so v.node has to be a RaycastHitbox3D already.
int points_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const auto* h = static_cast<RaycastHitbox3D*>(v.node);
  const std::vector<Vec3d>& points = h->points();
  lua_createtable(L, static_cast<int>(points.size()), 0);
  for (size_t i = 0; i < points.size(); ++i) {
    lua_pushvector(L, static_cast<float>(points[i].x), static_cast<float>(points[i].y), static_cast<float>(points[i].z));
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

int points_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  if (!lua_istable(L, 3)) {
    raise_script_error(L, "RaycastHitbox3D.points must be an array of vectors (node-local metres along the blade), got %s",
                       luau_typename(L, 3));
  }
  const int n = static_cast<int>(lua_objlen(L, 3));
  if (n < 1 || n > static_cast<int>(RaycastHitbox3D::kMaxPoints)) {
    raise_script_error(L, "RaycastHitbox3D.points must hold 1..%d vectors, got %d",
                       static_cast<int>(RaycastHitbox3D::kMaxPoints), n);
  }
  // Gathered in a local vector first: an error at element 3 of 5 leaves the node with its previous
  // points instead of part of the new ones.
  std::vector<Vec3d> points(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 3, i);
    const float* p = lua_tovector(L, -1);
    // lua_tovector converts nothing, so a table {x, y, z}, a string or a hole in the array comes
    // back as null and is refused together with NaN and infinity.
    if (!p || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      raise_script_error(L, "RaycastHitbox3D.points[%d] must be a finite vector (Vec3(x, y, z)), got %s", i,
                         luau_typename(L, -1));
    }
    // Copied out before the pop, since p points into the stack slot that lua_pop gives up.
    points[static_cast<size_t>(i - 1)] = {p[0], p[1], p[2]};
    lua_pop(L, 1);
  }
  static_cast<RaycastHitbox3D*>(v.node)->set_points(std::move(points));
  return 1;
}

template <bool Add>
int exception_method(lua_State* L) {
  const char* name = Add ? "RaycastHitbox3D.add_exception" : "RaycastHitbox3D.remove_exception";
  // The class is tested here by dynamic_cast, because a method can be called with a node of
  // another class as its receiver.
  auto* hitbox = dynamic_cast<RaycastHitbox3D*>(check_node_receiver(L, name).node);
  if (!hitbox) raise_script_error(L, "%s: receiver is not a RaycastHitbox3D", name);
  Node* node = check_node_arg(L, 2, name, false);
  if (!dynamic_cast<PhysicsCollisionObject3D*>(node)) {
    raise_script_error(L,
                       "%s: '%s' is not a physics body or Area3D (a PhysicsCollisionObject3D); leave a GridMap / "
                       "terrain out with the collision mask",
                       name, node->name().c_str());
  }
  if (Add) {
    // Passes the node's id and not the pointer, so the call hands the hitbox nothing that could
    // dangle once the node is freed.
    hitbox->add_exception(node->node_id());
  } else {
    hitbox->remove_exception(node->node_id());
  }
  return 0;
}

}  // namespace

void report_hitbox_hit(SceneTree& tree, const HitboxHit& hit) {
  ScriptVM* vm = installed_script_vm();
  lua_State* L = vm ? vm->state() : nullptr;
  if (!L) return;
  // A hit names its collider by id. If the tree finds no such node the whole hit is dropped,
  // because the signal's first argument would have no node to point at.
  Node* collider = tree.find_node(hit.collider_id);
  if (!collider) return;
  // Remembering the height lets the function restore the stack whatever the emit leaves on it.
  // With top = 2 the four arguments take slots 3 to 6, emit_node_signal is told to start at 3, and
  // lua_settop goes back to 2.
  const int top = lua_gettop(L);
  push_node_handle(L, collider);
  lua_pushvector(L, static_cast<float>(hit.position.x), static_cast<float>(hit.position.y),
                 static_cast<float>(hit.position.z));
  lua_pushvector(L, static_cast<float>(hit.normal.x), static_cast<float>(hit.normal.y), static_cast<float>(hit.normal.z));
  // Point 0 is reported as 1, so a handler can index the node's points array with it directly.
  lua_pushinteger(L, hit.point_index + 1);
  emit_node_signal(L, &tree, hit.hitbox_id, "hit", top + 1, 4);
  lua_settop(L, top);
}

void register_raycast_hitbox3d_class() {
  using H = RaycastHitbox3D;
  // The cast yields an H* before it becomes void*, because the typed lambdas below receive an H*;
  // the address of the Node part need not be the same.
  NodeClassBind b("RaycastHitbox3D", "Node3D", [](const NodeView& v) -> void* { return dynamic_cast<H*>(v.node); });
  b.raw_prop("points", "{ vector }", points_get, points_set);
  b.typed_prop<H, uint32_t>(
      "collision_mask", +[](H* h) { return h->collision_mask; }, +[](H* h, uint32_t m) { h->collision_mask = m; },
      &kHitboxMask);
  b.typed_prop<H, bool>(
      "collide_with_bodies", +[](H* h) { return h->collide_with_bodies; },
      +[](H* h, bool on) { h->collide_with_bodies = on; });
  b.typed_prop<H, bool>(
      "collide_with_areas", +[](H* h) { return h->collide_with_areas; },
      +[](H* h, bool on) { h->collide_with_areas = on; });
  b.typed_prop_read_only<H, bool>(
      "is_active", +[](H* h) { return h->is_active(); }, "is_active is read-only (hit_start() / hit_stop() set it)");
  b.typed_method<H, void>("hit_start", {}, +[](H* h) { h->hit_start(); });
  b.typed_method<H, void>("hit_stop", {}, +[](H* h) { h->hit_stop(); });
  b.raw_method("add_exception", exception_method<true>, "(self, node: PhysicsCollisionObject3D): ()");
  b.raw_method("remove_exception", exception_method<false>, "(self, node: PhysicsCollisionObject3D): ()");
  b.typed_method<H, void>("clear_exceptions", {}, +[](H* h) { h->clear_exceptions(); });
  set_hitbox_hit_reporter(report_hitbox_hit);
}

}  // namespace game
