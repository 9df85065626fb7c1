/*
 * Turns a glyph outline into 8-bit distance values in two passes. The first pass walks the
 * segments and keeps, for each pixel near one, the smallest squared distance to the outline. The
 * second takes each row's winding to choose the sign, then scales and clamps. Distance never
 * depends on contour direction; only the sign does.
 */
#include "text/sdf_raster.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

struct Crossing {
  float x;
  int dir;
};

float segment_distance_sq(const SdfSegment& s, float px, float py) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const float len_sq = dx * dx + dy * dy;
  float t = 0.0f;
  if (len_sq > 0.0f) t = std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / len_sq, 0.0f, 1.0f);
  const float ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
  return ex * ex + ey * ey;
}

// Non-zero winding of each pixel centre of one row.
void inside_row(const std::vector<SdfSegment>& segments, float sy, int width, std::vector<Crossing>& crossings,
                std::vector<uint8_t>& inside) {
  crossings.clear();
  for (const SdfSegment& s : segments) {
    // Each test includes the upper end and excludes the lower, so a vertex exactly on the row
    // joining two descending segments counts once. A horizontal segment passes neither test, which
    // keeps the division below away from zero.
    const bool down = s.y0 <= sy && sy < s.y1;
    const bool up = s.y1 <= sy && sy < s.y0;
    if (!down && !up) continue;
    const float t = (sy - s.y0) / (s.y1 - s.y0);
    crossings.push_back({s.x0 + t * (s.x1 - s.x0), down ? 1 : -1});
  }
  std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
  int winding = 0;
  size_t next = 0;
  for (int x = 0; x < width; ++x) {
    const float sx = static_cast<float>(x) + 0.5f;
    while (next < crossings.size() && crossings[next].x < sx) winding += crossings[next++].dir;
    inside[x] = winding != 0 ? 1 : 0;
  }
}

}  // namespace

void rasterize_sdf(const std::vector<SdfSegment>& segments, int width, int height, int pixel_range,
                   std::vector<uint8_t>& pixels) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const float scale = 255.0f / static_cast<float>(pixel_range);
  // Beyond this distance every value is clamped anyway.
  const float reach = 128.0f / scale + 1.0f;
  // Pixels that no segment visits keep this start value and still saturate: with pixel_range 8,
  // scale is 31.875 and reach about 5.02, giving 255 inside and 0 outside.
  std::vector<float> best(count, reach * reach);
  for (const SdfSegment& s : segments) {
    const int x_begin = std::max(0, static_cast<int>(std::floor(std::min(s.x0, s.x1) - reach)));
    const int x_end = std::min(width, static_cast<int>(std::ceil(std::max(s.x0, s.x1) + reach)));
    const int y_begin = std::max(0, static_cast<int>(std::floor(std::min(s.y0, s.y1) - reach)));
    const int y_end = std::min(height, static_cast<int>(std::ceil(std::max(s.y0, s.y1) + reach)));
    for (int y = y_begin; y < y_end; ++y) {
      float* row = best.data() + static_cast<size_t>(y) * width;
      const float py = static_cast<float>(y) + 0.5f;
      for (int x = x_begin; x < x_end; ++x) {
        const float d = segment_distance_sq(s, static_cast<float>(x) + 0.5f, py);
        if (d < row[x]) row[x] = d;
      }
    }
  }
  pixels.resize(count);
  std::vector<Crossing> crossings;
  std::vector<uint8_t> inside(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    inside_row(segments, static_cast<float>(y) + 0.5f, width, crossings, inside);
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      float d = std::sqrt(best[i]);
      if (!inside[x]) d = -d;
      const float v = std::clamp(128.0f + scale * d, 0.0f, 255.0f);
      // The cast drops the fraction: one pixel outside at range 8 gives 128 - 31.875 = 96.125,
      // stored as 96.
      pixels[i] = static_cast<uint8_t>(v);
    }
  }
}

}  // namespace game
