/*
 * Turns FFmpeg error codes into text and forwards FFmpeg's own error lines to the log.
 */
#include "video/session/ffmpeg_error_text.h"

#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "platform/log.h"

namespace game {

// The code is printed as unsigned, so -1 reads 0xFFFFFFFF.
std::string ffmpeg_error_text(int code) {
  char head[16];
  std::snprintf(head, sizeof(head), "0x%08X", static_cast<unsigned>(code));
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, text, sizeof(text)) < 0 || text[0] == '\0') return head;
  return std::string(head) + " - " + text;
}

namespace {

void route_ffmpeg_log(void* avcl, int level, const char* fmt, va_list args) {
  // Lower levels are more severe; warnings and chatter stop here.
  if (level > AV_LOG_ERROR) return;
  char line[512];
  int print_prefix = 1;
  av_log_format_line2(avcl, level, fmt, args, line, sizeof(line), &print_prefix);
  // Trailing line ends and spaces are cut, and a line left empty is not logged.
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) line[--n] = '\0';
  if (n == 0) return;
  platform::log_info("[video] %s", line);
}

}  // namespace

void install_ffmpeg_log_route() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&route_ffmpeg_log); });
}

}  // namespace game
