/*
 * Checks which scene path start-up picks: the command line first, then main_scene in project.json,
 * then scenes/main.json with one logged reason. Each check goes through scene_for, which builds a
 * fresh project folder, points the process-wide asset roots at it and resolves a made-up command
 * line. Because those roots are shared by the whole process, cases must run one after another.
 */
#include "app/startup/startup_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace {

struct Args {
  explicit Args(std::vector<std::string> a) : storage(std::move(a)) {
    // Insert the program name before taking pointers: growing the vector can move the strings and
    // leave earlier pointers dangling. {"--scene"} gives argc 2 and three pointers, the last null.
    storage.insert(storage.begin(), "tavric");
    for (std::string& s : storage) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> storage;
  std::vector<char*> ptrs;
};

// A project folder made the process's project root.
struct Project {
  testkit::TempDir dir;
  explicit Project(const std::string* project_json) {
    if (project_json != nullptr) dir.write("project.json", *project_json);
    unsetenv("GAME_ENGINE_ASSET_OVERRIDE_DIR");
    game::set_project_roots(game::ProjectRootChoice{dir.path().string(), std::string()});
    game::AssetResolver::instance().configure_default_roots();
  }
};

std::string scene_for(const std::string* project_json, const std::vector<std::string>& args,
                      std::vector<std::string>* messages = nullptr) {
  // The project is set up before the capture starts, so anything logged during root setup stays
  // out of the messages compared below.
  Project p(project_json);
  testkit::LogCapture log;
  Args a(args);
  std::string scene = game::resolve_startup_scene(a.argc(), a.argv());
  if (messages) *messages = log.messages();
  return scene;
}

TEST(StartupScene, CommandLineWins) {
  const std::string json = R"({"main_scene":"scenes/title.json"})";
  EXPECT_EQ(scene_for(&json, {"--scene", "scenes/other.json"}), "scenes/other.json");
  // No such file is written to the project folder, so this also shows the path is returned without
  // an existence check.
  EXPECT_EQ(scene_for(&json, {"--scene=missing/not_checked.json"}), "missing/not_checked.json");
  // "--scene" as the last argument yields nothing: project.json decides.
  EXPECT_EQ(scene_for(&json, {"--scene"}), "scenes/title.json");
}

TEST(StartupScene, FallsBackWithAReason) {
  struct Case {
    const char* json;  // null: no project.json
    std::string message;
  };
  const std::vector<Case> cases = {
      {nullptr, "project.json not found; using scenes/main.json"},
      {R"({"main_scene":""})", "project.json missing string main_scene; using scenes/main.json"},
      {R"({"main_scene":3})", "project.json missing string main_scene; using scenes/main.json"},
      {R"([])", "project.json missing string main_scene; using scenes/main.json"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    const std::string text = c.json ? c.json : "";
    EXPECT_EQ(scene_for(c.json ? &text : nullptr, {}, &messages), "scenes/main.json");
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
  std::vector<std::string> messages;
  const std::string broken = R"({"main_scene":)";
  EXPECT_EQ(scene_for(&broken, {}, &messages), "scenes/main.json");
  ASSERT_EQ(messages.size(), 1u);
  // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
  // parser's own wording open.
  EXPECT_EQ(messages[0].rfind("project.json parse failed: ", 0), 0u);
  EXPECT_NE(messages[0].find("; using scenes/main.json"), std::string::npos);
}

}  // namespace
