#pragma once
// FFmpeg error codes as the session's messages show them: "0x%08X - " and
// FFmpeg's own text (the dash part left out when FFmpeg has none).
#include <string>

namespace game {

std::string ffmpeg_error_text(int code);

// Routes FFmpeg's own error messages to the log as "[video] " lines. Once per
// process; later calls do nothing.
void install_ffmpeg_log_route();

}  // namespace game
