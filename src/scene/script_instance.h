#pragma once
// What the node tree needs of a node's script. The script host implements it
// and installs the factory at start-up; the tree never sees Luau.
#include <cstdint>
#include <memory>
#include <string>

union SDL_Event;

namespace game {

class Node;

// A loaded script class; its contents belong to the script host.
class ScriptClass;

class ScriptInstance {
 public:
  virtual ~ScriptInstance() = default;
  // Releases the instance's Luau references; called before it is freed.
  virtual void release() = 0;
  // Re-points the instance at its node and tree (before the node's enter hook).
  virtual void on_enter_tree() = 0;
  virtual void call_exit_tree() = 0;
  // Binds the script's declared refs to scene nodes when the node becomes ready.
  virtual void resolve_refs() = 0;
  virtual void call_ready() = 0;
  virtual void call_process(float dt) = 0;
  // Resumes waiting coroutines whose wait has elapsed.
  virtual void tick_coroutines(float scaled_dt, float unscaled_dt) = 0;
  virtual void call_physics_process(float dt) = 0;
  virtual void call_input(const SDL_Event& event) = 0;
  // Records a scene ref (member name, node path) to resolve at ready.
  virtual void add_scene_prop(std::string member, std::string path) = 0;
};

// Creates the instance of `script_class` for `node`; installed by the script host.
using ScriptInstanceFactory = std::unique_ptr<ScriptInstance> (*)(const ScriptClass& script_class, Node& node);
void set_script_instance_factory(ScriptInstanceFactory factory);
ScriptInstanceFactory script_instance_factory();

// Live script instances whose script defines PhysicsProcess; never below 0.
int32_t script_physics_users();
void script_physics_users_add(int32_t delta);

}  // namespace game
