#pragma once
// Music split into stems (drums, bass, melody... of one length), all
// started on the same mixer frame so they stay aligned, each with a volume
// that scripts set or fade to bring layers in and out. Each stem is one
// voice on the node's bus, made at the first play.
#include <string>
#include <vector>

#include "audio/audio_server.h"
#include "scene/node.h"

namespace game {

struct MusicStem {
  std::string name;
  std::string stream;
  float volume = 1.0f;
  AudioSoundId sound;
  bool fading = false;
  float fade_from = 0.0f;
  float fade_to = 0.0f;
  float fade_duration = 0.0f;
  float fade_elapsed = 0.0f;
};

class InteractiveMusic : public Node {
 public:
  explicit InteractiveMusic(std::string name = {}) : Node(std::move(name)) {}
  ~InteractiveMusic() override;

  void ready() override;
  void exit_tree() override { release_stems(); }
  // Advances the fades by the tree's unscaled frame time: the time scale
  // and hit-stops never slow music.
  void process(float dt) override;

  // A name already present is skipped (logged). Adding to a node whose
  // voices exist releases them all, so the next play makes every one afresh.
  void add_stem(const std::string& name, const std::string& stream, float volume);
  void set_bus(const std::string& bus);
  void set_streamed(bool streamed);
  void set_loop(bool loop) { loop_ = loop; }
  void set_autoplay(bool on) { autoplay_ = on; }
  // Looping := loop on every stem voice.
  void apply_loop();
  // Every stem from its beginning, on one mixer frame 50 ms ahead.
  void play();
  // Voices kept, fades ended.
  void stop();
  bool is_playing() const;
  void set_stem_volume(const std::string& name, float volume);
  void fade_stem(const std::string& name, float target, float seconds);
  // -1 for an unknown name.
  float stem_volume(const std::string& name) const;
  void release_stems();
  // Makes the missing voices and compares the formats once; true when any
  // stem has a voice.
  bool ensure_stems();

  const std::string& bus() const { return bus_; }
  bool loop() const { return loop_; }
  bool autoplay() const { return autoplay_; }
  bool streamed() const { return streamed_; }
  const std::vector<MusicStem>& stems() const { return stems_; }
  size_t stem_count() const { return stems_.size(); }

 private:
  MusicStem* find_stem(const std::string& name);
  void check_formats();

  std::string bus_ = "Master";
  bool loop_ = true;
  bool autoplay_ = false;
  bool streamed_ = true;
  bool formats_checked_ = false;
  std::vector<MusicStem> stems_;
};

}  // namespace game
