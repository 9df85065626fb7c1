// Members of Node3D: the transform in metres and radians, orientation
// queries and rotations. Every transform write ends with the 3D physics sync.
#include <cmath>

#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "script/api/arg_readers.h"
#include "script/api/node_classes.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Default hook: it does nothing, so the setters here can call g_sync_3d without testing for null.
void no_3d_sync(Node3D&) {}
// Shared by every transform writer below. It starts at the no-op and is replaced only through
// set_node3d_physics_sync, which keeps it non-null.
Node3DPhysicsSync g_sync_3d = no_3d_sync;

// The node works in doubles and script vectors in floats, so reading narrows: a coordinate of
// 16777217.0 comes back as 16777216.0. A script that reads a value and writes it back can
// therefore move the node slightly.
Vec3 to_f(const Vec3d& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
Vec3d to_d(const Vec3& v) { return {v.x, v.y, v.z}; }

// Null when the node is of another class. The raw methods turn that null into a script error
// through check_node3d_receiver.
Node3D* n3d(const NodeView& v) { return dynamic_cast<Node3D*>(v.node); }

// Raw methods find their own receiver, so each calls this before touching the node. The member
// name is passed in only to open the error text.
Node3D* check_node3d_receiver(lua_State* L, const char* member) {
  const NodeView view = check_node_receiver(L, member);
  Node3D* n = n3d(view);
  if (!n) raise_script_error(L, "%s: receiver is not a %s", member, "Node3D");
  return n;
}

// Axis rotations: angle (argument 2) must be finite; the basis would be NaN.
template <int Axis>
int rotate_axis(lua_State* L) {
  // Indexed by Axis, so the order must match the component choice below: 0 is x, 1 is y, 2 is z.
  static const char* const names[] = {"Node3D.rotate_x", "Node3D.rotate_y", "Node3D.rotate_z"};
  // The count leaves out self: one argument allowed, and the angle sits at stack index 2.
  check_max_method_args(L, 1);
  Node3D* n = check_node3d_receiver(L, names[Axis]);
  const double angle = check_finite_number_arg(L, 2, names[Axis]);
  // Starts as all zeros and gets a single 1, so Axis 1 gives (0, 1, 0). The axis is a unit vector
  // by construction and needs no length test, unlike in rotate_about.
  Vec3d axis{};
  (Axis == 0 ? axis.x : Axis == 1 ? axis.y : axis.z) = 1.0;
  n->rotate(axis, angle);
  g_sync_3d(*n);
  return 0;
}

// Local selects both the name used in errors and the node call at the end; the checks are the same
// for both forms.
template <bool Local>
int rotate_about(lua_State* L) {
  const char* name = Local ? "Node3D.rotate_object_local" : "Node3D.rotate";
  check_max_method_args(L, 2);
  Node3D* n = check_node3d_receiver(L, name);
  // The angle's type is checked before the axis is read, so when both are of the wrong type the
  // error is about the angle. Its finiteness is tested only after the axis has been read.
  const double angle = luau::luaL_checknumber(L, 3);
  const Vec3 axis = check_vec3_arg(L, 2);
  check_finite_number(L, name, angle);
  // Squared in double because a float square could overflow: a component of 1e30 squares to 1e60,
  // beyond float but well within double.
  const double len = std::sqrt(static_cast<double>(axis.x) * axis.x + static_cast<double>(axis.y) * axis.y +
                               static_cast<double>(axis.z) * axis.z);
  const float lenf = static_cast<float>(len);
  // Written as a negated <= so that a NaN length, for which every comparison is false, is refused
  // as well. (1, 1, 0) has length about 1.414 and is refused, (0.6, 0.8, 0) passes, and an axis of
  // length 1.0005 passes and is handed on without being normalized.
  if (!(std::fabs(lenf - 1.0f) <= 0.001f)) {
    raise_script_error(L,
                       "the rotation axis must be a unit vector (length %f): write vector.normalize(axis), or "
                       "rotate_x / rotate_y / rotate_z",
                       static_cast<double>(lenf));
  }
  // All checks have raised by this point, so a refused call leaves the node unturned and the hook
  // uncalled.
  if (Local) {
    n->rotate_object_local(to_d(axis), angle);
  } else {
    n->rotate(to_d(axis), angle);
  }
  g_sync_3d(*n);
  return 0;
}

// False only when no orientation is defined (the target at the node's own
// position, or a zero up); a target straight along up is still faced, with
// the basis's perpendicular fallback axis in place of up, so a camera can
// look straight down.
bool node3d_look_at(Node3D* n, Vec3 target, std::optional<Vec3> up) {
  // Only an absent up becomes +Y. A zero vector given by the script is passed on as it is and ends
  // in the false result.
  const Vec3d u = up ? to_d(*up) : Vec3d{0.0, 1.0, 0.0};
  // Returns before the sync, so the hook runs only for a turn that took place.
  if (!n->look_at(to_d(target), u)) return false;
  g_sync_3d(*n);
  return true;
}

// Fixes the node and value types, so a read-only vector row needs just its name, getter and
// refusal text.
void add_read_only(NodeClassBind& b, const char* name, Vec3 (*getter)(Node3D*), const char* message) {
  b.typed_prop_read_only<Node3D, Vec3>(name, getter, message);
}

}  // namespace

// Passing null restores the no-op rather than storing null, which the setters would then call.
void set_node3d_physics_sync(Node3DPhysicsSync fn) { g_sync_3d = fn ? fn : no_3d_sync; }

void register_node3d_classes() {
  // The cast yields a Node3D pointer as void*, so the typed rows on this bind must name Node3D as
  // their class.
  NodeClassBind b("Node3D", "Node", [](const NodeView& v) -> void* { return n3d(v); });
  b.typed_prop<Node3D, Vec3>(
      "position", +[](Node3D* n) { return to_f(n->get_position()); },
      +[](Node3D* n, Vec3 v) {
        // Widening float to double is exact. The sync must follow the store, since the hook
        // receives only the node and can see the new transform only once it is set.
        n->set_position(to_d(v));
        g_sync_3d(*n);
      });
  b.typed_prop<Node3D, Vec3>(
      "rotation", +[](Node3D* n) { return to_f(n->get_rotation()); },
      +[](Node3D* n, Vec3 v) {
        n->set_rotation(to_d(v));
        g_sync_3d(*n);
      });
  b.typed_prop<Node3D, Vec3>(
      "rotation_degrees", +[](Node3D* n) { return to_f(n->get_rotation_degrees()); },
      +[](Node3D* n, Vec3 v) {
        n->set_rotation_degrees(to_d(v));
        g_sync_3d(*n);
      });
  b.typed_prop<Node3D, Vec3>(
      "scale", +[](Node3D* n) { return to_f(n->get_scale()); },
      +[](Node3D* n, Vec3 v) {
        n->set_scale(to_d(v));
        g_sync_3d(*n);
      });
  add_read_only(
      b, "global_position", +[](Node3D* n) { return to_f(n->get_global_transform().origin); },
      "global_position is read-only (write to position instead)");
  // Visibility is not part of the transform, so this setter does not call the sync.
  b.typed_prop<Node3D, bool>(
      "visible", +[](Node3D* n) { return n->visible(); }, +[](Node3D* n, bool v) { n->set_visible(v); });
  b.typed_method<Node3D, bool, Vec3, std::optional<Vec3>>("look_at", {"target", "up"}, node3d_look_at);
  add_read_only(
      b, "forward", +[](Node3D* n) { return to_f(n->get_forward()); },
      "forward is read-only (turn the node with look_at / rotate_y / rotation)");
  add_read_only(
      b, "right", +[](Node3D* n) { return to_f(n->get_right()); },
      "right is read-only (turn the node with look_at / rotate_y / rotation)");
  add_read_only(
      b, "up", +[](Node3D* n) { return to_f(n->get_up()); },
      "up is read-only (turn the node with look_at / rotate_x / rotation)");
  b.typed_method<Node3D, Vec3, Vec3>(
      "to_global", {"local_point"}, +[](Node3D* n, Vec3 p) { return to_f(n->to_global(to_d(p))); });
  b.typed_method<Node3D, Vec3, Vec3>(
      "to_local", {"global_point"}, +[](Node3D* n, Vec3 p) { return to_f(n->to_local(to_d(p))); });
  b.typed_method<Node3D, Vec3, Vec3>(
      "vector_to_global", {"local_vector"}, +[](Node3D* n, Vec3 p) { return to_f(n->vector_to_global(to_d(p))); });
  b.typed_method<Node3D, Vec3, Vec3>(
      "vector_to_local", {"global_vector"}, +[](Node3D* n, Vec3 p) { return to_f(n->vector_to_local(to_d(p))); });
  // Raw methods carry a handwritten signature, which has to be kept in step with the stack indexes
  // rotate_about reads: axis at 2, angle at 3.
  b.raw_method("rotate", rotate_about<false>, "(self, axis: vector, angle: number): ()");
  b.raw_method("rotate_object_local", rotate_about<true>, "(self, axis: vector, angle: number): ()");
  b.raw_method("rotate_x", rotate_axis<0>, "(self, angle: number): ()");
  b.raw_method("rotate_y", rotate_axis<1>, "(self, angle: number): ()");
  b.raw_method("rotate_z", rotate_axis<2>, "(self, angle: number): ()");
  b.typed_method<Node3D, void>(
      "reset_physics_interpolation", {}, +[](Node3D* n) { n->reset_physics_interpolation(); });
  // These run after the Node3D record is opened; Sprite3D, for one, names Node3D as its base.
  register_camera3d_members();
  register_sprite3d_members();
  register_mesh_instance3d_members();
}

}  // namespace game
