#pragma once
// The audio player nodes: AudioPlayer (no position), AudioPlayer2D (louder
// and placed left or right by its place on screen) and AudioPlayer3D (heard
// from the current 3D camera). Each owns its voices, reuses an idle one,
// and starts another for overlapping plays up to its polyphony; with every
// voice busy the oldest in turn restarts. The server is reached through
// active_audio_server.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_server.h"
#include "audio/audio_source.h"
#include "audio_nodes/audio_spatial.h"
#include "scene/node.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

// The members and the voice handling the three players share; `Base` is
// the node class they extend.
template <class Base>
class AudioSourceNode : public Base, public IAudioSource {
 public:
  explicit AudioSourceNode(std::string name);
  ~AudioSourceNode() override;

  void ready() override;

  void play() override;
  void stop() override;
  bool is_playing() const override;
  void set_stream(const std::string& path) override;
  void set_bus(const std::string& bus) override;
  void set_volume(float volume) override;
  void set_loop(bool loop) override;
  void set_streamed(bool streamed) override;
  bool set_max_polyphony(int32_t count) override;
  std::string get_stream() const override { return stream_; }
  std::string get_bus() const override { return bus_; }
  float get_volume() const override { return volume_; }
  bool get_loop() const override { return loop_; }
  bool get_streamed() const override { return streamed_; }
  int32_t get_max_polyphony() const override { return max_polyphony_; }
  void set_pitch_scale(float pitch) override;
  float get_pitch_scale() const override { return pitch_scale_; }
  float get_voice_pitch() const override;

  bool autoplay() const { return autoplay_; }
  void set_autoplay(bool on) { autoplay_ = on; }
  // Destroys every voice (only drops the handles without a server, whose
  // shutdown freed them already).
  void release_voices();
  const std::vector<AudioSoundId>& voices() const { return voices_; }

 protected:
  // "AudioPlayer", "AudioPlayer2D" or "AudioPlayer3D", for the log lines.
  virtual const char* class_label() const = 0;
  // Places every voice (positional players); nothing by default.
  virtual void update_spatial() {}
  // AudioPlayer starts a new voice before it joins the list; the positional
  // players place it first.
  virtual bool positional() const { return false; }
  // Applies one volume and pan to every voice.
  void apply_balance(VoiceBalance b);

 private:
  std::string stream_;
  std::string bus_ = "Master";
  float volume_ = 1.0f;
  bool loop_ = false;
  bool autoplay_ = false;
  bool streamed_ = false;
  int32_t max_polyphony_ = 1;
  float pitch_scale_ = 1.0f;
  std::vector<AudioSoundId> voices_;
  size_t next_steal_ = 0;
};

extern template class AudioSourceNode<Node>;
extern template class AudioSourceNode<Node2D>;
extern template class AudioSourceNode<Node3D>;

class AudioPlayer : public AudioSourceNode<Node> {
 public:
  explicit AudioPlayer(std::string name = {}) : AudioSourceNode<Node>(std::move(name)) {}
  void exit_tree() override { release_voices(); }

 protected:
  const char* class_label() const override { return "AudioPlayer"; }
};

class AudioPlayer2D : public AudioSourceNode<Node2D> {
 public:
  explicit AudioPlayer2D(std::string name = {}) : AudioSourceNode<Node2D>(std::move(name)) {}
  void exit_tree() override;
  void process(float dt) override;
  // The per-frame placement from the listener at the screen centre.
  void update_spatial() override;

  float max_distance = 2000.0f;  // pixels; silent beyond it
  float attenuation = 1.0f;      // exponent of the falloff (1 = linear)
  float panning_strength = 1.0f;

 protected:
  const char* class_label() const override { return "AudioPlayer2D"; }
  bool positional() const override { return true; }
};

class AudioPlayer3D : public AudioSourceNode<Node3D> {
 public:
  explicit AudioPlayer3D(std::string name = {}) : AudioSourceNode<Node3D>(std::move(name)) {}
  void exit_tree_3d() override { release_voices(); }
  void process(float dt) override;
  // The per-frame placement from the current 3D camera.
  void update_spatial() override;
  // A circle of the falloff's reach in the view plane, coloured by model.
  bool draw_gizmo(const Vec3d& right, const Vec3d& up, std::vector<DebugLine3D>& lines, Color& color) override;

  float unit_size = 10.0f;    // metres at which the inverse falloff is 0 dB
  float max_db = 3.0f;        // the loudest it gets
  float max_distance = 0.0f;  // metres; 0 = no limit
  uint8_t attenuation_model = kAttenuationInverse;
  float panning_strength = 1.0f;

 protected:
  const char* class_label() const override { return "AudioPlayer3D"; }
  bool positional() const override { return true; }
};

// "inverse", "inverse_square", "logarithmic", "disabled"; any other id reads
// as "inverse".
const char* attenuation_model_name(uint8_t model);
// The id of an exact name; false for any other text.
bool parse_attenuation_model(const std::string& name, uint8_t& out);

}  // namespace game
