// tools/game_pak.py: the example packed into one game.pak that the pack
// reader takes entry by entry and the engine runs with no project folder,
// down to a copy of the executable alone beside the pack.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "assets/asset_materialize.h"
#include "assets/asset_resolver.h"
#include "assets/pack_reader.h"
#include "assets/project_roots.h"
#include "assets/sha256.h"
#include "cli_helpers.h"
#include "testkit/temp_dir.h"
#include "x11_window.h"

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

// A game shipped as the README says: a copy of the executable and the
// game.pak, nothing else. The engine's shaders and the project's own
// postprocess shader come out of the pack, and the window shows what that
// shader paints (magenta over the whole frame).
TEST(GamePak, TheExecutableAloneBesideThePackDrawsWithTheProjectShader) {
  cli::ProjectCopy project(cli::fixture("shipped_shader"));
  const fs::path compiled = fs::path(project.root()) / "generated/shaders/spirv";
  fs::create_directories(compiled);
  for (const char* name : {"paint.frag", "paint.srgb_encoded.frag"}) {
    for (const char* suffix : {".spv", ".samplers", ".ubuffers"}) {
      const std::string file = std::string(name) + suffix;
      fs::copy_file(fs::path(TAVRIC_CLI_TEST_SHADERS) / file, compiled / file);
    }
  }
  testkit::TempDir shipped;
  ASSERT_EQ(pack(project.root(), shipped.path() / "game.pak").exit_code, 0);
  const fs::path exe = shipped.path() / "tavric";
  fs::copy_file(testkit::tavric_executable(), exe);
  fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_EQ(std::distance(fs::directory_iterator(shipped.path()), fs::directory_iterator()), 2);

  testkit::TempDir cwd, saves;
  testkit::ProcessOptions options;
  options.cwd = cwd.path().string();
  options.env = {{"TAVRIC_NO_BOOT_DIALOG", "1"}, {"TAVRIC_SAVE_DIR", saves.path().string()}};
  options.unset_env = {"TAVRIC_PROJECT", "TAVRIC_RENDER_HDR", "TAVRIC_RENDER_HDR_OUTPUT",
                       "GAME_ENGINE_ASSET_OVERRIDE_DIR"};
  options.timeout_seconds = 90;
  const auto expect_clean = [](const testkit::ProcessResult& r) {
    EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] shipped: frame 30")) << r.err;
    EXPECT_EQ(r.err.find("[shader] failed to read"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[boot]"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("metadata for"), std::string::npos) << "the side files came with the blobs: " << r.err;
  };
  {
    testkit::ProcessOptions headless = options;
    headless.signal_after = "shipped: frame 30";
    const auto r = testkit::run_process(exe.string(), {"--headless"}, headless);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    expect_clean(r);
  }

  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::Grab grab;
  bool asked = false;
  options.on_output = [&](int pid, const testkit::ProcessResult& so_far) {
    if (asked || so_far.err.find("shipped: frame 30") == std::string::npos) return;
    asked = true;
    x11_test::Window window(pid);
    if (window.usable()) {
      grab = window.grab_when([](const x11_test::Grab& g) { return g.width == 160 && g.is(80, 45, 255, 0, 255); });
    }
    kill(pid, SIGTERM);
  };
  const auto r = testkit::run_process(exe.string(), {}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  expect_clean(r);
  if (grab.empty()) GTEST_SKIP() << "the window could not be read back (no Composite or window)";
  ASSERT_EQ(grab.width, 160u);
  ASSERT_EQ(grab.height, 90u);
  for (const auto& [x, y] : {std::pair{2u, 2u}, std::pair{80u, 45u}, std::pair{157u, 87u}}) {
    EXPECT_TRUE(grab.is(x, y, 255, 0, 255, 8)) << std::hex << grab.at(x, y) << " at " << std::dec << x << "," << y;
  }
}

// A shipped folder holding only the game.pak of a one-sprite project.
struct ShippedSprite {
  testkit::TempDir project;
  testkit::TempDir shipped;
  std::string pak;
  ShippedSprite() {
    project.write("project.json", R"({"main_scene": "scenes/main.json"})");
    project.write("scenes/main.json",
                  R"({"nodes": [{"type": "Sprite2D", "name": "Ground", "texture": "assets/ground.png"}]})");
    fs::create_directories(project.path() / "assets");
    fs::copy_file(cli::fixture("scene_demo") + "/assets/ground.png", project.path() / "assets/ground.png");
    pak = fs::canonical(shipped.path()).string() + "/game.pak";
    const auto r = pack(project.path(), pak);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  game::PakEntry entry(const std::string& path) const {
    game::GamePak p;
    EXPECT_TRUE(p.open(pak)) << p.error();
    const game::PakEntry* e = p.find_entry(path);
    EXPECT_NE(e, nullptr) << path;
    return e != nullptr ? *e : game::PakEntry{};
  }
  // One byte of the pack file turned into its complement.
  void flip(uint64_t at) const {
    std::fstream f(pak, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(at));
    const char c = static_cast<char>(f.get());
    f.seekp(static_cast<std::streamoff>(at));
    f.put(static_cast<char>(~c));
  }
  // Replaces text of the same length (in the manifest) once.
  void replace(const std::string& from, const std::string& to) const {
    std::vector<uint8_t> bytes = bytes_of(pak);
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.rfind(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(from.size(), to.size());
    text.replace(at, from.size(), to);
    std::ofstream(pak, std::ios::binary | std::ios::trunc) << text;
  }
  // The texture's failure line of a headless run of the shipped folder.
  nlohmann::json texture_failure() const {
    testkit::ProcessOptions options;
    options.signal_after = "SceneLoader: failed to load texture";
    options.signal_delay_ms = 300;  // its JSON line follows
    const auto r = cli::run({"--project", shipped.path().string(), "--headless"}, options);
    for (const char* code : {"texture.file.missing", "texture.decode.failed"}) {
      const auto lines = cli::lines_with(r.err_lines(), code);
      if (!lines.empty()) return lines.front();
    }
    ADD_FAILURE() << r.err;
    return nlohmann::json::object();
  }
};

// One flipped byte inside an entry: the pack still opens (the reader does not
// hash entries), and the failure says that the pack's entry is damaged rather
// than naming a loose file that was never there.
TEST(GamePak, ADamagedTextureEntryIsNamedAsThePacks) {
  ShippedSprite game;
  const game::PakEntry e = game.entry("assets/ground.png");
  game.flip(e.offset + e.size / 2);
  const nlohmann::json line = game.texture_failure();
  EXPECT_EQ(line.value("code", ""), "texture.decode.failed") << line;
  EXPECT_EQ(line.value("file", ""), "assets/ground.png");
  EXPECT_NE(line.value("message", "").find("(its entry in pack '" + game.pak +
                                            "' does not match the pack's digest: the pack is damaged; build it again)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.value("fix", "").find("build game.pak again"), std::string::npos) << line;
}

// A damaged manifest path: the texture is in no source, and the message says
// that the pack was searched.
TEST(GamePak, ATextureMissingFromThePackSaysItWasLookedUpThere) {
  ShippedSprite game;
  game.replace("\"assets/ground.png\"", "\"assets/ground.pnh\"");
  const nlohmann::json line = game.texture_failure();
  EXPECT_EQ(line.value("code", ""), "texture.file.missing") << line;
  EXPECT_NE(line.value("message", "").find("(not in pack '" + game.pak + "', nor in the loose folders)"),
            std::string::npos)
      << line;
}

// Extraction of a packed entry to a real file checks the manifest's digest:
// one flipped byte and the task fails with the mismatch line, no cache file.
TEST(GamePak, ExtractionRefusesAnEntryWithAFlippedByte) {
  ShippedSprite game;
  const game::PakEntry e = game.entry("assets/ground.png");
  testkit::TempDir cache;
  game::set_project_roots({.project = fs::path(game.pak).parent_path().string(), .base = ""});
  game::AssetResolver::instance().set_roots({}, {game.pak}, {});
  auto extract = [&] {
    const game::AssetMaterializeResult r = game::materialize_asset("assets/ground.png", cache.path().string());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.empty()) << r.error;
    auto task = game::AssetMaterializeTask::start(r);
    for (int i = 0; i < 20000 && !task->done.load(std::memory_order_acquire); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(task->done.load(std::memory_order_acquire));
    return std::make_pair(task, r.path);
  };
  game.flip(e.offset + e.size - 1);
  const auto [bad, bad_path] = extract();
  EXPECT_FALSE(bad->ok);
  EXPECT_EQ(bad->error,
            "pack entry hash mismatch (corrupted pak, or the pak was rebuilt during extraction — retry): " + game.pak);
  EXPECT_FALSE(fs::exists(bad_path));
  EXPECT_EQ(std::distance(fs::directory_iterator(cache.path()), fs::directory_iterator()), 0);
  game.flip(e.offset + e.size - 1);  // mended: the same entry extracts
  const auto [good, good_path] = extract();
  EXPECT_TRUE(good->ok) << good->error;
  EXPECT_EQ(bytes_of(good_path), bytes_of(cli::fixture("scene_demo") + "/assets/ground.png"));
  game::AssetResolver::instance().set_roots({}, {}, {});
}

}  // namespace
