/*
 * Publishes frames into shared memory so that another process can read them without a lock. open()
 * creates the object with just its header, and write_frame() grows it to fit, marks the sequence
 * odd, writes sizes and pixels, then marks it even. close() removes the object and resets both
 * counters, and open() starts with a close().
 */
#include "app/studio/studio_frame_surface.h"

#include <atomic>
#include <cstring>

namespace game {
namespace {

// Writes the lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01.
void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The sequence word is what a reader polls: stored atomically, with release
// order so the pixels before an even value are visible with it.
void store_sequence(uint8_t* header, uint64_t v) {
  std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(header + 24)).store(v, std::memory_order_release);
}

void put_u64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool valid_frame_surface_service(const std::string& service) {
  // The name becomes part of a shared-memory object name, so the length is bounded and a slash is
  // not among the accepted characters.
  if (service.empty() || service.size() > 64) return false;
  for (const char c : service) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool StudioFrameSurface::open(const std::string& service, std::string& error) {
  // Runs before the name check, so a refused name also ends the previous surface.
  close();
  if (!valid_frame_surface_service(service)) {
    error = "bad service name \"" + service + "\"";
    return false;
  }
  if (!memory_.create("/tavric-studio-" + service, kFrameSurfaceHeaderBytes, error)) return false;
  uint8_t* header = memory_.data();
  std::memcpy(header, "TVSF", 4);
  put_u32(header + 4, kFrameSurfaceVersion);
  put_u32(header + 20, kFrameSurfaceFormatBgra8);
  sequence_ = 0;
  frames_ = 0;
  return true;
}

void StudioFrameSurface::close() {
  memory_.close_and_unlink();
  sequence_ = 0;
  frames_ = 0;
}

bool StudioFrameSurface::write_frame(const uint8_t* pixels, uint32_t width, uint32_t height, bool rgba,
                                     std::string& error) {
  if (!memory_.is_open()) {
    error = "the frame surface is not open";
    return false;
  }
  const uint64_t stride = static_cast<uint64_t>(width) * 4;
  // Computed in 64 bits so large sizes do not wrap: 1920 x 1080 gives a stride of 7680 and 8294400
  // bytes, 8294464 with the header.
  const uint64_t bytes = stride * height;
  if (!memory_.reserve(kFrameSurfaceHeaderBytes + bytes, error)) return false;
  // Taken after reserve(), so an address from before the growth is not used.
  uint8_t* header = memory_.data();
  store_sequence(header, ++sequence_);  // odd: being written
  // Keeps the odd mark ahead of the writes below; otherwise a reader could meet new pixels under
  // the old even value.
  std::atomic_thread_fence(std::memory_order_release);
  put_u32(header + 8, width);
  put_u32(header + 12, height);
  put_u32(header + 16, static_cast<uint32_t>(stride));
  uint8_t* out = header + kFrameSurfaceHeaderBytes;
  if (rgba) {
    for (uint64_t i = 0; i < bytes; i += 4) {
      // Red and blue change places, green and alpha stay: 10 20 30 255 becomes 30 20 10 255.
      out[i] = pixels[i + 2];
      out[i + 1] = pixels[i + 1];
      out[i + 2] = pixels[i];
      out[i + 3] = pixels[i + 3];
    }
  } else {
    std::memcpy(out, pixels, bytes);
  }
  // Each frame adds one here and two to the sequence, so after three frames they stand at 3 and 6.
  put_u64(header + 32, ++frames_);
  store_sequence(header, ++sequence_);  // even: whole
  return true;
}

}  // namespace game
