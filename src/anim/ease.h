#pragma once
// The easing curves shared by tweens, sequences, skeleton modifiers and the
// CSS engine's timing functions: pure functions in single precision.
#include <cstdint>
#include <string_view>

namespace game {

// Ease ids; scripts see the same numbers in the Ease table, so they are part
// of the interface (not grouped by family).
enum class Ease : uint8_t {
  linear = 0, in_quad, out_quad, in_out_quad, in_sine, out_sine, in_out_sine, out_back, out_elastic,
  out_bounce, in_cubic, out_cubic, in_out_cubic, in_quart, out_quart, in_out_quart, in_quint, out_quint,
  in_out_quint, in_expo, out_expo, in_out_expo, in_circ, out_circ, in_out_circ, in_back, in_out_back,
  in_elastic, in_out_elastic, in_bounce, in_out_bounce, cubic_bezier
};
inline constexpr int kEaseCount = 32;

// The name of an id; "?" outside 0..31.
const char* ease_name(int id);
// Exact, case-sensitive match of the names of ids 0 to 30; "cubic_bezier"
// needs control points, so it is not a parseable name.
bool parse_ease_name(std::string_view name, uint8_t& out_id);
// The eased value; ids outside 0..30 (31 included) return t unchanged.
float evaluate_ease(int id, float t);
// evaluate_ease with cubic_bezier taken as linear (callers without control points).
float ease_simple(int id, float t);
float bounce_out(float t);

// One coordinate of the cubic Bezier from (0, 0) to (1, 1) with inner
// control coordinates p1, p2, at parameter s.
float bezier_coordinate(float p1, float p2, float s);
// The curve parameter s whose x is t (tweens, ease 31): Newton, then
// bisection when Newton does not settle.
float solve_bezier_x(float x1, float x2, float t);
// The y of a CSS cubic-bezier() timing function at x = t (always refined by
// bisection, so a few thousandths off the exact curve).
float cubic_bezier_ease(float x1, float y1, float x2, float y2, float t);

}  // namespace game
