/*
 * Maps the region's ends and fade widths into global x, compares them with the observer's x, and
 * multiplies the node's own opacity by the resulting factor.
 */
#include "scene/nodes2d/fade_region_2d.h"

#include <algorithm>
#include <cmath>

#include "scene/nodes2d/camera_2d.h"
#include "scene/scene_tree.h"

namespace game {

float FadeRegion2D::get_opacity() const {
  const float own = Node2D::get_opacity();
  // Reset first, so the early returns for an empty region or no camera leave 1 here, not a stale
  // factor.
  computed_opacity = 1.0f;
  if (region_left >= region_right) return own;
  float a = observer_override;
  if (!has_observer_override) {
    Camera2D* camera = tree() ? tree()->current_camera_2d() : nullptr;
    if (!camera) return own;
    a = camera->screen_center().x;
  }
  // The global transform is a cache the hook may fill; the node itself is
  // not changed by reading it.
  const Transform2D G = const_cast<FadeRegion2D*>(this)->get_global_transform();
  const float b = G.xform({region_left, 0.0f}).x;
  const float c = G.xform({region_right, 0.0f}).x;
  const float e = G.xform({region_left + fade_left, 0.0f}).x;
  const float f = G.xform({region_right - fade_right, 0.0f}).x;
  float wl = std::fabs(e - b);
  float wr = std::fabs(c - f);
  float lo = b;
  float hi = c;
  // A negative x scale reverses the ends, so the widths swap with them.
  if (c < b) {
    lo = c;
    hi = b;
    std::swap(wl, wr);
  }
  float factor = 1.0f;
  if (b != c) {
    if (a < lo || a > hi) {
      factor = 0.0f;
    } else {
      // With a span of 0 to 100 and widths of 20, an observer at 10 gives 0.5 * 1.
      const float in = wl > 0.0f ? std::min(1.0f, (a - lo) / wl) : 1.0f;
      const float out = wr > 0.0f ? std::min(1.0f, (hi - a) / wr) : 1.0f;
      factor = in * out;
    }
  }
  computed_opacity = factor;
  return factor * own;
}

}  // namespace game
