#pragma once
// Writes small test videos with FFmpeg's own encoders: frame i is one flat
// colour that codes i, and the sound is a steady 440 Hz tone.
#include <cstdint>
#include <string>

namespace videotest {

struct FixtureSpec {
  const char* container;      // muxer name: "mp4", "webm", "ogg", "matroska"
  const char* video_codec;    // encoder name: "libx264", "libvpx-vp9", "libtheora"
  const char* audio_codec;    // encoder name, or nullptr for no sound
  int width = 64;
  int height = 48;
  int fps = 30;
  int frames = 30;
  int sample_rate = 48000;
};

// The flat colour of frame i (B, G, R), far enough apart to survive lossy coding.
void frame_colour(int index, uint8_t& b, uint8_t& g, uint8_t& r);
// The frame index whose colour is nearest to (b, g, r).
int nearest_frame_index(uint8_t b, uint8_t g, uint8_t r, int frames);

// Empty string on success, else what failed.
std::string write_fixture(const std::string& path, const FixtureSpec& spec);

}  // namespace videotest
