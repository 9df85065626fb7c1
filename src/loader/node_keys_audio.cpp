/*
 * Copies audio and video keys from a scene node's JSON onto a node that is already built. Each of
 * the three entry points casts the node to the types it handles and returns true without reading a
 * key when the cast fails, so a node of another type passes through unchanged. Most keys are
 * applied only when present, which keeps the node's own value otherwise. Only the audio player
 * path can return false, after logging the reader's diagnostic, and setters that ran before that
 * point stay applied.
 */
#include "loader/node_keys_audio.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio_nodes/audio_player.h"
#include "audio_nodes/audio_player_keys.h"
#include "audio_nodes/interactive_music.h"
#include "core/json_line.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/nodes2d/node_keys_2d.h"
#include "video/video_player_2d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The refusal line: the reader's record with the node's path and name.
bool refuse(const ConfigDiagnostic& d, const KeyTarget& t) {
  // The line is logged here and the result is a constant false, so a caller returns it directly
  // and must not log the same problem again.
  JsonLine line;
  line.str("code", d.code).str("detail", d.message).str("fix", d.fix).str("key", d.key).str("node", t.name).str("path", t.path);
  log_json_error(line);
  return false;
}

// A path from scene data that stays inside the project, else empty (the
// unsafe one reported).
bool safe_scene_path(const Json& d, const char* key, std::string& out) {
  // A missing or non-string value returns false before out is touched. Callers must go by the
  // bool, because out is filled before the path is checked.
  const Json* v = find_member(d, key);
  if (!v || !v->is_string()) return false;
  out = v->get<std::string>();
  return report_unsafe_asset_path(out);
}

// Cut toward zero after clamping to the 32-bit range.
int32_t polyphony_of(const Json& v) {
  // The clamp has to come before the cast, since converting a double outside the int32_t range is
  // undefined. 1e12 becomes 2147483647, 2.9 becomes 2 and -2.9 becomes -2. The value must already
  // be known to be a number.
  const double d = v.get<double>();
  constexpr double lo = static_cast<double>(std::numeric_limits<int32_t>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(std::trunc(std::clamp(d, lo, hi)));
}

template <class Player>
bool apply_player(Player& p, const Json& d, const KeyTarget& t, const char* type_name, bool is_2d) {
  std::string stream;
  // A rejected stream path does not refuse the node: the player keeps the stream it had and the
  // remaining keys are still read.
  if (safe_scene_path(d, "stream", stream)) p.set_stream(stream);
  if (const Json* bus = find_member(d, "bus"); bus && bus->is_string()) p.set_bus(bus->get<std::string>());
  if (find_member(d, "volume")) p.set_volume(read_float_key(d, "volume", 1.0f));
  if (find_member(d, "loop")) p.set_loop(read_bool_key(d, "loop", false));
  if (find_member(d, "autoplay")) p.set_autoplay(read_bool_key(d, "autoplay", false));
  if (find_member(d, "streamed")) p.set_streamed(read_bool_key(d, "streamed", false));
  ConfigDiagnostic diag;
  // The constexpr test keeps the distance and panning fields out of the AudioPlayer instantiation,
  // so that type does not need to have them.
  if constexpr (std::is_same_v<Player, AudioPlayer2D>) {
    if (is_2d && !read_audio_player_2d_json(d, p.max_distance, p.attenuation, p.panning_strength, diag)) {
      return refuse(diag, t);
    }
  }
  if (const Json* poly = find_member(d, "max_polyphony")) {
    // A value that is not a number counts as 1 voice instead of refusing the node. Zero and
    // negative numbers are handed to the setter as they are.
    p.set_max_polyphony(poly->is_number() ? polyphony_of(*poly) : 1);
  }
  // Starts from the player's current scale because the setter below runs whether or not the reader
  // changed it.
  float pitch = p.get_pitch_scale();
  if (!read_audio_pitch_json(d, type_name, pitch, diag)) return refuse(diag, t);
  p.set_pitch_scale(pitch);
  return true;
}

}  // namespace

bool apply_audio_player_keys(Node& node, const Json& d, const KeyTarget& t) {
  if (auto* p2 = dynamic_cast<AudioPlayer2D*>(&node)) return apply_player(*p2, d, t, "AudioPlayer2D", true);
  if (auto* p = dynamic_cast<AudioPlayer*>(&node)) return apply_player(*p, d, t, "AudioPlayer", false);
  return true;
}

bool apply_interactive_music_keys(Node& node, const Json& d, const KeyTarget& t) {
  (void)t;
  auto* music = dynamic_cast<InteractiveMusic*>(&node);
  if (!music) return true;
  if (const Json* bus = find_member(d, "bus"); bus && bus->is_string()) music->set_bus(bus->get<std::string>());
  if (find_member(d, "loop")) {
    // The fallback here is true, unlike the false used for the audio players. apply_loop must
    // follow set_loop so that it works with the new value.
    music->set_loop(read_bool_key(d, "loop", true));
    music->apply_loop();
  }
  if (find_member(d, "autoplay")) music->set_autoplay(read_bool_key(d, "autoplay", false));
  if (find_member(d, "streamed")) music->set_streamed(read_bool_key(d, "streamed", true));
  const Json* stems = find_member(d, "stems");
  if (!stems || !stems->is_array()) return true;
  for (const Json& stem : *stems) {
    if (!stem.is_object()) continue;
    const std::string name = string_member(stem, "name");
    std::string stream = string_member(stem, "stream");
    const float volume = read_float_key(stem, "volume", 1.0f);
    // An incomplete stem is skipped without a message and an unsafe path skips just its own stem,
    // so one bad entry does not cost the others. Stems are added in array order, and repeated
    // names are not filtered here.
    if (name.empty() || stream.empty()) continue;
    if (!report_unsafe_asset_path(stream)) continue;
    music->add_stem(name, stream, volume);
  }
  return true;
}

bool apply_video_player_keys(Node& node, const Json& d, const KeyTarget& t) {
  auto* player = dynamic_cast<VideoPlayer2D*>(&node);
  if (!player) return true;
  // The path is checked when it is opened: one outside the project is never read.
  if (const Json* v = find_member(d, "video"); v && v->is_string()) player->video = v->get<std::string>();
  if (find_member(d, "autoplay")) player->autoplay = read_bool_key(d, "autoplay", false);
  if (find_member(d, "loop")) player->loop = read_bool_key(d, "loop", false);
  if (const Json* bus = find_member(d, "bus"); bus && bus->is_string()) player->bus = bus->get<std::string>();
  if (find_member(d, "volume")) player->set_volume(read_float_key(d, "volume", 1.0f));
  // Not guarded by find_member like the keys around it: each call overwrites modulate, with opaque
  // white as the fallback.
  player->modulate = read_color_key(d, "modulate", {1.0f, 1.0f, 1.0f, 1.0f});
  // Looks at the player's fields and not at the JSON, so it must come after both keys are applied.
  // The node is kept, as a video may still be assigned before playback.
  if (player->video.empty() && player->autoplay) {
    JsonLine line;
    line.str("code", "video.file.missing")
        .str("fix",
             "add a 'video' path (project-root relative mp4, e.g. videos/intro.mp4), or disable autoplay and assign "
             "video before play()")
        .str("node", t.name)
        .str("path", t.path);
    log_json_error(line);
  }
  return true;
}

}  // namespace game
