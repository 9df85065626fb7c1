#pragma once
// Turns a decoded 32-bit frame into a top-down BGRA view: frames that are
// top-down and carry real alpha are exposed in place; bottom-up frames and
// frames whose alpha must be forced opaque are repacked once per frame.
#include <cstdint>
#include <vector>

#include "video/session/video_decode_session.h"

namespace game {

class BgraFrameExposer {
 public:
  enum AlphaState : int32_t { kAlphaUnprobed = 0, kAlphaReal = 1, kAlphaForced = 2 };

  // `top_row` is the first byte of the picture's top row; a negative `pitch`
  // means the rows run backwards in memory (a bottom-up frame).
  VideoFrameView expose(const uint8_t* top_row, int32_t pitch, uint32_t width, uint32_t height, double time);
  // A new frame geometry or pixel format: probe the alpha again.
  void reset_probe() { alpha_state_ = kAlphaUnprobed; }
  int32_t alpha_state() const { return alpha_state_; }

  // Samples the alpha byte at 32 x 32 points: kAlphaReal when any is non-zero.
  static int32_t probe_alpha(const uint8_t* top_row, int32_t pitch, uint32_t width, uint32_t height);

 private:
  std::vector<uint8_t> repack_;
  int32_t alpha_state_ = kAlphaUnprobed;
  bool repack_logged_ = false;
};

}  // namespace game
