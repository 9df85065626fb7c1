// The word commands that fix texts name: `tavric validate`, `tavric navmesh
// bake`, `tavric gi bake` are the options they stand for; `tavric shaders
// build` compiles a project's surface shaders as the renderer loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_helpers.h"
#include "tools/tool_commands.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> expand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::vector<std::string> out;
  if (!game::expand_word_command(static_cast<int>(argv.size()), argv.data(), out)) return {};
  return out;
}

TEST(WordCommands, WordsStandForTheirOptions) {
  using V = std::vector<std::string>;
  EXPECT_EQ(expand({"tavric", "validate", "--project", "p"}), (V{"tavric", "--validate", "--project", "p"}));
  EXPECT_EQ(expand({"tavric", "navmesh", "bake", "--check"}), (V{"tavric", "--bake-navmesh", "--check"}));
  EXPECT_EQ(expand({"tavric", "gi", "bake", "--project", "p", "--scene", "s"}),
            (V{"tavric", "--bake-gi", "--project", "p", "--scene", "s"}));
  EXPECT_EQ(expand({"tavric", "navmesh", "--project", "p"}), V{});  // no such command: a project folder "navmesh"
  EXPECT_EQ(expand({"tavric", "p", "validate"}), V{});
  EXPECT_EQ(expand({"tavric"}), V{});
}

// `tavric validate` prints the same report as --validate; the repo's
// scripts/tavric runs the navmesh bake its fix texts name.
TEST(WordCommands, ValidateAndNavmeshBakeRun) {
  cli::ProjectCopy project(cli::fixture("navmesh_bake"));
  const auto words = cli::run({"validate", "--project", project.root()});
  const auto option = cli::run({"--project", project.root(), "--validate"});
  ASSERT_EQ(words.out_lines().size(), 1u) << words.err;
  EXPECT_EQ(words.out, option.out);
  EXPECT_EQ(words.exit_code, option.exit_code);

  const auto bake = testkit::run_process((fs::path(TAVRIC_SOURCE_DIR) / "scripts/tavric").string(),
                                         {"navmesh", "bake", "--project", project.root(), "--scene", "scenes/level.json"});
  ASSERT_FALSE(bake.out_lines().empty()) << bake.err;
  const json result = json::parse(bake.out_lines().back());
  EXPECT_EQ(result["scene"], "scenes/level.json");
  EXPECT_TRUE(fs::exists(fs::path(project.root()) / "assets/navmesh/floor.navmesh"));
}

// Every surface shader of the project is compiled into the variants and
// binding-count files the renderer reads; a shader glslc refuses is named.
TEST(WordCommands, ShadersBuildCompilesTheProjectsSurfaceShaders) {
  testkit::TempDir project;
  project.write("project.json", R"({"main_scene": "scenes/main.json"})");
  std::ifstream in(fs::path(TAVRIC_SOURCE_DIR) / "tests/renderer/render3d/surface_shaders/tint_lift.frag.hlsl");
  const std::string hooked((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(hooked.find("TAVRIC_VERTEX_HOOK"), std::string::npos);
  project.write("shaders/lifted.frag.hlsl", hooked);
  project.write("shaders/plain.frag.hlsl",
                "#include \"tavric_surface3d.hlsli\"\nvoid surface(SurfaceInput i, inout Surface s) { s.albedo *= 0.5; }\n");
  const auto r = cli::run({"shaders", "build", "--project", project.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(json::parse(r.out)["built"], 11);  // 4 + 3 variants, and 4
  const fs::path out = project.path() / "generated/shaders/spirv";
  for (const char* v : {"frag", "clustered.frag", "motion.frag", "clustered.motion.frag"}) {
    for (const char* name : {"lifted", "plain"}) {
      const std::string stem = (out / (std::string(name) + "." + v)).string();
      EXPECT_GT(fs::file_size(stem + ".spv"), 100u) << stem;
      EXPECT_EQ(testkit::read_file(stem + ".samplers"), "13\n");
      EXPECT_EQ(testkit::read_file(stem + ".ubuffers"), "4\n");
    }
  }
  for (const char* v : {"vertex.vert", "vertex.motion.vert", "vertex.shadow.vert"}) {
    EXPECT_TRUE(fs::exists(out / (std::string("lifted.") + v + ".spv"))) << v;
    EXPECT_EQ(testkit::read_file(out / (std::string("lifted.") + v + ".samplers")), "0\n");
    EXPECT_FALSE(fs::exists(out / (std::string("plain.") + v + ".spv"))) << v;
  }

  project.write("shaders/broken.frag.hlsl", "#include \"tavric_surface3d.hlsli\"\nvoid surface(SurfaceInput i, inout Surface s) { s.albedo = ; }\n");
  const auto bad = cli::run({"shaders", "build", project.path().string()});
  EXPECT_EQ(bad.exit_code, 1);
  const auto lines = cli::lines_with(bad.err_lines(), "shaders.build.failed");
  ASSERT_EQ(lines.size(), 4u) << bad.err;
  EXPECT_NE(lines[0].value("message", "").find("broken.frag.hlsl:2"), std::string::npos) << lines[0];
}

}  // namespace
