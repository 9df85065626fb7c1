// The script members of NavigationRegion3D and NavigationAgent3D, and the
// delivery of an agent's queued progress as its four signals: right after a
// refreshing query, and from the agent's own per-frame update.
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "script/api/members/node_members.h"
#include "script/bind/luau_type_texts.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"

namespace game {

namespace {

// What a run-time bake tells the script.
struct NavBakeOutcome {
  NavmeshBakeResult result;
};

}  // namespace

// Turns the bake's outcome into the table the script gets back. bake_navigation_mesh is bound
// below with NavBakeOutcome as its return type, so this specialization has to stand before that
// use, or the compiler would pick the general template.
template <>
struct ScriptValue<NavBakeOutcome> {
  static constexpr const char* type = kNavBakeResultLuauType;
  static void push(lua_State* L, const NavBakeOutcome& o) {
    const NavmeshBakeResult& r = o.result;
    // Five is a size hint for the failure case; a successful bake fills only three of the slots.
    lua_createtable(L, 0, 5);
    lua_pushboolean(L, r.ok);
    lua_setfield(L, -2, "ok");
    lua_pushinteger(L, r.polygons);
    lua_setfield(L, -2, "polygons");
    lua_pushnumber(L, r.milliseconds);
    lua_setfield(L, -2, "milliseconds");
    // A successful bake stops here, so `code` and `detail` read as nil in the script. Only a
    // failed bake carries all five fields.
    if (r.ok) return;
    lua_pushlstring(L, r.code.data(), r.code.size());
    lua_setfield(L, -2, "code");
    lua_pushlstring(L, r.detail.data(), r.detail.size());
    lua_setfield(L, -2, "detail");
  }
};

using namespace game::luau;

namespace {

// Shared by the three distance properties, which is why its subject text names none of them. The
// binder receives its address, so it has to outlive the register function; namespace scope ensures
// that.
const ValueCheck kDistance{ValueCheck::kAbove, 0.0, 0.0, false, "NavigationAgent3D distance (metres)", nullptr};

// Luau vectors here hold floats while the agent keeps doubles, so large coordinates are rounded on
// the way to the script: 16777217.0 reads back as 16777216.
Vec3 to_f(const Vec3d& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

void push_vec3d(lua_State* L, const Vec3d& v) {
  lua_pushvector(L, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// The raw query methods' receiver: a live NavigationAgent3D and nothing else.
NavigationAgent3D& agent_receiver(lua_State* L, const char* name) {
  // The cast gives null for a node of another class and for a null node alike, so both end in the
  // error below.
  auto* agent = dynamic_cast<NavigationAgent3D*>(check_node_receiver(L, name).node);
  if (!agent) raise_script_error(L, "%s: receiver is not a NavigationAgent3D", name);
  // The receiver itself is argument 1, so a top of 2 already means an extra argument:
  // agent:get_final_position(5) raises.
  if (lua_gettop(L) > 1) raise_script_error(L, "%s: takes no arguments", name);
  return *agent;
}

// Empties the agent's queue and emits what was in it. An agent outside a tree returns before
// take_events, so its queue is left untouched. Nothing here uses the agent once emitting has
// begun, since a handler may free it.
void drain(lua_State* L, NavigationAgent3D& agent) {
  SceneTree* tree = agent.tree();
  if (!tree) return;
  // The batch is held in a local vector. A handler that queries the same agent again drains newly
  // queued events through its own call and cannot disturb the list being walked here.
  const std::vector<NavigationAgentEvent> events = agent.take_events();
  if (!events.empty()) emit_navigation_agent_events(L, *tree, agent.node_id(), events);
}

void push_result(lua_State* L, const Vec3d& v) { push_vec3d(L, v); }
void push_result(lua_State* L, bool b) { lua_pushboolean(L, b); }

// A refreshing query: its answer, then the events it queued, delivered
// before the call returns so handlers run inside it.
template <class T>
int refreshing_query(lua_State* L, const char* name, T (NavigationAgent3D::*query)()) {
  NavigationAgent3D& agent = agent_receiver(L, name);
  // The query has to run first, because it is what queues the events that drain then delivers.
  // After the drain the agent reference must not be used again.
  const T answer = (agent.*query)();
  drain(L, agent);
  push_result(L, answer);
  return 1;
}

int next_path_position(lua_State* L) {
  return refreshing_query(L, "NavigationAgent3D.get_next_path_position", &NavigationAgent3D::get_next_path_position);
}
int final_position(lua_State* L) {
  return refreshing_query(L, "NavigationAgent3D.get_final_position", &NavigationAgent3D::get_final_position);
}
int navigation_finished(lua_State* L) {
  return refreshing_query(L, "NavigationAgent3D.is_navigation_finished", &NavigationAgent3D::is_navigation_finished);
}
int target_reachable(lua_State* L) {
  return refreshing_query(L, "NavigationAgent3D.is_target_reachable", &NavigationAgent3D::is_target_reachable);
}

// Reads the path the agent holds at this moment. Unlike the four queries above it neither
// refreshes nor drains, so no signal handler runs inside this call. An empty path gives an empty
// table, not nil.
int current_path(lua_State* L) {
  const NavigationAgent3D& agent = agent_receiver(L, "NavigationAgent3D.get_current_navigation_path");
  const std::vector<Vec3d>& path = agent.path();
  lua_createtable(L, static_cast<int>(path.size()), 0);
  for (size_t i = 0; i < path.size(); ++i) {
    push_vec3d(L, path[i]);
    // Luau arrays start at 1, so waypoint 0 lands in slot 1. get_current_navigation_path_index
    // shifts its result in the same way, and the two have to stay in step.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// The route for events that no script call is waiting on. There is no calling state to use, so the
// installed VM's main state serves; with no VM the events of this batch are dropped.
void events_hook(SceneTree& tree, uint64_t agent_id, const std::vector<NavigationAgentEvent>& events) {
  ScriptVM* vm = installed_script_vm();
  lua_State* L = vm ? vm->state() : nullptr;
  if (L) emit_navigation_agent_events(L, tree, agent_id, events);
}

}  // namespace

void emit_navigation_agent_events(lua_State* L, SceneTree& tree, uint64_t agent_id,
                                  const std::vector<NavigationAgentEvent>& events) {
  if (!L) return;
  for (const NavigationAgentEvent& e : events) {
    // A handler may have freed the agent (or its parent, even deferred):
    // what is queued behind that event is dropped.
    Node* agent = tree.find_node(agent_id);
    // The lookup is repeated by id for each event, as a pointer kept from the previous pass could
    // dangle. An agent that was moved to another tree counts as gone too.
    if (!agent || agent->tree() != &tree || tree.queued_for_free(agent)) return;
    // Marks where this event's arguments begin. With one value on the stack, a reached waypoint
    // puts its table at index 2 and passes start 2, count 1; the other kinds push nothing and pass
    // count 0.
    const int top = lua_gettop(L);
    int count = 0;
    if (e.kind == NavigationAgentEvent::kWaypointReached) {
      lua_createtable(L, 0, 1);
      push_vec3d(L, e.position);
      lua_setfield(L, -2, "position");
      count = 1;
    }
    emit_node_signal(L, &tree, agent_id, navigation_agent_signal_name(e.kind), top + 1, count);
    // Restores the height so each event starts from the same place, and so refreshing_query can
    // push its answer on an unchanged stack.
    lua_settop(L, top);
  }
}

void register_navigation3d_classes() {
  set_navigation_agent_signal_hook(events_hook);
  {
    using R = NavigationRegion3D;
    // The void pointer has to be made from an R*, since the accessors below take an R*. A Node*
    // passed on as void* need not have the same address.
    NodeClassBind b("NavigationRegion3D", "Node3D", [](const NodeView& v) -> void* { return dynamic_cast<R*>(v.node); });
    b.typed_prop<R, bool>(
        "enabled", +[](R* r) { return r->enabled(); }, +[](R* r, bool on) { r->set_enabled(on); });
    b.typed_prop_read_only<R, int32_t>(
        "polygon_count", +[](R* r) { return r->polygon_count(); },
        "polygon_count is read-only (bake the region to change it)");
    b.typed_method<R, NavBakeOutcome>("bake_navigation_mesh", {},
                                      +[](R* r) { return NavBakeOutcome{r->bake_navigation_mesh()}; });
  }
  {
    using A = NavigationAgent3D;
    NodeClassBind b("NavigationAgent3D", "Node3D", [](const NodeView& v) -> void* { return dynamic_cast<A*>(v.node); });
    b.typed_prop<A, Vec3>(
        "target_position", +[](A* a) { return to_f(a->target_position()); },
        +[](A* a, Vec3 v) { a->set_target_position({v.x, v.y, v.z}); });
    b.typed_prop<A, float>(
        "path_desired_distance", +[](A* a) { return a->path_desired_distance; },
        +[](A* a, float v) { a->path_desired_distance = v; }, &kDistance);
    b.typed_prop<A, float>(
        "target_desired_distance", +[](A* a) { return a->target_desired_distance; },
        +[](A* a, float v) { a->target_desired_distance = v; }, &kDistance);
    b.typed_prop<A, float>(
        "path_max_distance", +[](A* a) { return a->path_max_distance; },
        +[](A* a, float v) { a->path_max_distance = v; }, &kDistance);
    // Bound without kDistance: this is an offset, so the rule for distances does not apply to it.
    b.typed_prop<A, float>(
        "path_height_offset", +[](A* a) { return a->path_height_offset; },
        +[](A* a, float v) { a->path_height_offset = v; });
    b.raw_method("get_next_path_position", next_path_position, "(self): vector");
    b.raw_method("is_navigation_finished", navigation_finished, "(self): boolean");
    b.raw_method("get_final_position", final_position, "(self): vector");
    b.raw_method("is_target_reachable", target_reachable, "(self): boolean");
    b.raw_method("get_current_navigation_path", current_path, "(self): { vector }");
    // The last three members only read the agent's present state and are bound without a drain, so
    // calling them delivers no signals.
    b.typed_method<A, bool>("is_target_reached", {}, +[](A* a) { return a->is_target_reached(); });
    b.typed_method<A, double>("distance_to_target", {}, +[](A* a) { return a->distance_to_target(); });
    // The agent counts waypoints from 0 and the script from 1: index 0 is returned as 1, which
    // picks the same waypoint in the table from get_current_navigation_path.
    b.typed_method<A, int32_t>("get_current_navigation_path_index", {},
                               +[](A* a) { return a->path_index() + 1; });
  }
}

}  // namespace game
