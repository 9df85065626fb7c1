#pragma once
// The build's feature manifest: which optional parts of the engine this
// executable contains, with the node types and script modules each brings.
// A project names what it needs in project.json `required_features`; the
// start-up refuses a project that needs a feature this build lacks.
#include <string>

namespace game {

// The manifest text, fixed at build time: a line break, one compact JSON
// object ("$schema", "cmake_cache_hash", "enabled_features" sorted by id,
// "engine_version"), a line break. "--features --json" prints it verbatim.
const std::string& feature_manifest_json();

// The feature a node type belongs to (exact match); null when it has none.
const char* feature_for_node_type(const char* node_type);
// The build option that turns an optional feature on; null when none.
const char* feature_build_option(const char* feature);

// The feature check over project.json's text (`text` null: it could not be
// read). `file` is the resolved project.json path and `project` the project
// root, both for the diagnostics, which it logs itself, one compact JSON
// object a line. Reports every bad or missing entry in one run; true when
// the project may start.
bool check_required_features(const std::string* text, const std::string& file, const std::string& project);

}  // namespace game
