/*
 * Builds one JSON line that names the stream and the node and logs it at error priority.
 */
#include "audio_nodes/sound_load_report.h"

#include "core/json_line.h"
#include "platform/log.h"

namespace game {

void report_sound_load_failure(const std::string& node, const std::string& stream) {
  // The line goes through "%s" so a percent sign in a file or node name is not read as a format.
  // The string from build() lives until the full call ends, which keeps c_str() valid.
  platform::log_error("%s", JsonLine()
                                .str("code", "audio.sound.load_failed")
                                .str("file", stream)
                                .str("node", node)
                                .str("message", "the sound could not be opened or decoded")
                                .str("fix", "check that the file exists under the project and is a WAV, FLAC, Ogg "
                                            "Vorbis, Opus or MP3 file, and that its bus is declared")
                                .build()
                                .c_str());
}

}  // namespace game
