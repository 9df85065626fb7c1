#pragma once
// A video decode session hands out a video's frames as 32-bit BGRA pixels
// with their presentation times, and its sound as interleaved float PCM.
// The video node owns one and drives it from the main thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace game {

// One exposed frame. The pixels belong to the session and stay valid until
// the next copy_frame_bgra or the session's destruction.
struct VideoFrameView {
  const uint8_t* pixels = nullptr;  // first byte of the top row: B, G, R, A
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pitch = 0;  // bytes from one row to the next, always positive
  double time = 0.0;  // presentation time, seconds
};

class VideoDecodeSession {
 public:
  virtual ~VideoDecodeSession() = default;
  // True when a current frame is available (reads one if none is held);
  // writes its presentation time.
  virtual bool advance(double& time) = 0;
  // True when the current frame is exposed as BGRA; the next advance then
  // reads the frame after it.
  virtual bool copy_frame_bgra(VideoFrameView& view) = 0;
  // The video stream has ended (or failed) and no frame is held.
  virtual bool is_finished() const = 0;
  // Frames written to `out` (interleaved by channel), at most `frames`.
  virtual int read_audio(float* out, int frames) = 0;
  // No one will read the sound (no feed): its packets are freed as they are
  // demuxed instead of queued, and read_audio gives nothing from here on.
  virtual void discard_audio() {}
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // Seconds; 0 when the container does not say.
  virtual double duration_seconds() const = 0;
  // 0 when the file has no usable audio.
  virtual int audio_channels() const = 0;
  virtual int audio_sample_rate() const = 0;
};

using VideoDecodeSessionPtr = std::unique_ptr<VideoDecodeSession>;

// Opens a file by its UTF-8 path, positioned at `start_seconds` (0 = from the
// beginning). Null with `error` set when the file cannot be played.
VideoDecodeSessionPtr open_video_session_by_path(const std::string& path, double start_seconds, std::string& error);

// Opens a pack entry (or file) by its resolved path for open_asset_stream;
// `display_path` names it in messages.
VideoDecodeSessionPtr open_video_session_from_asset(const std::string& resolved_path, const std::string& display_path,
                                                    double start_seconds, std::string& error);

}  // namespace game
