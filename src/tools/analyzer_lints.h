#pragma once
// Lints over the Luau analyser's findings. Each finding the type-check gate
// turns into a validate diagnostic passes through lint_analyzer_diagnostic
// before it enters the report: when a lint recognises a habit of another
// engine (a property called like a method, a signal read as a field, another
// engine's name, `self` taken for the node, a module table used as the
// declared class) it adds "member" and "fix", once a clearer "message". The
// lints read the script files and the typed binding registry only; they never
// add or drop a diagnostic.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

// Script path (as the spec file writes it) -> script class, for the scripts
// of the "nodes" layer.
using NodeLayerClasses = std::map<std::string, std::string>;
// Script path (as the scene files write it) -> distinct node types, in order.
using ScriptNodeTypes = std::map<std::string, std::vector<std::string>>;

// The script files a gate run has read, split into lines; a file that did
// not open is remembered as such.
class SourceLineCache {
 public:
  // The 1-based line of `path`; none when the file does not open or is shorter.
  std::optional<std::string> line(const std::string& path, long long number);

 private:
  std::map<std::string, std::optional<std::vector<std::string>>> files_;
};

// What the lints of one gate run share: built once before the analyser
// output is read.
struct AnalyzerLintContext {
  std::string project_root;
  NodeLayerClasses layer_classes;
  ScriptNodeTypes node_types;
  SourceLineCache sources;
};

// The node-layer script classes of the script spec file; empty when it does
// not open or parse or has no "scripts".
NodeLayerClasses check_layers(const std::string& spec_file);
// Adds the script node types of one parsed scene or prefab document.
void scene_tree_json(const nlohmann::json& value, ScriptNodeTypes& types);
// scene_tree_json over every ".json" file under the project root (folders
// named "generated" are not entered; files that do not parse are skipped).
ScriptNodeTypes collect_script_node_types(const std::string& project_root);
// check_layers of the spec file and the project's script node types.
AnalyzerLintContext make_analyzer_lint_context(const std::string& spec_file, const std::string& project_root);

void lint_property_call(nlohmann::json& diagnostic, SourceLineCache& sources);
void check_signal_misuse(nlohmann::json& diagnostic, const std::string& project_root,
                         const NodeLayerClasses& layer_classes, const ScriptNodeTypes& node_types,
                         SourceLineCache& sources);
void lint_analyzer_message(nlohmann::json& diagnostic, SourceLineCache& sources);
void lint_unknown_global(nlohmann::json& diagnostic);
void lint_module_table_self(nlohmann::json& diagnostic, const std::string& project_root);

// The gate's entry point for one error diagnostic of the analyser: the lints
// above in their order (lint_unknown_global only while no "fix" is set, then
// lint_module_table_self only while there is still none).
void lint_analyzer_diagnostic(nlohmann::json& diagnostic, AnalyzerLintContext& context);

}  // namespace game
