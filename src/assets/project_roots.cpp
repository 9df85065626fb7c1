/*
 * Chooses and stores the project and base roots. At start-up discover_project_root yields a
 * choice, set_project_roots normalises and stores it, and project_root and base_root then hand out
 * references to the stored strings. Those strings have no lock, and the getters write to an empty
 * one, so both roots must be set before other threads read them.
 */
#include "assets/project_roots.h"

#include <filesystem>
#include <system_error>

#include "assets/asset_paths.h"
#include "platform/exe_path.h"
#include "platform/file_stat.h"

namespace game {
namespace {

struct ProjectRoots {
  std::string project_root;
  std::string base_root;
};

ProjectRoots& roots() {
  static ProjectRoots r;
  return r;
}

}  // namespace

std::string base_path() { return platform::executable_dir(); }

std::string& base_path_into(std::string& out) {
  out = base_path();
  return out;
}

std::string& project_root() {
  std::string& field = roots().project_root;
  if (field.empty()) field = ensure_trailing_slash(base_path());
  return field;
}

std::string& base_root() {
  std::string& field = roots().base_root;
  if (field.empty()) field = ensure_trailing_slash(base_path());
  return field;
}

std::string normalize_root_path(const std::string& path) {
  if (path.empty()) return path;
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overloads report failure through ec, so each step can fall back to the best
  // path so far.
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec || absolute.empty()) return path;
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec || canonical.empty()) return absolute.string();
  std::string out = canonical.string();
  // weakly_canonical keeps a trailing separator of a non-existing tail as an
  // empty last element; roots carry exactly one, added by the caller.
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string choose_project_root(const std::string& command_line_choice, const std::string& environment_choice,
                                const std::string& fallback) {
  // The order is the priority: with both a command-line and an environment choice, the command
  // line wins.
  for (const std::string* candidate : {&command_line_choice, &environment_choice, &fallback}) {
    if (candidate->empty()) continue;
    std::string root = ensure_trailing_slash(normalize_root_path(*candidate));
    if (!root.empty()) return root;
  }
  return {};
}

void set_project_roots(const ProjectRootChoice& choice) {
  ProjectRoots& r = roots();
  r.project_root = ensure_trailing_slash(choice.project.empty() ? base_path() : normalize_root_path(choice.project));
  r.base_root = ensure_trailing_slash(choice.base.empty() ? base_path() : normalize_root_path(choice.base));
}

std::optional<std::string> discover_project_root(const std::string& command_line_choice,
                                                 const std::string& environment_choice) {
  std::string chosen = choose_project_root(command_line_choice, environment_choice, std::string());
  if (!chosen.empty()) return chosen;
  std::string exe = base_path();
  // Without this, an empty folder would turn the first probe into plain "game.pak", looked up in
  // the working directory.
  if (exe.empty()) return std::nullopt;
  if (platform::stat_path(exe + "game.pak").exists() || platform::stat_path(exe + "project.json").exists()) {
    // Empty text is a success here, unlike nullopt: set_project_roots turns it into base_path().
    return std::string();
  }
  return std::nullopt;
}

std::string_view shader_format_dir() { return "spirv"; }

}  // namespace game
