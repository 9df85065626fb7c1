#pragma once
// The scripts of one analyser run. Each is checked once; a module that
// several scripts require is checked the first time one of them does, and
// its type is shared by all of them. Modules are found by Tavric's rules: a
// path under `scripts/` without extension, or a layer alias ("@domain/",
// "@app/", "@nodes/") naming `scripts/<layer>/`.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "luau/analyze/environment.h"

namespace game::luau {

// The path of the module that `require(name)` names from the script at
// `from` (both as printed): the `scripts` folder of `from` joined with the
// name and ".luau". Empty when the engine would refuse the name or `from`
// lies in no `scripts` folder.
std::string module_path(std::string_view from, std::string_view name);

class Project {
 public:
  // Reads a script's text; false (reason set) when it cannot.
  using Reader = std::function<bool(const std::string& path, std::string& text, std::string& reason)>;

  Project(const Environment& env, Reader reader);
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  // The findings of one script, in position order; false (reason set) when
  // it cannot be read.
  bool check(const std::string& path, std::vector<Finding>& findings, std::string& reason);

 private:
  struct Module;
  class Resolver;
  Module& load(const std::string& path, int depth);

  const Environment& env_;
  Reader reader_;
  std::unordered_map<std::string, std::unique_ptr<Module>> modules_;
};

}  // namespace game::luau
