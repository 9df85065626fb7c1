#pragma once
// Corner radii of UI boxes: eight floats, the four horizontal radii then the
// four vertical ones, corners top-left, top-right, bottom-right, bottom-left.
// Shared by the UI drawing, the UI layout and hit testing.
#include <array>

namespace game {

using CornerRadii = std::array<float, 8>;

// Every radius at least 0 (NaN becomes 0); a corner with either radius 0 is
// square in both directions.
CornerRadii sanitize_corner_radii(const CornerRadii& radii);
// Sanitised, then all eight scaled by one factor so that no side's two
// radii sum to more than the side (radii only shrink).
CornerRadii fit_corner_radii(const CornerRadii& radii, float width, float height);
// The inner radii of a box whose border widths are left, top, right, bottom.
CornerRadii inset_rounded_rect(const CornerRadii& radii, float left, float top, float right, float bottom);
// A negative vertical radius stands for its corner's horizontal one; then
// sanitised and fitted to the box.
CornerRadii resolve_corner_radii(const CornerRadii& style_radii, float width, float height);
// Each radius grown (or shrunk) by `delta`; a non-positive result is 0 and
// a corner with either radius 0 is square.
CornerRadii offset_corner_radii(const CornerRadii& radii, float delta);
bool corner_radii_rounded(const CornerRadii& radii);

}  // namespace game
