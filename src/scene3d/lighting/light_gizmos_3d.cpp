// The editor outlines of the lights. Shapes are built in the light's local
// space; angles are worked out in single precision, as the outlines only
// need to look right.
#include <algorithm>
#include <array>
#include <cmath>

#include "renderer/debug_lines_3d.h"
#include "renderer/renderer.h"
#include "scene/nodes3d/editor_view.h"
#include "scene/scene_tree.h"
#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// The factor 0.015625 in append_light_gizmo_circle is 1/64, so a change here must change it too or
// the circle will not close.
constexpr int kCircleSegments = 64;
constexpr int kSpokes = 8;

void append_segment(const Transform3D& t, const Vec3d& a, const Vec3d& b, std::vector<LightGizmoSegment>& out) {
  out.push_back({t.xform(a), t.xform(b)});
}

}  // namespace

// `u` and `v` should be perpendicular unit vectors, otherwise the shape is an ellipse. With radius
// 5, i = 16 gives t = pi/2 and the point centre + 5u.
void append_light_gizmo_circle(const Transform3D& transform, const Vec3d& centre, const Vec3d& u, const Vec3d& v,
                               float radius, std::vector<LightGizmoSegment>& out) {
  auto point = [&](int i) {
    const float t = static_cast<float>(i) * kTwoPi * 0.015625f;
    const double s = static_cast<double>(std::sin(t) * radius);
    const double c = static_cast<double>(std::cos(t) * radius);
    return centre + u * s + v * c;
  };
  // The last segment ends at point(64), a full turn, which meets point(0) up to float rounding.
  for (int i = 0; i < kCircleSegments; ++i) append_segment(transform, point(i), point(i + 1), out);
}

// The outline lies in the local YZ plane with its tip at z = -2.5, since lights shine along -Z.
// The head is 1.6 wide and the shaft 0.6. The second pass turns it 90 degrees about Z, so the
// arrow stays visible when one copy is seen edge-on.
void append_light_arrow_gizmo(const Transform3D& transform, std::vector<LightGizmoSegment>& out) {
  const double head = 0.8f;
  const double shaft = 0.3f;
  const std::array<Vec3d, 7> outline = {{{0.0, 0.0, -2.5},
                                         {0.0, head, -1.5},
                                         {0.0, shaft, -1.5},
                                         {0.0, shaft, 0.0},
                                         {0.0, -shaft, 0.0},
                                         {0.0, -shaft, -1.5},
                                         {0.0, -head, -1.5}}};
  for (int k = 0; k < 2; ++k) {
    const Basis turn = Basis::from_axis_angle({0.0, 0.0, 1.0}, static_cast<double>(static_cast<float>(k) * kPi / 2.0f));
    for (size_t j = 0; j < outline.size(); ++j) {
      // The modulo joins point 6 back to point 0 and closes the outline.
      append_segment(transform, turn * outline[j], turn * outline[(j + 1) % outline.size()], out);
    }
  }
}

// `range` is the slant length, so the rim lies on the sphere the light reaches. Range 5 at 45
// degrees gives a rim of radius 3.54 at z = -3.54. Above 90 degrees the cosine turns negative and
// the rim moves behind the light.
void append_spot_cone_gizmo(const Transform3D& transform, float range, float spot_angle,
                            std::vector<LightGizmoSegment>& out) {
  const float a = spot_angle * kPi / 180.0f;
  const float r = std::sin(a) * range;
  const float z = -std::cos(a) * range;
  append_light_gizmo_circle(transform, {0.0, 0.0, z}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, r, out);
  for (int i = 0; i < kSpokes; ++i) {
    const float f = static_cast<float>(i) * kTwoPi / static_cast<float>(kSpokes);
    // Uses sine for x and cosine for y like the circle, so each spoke, 45 degrees apart, ends on
    // every eighth rim point.
    append_segment(transform, {}, {std::sin(f) * r, std::cos(f) * r, z}, out);
  }
  // The axis runs the full range, past the plane of the rim.
  append_segment(transform, {0.0, 0.0, -static_cast<double>(range)}, {}, out);
}

// Divides by the largest channel: (0.5, 0.25, 0) becomes (1, 0.5, 0), so a dim light still gets a
// visible outline. The test also keeps black from dividing by zero.
Color light_gizmo_color(const Color& c) {
  const float m = std::max({c.r, c.g, c.b});
  if (m > 0.0f) return Color{c.r / m, c.g / m, c.b / m, 1.0f};
  return Color{1.0f, 1.0f, 1.0f, 1.0f};
}

// The transform carries no scale, so the circles show the range in world units.
void OmniLight3D::gizmo_segments(std::vector<LightGizmoSegment>& out) {
  const Transform3D t = gizmo_transform();
  const Vec3d x{1.0, 0.0, 0.0};
  const Vec3d y{0.0, 1.0, 0.0};
  const Vec3d z{0.0, 0.0, 1.0};
  append_light_gizmo_circle(t, {}, x, z, range, out);
  append_light_gizmo_circle(t, {}, y, z, range, out);
  append_light_gizmo_circle(t, {}, x, y, range, out);
}

void SpotLight3D::gizmo_segments(std::vector<LightGizmoSegment>& out) {
  append_spot_cone_gizmo(gizmo_transform(), range, spot_angle, out);
}

void DirectionalLight3D::gizmo_segments(std::vector<LightGizmoSegment>& out) {
  append_light_arrow_gizmo(gizmo_transform(), out);
}

// The shape comes from the subclass through the virtual gizmo_segments. A node outside a tree has
// no debug switch to ask, hence the null test first.
void Light3D::render_3d(Renderer& renderer) {
  if (tree() == nullptr || !tree()->light_debug_draw()) return;
  std::vector<LightGizmoSegment> segments;
  gizmo_segments(segments);
  if (segments.empty()) return;
  draw_debug_lines_3d(renderer, segments, light_gizmo_color(color), 0);
}

}  // namespace game
