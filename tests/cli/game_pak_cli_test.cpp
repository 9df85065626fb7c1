// tools/game_pak.py: the example packed into one game.pak that the pack
// reader takes entry by entry and the engine runs with no project folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "assets/pack_reader.h"
#include "assets/sha256.h"
#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScript = fs::path(TAVRIC_SOURCE_DIR) / "tools/game_pak.py";

std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

testkit::ProcessResult pack(const fs::path& project, const fs::path& out) {
  return testkit::run_process("/usr/bin/python3", {kScript.string(), "--project", project.string(), "--out",
                                                   out.string(), "--engine-shaders",
                                                   (fs::path(TAVRIC_BINARY_DIR) / "shaders").string()});
}

// Every project file and every baseline shader is an entry whose bytes and
// digest are the file's; packing again gives the same bytes.
TEST(GamePak, ThePackHoldsTheProjectAndTheShaders) {
  cli::ProjectCopy project(cli::example("hello"));
  testkit::TempDir out;
  const auto r = pack(project.root(), out.path() / "game.pak");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  game::GamePak pak;
  ASSERT_TRUE(pak.open((out.path() / "game.pak").string())) << pak.error();
  const std::vector<std::string> paths = pak.list_paths();
  const std::set<std::string> listed(paths.begin(), paths.end());
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(project.root())) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), project.root()).generic_string();
    ++files;
    ASSERT_TRUE(listed.count(rel)) << rel;
    std::vector<uint8_t> entry;
    ASSERT_TRUE(pak.read_entry(rel, entry)) << rel;
    EXPECT_EQ(entry, bytes_of(e.path())) << rel;
    game::Sha256 sha;
    game::sha256_init(sha);
    sha256_update(sha, entry.data(), entry.size());
    EXPECT_EQ(pak.find_entry(rel)->sha256, game::sha256_final(sha)) << rel;
  }
  EXPECT_GT(files, 50u);
  for (const char* shader : {"shaders/bloom_down.frag.spv", "shaders/mesh3d_pbr.frag.spv", "shaders/mesh3d_pbr.frag.samplers"}) {
    EXPECT_TRUE(listed.count(shader)) << shader;
  }
  ASSERT_EQ(pack(project.root(), out.path() / "again.pak").exit_code, 0);
  EXPECT_EQ(bytes_of(out.path() / "game.pak"), bytes_of(out.path() / "again.pak"));
}

// BASELINE_SHADER_STEMS is every shader the engine's build compiles: a new
// engine shader cannot be left out of shipped packs.
TEST(GamePak, BaselineShaderStemsAreTheBuildsShaders) {
  std::ifstream in(kScript);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t start = text.find("BASELINE_SHADER_STEMS = (");
  ASSERT_NE(start, std::string::npos);
  const std::string list = text.substr(start, text.find(')', start) - start);
  std::set<std::string> stems;
  const std::regex quoted("'([^']+)'");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it) {
    stems.insert((*it)[1]);
  }
  std::set<std::string> built;
  for (const auto& e : fs::directory_iterator(fs::path(TAVRIC_BINARY_DIR) / "shaders")) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".spv") == 0) built.insert(name.substr(0, name.size() - 4));
  }
  EXPECT_GT(built.size(), 50u);
  EXPECT_EQ(stems, built);
}

// The pack alone is the project: the example runs from it headless and its
// scripts go as far as they do from the folder.
TEST(GamePak, TheExampleRunsFromThePack) {
  cli::ProjectCopy project(cli::example("hello"));
  testkit::TempDir shipped;
  ASSERT_EQ(pack(project.root(), shipped.path() / "game.pak").exit_code, 0);
  ASSERT_EQ(std::distance(fs::directory_iterator(shipped.path()), fs::directory_iterator()), 1);
  testkit::ProcessOptions options;
  options.signal_after = "hello: crate resting";
  options.timeout_seconds = 120;
  const auto r = cli::run({"--project", shipped.path().string(), "--headless"}, options);
  EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] hello: crate resting\t142")) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] hello: ready\tHero\tOrbiter")) << r.err;
  for (const nlohmann::json& line : cli::json_lines(r.err_lines())) {
    EXPECT_EQ(line.value("severity", ""), "warning") << line;
  }
  EXPECT_EQ(r.err.find("cannot open"), std::string::npos) << r.err;

  const auto bad = testkit::run_process("/usr/bin/python3", {kScript.string(), "--project", shipped.path().string(),
                                                             "--out", (shipped.path() / "x.pak").string()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("pak.project.missing"), std::string::npos) << bad.err;
}

}  // namespace
