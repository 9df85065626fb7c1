// TweenHandle and SequenceHandle: their method tables, the checks every
// configuring method makes, and binding a tween or sequence to a node.
#include <cmath>
#include <cstring>

#include "anim/ease.h"
#include "anim/tree_tweens.h"
#include "anim/tween_callbacks.h"
#include "anim/tween_manager.h"
#include "anim/tween_registry.h"
#include "platform/log.h"
#include "script/api/modules/tween_module.h"
#include "script/bind/method_metatable.h"
#include "script/bind/script_error.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// The one route from a handle to its manager. It gives null for a null handle, for a handle
// without a tree and for a tree that has no manager, so callers test only the result. A non-null
// result therefore also proves that the handle pointer itself is non-null.
TweenManager* manager_of(const TweenHandleData* h) { return h && h->tree ? tween_manager_of(*h->tree) : nullptr; }

// Callbacks run from the frame step, when no script thread is running; a
// coroutine thread may be suspended or collected by then, so they run on the
// main thread.
lua_State* callback_state(lua_State* L) { return lua_mainthread(L); }

// ---- TweenHandle --------------------------------------------------------------

TweenHandleData* tween_at(lua_State* L, int index) {
  // Luau compares the userdata tag here and gives null for any other value, so a SequenceHandle
  // passed where a tween is expected reads as null, not as a wrongly typed struct.
  return static_cast<TweenHandleData*>(lua_touserdatatagged(L, index, kTagTweenHandle));
}

// The strict methods' receiver: a live tween handle, else their error.
TweenHandleData* strict_tween(lua_State* L, const char* method, TweenManager*& manager) {
  // The receiver is argument 1 of the method call, so the methods' own arguments start at index 2.
  TweenHandleData* h = tween_at(L, 1);
  if (!h) raise_script_error(L, "%s: TweenHandle expected", method);
  manager = manager_of(h);
  // A manager alone is not enough: the script may keep a handle long after its tween has ended.
  // The id is checked with the manager on each call, so later code in the method may use both.
  if (!manager || !manager->is_valid_tween(h->handle)) {
    raise_script_error(L, "%s: tween handle is no longer valid", method);
  }
  return h;
}

// Makes calls chainable: every other argument is dropped and argument 1 is the single result. The
// lenient methods return whatever they were called on, even when it is not a handle.
int return_self(lua_State* L) {
  lua_settop(L, 1);
  return 1;
}

// ease, yoyo and overwrite have no meaning for a shake or punch.
void refuse_on_shake(lua_State* L, TweenManager& m, uint64_t handle, const char* method, const char* reason) {
  // The kind is asked of the manager because the handle holds only an id and a tree. Callers must
  // have passed strict_tween first, so the id names a live tween.
  const TweenKind kind = m.tween_kind_of(handle);
  if (kind == TweenKind::Tween) return;
  raise_script_error(L, ":%s() does not apply to Tween.%s — %s", method,
                     tween_kind_name(static_cast<uint32_t>(kind)), reason);
}

// Absent or nil is true; any other non-boolean is Luau's argument error.
bool optional_flag(lua_State* L, int index) {
  // The method called without an argument switches the option on, so :ignore_time_scale() and
  // :ignore_time_scale(true) are the same and only false switches it off.
  if (lua_isnoneornil(L, index)) return true;
  return luau::luaL_checkboolean(L, index) != 0;
}

// nil unbinds (0); otherwise a live self or node handle.
uint64_t read_bind_target(lua_State* L) {
  // An explicit nil and a missing argument are told apart: :bind(nil) unbinds, while :bind() falls
  // through to the error below.
  if (lua_type(L, 2) == LUA_TNIL) return 0;
  NodeRef ref;
  // The LUA_TNONE test comes first, so read_node_arg never sees an absent argument.
  if (lua_type(L, 2) == LUA_TNONE || !read_node_arg(L, 2, ref)) {
    raise_script_error(L, "bind: arg must be nil, a script self or a node handle");
  }
  return ref.node_id;
}

// Negative delays are raised to 0 and not refused: -2 is stored as 0, 1.5 stays 1.5.
int tween_delay(lua_State* L) {
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "delay", m);
  const double s = luau::luaL_checknumber(L, 2);
  m->set_delay(h->handle, s < 0.0 ? 0.0f : static_cast<float>(s));
  return return_self(L);
}

// Accepts the integer id of a curve or, as the legacy form, its name. Both paths end in the same
// uint8_t id, and the manager is called only once that id is known to be valid.
int tween_ease(lua_State* L) {
  // Static, so the legacy notice is logged once per process, not once per tween or per script
  // state.
  static bool legacy_noticed = false;
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "ease", m);
  refuse_on_shake(L, *m, h->handle, "ease",
                  "its envelope is the built-in decay; pass { fade_out = false } for a constant amplitude, or "
                  "{ frequency = Hz } to change the feel");
  uint8_t id = 0;
  // Ids run from 0 to kEaseCount - 1, so the count itself is already out of range.
  const int max_id = kEaseCount - 1;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    const double v = lua_tonumber(L, 2);
    // Fractions are refused, not rounded: 2.5 raises here. Infinity and NaN must be caught before
    // the range test, because NaN compares false with both of its bounds.
    if (!std::isfinite(v) || v != std::floor(v)) {
      raise_script_error(L, "ease: expected integer Ease id in range 0..%d, got %.17g", max_id, v);
    }
    if (v < 0.0 || v > max_id) {
      // This clamp serves the message only. Converting a double beyond int's range to int is
      // undefined in C++, so 1e12 is shown as 2147483647. The lower bound is written as a
      // subtraction because 2147483648 does not fit an int literal.
      const int shown = v < -2147483648.0 ? -2147483647 - 1 : v > 2147483647.0 ? 2147483647 : static_cast<int>(v);
      raise_script_error(L, "ease: Ease id %d out of range (expected 0..%d)", shown, max_id);
    }
    // The cast loses nothing: v is a whole number from 0 to max_id by now.
    id = static_cast<uint8_t>(v);
  } else if (lua_type(L, 2) == LUA_TSTRING) {
    size_t len = 0;
    const char* name = lua_tolstring(L, 2, &len);
    if (!parse_ease_name(std::string_view(name, len), id)) raise_script_error(L, "ease: unknown curve '%s'", name);
    if (!legacy_noticed) {
      // Set only after the name has parsed, so an unknown curve name raises without using up the
      // notice.
      legacy_noticed = true;
      platform::log_info("Tween:ease(string) is legacy; use Tween:ease(Ease.%s)", ease_name(id));
    }
  } else {
    raise_script_error(L, "ease: expected Ease.<name> integer id or legacy string name, got %s", luau_typename(L, 2));
  }
  m->set_ease(h->handle, id);
  return return_self(L);
}

// The flag reaches the manager as a number, 2 for true and 1 for false; sequence_ignore_time_scale
// uses the same pair.
int tween_ignore_time_scale(lua_State* L) {
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "ignore_time_scale", m);
  m->set_time_mode(h->handle, optional_flag(L, 2) ? 2 : 1);
  return return_self(L);
}

// The count goes to the manager unchanged, negative values included; the shake error text in the
// Tween table recommends :loops(-1) for an endless run.
int tween_loops(lua_State* L) {
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "loops", m);
  m->set_loops(h->handle, luau::luaL_checkinteger(L, 2));
  return return_self(L);
}

int tween_on_complete(lua_State* L) {
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "on_complete", m);
  // The type is checked before lua_ref, so a refused argument leaves no registry reference behind.
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  // lua_ref keeps the function alive against garbage collection after this call returns, and the
  // manager receives the reference together with the main thread it is to be called on.
  m->set_on_complete(h->handle, callback_state(L), lua_ref(L, 2));
  return return_self(L);
}

int tween_overwrite(lua_State* L) {
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "overwrite", m);
  refuse_on_shake(L, *m, h->handle, "overwrite",
                  "it never overwrites and is never overwritten (shakes stack, and coexist with Tween.to on the same "
                  "property); :kill() it explicitly");
  // The type test comes before lua_tostring, which would otherwise turn a number argument into a
  // string in place. Any non-string becomes null and ends in the error below.
  const char* mode = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  if (mode && std::strcmp(mode, "same_property") == 0) {
    // The script names a mode while the manager stores its opposite: 'same_property' clears the
    // no-overwrite flag and 'none' sets it.
    m->set_no_overwrite(h->handle, false);
  } else if (mode && std::strcmp(mode, "none") == 0) {
    m->set_no_overwrite(h->handle, true);
  } else {
    raise_script_error(L, "overwrite: expected 'same_property' or 'none'");
  }
  return return_self(L);
}

// Looser than optional_flag: the value is judged by Lua truthiness, so :yoyo(0) turns it on and,
// apart from an absent or nil argument meaning true, only false turns it off.
int tween_yoyo(lua_State* L) {
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "yoyo", m);
  refuse_on_shake(L, *m, h->handle, "yoyo", "there is no from / to to reverse; use :loops(n) to repeat it");
  m->set_yoyo(h->handle, lua_isnoneornil(L, 2) || lua_toboolean(L, 2) != 0);
  return return_self(L);
}

int tween_bind(lua_State* L) {
  TweenManager* m = nullptr;
  TweenHandleData* h = strict_tween(L, "bind", m);
  // The target is read before the manager is called, so a bad argument raises with the old binding
  // still in place.
  m->bind_tween(h->handle, read_bind_target(L));
  return return_self(L);
}

// The lenient methods never raise: anything but a live handle is ignored.
int tween_is_paused(lua_State* L) {
  const TweenHandleData* h = tween_at(L, 1);
  TweenManager* m = manager_of(h);
  // The order of the && matters: h may be null here, but then m is null too and h->handle is not
  // reached. A wrong or dead receiver is answered with a boolean.
  lua_pushboolean(L, m && m->tween_is_paused(h->handle));
  return 1;
}

int tween_is_running(lua_State* L) {
  const TweenHandleData* h = tween_at(L, 1);
  TweenManager* m = manager_of(h);
  lua_pushboolean(L, m && m->tween_is_running(h->handle));
  return 1;
}

// Can be called repeatedly or on a finished tween without an error, which lets clean-up code in
// scripts kill a handle without asking first whether it is still running.
int tween_kill(lua_State* L) {
  const TweenHandleData* h = tween_at(L, 1);
  if (TweenManager* m = manager_of(h)) m->kill_tween(h->handle);
  return return_self(L);
}

int tween_pause(lua_State* L) {
  const TweenHandleData* h = tween_at(L, 1);
  if (TweenManager* m = manager_of(h)) m->set_paused(h->handle, true);
  return return_self(L);
}

int tween_resume(lua_State* L) {
  const TweenHandleData* h = tween_at(L, 1);
  if (TweenManager* m = manager_of(h)) m->set_paused(h->handle, false);
  return return_self(L);
}

// ---- SequenceHandle -------------------------------------------------------------

SequenceHandleData* sequence_at(lua_State* L, int index) {
  // The sequence tag differs from the tween tag, so each handle type answers only to its own
  // accessor.
  return static_cast<SequenceHandleData*>(lua_touserdatatagged(L, index, kTagSequenceHandle));
}

// The counterpart of strict_tween for sequences: it either returns a sequence that the manager
// still knows or raises under the method's name, so callers need no further null checks.
SequenceHandleData* strict_sequence(lua_State* L, const char* method, TweenManager*& manager) {
  SequenceHandleData* s = sequence_at(L, 1);
  if (!s) raise_script_error(L, "%s: SequenceHandle expected", method);
  manager = manager_of(s);
  if (!manager || !manager->is_valid_sequence(s->handle)) {
    raise_script_error(L, "%s: sequence handle is no longer valid", method);
  }
  return s;
}

int sequence_append(lua_State* L) {
  TweenManager* m = nullptr;
  SequenceHandleData* s = strict_sequence(L, "append", m);
  // Only the type is checked here. Whether the child is alive and free is left to the manager's
  // answer below, which is why one message covers both cases.
  const TweenHandleData* child = tween_at(L, 2);
  if (!child) raise_script_error(L, "append: TweenHandle expected");
  // A tween of another tree names a slot of another manager.
  if (child->tree != s->tree || !m->sequence_append(s->handle, child->handle)) {
    raise_script_error(L, "append: child is dead or already in another sequence");
  }
  return return_self(L);
}

// Queues a script function as a step of the sequence. The argument is checked first, since lua_ref
// would take a reference to any value.
int sequence_append_callback(lua_State* L) {
  TweenManager* m = nullptr;
  SequenceHandleData* s = strict_sequence(L, "append_callback", m);
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  if (!m->sequence_append_callback(s->handle, callback_state(L), lua_ref(L, 2))) {
    raise_script_error(L, "append_callback: sequence handle is no longer valid");
  }
  return return_self(L);
}

int sequence_append_interval(lua_State* L) {
  TweenManager* m = nullptr;
  SequenceHandleData* s = strict_sequence(L, "append_interval", m);
  const double seconds = luau::luaL_checknumber(L, 2);
  // Filled by the manager as an out parameter and not passed on: the script gets the sequence back
  // for chaining and has no handle to the wait itself.
  uint64_t wait = 0;
  if (!m->sequence_append_interval(s->handle, static_cast<float>(seconds), wait)) {
    raise_script_error(L, "append_interval: failed to allocate child slot");
  }
  return return_self(L);
}

// Only checks the receiver's type and returns it. No manager is asked, so the call changes no
// state and a handle whose sequence has ended is accepted as well.
int sequence_start(lua_State* L) {
  if (!sequence_at(L, 1)) raise_script_error(L, "start: SequenceHandle expected");
  return return_self(L);
}

// Lenient like the tween methods of the same name: without a manager behind the handle the call
// does nothing and still returns its argument.
int sequence_kill(lua_State* L) {
  const SequenceHandleData* s = sequence_at(L, 1);
  if (TweenManager* m = manager_of(s)) m->kill_sequence(s->handle);
  return return_self(L);
}

int sequence_pause(lua_State* L) {
  const SequenceHandleData* s = sequence_at(L, 1);
  if (TweenManager* m = manager_of(s)) m->set_sequence_paused(s->handle, true);
  return return_self(L);
}

int sequence_resume(lua_State* L) {
  const SequenceHandleData* s = sequence_at(L, 1);
  if (TweenManager* m = manager_of(s)) m->set_sequence_paused(s->handle, false);
  return return_self(L);
}

// False has two meanings for a script: the sequence is not paused, or the handle no longer leads
// to a manager.
int sequence_is_paused(lua_State* L) {
  const SequenceHandleData* s = sequence_at(L, 1);
  TweenManager* m = manager_of(s);
  lua_pushboolean(L, m && m->sequence_is_paused(s->handle));
  return 1;
}

int sequence_is_running(lua_State* L) {
  const SequenceHandleData* s = sequence_at(L, 1);
  TweenManager* m = manager_of(s);
  lua_pushboolean(L, m && m->sequence_is_running(s->handle));
  return 1;
}

// Strict, so a dead sequence raises here, unlike pause and resume, which let it pass.
int sequence_ignore_time_scale(lua_State* L) {
  TweenManager* m = nullptr;
  SequenceHandleData* s = strict_sequence(L, "ignore_time_scale", m);
  m->set_sequence_ignore_time_scale(s->handle, optional_flag(L, 2) ? 2 : 1);
  return return_self(L);
}

int sequence_on_complete(lua_State* L) {
  TweenManager* m = nullptr;
  SequenceHandleData* s = strict_sequence(L, "on_complete", m);
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  m->set_sequence_on_complete(s->handle, callback_state(L), lua_ref(L, 2));
  return return_self(L);
}

// Shares read_bind_target with the tween method: nil passes id 0, and a node or script self passes
// its node id.
int sequence_bind(lua_State* L) {
  TweenManager* m = nullptr;
  SequenceHandleData* s = strict_sequence(L, "bind", m);
  m->bind_sequence(s->handle, read_bind_target(L));
  return return_self(L);
}

// Derives both strings from one token, so the script name and the name with its type prefix cannot
// drift apart: TWEEN_METHOD(kill, tween_kill) becomes {"kill", "TweenHandle.kill", tween_kill}.
#define TWEEN_METHOD(name, fn) {#name, "TweenHandle." #name, fn}
// The methods a script can reach on a tween handle. A new method needs a row here, and its
// function must read the receiver at index 1.
constexpr BoundMethod kTweenMethods[] = {
    TWEEN_METHOD(kill, tween_kill),
    TWEEN_METHOD(is_running, tween_is_running),
    TWEEN_METHOD(pause, tween_pause),
    TWEEN_METHOD(resume, tween_resume),
    TWEEN_METHOD(is_paused, tween_is_paused),
    TWEEN_METHOD(ease, tween_ease),
    TWEEN_METHOD(delay, tween_delay),
    TWEEN_METHOD(loops, tween_loops),
    TWEEN_METHOD(yoyo, tween_yoyo),
    TWEEN_METHOD(ignore_time_scale, tween_ignore_time_scale),
    TWEEN_METHOD(overwrite, tween_overwrite),
    TWEEN_METHOD(bind, tween_bind),
    TWEEN_METHOD(on_complete, tween_on_complete),
};
#undef TWEEN_METHOD

#define SEQUENCE_METHOD(name, fn) {#name, "SequenceHandle." #name, fn}
// append and join are bound to the same function, so the two names behave alike. Whether the
// sequence is parallel is settled when it is created, by Tween.sequence or Tween.parallel.
constexpr BoundMethod kSequenceMethods[] = {
    SEQUENCE_METHOD(append, sequence_append),
    SEQUENCE_METHOD(join, sequence_append),
    SEQUENCE_METHOD(append_callback, sequence_append_callback),
    SEQUENCE_METHOD(append_interval, sequence_append_interval),
    SEQUENCE_METHOD(start, sequence_start),
    SEQUENCE_METHOD(kill, sequence_kill),
    SEQUENCE_METHOD(is_running, sequence_is_running),
    SEQUENCE_METHOD(pause, sequence_pause),
    SEQUENCE_METHOD(resume, sequence_resume),
    SEQUENCE_METHOD(is_paused, sequence_is_paused),
    SEQUENCE_METHOD(ignore_time_scale, sequence_ignore_time_scale),
    SEQUENCE_METHOD(on_complete, sequence_on_complete),
    SEQUENCE_METHOD(bind, sequence_bind),
};
#undef SEQUENCE_METHOD

}  // namespace

// Leaves one new userdata on the stack as the caller's return value.
// register_tween_handle_metatables must have run on this state before, since the metatable is
// looked up by tag.
void push_tween_handle(lua_State* L, SceneTree* tree, uint64_t handle) {
  auto* h = static_cast<TweenHandleData*>(
      lua_newuserdatataggedwithmetatable(L, sizeof(TweenHandleData), kTagTweenHandle));
  // Luau hands out raw memory, so both fields must be written before the script can see the value;
  // manager_of reads the tree pointer on the first method call.
  h->handle = handle;
  h->tree = tree;
}

// Same layout of work as push_tween_handle but under the sequence tag, which is what makes
// sequence_at accept the result.
void push_sequence_handle(lua_State* L, SceneTree* tree, uint64_t handle) {
  auto* h = static_cast<SequenceHandleData*>(
      lua_newuserdatataggedwithmetatable(L, sizeof(SequenceHandleData), kTagSequenceHandle));
  h->handle = handle;
  h->tree = tree;
}

// Ties each tag to its method table. It has to run once per script state before the first handle
// is pushed.
void register_tween_handle_metatables(lua_State* L) {
  register_method_metatable(L, "engine.TweenHandle", kTagTweenHandle, kTweenMethods, "TweenHandle.__index");
  register_method_metatable(L, "engine.SequenceHandle", kTagSequenceHandle, kSequenceMethods,
                            "SequenceHandle.__index");
}

}  // namespace game
