#pragma once
// The script host's per-node instance: ties a node to its script class, an
// instance table (the node's own script state) and an engine.ScriptSelf self
// object, both held by registry references. Runs the hooks under protected
// calls (a failing hook is logged with a hint and the frame goes on) and owns
// the node's coroutines.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scene/script_instance.h"

struct lua_State;

namespace game {

struct ScriptSelfData;

struct CoroutineSlot {
  int32_t thread_ref = -1;
  float wait_remaining = 0.0f;
  bool unscaled = false;
  bool awaits_answer = false;
  bool suspended = false;
  bool resume_pending = false;
  bool resume_value = false;
};

class LuauScriptInstance final : public ScriptInstance {
 public:
  LuauScriptInstance(const ScriptClass* script, Node* node);
  ~LuauScriptInstance() override;

  void release() override;
  void on_enter_tree() override;
  void call_exit_tree() override;
  void resolve_refs() override;
  void call_ready() override;
  void call_process(float dt) override;
  void tick_coroutines(float scaled_dt, float unscaled_dt) override;
  void call_physics_process(float dt) override;
  void call_input(const SDL_Event& event) override;
  void add_scene_prop(std::string member, std::string path) override;

  // Reads `name` through the self object; a function leaves the function and
  // the self on the stack (ready for a call) and returns true.
  bool has_function(const char* name);

  // Starts the function at `index` of `thread`'s stack as a coroutine of this
  // instance; it runs at once up to its first yield.
  void start_coroutine(lua_State* thread, int index);
  // Resumes slot `slot` with `nargs` values on its thread; true to keep it.
  bool resume_coroutine(size_t slot, int nargs);
  bool is_in_coroutine(lua_State* thread);
  bool resume_waiting_coroutine(lua_State* thread, bool value);

  const ScriptClass* script() const { return script_; }
  int32_t self_ref() const { return self_ref_; }
  int32_t instance_ref() const { return instance_ref_; }
  const std::vector<CoroutineSlot>& coroutines() const { return coroutines_; }
  const std::vector<std::pair<std::string, std::string>>& scene_refs() const { return scene_refs_; }

 private:
  lua_State* main_state() const;
  // Calls the hook `name` with `nargs` extra values already pushed by `push`.
  template <class Push>
  void call_hook(const char* name, Push push, int nargs);

  const ScriptClass* script_ = nullptr;
  Node* node_ = nullptr;
  int32_t self_ref_ = -1;
  int32_t instance_ref_ = -1;
  std::vector<CoroutineSlot> coroutines_;
  std::vector<std::pair<std::string, std::string>> scene_refs_;
  bool released_ = false;
};

// The instance that owns the running coroutine thread, or null.
LuauScriptInstance* instance_of_thread(lua_State* thread);

// Release hooks: called with (context, state, self) for every released self.
using InstanceReleaseHook = void (*)(void* context, lua_State* L, ScriptSelfData* self);
void add_instance_release_hook(InstanceReleaseHook hook, void* context);
void remove_instance_release_hook(InstanceReleaseHook hook, void* context);
void run_instance_release_hooks(lua_State* L, ScriptSelfData* self);

// The selves a callback at `index` captures (depth 3); raises when one of
// them was already released.
std::vector<ScriptSelfData*> collect_callback_owners(lua_State* L, int index, const char* name);

// Seams for the later API modules. The confirm dialog forgets its pending
// answer of a released instance; the input module builds the event table.
using PendingAnswerForget = void (*)(LuauScriptInstance* instance);
void set_pending_answer_forget(PendingAnswerForget fn);
using InputEventPusher = void (*)(lua_State* L, const SDL_Event& event);
void set_input_event_pusher(InputEventPusher fn);

// The `wait` and `wait_unscaled` globals (registered by the global API).
int script_wait(lua_State* L);
int script_wait_unscaled(lua_State* L);

}  // namespace game
