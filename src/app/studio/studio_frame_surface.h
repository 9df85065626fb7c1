#pragma once
// The shared frame surface of the studio link: the last presented frame in a
// POSIX shared-memory object "/tavric-studio-<service>" that the studio maps.
//
// Layout, little-endian: a 64-byte header, then height rows of stride bytes.
//   0  "TVSF"          4  u32 version (1)   8  u32 width    12 u32 height
//   16 u32 stride      20 u32 format (1: BGRA8, sRGB-encoded)
//   24 u64 sequence: odd while a frame is being written, even when it is whole
//   32 u64 frames written since the surface opened   40..63 zero
// A reader copies the pixels between two reads of an equal, even sequence.
// The object only grows, so a reader's older, smaller mapping stays valid.
#include <cstdint>
#include <string>

#include "platform/shared_memory.h"

namespace game {

inline constexpr uint32_t kFrameSurfaceHeaderBytes = 64;
inline constexpr uint32_t kFrameSurfaceVersion = 1;
inline constexpr uint32_t kFrameSurfaceFormatBgra8 = 1;

// 1 to 64 of A-Z a-z 0-9 . _ -
bool valid_frame_surface_service(const std::string& service);

class StudioFrameSurface {
 public:
  // False with the reason (bad name or the system's error), nothing left open.
  bool open(const std::string& service, std::string& error);
  void close();
  bool is_open() const { return memory_.is_open(); }

  // Publishes one frame of 4-byte pixels, width x height, rows packed; `rgba`
  // when the bytes are R, G, B, A (they are stored as B, G, R, A).
  bool write_frame(const uint8_t* pixels, uint32_t width, uint32_t height, bool rgba, std::string& error);

 private:
  platform::SharedMemory memory_;
  uint64_t sequence_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace game
