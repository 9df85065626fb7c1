/*
 * Completes parsed style values: scales a gradient direction to unit length and spreads one to
 * four box entries over four sides.
 */
#include "ui/css/values/css_value_records.h"

#include <cmath>

namespace game {
namespace {

// The CSS box rule: top; right = top; bottom = top; left = right.
template <typename T>
bool expand_box(const std::vector<T>& in, std::array<T, 4>& out) {
  if (in.empty() || in.size() > 4) return false;
  out[0] = in[0];
  out[1] = in.size() > 1 ? in[1] : in[0];
  out[2] = in.size() > 2 ? in[2] : in[0];
  // Left copies the right already filled in, so {1, 2} gives 1, 2, 1, 2.
  out[3] = in.size() > 3 ? in[3] : out[1];
  return true;
}

}  // namespace

float CssGradient::set_direction(float x, float y) {
  const float len = std::sqrt(x * x + y * y);
  // A near-zero vector keeps the previous direction; the returned length tells the caller.
  if (len > 1e-6f) {
    direction_x = x / len;
    direction_y = y / len;
  }
  return len;
}

bool expand_box_numbers(const std::vector<CssBoxNumber>& in, std::array<CssBoxNumber, 4>& out) {
  return expand_box(in, out);
}

bool expand_box_widths(const std::vector<CssBorderImageWidth>& in, std::array<CssBorderImageWidth, 4>& out) {
  return expand_box(in, out);
}

}  // namespace game
