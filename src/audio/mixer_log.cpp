/*
 * Turns one mixer notice into one platform log line, working on a stack copy so the caller's text
 * stays unmodified.
 */
#include "audio/mixer_log.h"

#include <cstring>

#include "platform/log.h"

namespace game {

void route_mixer_log(MixerLogLevel level, const char* message) {
  if (message == nullptr || level == MixerLogLevel::Debug) return;
  char buffer[512];
  std::strncpy(buffer, message, sizeof(buffer) - 1);
  // strncpy writes no terminator once the message has 511 or more characters; without this the
  // strlen below would run past the buffer.
  buffer[sizeof(buffer) - 1] = '\0';
  size_t n = std::strlen(buffer);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = '\0';
  const platform::LogPriority priority = level == MixerLogLevel::Error     ? platform::LogPriority::Error
                                         : level == MixerLogLevel::Warning ? platform::LogPriority::Warning
                                                                           : platform::LogPriority::Info;
  platform::log(platform::LogCategory::Application, priority, "AudioServer: miniaudio: %s", buffer);
}

}  // namespace game
