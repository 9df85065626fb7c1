/*
 * Normalises the corner radii of boxes before they are drawn or tested. Each function that returns
 * radii runs them through sanitize_corner_radii, directly or by way of fit_corner_radii, so a
 * subtraction or a NaN input leaves no negative or NaN radius behind.
 */
#include "renderer/ui/ui_corner_radii.h"

#include <algorithm>

namespace game {

CornerRadii sanitize_corner_radii(const CornerRadii& radii) {
  CornerRadii r = radii;
  for (float& v : r) v = v > 0.0f ? v : 0.0f;  // NaN fails the test too
  for (int i = 0; i < 4; ++i) {
    if (r[i] == 0.0f || r[i + 4] == 0.0f) r[i] = r[i + 4] = 0.0f;
  }
  return r;
}

CornerRadii fit_corner_radii(const CornerRadii& radii, float width, float height) {
  CornerRadii r = sanitize_corner_radii(radii);
  const float w = width > 0.0f ? width : 0.0f, h = height > 0.0f ? height : 0.0f;
  float f = 1.0f;
  auto side = [&](float a, float b, float length) {
    const float s = a + b;
    // The tightest side sets the factor for the whole box: radii 30 and 30 on a side of 40 give 40
    // / 60, so both become 20.
    if (s > 0.0f) f = std::min(f, length / s);
  };
  side(r[0], r[1], w);  // top
  side(r[2], r[3], w);  // bottom
  side(r[4], r[7], h);  // left
  side(r[5], r[6], h);  // right
  if (f < 1.0f) {
    for (float& v : r) v *= f;
  }
  return r;
}

CornerRadii inset_rounded_rect(const CornerRadii& radii, float left, float top, float right, float bottom) {
  CornerRadii r = radii;
  r[0] -= left;
  r[3] -= left;
  r[1] -= right;
  r[2] -= right;
  r[4] -= top;
  r[5] -= top;
  r[6] -= bottom;
  r[7] -= bottom;
  return sanitize_corner_radii(r);
}

CornerRadii resolve_corner_radii(const CornerRadii& style_radii, float width, float height) {
  CornerRadii r = style_radii;
  for (int i = 0; i < 4; ++i) {
    // This has to come before the fit, whose sanitising would turn the negative marker into 0 and
    // square the corner.
    if (r[i + 4] < 0.0f) r[i + 4] = r[i];
  }
  return fit_corner_radii(r, width, height);
}

CornerRadii offset_corner_radii(const CornerRadii& radii, float delta) {
  CornerRadii r = radii;
  for (float& v : r) v += delta;
  return sanitize_corner_radii(r);
}

bool corner_radii_rounded(const CornerRadii& radii) {
  for (int i = 0; i < 4; ++i) {
    if (radii[i] > 0.0f && radii[i + 4] > 0.0f) return true;
  }
  return false;
}

}  // namespace game
