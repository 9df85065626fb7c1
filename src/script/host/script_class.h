#pragma once
// A script class: one loaded script file shared by every node that carries
// it. Holds the methods table (by registry reference), the hook names of the
// file's convention and the checked declarations class / refs / writable /
// signals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class ScriptVM;

struct ScriptRefDecl {
  std::string name;
  std::string type;  // without the trailing "?"
  bool optional = false;
};

class ScriptClass {
 public:
  ScriptClass() = default;
  ~ScriptClass();
  ScriptClass(const ScriptClass&) = delete;
  ScriptClass& operator=(const ScriptClass&) = delete;

  // Loads `path` into this record; false leaves nothing that needs releasing.
  bool load_from_file(ScriptVM& vm, const std::string& path);
  // Releases the methods table and clears every field.
  void reset();

  ScriptVM* vm = nullptr;
  std::string path;
  int32_t methods_ref = -1;
  bool layer = false;
  const char* ready_hook = nullptr;
  const char* process_hook = nullptr;
  const char* physics_process_hook = nullptr;
  const char* exit_tree_hook = nullptr;
  const char* input_hook = nullptr;
  std::string class_name;
  std::vector<ScriptRefDecl> refs;
  std::vector<std::string> writable;
  std::vector<std::string> signals;
};

// The script host's name for a script class.
using Script = ScriptClass;

// The layer name of a `--@layer <name>` line in the leading comments, or "".
std::string scan_layer_annotation(std::string_view source);
// The class name of a "nodes" script without M.class: the returned local
// that is also an exported type; "" when none.
std::string derive_class_name(std::string_view source);
// Appends a declared signal after refusing built-in and method names.
void declare_script_signal(ScriptClass& script, const std::string& name);

}  // namespace game
