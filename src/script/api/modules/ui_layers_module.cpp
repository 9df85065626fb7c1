/*
 * Gives scripts the layered UI: screens, modals, toasts, and a confirm dialog that suspends the
 * calling coroutine until it is answered. The bound functions check their Luau arguments, take the
 * engine objects from upvalues and leave the layer work to UILayers. Close callbacks sit in a
 * registry keyed by tree and modal id; code that closes a modal passes the result to
 * fire_modal_on_close, which removes the entry before running it. The confirm dialog builds on
 * that callback plus one global record of the waiting coroutine. Registration installs the hooks
 * through which dismissals, pruned modals and script teardown arrive here.
 */
#include "script/api/modules/ui_layers_module.h"

#include <SDL2/SDL_events.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "script/api/modules/input_module.h"
#include "script/bind/bind_table.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_bind_registry.h"
#include "script/bind/typed_enum_records.h"
#include "script/bind/value_conversion.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"
#include "script/nodes/node_view.h"
#include "ui/animation/ui_animation.h"
#include "ui/layers/ui_layers.h"
#include "ui/animation/ui_transition.h"

namespace game {

using namespace game::luau;

namespace {

// Holds the modal's node id instead of a node pointer, so each use looks the modal up again and
// notices when it has gone.
struct ModalHandleData {
  uint64_t modal_id = 0;
  SceneTree* tree = nullptr;
};

// The reference keeps the Luau function from being collected, so whoever removes an entry must
// also release it. -1 means no reference.
struct OnCloseCallback {
  lua_State* state = nullptr;  // the main state
  int ref = -1;
};

using OnCloseMap = std::unordered_map<uint64_t, OnCloseCallback>;

std::unordered_map<const SceneTree*, OnCloseMap>& modal_on_close_registry() {
  static std::unordered_map<const SceneTree*, OnCloseMap> map;
  return map;
}

// Indexing creates an entry for an unknown tree, so this is for storing; the lookups below use
// find on the registry and add nothing.
OnCloseMap& modal_on_close_map(SceneTree* tree) { return modal_on_close_registry()[tree]; }

// References belong to the installed VM; a callback of a state that is gone
// is forgotten without touching it.
bool state_is_live(lua_State* L) {
  // Compares addresses only, and with the main state: a stored coroutine pointer would never
  // match, which is why callbacks record lua_mainthread.
  ScriptVM* vm = installed_script_vm();
  return L && vm && vm->state() && lua_mainthread(vm->state()) == L;
}

void release_callback(const OnCloseCallback& cb) {
  if (cb.ref >= 0 && state_is_live(cb.state)) lua_unref(cb.state, cb.ref);
}

// Drops the stored function without calling it.
void release_pruned_callback(SceneTree& tree, uint64_t modal_id) { clear_modal_on_close(&tree, modal_id); }

// The one confirm that may wait at a time.
struct PendingConfirm {
  LuauScriptInstance* instance = nullptr;
  lua_State* thread = nullptr;
};
// A non-null instance means that a confirm is waiting and makes ui_open_confirm refuse another. It
// is emptied when the answer arrives, when the waiting instance is forgotten and on registration.
PendingConfirm g_pending;

void forget_pending_of(LuauScriptInstance* instance) {
  // The comparison leaves a confirm awaited by another instance in place.
  if (g_pending.instance == instance) g_pending = {};
}

template <class T>
T* upvalue(lua_State* L, int index) {
  // The cast is unchecked, so T and index must match what registration pushed: the loader is 1 and
  // the tree 2 for the spawning functions, while the tree is 1 for the reading and closing ones.
  return static_cast<T*>(lua_touserdata(L, lua_upvalueindex(index)));
}

// ---- option readers -------------------------------------------------------------

bool truthy_field(lua_State* L, int index, const char* name, bool fallback) {
  lua_getfield(L, index, name);
  // Only nil or a missing field takes the fallback; an explicit false is kept. Luau truth applies,
  // so 0 and "" count as true.
  const bool v = lua_type(L, -1) > LUA_TNIL ? lua_toboolean(L, -1) != 0 : fallback;
  lua_pop(L, 1);
  return v;
}

// True (and the table's index) when an options table is given; nil or
// absent gives the defaults, any other value the standard type error.
bool options_table(lua_State* L, int& index) {
  // Makes a relative index absolute, because the field reads push values above it: with four
  // values on the stack, -1 becomes 4. Pseudo-indices, at or below LUA_REGISTRYINDEX, stay as they
  // are.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  if (is_absent(L, index)) return false;
  luau::luaL_checktype(L, index, LUA_TTABLE);
  return true;
}

// A transition or exit_duration_s of the wrong type is passed over and the ModalOptions default
// stays; only a wrong value for the whole table raises. on_close is not read here, because
// ui_open_modal has to store the function itself.
ModalOptions read_modal_opts_arg(lua_State* L, int index) {
  ModalOptions o;
  if (!options_table(L, index)) return o;
  o.outside_click_dismiss = truthy_field(L, index, "outside_click_dismiss", false);
  o.allow_duplicate = truthy_field(L, index, "allow_duplicate", false);
  lua_getfield(L, index, "transition");
  if (lua_isstring(L, -1)) o.transition = lua_tostring(L, -1);
  lua_pop(L, 1);
  lua_getfield(L, index, "exit_duration_s");
  if (lua_isnumber(L, -1)) o.exit_duration_s = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return o;
}

ScreenOptions read_screen_opts_arg(lua_State* L, int index) {
  ScreenOptions o;
  if (!options_table(L, index)) return o;
  o.pass_through_scene_input = truthy_field(L, index, "pass_through_scene_input", false);
  o.allow_duplicate = truthy_field(L, index, "allow_duplicate", false);
  return o;
}

ToastOptions read_toast_opts_arg(lua_State* L, int index) {
  ToastOptions o;
  if (!options_table(L, index)) return o;
  lua_getfield(L, index, "duration");
  // Numeric strings count too, so "2.5" gives 2.5; any other type keeps the default duration.
  if (lua_isnumber(L, -1)) o.duration = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  lua_getfield(L, index, "position");
  if (lua_isstring(L, -1)) o.position = lua_tostring(L, -1);
  lua_pop(L, 1);
  lua_getfield(L, index, "html");
  if (lua_isstring(L, -1)) o.html = lua_tostring(L, -1);
  lua_pop(L, 1);
  return o;
}

std::string check_string(lua_State* L, int index) {
  size_t n = 0;
  // The length is taken along, so text with embedded zero bytes survives, and the copy no longer
  // depends on the Luau stack.
  const char* s = luau::luaL_checklstring(L, index, &n);
  return std::string(s, n);
}

// ---- the spawning functions (upvalues: loader, tree) --------------------------------

// The loader and tree of the UI table's upvalues; a script error naming
// `fn` when either is missing.
void require_engine(lua_State* L, const char* fn, SceneLoader*& loader, SceneTree*& tree) {
  loader = upvalue<SceneLoader>(L, 1);
  tree = upvalue<SceneTree>(L, 2);
  if (!loader || !tree) raise_script_error(L, "%s: SceneLoader/SceneTree not registered", fn);
}

int ui_push_screen(lua_State* L) {
  SceneLoader* loader = nullptr;
  SceneTree* tree = nullptr;
  require_engine(L, "UI.push_screen", loader, tree);
  // The arguments are read in full before UILayers is called, so a wrong path, props or options
  // value raises while the screens are still unchanged.
  const std::string path = check_string(L, 1);
  const UiLayerProps props = read_props_arg(L, 2, "UI.push_screen");
  const ScreenOptions options = read_screen_opts_arg(L, 3);
  UIRoot* root = UILayers::push_screen(*loader, *tree, path, props, options);
  if (!root) raise_script_error(L, "UI.push_screen: failed to push '%s'", path.c_str());
  push_node_handle(L, root);
  return 1;
}

int ui_replace_screen(lua_State* L) {
  SceneLoader* loader = nullptr;
  SceneTree* tree = nullptr;
  require_engine(L, "UI.replace_screen", loader, tree);
  const std::string path = check_string(L, 1);
  const UiLayerProps props = read_props_arg(L, 2, "UI.replace_screen");
  const ScreenOptions options = read_screen_opts_arg(L, 3);
  if (!UILayers::replace_screen(*loader, *tree, path, props, options)) {
    raise_script_error(L, "UI.replace_screen: failed to replace with '%s'", path.c_str());
  }
  // replace_screen reports just success, so the new root is fetched as the top screen, or nil if
  // there is none.
  push_node_or_nil(L, UILayers::top_screen_root(*tree));
  return 1;
}

int ui_open_modal(lua_State* L) {
  SceneLoader* loader = nullptr;
  SceneTree* tree = nullptr;
  require_engine(L, "UI.open_modal", loader, tree);
  const std::string path = check_string(L, 1);
  const UiLayerProps props = read_props_arg(L, 2, "UI.open_modal");
  const ModalOptions options = read_modal_opts_arg(L, 3);
  bool has_on_close = false;
  if (lua_istable(L, 3)) {
    lua_getfield(L, 3, "on_close");
    has_on_close = lua_type(L, -1) > LUA_TNIL;
    // Checked before anything opens, so a wrong value leaves no modal.
    if (has_on_close) luau::luaL_checktype(L, -1, LUA_TFUNCTION);
    lua_pop(L, 1);
  }
  UIRoot* root = UILayers::open_modal(*loader, *tree, path, props, options);
  if (!root) raise_script_error(L, "UI.open_modal: failed to open '%s'", path.c_str());
  const uint64_t id = root->node_id();
  if (has_on_close) {
    // Read a second time because the callback is stored under the modal's node id, which is known
    // only after opening. lua_gettop passes the function's absolute stack slot.
    lua_getfield(L, 3, "on_close");
    set_modal_on_close(L, tree, id, lua_gettop(L));
    lua_pop(L, 1);
  }
  // An id of 0 names no modal: set_modal_on_close has ignored it as well, and the script gets nil.
  if (id == 0) {
    lua_pushnil(L);
  } else {
    push_modal_handle(L, tree, id);
  }
  return 1;
}

int ui_toast(lua_State* L) {
  SceneLoader* loader = nullptr;
  SceneTree* tree = nullptr;
  require_engine(L, "UI.toast", loader, tree);
  const std::string message = check_string(L, 1);
  const ToastOptions options = read_toast_opts_arg(L, 2);
  UIRoot* root = UILayers::show_toast(*loader, *tree, message, options);
  if (!root) raise_script_error(L, "UI.toast: failed to spawn toast");
  push_node_handle(L, root);
  return 1;
}

// ---- the reading and closing functions (upvalue: tree) ------------------------------

int ui_close_modal(lua_State* L) {
  check_max_args(L, 1);
  auto* tree = upvalue<SceneTree>(L, 1);
  std::string reason = "closed";
  if (!is_absent(L, 1)) reason = check_string(L, 1);
  if (!tree) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const UiLayerCloseResult result = UILayers::close_top_modal(*tree, reason);
  // The result carries the id of the modal that was closed, so its own callback runs, and does so
  // before the script gets its boolean. If nothing closed, the call returns at once.
  fire_modal_on_close(L, tree, result);
  lua_pushboolean(L, result.closed);
  return 1;
}

int ui_current_modal(lua_State* L) {
  check_max_args(L, 0);
  auto* tree = upvalue<SceneTree>(L, 1);
  UIRoot* root = tree ? UILayers::current_modal(*tree) : nullptr;
  if (root && root->node_id() != 0) {
    push_modal_handle(L, tree, root->node_id());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int ui_current_screen(lua_State* L) {
  check_max_args(L, 0);
  auto* tree = upvalue<SceneTree>(L, 1);
  push_node_or_nil(L, tree ? UILayers::top_screen_root(*tree) : nullptr);
  return 1;
}

int ui_pop_screen(lua_State* L) {
  check_max_args(L, 0);
  auto* tree = upvalue<SceneTree>(L, 1);
  lua_pushboolean(L, tree && UILayers::pop_screen(*tree));
  return 1;
}

// ---- engine.ModalHandle ------------------------------------------------------------

ModalHandleData* modal_at(lua_State* L, int index) {
  return static_cast<ModalHandleData*>(lua_touserdatatagged(L, index, kTagModalHandle));
}

ModalHandleData* check_modal(lua_State* L, const char* method) {
  ModalHandleData* h = modal_at(L, 1);
  // Checks the handle and not the modal: a handle whose modal has already closed passes, and the
  // caller has to deal with that.
  if (!h || !h->tree) raise_script_error(L, "%s: ModalHandle expected", method);
  return h;
}

int modal_close(lua_State* L) {
  ModalHandleData* h = check_modal(L, "ModalHandle.close");
  std::string reason = "closed";
  if (!is_absent(L, 2)) reason = check_string(L, 2);
  // Closes the modal this handle names, whereas UI.close_modal takes the top one.
  const UiLayerCloseResult result = UILayers::close_modal(*h->tree, h->modal_id, reason);
  fire_modal_on_close(L, h->tree, result);
  lua_pushboolean(L, result.closed);
  return 1;
}

int modal_on_close(lua_State* L) {
  ModalHandleData* h = check_modal(L, "ModalHandle.on_close");
  // The id must still belong to a modal root. Otherwise the function would be stored for a close
  // that has already happened and would never run.
  auto* ui = dynamic_cast<UINode*>(h->tree->find_node(h->modal_id));
  if (!ui || !ui->is_ui_root() || ui->kind != static_cast<uint8_t>(UILayerKind::Modal)) {
    raise_script_error(L, "%s: modal handle is closed", "ModalHandle.on_close");
  }
  set_modal_on_close(L, h->tree, h->modal_id, 2);
  // Returns the handle itself so that calls can be chained.
  lua_settop(L, 1);
  return 1;
}

// Upvalues: the close and on_close functions.
int modal_index(lua_State* L) {
  ModalHandleData* h = modal_at(L, 1);
  // A wrong receiver or a key that is not a string reads as nil instead of raising.
  if (!h || lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  const std::string key = lua_tostring(L, 2);
  if (key == "close") {
    // Hands out the one closure made at registration, so reading h.close creates no new function
    // each time.
    lua_pushvalue(L, lua_upvalueindex(1));
  } else if (key == "on_close") {
    lua_pushvalue(L, lua_upvalueindex(2));
  } else if (key == "id") {
    // A Luau number is a double, so ids are exact up to 2^53.
    lua_pushnumber(L, static_cast<double>(h->modal_id));
  } else if (key == "handle") {
    // Looked up on every read, so it turns nil once the node has left the tree.
    push_node_or_nil(L, h->tree ? h->tree->find_node(h->modal_id) : nullptr);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

void register_modal_handle_metatable(lua_State* L) {
  luaL_newmetatable(L, "engine.ModalHandle");
  lua_pushcclosurek(L, modal_close, "ModalHandle.close", 0, nullptr);
  lua_pushcclosurek(L, modal_on_close, "ModalHandle.on_close", 0, nullptr);
  // Takes the two functions above as upvalues 1 and 2; modal_index relies on that order.
  lua_pushcclosurek(L, modal_index, "ModalHandle.__index", 2, nullptr);
  lua_setfield(L, -2, "__index");
  // lua_setuserdatametatable consumes the copy, and the pop after it removes the original.
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, kTagModalHandle);
  lua_pop(L, 1);

  // The members come out of modal_index's key tests, so their types are recorded by hand and must
  // be kept in step with those keys.
  TypedBindRegistry::instance().record_class("ModalHandle", "", false);
  record_handle_method_signature("ModalHandle", "close", "(self, reason: string?): boolean");
  record_handle_method_signature("ModalHandle", "on_close", "(self, fn: ((reason: string) -> ())?): ModalHandle");
  record_handle_property_signature("ModalHandle", "handle", "UIRoot?", true);
  record_handle_property_signature("ModalHandle", "id", "number", true);
}

// ---- the confirm dialog -----------------------------------------------------------

// The stored on_close of the confirm modal.
int confirm_on_close(lua_State* L) {
  size_t n = 0;
  const char* reason = lua_tolstring(L, 1, &n);
  // Only the reason "ok" is a yes; "escape", "back", "closed" and any other reason resume the
  // coroutine with false.
  const bool ok = reason && std::string(reason, n) == "ok";
  const PendingConfirm pending = g_pending;
  // Cleared before the resume, because the woken coroutine may open its next confirm straight away
  // and would otherwise be refused as already awaiting.
  g_pending = {};
  if (pending.instance) pending.instance->resume_waiting_coroutine(pending.thread, ok);
  return 0;
}

int ui_open_confirm(lua_State* L) {
  auto* loader = upvalue<SceneLoader>(L, 1);
  auto* tree = upvalue<SceneTree>(L, 2);
  if (!loader || !tree) raise_script_error(L, "ui:OpenConfirm: engine not registered");
  LuauScriptInstance* instance = instance_of_thread(L);
  if (!instance) {
    raise_script_error(L,
                       "ui:OpenConfirm must be called inside self:StartCoroutine (it suspends the coroutine to "
                       "await the answer)");
  }
  if (g_pending.instance) {
    raise_script_error(L,
                       "ui:OpenConfirm: a confirm is already awaiting an answer (resolve it before opening "
                       "another)");
  }
  // Before the dialog opens: a dialog nobody awaits would take every event.
  if (!instance->is_in_coroutine(L)) {
    raise_script_error(L, "ui:OpenConfirm: running thread is not a tracked coroutine of this node");
  }
  std::string path = "ui/tavric_confirm.html";
  UiLayerProps props;
  // Called with a colon, so argument 1 is the service table and the options are argument 2.
  if (lua_istable(L, 2)) {
    lua_getfield(L, 2, "card");
    if (lua_isstring(L, -1)) path = lua_tostring(L, -1);
    lua_pop(L, 1);
    props = read_props_arg(L, 2, "ui:OpenConfirm");
    // "card" chooses the document to open and is not a property of it: { card = "a.html", title =
    // "Quit" } opens a.html with title alone.
    props.erase("card");
  }
  UIRoot* root = UILayers::open_modal(*loader, *tree, path, props, ModalOptions{});
  if (!root) raise_script_error(L, "ui:OpenConfirm: failed to open '%s'", path.c_str());
  const uint64_t id = root->node_id();
  clear_modal_on_close(tree, id);
  lua_pushcclosurek(L, confirm_on_close, "ui.OpenConfirm.on_close", 0, nullptr);
  set_modal_on_close(L, tree, id, lua_gettop(L));
  lua_pop(L, 1);
  // Set only after the dialog is open and its callback stored. The errors raised above therefore
  // leave no record behind that would block later confirms.
  g_pending = {instance, L};
  lua_settop(L, 0);
  // The coroutine sleeps here until confirm_on_close passes the answer to
  // resume_waiting_coroutine.
  return lua_yield(L, 0);
}

// ---- Escape and Back ----------------------------------------------------------------

void collect_screen_roots(Node* node, std::vector<UIRoot*>& out) {
  // Walks depth first in child order and does not descend into a UI root, so a screen nested
  // inside another layer is not collected. The node passed in is not tested itself.
  for (const auto& child : node->children()) {
    auto* ui = dynamic_cast<UINode*>(child.get());
    if (ui && ui->is_ui_root()) {
      if (ui->kind == static_cast<uint8_t>(UILayerKind::Screen)) out.push_back(static_cast<UIRoot*>(ui));
      continue;
    }
    collect_screen_roots(child.get(), out);
  }
}

}  // namespace

// ---- on_close callbacks -------------------------------------------------------------

void push_modal_handle(lua_State* L, SceneTree* tree, uint64_t modal_id) {
  // Pushes nil for a null tree, so callers can count on exactly one value.
  if (!tree) {
    lua_pushnil(L);
    return;
  }
  auto* h = static_cast<ModalHandleData*>(
      lua_newuserdatataggedwithmetatable(L, sizeof(ModalHandleData), kTagModalHandle));
  h->modal_id = modal_id;
  h->tree = tree;
}

void set_modal_on_close(lua_State* L, SceneTree* tree, uint64_t modal_id, int index) {
  if (!tree || modal_id == 0) return;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  // The type is checked before the old callback is cleared, so a wrong value raises and leaves the
  // earlier one in place.
  luau::luaL_checktype(L, index, LUA_TFUNCTION);
  // Replacing has to release the old reference first; overwriting the entry would keep that
  // function alive in the VM.
  clear_modal_on_close(tree, modal_id);
  lua_pushvalue(L, index);
  const int ref = lua_ref(L, -1);
  lua_pop(L, 1);
  // The main state is recorded because the calling coroutine may be finished and collected long
  // before the modal closes.
  modal_on_close_map(tree)[modal_id] = OnCloseCallback{lua_mainthread(L), ref};
}

void clear_modal_on_close(SceneTree* tree, uint64_t modal_id) {
  if (!tree) return;
  auto& registry = modal_on_close_registry();
  auto it = registry.find(tree);
  if (it == registry.end()) return;
  auto entry = it->second.find(modal_id);
  if (entry == it->second.end()) return;
  // Released before the erase, which destroys the record holding the reference. The callback is
  // not run.
  release_callback(entry->second);
  it->second.erase(entry);
}

void fire_modal_on_close(lua_State* L, SceneTree* tree, const UiLayerCloseResult& result) {
  if (!result.closed || !tree) return;
  auto& registry = modal_on_close_registry();
  auto it = registry.find(tree);
  if (it == registry.end()) return;
  auto entry = it->second.find(result.modal_id);
  if (entry == it->second.end()) return;
  const OnCloseCallback cb = entry->second;
  // Copied and erased before the call: the callback may close modals or set callbacks itself,
  // which could change this map, and it cannot fire twice for one close.
  it->second.erase(entry);
  if (cb.ref < 0 || !state_is_live(cb.state)) return;
  // A call from a script runs on that script's thread; the registry is shared.
  lua_State* S = L ? L : cb.state;
  lua_getref(S, cb.ref);
  lua_pushlstring(S, result.reason.data(), result.reason.size());
  // The protected call keeps an error in the callback from reaching the closing code; it is
  // logged, and the reference is still released below.
  if (luau::lua_pcall(S, 1, 0, 0) != 0) {
    const char* message = lua_tostring(S, -1);
    platform::log_error("ModalHandle:on_close callback error: %s", message ? message : "(no message)");
    lua_pop(S, 1);
  }
  lua_unref(S, cb.ref);
}

bool dismiss_modal_hook(UINode* node, const char* reason) {
  UIRoot* root = find_ui_root(node);
  if (!root || root->kind != static_cast<uint8_t>(UILayerKind::Modal) || !root->tree()) return false;
  // The tree and id are taken first, so nothing reads the root after close_modal may have
  // destroyed it.
  SceneTree& tree = *root->tree();
  const uint64_t id = root->node_id();
  // A dismissal on the modal's root itself counts only if outside_click_dismiss was set; one from
  // a node inside the modal closes it regardless.
  if (node == root && !UILayers::find_modal(tree, id).outside_click_dismiss) return false;
  const UiLayerCloseResult result = UILayers::close_modal(tree, id, reason ? reason : "dismissed");
  fire_modal_on_close(nullptr, &tree, result);
  return result.closed;
}

// Offers the key to the layers in a fixed order and stops at the first that takes it: the top
// modal, then the top screen, then screens placed in the scene. True means that the key was used
// up.
bool handle_modal_escape_key(SceneTree& tree, const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN) return false;
  const SDL_Keycode key = event.key.keysym.sym;
  if (key != SDLK_ESCAPE && key != SDLK_AC_BACK) return false;
  // Holding the key closes one layer, not one per repeat.
  if (event.key.repeat != 0) return true;
  const char* reason = key == SDLK_AC_BACK ? "back" : "escape";
  const UiLayerCloseResult result = UILayers::close_top_modal(tree, reason);
  if (result.closed) {
    fire_modal_on_close(nullptr, &tree, result);
    return true;
  }
  if (UIRoot* screen = UILayers::top_screen_root(tree)) {
    // The screen's own escape handling goes first, so it can react and stay open; only if it
    // declines is it popped. Screens placed in the scene are not asked while a top screen exists.
    if (screen->dispatch_escape()) return true;
    return UILayers::pop_screen(tree);
  }
  std::vector<UIRoot*> screens;
  if (Node* root = tree.root()) collect_screen_roots(root, screens);
  // Highest z_index first, with equal ones in tree order: A at 5, B at 10 and C at 10 are asked as
  // B, C, A.
  std::stable_sort(screens.begin(), screens.end(), [](const UIRoot* a, const UIRoot* b) { return a->z_index > b->z_index; });
  for (UIRoot* s : screens) {
    if (s->dispatch_escape()) return true;
  }
  return false;
}

void forget_tree_ui_state(SceneTree& tree) {
  forget_input_scene_tree(&tree);
  auto& registry = modal_on_close_registry();
  if (auto it = registry.find(&tree); it != registry.end()) {
    // The references are released before their map is erased, and none of the callbacks is run.
    for (const auto& [id, cb] : it->second) release_callback(cb);
    registry.erase(it);
  }
  forget_ui_layer_state(tree);
  // A later tree at the same address starts with nothing of this one.
  forget_ui_animation_states(tree);
  forget_ui_transition_states(tree);
}

void push_ui_service_table(lua_State* L, SceneLoader* loader, SceneTree* tree) {
  lua_createtable(L, 0, 1);
  // A null loader or tree is accepted here and reported by ui_open_confirm when a script calls it.
  lua_pushlightuserdata(L, loader);
  lua_pushlightuserdata(L, tree);
  lua_pushcclosurek(L, ui_open_confirm, "UiService.OpenConfirm", 2, nullptr);
  lua_setfield(L, -2, "OpenConfirm");
}

void register_ui_layers(lua_State* L, BindTable& table, SceneLoader* loader, SceneTree* tree) {
  // A record left from before would make every later OpenConfirm fail as already awaiting.
  g_pending = {};
  set_pending_answer_forget(&forget_pending_of);
  set_modal_dismiss_hook(&dismiss_modal_hook);
  set_modal_pruned_hook(&release_pruned_callback);
  add_script_teardown_step(&forget_tree_ui_state);
  register_modal_handle_metatable(L);
  // The spawning functions need both objects and are left out of the table otherwise; with a tree
  // alone, scripts still get the reading and closing ones.
  if (loader && tree) {
    const char* props = "{ [string]: string | number | boolean }?";
    const std::string screen_sig = std::string("(path: string, props: ") + props +
                                   ", opts: { pass_through_scene_input: boolean?, allow_duplicate: boolean? }?) -> UIRoot";
    const std::string modal_sig =
        std::string("(path: string, props: ") + props +
        ", opts: { outside_click_dismiss: boolean?, allow_duplicate: boolean?, transition: (\"fade_scale\" | \"fade\" | "
        "\"none\")?, exit_duration_s: number?, on_close: ((reason: string) -> ())? }?) -> ModalHandle";
    const struct {
      const char* name;
      lua_CFunction fn;
      std::string signature;
    } spawning[] = {
        {"push_screen", ui_push_screen, screen_sig},
        {"replace_screen", ui_replace_screen, screen_sig},
        {"open_modal", ui_open_modal, modal_sig},
        {"toast", ui_toast, "(message: string, opts: { duration: number?, position: string?, html: string? }?) -> UIRoot"},
    };
    for (const auto& f : spawning) {
      // Loader first, then tree: require_engine reads them as upvalues 1 and 2, and the count of 2
      // passed to add_function must match these pushes.
      lua_pushlightuserdata(L, loader);
      lua_pushlightuserdata(L, tree);
      table.add_function(f.name, f.fn, 2, f.signature.c_str());
    }
  }
  if (tree) {
    table.add_hosted<bool(std::optional<std::string>)>("close_modal", {"reason"}, tree, ui_close_modal);
    table.add_hosted<std::optional<ModalHandleRef>()>("current_modal", {}, tree, ui_current_modal);
    table.add_hosted<std::optional<TypedNode<"UIRoot">>()>("current_screen", {}, tree, ui_current_screen);
    table.add_hosted<bool()>("pop_screen", {}, tree, ui_pop_screen);
  }
}

}  // namespace game
