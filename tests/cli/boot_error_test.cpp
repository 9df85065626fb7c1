/*
 * Checks what a player and the log get when start-up fails: whether a dialog box may open, its
 * title, its text and the line that is logged. gate_boot_dialog reads the command line and
 * TAVRIC_NO_BOOT_DIALOG and stores its result in the state that boot_state() returns, so a test
 * sets the variable first, then calls the gate, then looks at the state. That state and the
 * environment are shared by the whole process. The title and report tests set the variable to 1,
 * which turns the box off.
 */
#include "app/startup/boot_error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/log_capture.h"

namespace {

// Gives a list of strings the shape of main's arguments. The pointers lead into storage, so
// storage must not change after construction.
struct Args {
  explicit Args(std::vector<std::string> a) : storage(std::move(a)) {
    // Taken by reference, since a pointer into a loop copy would dangle after each step.
    for (std::string& s : storage) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  // Counts storage, not ptrs, which holds one more entry for the closing null.
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> storage;
  std::vector<char*> ptrs;
};

// A null env means the variable is unset, which differs from setting it to an empty string. The
// variable keeps its value after the return.
bool dialog_for(const std::vector<std::string>& args, const char* env) {
  if (env == nullptr) {
    unsetenv("TAVRIC_NO_BOOT_DIALOG");
  } else {
    setenv("TAVRIC_NO_BOOT_DIALOG", env, 1);
  }
  Args a(args);
  game::gate_boot_dialog(a.argc(), a.argv());
  return game::boot_state().dialog_enabled;
}

TEST(BootError, DialogGate) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    bool enabled;
  };
  // No row combines a variable with a switch, so each row shows the effect of one of them. The
  // value counts as a whole: "0" keeps the box, "00" does not.
  const std::vector<Case> cases = {
      {{"tavric"}, nullptr, true},
      {{"tavric"}, "0", true},   // the single character 0 keeps the box
      {{"tavric"}, "", true},
      {{"tavric"}, "00", false},
      {{"tavric"}, "1", false},
      {{"tavric", "proj", "--validate"}, nullptr, false},
      {{"tavric", "--validate-ui"}, nullptr, false},  // prefixes match
      {{"tavric", "--dump-ui-vocab"}, nullptr, false},
      {{"tavric", "--agent-port=9"}, nullptr, false},
      {{"tavric", "--bake-gi"}, nullptr, false},
      {{"tavric", "--headles"}, nullptr, true},      // a shorter text is not the prefix
      {{"tavric", "--scene", "x"}, nullptr, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialog_for(c.args, c.env), c.enabled) << (c.args.size() > 1 ? c.args[1] : "") << " env "
                                                    << (c.env ? c.env : "unset");
  }
  // Leaves the variable unset for whatever runs next in this process.
  unsetenv("TAVRIC_NO_BOOT_DIALOG");
}

TEST(BootError, TitleFromProgramName) {
  struct Case {
    const char* argv0;
    std::string title;
  };
  // Both kinds of slash end a folder. One lowercase ".exe" is cut, so "a.exe.exe" gives "a.exe",
  // but not when nothing would remain. An empty or null name becomes "Error".
  const std::vector<Case> cases = {
      {"/opt/game/MyGame", "MyGame"}, {"C:\\Games\\Quest.exe", "Quest"}, {"Quest.EXE", "Quest.EXE"},
      {".exe", ".exe"},                {"dir/", "Error"},                  {"", "Error"},
      {nullptr, "Error"},              {"a.exe.exe", "a.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(game::boot_title_from_program(c.argv0), c.title);
}

TEST(BootError, TitleIsReplacedOnlyByANonEmptyName) {
  Args a({"/bin/tavric"});
  setenv("TAVRIC_NO_BOOT_DIALOG", "1", 1);
  // The gate also sets the title from the program name, replacing whatever an earlier test left
  // there.
  game::gate_boot_dialog(a.argc(), a.argv());
  EXPECT_EQ(game::boot_state().title, "tavric");
  game::set_boot_dialog_title("");
  EXPECT_EQ(game::boot_state().title, "tavric");
  game::set_boot_dialog_title("Hello Quest");
  EXPECT_EQ(game::boot_state().title, "Hello Quest");
}

TEST(BootError, DialogBodies) {
  const std::string gpu = game::boot_error_text("gpu_unsupported");
  EXPECT_EQ(gpu.rfind("お使いのパソコンのグラフィックス機能 (GPU) では、", 0), 0u);
  EXPECT_NE(gpu.find("このゲームには DirectX 12 に対応した GPU が必要です。\n"), std::string::npos);
  EXPECT_NE(gpu.find("\n\nThis PC's graphics device (GPU) could not start the game. It needs a DirectX 12 capable "
                     "GPU; updating the graphics driver may help.\n\n"),
            std::string::npos);
  // The code closes the text after a blank line, below the Japanese and the English parts.
  const std::string tail = "\n\n(エラーコード / Error code: gpu_unsupported)";
  EXPECT_EQ(gpu.substr(gpu.size() - tail.size()), tail);

  const std::string path = game::boot_error_text("install_path_too_long");
  EXPECT_NE(path.find("「C:\\Games」"), std::string::npos);
  EXPECT_NE(path.find("such as C:\\Games, then"), std::string::npos);

  // A code without a row of its own gets the damaged-data text, with its code.
  const std::string scene = game::boot_error_text("scene_load_failed");
  EXPECT_EQ(scene,
            "ゲームを起動できませんでした。ゲームデータが壊れている可能性があります。\nZIP "
            "ファイルをもう一度すべて展開してから、展開したフォルダ内のアプリを起動してください。\n\nThe game failed to "
            "start; its data may be damaged. Extract the whole ZIP file again, then start the game from the "
            "extracted folder.\n\n(エラーコード / Error code: scene_load_failed)");
  EXPECT_EQ(game::boot_error_text("project_root_missing").rfind("ゲームデータ (game.pak) が見つかりません。\nZIP", 0), 0u);
}

TEST(BootError, ReportLogsTheBootLine) {
  setenv("TAVRIC_NO_BOOT_DIALOG", "1", 1);
  Args a({"tavric"});
  game::gate_boot_dialog(a.argc(), a.argv());
  // Starts after the gate, so the single record expected below comes from the report itself.
  testkit::LogCapture log;
  game::report_boot_error("scene_load_failed", "startup scene failed to load: scenes/x.json");
  ASSERT_EQ(log.records().size(), 1u);
  // The same "[boot] code: detail" form is what cli::reached_application expects as the last line
  // of stderr.
  EXPECT_EQ(log.records()[0].message, "[boot] scene_load_failed: startup scene failed to load: scenes/x.json");
  EXPECT_EQ(log.records()[0].priority, game::platform::LogPriority::Error);
  EXPECT_EQ(log.records()[0].category, game::platform::LogCategory::Application);
}

}  // namespace
