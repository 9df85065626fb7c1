/*
 * Works out how a UI layer is blurred and which pixels that touches. plan_ui_blur splits the
 * requested sigma between halvings of the image and Gaussian passes; ui_blur_region then turns the
 * plan's levels and margin into an aligned rectangle. Rectangles are half-open, and an
 * intersection or region that leaves nothing comes back zeroed, so such results compare equal.
 */
#include "renderer/ui/ui_blur_plan.h"

#include <algorithm>
#include <cmath>

namespace game {

UIBlurPlan plan_ui_blur(float sigma) {
  UIBlurPlan p;
  if (!(sigma > 0.05f)) return p;  // also NaN: the level-0 copy only
  if (sigma > kUIBlurMaxSigma) {
    sigma = kUIBlurMaxSigma;
    p.clamped = true;
  }
  p.sigma = sigma;
  p.levels = std::clamp(static_cast<int>(std::floor(std::log2(sigma))), 0, 5);
  const double four_l = std::pow(4.0, p.levels);
  // Down-sampling already blurs by the variance v, so the passes add what is left. Sigma 10 gives
  // 3 levels, v = 15.92 and u = (100 - 15.92) / 64 = 1.31, hence one pair of sigma 0.81 and a
  // margin of about 42.
  const double v = p.levels >= 1 ? (four_l - 1.0) / 12.0 + four_l / 6.0 : 0.0;
  const double u = std::max(static_cast<double>(sigma) * sigma - v, 0.0) / four_l;
  int pairs = 1;
  double s = std::sqrt(u / 2.0);
  while (s > 1.5 && pairs < 3) {
    ++pairs;
    s = std::sqrt(u / (2.0 * pairs));
  }
  p.pass_pairs = pairs;
  p.pass_sigma = static_cast<float>(s);
  p.margin = static_cast<float>((4.0 * s * pairs + 2.0) * std::pow(2.0, p.levels));
  return p;
}

PixelRect intersect_pixel_rects(const PixelRect& a, const PixelRect& b) {
  PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  if (r.empty()) return PixelRect{};
  return r;
}

PixelRect unite_pixel_rects(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

namespace {
// Plain division rounds towards zero, which would pull a negative edge inwards: floor_div(-5, 4)
// is -2, not -1. The divisor must be positive.
int32_t floor_div(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t ceil_div(int32_t a, int32_t b) { return -floor_div(-a, b); }
}  // namespace

PixelRect ui_blur_region(const UIBlurPlan& plan, int32_t x, int32_t y, int32_t w, int32_t h, int32_t base_w,
                         int32_t base_h) {
  const int32_t step = 1 << plan.levels;
  const int32_t mi = static_cast<int32_t>(std::ceil(plan.margin));
  PixelRect r;
  r.x0 = std::clamp(floor_div(x - mi, step) * step, 0, base_w);
  r.y0 = std::clamp(floor_div(y - mi, step) * step, 0, base_h);
  r.x1 = std::clamp(ceil_div(x + w + mi, step) * step, 0, base_w);
  r.y1 = std::clamp(ceil_div(y + h + mi, step) * step, 0, base_h);
  if (r.empty()) return PixelRect{};
  return r;
}

PixelRect drop_shadow_destination(const PixelRect& region, float dx, float dy, const PixelRect& viewport) {
  const int32_t ox = static_cast<int32_t>(std::floor(dx)), oy = static_cast<int32_t>(std::floor(dy));
  // The extra pixel covers the fraction lost to the floor: an offset of 2.5 moves the left edge by
  // 2 and the right edge by 3.
  const PixelRect moved{region.x0 + ox, region.y0 + oy, region.x1 + ox + 1, region.y1 + oy + 1};
  return intersect_pixel_rects(moved, viewport);
}

int32_t ui_effect_margin(float sigma_px) {
  const float s = std::min(std::max(sigma_px, 0.0f), kUIBlurMaxSigma);
  return static_cast<int32_t>(std::ceil(3.0f * s)) + 1;
}

}  // namespace game
