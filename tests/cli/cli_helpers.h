#pragma once
// Shared pieces of the process tests: fixture paths, a run of build/tavric
// with no project from the environment, and the JSON lines of its stderr.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testkit/run_process.h"
#include "testkit/source_copies.h"
#include "testkit/temp_dir.h"

namespace cli {

// A fixture project (or a file of one) in a copy of its own: runs may write
// into their project, never into the checkout.
inline std::string fixture(const std::string& name) { return testkit::fixture_copy(name); }

// An example project as committed, copied the same way.
inline std::string example(const std::string& name) { return testkit::example_copy(name); }

// Runs the executable in a fresh working folder, with TAVRIC_PROJECT and the
// render variables unset unless `options` sets them.
inline testkit::ProcessResult run(const std::vector<std::string>& args, testkit::ProcessOptions options = {}) {
  static testkit::TempDir cwd;
  if (options.cwd.empty()) options.cwd = cwd.path().string();
  for (const char* name : {"TAVRIC_PROJECT", "TAVRIC_SAVE_DIR", "TAVRIC_RENDER_HDR", "TAVRIC_RENDER_HDR_OUTPUT",
                           "GAME_ENGINE_ASSET_OVERRIDE_DIR"}) {
    if (options.env.count(name) == 0) options.unset_env.push_back(name);
  }
  return testkit::run_tavric(args, options);
}

// A temporary copy of a project folder, for runs that write into their
// project (--validate writes generated/luau/): tests never write into the checkout.
struct ProjectCopy {
  testkit::TempDir dir;
  explicit ProjectCopy(const std::string& source) {
    std::filesystem::copy(source, dir.path(), std::filesystem::copy_options::recursive);
  }
  std::string root() const { return dir.path().string(); }
  void write(const std::string& relative, const std::string& text) const { dir.write(relative, text); }
};

// Every line of `text` that parses as a JSON object, in order.
inline std::vector<nlohmann::json> json_lines(const std::vector<std::string>& lines) {
  std::vector<nlohmann::json> out;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] != '{') continue;
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object()) out.push_back(std::move(j));
  }
  return out;
}

// The JSON lines of `err` whose "code" is `code`.
inline std::vector<nlohmann::json> lines_with(const std::vector<std::string>& err, const std::string& code) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& line : json_lines(err)) {
    if (line.value("code", "") == code) out.push_back(line);
  }
  return out;
}

// The report a `--validate` or `--validate-ui` run prints as its one stdout
// line (null when there is none, discarded when it is no JSON).
inline nlohmann::json report_of(const testkit::ProcessResult& r) {
  EXPECT_EQ(r.out_lines().size(), 1u) << r.out << r.err;
  return r.out_lines().empty() ? nlohmann::json() : nlohmann::json::parse(r.out_lines().back(), nullptr, false);
}

// The findings of a validate report whose "code" is `code`.
inline std::vector<nlohmann::json> with_code(const nlohmann::json& report, const std::string& code) {
  std::vector<nlohmann::json> out;
  if (!report.is_object() || !report.contains("diagnostics")) return out;
  for (const nlohmann::json& d : report["diagnostics"]) {
    if (d.value("code", "") == code) out.push_back(d);
  }
  return out;
}

inline std::vector<std::string> codes(const std::vector<nlohmann::json>& lines) {
  std::vector<std::string> out;
  for (const auto& j : lines) out.push_back(j.value("code", std::string()));
  return out;
}

// A scene no fixture has: a game run that passed every start-up check ends
// with the scene_load_failed boot error instead of entering the main loop.
inline const std::string kNoScene = "scenes/__no_such_scene__.json";
inline std::vector<std::string> with_no_scene(std::vector<std::string> args) {
  args.push_back("--scene");
  args.push_back(kNoScene);
  return args;
}
// The run got through main's checks to the Application and ended at the
// start-up scene (see with_no_scene).
inline bool reached_application(const testkit::ProcessResult& r) {
  const std::vector<std::string> lines = r.err_lines();
  return r.exit_code == 1 && !lines.empty() &&
         lines.back() == "[boot] scene_load_failed: startup scene failed to load: " + kNoScene;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// What the game's scripts printed: the "[luau] " lines, without that prefix.
inline std::vector<std::string> luau_lines(const std::vector<std::string>& err) {
  std::vector<std::string> out;
  for (const std::string& l : err) {
    if (l.rfind("[luau] ", 0) == 0) out.push_back(l.substr(7));
  }
  return out;
}

// The member names of a JSON text printed with an indent of 2, in the order
// the text writes them, on the lines indented by `spaces` (2: the top
// object's members). Read from the text: a parsed object sorts its keys.
inline std::vector<std::string> member_names_at(const std::string& text, size_t spaces) {
  const std::string head = std::string(spaces, ' ') + '"';
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, head.size(), head) != 0) continue;
    const size_t end = line.find("\": ", head.size());
    if (end != std::string::npos) out.push_back(line.substr(head.size(), end - head.size()));
  }
  return out;
}

// The lines of a typed declaration file between `header` (a whole line such
// as "declare class Sprite3D extends Node3D") and its "end".
inline std::vector<std::string> class_block(const std::string& text, const std::string& header) {
  std::vector<std::string> out;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line == header) {
      inside = true;
      continue;
    }
    if (inside && line == "end") break;
    if (inside) out.push_back(line);
  }
  return out;
}

// The word commands of the executable: "tavric <word>" in a text must be one
// of these, with its second word where it has one.
inline const std::vector<std::pair<std::string, std::string>>& word_commands() {
  static const std::vector<std::pair<std::string, std::string>> commands = {
      {"validate", ""}, {"navmesh", "bake"}, {"gi", "bake"}, {"shaders", "build"}, {"terrain", "import"}};
  return commands;
}

// "tavric <word> ..." in `text` that is not a command of the executable.
inline std::vector<std::string> unknown_word_commands(const std::string& text) {
  std::vector<std::string> out;
  auto word_at = [&](size_t at) {
    if (at >= text.size()) return std::string();
    size_t end = at;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-' || text[end] == '_')) ++end;
    return text.substr(at, end - at);
  };
  for (size_t at = text.find("tavric "); at != std::string::npos; at = text.find("tavric ", at + 1)) {
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_' ||
                   text[at - 1] == '-')) {
      continue;
    }
    const std::string first = word_at(at + 7);
    if (first.empty() || first[0] == '-') continue;
    bool known = false;
    for (const auto& [word, second] : word_commands()) {
      if (first != word) continue;
      known = second.empty() || word_at(at + 8 + first.size()) == second;
    }
    if (!known) out.push_back("tavric " + first + " " + word_at(at + 8 + first.size()));
  }
  return out;
}

// The "docs/<file>.md「SECTION」" references in `text` that name no "## SECTION"
// heading of that file in the checkout, plus each tools/ or schemas/ path it
// names that the checkout does not have and each "tavric <word>" that is no
// command of the executable: a fix an author cannot follow.
inline std::vector<std::string> unfollowable_references(const std::string& text) {
  std::vector<std::string> out;
  const std::string open = "\xe3\x80\x8c", close = "\xe3\x80\x8d";
  for (size_t at = text.find("docs/"); at != std::string::npos; at = text.find("docs/", at + 1)) {
    const size_t bracket = text.find(open, at);
    const size_t end = bracket == std::string::npos ? bracket : text.find(close, bracket);
    if (end == std::string::npos) {
      out.push_back(text.substr(at));
      continue;
    }
    const std::string file = text.substr(at, bracket - at);
    const std::string section = text.substr(bracket + open.size(), end - bracket - open.size());
    std::ifstream in(std::filesystem::path(TAVRIC_SOURCE_DIR) / file);
    bool found = false;
    for (std::string line; in && std::getline(in, line);) found = found || line == "## " + section;
    if (!found) out.push_back(file + " " + section);
  }
  for (const char* folder : {"tools/", "schemas/"}) {
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 1)) {
    size_t end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '/' ||
                                 text[end] == '_' || text[end] == '.' || text[end] == '-')) {
      ++end;
    }
    std::string path = text.substr(at, end - at);
    while (!path.empty() && path.back() == '.') path.pop_back();
    if (!std::filesystem::exists(std::filesystem::path(TAVRIC_SOURCE_DIR) / path)) out.push_back(path);
  }
  }
  for (const std::string& command : unknown_word_commands(text)) out.push_back(command);
  return out;
}

}  // namespace cli
