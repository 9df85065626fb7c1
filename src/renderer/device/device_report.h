#pragma once
// Text helpers of the renderer's hand-written JSON reports (the device report
// and the render statistics), whose keys stand in a fixed order.
#include <string>
#include <string_view>

namespace game {

namespace gpu {
class Device;
}

// The text escaped for use between double quotation marks. Valid UTF-8 is
// kept byte for byte; a byte outside a valid sequence becomes U+FFFD.
std::string json_escape(std::string_view text);

// The depth-format choice shared by the device report and the 3D renderer:
// "d32_float", "d24_unorm", "d16_unorm" in that order, skipping names found
// in `deny`; "none" when nothing fits.
struct DepthChoice {
  std::string format = "none";
  std::string reason;  // "", "d32_float_unsupported", "no_depth_format"
};
// `sampled`: a shadow map, which is also read as a texture.
DepthChoice choose_depth_format(const gpu::Device& device, const std::string& deny, bool sampled);

}  // namespace game
