#pragma once
// The two directories every file is found from: the project root (the game
// project, or the folder that holds game.pak) and the base root (the
// executable's folder). Both end in a separator, so project-relative paths
// are appended directly. Chosen once on the main thread at start-up; only
// read afterwards.
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The executable's folder ending in a separator, or empty when unknown.
std::string base_path();
// Writes base_path() into `out` and returns it.
std::string& base_path_into(std::string& out);

// The process-wide roots. Before set_project_roots each one falls back to the
// executable's folder on first use.
std::string& project_root();
std::string& base_root();

// Absolute and canonical where the path exists (the rest lexically
// normalised); the absolute form when canonicalising fails; the input when
// even that fails. Empty stays empty. No trailing separator is added.
std::string normalize_root_path(const std::string& path);

// The first non-empty candidate that normalises to something, with a
// trailing separator; empty when none does.
std::string choose_project_root(const std::string& command_line_choice, const std::string& environment_choice,
                                const std::string& fallback);

struct ProjectRootChoice {
  std::string project;  // empty: the executable's folder is the project
  std::string base;     // empty: the executable's folder
};

// Sets both roots: each choice normalised, or base_path() when empty, with a
// trailing separator.
void set_project_roots(const ProjectRootChoice& choice);

// Start-up discovery of the project root. `command_line_choice` is the
// "--project" value or else the first positional argument, `environment_choice`
// the value of TAVRIC_PROJECT (empty when unset). Returns the project choice
// for set_project_roots (empty when the executable's folder, holding a
// game.pak or project.json, is the project), or nullopt when no project can
// be found (the "project_root_missing" boot error).
std::optional<std::string> discover_project_root(const std::string& command_line_choice,
                                                 const std::string& environment_choice);

// The folder under "generated/shaders/" that holds this build's shader blobs.
std::string_view shader_format_dir();

}  // namespace game
