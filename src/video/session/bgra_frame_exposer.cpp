/*
 * Hands out a frame in place when it can, or copies it into an own buffer. The alpha decision is
 * made on the first frame and kept until reset_probe. The view borrows its pixels, from the caller
 * or from the buffer that the next repack overwrites.
 */
#include "video/session/bgra_frame_exposer.h"

#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace game {

int32_t BgraFrameExposer::probe_alpha(const uint8_t* top_row, int32_t pitch, uint32_t width, uint32_t height) {
  for (uint32_t i = 0; i < 32; ++i) {
    // Spreads the samples over the height: of 64 rows, sample 31 reads row 62. The signed 64-bit
    // offset also works for a negative pitch.
    const uint8_t* row = top_row + static_cast<int64_t>(i * height / 32) * pitch;
    for (uint32_t j = 0; j < 32; ++j) {
      if (row[static_cast<size_t>(j * width / 32) * 4 + 3] != 0) return kAlphaReal;
    }
  }
  return kAlphaForced;
}

VideoFrameView BgraFrameExposer::expose(const uint8_t* top_row, int32_t pitch, uint32_t width, uint32_t height,
                                        double time) {
  if (alpha_state_ == kAlphaUnprobed) alpha_state_ = probe_alpha(top_row, pitch, width, height);
  VideoFrameView view;
  view.width = width;
  view.height = height;
  view.time = time;
  const bool bottom_up = pitch < 0;
  const bool fill = alpha_state_ == kAlphaForced;
  if (!bottom_up && !fill) {
    view.pixels = top_row;
    view.pitch = pitch;
    return view;
  }
  // Logged once per exposer, not per frame.
  if (!repack_logged_) {
    repack_logged_ = true;
    platform::log_info("[video] %dx%d needs a per-frame repack (%s%s) - expect one extra copy per frame",
                       static_cast<int>(width), static_cast<int>(height), bottom_up ? "bottom-up" : "",
                       fill ? (bottom_up ? " + opaque fill" : "opaque fill") : "");
  }
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  repack_.resize(row_bytes * height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = repack_.data() + row_bytes * y;
    // Stepping by the signed pitch from the top row puts bottom-up frames in top-down order.
    std::memcpy(dst, top_row + static_cast<int64_t>(y) * pitch, row_bytes);
    if (fill) {
      for (size_t x = 3; x < row_bytes; x += 4) dst[x] = 255;
    }
  }
  view.pixels = repack_.data();
  view.pitch = static_cast<int32_t>(row_bytes);
  return view;
}

}  // namespace game
