/*
 * Picks a depth format by asking a caller's test about each candidate in order of preference, and
 * turns formats into text names.
 */
#include "renderer/render3d/depth_format_3d.h"

namespace game {

// An empty test accepts nothing, so chosen stays Invalid. If D32 is refused and D24 accepted, D24
// is chosen with the reason "d32_float_unsupported"; falling through to D16 gives the same reason.
DepthFormatChoice3D choose_depth_format(const std::function<bool(gpu::TextureFormat)>& accepts) {
  static constexpr gpu::TextureFormat kCandidates[] = {gpu::TextureFormat::D32_FLOAT, gpu::TextureFormat::D24_UNORM,
                                                       gpu::TextureFormat::D16_UNORM};
  DepthFormatChoice3D out;
  for (gpu::TextureFormat f : kCandidates) {
    if (!accepts || !accepts(f)) continue;
    out.chosen = f;
    if (f != out.requested) out.reason = "d32_float_unsupported";
    return out;
  }
  out.reason = "no_depth_format";
  return out;
}

const char* depth_format_name(gpu::TextureFormat format) {
  switch (format) {
    case gpu::TextureFormat::D16_UNORM: return "d16_unorm";
    case gpu::TextureFormat::D24_UNORM: return "d24_unorm";
    case gpu::TextureFormat::D32_FLOAT: return "d32_float";
    default: return "none";
  }
}

}  // namespace game
