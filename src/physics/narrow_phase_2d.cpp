/*
 * Answers contact, ray and sweep queries for circles and rectangles by sending each pair to the
 * helper for its kinds. The queries first turn away NaN shapes, take magnitudes of radii and
 * sizes, and give rectangles a Box with world axes. A rectangle against a circle has no helper of
 * its own: the roles are swapped and the result is turned back. A shape's own offset and rotation
 * are not read here, so the centre and angle passed in must already include them.
 */
#include "physics/narrow_phase_2d.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace game {
namespace {

constexpr float kParallel = 1e-8f;
constexpr float kNoMotion = 1e-12f;
constexpr float kInfinity = 1e30f;
constexpr float kStopShort = 0.001f;

// A rectangle placed in the world: its axes and half extents. Negative
// sizes count by their magnitude.
struct Box {
  Vec2 centre;
  Vec2 cx;
  Vec2 cy;
  float hx;
  float hy;
};

Box box_of(const BodyShape2D& s, Vec2 centre, float angle) {
  const float c = std::cos(angle);
  const float n = std::sin(angle);
  return {centre, {c, n}, {-n, c}, std::fabs(s.size.x) * 0.5f, std::fabs(s.size.y) * 0.5f};
}

float radius_of(const BodyShape2D& s) { return std::fabs(s.radius); }

// Half the length of the box's shadow on d, a true distance only when d is a unit vector.
// Unrotated half extents 3 and 4 on (0.6, 0.8) give 1.8 + 3.2 = 5.
float projection_radius(const Box& b, Vec2 d) { return std::fabs(d.dot(b.cx) * b.hx) + std::fabs(d.dot(b.cy) * b.hy); }

// kStopShort is a fraction of the motion, not a distance: a hit at t = 0.25 over a motion of 10
// rests at 2.49. The max keeps a hit before 0.001 from resting behind the start.
Vec2 resting(Vec2 start, Vec2 motion, float t) { return start + motion * std::max(t - kStopShort, 0.0f); }

ContactManifold2D circle_circle(Vec2 ca, float ra, Vec2 cb, float rb) {
  ContactManifold2D m;
  const Vec2 d = ca - cb;
  const float r = ra + rb;
  const float d2 = d.length_squared();
  // Circles that just meet do not count as touching, and neither do two zero radii at one centre.
  if (d2 >= r * r) return m;
  m.touching = true;
  if (d2 > 0.0f) {
    const float len = std::sqrt(d2);
    m.normal = d / len;
    m.depth = r - len;
  } else {
    // Equal centres give no direction and would divide by zero, so +y stands in.
    m.normal = {0.0f, 1.0f};
    m.depth = r;
  }
  m.point = cb + m.normal * rb;
  return m;
}

// The outward axis of the rectangle face nearest to a local point inside it,
// with that face's distance.
std::pair<Vec2, float> nearest_face(const Box& b, Vec2 l) {
  // Ties keep the earlier choice, in the order +cx, -cx, +cy, -cy. With half extents 2 and 1 and l
  // = (0.5, 0.4) the distances are 1.5, 2.5, 0.6 and 1.4, so cy with 0.6 is returned.
  Vec2 axis = b.cx;
  float dist = b.hx - l.x;
  if (!(b.hx - l.x <= b.hx + l.x)) {
    axis = -b.cx;
    dist = b.hx + l.x;
  }
  if (b.hy - l.y < dist) {
    axis = b.cy;
    dist = b.hy - l.y;
  }
  if (b.hy + l.y < dist) {
    axis = -b.cy;
    dist = b.hy + l.y;
  }
  return {axis, dist};
}

ContactManifold2D circle_box(Vec2 c, float r, const Box& b) {
  ContactManifold2D m;
  const Vec2 rel = c - b.centre;
  const Vec2 l{rel.dot(b.cx), rel.dot(b.cy)};
  const Vec2 q{std::clamp(l.x, -b.hx, b.hx), std::clamp(l.y, -b.hy, b.hy)};
  const Vec2 delta = l - q;
  const float m2 = delta.length_squared();
  if (m2 >= r * r && m2 > 0.0f) return m;
  m.touching = true;
  if (m2 > 0.0f) {
    const float len = std::sqrt(m2);
    m.depth = r - len;
    m.normal = (b.cx * delta.x + b.cy * delta.y) / len;
    m.point = b.centre + b.cx * q.x + b.cy * q.y;
    return m;
  }
  // The centre is inside, so there is no gap to take a normal from, and even radius 0 touches.
  // Leaving through the nearest face takes the distance to it plus the radius.
  const auto [axis, dist] = nearest_face(b, l);
  m.normal = axis;
  m.depth = dist + r;
  m.point = c;
  return m;
}

// Separating axis test: two rectangles are apart exactly when their shadows are apart on one of
// their four edge directions. The axis of least overlap gives the normal and the depth.
ContactManifold2D box_box(const Box& a, const Box& b) {
  ContactManifold2D m;
  const Vec2 between = a.centre - b.centre;
  const Vec2 axes[4] = {a.cx, a.cy, b.cx, b.cy};
  float best = kInfinity;
  Vec2 normal{};
  for (const Vec2& axis : axes) {
    const float s = between.dot(axis);
    const float overlap = projection_radius(a, axis) + projection_radius(b, axis) - std::fabs(s);
    if (overlap <= 0.0f) return m;
    if (overlap < best) {
      best = overlap;
      normal = s < 0.0f ? -axis : axis;
    }
  }
  m.touching = true;
  m.depth = best;
  m.normal = normal;
  // The point lies on B's face towards A, midway along the stretch both shadows share on the
  // tangent. For half extents of 1, A at (1.5, 0) and B at the origin: depth 0.5, lo -1, hi 1, e
  // 1, point (1, 0).
  const Vec2 t{-normal.y, normal.x};
  const float ra = projection_radius(a, t);
  const float rb = projection_radius(b, t);
  const float a_mid = a.centre.dot(t);
  const float b_mid = b.centre.dot(t);
  const float lo = std::max(a_mid - ra, b_mid - rb);
  const float hi = std::min(a_mid + ra, b_mid + rb);
  const float mid = (lo + hi) * 0.5f;
  const float e = b.centre.dot(normal) + projection_radius(b, normal);
  m.point = t * mid + normal * e;
  return m;
}

RayShapeHit2D ray_circle(Vec2 origin, Vec2 dir, float max_distance, Vec2 c, float r) {
  RayShapeHit2D h;
  const Vec2 oc = origin - c;
  const float k = oc.length_squared() - r * r;
  if (k < 0.0f) {
    h.hit = true;
    h.point = origin;
    h.normal = -dir;
    return h;
  }
  const float b = oc.dot(dir);
  // The unit direction makes the quadratic's leading factor 1. From (-5, 0) along +x at a circle
  // of radius 2 on the origin: k = 21, b = -5, disc = 4, t = 3.
  const float disc = b * b - k;
  if (disc < 0.0f) return h;
  const float t = -b - std::sqrt(disc);
  if (t < 0.0f || t > max_distance) return h;
  h.hit = true;
  h.distance = t;
  h.point = origin + dir * t;
  h.normal = (h.point - c).normalized();
  return h;
}

RayShapeHit2D ray_box(Vec2 origin, Vec2 dir, float max_distance, const Box& b) {
  RayShapeHit2D h;
  // Slab test: [t_min, t_max] is the part of the ray inside the slabs handled so far. It starts at
  // 0, so a ray from inside enters no face and gets -dir as its normal.
  float t_min = 0.0f;
  float t_max = max_distance;
  Vec2 entering{};
  bool entered = false;
  const Vec2 axes[2] = {b.cx, b.cy};
  const float extents[2] = {b.hx, b.hy};
  for (int i = 0; i < 2; ++i) {
    const float u = axes[i].dot(dir);
    const float p = axes[i].dot(origin - b.centre);
    const float e = extents[i];
    if (std::fabs(u) < kParallel) {
      if (std::fabs(p) > e) return h;
      continue;
    }
    float t1 = (-e - p) / u;
    float t2 = (e - p) / u;
    float sign = -1.0f;
    if (t1 > t2) {
      std::swap(t1, t2);
      sign = 1.0f;
    }
    t_max = std::min(t_max, t2);
    if (t1 > t_min) {
      t_min = t1;
      entering = axes[i] * sign;
      entered = true;
    }
    if (t_max < t_min) return h;
  }
  h.hit = true;
  h.distance = t_min;
  h.point = origin + dir * t_min;
  h.normal = entered ? entering : -dir;
  return h;
}

ShapeCastHit2D sweep_circle_circle(Vec2 ca, float ra, Vec2 m, Vec2 cb, float rb) {
  ShapeCastHit2D h;
  const Vec2 d = ca - cb;
  const float r = ra + rb;
  const float c = d.length_squared() - r * r;
  // Just meeting counts here, unlike in circle_circle. The mover is pushed out until the two
  // outlines meet.
  if (c <= 0.0f) {
    const float len = d.length();
    h.hit = true;
    h.time = 0.0f;
    h.normal = len > 0.0f ? d / len : Vec2{0.0f, 1.0f};
    h.resting_position = ca + h.normal * std::max(r - len, 0.0f);
    return h;
  }
  const float a = m.length_squared();
  if (a < kNoMotion) return h;
  const float b = 2.0f * d.dot(m);
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return h;
  // The smaller root is the first contact. With d = (-5, 0), r = 2 and m = (10, 0): a = 100, b =
  // -100, c = 21, disc = 1600, t = 0.3.
  const float t = (-b - std::sqrt(disc)) / (2.0f * a);
  if (t < 0.0f || t > 1.0f) return h;
  h.hit = true;
  h.time = t;
  h.normal = (ca + m * t - cb).normalized();
  h.resting_position = resting(ca, m, t);
  return h;
}

// The circle (centre c, radius r) moving by m against the resting box b.
ShapeCastHit2D sweep_circle_box(Vec2 c, float r, Vec2 m, const Box& b) {
  // In the box's frame the circle's centre is swept as a point against the box grown by r, whose
  // corners are round. The normal is turned back to world space at the end.
  ShapeCastHit2D h;
  const Vec2 rel = c - b.centre;
  const Vec2 cl{rel.dot(b.cx), rel.dot(b.cy)};
  const Vec2 ml{m.dot(b.cx), m.dot(b.cy)};
  auto to_world = [&b](Vec2 n) { return b.cx * n.x + b.cy * n.y; };

  const Vec2 q{std::clamp(cl.x, -b.hx, b.hx), std::clamp(cl.y, -b.hy, b.hy)};
  const Vec2 delta = cl - q;
  if (delta.length_squared() < r * r) {
    Vec2 n;
    if (delta.length_squared() > 0.0f) {
      n = delta / delta.length();
    } else {
      // The nearest face as the contact test picks it, in the box's frame.
      const Box local{{}, {1.0f, 0.0f}, {0.0f, 1.0f}, b.hx, b.hy};
      n = nearest_face(local, cl).first;
    }
    h.hit = true;
    h.time = 0.0f;
    h.normal = to_world(n);
    h.resting_position = c;
    return h;
  }

  float t_enter = -kInfinity;
  float t_exit = kInfinity;
  int axis = -1;
  float sign = 1.0f;
  const float extents[2] = {b.hx + r, b.hy + r};
  const float cs[2] = {cl.x, cl.y};
  const float ms[2] = {ml.x, ml.y};
  for (int i = 0; i < 2; ++i) {
    if (std::fabs(ms[i]) < kParallel) {
      if (extents[i] < std::fabs(cs[i])) return h;
      continue;
    }
    float t1 = (-extents[i] - cs[i]) / ms[i];
    float t2 = (extents[i] - cs[i]) / ms[i];
    float s = -1.0f;
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1.0f;
    }
    if (t1 > t_enter) {
      t_enter = t1;
      axis = i;
      sign = s;
    }
    t_exit = std::min(t_exit, t2);
    if (t_exit < t_enter) return h;
  }
  if (t_enter > 1.0f || t_exit < 0.0f) return h;
  const float s = std::max(t_enter, 0.0f);
  const Vec2 p = cl + ml * s;
  Vec2 n;
  float t = s;
  if (std::fabs(p.x) <= b.hx || std::fabs(p.y) <= b.hy) {
    if (axis < 0) return h;  // never moving towards it: no face is entered
    n = axis == 0 ? Vec2{sign, 0.0f} : Vec2{0.0f, sign};
  } else {
    // Past both original extents the grown rectangle reaches beyond the rounded outline, so the
    // circle of radius r around the corner decides. With half extents 1, r = 1, cl = (-4, 1.5) and
    // ml = (10, 0), the slabs give 0.2 but the corner (-1, 1) gives about 0.213.
    const Vec2 k{p.x <= 0.0f ? -b.hx : b.hx, p.y <= 0.0f ? -b.hy : b.hy};
    const float a = ml.length_squared();
    if (a < kNoMotion) return h;
    const Vec2 f = cl - k;
    const float bb = 2.0f * f.dot(ml);
    const float cc = f.length_squared() - r * r;
    const float disc = bb * bb - 4.0f * a * cc;
    if (disc < 0.0f) return h;
    const float tau = (-bb - std::sqrt(disc)) / (2.0f * a);
    if (tau < 0.0f || tau > 1.0f) return h;
    t = tau;
    n = (cl + ml * tau - k).normalized();
  }
  h.hit = true;
  h.time = t;
  h.normal = to_world(n);
  h.resting_position = resting(c, m, t);
  return h;
}

// A start that overlaps and presses in or slides is answered from the contact. The rest sweeps the
// separating axes over time: contact begins when the last axis starts to overlap.
ShapeCastHit2D sweep_box_box(const Box& a, Vec2 m, const Box& b) {
  ShapeCastHit2D h;
  const ContactManifold2D contact = box_box(a, b);
  if (contact.touching) {
    const float e = contact.normal.dot(m);
    // The tolerance grows with the motion, 0.005 for a length of 50, so that rounding does not
    // turn sliding into pressing in. Sliding keeps the whole motion, reported as time 1, and still
    // lifts A out by the depth.
    const float tau = std::max(m.length() * 1e-4f, 1e-5f);
    if (e < -tau) {
      h.hit = true;
      h.time = 0.0f;
      h.normal = contact.normal;
      h.resting_position = a.centre + contact.normal * contact.depth;
      return h;
    }
    if (std::fabs(e) <= tau) {
      h.hit = true;
      h.time = 1.0f;
      h.normal = contact.normal;
      h.resting_position = a.centre + m + contact.normal * contact.depth;
      return h;
    }
  }
  float t_enter = -kInfinity;
  float t_exit = kInfinity;
  Vec2 normal{0.0f, 1.0f};
  const Vec2 axes[4] = {a.cx, a.cy, b.cx, b.cy};
  const Vec2 between = a.centre - b.centre;
  for (const Vec2& axis : axes) {
    const float w = axis.dot(m);
    const float rho = projection_radius(a, axis) + projection_radius(b, axis);
    const float s = axis.dot(between);
    if (std::fabs(w) < kParallel) {
      if (rho <= std::fabs(s)) return h;
      continue;
    }
    float entry;
    float exit;
    Vec2 n;
    // The shadows overlap while |s + w t| < rho. With s = -5, rho = 2 and w = 10 that is from 0.3
    // to 0.7, and A arrives from the negative side, hence -axis.
    if (w > 0.0f) {
      entry = (-rho - s) / w;
      exit = (rho - s) / w;
      n = -axis;
    } else {
      entry = (rho - s) / w;
      exit = (-rho - s) / w;
      n = axis;
    }
    if (entry > t_enter) {
      t_enter = entry;
      normal = n;
    }
    t_exit = std::min(t_exit, exit);
    if (t_exit < t_enter) return h;
  }
  if (t_enter > 1.0f || t_exit <= 0.0f) return h;
  const float t = std::max(t_enter, 0.0f);
  h.hit = true;
  h.time = t;
  h.normal = normal;
  h.resting_position = resting(a.centre, m, t);
  return h;
}

}  // namespace

bool shape_is_usable_2d(const BodyShape2D& s) {
  // Only the fields the kind uses are checked. Any kind other than circle is handled as a
  // rectangle, here and in the queries below.
  return s.kind == kShapeCircle2D ? !std::isnan(s.radius) : !std::isnan(s.size.x) && !std::isnan(s.size.y);
}

ContactManifold2D shape_contact_2d(const BodyShape2D& a, Vec2 centre_a, float angle_a, const BodyShape2D& b,
                                   Vec2 centre_b, float angle_b) {
  if (!shape_is_usable_2d(a) || !shape_is_usable_2d(b)) return {};
  const bool a_circle = a.kind == kShapeCircle2D;
  const bool b_circle = b.kind == kShapeCircle2D;
  if (a_circle && b_circle) return circle_circle(centre_a, radius_of(a), centre_b, radius_of(b));
  if (a_circle) return circle_box(centre_a, radius_of(a), box_of(b, centre_b, angle_b));
  if (b_circle) {
    // circle_box points its normal from box to circle, which is from A to B here, so it is
    // negated.
    ContactManifold2D m = circle_box(centre_b, radius_of(b), box_of(a, centre_a, angle_a));
    m.normal = -m.normal;
    return m;
  }
  return box_box(box_of(a, centre_a, angle_a), box_of(b, centre_b, angle_b));
}

RayShapeHit2D ray_shape_2d(Vec2 origin, Vec2 direction, float max_distance, const BodyShape2D& shape, Vec2 centre,
                           float angle) {
  if (!shape_is_usable_2d(shape)) return {};
  if (shape.kind == kShapeCircle2D) return ray_circle(origin, direction, max_distance, centre, radius_of(shape));
  return ray_box(origin, direction, max_distance, box_of(shape, centre, angle));
}

ShapeCastHit2D sweep_shape_2d(const BodyShape2D& a, Vec2 centre_a, float angle_a, Vec2 motion, const BodyShape2D& b,
                              Vec2 centre_b, float angle_b) {
  if (!shape_is_usable_2d(a) || !shape_is_usable_2d(b)) return {};
  const bool a_circle = a.kind == kShapeCircle2D;
  const bool b_circle = b.kind == kShapeCircle2D;
  if (a_circle && b_circle) return sweep_circle_circle(centre_a, radius_of(a), motion, centre_b, radius_of(b));
  if (a_circle) return sweep_circle_box(centre_a, radius_of(a), motion, box_of(b, centre_b, angle_b));
  if (b_circle) {
    // Only relative motion matters: B moving by -motion against a resting A meets it at the same
    // time.
    ShapeCastHit2D h = sweep_circle_box(centre_b, radius_of(b), -motion, box_of(a, centre_a, angle_a));
    if (h.hit) {
      h.normal = -h.normal;
      // The helper's resting position is B's, so A's is worked out from the time.
      h.resting_position = resting(centre_a, motion, h.time);
    }
    return h;
  }
  return sweep_box_box(box_of(a, centre_a, angle_a), motion, box_of(b, centre_b, angle_b));
}

}  // namespace game
