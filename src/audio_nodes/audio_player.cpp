/*
 * Plays sounds for scene nodes through a pool of mixer voices that is filled on demand. Settings
 * are stored on the node, and play() creates voices from them. A new stream, bus or streaming mode
 * destroys the pool, so the next play() builds it again, while loop, pitch and the volume of the
 * plain player are pushed into the live voices. The positional players instead send one volume and
 * pan, worked out by the functions of audio_spatial, to the whole pool: from play() and again on
 * each process().
 */
#include "audio_nodes/audio_player.h"

#include <cstring>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "audio/mix_graph.h"
#include "audio_nodes/sound_load_report.h"
#include "platform/log.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/scene_tree.h"

namespace game {

namespace {

// The running server, or null when there is none or it did not start.
AudioServer* running_server() {
  AudioServer* s = active_audio_server;
  return s != nullptr && s->initialized() ? s : nullptr;
}

// Indexed by attenuation model id, so the order must follow the AttenuationModel enum. The two
// name functions below also rely on there being four entries.
constexpr const char* kModelNames[] = {"inverse", "inverse_square", "logarithmic", "disabled"};

}  // namespace

template <class Base>
AudioSourceNode<Base>::AudioSourceNode(std::string name) : Base(std::move(name)) {}

template <class Base>
AudioSourceNode<Base>::~AudioSourceNode() {
  release_voices();
}

template <class Base>
void AudioSourceNode<Base>::ready() {
  if (autoplay_) play();
}

// Tries three ways in turn and returns after the first that applies: restart an idle voice, create
// one while the pool is below max_polyphony_, or rewind a busy one. With a limit of 2, two
// overlapping plays create voices 0 and 1, a third rewinds voice 0 and a fourth voice 1.
template <class Base>
void AudioSourceNode<Base>::play() {
  const char* label = class_label();
  const char* name = this->name().c_str();
  if (stream_.empty()) {
    platform::log_info("%s[%s]: stream is empty", label, name);
    return;
  }
  AudioServer* server = running_server();
  if (server == nullptr) return;
  MixGraph& graph = *server->mix_graph();
  for (AudioSoundId voice : voices_) {
    if (server->sound_is_playing(voice)) continue;
    // The voice may have been stopped halfway, so it is rewound before it starts. Placement also
    // comes first, or a positional voice would begin with the volume and pan of its last
    // placement.
    graph.seek_voice(voice, 0);
    update_spatial();
    server->start_sound(voice);
    if (!server->sound_is_playing(voice)) platform::log_info("%s[%s]: ma_sound_start failed (reuse)", label, name);
    return;
  }
  if (voices_.size() < static_cast<size_t>(max_polyphony_)) {
    // A path that is absolute or climbs out of the project is never read:
    // to the player it is a file the project does not have.
    if (!is_project_relative_path(stream_)) {
      platform::log_info("AudioServer: create_sound: asset not found in override/pak/loose sources: %s",
                         stream_.c_str());
      report_sound_load_failure(this->name(), stream_);
      return;
    }
    const AudioSoundId voice = server->create_sound(resolve_project_path(stream_), loop_, volume_, bus_, streamed_);
    if (!voice) {
      report_sound_load_failure(this->name(), stream_);
      return;
    }
    graph.set_voice_pitch(voice, pitch_scale_);
    // update_spatial() walks voices() and returns early when the list is empty, so the new handle
    // must join the list before it can be placed.
    if (positional()) {
      voices_.push_back(voice);
      update_spatial();
      server->start_sound(voice);
    } else {
      server->start_sound(voice);
      voices_.push_back(voice);
    }
    if (!server->sound_is_playing(voice)) platform::log_info("%s[%s]: ma_sound_start failed (new)", label, name);
    return;
  }
  // Reached only when the pool is full and busy. max_polyphony_ is at least 1, so an empty pool
  // has taken the branch above and the modulo has no zero divisor.
  const AudioSoundId voice = voices_[next_steal_ % voices_.size()];
  graph.seek_voice(voice, 0);
  if (!server->sound_is_playing(voice)) server->start_sound(voice);
  next_steal_ = (next_steal_ + 1) % voices_.size();
  update_spatial();
}

template <class Base>
void AudioSourceNode<Base>::stop() {
  AudioServer* server = running_server();
  if (server == nullptr) return;
  for (AudioSoundId voice : voices_) server->stop_sound(voice);
}

template <class Base>
bool AudioSourceNode<Base>::is_playing() const {
  AudioServer* server = running_server();
  if (server == nullptr) return false;
  for (AudioSoundId voice : voices_) {
    if (server->sound_is_playing(voice)) return true;
  }
  return false;
}

template <class Base>
void AudioSourceNode<Base>::release_voices() {
  if (AudioServer* server = active_audio_server) {
    for (AudioSoundId voice : voices_) server->destroy_sound(voice);
  }
  // The steal cursor is an index into this list, so the two are reset together.
  voices_.clear();
  next_steal_ = 0;
}

template <class Base>
void AudioSourceNode<Base>::set_stream(const std::string& path) {
  stream_ = path;
  release_voices();
}

template <class Base>
void AudioSourceNode<Base>::set_bus(const std::string& bus) {
  bus_ = bus;
  release_voices();
}

template <class Base>
void AudioSourceNode<Base>::set_streamed(bool streamed) {
  // Setting the same value again returns here and leaves playing voices alone; set_stream() and
  // set_bus() release the pool even for an equal value.
  if (streamed == streamed_) return;
  streamed_ = streamed;
  release_voices();
}

template <class Base>
void AudioSourceNode<Base>::set_volume(float volume) {
  volume_ = volume;
  // The positional players fold the volume into their next placement.
  if (positional()) return;
  if (AudioServer* server = running_server()) {
    for (AudioSoundId voice : voices_) server->mix_graph()->set_voice_volume(voice, volume);
  }
}

template <class Base>
void AudioSourceNode<Base>::set_loop(bool loop) {
  loop_ = loop;
  if (AudioServer* server = running_server()) {
    for (AudioSoundId voice : voices_) server->mix_graph()->set_voice_looping(voice, loop);
  }
}

template <class Base>
bool AudioSourceNode<Base>::set_max_polyphony(int32_t count) {
  // Zero and negative counts become 1, which play() needs to get its first voice. Lowering the
  // limit destroys nothing: with 4 voices and a new limit of 2, all 4 stay in use and no fifth is
  // created.
  max_polyphony_ = count <= 0 ? 1 : count;
  return true;
}

template <class Base>
void AudioSourceNode<Base>::set_pitch_scale(float pitch) {
  pitch_scale_ = pitch;
  if (AudioServer* server = running_server()) {
    for (AudioSoundId voice : voices_) server->mix_graph()->set_voice_pitch(voice, pitch);
  }
}

template <class Base>
float AudioSourceNode<Base>::get_voice_pitch() const {
  AudioServer* server = running_server();
  // Without a voice to ask, the answer is the pitch the next new voice will get. Otherwise the
  // first voice speaks for the pool, since set_pitch_scale() gives all of them the same value.
  if (voices_.empty() || server == nullptr) return pitch_scale_;
  return server->mix_graph()->voice_pitch(voices_.front());
}

template <class Base>
void AudioSourceNode<Base>::apply_balance(VoiceBalance b) {
  AudioServer* server = running_server();
  if (server == nullptr) return;
  MixGraph& graph = *server->mix_graph();
  for (AudioSoundId voice : voices_) {
    graph.set_voice_volume(voice, b.volume);
    graph.set_voice_pan(voice, b.pan);
  }
}

// The member bodies live in this source file, so the three bases are instantiated here; the
// header's extern declarations point other files to them. A player on a new base needs a line in
// both places.
template class AudioSourceNode<Node>;
template class AudioSourceNode<Node2D>;
template class AudioSourceNode<Node3D>;

// ---- AudioPlayer2D -----------------------------------------------------------------

void AudioPlayer2D::exit_tree() {
  Node2D::exit_tree();
  release_voices();
}

void AudioPlayer2D::process(float /*dt*/) { update_spatial(); }

void AudioPlayer2D::update_spatial() {
  if (voices().empty()) return;
  // These defaults cover missing parts. Without a tree the listener sits at the world origin and
  // the pan is centred; with a tree but no camera the canvas stays the identity, so the listener
  // is at half the viewport size in world coordinates.
  Vec2 viewport{0.0f, 0.0f};
  Transform2D canvas;
  if (SceneTree* t = tree()) {
    viewport = t->viewport_size_2d();
    if (Camera2D* camera = t->current_camera_2d()) canvas = camera->canvas_transform(viewport);
  }
  const Spatial2DParams p{max_distance, attenuation, panning_strength, get_volume()};
  apply_balance(balance_from_gains(spatial_gains_2d(p, get_global_transform().origin, canvas, viewport)));
}

// ---- AudioPlayer3D -----------------------------------------------------------------

void AudioPlayer3D::process(float /*dt*/) { update_spatial(); }

void AudioPlayer3D::update_spatial() {
  if (voices().empty()) return;
  Transform3D listener;
  SceneTree* t = tree();
  if (t == nullptr || !t->current_camera_3d_transform(listener)) {
    // With no listener there is no distance or direction to apply, so the sound plays centred at
    // its own volume.
    apply_balance({get_volume(), 0.0f});
    return;
  }
  const Spatial3DParams p{unit_size, max_db, max_distance, attenuation_model, panning_strength, get_volume()};
  apply_balance(balance_from_gains(spatial_gains_3d(p, listener, get_global_transform().origin)));
}

bool AudioPlayer3D::draw_gizmo(const Vec3d& right, const Vec3d& up, std::vector<DebugLine3D>& lines, Color& color) {
  const float radius = gizmo_pick_radius(attenuation_model, unit_size, max_distance);
  // Returns before touching `lines` or `color`, so a player without a radius to show adds nothing.
  if (radius <= 0.0f) return false;
  append_gizmo_circle(get_global_transform().origin, right, up, radius, lines);
  color = gizmo_axis_color(attenuation_model, max_distance);
  return true;
}

const char* attenuation_model_name(uint8_t model) {
  return model < 4 ? kModelNames[model] : kModelNames[0];
}

bool parse_attenuation_model(const std::string& name, uint8_t& out) {
  for (uint8_t i = 0; i < 4; ++i) {
    if (name == kModelNames[i]) {
      out = i;
      return true;
    }
  }
  return false;
}

}  // namespace game
