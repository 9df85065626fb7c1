/*
 * Reports start-up failures in the log and, when allowed, in a message box. gate_boot_dialog fills
 * the shared BootState from the environment and the arguments, set_boot_dialog_title may then
 * replace the title, and report_boot_error reads both. The gate has to come first: until it runs
 * the box is off, and a later run would overwrite a title already set. The box text is looked up
 * by error code, with a general text for codes outside the table.
 */
#include "app/startup/boot_error.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/log.h"
#include "platform/message_box.h"

namespace game {
namespace {

// Options of tool and agent runs: a person at a terminal or a program is
// watching, so a modal box would only block the run.
constexpr std::array<std::string_view, 12> kToolPrefixes = {
    "--headless", "--validate",    "--hidden-window", "--save-check-fixtures", "--dump-",  "--features",
    "--render-caps", "--agent-port", "--studio-link", "--editor",              "--bake-navmesh", "--bake-gi"};

struct DialogText {
  const char* code;
  std::string japanese;
  std::string english;
};

const std::string kReextractJa =
    "ZIP ファイルをもう一度すべて展開してから、展開したフォルダ内のアプリを起動してください。";
const std::string kReextractEn = "Extract the whole ZIP file again, then start the game from the extracted folder.";
const std::string kGpuApi = "DirectX 12";

// Built on the first call, when the strings above that it joins already exist, provided that no
// other static initialiser calls in before them.
const std::array<DialogText, 4>& dialog_texts() {
  static const std::array<DialogText, 4> texts{{
      {"gpu_unsupported",
       "お使いのパソコンのグラフィックス機能 (GPU) では、このゲームを起動できませんでした。\nこのゲームには " + kGpuApi +
           " に対応した GPU が必要です。\nグラフィックスドライバーを最新版に更新すると起動できる場合があります。",
       "This PC's graphics device (GPU) could not start the game. It needs a " + kGpuApi +
           " capable GPU; updating the graphics driver may help."},
      {"display_init_failed",
       "ゲームの画面を作成できませんでした。\nパソコンを再起動するか、グラフィックスドライバーを最新版に更新してからお試しください。",
       "The game window could not be created. Restart the PC or update the graphics driver, then try again."},
      {"project_root_missing", "ゲームデータ (game.pak) が見つかりません。\n" + kReextractJa,
       "The game data (game.pak) was not found. " + kReextractEn},
      {"install_path_too_long",
       "ゲームのフォルダの場所 (パス) が長すぎるため、起動を止めました。\nこのまま起動すると、一部の NVIDIA "
       "のグラフィックスドライバーで、パソコンが再起動してしまうことがあります。\nゲームのフォルダを「C:\\Games」"
       "のような短い名前の場所へ移してから、もう一度起動してください。",
       "The game stopped because its folder path is too long: with some NVIDIA graphics drivers, starting from here "
       "can restart the PC. Move the game folder to a short location such as C:\\Games, then start it again."},
  }};
  return texts;
}

// Unset, empty and "0" leave the box on; every other value turns it off, even "false".
bool dialog_disabled_by_environment() {
  const char* v = std::getenv("TAVRIC_NO_BOOT_DIALOG");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

BootState& boot_state() {
  static BootState state;
  return state;
}

std::string boot_title_from_program(const char* argv0) {
  std::string title = argv0 != nullptr ? argv0 : "";
  const size_t slash = title.find_last_of("/\\");
  if (slash != std::string::npos) title.erase(0, slash + 1);
  // The length test keeps a bare ".exe" as the title and stops `size() - 4` from wrapping on
  // shorter names.
  if (title.size() > 4 && title.compare(title.size() - 4, 4, ".exe") == 0) title.resize(title.size() - 4);
  return title.empty() ? std::string("Error") : title;
}

void gate_boot_dialog(int argc, char** argv) {
  BootState& state = boot_state();
  state.dialog_enabled = !dialog_disabled_by_environment();
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    for (std::string_view prefix : kToolPrefixes) {
      // Matches by prefix, so "--dump-" covers each dump option and "--validate" also covers
      // --validate-ui. An argument shorter than the prefix gives a shorter piece and does not
      // match. Once off, the box stays off for the rest of the loop.
      if (arg.substr(0, prefix.size()) == prefix) state.dialog_enabled = false;
    }
  }
  state.title = boot_title_from_program(argc > 0 ? argv[0] : nullptr);
}

void set_boot_dialog_title(const std::string& title) {
  if (!title.empty()) boot_state().title = title;
}

std::string boot_error_text(const std::string& code) {
  std::string japanese =
      "ゲームを起動できませんでした。ゲームデータが壊れている可能性があります。\n" + kReextractJa;
  std::string english = "The game failed to start; its data may be damaged. " + kReextractEn;
  // A code outside the table keeps the general text, and the code itself is still shown on the
  // last line.
  for (const DialogText& t : dialog_texts()) {
    if (code == t.code) {
      japanese = t.japanese;
      english = t.english;
    }
  }
  return japanese + "\n\n" + english + "\n\n(エラーコード / Error code: " + code + ")";
}

void report_boot_error(const char* code, const std::string& message) {
  // Logged before the box, which waits for the player, so the line exists however long the box
  // stays open.
  platform::log_error("[boot] %s: %s", code, message.c_str());
  const BootState& state = boot_state();
  if (state.dialog_enabled) {
    // When no box can be shown (no display), the log line is the report.
    platform::show_error_message_box(state.title, boot_error_text(code));
  }
}

}  // namespace game
