#pragma once
// An RGBA16F texture read back to the CPU between frames: its own command
// buffer, one copy pass and a fence waited for.
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/types.h"

namespace game {

namespace gpu {
class Device;
}
struct RgbaHalfImage;

// One download of level 0, layer 0, and where it stopped, for callers that
// word their own errors.
struct TextureDownload {
  enum class Stop : uint8_t { Done, Start, Copy, Wait, Map };
  Stop stop = Stop::Done;
  std::string text;              // the GPU layer's error where it stopped
  bool fenced = false;           // the submission gave a fence (waited for)
  std::string submit_text;       // the GPU layer's error after a submission without one
  std::vector<uint16_t> texels;  // width x height x 4 halves when Done
};
TextureDownload download_texture(gpu::Device& device, gpu::Texture texture, uint32_t width, uint32_t height);

// `texture` (width x height texels of 8 bytes) into `out`; false with
// `error` set when there is nothing to read or the GPU refuses a step.
bool read_back_texture(gpu::Device* device, gpu::Texture texture, int32_t width, int32_t height, RgbaHalfImage& out,
                       std::string& error);

}  // namespace game
