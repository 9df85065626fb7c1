/*
 * Turns the JSON script spec into diagnostics about undeclared signals, shadowed engine members
 * and lifecycle hooks of the wrong naming style. Each check reads the spec file afresh, walks its
 * "scripts" array and appends JSON objects to the caller's vector, so the checks share no state
 * and may run in any order. An unusable spec adds nothing. Values of an unexpected type are read
 * as empty text or an empty array, so one odd entry does not stop the walk.
 */
#include "tools/script_lints.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "script/bind/typed_bind_registry.h"
#include "script/nodes/node_handle.h"

namespace game {

namespace {

// A null result is the one sign of "no usable spec". Parsing runs with exceptions off, so
// malformed text becomes a discarded value, which fails is_object() and ends up as null too.
nlohmann::json read_spec(const std::string& spec_file) {
  std::ifstream in(spec_file, std::ios::binary);
  if (!in) return nlohmann::json();
  nlohmann::json spec = nlohmann::json::parse(in, nullptr, false);
  return spec.is_object() && spec.contains("scripts") ? spec : nlohmann::json();
}

std::string text_of(const nlohmann::json& v, const char* key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a reference into `v`, so `v` must outlive the loop that walks the result. The fallback
// is static for the same reason: a temporary array would dangle.
const nlohmann::json& array_of(const nlohmann::json& v, const char* key) {
  static const nlohmann::json empty = nlohmann::json::array();
  if (!v.is_object()) return empty;
  auto it = v.find(key);
  return it != v.end() && it->is_array() ? *it : empty;
}

std::string script_file_text(const std::string& root, const nlohmann::json& script) {
  return (std::filesystem::path(root) / text_of(script, "path")).string();
}

const std::set<std::string>& builtin_signals() {
  static const std::set<std::string> names = {"tree_entered", "tree_exited"};
  return names;
}

}  // namespace

bool check_signal_uses(const std::string& spec_file, const std::string& project_root,
                       std::vector<nlohmann::json>& diagnostics) {
  const nlohmann::json spec = read_spec(spec_file);
  if (spec.is_null()) return true;
  bool ok = true;
  for (const nlohmann::json& script : array_of(spec, "scripts")) {
    const nlohmann::json& uses = array_of(script, "signal_uses");
    if (uses.empty()) continue;
    // A fresh copy for each script keeps one script's declarations from excusing another's
    // undeclared signals.
    std::set<std::string> declared = builtin_signals();
    for (const nlohmann::json& s : array_of(script, "signals")) {
      if (s.is_string()) declared.insert(s.get<std::string>());
    }
    for (const nlohmann::json& use : uses) {
      const std::string name = text_of(use, "signal");
      if (declared.count(name)) continue;
      // A use without an "op" counts as an emit. Only "connect" selects the connect code below;
      // other text gets the emit code.
      std::string op = use.is_object() && use.contains("op") ? text_of(use, "op") : std::string("emit");
      long long line = 0;
      if (use.is_object()) {
        auto l = use.find("line");
        if (l != use.end() && l->is_number_integer()) line = l->get<long long>();
      }
      nlohmann::json d;
      d["code"] = op == "connect" ? "signal.unknown_connect" : "signal.unknown_emit";
      d["severity"] = "error";
      d["file"] = script_file_text(project_root, script);
      d["line"] = line;
      d["signal"] = name;
      d["message"] = "self:" + op + "(\"" + name + "\") but '" + name + "' is not declared in this script's M.signals";
      d["fix"] = "add \"" + name + "\" to M.signals (or fix the signal name)";
      diagnostics.push_back(std::move(d));
      ok = false;
    }
  }
  return ok;
}

void check_script_manifests(const std::string& spec_file, const std::string& project_root,
                            std::vector<nlohmann::json>& diagnostics) {
  const nlohmann::json spec = read_spec(spec_file);
  if (spec.is_null()) return;
  const std::vector<std::string>& engine_members = builtin_node_member_names();
  // Engine members a script may assign: those of kind 0 that are not read-only. If the class
  // "Node" is not registered the set stays empty, and each field named like an engine member is
  // reported.
  std::set<std::string> writable;
  if (const TypedClassDecl* node = TypedBindRegistry::instance().find_class("Node")) {
    for (const ClassMemberSignature& m : node->members) {
      if (m.kind == 0 && !m.read_only) writable.insert(m.name);
    }
  }
  auto is_engine_member = [&](const std::string& n) {
    return std::find(engine_members.begin(), engine_members.end(), n) != engine_members.end();
  };
  for (const nlohmann::json& script : array_of(spec, "scripts")) {
    const std::string file = script_file_text(project_root, script);
    for (const nlohmann::json& f : array_of(script, "fields")) {
      if (!f.is_string()) continue;
      const std::string name = f.get<std::string>();
      // Assigning a writable engine member through `self` is ordinary use, so it is not reported.
      // Methods below get no such exemption: a name match is enough.
      if (is_engine_member(name) && !writable.count(name)) check_field_shadowing(diagnostics, file, "field", name);
    }
    for (const nlohmann::json& m : array_of(script, "methods")) {
      const std::string name = text_of(m, "name");
      if (is_engine_member(name)) check_field_shadowing(diagnostics, file, "method", name);
    }
  }
}

void check_lifecycle_forms(const std::string& spec_file, const std::string& project_root,
                           std::vector<nlohmann::json>& diagnostics) {
  const nlohmann::json spec = read_spec(spec_file);
  if (spec.is_null()) return;
  static const char* const kLayerHooks[] = {"Ready", "Process", "PhysicsProcess", "ExitTree", "Input"};
  static const char* const kLegacyHooks[] = {"_ready", "_process", "_physics_process", "_exit_tree", "_input"};
  for (const nlohmann::json& script : array_of(spec, "scripts")) {
    // A script with a layer is searched for the legacy names, one without for the PascalCase
    // names, so each is tested against the set that it should not define.
    const bool layered = !text_of(script, "layer").empty();
    std::string found;
    long long line = 0;
    for (const nlohmann::json& m : array_of(script, "methods")) {
      const std::string name = text_of(m, "name");
      bool hook = false;
      // Both arrays must keep the same length: the conditional yields an array the loop can walk
      // only when the two types match.
      for (const char* h : layered ? kLegacyHooks : kLayerHooks) hook = hook || name == h;
      if (!hook) continue;
      if (found.empty()) {
        auto l = m.find("line");
        if (l != m.end() && l->is_number_integer()) line = l->get<long long>();
      } else {
        found += ", ";
      }
      found += name;
    }
    if (found.empty()) continue;
    nlohmann::json d;
    d["severity"] = "warning";
    d["file"] = script_file_text(project_root, script);
    d["line"] = line;
    if (layered) {
      d["code"] = "layer.snake_lifecycle";
      d["message"] = found + " never called: a `--@layer` script's hooks are Ready, Process, PhysicsProcess, "
                             "ExitTree and Input";
      d["fix"] = "rename the hooks to their PascalCase names (function M:Ready(), function M:Process(dt), ...)";
    } else {
      d["code"] = "layer.pascal_lifecycle";
      d["message"] = found + " never called: the file has no `--@layer` line, so the engine calls only the "
                             "legacy hooks (_ready, _process, _physics_process, _exit_tree, _input)";
      d["fix"] = "put `--@layer nodes` on the first line of the script";
    }
    diagnostics.push_back(std::move(d));
  }
}

// `kind` goes into both the code and the wording, so "field" gives "shadow.field" and a text that
// starts with "field".
void check_field_shadowing(std::vector<nlohmann::json>& diagnostics, const std::string& script_file,
                           const std::string& kind, const std::string& name) {
  nlohmann::json d;
  d["code"] = "shadow." + kind;
  d["severity"] = "warning";
  d["file"] = script_file;
  d["member"] = name;
  d["message"] = kind + " '" + name + "' shadows the engine node member '" + name +
                 "' (the engine member wins the node-access allowlist, masking this one)";
  d["fix"] = "rename the " + kind + " (e.g. add a domain prefix)";
  diagnostics.push_back(std::move(d));
}

}  // namespace game
