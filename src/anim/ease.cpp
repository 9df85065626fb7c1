/*
 * Maps a progress t to an eased value, and ease ids to names and back. Most curves are closed
 * formulas picked by a switch on the id, with the bounce family built on one helper. The cubic
 * bezier instead needs four control values, so it has its own entry point: that first solves the x
 * curve for the parameter s at which x equals t, then evaluates the y curve at that s. Newton
 * steps and bisection do the solving. Nothing is stored between calls.
 */
#include "anim/ease.h"

#include <cmath>

namespace game {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
// Each cubic factor is its partner plus 1, so the back curves land exactly on their ends: in_back
// at t = 1 is 2.70158 - 1.70158 = 1.
constexpr float kBack1 = 1.70158f;
constexpr float kBack3 = 2.70158f;
constexpr float kBackInOut2 = 2.5949094f;
constexpr float kBackInOut3 = 3.5949094f;

// Indexed by ease id, so the order must match the Ease values. cubic_bezier has to stay last,
// because parse_ease_name skips the final entry.
const char* const kNames[kEaseCount] = {
    "linear",       "in_quad",      "out_quad",     "in_out_quad",    "in_sine",     "out_sine",
    "in_out_sine",  "out_back",     "out_elastic",  "out_bounce",     "in_cubic",    "out_cubic",
    "in_out_cubic", "in_quart",     "out_quart",    "in_out_quart",   "in_quint",    "out_quint",
    "in_out_quint", "in_expo",      "out_expo",     "in_out_expo",    "in_circ",     "out_circ",
    "in_out_circ",  "in_back",      "in_out_back",  "in_elastic",     "in_out_elastic", "in_bounce",
    "in_out_bounce", "cubic_bezier"};

// Derivative of bezier_coordinate with respect to s; change the two together.
float bezier_slope(float p1, float p2, float s) {
  const float u = 1.0f - s;
  return 6.0f * u * s * (p2 - p1) + 3.0f * u * u * p1 + 3.0f * s * s * (1.0f - p2);
}

// Up to 8 Newton steps from s = t; false when they did not settle.
bool newton_bezier_x(float x1, float x2, float t, float& s) {
  s = t;
  for (int i = 0; i < 8; ++i) {
    const float e = bezier_coordinate(x1, x2, s) - t;
    if (std::fabs(e) < 1e-5f) return true;
    const float d = bezier_slope(x1, x2, s);
    // A nearly flat curve would make e / d huge. With x1 = 1 and x2 = 0 the slope is 0 at s = 0.5.
    if (std::fabs(d) < 1e-6f) return false;
    s -= e / d;
  }
  // s keeps the last estimate even on failure, and cubic_bezier_ease goes on to use it.
  return false;
}

// Expects x to rise with s between lo and hi. Seven halvings shrink the bracket to 1/128 of its
// width, and the midpoint is at most 1/256 of that width from the root.
float bisect_bezier_x(float x1, float x2, float t, float lo, float hi) {
  for (int i = 0; i < 7; ++i) {
    const float m = (lo + hi) * 0.5f;
    if (t > bezier_coordinate(x1, x2, m)) lo = m;
    else hi = m;
  }
  return (lo + hi) * 0.5f;
}

}  // namespace

const char* ease_name(int id) { return id >= 0 && id < kEaseCount ? kNames[id] : "?"; }

// Leaves out_id untouched when the name is unknown. The match is exact and case-sensitive.
bool parse_ease_name(std::string_view name, uint8_t& out_id) {
  for (int id = 0; id < kEaseCount - 1; ++id) {
    if (name == kNames[id]) {
      out_id = static_cast<uint8_t>(id);
      return true;
    }
  }
  return false;
}

// Four parabolas, each shifted to its own lowest point and lifted so that neighbours meet. For t =
// 0.5 the second applies: 7.5625 * 0.04545^2 + 0.75 = 0.765625.
float bounce_out(float t) {
  constexpr float n = 7.5625f;
  if (t < 0.36363637f) return n * t * t;
  if (t < 0.72727275f) { t -= 0.54545456f; return n * t * t + 0.75f; }
  if (t < 0.90909094f) { t -= 0.8181818f; return n * t * t + 0.9375f; }
  t -= 0.95454544f;
  return n * t * t + 0.984375f;
}

// t is not clamped here, and the circ curves take the root of a negative number once t leaves
// 0..1.
float evaluate_ease(int id, float t) {
  switch (static_cast<Ease>(id)) {
    case Ease::linear: return t;
    case Ease::in_quad: return t * t;
    case Ease::out_quad: return -t * (t - 2.0f);
    case Ease::in_out_quad: {
      if (t < 0.5f) return 2.0f * t * t;
      // Maps the second half onto -1..0, as the other in_out power curves do. t = 0.75 gives u =
      // -0.5 and a result of 0.875.
      const float u = 2.0f * t - 2.0f;
      return -0.5f * (u * u - 2.0f);
    }
    case Ease::in_sine: return 1.0f - std::cos(t * kHalfPi);
    case Ease::out_sine: return std::sin(t * kHalfPi);
    case Ease::in_out_sine: return -0.5f * (std::cos(kPi * t) - 1.0f);
    case Ease::out_back: {
      const float u = t - 1.0f;
      return u * u * (kBack3 * u + kBack1) + 1.0f;
    }
    case Ease::out_elastic:
      // The formula at t = 1 gives about 1.0005, so the ends are returned directly.
      if (t <= 0.0f) return 0.0f;
      if (t >= 1.0f) return 1.0f;
      return std::exp2(-10.0f * t) * std::sin((t - 0.075f) * kTwoPi / 0.3f) + 1.0f;
    case Ease::out_bounce: return bounce_out(t);
    case Ease::in_cubic: return t * t * t;
    case Ease::out_cubic: {
      const float u = t - 1.0f;
      return u * u * u + 1.0f;
    }
    case Ease::in_out_cubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      const float u = 2.0f * t - 2.0f;
      return 0.5f * u * u * u + 1.0f;
    }
    case Ease::in_quart: return t * t * t * t;
    case Ease::out_quart: {
      const float u = t - 1.0f;
      return 1.0f - u * u * u * u;
    }
    case Ease::in_out_quart: {
      if (t < 0.5f) return 8.0f * t * t * t * t;
      const float u = 2.0f * t - 2.0f;
      return 1.0f - 0.5f * u * u * u * u;
    }
    case Ease::in_quint: return t * t * t * t * t;
    case Ease::out_quint: {
      const float u = t - 1.0f;
      return u * u * u * u * u + 1.0f;
    }
    case Ease::in_out_quint: {
      if (t < 0.5f) return 16.0f * t * t * t * t * t;
      const float u = 2.0f * t - 2.0f;
      return 0.5f * u * u * u * u * u + 1.0f;
    }
    // exp2 alone would give 2^-10 at t = 0, not 0.
    case Ease::in_expo: return t <= 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f));
    case Ease::out_expo: return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case Ease::in_out_expo:
      if (t <= 0.0f) return 0.0f;
      if (t >= 1.0f) return 1.0f;
      if (t < 0.5f) return 0.5f * std::exp2(20.0f * t - 10.0f);
      return 1.0f - 0.5f * std::exp2(10.0f - 20.0f * t);
    case Ease::in_circ: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::out_circ: {
      const float u = t - 1.0f;
      return std::sqrt(1.0f - u * u);
    }
    case Ease::in_out_circ: {
      if (t < 0.5f) return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t));
      const float u = 2.0f * t - 2.0f;
      return 0.5f * (std::sqrt(1.0f - u * u) + 1.0f);
    }
    case Ease::in_back: return t * t * (kBack3 * t - kBack1);
    case Ease::in_out_back: {
      const float u = 2.0f * t;
      if (t < 0.5f) return 0.5f * u * u * (kBackInOut3 * u - kBackInOut2);
      const float v = u - 2.0f;
      return 0.5f * (v * v * (kBackInOut3 * v + kBackInOut2) + 2.0f);
    }
    case Ease::in_elastic: {
      if (t <= 0.0f) return 0.0f;
      if (t >= 1.0f) return 1.0f;
      const float u = t - 1.0f;
      return -(std::exp2(10.0f * u) * std::sin((u - 0.075f) * kTwoPi / 0.3f));
    }
    case Ease::in_out_elastic: {
      if (t <= 0.0f) return 0.0f;
      if (t >= 1.0f) return 1.0f;
      const float u = 2.0f * t - 1.0f;
      // The shift is a quarter of the 0.45 period, so wave is -1 at u = 0 and both branches meet
      // at 0.5.
      const float wave = std::sin((u - 0.1125f) * kTwoPi / 0.45f);
      if (u < 0.0f) return -0.5f * std::exp2(10.0f * u) * wave;
      return 0.5f * std::exp2(-10.0f * u) * wave + 1.0f;
    }
    case Ease::in_bounce: return 1.0f - bounce_out(1.0f - t);
    case Ease::in_out_bounce:
      if (t < 0.5f) return 0.5f * (1.0f - bounce_out(1.0f - 2.0f * t));
      return 0.5f * bounce_out(2.0f * t - 1.0f) + 0.5f;
    // Unknown ids, and cubic_bezier, fall back to linear.
    default: return t;
  }
}

float ease_simple(int id, float t) {
  return evaluate_ease(id == static_cast<int>(Ease::cubic_bezier) ? 0 : id, t);
}

// One axis of a cubic bezier whose end points are fixed at 0 and 1; p1 and p2 are the inner
// control values.
float bezier_coordinate(float p1, float p2, float s) {
  const float u = 1.0f - s;
  return 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s;
}

float solve_bezier_x(float x1, float x2, float t) {
  float s = t;
  if (newton_bezier_x(x1, x2, t, s)) return s;
  float lo = 0.0f;
  float hi = 1.0f;
  // Newton's estimate is dropped here; x at s = t decides which side of t holds the root.
  if (t > bezier_coordinate(x1, x2, t)) lo = t;
  else hi = t;
  return bisect_bezier_x(x1, x2, t, lo, hi);
}

float cubic_bezier_ease(float x1, float y1, float x2, float y2, float t) {
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  float s = t;
  newton_bezier_x(x1, x2, t, s);
  // Newton's result only splits 0..1 here, settled or not, and bisection has the last word. With
  // x1 = 0, x2 = 1 and t = 0.5, Newton gives 0.5, the left side is searched and s ends at about
  // 0.498.
  const bool right = t > bezier_coordinate(x1, x2, s);
  s = right ? bisect_bezier_x(x1, x2, t, s, 1.0f) : bisect_bezier_x(x1, x2, t, 0.0f, s);
  return bezier_coordinate(y1, y2, s);
}

}  // namespace game
