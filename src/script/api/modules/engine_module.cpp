/*
 * Builds the Engine script table from the hosts it is given: scene loader, scene tree, window and
 * locale registry. Functions come in two forms: typed ones, whose signature drives the binding,
 * and raw Lua ones that read the stack themselves because they clamp, saturate or raise their own
 * messages. Raw functions recover their host from an upvalue stored at registration. The locale
 * registry is picked up while the table is built, so it has to be set before that, whereas the UI
 * lookup and the reduced-motion query are read on each call and may be replaced later.
 */
#include "script/api/modules/engine_module.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/pack_reader.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "renderer/rendering_settings.h"
#include "scene/node.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/scene_tree.h"
#include "script/api/arg_readers.h"
#include "script/api/modules/open_url.h"
#include "script/api/modules/ui_lua_json.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_enum_records.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"
#include "script/nodes/node_view.h"

namespace game {

using namespace game::luau;

namespace {

EngineLocale* g_locale = nullptr;
// The default lookup finds nothing; it keeps g_find_ui non-null, so callers need no test before
// calling it.
Node* no_ui_lookup(SceneTree&, const std::string&) { return nullptr; }
FindUiLookup g_find_ui = no_ui_lookup;

// Accepts four exact lower-case spellings; an unset variable or any other text, such as "TRUE",
// reads as false.
bool env_reduced_motion() {
  const char* v = std::getenv("TAVRIC_PREFERS_REDUCED_MOTION");
  if (!v) return false;
  return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "on") == 0 ||
         std::strcmp(v, "yes") == 0;
}
ReducedMotionQuery g_reduced_motion = env_reduced_motion;

// Shared by the whole process, so the hit-stop merge warning is logged once and not on every later
// request.
bool g_merge_warned = false;
FILE* g_game_log = nullptr;
// Handed to the log stream as its buffer, so it needs static storage: it must live as long as the
// stream does.
char g_game_log_buffer[512];

// Prefab overrides are the script value as the UI module converts it (a
// vector becomes its three numbers, only string keys of a non-sequence are
// kept, a table that contains itself raises). Whole numbers are written as
// JSON integers, so that keys the scene loader reads as integers only
// (a UIRoot's z_index) take them.
void whole_numbers_as_integers(nlohmann::json& v) {
  if (v.is_number_float()) {
    // The bound lies just under 2^53 (about 9.007e15), below which a double holds every whole
    // number exactly, and it also keeps the cast in range. So 3.0 becomes 3, while 3.5 and 1e16
    // stay floating point.
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) v = static_cast<int64_t>(d);
  } else if (v.is_structured()) {
    // Elements are taken by reference so the change lands in the document itself; for an object
    // the loop visits its values, not its keys.
    for (auto& e : v) whole_numbers_as_integers(e);
  }
}

// Fetches a host pointer from the function's upvalues, counted from 1. The cast is unchecked, so T
// must be the exact type whose pointer was stored at registration.
template <class T>
T* host(lua_State* L, int up = 1) {
  return static_cast<T*>(lua_touserdata(L, lua_upvalueindex(up)));
}

// Integer parameters truncate toward zero (after Luau's number check).
int32_t check_int(lua_State* L, int index) {
  const double v = luau::luaL_checknumber(L, index);
  // NaN and both infinities become 0, while finite values beyond the range saturate below: 3e9
  // gives 2147483647.
  if (!std::isfinite(v)) return 0;
  const double t = std::trunc(v);
  if (t > 2147483647.0) return 2147483647;
  // The lowest int32 is written as a subtraction because 2147483648 does not fit an int literal.
  if (t < -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(t);
}

std::string check_string(lua_State* L, int index) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, index, &len);
  return {s, len};
}

// ---- scene group ----------------------------------------------------------------

int engine_spawn(lua_State* L) {
  check_max_args(L, 2);
  auto* loader = host<SceneLoader>(L, 1);
  auto* tree = host<SceneTree>(L, 2);
  // Loader first and tree second is the order in which registration pushes the two upvalues.
  if (!loader || !tree) raise_script_error(L, "Engine.spawn: SceneLoader/SceneTree not registered");
  return spawn_for_script(L, *loader, *tree, 1, "Engine.spawn");
}

TypedNode<"Node"> engine_tree_root(SceneTree* tree) { return {tree->root()}; }

std::optional<TypedNode<"UINode">> engine_find_ui(SceneTree* tree, std::string id) {
  // Goes through the installed lookup at the time of the call, so a UI runtime installed after
  // registration still takes effect.
  Node* found = g_find_ui(*tree, id);
  if (!found) return std::nullopt;
  return TypedNode<"UINode">{found};
}

void engine_change_scene(SceneLoader* loader, std::string path) { loader->request_scene_change(path); }

// ---- window group -------------------------------------------------------------------

EngineWindow* win(lua_State* L) { return host<EngineWindow>(L); }

void engine_quit(EngineWindow* window) { window->quit(); }
// Both scales take any number, clamped into their range (no error): an
// infinity reaches an end; a NaN stays NaN here and the window host gives the
// renderer 1 for it.
int engine_set_stretch_scale(lua_State* L) {
  check_max_args(L, 1);
  const double s = luau::luaL_checknumber(L, 1);
  win(L)->set_stretch_scale(std::clamp(static_cast<float>(s), 0.5f, 3.0f));
  return 0;
}
float engine_stretch_scale(EngineWindow* window) { return window->stretch_scale(); }
int engine_set_render_scale(lua_State* L) {
  check_max_args(L, 1);
  const double s = luau::luaL_checknumber(L, 1);
  win(L)->set_render_scale(std::clamp(static_cast<float>(s), 0.25f, 2.0f));
  return 0;
}
float engine_render_scale(EngineWindow* window) { return window->render_scale(); }
int engine_set_max_fps(lua_State* L) {
  check_max_args(L, 1);
  const double fps = luau::luaL_checknumber(L, 1);
  // Tested on the double before the cast below, which would silently turn 59.5 into 59. NaN fails
  // both halves of the condition and is refused.
  const bool ok = fps == 0.0 || (std::isfinite(fps) && fps == std::floor(fps) && fps >= 1.0 && fps <= 1000.0);
  if (!ok) {
    raise_script_error(L,
                       "Engine.set_max_fps: fps must be 0 (unlimited) or an integer in [%d, %d] (got %f). Typical: "
                       "60 for games, 30 while an app is idle.",
                       1, 1000, fps);
  }
  win(L)->set_max_fps(static_cast<int32_t>(fps));
  return 0;
}
int32_t engine_max_fps(EngineWindow* window) { return window->max_fps(); }
int engine_set_msaa_3d(lua_State* L) {
  check_max_args(L, 1);
  const std::string mode = check_string(L, 1);
  const std::optional<uint32_t> samples = parse_msaa_mode(mode);
  // An unknown name must leave the function here, since the optional is dereferenced further down;
  // raise_script_error does not return.
  if (!samples) {
    raise_script_error(L, "Engine.set_msaa_3d: unknown mode '%s' (expected %s)", mode.c_str(),
                       "\"disabled\" | \"2x\" | \"4x\" | \"8x\"");
  }
  // The anti-aliasing settings are written as one struct, so the current ones are read first;
  // starting from a fresh struct would reset TAA and the screen-space mode.
  EngineWindow::AntiAliasing aa = win(L)->anti_aliasing();
  aa.msaa_samples = static_cast<int32_t>(*samples);
  win(L)->set_anti_aliasing(aa);
  return 0;
}
int engine_msaa_3d(lua_State* L) {
  check_max_args(L, 0);
  const int32_t s = win(L)->anti_aliasing().msaa_samples;
  lua_pushstring(L, msaa_mode_name(static_cast<uint32_t>(s)));
  return 1;
}
void engine_set_use_taa(EngineWindow* window, bool on) {
  // Same read, change and write back as for MSAA, so that the sample count and the screen-space
  // mode are kept.
  EngineWindow::AntiAliasing aa = window->anti_aliasing();
  aa.use_taa = on;
  window->set_anti_aliasing(aa);
}
bool engine_use_taa(EngineWindow* window) { return window->anti_aliasing().use_taa; }
int engine_set_screen_space_aa(lua_State* L) {
  check_max_args(L, 1);
  const std::string mode = check_string(L, 1);
  const std::optional<uint8_t> screen_space = parse_screen_space_aa(mode);
  if (!screen_space) {
    raise_script_error(L, "Engine.set_screen_space_aa: unknown mode '%s' (expected %s)", mode.c_str(),
                       "\"disabled\" | \"fxaa\"");
  }
  EngineWindow::AntiAliasing aa = win(L)->anti_aliasing();
  aa.screen_space = *screen_space;
  win(L)->set_anti_aliasing(aa);
  return 0;
}
int engine_screen_space_aa(lua_State* L) {
  check_max_args(L, 0);
  lua_pushstring(L, screen_space_aa_name(static_cast<uint8_t>(win(L)->anti_aliasing().screen_space)));
  return 1;
}
int engine_request_window_size(lua_State* L) {
  check_max_args(L, 2);
  const int32_t h = check_int(L, 2);
  const int32_t w = check_int(L, 1);
  // Sizes below 1 are raised rather than refused: a request for 0 by -5 asks the window for 1 by
  // 1.
  lua_pushboolean(L, win(L)->set_window_size(std::max(w, 1), std::max(h, 1)));
  return 1;
}
// The position in this list is the mode number that EngineWindow takes and returns, and
// engine_window_mode casts the same number to WindowMode. The order must match both, and the loop
// and range test below repeat the length 5.
const char* const kWindowModes[] = {"windowed", "fullscreen", "exclusive_fullscreen", "maximized", "minimized"};
int engine_set_window_mode(lua_State* L) {
  check_max_args(L, 1);
  const std::string mode = check_string(L, 1);
  for (int32_t i = 0; i < 5; ++i) {
    if (mode == kWindowModes[i]) {
      lua_pushboolean(L, win(L)->set_window_mode(i));
      return 1;
    }
  }
  raise_script_error(L, "set_window_mode: unknown mode '%s' (expected %s)", mode.c_str(),
                     "\"windowed\" | \"fullscreen\" | \"exclusive_fullscreen\" | \"maximized\" | \"minimized\"");
}
// A mode outside the table reads as windowed.
WindowMode engine_window_mode(EngineWindow* window) {
  const int32_t m = window->window_mode();
  return m >= 0 && m < 5 ? static_cast<WindowMode>(m) : WindowMode::windowed;
}
Vec2 engine_logical_size(EngineWindow* window) { return window->logical_size(); }
// Reads two plain numbers at positions 1 and 2, with y first to keep the last-to-first order of
// argument errors.
Vec2 check_point(lua_State* L) {
  const double y = luau::luaL_checknumber(L, 2);
  const double x = luau::luaL_checknumber(L, 1);
  return {static_cast<float>(x), static_cast<float>(y)};
}
int engine_window_to_logical(lua_State* L) {
  check_max_args(L, 3);
  // An absent layer means canvas layer 0. It is read before the point because it is the last
  // argument.
  const int32_t layer = is_absent(L, 3) ? 0 : check_int(L, 3);
  const Vec2 p = win(L)->window_to_canvas_layer(check_point(L), layer);
  return push_vec2_table(L, p.x, p.y);
}
Vec2 engine_window_to_world(EngineWindow* window, float x, float y) { return window->window_to_world({x, y}); }
Vec2 engine_world_to_window(EngineWindow* window, float x, float y) { return window->world_to_window({x, y}); }

// ---- locale group -------------------------------------------------------------------

std::string engine_locale(EngineLocale* registry) { return registry->locale(); }
void engine_set_locale(EngineLocale* registry, std::string tag) { registry->set_locale(tag); }

// ---- scene-tree group -------------------------------------------------------------


SceneTree* tree_of(lua_State* L) { return host<SceneTree>(L); }

// The closest hit of the 2D world; the ray is an object of layer 1 that
// every mask bit lets through.
int engine_physics_raycast(lua_State* L) {
  check_max_args(L, 2);
  // Read last to first, as every argument reader of this table does.
  const Vec2 to = check_finite_vec2_arg(L, 2, "Engine.physics_raycast to");
  const Vec2 from = check_finite_vec2_arg(L, 1, "Engine.physics_raycast from");
  PhysicsWorld2D& world = tree_of(L)->physics_world_2d();
  const RayHit2D hit = world.cast_ray(from, to, 1u, 0xFFFFFFFFu, 0);
  if (!hit.hit) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 4);
  // The pointer is cast to the collision object type before it becomes a Node, so that the
  // compiler can adjust it for the base class.
  push_node_or_nil(L, static_cast<Node*>(static_cast<PhysicsCollisionObject2D*>(world.body_node(hit.body))));
  // Setting a field pops the value just pushed, so the result table is back on top for the next
  // field.
  lua_setfield(L, -2, "collider");
  push_vec2_table(L, hit.point.x, hit.point.y);
  lua_setfield(L, -2, "point");
  push_vec2_table(L, hit.normal.x, hit.normal.y);
  lua_setfield(L, -2, "normal");
  lua_pushnumber(L, hit.distance);
  lua_setfield(L, -2, "distance");
  return 1;
}

int engine_set_physics_solver_iterations(lua_State* L) {
  check_max_args(L, 1);
  const double n = luau::luaL_checknumber(L, 1);
  // Counts beyond 32 bits saturate and NaN counts as 0, which stores 1.
  int32_t count = 0;
  // The range is tested on the double because casting a value outside int32 is undefined. NaN
  // fails all three comparisons and keeps the 0; 4.7 is cut to 4.
  if (n >= 2147483647.0) {
    count = 2147483647;
  } else if (n > -2147483648.0) {
    count = static_cast<int32_t>(n);
  } else if (n <= -2147483648.0) {
    count = -2147483647 - 1;
  }
  tree_of(L)->physics_world_2d().set_solver_iterations(count);
  return 0;
}

int32_t engine_get_physics_solver_iterations(SceneTree* tree) { return tree->physics_world_2d().solver_iterations(); }
void engine_set_physics_debug_draw(SceneTree* tree, bool on) { tree->set_physics_debug_draw(on); }
void engine_set_light_debug_draw(SceneTree* tree, bool on) { tree->set_light_debug_draw(on); }
bool engine_light_debug_draw(SceneTree* tree) { return tree->light_debug_draw(); }
void engine_set_physics_interpolation(SceneTree* tree, bool on) { tree->set_physics_interpolation(on); }
bool engine_physics_interpolation(SceneTree* tree) { return tree->physics_interpolation(); }
int engine_set_time_scale(lua_State* L) {
  check_max_args(L, 1);
  const double s = luau::luaL_checknumber(L, 1);
  // NaN would slip past a plain comparison with 0, so finiteness is tested first.
  if (!std::isfinite(s) || s < 0.0) {
    raise_script_error(L,
                       "Engine.set_time_scale: scale must be a finite number >= 0 (got %f). 0 freezes the world, 1 "
                       "is real time, 2 is double speed.",
                       s);
  }
  tree_of(L)->set_time_scale(static_cast<float>(s));
  return 0;
}
float engine_time_scale(SceneTree* tree) { return tree->time_scale(); }
// The strongest live hit stop wins; stops do not multiply with each other. With stops of 0.2 and
// 0.5 and a time scale of 2 the result is 0.2 * 2 = 0.4. Without a live stop the starting value 1
// leaves the time scale unchanged.
double engine_effective_time_scale(SceneTree* t) {
  float smallest = 1.0f;
  for (int i = 0; i < t->hit_stop_count(); ++i) {
    const SceneTree::HitStop& h = t->hit_stop(i);
    // An entry whose time has run out can still be listed, so it is skipped here.
    if (h.remaining > 0.0f) smallest = std::min(smallest, h.scale);
  }
  return static_cast<double>(smallest) * t->time_scale();
}
int engine_hit_stop(lua_State* L) {
  check_max_args(L, 2);
  // Leaving the scale out asks for a full freeze.
  double scale = 0.0;
  if (!is_absent(L, 2)) {
    scale = luau::luaL_checknumber(L, 2);
    if (!std::isfinite(scale) || scale < 0.0 || scale > 1.0) {
      raise_script_error(L,
                         "Engine.hit_stop: scale must be within [0, 1] (got %f). 0 = full freeze, 0.2 = slow motion. "
                         "A hit stop only slows the world down; use Engine.set_time_scale for speed-ups.",
                         scale);
    }
  }
  const double duration = luau::luaL_checknumber(L, 1);
  // Written as a negated comparison, so zero and negative durations are both refused along with
  // the non-finite ones.
  if (!std::isfinite(duration) || !(duration > 0.0)) {
    raise_script_error(L,
                       "Engine.hit_stop: duration must be a finite number > 0 (REAL seconds, got %f). Typical hit "
                       "stops are 0.03 - 0.15.",
                       duration);
  }
  SceneTree* t = tree_of(L);
  // Narrowed before the comparison below: the stored scales are floats, and the double 0.2 would
  // never equal the float 0.2.
  const float s = static_cast<float>(scale);
  bool same = false;
  int live = 0;
  for (int i = 0; i < t->hit_stop_count(); ++i) {
    same = same || t->hit_stop(i).scale == s;
    ++live;
  }
  // This block only decides whether to warn; the request is passed to the tree either way. A scale
  // that is already listed needs no new entry, so it does not warn.
  if (!same && live >= 8 && !g_merge_warned) {
    g_merge_warned = true;
    platform::log_warning(
        "Engine.hit_stop: more than %d distinct scales are live at once; this request was merged into the nearest "
        "one. Use a small fixed set of scales (e.g. 0 / 0.2 / 0.5).",
        8);
  }
  t->add_hit_stop(s, static_cast<float>(duration));
  return 0;
}
// A negative frame time is reported as 0, so scripts can add the result up without going
// backwards.
float engine_unscaled_delta(SceneTree* tree) { return std::max(0.0f, tree->unscaled_frame_time()); }

// ---- no host ----------------------------------------------------------------------

void engine_log(std::string_view msg) {
  // The file is opened on the first message, relative to the working directory, and then stays
  // open. If opening fails the message is dropped and the next call tries again.
  if (!g_game_log) {
    g_game_log = std::fopen("logs/game.log", "ab");
    if (!g_game_log) return;
    // The buffer has to be set before the first write to the stream; the C library does not allow
    // it later.
    std::setvbuf(g_game_log, g_game_log_buffer, _IOFBF, sizeof g_game_log_buffer);
  }
  std::fwrite(msg.data(), 1, msg.size(), g_game_log);
  std::fputc('\n', g_game_log);
  // Flushed after each message, so that the lines already logged survive a crash of the game.
  std::fflush(g_game_log);
}
// Fixed when this code is compiled: NDEBUG decides it, not a setting at run time.
bool engine_is_debug_build() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}
// Nil without pack information.
std::optional<PakAppInfo> engine_app_version() { return current_pak_info(); }
// Wall-clock time since the Unix epoch in whole milliseconds. It can jump when the system clock is
// adjusted, so it does not suit measuring durations.
double engine_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
bool engine_prefers_reduced_motion() { return g_reduced_motion(); }
int engine_open_url(lua_State* L) {
  check_max_args(L, 1);
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 1, &len);
  const std::string_view url(s, len);
  const std::string why = validate_url(url);
  // The validator answers with the reason for a refusal, and an empty text means the URL may go
  // on. The raise keeps a refused URL from reaching open_url.
  if (!why.empty()) raise_script_error(L, "Engine.open_url: %s", why.c_str());
  lua_pushboolean(L, open_url(url));
  return 1;
}

}  // namespace

// Reads the path and the optional overrides, instantiates the scene and queues it under its
// parent. A scene that cannot be built raises an error under the caller's function name, while an
// add that the tree does not take yields nil.
int spawn_for_script(lua_State* L, SceneLoader& loader, SceneTree& tree, int first, const char* function_name) {
  const std::string path = check_string(L, first);
  Node* parent = tree.root();
  std::string overrides;
  const int opts = first + 1;
  // Overrides that are not a table are ignored without an error, and the scene is spawned as it is
  // under the root.
  if (lua_istable(L, opts)) {
    lua_getfield(L, opts, "parent");
    // The tag is tested before the value is read as a node handle. A parent of another type, or
    // one whose node is no longer live, leaves the root as parent.
    if (lua_userdatatag(L, -1) == kTagNodeHandle) {
      if (Node* n = live_node_at(L, -1)) parent = n;
    }
    lua_pop(L, 1);
    nlohmann::json value = lua_to_json(L, opts);
    whole_numbers_as_integers(value);
    // The conversion takes the whole table, so the parent key is removed afterwards: it steers the
    // spawn and is not a property of the node. The object test matters because a sequence becomes
    // a JSON array, and erasing by key from an array throws.
    if (value.is_object()) value.erase("parent");
    // A table that held just the parent is empty by now and counts as no overrides. Lua strings
    // may hold any bytes, so invalid UTF-8 is replaced; the default handler would throw.
    if (value.is_object() && !value.empty()) overrides = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  std::unique_ptr<Node> node = loader.instantiate(resolve_project_path(path), overrides);
  if (!node || !parent) raise_script_error(L, "%s: failed to instantiate '%s'", function_name, path.c_str());
  // Ownership passes to the tree here; from now on the node is reached through the returned
  // pointer.
  Node* added = tree.add_child_deferred(parent, std::move(node));
  if (!added || added->node_id() == 0) {
    lua_pushnil(L);
    return 1;
  }
  // The node is not in the tree until the deferred add runs, but the tree
  // already knows its id, so the handle is live from now on.
  auto* h = static_cast<NodeHandleData*>(
      lua_newuserdatataggedwithmetatable(L, sizeof(NodeHandleData), kTagNodeHandle));
  // The new userdata's memory is not initialised, so each field of the handle is filled in before
  // a script can see it.
  h->node_id = added->node_id();
  h->tree = &tree;
  h->node = added;
  h->casts = compute_node_casts(added);
  h->live_at = 0;
  return 1;
}

// Stores the pointer without taking ownership. A table that is already built keeps the registry it
// was built with.
void bind_locale_registry(EngineLocale* registry) { g_locale = registry; }
// Null restores the default lookup, which keeps the pointer callable.
void set_find_ui_lookup(FindUiLookup fn) { g_find_ui = fn ? fn : no_ui_lookup; }
void set_reduced_motion_query(ReducedMotionQuery fn) { g_reduced_motion = fn ? fn : env_reduced_motion; }

// The hosts are stored as raw pointers inside the script functions, so they must outlive the
// scripts' use of the table.
void register_engine_table(lua_State* L, SceneLoader* loader, SceneTree* tree, EngineWindow* window) {
  BindTable t(L, "Engine");
  // Spawning needs both hosts, so this group is left out when either is missing; the tree group
  // further down needs the tree alone.
  if (loader && tree) {
    // Both pushes become the upvalues of spawn, in this order, and the count 2 in add_function has
    // to match them.
    lua_pushlightuserdata(L, loader);
    lua_pushlightuserdata(L, tree);
    t.add_function("spawn", engine_spawn, 2, "(path: string, overrides: { [string]: any }?) -> any");
    t.bind("tree_root", {}, tree, engine_tree_root);
    t.bind("find_ui", {"id"}, tree, engine_find_ui);
    t.bind("change_scene", {"path"}, loader, engine_change_scene);
  }
  if (window) {
    // Taken from the EngineWindow pointer itself, since host casts the stored address back to
    // exactly that type; the address of a derived window class could differ.
    void* w = window;
    t.bind("quit", {}, window, engine_quit);
    t.add_hosted<void(float)>("set_stretch_scale", {"s"}, w, engine_set_stretch_scale);
    t.bind("stretch_scale", {}, window, engine_stretch_scale);
    t.add_hosted<void(float)>("set_render_scale", {"s"}, w, engine_set_render_scale);
    t.bind("render_scale", {}, window, engine_render_scale);
    t.add_hosted<void(int32_t)>("set_max_fps", {"fps"}, w, engine_set_max_fps);
    t.bind("max_fps", {}, window, engine_max_fps);
    t.add_hosted<void(MsaaModeName)>("set_msaa_3d", {"mode"}, w, engine_set_msaa_3d);
    t.add_hosted<MsaaModeName()>("msaa_3d", {}, w, engine_msaa_3d);
    t.bind("set_use_taa", {"on"}, window, engine_set_use_taa);
    t.bind("use_taa", {}, window, engine_use_taa);
    t.add_hosted<void(ScreenSpaceAaName)>("set_screen_space_aa", {"mode"}, w, engine_set_screen_space_aa);
    t.add_hosted<ScreenSpaceAaName()>("screen_space_aa", {}, w, engine_screen_space_aa);
    t.add_hosted<bool(int32_t, int32_t)>("request_window_size", {"w", "h"}, w, engine_request_window_size);
    t.add_hosted<bool(WindowMode)>("set_window_mode", {"mode"}, w, engine_set_window_mode);
    t.bind("window_mode", {}, window, engine_window_mode);
    t.bind("logical_size", {}, window, engine_logical_size);
    t.add_hosted<Vec2(float, float, std::optional<int32_t>)>("window_to_logical", {"x", "y", "layer"}, w,
                                                             engine_window_to_logical);
    t.bind("window_to_world", {"x", "y"}, window, engine_window_to_world);
    t.bind("world_to_window", {"x", "y"}, window, engine_world_to_window);
  }
  // Tested once, at registration, so a registry bound later does not add these two functions.
  if (g_locale) {
    t.bind("locale", {}, g_locale, engine_locale);
    t.bind("set_locale", {"tag"}, g_locale, engine_set_locale);
  }
  if (tree) {
    t.add_hosted<std::optional<RayHit2D>(Vec2, Vec2)>("physics_raycast", {"from", "to"}, tree, engine_physics_raycast);
    t.add_hosted<void(int32_t)>("set_physics_solver_iterations", {"n"}, tree, engine_set_physics_solver_iterations);
    t.bind("get_physics_solver_iterations", {}, tree, engine_get_physics_solver_iterations);
    t.bind("set_physics_debug_draw", {"on"}, tree, engine_set_physics_debug_draw);
    // Called inside the tree test because a null tree would abort the registration instead of
    // leaving the functions out.
    register_engine_physics3d(t, tree);
    t.bind("set_physics_interpolation", {"on"}, tree, engine_set_physics_interpolation);
    t.bind("physics_interpolation", {}, tree, engine_physics_interpolation);
    register_engine_navigation3d(t, tree);
    t.bind("set_light_debug_draw", {"on"}, tree, engine_set_light_debug_draw);
    t.bind("light_debug_draw", {}, tree, engine_light_debug_draw);
    t.add_hosted<void(float)>("set_time_scale", {"scale"}, tree, engine_set_time_scale);
    t.bind("time_scale", {}, tree, engine_time_scale);
    t.bind("effective_time_scale", {}, tree, engine_effective_time_scale);
    t.add_hosted<void(float, std::optional<float>)>("hit_stop", {"duration", "scale"}, tree, engine_hit_stop);
    t.bind("unscaled_delta", {}, tree, engine_unscaled_delta);
  }
  // The functions from here on need no host, so they are present in every Engine table, even one
  // built with null hosts.
  t.bind_free("log", {"msg"}, engine_log);
  t.bind_free("is_debug_build", {}, engine_is_debug_build);
  t.bind_free("app_version", {}, engine_app_version);
  t.bind_free("now_ms", {}, engine_now_ms);
  t.bind_free("prefers_reduced_motion", {}, engine_prefers_reduced_motion);
  t.add_recorded<bool(std::string)>("open_url", {"url"}, engine_open_url, 0);
  // Comes last, once every group that has its host has been added.
  t.publish();
}

}  // namespace game
