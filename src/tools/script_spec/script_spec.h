#pragma once
// The script spec: for every script of a project, what its syntax says it
// is (layer, class, fields, methods, signals, signal uses, requires), without
// running it. The type-check gate's lints read it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace game::tools {

struct SpecMethod {
  std::string name;
  int line = 0;
};

struct SpecSignalUse {
  std::string signal;
  std::string op;  // "emit" or "connect"
  int line = 0;
};

struct SpecRequire {
  std::string module;  // after the layer alias's "@" is dropped
  int line = 0;
};

struct ScriptDescription {
  std::string path;         // project-relative, "/" separators
  std::string parse_error;  // "<line>: <message>"; the rest is empty when set
  std::string layer;
  std::string class_name;
  std::vector<std::string> fields;  // `self.<name>` assignments, first appearance first
  std::vector<SpecMethod> methods;
  std::vector<std::string> signals;
  std::vector<SpecSignalUse> signal_uses;
  std::vector<SpecRequire> requires_;
};

// Reads one script's source.
ScriptDescription describe_script(const std::string& path, std::string_view source);

// The module name `require` resolves a literal argument to: a valid layer
// alias ("@domain/", "@app/", "@nodes/") loses its "@"; anything else stays.
std::string resolve_require_name(std::string_view name);

// Every regular ".luau" file under <root>/scripts (folder links not
// followed), described in byte order of their project-relative paths. An
// unreadable file is listed with a parse_error.
std::vector<ScriptDescription> describe_project_scripts(const std::string& project_root);

// The spec document: {"version": 1, "scripts": [...]}, pretty-printed.
std::string script_spec_json(const std::vector<ScriptDescription>& scripts);

// tavric-script-spec --project <root> --out <file>: 0 when written, 2 with
// one line on `err` for a missing option or an output it cannot write.
int run_script_spec_tool(const std::vector<std::string>& args, std::FILE* err);

}  // namespace game::tools
