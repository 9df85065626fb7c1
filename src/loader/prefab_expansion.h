#pragma once
// Prefab expansion: node descriptors with "$instance" references, prefab
// files with "$extends", and children patches by name, turned into plain
// descriptor trees in which no reference is left. Findings are collected,
// never fatal; the scene load prints them just before each descriptor.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

struct SceneLoaderState;

struct ExpansionDiagnostic {
  std::string code;
  std::string key;  // key path
  std::string message;
};

// Project-relative prefab path -> the cached document (valid while the cache lives).
using PrefabDocumentLoader = std::function<const nlohmann::ordered_json&(const std::string& path)>;

struct ExpansionContext {
  PrefabDocumentLoader loader;
  std::vector<ExpansionDiagnostic>* diagnostics = nullptr;
  std::vector<std::string> instance_stack;

  void report(std::string code, std::string key, std::string message);
};

// One descriptor tree expanded with a fresh context.
nlohmann::json expand_node_descriptor(const nlohmann::ordered_json& descriptor, const PrefabDocumentLoader& loader,
                                      std::vector<ExpansionDiagnostic>& diagnostics, const std::string& key_path);
// Run-time overrides applied onto a prefab document (key-order checks on
// when `from_luau`).
nlohmann::ordered_json apply_spawn_overrides(const nlohmann::ordered_json& document,
                                             const nlohmann::ordered_json& overrides,
                                             const PrefabDocumentLoader& loader,
                                             std::vector<ExpansionDiagnostic>& diagnostics, bool from_luau);
nlohmann::ordered_json resolve_extends(const nlohmann::ordered_json& document, const PrefabDocumentLoader& loader,
                                       std::vector<ExpansionDiagnostic>& diagnostics);
// The cached document of a prefab (resolved path), read and resolved on
// first use; an unreadable or cyclic prefab is an empty object.
const nlohmann::ordered_json& load_prefab_document(SceneLoaderState& state, const std::string& resolved_path,
                                                   std::vector<std::string>& loading_stack);
// The resolver handed to expansion: project-relative path -> document.
PrefabDocumentLoader make_prefab_loader(SceneLoaderState& state, std::vector<std::string>& loading_stack);
void print_expansion_diagnostics(const std::vector<ExpansionDiagnostic>& diagnostics, const std::string& file);

// The small rules, exposed for their tests.
std::string join_key_path(const std::string& path, const std::string& key);
bool is_integer_like_key(const std::string& key);
std::string quote_key_list(const std::vector<std::string>& keys);

// Reads and parses a whole file through the asset reader; prints why it
// cannot and returns false (out untouched). Kinds: "scene file", "prefab",
// "frames", "particles".
bool open_json_file(const std::string& path, nlohmann::ordered_json& out, const char* kind);
bool open_json_plain(const std::string& path, nlohmann::json& out, const char* kind);

}  // namespace game
