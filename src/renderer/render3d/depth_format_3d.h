#pragma once
// The depth format the 3D scene and its shadow maps use: the first of
// d32_float, d24_unorm, d16_unorm that the device (and the deny list of
// TAVRIC_DEBUG_DENY_DEPTH_FORMATS) accepts.
#include <functional>
#include <string>

#include "gpu/types.h"

namespace game {

struct DepthFormatChoice3D {
  gpu::TextureFormat requested = gpu::TextureFormat::D32_FLOAT;
  gpu::TextureFormat chosen = gpu::TextureFormat::Invalid;  // Invalid: none
  std::string reason;  // "", "d32_float_unsupported", "no_depth_format"
};

DepthFormatChoice3D choose_depth_format(const std::function<bool(gpu::TextureFormat)>& accepts);
// "d16_unorm", "d24_unorm", "d32_float"; "none" for any other format.
const char* depth_format_name(gpu::TextureFormat format);

}  // namespace game
