#pragma once
// The display and application sections of project.json. The lenient phase
// (display_config_from_text) never fails: each problem is a warning and the
// setting keeps its default. The strict phase check (check_subpixel_scroll)
// appends diagnostics and makes the start-up stop.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/app_config.h"
#include "core/config_diagnostic.h"

namespace game {

// The lenient reading of the project file's text. `text` null means the file
// could not be read: the defaults come back (with `default_title` and
// `hidden`) without a message. Any JSON error, a wrong-typed value included,
// ends the reading with "display config parse failed: <error> (defaults
// applied)" and keeps what was read before it. `path` names the file in
// messages. The program entry's read_display_config wraps this with the read.
AppConfig display_config_from_text(const std::string* text, const std::string& path,
                                   std::string_view default_title, bool hidden);

// The `application` section into `config`; warnings for wrong values. May
// throw nlohmann's exceptions only through display_config_from_text's guard
// (it raises none itself).
void read_application_config(const nlohmann::json& root, const std::string& path, AppConfig& config);

// Strict check of display.window.stretch.subpixel_scroll: its type, and that
// true is used only with stretch mode "viewport". True when nothing was appended.
bool check_subpixel_scroll(const nlohmann::json& root, ConfigDiagnostics& diagnostics);

}  // namespace game
