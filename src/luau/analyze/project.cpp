/*
 * Checks scripts on demand and remembers each result under its normalised path. `check` calls
 * `load`, which reads, parses and checks a script; a `require` met on the way goes through the
 * resolver back into `load` for the required module. The stored state tells a finished module from
 * one still in progress, which is how cycles end.
 */
#include "luau/analyze/project.h"

#include <filesystem>

#include "luau/analyze/checker.h"
#include "luau/analyze/strict_types.h"
#include "luau/parser.h"

namespace game::luau {
namespace {

// A require chain deeper than this is not followed (its result is `any`).
constexpr int kMaxRequireDepth = 64;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Purely textual, without touching the disk: `scripts/./a.luau` and `scripts/a.luau` share one
// key.
std::string key_of(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().generic_string();
}

}  // namespace

// From `game/scripts/app/main.luau`, the name `@domain/unit` loses its `@`, the root is found at
// 5, and the first 12 characters, `game/scripts`, give `game/scripts/domain/unit.luau`.
std::string module_path(std::string_view from, std::string_view name) {
  if (name.empty()) return {};
  if (name[0] == '@') {
    size_t slash = name.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view alias = name.substr(1, slash - 1);
    if (alias != "domain" && alias != "app" && alias != "nodes") return {};
    name.remove_prefix(1);
  }
  if (name[0] == '/' || name[0] == '\\' || starts_with(name, "./") || starts_with(name, "../")) return {};
  if (name.find("..") != std::string_view::npos) return {};
  if (name.size() >= 5 && name.substr(name.size() - 5) == ".luau") return {};
  // the last folder named `scripts` above the file
  size_t root = std::string_view::npos;
  // The character before must be a slash or the start of the path, so a folder such as
  // `myscripts/` is not taken for the root.
  for (size_t i = from.find("scripts/"); i != std::string_view::npos; i = from.find("scripts/", i + 1))
    if (i == 0 || from[i - 1] == '/') root = i;
  if (root == std::string_view::npos) return {};
  std::string path(from.substr(0, root + 7));
  path += '/';
  path += name;
  path += ".luau";
  return path;
}

struct Project::Module {
  enum State { Checking, Done } state = Checking;
  bool read = false;
  std::string reason;
  std::string path;  // as printed
  std::unique_ptr<std::string> source;
  ParseResult parsed;
  std::vector<Finding> findings;
  std::unique_ptr<ModuleType> type;
};

class Project::Resolver : public ModuleResolver {
 public:
  Resolver(Project& project, const std::string& from, int depth) : project_(project), from_(from), depth_(depth) {}
  const ModuleType* require(std::string_view name) override {
    std::string path = module_path(from_, name);
    if (path.empty() || depth_ >= kMaxRequireDepth) return nullptr;
    Module& m = project_.load(path, depth_ + 1);
    // a module still being checked is part of a cycle
    if (m.state != Module::Done) return nullptr;
    return m.type.get();
  }

 private:
  Project& project_;
  // A reference to the `path` of the module being checked, which stays put because modules live on
  // the heap.
  const std::string& from_;
  int depth_;
};

Project::Project(const Environment& env, Reader reader) : env_(env), reader_(std::move(reader)) {}

// Defined here, where `Module` is complete, because destroying the map deletes modules.
Project::~Project() = default;

Project::Module& Project::load(const std::string& path, int depth) {
  std::string key = key_of(path);
  auto found = modules_.find(key);
  if (found != modules_.end()) return *found->second;
  // Entered into the map before it is read, so a cyclic `require` finds it in state `Checking`
  // instead of loading it again. The reference survives nested loads that grow the map.
  Module& m = *modules_.emplace(key, std::make_unique<Module>()).first->second;
  m.path = path;
  m.source = std::make_unique<std::string>();
  m.read = reader_(path, *m.source, m.reason);
  if (m.read) {
    ParseOptions options;
    options.compiler_checks = false;
    m.parsed = parse(*m.source, options);
    Resolver resolver(*this, m.path, depth);
    m.findings = check_parsed(*m.source, m.parsed, env_, m.path, &resolver, &m.type);
  }
  // Set for an unreadable script too, so the failure is remembered and the reader is not called
  // again.
  m.state = Module::Done;
  return m;
}

bool Project::check(const std::string& path, std::vector<Finding>& findings, std::string& reason) {
  Module& m = load(path, 0);
  if (!m.read) {
    reason = m.reason;
    return false;
  }
  findings = m.findings;
  return true;
}

}  // namespace game::luau
