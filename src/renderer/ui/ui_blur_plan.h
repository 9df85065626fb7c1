#pragma once
// The plan of a UI group blur (filter groups and the above_ui bloom): how
// many 2x down-sampling levels, how many Gaussian pass pairs at the reduced
// level and how wide a margin around the blurred region they need; and the
// pixel geometry of filter-group effects.
#include <cstdint>

namespace game {

inline constexpr float kUIBlurMaxSigma = 150.0f;

struct UIBlurPlan {
  float sigma = 0.0f;   // physical px, after the clamp
  bool clamped = false;  // the request was above kUIBlurMaxSigma
  int levels = 0;        // L: the blur runs at 1 / 2^L
  int pass_pairs = 0;    // P: horizontal + vertical Gaussian passes
  float pass_sigma = 0.0f;  // s: sigma of each pass, in level-L texels
  float margin = 0.0f;      // m: physical px read around the region
};

UIBlurPlan plan_ui_blur(float sigma);

// An integer pixel rectangle [x0, x1) x [y0, y1).
struct PixelRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PixelRect&) const = default;
};
PixelRect intersect_pixel_rects(const PixelRect& a, const PixelRect& b);
PixelRect unite_pixel_rects(const PixelRect& a, const PixelRect& b);  // an empty side gives the other

// The blur region aligned to the down-sample step 2^levels and widened by
// the margin, clamped to [0, base_w] x [0, base_h]; empty when nothing is left.
PixelRect ui_blur_region(const UIBlurPlan& plan, int32_t x, int32_t y, int32_t w, int32_t h, int32_t base_w,
                         int32_t base_h);

// Where a drop shadow lands: the region moved by the floored offset, one
// pixel wider and higher, inside the viewport.
PixelRect drop_shadow_destination(const PixelRect& region, float dx, float dy, const PixelRect& viewport);

// The margin an effect of sigma `sigma_px` (physical px) needs around its
// content: ceil(3 * min(sigma, 150)) + 1.
int32_t ui_effect_margin(float sigma_px);

}  // namespace game
