// The trail's history trim and its ribbon build: control points with
// Hermite tangents, subdivision where the blade turns, the age and length
// cut, and the textured, fading quads.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scene3d/boards/trail_3d.h"

namespace game {
namespace {

Vec3d midpoint(const Vec3d& a, const Vec3d& b) { return (a + b) * 0.5; }

// Scales v down to `limit`; shorter and zero vectors stay.
Vec3d limit_length(const Vec3d& v, double limit) {
  const double len = v.length();
  if (len > limit && len > 0.0) return v * (limit / len);
  return v;
}

// atan2 of the cross and dot products gives 0 to pi without normalising and stays accurate for
// tiny angles. A vector shorter than 1e-10 has no usable direction and counts as no turn.
double vector_angle(const Vec3d& x, const Vec3d& y) {
  if (x.length_squared() < 1e-20 || y.length_squared() < 1e-20) return 0.0;
  return std::atan2(x.cross(y).length(), x.dot(y));
}

// A stored sample or the head, on its way to the curve. time is in ticks, and can be fractional
// for the head.
struct ControlPoint {
  Vec3d a, b;
  double time = 0.0;
  double distance = 0.0;
  Vec3d ta, tb;  // tangents per tick
};

// A point of the finished curve. age is in seconds while time stays in ticks; subdivide leaves age
// and length at 0 and build_trail_ribbon fills them in, newest to oldest.
struct RibbonPoint {
  Vec3d a, b;
  double time = 0.0;
  double distance = 0.0;
  double age = 0.0;
  double length = 0.0;  // band length from the newest point
};

// The tangent at `current` from its neighbours (either may be missing).
Vec3d trail_tangent(const Vec3d* previous, double previous_time, const Vec3d& current, double current_time,
                    const Vec3d* next, double next_time) {
  const float dt1 = previous ? static_cast<float>(current_time - previous_time) : 0.0f;
  const float dt2 = next ? static_cast<float>(next_time - current_time) : 0.0f;
  if (previous && next && dt1 > 0.0f && dt2 > 0.0f) {
    // The slope across both neighbours, held to three times the slower side so the curve does not
    // overshoot. Positions 0, 1 and 9 one tick apart give 4.5, cut to 3; a side at rest gives 0.
    const Vec3d t = (*next - *previous) / (next_time - previous_time);
    const double limit = 3.0 * std::min((*next - current).length() / dt2, (current - *previous).length() / dt1);
    return limit_length(t, limit);
  }
  if (next && dt2 > 0.0f) return (*next - current) / dt2;
  if (previous && dt1 > 0.0f) return (current - *previous) / dt1;
  return {};
}

// The tangent of an end point from its chord to the neighbour: mirrors the
// neighbour's tangent about the chord, falling back to the chord itself when
// the mirror would turn back.
Vec3d trail_end_tangent(const Vec3d& older, const Vec3d& newer, float span, const Vec3d& neighbour_tangent) {
  // span must be positive, which end_tangents checks. In one dimension, a chord of 2 and a
  // neighbour tangent of 3 give 1; a tangent of 5 would give -1, so the chord's 2 is used.
  const Vec3d chord = (newer - older) / span;
  Vec3d candidate = chord * 2.0 - neighbour_tangent;
  if (candidate.dot(chord) <= 0.0) candidate = chord;
  return limit_length(candidate, 3.0 * chord.length());
}

Vec3d hermite(const Vec3d& p0, const Vec3d& t0, const Vec3d& p1, const Vec3d& t1, float s, float dt) {
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = 3.0f * s2 - 2.0f * s3;
  const float h11 = s3 - s2;
  // Tangents are per tick, so dt scales them to the length of the piece. s 0 returns p0 and s 1
  // returns p1; s 0.5 weighs the ends by half each and the tangents by 0.125 and -0.125.
  return p0 * h00 + t0 * (static_cast<double>(h10) * dt) + p1 * h01 + t1 * (static_cast<double>(h11) * dt);
}

// The control points of one strip [begin, end) of the history; true when
// the head was appended as the newest.
bool control_points(const std::vector<TrailSample>& h, size_t begin, size_t end, bool with_head,
                    const TrailHead* head, double t, std::vector<ControlPoint>& out) {
  out.clear();
  for (size_t j = begin; j < end; ++j) {
    const TrailSample& s = h[j];
    const double time = static_cast<double>(s.tick);
    // The head stands at t itself, so with a head a sample at t is left out; two points at one
    // time would leave no span to divide by. At t 99.25 the sample of tick 99 is taken and that of
    // tick 100 is not, yet the latter still shapes the tangent at 99.
    if (with_head ? !(time < t) : !(time <= t)) break;  // ticks grow along the history
    const TrailSample* prev = j > begin ? &h[j - 1] : nullptr;
    const TrailSample* next = j + 1 < end ? &h[j + 1] : nullptr;
    const double pt = prev ? static_cast<double>(prev->tick) : 0.0;
    double nt = next ? static_cast<double>(next->tick) : 0.0;
    const Vec3d* na = next ? &next->a : nullptr;
    const Vec3d* nb = next ? &next->b : nullptr;
    if (!next && with_head) {
      na = &head->a;
      nb = &head->b;
      nt = t;
    }
    ControlPoint cp;
    cp.a = s.a;
    cp.b = s.b;
    cp.time = time;
    cp.distance = s.distance;
    cp.ta = trail_tangent(prev ? &prev->a : nullptr, pt, s.a, time, na, nt);
    cp.tb = trail_tangent(prev ? &prev->b : nullptr, pt, s.b, time, nb, nt);
    out.push_back(cp);
  }
  if (!with_head || out.empty()) return false;
  const ControlPoint& last = out.back();
  const bool moved = (head->a - last.a).length_squared() > 1e-12 || (head->b - last.b).length_squared() > 1e-12;
  if (!moved || !(t - last.time > 1e-9)) return false;
  const float span = static_cast<float>(t - last.time);
  ControlPoint cp;
  cp.a = head->a;
  cp.b = head->b;
  cp.time = t;
  cp.distance = last.distance + (midpoint(head->a, head->b) - midpoint(last.a, last.b)).length();
  cp.ta = (head->a - last.a) / span;
  cp.tb = (head->b - last.b) / span;
  out.push_back(cp);
  return true;
}

void end_tangents(std::vector<ControlPoint>& cps, bool head_appended) {
  if (cps.size() < 2) return;
  {
    // The oldest point had one neighbour and so a plain chord as its tangent; bending it to suit
    // that neighbour rounds off the tail.
    ControlPoint& p0 = cps[0];
    const ControlPoint& p1 = cps[1];
    const float span = static_cast<float>(p1.time - p0.time);
    if (span > 1e-9f) {
      p0.ta = trail_end_tangent(p0.a, p1.a, span, p1.ta);
      p0.tb = trail_end_tangent(p0.b, p1.b, span, p1.tb);
    }
  }
  // Without a head the newest point keeps the tangent from control_points, which may already take
  // in the sample after t.
  if (!head_appended) return;
  ControlPoint& hp = cps.back();
  const ControlPoint& before = cps[cps.size() - 2];
  const float span = static_cast<float>(hp.time - before.time);
  if (span > 1e-9f) {
    hp.ta = trail_end_tangent(before.a, hp.a, span, before.ta);
    hp.tb = trail_end_tangent(before.b, hp.b, span, before.tb);
  }
}

// Appends, newest first: every control point, with Hermite points between two
// where the blade turns (one piece per 4 degrees, at most 16).
void subdivide(const std::vector<ControlPoint>& cps, std::vector<RibbonPoint>& out) {
  const ControlPoint& newest = cps.back();
  out.push_back({newest.a, newest.b, newest.time, newest.distance, 0.0, 0.0});
  for (size_t k = cps.size() - 1; k > 0; --k) {
    const ControlPoint& p1 = cps[k];
    const ControlPoint& p0 = cps[k - 1];
    const float dt = static_cast<float>(p1.time - p0.time);
    // The blade can turn while its ends move straight, or the ends can curve while the blade keeps
    // its direction, so the largest of the three turns decides.
    const double angle = std::max({vector_angle(p0.b - p0.a, p1.b - p1.a), vector_angle(p0.ta, p1.ta),
                                   vector_angle(p0.tb, p1.tb)});
    int n = 1;
    if (angle > 0.0 && std::isfinite(angle)) {
      // A turn of 10 degrees gives ceil(2.5), so 3 pieces and 2 added points. The 0.0001 keeps an
      // exact 8 degrees at 2 pieces when rounding lands just above.
      n = std::clamp(static_cast<int>(std::ceil(angle / 0.06981317 - 0.0001)), 1, 16);
    }
    for (int i = n - 1; i >= 1; --i) {
      const float s = static_cast<float>(i) / static_cast<float>(n);
      RibbonPoint r;
      r.a = hermite(p0.a, p0.ta, p1.a, p1.ta, s, dt);
      r.b = hermite(p0.b, p0.tb, p1.b, p1.tb, s, dt);
      r.time = p0.time + (p1.time - p0.time) * s;
      r.distance = p0.distance + (p1.distance - p0.distance) * s;
      out.push_back(r);
    }
    out.push_back({p0.a, p0.b, p0.time, p0.distance, 0.0, 0.0});
  }
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void trim_trail_history(std::vector<TrailSample>& history, int64_t tick, double dt, float lifetime,
                        float max_length, bool keep_newest) {
  const size_t n = history.size();
  if (n == 0) return;
  // A lifetime of 2 seconds at 60 ticks per second gives 121.0001 ticks. The extra tick covers a
  // render time that interpolation holds up to one tick behind; the fraction covers rounding.
  const double limit = static_cast<double>(lifetime) / std::max(dt, 0.000001) + 1.0 + 0.0001;
  auto too_old = [&](const TrailSample& s) { return static_cast<double>(tick - s.tick) > limit; };
  size_t i = 0;
  while (i < n) {
    bool drop = false;
    if (i + 1 < n) {
      const TrailSample& next = history[i + 1];
      // At tick 250 with a limit of 121, a sample of tick 0 stays if the next is of tick 200,
      // because their segment is still fading. Before a gap no segment follows, so the sample's
      // own age decides.
      drop = next.starts_strip ? too_old(history[i]) : too_old(next);
    } else {
      drop = !keep_newest && too_old(history[i]);
    }
    if (!drop) break;
    ++i;
  }
  // Measured up to the sample before the newest, as the newest may still lie ahead of the render
  // time. Distances 0, 1, 2, 3, 4 with a max_length of 2 drop the first alone: 3 - 1 reaches 2, 3
  // - 2 does not. The loop stops while two samples are left.
  if (max_length > 0.0f) {
    while (n >= i + 3 && history[n - 2].distance - history[i + 1].distance >= max_length) ++i;
  }
  if (i == 0) return;
  history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(i));
  if (!history.empty()) history.front().starts_strip = false;
}

int32_t build_trail_ribbon(const std::vector<TrailSample>& history, const TrailHead* head, double t, double dt,
                           const TrailStyle& style, int32_t max_quads, std::vector<TrailRibbonVertex3D>& out,
                           AABB& bounds) {
  out.clear();
  bounds = AABB{};
  if (history.empty()) return 0;

  // Strip starts, oldest first.
  std::vector<size_t> starts{0};
  for (size_t i = 1; i < history.size(); ++i) {
    if (history[i].starts_strip) starts.push_back(i);
  }

  const double lifetime = std::max(static_cast<double>(style.lifetime), 0.0001);
  const double max_length = style.max_length;
  // Scratch reused from frame to frame (the build runs on the main thread).
  thread_local std::vector<ControlPoint> cps;
  thread_local std::vector<RibbonPoint> points;  // every kept point, strips newest first
  thread_local std::vector<std::pair<size_t, size_t>> strips;  // point ranges
  thread_local std::vector<TrailRibbonVertex3D> edges;
  points.clear();
  strips.clear();
  // Carried on from strip to strip, without the gaps, so max_length limits the trail as a whole.
  double band = 0.0;
  bool ended = false;
  // Newest strip first: age and length do not shrink towards the older end, so the first point
  // past a limit ends the work for the older strips too.
  for (size_t s = starts.size(); s-- > 0 && !ended;) {
    const size_t begin = starts[s];
    const size_t end = s + 1 < starts.size() ? starts[s + 1] : history.size();
    const bool newest = s + 1 == starts.size();
    const bool with_head = newest && head != nullptr;
    const bool head_appended = control_points(history, begin, end, with_head, head, t, cps);
    if (cps.size() < 2) continue;
    end_tangents(cps, head_appended);
    const size_t first = points.size();
    subdivide(cps, points);

    size_t last = points.size();
    for (size_t i = first; i < points.size(); ++i) {
      RibbonPoint& p = points[i];
      if (i > first) band += (midpoint(p.a, p.b) - midpoint(points[i - 1].a, points[i - 1].b)).length();
      p.age = std::max(0.0, (t - p.time) * dt);
      p.length = band;
      const bool old = p.age >= lifetime;
      const bool long_enough = max_length > 0.0 && p.length >= max_length;
      if (!old && !long_enough) continue;
      last = i;
      if (i > first) {
        const RibbonPoint& q = points[i - 1];
        double f = 1.0;
        // Finds where between q and p the limit falls: lifetime 2 with ages 1.9 and 2.1 gives f
        // 0.5 and a cut aged 2.0. When both limits are crossed, the cut nearer to q wins.
        if (old && p.age > q.age) f = std::min((lifetime - q.age) / (p.age - q.age), 1.0);
        if (long_enough && p.length > q.length) f = std::min(f, (max_length - q.length) / (p.length - q.length));
        f = std::clamp(f, 0.0, 1.0);
        const double ff = static_cast<float>(f);
        RibbonPoint cut;
        cut.a = q.a.lerp(p.a, ff);
        cut.b = q.b.lerp(p.b, ff);
        cut.time = q.time + (p.time - q.time) * f;
        cut.distance = q.distance + (p.distance - q.distance) * f;
        cut.age = q.age + (p.age - q.age) * f;
        cut.length = q.length + (p.length - q.length) * f;
        p = cut;
        last = i + 1;
      }
      ended = true;
      break;
    }
    points.resize(last);
    if (last - first >= 2) {
      strips.emplace_back(first, last);
    } else {
      // A quad needs two points, so a single one is taken back out and the next strip starts in
      // its place.
      points.resize(first);
    }
  }
  if (strips.empty()) return 0;

  const double total = points[strips.back().second - 1].length;
  const double repeat = std::max(static_cast<double>(style.texture_length), 0.000001);
  // Dropping whole repeats keeps u small without moving the picture. Newest distance 7.3 and
  // repeat 2 give base 6, so a point at distance 5 has u 0.5; once the newest passes 8 it has 1.5,
  // the same spot of a repeating texture.
  const double base = std::floor(points[strips.front().first].distance / repeat) * repeat;
  auto u_of = [&](const RibbonPoint& p) -> float {
    switch (style.texture_mode) {
      case TrailTextureMode::Wrap: return static_cast<float>(p.length / repeat);
      case TrailTextureMode::Static: return static_cast<float>((base - p.distance) / repeat);
      default:
        return total > 1e-9 ? static_cast<float>(p.length / total * style.texture_length) : 0.0f;
    }
  };
  // Both side vertices of every point, computed once: each point is shared
  // by the quads on either side of it.
  auto edge_of = [&](const RibbonPoint& p, TrailRibbonVertex3D* two) {
    const float tn = static_cast<float>(std::clamp(p.age / lifetime, 0.0, 1.0));
    const float w = clamp01(style.width_scale.evaluate(tn, 0.0f));
    const Vec3d mid = midpoint(p.a, p.b);
    // With w at most 1 the band stays between the blade's two ends, and a smaller w draws both
    // sides in towards the midpoint.
    const Vec3d half = (p.b - p.a) * (static_cast<double>(w) * 0.5);
    const ParticleRgba c = style.color.evaluate(tn, 0.0f);
    const float alpha = clamp01(c[3]) * (1.0f - clamp01(style.transparency.evaluate(tn, 0.0f)));
    const float u = u_of(p);
    for (int side = 0; side < 2; ++side) {
      const Vec3d pos = side == 0 ? mid - half : mid + half;
      two[side] = TrailRibbonVertex3D{pos.x, pos.y, pos.z, u, side == 0 ? 0.0f : 1.0f, c[0], c[1], c[2], alpha};
    }
  };

  size_t possible = 0;
  for (const auto& [first, last] : strips) possible += last - first - 1;
  // A strip of n points gives at most n - 1 quads, so this is an upper bound. Sizing once keeps
  // the indexed writes below in range; the vector is cut to the real count at the end.
  out.resize(std::min(possible, static_cast<size_t>(std::max(max_quads, 0))) * 4);
  Vec3d lo{}, hi{};
  int32_t quads = 0;
  for (const auto& [first, last] : strips) {
    // Strips lie newest first, so a full quad budget costs the oldest end of the trail.
    if (quads >= max_quads) break;
    const size_t n = last - first;
    edges.resize(n * 2);
    for (size_t i = 0; i < n; ++i) edge_of(points[first + i], &edges[i * 2]);
    for (size_t i = 0; i + 1 < n && quads < max_quads; ++i) {
      const RibbonPoint& p = points[first + i];
      const RibbonPoint& q = points[first + i + 1];
      if (p.a == q.a && p.b == q.b) continue;
      TrailRibbonVertex3D* v = &out[static_cast<size_t>(quads) * 4];
      // Runs round the quad: p's a side, q's a side, q's b side, p's b side. A point owns two
      // neighbouring entries in edges, the a side first.
      v[0] = edges[i * 2];
      v[1] = edges[i * 2 + 2];
      v[2] = edges[i * 2 + 3];
      v[3] = edges[i * 2 + 1];
      // Seeded from a real vertex; starting at zero would pull the world origin into the bounds.
      if (quads == 0) lo = hi = Vec3d{v[0].x, v[0].y, v[0].z};
      for (int k = 0; k < 4; ++k) {
        lo = {std::min(lo.x, v[k].x), std::min(lo.y, v[k].y), std::min(lo.z, v[k].z)};
        hi = {std::max(hi.x, v[k].x), std::max(hi.y, v[k].y), std::max(hi.z, v[k].z)};
      }
      ++quads;
    }
  }
  out.resize(static_cast<size_t>(quads) * 4);
  if (quads > 0) bounds = AABB{lo, hi - lo};
  return quads;
}

}  // namespace game
