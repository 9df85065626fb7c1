/*
 * Ties a scene node to its Luau self object, calls the script's hooks on it and runs the
 * coroutines it starts. The constructor takes registry references to self and its instance table;
 * the call_ methods go through call_hook, which logs a script error instead of passing it on.
 * Coroutines live as slots that tick_coroutines resumes when their time is up or an answer has
 * come, and the wait functions yield values that resume_coroutine decodes. release ends all this
 * once: it invalidates self, runs the registered release hooks and drops the references, after
 * which hook calls do nothing.
 */
#include "script/host/luau_script_instance.h"

#include <algorithm>

#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "script/bind/script_error.h"
#include "script/host/error_hint.h"
#include "script/host/script_class.h"
#include "script/host/script_refs.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Function and context together identify an entry, so one function may be registered once for each
// context.
struct ReleaseHookEntry {
  InstanceReleaseHook hook;
  void* context;
  bool operator==(const ReleaseHookEntry&) const = default;
};

std::vector<ReleaseHookEntry>& release_hooks() {
  // Built on first use, so a registration made during static initialisation finds the list ready.
  static std::vector<ReleaseHookEntry> hooks;
  return hooks;
}

PendingAnswerForget g_forget_pending = nullptr;

// Pushes an empty table so that call_input has its one argument even when no pusher is set;
// passing null to the setter brings this one back.
void push_default_input_event(lua_State* L, const SDL_Event&) { lua_createtable(L, 0, 0); }
InputEventPusher g_input_pusher = push_default_input_event;

}  // namespace

void set_pending_answer_forget(PendingAnswerForget fn) { g_forget_pending = fn; }
void set_input_event_pusher(InputEventPusher fn) { g_input_pusher = fn ? fn : push_default_input_event; }

LuauScriptInstance::LuauScriptInstance(const ScriptClass* script, Node* node) : script_(script), node_(node) {
  // Without a methods table, a VM and a node no self object is made.
  if (!script_ || script_->methods_ref == -1 || !script_->vm || !node_) return;
  ScriptVM* vm = script_->vm;
  lua_State* L = vm->state();
  if (!L) return;
  vm->create_script_self(*node_, *script_);
  instance_ref_ = script_self_instance_ref(L, -1);
  // lua_ref leaves the value on the stack, hence the pop. The reference keeps self from being
  // collected while the instance lives.
  self_ref_ = lua_ref(L, -1);
  lua_pop(L, 1);
}

LuauScriptInstance::~LuauScriptInstance() {
  if (!released_) release();
}

lua_State* LuauScriptInstance::main_state() const {
  return script_ && script_->vm ? script_->vm->state() : nullptr;
}

void LuauScriptInstance::release() {
  if (released_) return;
  // Set before anything else, so a hook below that leads back here returns at once.
  released_ = true;
  if (g_forget_pending) g_forget_pending(this);
  lua_State* L = main_state();
  if (L) {
    // Self is invalidated before the hooks run, but its reference is dropped only after them, so
    // the data they receive still exists.
    ScriptSelfData* self = self_ref_ != -1 ? invalidate_script_self(L, self_ref_) : nullptr;
    if (self) run_instance_release_hooks(L, self);
    lua_unref(L, self_ref_);
    lua_unref(L, instance_ref_);
    for (const CoroutineSlot& slot : coroutines_) {
      if (slot.thread_ref != -1) lua_unref(L, slot.thread_ref);
    }
  }
  self_ref_ = -1;
  instance_ref_ = -1;
  coroutines_.clear();
  scene_refs_.clear();
}

// More than a test: on true the function and self are left on the stack in call order, and the
// caller has to use or pop them. On false the stack is as before.
bool LuauScriptInstance::has_function(const char* name) {
  lua_State* L = main_state();
  if (!L || self_ref_ == -1) return false;
  lua_getref(L, self_ref_);
  lua_getfield(L, -1, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_insert(L, -2);  // function, self
  return true;
}

// Pushes the hook function `name` as the self object's lookup finds it for a
// name that is neither an engine name nor a class member (no hook name is
// either): the instance table, then the methods table, both raw. The raw
// reads cannot raise, so the lookup needs no protected call of its own.
static bool push_hook_function(lua_State* L, int32_t instance_ref, const ScriptClass* script, const char* name) {
  lua_getref(L, instance_ref);
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  // Anything but nil in the instance table decides: a non-function there hides the class's method,
  // is popped, and the hook is not called.
  if (!lua_isnil(L, -1)) return lua_isfunction(L, -1) || (lua_pop(L, 1), false);
  lua_pop(L, 1);
  if (script->methods_ref == -1) return false;
  lua_getref(L, script->methods_ref);
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// `push` must push exactly `nargs` values, since the call takes self plus that many. Results are
// discarded.
template <class Push>
void LuauScriptInstance::call_hook(const char* name, Push push, int nargs) {
  if (!script_ || !name || self_ref_ == -1) return;
  if (script_->vm && script_->vm->hooks_stopped()) return;
  lua_State* L = main_state();
  if (!L || !push_hook_function(L, instance_ref_, script_, name)) return;
  lua_getref(L, self_ref_);
  push(L);
  if (luau::lua_pcall(L, 1 + nargs, 0, 0) != 0) {
    // The text belongs to the value on the stack, so the pop has to wait until it is logged.
    const char* msg = lua_tostring(L, -1);
    const std::string hint = script_error_hint(msg);
    platform::log_error("luau %s error in %s: %s%s", name, script_->path.c_str(), msg ? msg : "(non-string error)",
                        hint.c_str());
    lua_pop(L, 1);
  }
}

void LuauScriptInstance::call_ready() {
  // The script is tested here as well because its hook name is read before call_hook can check it.
  // A null name means nothing is called.
  if (script_) call_hook(script_->ready_hook, [](lua_State*) {}, 0);
}

void LuauScriptInstance::call_process(float dt) {
  if (script_) call_hook(script_->process_hook, [dt](lua_State* L) { lua_pushnumber(L, dt); }, 1);
}

void LuauScriptInstance::call_physics_process(float dt) {
  if (script_) call_hook(script_->physics_process_hook, [dt](lua_State* L) { lua_pushnumber(L, dt); }, 1);
}

void LuauScriptInstance::call_exit_tree() {
  if (script_) call_hook(script_->exit_tree_hook, [](lua_State*) {}, 0);
}

void LuauScriptInstance::call_input(const SDL_Event& event) {
  // The pusher has to leave exactly one value, matching the count of 1.
  if (script_) call_hook(script_->input_hook, [&event](lua_State* L) { g_input_pusher(L, event); }, 1);
}

void LuauScriptInstance::on_enter_tree() {
  lua_State* L = main_state();
  // The tree that owns the node's id is preferred over the one the node is in; with neither, the
  // binding stays as it is.
  SceneTree* tree = node_ ? (node_->id_owner() ? node_->id_owner() : node_->tree()) : nullptr;
  if (self_ref_ == -1 || !L || !tree) return;
  rebind_script_self(L, self_ref_, node_, tree);
}

void LuauScriptInstance::resolve_refs() {
  if (self_ref_ == -1 || !script_ || !script_->vm || script_->refs.empty()) return;
  resolve_script_refs(script_->vm, node_, script_, instance_ref_, scene_refs_);
}

void LuauScriptInstance::add_scene_prop(std::string member, std::string path) {
  // The pair only takes effect through resolve_refs, so it must be added before that runs.
  scene_refs_.emplace_back(std::move(member), std::move(path));
}

// ---- coroutines ---------------------------------------------------------------

LuauScriptInstance* instance_of_thread(lua_State* thread) {
  // The cast holds only for thread data of this type; start_coroutine stores `this` there.
  return thread ? static_cast<LuauScriptInstance*>(lua_getthreaddata(thread)) : nullptr;
}

// Runs the function at `index` at once on a new thread, up to its first yield. A slot remains only
// if the function yielded.
void LuauScriptInstance::start_coroutine(lua_State* thread, int index) {
  lua_State* L = main_state();
  if (!L || !thread) return;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(thread) + index + 1;
  lua_State* co = lua_newthread(L);
  CoroutineSlot slot;
  // Referenced before the pop, since nothing else would keep the new thread from being collected.
  slot.thread_ref = lua_ref(L, -1);
  lua_pop(L, 1);
  lua_setthreaddata(co, this);
  lua_pushvalue(thread, index);
  lua_xmove(thread, co, 1);
  // The slot must be in the list before the first resume: resume_coroutine works by index, and
  // is_in_coroutine searches the list while the function runs.
  coroutines_.push_back(slot);
  const size_t at = coroutines_.size() - 1;
  if (!resume_coroutine(at, 0)) coroutines_.erase(coroutines_.begin() + static_cast<std::ptrdiff_t>(at));
}

// True means the coroutine yielded and its slot stays; false means it ended or failed and the
// caller erases the slot. The `nargs` values must already be on the coroutine's own stack.
bool LuauScriptInstance::resume_coroutine(size_t index, int nargs) {
  lua_State* L = main_state();
  if (!L || index >= coroutines_.size()) return false;
  lua_getref(L, coroutines_[index].thread_ref);
  lua_State* co = lua_tothread(L, -1);
  lua_pop(L, 1);  // the slot's reference keeps it alive
  if (!co) return false;
  const int status = luau::lua_resume(co, L, nargs);
  // The resumed code may have started coroutines: take the slot afresh.
  CoroutineSlot& slot = coroutines_[index];
  if (status == 0) {
    lua_unref(L, slot.thread_ref);
    slot.thread_ref = -1;
    return false;
  }
  if (status == LUA_YIELD) {
    slot.suspended = false;
    slot.unscaled = false;
    // is_in_coroutine set this during the run that just yielded. It is cleared here so that it
    // applies to this yield alone.
    const bool awaited = slot.awaits_answer;
    slot.awaits_answer = false;
    const int n = lua_gettop(co);
    // The pair (number, true) comes from script_wait_unscaled: 0.5 and true means half a second of
    // unscaled time.
    if (n == 2 && lua_isnumber(co, 1) && lua_type(co, 2) == LUA_TBOOLEAN && lua_toboolean(co, 2)) {
      slot.wait_remaining = static_cast<float>(lua_tonumber(co, 1));
      slot.unscaled = true;
    } else if (n == 0 && awaited) {
      // An empty yield after is_in_coroutine waits for resume_waiting_coroutine, with no time
      // limit.
      slot.suspended = true;
    } else {
      // Otherwise the last value is the wait in seconds. Without a number it is 0, and the
      // coroutine goes on the next time tick_coroutines reaches it.
      slot.wait_remaining = n > 0 && lua_isnumber(co, n) ? static_cast<float>(lua_tonumber(co, n)) : 0.0f;
    }
    // Clears the yielded values so that only arguments pushed for the next resume are on the
    // stack.
    lua_settop(co, 0);
    return true;
  }
  const char* msg = lua_gettop(co) > 0 ? lua_tostring(co, -1) : nullptr;
  const std::string text = lua_gettop(co) > 0 ? (msg ? msg : "(non-string error)") : "<no message>";
  const std::string hint = script_error_hint(msg);
  platform::log_error("coroutine error in %s: %s%s", script_ ? script_->path.c_str() : "?", text.c_str(),
                      hint.c_str());
  lua_unref(L, slot.thread_ref);
  slot.thread_ref = -1;
  return false;
}

void LuauScriptInstance::tick_coroutines(float scaled_dt, float unscaled_dt) {
  lua_State* L = main_state();
  if (!L) return;
  size_t i = 0;
  // Walked by index because a resumed coroutine may append slots; those are reached in this same
  // pass.
  while (i < coroutines_.size()) {
    bool keep = true;
    CoroutineSlot& slot = coroutines_[i];
    if (slot.resume_pending) {
      slot.resume_pending = false;
      lua_getref(L, slot.thread_ref);
      lua_State* co = lua_tothread(L, -1);
      lua_pop(L, 1);
      int nargs = 0;
      if (co) {
        // Becomes the result of the yield inside the script.
        lua_pushboolean(co, slot.resume_value);
        nargs = 1;
      }
      keep = resume_coroutine(i, nargs);
    } else if (slot.suspended) {
      keep = true;
    } else {
      // A wait of 0.05 with steps of 0.016 goes to 0.034, 0.018, 0.002 and -0.014, so it resumes
      // on the fourth tick. The overshoot is not carried into the next wait.
      slot.wait_remaining -= slot.unscaled ? unscaled_dt : scaled_dt;
      if (slot.wait_remaining > 0.0f) {
        keep = true;
      } else {
        keep = resume_coroutine(i, 0);
      }
    }
    if (released_) return;  // a coroutine freed its own node
    if (!keep) {
      // The next slot moves into place i, so i does not advance.
      coroutines_.erase(coroutines_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool LuauScriptInstance::is_in_coroutine(lua_State* thread) {
  lua_State* L = main_state();
  if (!thread || !L) return false;
  for (CoroutineSlot& slot : coroutines_) {
    lua_getref(L, slot.thread_ref);
    const bool match = lua_tothread(L, -1) == thread;
    lua_pop(L, 1);
    if (match) {
      // A match also marks the slot, which makes an empty yield that follows count as waiting for
      // an answer.
      slot.awaits_answer = true;
      return true;
    }
  }
  return false;
}

bool LuauScriptInstance::resume_waiting_coroutine(lua_State* thread, bool value) {
  lua_State* L = main_state();
  if (!thread || !L) return false;
  for (CoroutineSlot& slot : coroutines_) {
    lua_getref(L, slot.thread_ref);
    const bool match = lua_tothread(L, -1) == thread;
    lua_pop(L, 1);
    if (!match) continue;
    // A coroutine waiting for time, or one already answered, takes no answer.
    if (!slot.suspended) return false;
    slot.suspended = false;
    // Only recorded here; the script code runs from the next tick_coroutines, not inside the
    // caller.
    slot.resume_pending = true;
    slot.resume_value = value;
    return true;
  }
  return false;
}

int script_wait(lua_State* L) {
  // Called for its type check alone: a first argument that is neither a number nor nil raises
  // before the yield.
  luau::luaL_optnumber(L, 1, 0.0);
  // Yields the topmost argument (nil when there is none).
  if (lua_gettop(L) == 0) {
    lua_pushnil(L);
  } else {
    // `wait(1, 2)` yields just 2. Reducing to one value also keeps `wait(1, true)` from looking
    // like the pair an unscaled wait yields.
    lua_pushvalue(L, -1);
    lua_replace(L, 1);
    lua_settop(L, 1);
  }
  return lua_yield(L, 1);
}

int script_wait_unscaled(lua_State* L) {
  const double seconds = luau::luaL_optnumber(L, 1, 0.0);
  lua_settop(L, 0);
  lua_pushnumber(L, seconds);
  // The flag that tells resume_coroutine to count this wait in unscaled time.
  lua_pushboolean(L, 1);
  return lua_yield(L, 2);
}

// ---- release hooks and callback owners --------------------------------------------

void add_instance_release_hook(InstanceReleaseHook hook, void* context) {
  auto& hooks = release_hooks();
  const ReleaseHookEntry e{hook, context};
  // Registering the same pair again changes nothing, so it runs once per release.
  if (std::find(hooks.begin(), hooks.end(), e) == hooks.end()) hooks.push_back(e);
}

void remove_instance_release_hook(InstanceReleaseHook hook, void* context) {
  auto& hooks = release_hooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), ReleaseHookEntry{hook, context}), hooks.end());
}

void run_instance_release_hooks(lua_State* L, ScriptSelfData* self) {
  if (!L || !self) return;
  // Hooks may add or remove entries while running; the copy keeps this walk intact, and changes
  // count from the next release.
  const std::vector<ReleaseHookEntry> copy = release_hooks();
  for (const ReleaseHookEntry& e : copy) e.hook(e.context, L, self);
}

namespace {
// Collects each self that the function captures, directly or through functions it captures. The
// callback has depth 1 and the limit is 3, so its captured functions and theirs are searched, but
// nothing deeper.
void visit_callback(lua_State* L, int fn, int depth, const char* name, std::vector<const void*>& visited,
                    std::vector<ScriptSelfData*>& out) {
  const void* id = lua_topointer(L, fn);
  // Ends the walk for a function that captures itself, as a recursive local one does.
  if (std::find(visited.begin(), visited.end(), id) != visited.end()) return;
  visited.push_back(id);
  for (int i = 1;; ++i) {
    if (!lua_getupvalue(L, fn, i)) break;
    // An absolute index, since the recursive visit pushes more values above it.
    const int up = lua_gettop(L);
    bool freed = false;
    if (ScriptSelfData* self = to_script_self(L, up, &freed)) {
      if (freed) {
        raise_script_error(L,
                           "%s: the callback captures a `self` whose node was already freed (its script instance "
                           "was released) \xE2\x80\x94 it could never run; register from a live node",
                           name);
      }
      // Two closures sharing a self list it once, in the order first found.
      if (std::find(out.begin(), out.end(), self) == out.end()) out.push_back(self);
    } else if (lua_isfunction(L, up) && depth < 3) {
      visit_callback(L, up, depth + 1, name, visited, out);
    }
    lua_pop(L, 1);
  }
}
}  // namespace

std::vector<ScriptSelfData*> collect_callback_owners(lua_State* L, int index, const char* name) {
  std::vector<ScriptSelfData*> out;
  // Made absolute because each upvalue is pushed above the function while its index is still in
  // use.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  // A non-function gives an empty list, as does a function in which no self is found.
  if (!lua_isfunction(L, index)) return out;
  std::vector<const void*> visited;
  visit_callback(L, index, 1, name, visited, out);
  return out;
}

}  // namespace game
