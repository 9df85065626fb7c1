#pragma once
// A throw-away project for resolver tests: <tmp>/project (the project root),
// <tmp>/over (an override folder) and helpers to write files and packs. The
// environment's override variable is cleared before and after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "assets/test_pack_writer.h"
#include "testkit/temp_dir.h"

namespace testkit {

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(game::kAssetOverrideEnv);
    root_ = std::filesystem::canonical(dir_.path());
    std::filesystem::create_directories(root_ / "project");
    std::filesystem::create_directories(root_ / "over");
    game::set_project_roots({.project = project(), .base = ""});
  }
  void TearDown() override { unsetenv(game::kAssetOverrideEnv); }

  // Folders in root form (forward slashes, trailing slash).
  std::string project() const { return (root_ / "project").string() + "/"; }
  std::string over() const { return (root_ / "over").string() + "/"; }
  std::string pak(const std::string& name = "game.pak") const { return (root_ / "project" / name).string(); }

  std::string write(const std::string& relative, const std::string& content) const {
    std::filesystem::path full = root_ / relative;
    write_bytes(full, content);
    return full.string();
  }
  void write_pak(const std::string& path, const std::vector<PakItem>& items, const PakOptions& options = {}) const {
    testkit::write_pak(path, items, options);
  }
  // Override folder, then the packs, then the project folder.
  void use_roots(const std::vector<std::string>& paks) const {
    game::AssetResolver::instance().set_roots({over()}, paks, {project()});
  }

  TempDir dir_;
  std::filesystem::path root_;
};

}  // namespace testkit
