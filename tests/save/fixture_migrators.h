/*
 * Supplies the save system with migrators and sections written in C++, so no script is ever run.
 * The layer picks a function by the script's file name and needs the file only to exist; editing
 * its text changes nothing. Each function is wrapped in a migrator that parses the payload,
 * changes it and dumps it again. Sections are fakes held in the layer's own map, where a test can
 * inspect them after registration.
 */
#pragma once
// A stand-in for the script host in the save tests: C++ migrators that do
// what the fixture project's migrator scripts do, and a script layer that
// registers fake sections.
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "save/save_manifest.h"
#include "save/save_system_builder.h"
#include "save_test_support.h"

namespace savetest {

class JsonMigrator : public game::save::ISectionMigrator {
 public:
  using Fn = std::function<void(nlohmann::json&)>;
  JsonMigrator(game::save::MigratorEntry e, Fn fn) : e_(std::move(e)), fn_(std::move(fn)) {}
  int SectionIndex() const override { return e_.index; }
  int FromVersion() const override { return e_.from_version; }
  std::string ScriptPath() const override { return e_.path; }
  // The output is assigned last, so when parsing or the function throws, the caller's buffer keeps
  // its old content.
  void Migrate(const game::save::Bytes& in, game::save::Bytes& out) override {
    nlohmann::json v = nlohmann::json::parse(in.begin(), in.end());
    fn_(v);
    const std::string s = v.dump();
    out.assign(s.begin(), s.end());
  }

 private:
  game::save::MigratorEntry e_;
  Fn fn_;
};

// Knows the migrator scripts by file name.
class FixtureScriptLayer : public game::save::SaveScriptLayer {
 public:
  std::string defaults_json;
  bool module_registered = false;
  // Keyed by section index. Adding to a std::map leaves references to earlier elements valid,
  // which a vector would not.
  std::map<int, FakeSection> sections;

  std::vector<std::unique_ptr<game::save::ISectionMigrator>> load_migrators(
      const std::string& root, const std::vector<game::save::MigratorEntry>& entries,
      std::string& error) override {
    error.clear();
    std::vector<std::unique_ptr<game::save::ISectionMigrator>> out;
    for (const auto& e : entries) {
      // Root and path are joined as plain text, so one of them must bring the slash.
      if (!std::filesystem::exists(root + e.path)) {
        error = e.path + ": cannot read migrator file";
        return {};
      }
      const std::string name = std::filesystem::path(e.path).filename().string();
      JsonMigrator::Fn fn;
      if (name.find("_v1_to_v2") != std::string::npos) {
        fn = [](nlohmann::json& v) {
          v["coins"] = v.value("gold", 0);
          v.erase("gold");
        };
      } else if (name.find("_v2_to_v3") != std::string::npos) {
        fn = [](nlohmann::json& v) {
          // With xp 250, 250 / 100.0 is 2.5, floor gives 2 and the level is 3. Missing xp counts
          // as 0 and gives level 1.
          v["level"] = static_cast<int>(std::floor(v.value("xp", 0) / 100.0)) + 1;
          v.erase("xp");
        };
      } else if (name == "raises.luau") {
        // Loads without complaint and throws only when it is run.
        fn = [](nlohmann::json&) { throw std::runtime_error("raises.luau:2: boom"); };
      } else {
        // Any other name stands for a script that doesn't compile. The whole list is dropped,
        // including migrators already made, so callers get all or none.
        error = e.path + ": compile failed: " + name + ":1: syntax error";
        return {};
      }
      out.push_back(std::make_unique<JsonMigrator>(e, fn));
    }
    return out;
  }

  void register_module(const std::string& defaults) override {
    module_registered = true;
    defaults_json = defaults;
  }

  std::vector<game::save::SaveSectionInfo> register_sections(
      game::save::SaveSystemBuilder& builder,
      const std::vector<game::save::ManifestSection>& list) override {
    std::vector<game::save::SaveSectionInfo> out;
    for (const auto& s : list) {
      FakeSection& fake = sections[s.index];
      register_fake(builder, s.index, s.version, fake);
      out.push_back({s.name, s.index, s.version, 100 + s.index, s.master_refs});
    }
    return out;
  }
};

inline std::string fixture_project() {
  return std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/save_project";
}

// A copy of the fixture project in a temporary folder, to vary.
inline void copy_fixture_project(const testkit::TempDir& dir) {
  // The target folder already exists, and files of the same name in it are replaced.
  std::filesystem::copy(
      fixture_project(), dir.path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace savetest
