#pragma once
// Runs Luau script files on a sandboxed runtime state, as build/tavric-luau
// does: each file in its own environment over the shared read-only globals,
// with `require` of files relative to the requiring script.
#include <memory>
#include <string>

struct lua_State;

namespace game::luau {

class ScriptRunner {
 public:
  ScriptRunner();
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // False when the state could not be created (nothing else works then).
  bool ok() const { return L_ != nullptr; }
  lua_State* state() const { return L_; }

  // Runs one file; false when it cannot be read, does not compile or raises.
  // The message ("path:<line>: <text>") is kept in last_error().
  bool run_file(const std::string& path);
  // Runs source text under the chunk name `path`.
  bool run_source(const std::string& path, const std::string& source);

  const std::string& last_error() const { return last_error_; }

 private:
  lua_State* L_ = nullptr;
  std::string last_error_;
};

}  // namespace game::luau
