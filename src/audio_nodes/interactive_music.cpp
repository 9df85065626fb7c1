/*
 * Plays several music stems as one piece, each on its own voice, and fades their volumes
 * separately. Voices are created by the first play() through ensure_stems() and then kept, so
 * later plays rewind them. Changing the bus or streaming mode, or adding a stem while voices
 * exist, releases them all, and the next play() creates the set again. process() moves the fades
 * forward and has to run each frame for them to progress.
 */
#include "audio_nodes/interactive_music.h"

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "audio/mix_graph.h"
#include "audio_nodes/sound_load_report.h"
#include "platform/log.h"
#include "scene/scene_tree.h"

namespace game {

namespace {

AudioServer* running_server() {
  AudioServer* s = active_audio_server;
  return s != nullptr && s->initialized() ? s : nullptr;
}

// Leaves `volume` where the fade had brought it; it jumps neither to the target nor back to the
// start.
void end_fade(MusicStem& stem) { stem.fading = false; }

}  // namespace

InteractiveMusic::~InteractiveMusic() { release_stems(); }

void InteractiveMusic::ready() {
  if (autoplay_) play();
}

// The pointer leads into stems_, so it must not be kept across add_stem(), whose push_back can
// move the elements.
MusicStem* InteractiveMusic::find_stem(const std::string& name) {
  for (MusicStem& s : stems_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Returns -1 for an unknown name. During a fade this is the current value, because process()
// writes each step into `volume`.
float InteractiveMusic::stem_volume(const std::string& name) const {
  for (const MusicStem& s : stems_) {
    if (s.name == name) return s.volume;
  }
  return -1.0f;
}

void InteractiveMusic::add_stem(const std::string& name, const std::string& stream, float volume) {
  if (find_stem(name) != nullptr) {
    platform::log_info("InteractiveMusic[%s]: duplicate stem name '%s' (skipped)", this->name().c_str(), name.c_str());
    return;
  }
  bool had_voices = false;
  for (const MusicStem& s : stems_) had_voices = had_voices || static_cast<bool>(s.sound);
  MusicStem stem;
  stem.name = name;
  stem.stream = stream;
  stem.volume = volume;
  stems_.push_back(std::move(stem));
  // A stem added to a set that already has voices would have none until the next play(). Dropping
  // them all stops the music and makes that play() create and compare the full set.
  if (had_voices) release_stems();
}

void InteractiveMusic::set_bus(const std::string& bus) {
  bus_ = bus;
  release_stems();
}

void InteractiveMusic::set_streamed(bool streamed) {
  if (streamed == streamed_) return;
  streamed_ = streamed;
  release_stems();
}

void InteractiveMusic::apply_loop() {
  AudioServer* server = running_server();
  if (server == nullptr) return;
  for (const MusicStem& s : stems_) {
    if (s.sound) server->mix_graph()->set_voice_looping(s.sound, loop_);
  }
}

void InteractiveMusic::release_stems() {
  AudioServer* server = active_audio_server;
  for (MusicStem& s : stems_) {
    if (s.sound && server != nullptr) server->destroy_sound(s.sound);
    // The handle is cleared even without a server, so ensure_stems() later sees a stem that needs
    // a new voice.
    s.sound = {};
    end_fade(s);
  }
  formats_checked_ = false;
}

// Gives a voice to each stem that lacks one and reports whether at least one stem has a voice. A
// stem that fails to load is logged and skipped, so the others still play, and it is tried again
// at the next call.
bool InteractiveMusic::ensure_stems() {
  AudioServer* server = running_server();
  if (stems_.empty() || server == nullptr) return false;
  bool any = false;
  for (MusicStem& s : stems_) {
    if (s.sound) {
      any = true;
      continue;
    }
    if (s.stream.empty()) {
      platform::log_info("InteractiveMusic[%s]: stem '%s' has empty stream", name().c_str(), s.name.c_str());
      continue;
    }
    // Absolute or climbing paths are never read: the file is not found.
    if (!is_project_relative_path(s.stream)) {
      platform::log_info("AudioServer: create_sound: asset not found in override/pak/loose sources: %s",
                         s.stream.c_str());
      report_sound_load_failure(name(), s.stream);
      continue;
    }
    s.sound = server->create_sound(resolve_project_path(s.stream), loop_, s.volume, bus_, streamed_);
    if (!s.sound) report_sound_load_failure(name(), s.stream);
    any = any || static_cast<bool>(s.sound);
  }
  if (!any || formats_checked_) return any;
  check_formats();
  return true;
}

// Compares each stem that has a voice with the first such stem and only logs differences; playback
// goes on. It uses the server without a null check, so it may be called only where one is known to
// run, as in ensure_stems(). Two stems of unknown length both count as 0 and so match.
void InteractiveMusic::check_formats() {
  MixGraph& graph = *running_server()->mix_graph();
  const MusicStem* reference = nullptr;
  MixFormat ref_format;
  uint64_t ref_length = 0;
  bool differed = false;
  for (const MusicStem& s : stems_) {
    if (!s.sound) continue;
    const MixFormat format = graph.voice_format(s.sound).value_or(MixFormat{});
    const uint64_t length = graph.voice_length(s.sound).value_or(0);
    if (reference == nullptr) {
      reference = &s;
      ref_format = format;
      ref_length = length;
      continue;
    }
    if (format.sample_rate == ref_format.sample_rate && format.channels == ref_format.channels &&
        length == ref_length) {
      continue;
    }
    differed = true;
    platform::log_info("InteractiveMusic[%s]: stem '%s' (sr=%u ch=%u len=%llu) differs from '%s' (sr=%u ch=%u len=%llu)",
                       name().c_str(), s.name.c_str(), format.sample_rate, format.channels,
                       static_cast<unsigned long long>(length), reference->name.c_str(), ref_format.sample_rate,
                       ref_format.channels, static_cast<unsigned long long>(ref_length));
  }
  if (differed) {
    platform::log_info("InteractiveMusic[%s]: stem format mismatch \xE2\x80\x94 sync may drift", name().c_str());
  }
  formats_checked_ = true;
}

void InteractiveMusic::play() {
  if (!ensure_stems()) return;
  AudioServer* server = running_server();
  if (server == nullptr) return;
  MixGraph& graph = *server->mix_graph();
  const uint64_t rate = graph.format().sample_rate;
  // One start frame a twentieth of a second ahead, shared by all stems. At 48000 Hz and a clock of
  // 100000 it is 100000 + 2400 = 102400. The lead gives the loop below time to prepare every voice
  // before that frame; starting each at once could set them apart by the time the loop takes.
  const uint64_t start = graph.frame_clock() + rate / 20;
  for (MusicStem& s : stems_) {
    if (!s.sound) continue;
    // Looping first: a streamed stem refills from the rewind by it.
    graph.set_voice_looping(s.sound, loop_);
    graph.seek_voice(s.sound, 0);
    graph.set_voice_start_time(s.sound, start);
    graph.set_voice_volume(s.sound, s.volume);
    // A fade still running would go on changing the volume after the restart, so it ends here and
    // the stem plays at the level it had reached.
    end_fade(s);
    server->start_sound(s.sound);
    if (!server->sound_is_playing(s.sound)) {
      platform::log_info("InteractiveMusic[%s]: ma_sound_start failed for stem '%s'", name().c_str(), s.name.c_str());
    }
  }
}

void InteractiveMusic::stop() {
  AudioServer* server = running_server();
  for (MusicStem& s : stems_) {
    if (s.sound && server != nullptr) server->stop_sound(s.sound);
    end_fade(s);
  }
}

bool InteractiveMusic::is_playing() const {
  AudioServer* server = running_server();
  if (server == nullptr) return false;
  for (const MusicStem& s : stems_) {
    if (s.sound && server->sound_is_playing(s.sound)) return true;
  }
  return false;
}

void InteractiveMusic::set_stem_volume(const std::string& stem_name, float volume) {
  MusicStem* s = find_stem(stem_name);
  if (s == nullptr) {
    platform::log_info("InteractiveMusic[%s]: set_stem_volume: unknown stem '%s'", name().c_str(), stem_name.c_str());
    return;
  }
  s->volume = volume;
  // Without this, the next process() would overwrite the new volume with the next step of the old
  // fade.
  end_fade(*s);
  if (AudioServer* server = running_server(); server != nullptr && s->sound) {
    server->mix_graph()->set_voice_volume(s->sound, volume);
  }
}

void InteractiveMusic::fade_stem(const std::string& stem_name, float target, float seconds) {
  MusicStem* s = find_stem(stem_name);
  if (s == nullptr) {
    platform::log_info("InteractiveMusic[%s]: fade_stem: unknown stem '%s'", name().c_str(), stem_name.c_str());
    return;
  }
  // Written as a negated test so that NaN is caught along with zero and negative times. The change
  // is then immediate.
  if (!(seconds > 0.0f)) {
    set_stem_volume(stem_name, target);
    return;
  }
  // Starting from the current volume lets a new fade replace a running one without a jump. One
  // second into a 0 to 1 fade over 4 seconds the volume is 0.25, and a new fade to 0 starts there.
  s->fade_from = s->volume;
  s->fade_to = target;
  s->fade_duration = seconds;
  s->fade_elapsed = 0.0f;
  s->fading = true;
}

void InteractiveMusic::process(float dt) {
  // Inside a tree the passed `dt` is replaced by the unscaled frame time, so fades keep to real
  // seconds when game time is slowed or paused.
  if (SceneTree* t = tree()) dt = t->unscaled_frame_time();
  if (!(dt > 0.0f)) return;
  AudioServer* server = running_server();
  for (MusicStem& s : stems_) {
    // A fade on a stem without a voice does not advance.
    if (!s.fading || !s.sound) continue;
    s.fade_elapsed += dt;
    const float ratio = s.fade_duration > 0.0f ? s.fade_elapsed / s.fade_duration : 1.0f;
    // Capped at 1 so that a long frame cannot overshoot: 0.5 seconds into a 0.4 second fade gives
    // a ratio of 1.25, which ends at the target.
    const float t = ratio < 1.0f ? ratio : 1.0f;
    s.volume = s.fade_from + (s.fade_to - s.fade_from) * t;
    if (server != nullptr) server->mix_graph()->set_voice_volume(s.sound, s.volume);
    if (t >= 1.0f) s.fading = false;
  }
}

}  // namespace game
