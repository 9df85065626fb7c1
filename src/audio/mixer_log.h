#pragma once
// The mixer's own notices (device and graph events) reach the platform log
// as "AudioServer: miniaudio: " lines: main thread only, never the mixing
// thread.
namespace game {

enum class MixerLogLevel { Debug, Info, Warning, Error };

// Copies the message into a 512-byte buffer (cut at 511 characters), strips
// trailing CR/LF, and logs it at the matching priority; debug notices and
// null messages are dropped.
void route_mixer_log(MixerLogLevel level, const char* message);

}  // namespace game
