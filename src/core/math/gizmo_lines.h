#pragma once
// Line lists of the editor's 3D gizmos and the small helpers node classes
// use to draw their own: a circle of segments, the colour and pick radius of
// a falloff kind.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"
#include "core/math/vec3d.h"

namespace game {

// One world-space segment; lists of them go to the renderer's 3D line pass.
struct DebugLine3D {
  Vec3d a;
  Vec3d b;
};

struct Transform3D;

// The three axes of `t` from its origin, x then y then z, each `length` long
// along the normalised axis (a zero axis gives a zero-length line).
std::vector<DebugLine3D> debug_axis_line(const Transform3D& t, float length);
// A ground grid in the plane y = height: lines along z then along x for
// i = -n..n, n = floor(half_extent / spacing + 1e-4); empty unless both
// half_extent and spacing are above 0.
std::vector<DebugLine3D> debug_grid_lines(float half_extent, float spacing, float height);

inline constexpr int kGizmoCircleSegments = 64;

// 64 segments around `centre` in the plane of `u` and `v` at `radius`;
// nothing unless radius > 0.
void append_gizmo_circle(const Vec3d& centre, const Vec3d& u, const Vec3d& v, double radius,
                         std::vector<DebugLine3D>& lines);
// Same saturation, value and alpha, the hue turned by `turn` of a full turn;
// a grey (no chroma) comes back unchanged.
Color rotate_hue(const Color& c, float turn);
// A pale tint of the colour: its hue, a quarter of its saturation, full
// value and alpha (the hovered or dragged gizmo arrow).
Color highlight_color(const Color& c);
// Kind 0 (0.4, 0.8, 1), 1 (0.4, 0.5, 1), 2 (0.4, 0.2, 1), else white; a
// weight above 1e-5 turns the hue half a turn.
Color gizmo_axis_color(uint8_t kind, float weight);
// 0 for kind 3 without a cap above 1e-5; else 12, 4, 3.25 or 10000 (by kind)
// times `unit`, limited to a cap above 1e-5.
float gizmo_pick_radius(uint8_t kind, float unit, float cap);

}  // namespace game
