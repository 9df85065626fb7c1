/*
 * Works out how much each point of a blend space counts at a position, and from that how long one
 * cycle lasts. The weights are chosen by dimension and blend mode, each path writing into a vector
 * that was first filled with zeros. The cycle length is then the weighted mean of the clip
 * lengths, so the track's lengths have to be set before its weights are updated. Nothing is kept
 * between calls apart from what is stored in the track.
 */
#include "anim3d/blend_space_weights.h"

#include <cmath>

namespace game {

namespace {

// Points and positions are stored as floats; the geometry works in doubles to lose less in the
// products and differences.
struct P {
  double x;
  double y;
};

P sub(P a, P b) { return {a.x - b.x, a.y - b.y}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y; }
// The sign tells on which side of a the vector b lies, and that is all the triangle test uses.
double cross(P a, P b) { return a.x * b.y - a.y * b.x; }
double length(P a) { return std::sqrt(dot(a, a)); }

P point_at(const BlendSpaceDecl& d, int32_t i) {
  const BlendPoint& b = d.points[static_cast<size_t>(i)];
  return {b.x, b.y};
}

// Expects at least one point and zeroed weights. The points may be in any order, as one pass finds
// the neighbours on both sides: with points at 0, 1 and 3, x = 1.5 lies a quarter of the way from
// 1 to 3, giving 0.75 and 0.25.
void weights_1d(const BlendSpaceDecl& d, double x, std::vector<float>& w) {
  const size_t n = d.points.size();
  if (n == 1) {
    w[0] = 1.0f;
    return;
  }
  if (d.blend_mode == kBlendSpaceDiscrete) {
    size_t best = 0;
    for (size_t i = 1; i < n; ++i) {
      // The strict comparison leaves a tie with the earlier point.
      if (std::fabs(d.points[i].x - x) < std::fabs(d.points[best].x - x)) best = i;
    }
    w[best] = 1.0f;
    return;
  }
  int32_t lower = -1;
  int32_t upper = -1;
  for (size_t i = 0; i < n; ++i) {
    const double px = d.points[i].x;
    // A point exactly at x counts as the lower neighbour and gets the full weight. The upper one
    // lies strictly above x, so the division below is not by zero.
    if (px <= x && (lower < 0 || px > d.points[static_cast<size_t>(lower)].x)) lower = static_cast<int32_t>(i);
    if (px > x && (upper < 0 || px < d.points[static_cast<size_t>(upper)].x)) upper = static_cast<int32_t>(i);
  }
  // Beyond either end there is no extrapolation: the outermost point plays alone.
  if (lower < 0) {
    w[static_cast<size_t>(upper)] = 1.0f;
  } else if (upper < 0) {
    w[static_cast<size_t>(lower)] = 1.0f;
  } else {
    const double xl = d.points[static_cast<size_t>(lower)].x;
    const double t = (x - xl) / (d.points[static_cast<size_t>(upper)].x - xl);
    w[static_cast<size_t>(lower)] = static_cast<float>(1.0 - t);
    w[static_cast<size_t>(upper)] = static_cast<float>(t);
  }
}

void weights_2d_interpolated(const BlendSpaceDecl& d, P p, std::vector<float>& w) {
  const size_t triangles = d.triangles.size() / 3;
  if (triangles == 0) return;
  const int32_t* tri = d.triangles.data();
  for (size_t t = 0; t < triangles; ++t) {
    const int32_t* v = tri + t * 3;
    const P a = point_at(d, v[0]);
    const P b = point_at(d, v[1]);
    const P c = point_at(d, v[2]);
    // The position is inside when all three signs agree, whichever way the corners wind. One
    // exactly on an edge can fail this test; the edge search below then finds it at distance 0 and
    // blends that edge's ends.
    const bool c1 = cross(sub(a, p), sub(b, p)) > 0.0;
    const bool c2 = cross(sub(b, p), sub(c, p)) > 0.0;
    const bool c3 = cross(sub(c, p), sub(a, p)) > 0.0;
    if (c1 != c2 || c2 != c3) continue;
    const P corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      // Close to a corner the point gets exactly 1, without tiny leftover weights on the other
      // two.
      if (std::fabs(p.x - corners[k].x) < 1e-5 && std::fabs(p.y - corners[k].y) < 1e-5) {
        w[static_cast<size_t>(v[k])] = 1.0f;
        return;
      }
    }
    const P ac = sub(c, a);
    const P ab = sub(b, a);
    const P ap = sub(p, a);
    const double cc = dot(ac, ac), bb = dot(ab, ab), cb = dot(ac, ab), pc = dot(ap, ac), pb = dot(ap, ab);
    // Solves ap = wb * ab + wc * ac. For corners (0,0), (1,0), (0,1) and p = (0.25, 0.5) this
    // gives wb = 0.25, wc = 0.5 and wa = 0.25. A triangle without area has den = 0 and leaves
    // everything on its first corner.
    const double den = cc * bb - cb * cb;
    double wb = 0.0, wc = 0.0, wa = 1.0;
    if (den != 0.0) {
      wb = (cc * pb - cb * pc) / den;
      wc = (bb * pc - cb * pb) / den;
      wa = 1.0 - wb - wc;
    }
    w[static_cast<size_t>(v[0])] = static_cast<float>(wa);
    w[static_cast<size_t>(v[1])] = static_cast<float>(wb);
    w[static_cast<size_t>(v[2])] = static_cast<float>(wc);
    return;
  }
  // Outside the hull: the nearest point of any triangle edge, shared
  // between that edge's two ends.
  int32_t best_start = -1, best_end = -1;
  P best_q{0.0, 0.0};
  double best_distance = 0.0;
  for (size_t t = 0; t < triangles; ++t) {
    const int32_t* v = tri + t * 3;
    for (int k = 0; k < 3; ++k) {
      const int32_t si = v[k];
      const int32_t ei = v[(k + 1) % 3];
      const P s = point_at(d, si);
      const P e = sub(point_at(d, ei), s);
      const double ee = dot(e, e);
      P q = s;
      if (!(ee < 1e-20)) {
        // Projects the position onto the edge, with f kept between the ends. For the edge (0,0) to
        // (2,0) and p = (0.5, -1), f is 0.25 and q is (0.5, 0), so the ends get 0.75 and 0.25.
        const double f = dot(sub(p, s), e) / ee;
        if (f >= 1.0) {
          q = point_at(d, ei);
        } else if (f > 0.0) {
          q = P{s.x + f * e.x, s.y + f * e.y};
        }
      }
      const double distance = length(sub(p, q));
      if (best_start < 0 || distance < best_distance) {
        best_start = si;
        best_end = ei;
        best_q = q;
        best_distance = distance;
      }
    }
  }
  const P s = point_at(d, best_start);
  const double l = length(sub(point_at(d, best_end), s));
  if (l != 0.0) {
    const double along = length(sub(best_q, s)) / l;
    w[static_cast<size_t>(best_start)] = static_cast<float>(1.0 - along);
    w[static_cast<size_t>(best_end)] = static_cast<float>(along);
  } else {
    w[static_cast<size_t>(best_start)] = 1.0f;
  }
}

}  // namespace

void compute_blend_weights(const BlendSpaceDecl& decl, float x, float y, std::vector<float>& weights) {
  // Clears the weights of the previous position as well as fitting the size, since the paths below
  // write just the entries they choose.
  weights.assign(decl.points.size(), 0.0f);
  if (decl.points.empty()) return;
  if (decl.dimension != 2) {
    weights_1d(decl, x, weights);
    return;
  }
  const P p{x, y};
  if (decl.blend_mode == kBlendSpaceDiscrete) {
    size_t best = 0;
    double best_sq = 0.0;
    for (size_t i = 0; i < decl.points.size(); ++i) {
      const P d = sub(point_at(decl, static_cast<int32_t>(i)), p);
      const double sq = dot(d, d);
      if (i == 0 || sq < best_sq) {
        best = i;
        best_sq = sq;
      }
    }
    weights[best] = 1.0f;
    return;
  }
  weights_2d_interpolated(decl, p, weights);
}

void update_blend_space_weights(BlendSpaceTrack& track) {
  compute_blend_weights(track.decl, track.x, track.y, track.weights);
  double sum = 0.0;
  double total = 0.0;
  for (size_t i = 0; i < track.weights.size() && i < track.lengths.size(); ++i) {
    // Points whose clip has no usable length are left out of both sums, so the others are averaged
    // among themselves. Weights 0.25 and 0.75 on clips of 1.2 s and 0.8 s give a cycle of 0.9 s.
    if (track.weights[i] > 0.0f && track.lengths[i] > 1e-5f) {
      sum += static_cast<double>(track.weights[i]) * track.lengths[i];
      total += track.weights[i];
    }
  }
  if (total > 1e-5) sum /= total;
  // A length of 0 tells advance_blend_spaces to leave the phase where it is.
  track.cycle_length = sum > 1e-5 ? sum : 0.0;
}

}  // namespace game
