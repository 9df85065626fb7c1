#include "core/math/gizmo_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/math/transform3d.h"

namespace game {

void append_gizmo_circle(const Vec3d& centre, const Vec3d& u, const Vec3d& v, double radius,
                         std::vector<DebugLine3D>& lines) {
  if (!(radius > 0.0)) return;
  const double step = 2.0 * std::numbers::pi / kGizmoCircleSegments;
  auto point = [&](int i) {
    const double t = i * step;
    return centre + u * (radius * std::cos(t)) + v * (radius * std::sin(t));
  };
  for (int i = 0; i < kGizmoCircleSegments; ++i) lines.push_back({point(i), point(i + 1)});
}

namespace {

struct Hsv {
  float h = 0.0f;  // in turns
  float s = 0.0f;
  float v = 0.0f;
};

Hsv to_hsv(const Color& c) {
  const float mx = std::max({c.r, c.g, c.b});
  const float mn = std::min({c.r, c.g, c.b});
  const float chroma = mx - mn;
  Hsv out;
  out.v = mx;
  if (chroma <= 0.0f) return out;
  if (mx == c.r) {
    out.h = std::fmod((c.g - c.b) / chroma, 6.0f) / 6.0f;
  } else if (mx == c.g) {
    out.h = ((c.b - c.r) / chroma + 2.0f) / 6.0f;
  } else {
    out.h = ((c.r - c.g) / chroma + 4.0f) / 6.0f;
  }
  out.h -= std::floor(out.h);
  out.s = chroma / mx;
  return out;
}

Color from_hsv(const Hsv& hsv, float alpha) {
  const float value = hsv.v;
  const float s = hsv.s;
  const float sector = hsv.h * 6.0f;
  const int i = static_cast<int>(std::floor(sector)) % 6;
  const float f = sector - std::floor(sector);
  const float p = value * (1.0f - s);
  const float q = value * (1.0f - s * f);
  const float t = value * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: return {value, t, p, alpha};
    case 1: return {q, value, p, alpha};
    case 2: return {p, value, t, alpha};
    case 3: return {p, q, value, alpha};
    case 4: return {t, p, value, alpha};
    default: return {value, p, q, alpha};
  }
}

}  // namespace

Color rotate_hue(const Color& c, float turn) {
  if (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 0.0f) return c;
  Hsv hsv = to_hsv(c);
  hsv.h += turn;
  hsv.h -= std::floor(hsv.h);
  return from_hsv(hsv, c.a);
}

Color highlight_color(const Color& c) {
  Hsv hsv = to_hsv(c);
  hsv.s *= 0.25f;
  hsv.v = 1.0f;
  return from_hsv(hsv, 1.0f);
}

Color gizmo_axis_color(uint8_t kind, float weight) {
  Color c{1.0f, 1.0f, 1.0f, 1.0f};
  if (kind == 0) c = {0.4f, 0.8f, 1.0f, 1.0f};
  if (kind == 1) c = {0.4f, 0.5f, 1.0f, 1.0f};
  if (kind == 2) c = {0.4f, 0.2f, 1.0f, 1.0f};
  if (weight > 1e-5f) c = rotate_hue(c, 0.5f);
  return c;
}

float gizmo_pick_radius(uint8_t kind, float unit, float cap) {
  const bool capped = cap > 1e-5f;
  if (kind == 3 && !capped) return 0.0f;
  float base = 10000.0f;
  if (kind == 0) base = 12.0f;
  if (kind == 1) base = 4.0f;
  if (kind == 2) base = 3.25f;
  const float r = base * unit;
  return capped ? std::min(r, cap) : r;
}

std::vector<DebugLine3D> debug_axis_line(const Transform3D& t, float length) {
  std::vector<DebugLine3D> lines;
  lines.reserve(3);
  for (int c = 0; c < 3; ++c) {
    lines.push_back({t.origin, t.origin + t.basis.column(c).normalized() * static_cast<double>(length)});
  }
  return lines;
}

std::vector<DebugLine3D> debug_grid_lines(float half_extent, float spacing, float height) {
  std::vector<DebugLine3D> lines;
  if (!(spacing > 0.0f) || !(half_extent > 0.0f)) return lines;
  const int n = static_cast<int>(std::floor(half_extent / spacing + 1e-4f));
  lines.reserve(static_cast<size_t>(4 * n + 2));
  const double e = half_extent, y = height;
  for (int i = -n; i <= n; ++i) {
    const double at = static_cast<double>(static_cast<float>(i) * spacing);
    lines.push_back({{at, y, -e}, {at, y, e}});
    lines.push_back({{-e, y, at}, {e, y, at}});
  }
  return lines;
}

}  // namespace game
