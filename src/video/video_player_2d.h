#pragma once
// The 2D node that plays videos: it advances its decode session by real
// elapsed time (never slowed by time scale or hit-stops), uploads the frame
// that is due into a dynamic texture drawn as a quad centred on the node,
// and pushes the sound into a PCM feed on its bus. The next video of the
// queue (or the same one when looping) is opened during the last second of
// the current one and swapped in at its end, so there is no gap.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_server.h"
#include "core/math/vec2.h"
#include "scene/nodes2d/node2d.h"
#include "video/session/video_decode_session.h"

namespace game {

struct Texture;

// How the node opens a video: (resolved path, requested path, start time,
// error out). Null restores the FFmpeg openers; tests put fake sessions here.
using VideoSessionOpener =
    std::function<VideoDecodeSessionPtr(const std::string&, const std::string&, double, std::string&)>;
void set_video_session_opener(VideoSessionOpener opener);

class VideoPlayer2D : public Node2D {
 public:
  explicit VideoPlayer2D(std::string name = {});
  ~VideoPlayer2D() override;

  void ready() override;
  void exit_tree() override;
  void process(float dt) override;
  void draw_2d(Renderer& renderer) override;

  // ---- script-facing --------------------------------------------------------
  void play();
  // Stops and rewinds; the last picture stays drawn.
  void stop();
  void seek(double seconds);
  void enqueue(const std::string& path);
  void set_paused(bool paused);
  void set_volume(float volume);
  double get_duration() const;
  bool playing() const { return playing_; }
  bool paused() const { return paused_; }
  double playback_position() const { return position_; }
  int32_t queue_length() const { return static_cast<int32_t>(queue_.size()) + (next_from_queue_ ? 1 : 0); }
  float volume() const { return volume_; }

  // ---- properties -----------------------------------------------------------
  std::string video;
  bool autoplay = false;
  bool loop = false;
  std::string bus;
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};

  // ---- read-back ------------------------------------------------------------
  // The frame waiting for upload (tightly packed BGRA rows), or null.
  const uint8_t* pending_frame() const { return frame_pending_ ? frame_pixels_.data() : nullptr; }
  int32_t frame_width() const { return frame_width_; }
  int32_t frame_height() const { return frame_height_; }
  bool has_frame() const { return has_frame_; }
  const Texture* texture() const { return texture_.get(); }
  const std::string& current_path() const { return current_path_; }
  AudioPcmFeedId audio_feed() const { return audio_feed_; }

  // Advances the decoder to the current position and keeps the due frame.
  void present_due_frame();

 private:
  bool start_playback(const std::string& path, double t);
  bool open_current(const std::string& resolved, const std::string& requested, double t);
  void configure_audio_feed(VideoDecodeSession& session);
  void stop_internal(bool keep_queue);
  void destroy_feed();
  void pump_audio();
  void drain_audio();
  void write_pending_audio();
  void pace_frames();
  void prepare_next();
  void chain_or_end();
  void drop_pending_frame() { frame_pending_ = false; }
  void report(const char* code, const std::string& path, const std::string& detail) const;

  VideoDecodeSessionPtr session_;
  VideoDecodeSessionPtr next_session_;
  std::string current_path_;
  std::string next_path_;
  bool next_from_queue_ = false;
  std::deque<std::string> queue_;
  bool stop_pending_ = false;
  bool release_feed_when_drained_ = false;
  double cached_duration_ = 0.0;
  std::unique_ptr<Texture> texture_;
  std::unique_ptr<Texture> retired_texture_;
  std::vector<uint8_t> frame_pixels_;
  int32_t frame_width_ = 0;
  int32_t frame_height_ = 0;
  int32_t frame_pitch_ = 0;
  bool frame_pending_ = false;
  bool has_frame_ = false;
  bool texture_error_reported_ = false;
  AudioPcmFeedId audio_feed_{};
  int32_t feed_channels_ = 0;
  int32_t feed_rate_ = 0;
  std::vector<float> pending_audio_;
  int32_t pending_audio_offset_ = 0;
  std::vector<float> audio_scratch_;
  double position_ = 0.0;
  bool playing_ = false;
  bool paused_ = false;
  float volume_ = 1.0f;
  bool preroll_failed_ = false;
  double pending_seek_ = 0.0;
  bool has_pending_seek_ = false;
};

}  // namespace game
