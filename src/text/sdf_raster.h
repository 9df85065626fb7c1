#pragma once
// The signed-distance-field rasteriser of glyph outlines. An outline arrives
// as closed polygons of line segments in bitmap pixel space (y downward);
// each pixel's centre gets 128 plus its distance to the outline times
// 255 / pixel_range, positive inside (non-zero winding), clamped to 0..255.
//
// Only segments within the range that can still change a value are visited
// for each pixel, so a glyph costs about its outline length times the
// range, not its area times its segment count.
#include <cstdint>
#include <vector>

namespace game {

struct SdfSegment {
  float x0, y0, x1, y1;
};

// Fills `pixels` (width x height, row-major; resized here). The segments must
// form closed contours.
void rasterize_sdf(const std::vector<SdfSegment>& segments, int width, int height, int pixel_range,
                   std::vector<uint8_t>& pixels);

}  // namespace game
