#pragma once
// The one Luau state of the run and the caches that live with it: script
// classes by path and required modules by resolved path. Main thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace game {

class Node;
class ScriptClass;

class ScriptVM {
 public:
  struct ModuleEntry {
    int32_t ref = -1;  // registry reference of the frozen module table
    std::string name;  // as the script wrote it, without a leading "@"
  };

  ScriptVM();
  ~ScriptVM();
  ScriptVM(const ScriptVM&) = delete;
  ScriptVM& operator=(const ScriptVM&) = delete;

  // Creates the state with Luau's libraries and the engine's print,
  // os.clock and math.randomseed. A second call keeps the first state.
  bool initialize();
  lua_State* state() const { return L; }

  // Makes the running script raise "script interrupted: ..." (see
  // luau::request_script_interrupt). Any thread may call it, also while the
  // VM is being destroyed: then it does nothing.
  void request_interrupt();

  // The run is ending on a termination signal: from now on the engine calls
  // no script hook (node callbacks, signal handlers), so a hook that loops
  // and was interrupted is not entered again on the next frame. Any thread.
  void stop_hooks() { hooks_stopped_.store(true, std::memory_order_release); }
  bool hooks_stopped() const { return hooks_stopped_.load(std::memory_order_acquire); }

  // Runs a free-standing script file (scripts/hello.luau at start-up).
  bool run_file(const std::string& path);
  bool run_source(const std::string& path, const std::string& source);

  // The script class of `path` (loaded on first use, cached on success);
  // null when it cannot be loaded (the reason is logged).
  ScriptClass* get_script(const std::string& path);
  bool has_class_named(const std::string& name) const;
  // Identifier-shaped string keys of the globals, sorted, unique.
  std::vector<std::string> list_global_names() const;

  // Leaves the module table of `resolved` on the stack of `thread`, loading
  // it on first use; raises on a cycle or a failed load. Returns 1.
  int require_module(lua_State* thread, const std::string& resolved, const std::string& name);

  // Creates the instance table and the self object of `node`; leaves the
  // self on the stack.
  void create_script_self(Node& node, const ScriptClass& script);

  // Compiles and loads `source` as the chunk "=<chunk_path>" on `thread`:
  // 0 with the function pushed, else nonzero with the message pushed.
  int compile_and_load(lua_State* thread, const std::string& chunk_path, const std::string& source) const;

  const std::unordered_map<std::string, ModuleEntry>& modules() const { return modules_; }
  const std::vector<std::string>& loading() const { return loading_; }

 private:
  lua_State* L = nullptr;
  std::mutex interrupt_mutex_;  // guards L against the interrupt's thread
  std::atomic<bool> hooks_stopped_{false};
  std::unordered_map<std::string, std::unique_ptr<ScriptClass>> scripts_;
  std::unordered_map<std::string, ModuleEntry> modules_;
  std::vector<std::string> loading_;
};

// The Luau state of the VM the script host was installed with (the one the
// scene-tree hooks and engine events use); null before installation.
ScriptVM* installed_script_vm();

// A script's path as its chunk name and its messages show it: relative to
// the project root when it lies under it (as the scene names it), else whole.
std::string chunk_display_path(const std::string& path);

}  // namespace game
