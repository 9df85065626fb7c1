#pragma once
// Lints over the script spec file that tavric-script-spec writes for the
// type-check gate: signals emitted or connected on `self` that the script
// never declared, and script fields or methods that an engine node member
// masks at run time (node access answers engine members first).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

// Appends "signal.unknown_emit" / "signal.unknown_connect" errors; false when
// it appended one. A spec file that does not open or parse gives true.
bool check_signal_uses(const std::string& spec_file, const std::string& project_root,
                       std::vector<nlohmann::json>& diagnostics);
// Appends "shadow.field" / "shadow.method" warnings.
void check_script_manifests(const std::string& spec_file, const std::string& project_root,
                            std::vector<nlohmann::json>& diagnostics);
// Appends a "layer.pascal_lifecycle" warning for each script that defines a
// PascalCase lifecycle hook (Ready, Process, ...) without a `--@layer` line,
// and "layer.snake_lifecycle" for a `--@layer` script defining the legacy
// underscore hooks: in both cases the engine never calls them.
void check_lifecycle_forms(const std::string& spec_file, const std::string& project_root,
                           std::vector<nlohmann::json>& diagnostics);
// One warning: `kind` is "field" or "method".
void check_field_shadowing(std::vector<nlohmann::json>& diagnostics, const std::string& script_file,
                           const std::string& kind, const std::string& name);

}  // namespace game
