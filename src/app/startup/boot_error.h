#pragma once
// Start-up failures that end the program (boot errors): one log line
// "[boot] <code>: <message>", and for players, who have no terminal, a
// Japanese and English message box carrying a stable error code. Tool runs
// and TAVRIC_NO_BOOT_DIALOG switch the box off.
#include <string>

namespace game {

// The process-wide boot state: off and untitled until gate_boot_dialog runs.
struct BootState {
  bool dialog_enabled = false;
  std::string title;
};
BootState& boot_state();

// Decides whether boot errors may show the box (on, unless the environment
// or a tool option says otherwise) and titles it after argument 0.
void gate_boot_dialog(int argc, char** argv);

// The box title from argument 0: the name after the last '/' or '\', without
// a lower-case ".exe" when more than that remains; "Error" when empty.
std::string boot_title_from_program(const char* argv0);

// Replaces the title unless `title` is empty (the game's name, once read).
void set_boot_dialog_title(const std::string& title);

// Logs the boot line at error priority and, when enabled, shows the box and
// waits for it. The caller ends the start-up (status 1).
void report_boot_error(const char* code, const std::string& message);

// The box body for a code: Japanese part, blank line, English part, blank
// line, "(エラーコード / Error code: <code>)".
std::string boot_error_text(const std::string& code);

// The log messages of the codes main raises itself.
inline constexpr const char* kInstallPathTooLongMessage = "the exe's native path is too long for the GPU driver";
// Names what this build offers (--project, the example, the pak tool): there
// is no .env.example to copy and no web shell here.
inline constexpr const char* kProjectRootMissingMessage =
    "no project root configured. Pass <project-root> as the first argument (or --project <dir>), or set "
    "TAVRIC_PROJECT (examples/hello is one: tavric --project examples/hello). Exported builds need game.pak next "
    "to the binary (python3 tools/game_pak.py --project <dir> --out game.pak writes it).";
inline constexpr const char* kProjectFeaturesUnavailableMessage =
    "project.json requires engine features this build lacks (diagnostics above)";

}  // namespace game
