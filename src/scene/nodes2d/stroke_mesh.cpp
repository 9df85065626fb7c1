#include "scene/nodes2d/stroke_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/math/triangulate.h"

namespace game {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kArcStep = kPi / 8.0f;
// cos and sin of k arc steps, k = 0 ... 7.
constexpr float kArcCos[8] = {1.0f, 0.92387953f, 0.70710678f, 0.38268343f, 0.0f, -0.38268343f, -0.70710678f, -0.92387953f};
constexpr float kArcSin[8] = {0.0f, 0.38268343f, 0.70710678f, 0.92387953f, 1.0f, 0.92387953f, 0.70710678f, 0.38268343f};

Vec2 direction_or(Vec2 v, Vec2 fallback) {
  if (v.length_squared() <= 0.0f) return fallback;
  const Vec2 n = v.normalized();
  return n.length_squared() > 0.0f ? n : fallback;
}

std::string format_message(const char* fmt, int32_t a, int32_t b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Vertices on a 1/64 unit grid are one point of the outline.
struct WeldKey {
  long long x;
  long long y;
  bool operator==(const WeldKey&) const = default;
};

// Hashes only place entries in the tables; no result depends on them.
inline size_t mix64(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  return static_cast<size_t>(k);
}

size_t weld_hash(const WeldKey& key) {
  return mix64(static_cast<uint64_t>(key.x) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(key.y));
}

// std::llround without the library call: exact for |v| < 2^52, where v
// minus its truncation is representable; the rest goes to llround.
inline long long round_half_away(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return std::llround(v);
  const long long t = static_cast<long long>(v);
  const double f = v - static_cast<double>(t);
  // Branch-free: the fractions are as good as random.
  return t + static_cast<long long>(f >= 0.5) - static_cast<long long>(f <= -0.5);
}

uint64_t edge_key(uint32_t x, uint32_t y) { return (static_cast<uint64_t>(x) << 32) | y; }

size_t table_size_for(size_t n) {
  size_t size = 16;
  while (size < n * 2) size <<= 1;
  return size;
}

// One fringe loop of m corners, by component so the compiler can take four
// corners at a time (this file is built without errno and floating-point
// traps to keep, which changes no rounding):
// corner k is at (x, y)[k] and is drawn by vertex first[k]; (tx, ty)[k] is
// the other vertex of the triangle holding the edge from corner k to k + 1.
struct FringeLoop {
  std::vector<float> x, y;    // m + 1: the first corner again at the end
  std::vector<float> tx, ty;  // m
  std::vector<uint32_t> first;
  std::vector<float> nx, ny;  // m + 1: the last edge's normal, then edges 0 ... m - 1
  std::vector<float> ox, oy;  // m: the fringe vertices' offsets

  void resize(size_t m) {
    x.resize(m + 1);
    y.resize(m + 1);
    tx.resize(m);
    ty.resize(m);
    first.resize(m);
    nx.resize(m + 1);
    ny.resize(m + 1);
    ox.resize(m);
    oy.resize(m);
  }
};

// The fringe's working tables, kept per thread so a rebuild every frame
// allocates nothing once they have grown. Open addressing, linear probing.
struct FringeScratch {
  // Slots of an older build count as empty, so the tables are never cleared.
  uint32_t generation = 0;
  struct WeldSlot {
    uint32_t generation;
    uint32_t id;
  };
  std::vector<WeldSlot> weld_slots;
  std::vector<WeldKey> id_key;
  std::vector<Vec2> id_pos;
  std::vector<uint32_t> id_first;
  std::vector<uint32_t> id_of;
  // A directed edge in use this build; `third` is the id of its triangle's
  // other corner.
  struct Edge {
    uint64_t key;
    uint32_t generation;
    uint32_t third;
  };
  std::vector<Edge> edge_slots;
  std::vector<uint32_t> edge_order;  // slots, in insertion order
  std::vector<int64_t> boundary_to;  // -1 none
  std::vector<uint32_t> boundary_third;
  std::vector<uint32_t> starts;
  std::vector<char> visited;
  std::vector<uint32_t> loop;
  FringeLoop band;

  // The slot of `key`, or of the empty slot where it would go.
  size_t edge_slot(uint64_t key) const {
    const size_t mask = edge_slots.size() - 1;
    for (size_t i = mix64(key) & mask;; i = (i + 1) & mask) {
      const Edge& e = edge_slots[i];
      if (e.generation != generation || e.key == key) return i;
    }
  }
  bool has_edge(uint64_t key) const { return edge_slots[edge_slot(key)].generation == generation; }
};

}  // namespace

std::string validate_points(const Vec2* points, int32_t count, int32_t minimum) {
  if (count == 0) return {};
  if (count < minimum) return format_message("needs at least %d points, got %d", minimum, count);
  if (count > kMaxShapePoints) return format_message("too many points: %d (max %d)", count, kMaxShapePoints);
  for (int32_t i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
      return format_message("points[%d] is not finite", i, 0);
    }
  }
  return {};
}

bool triangulate_to_scratch(const Vec2* points, int32_t count) {
  if (!points || count < 3) return true;
  thread_local std::vector<uint16_t> scratch;
  return triangulate_polygon(points, count, scratch);
}

float aa_feather(const Transform2D& t) {
  const float det = t.x_axis.x * t.y_axis.y - t.x_axis.y * t.y_axis.x;
  return 1.0f / std::max(0.001f, std::sqrt(std::fabs(det)));
}

const char* line_joint_mode_name(int32_t mode) {
  switch (mode) {
    case kLineJointBevel: return "bevel";
    case kLineJointRound: return "round";
    default: return "miter";
  }
}

const char* line_cap_mode_name(int32_t mode) {
  switch (mode) {
    case kLineCapSquare: return "square";
    case kLineCapRound: return "round";
    default: return "butt";
  }
}

bool parse_line_joint_mode(const std::string& name, int32_t& out) {
  if (name == "miter") out = kLineJointMiter;
  else if (name == "bevel") out = kLineJointBevel;
  else if (name == "round") out = kLineJointRound;
  else return false;
  return true;
}

bool parse_line_cap_mode(const std::string& name, int32_t& out) {
  if (name == "butt") out = kLineCapButt;
  else if (name == "square") out = kLineCapSquare;
  else if (name == "round") out = kLineCapRound;
  else return false;
  return true;
}

// ---- stroke builder -------------------------------------------------------

// The outline records below follow the triangles' winding: forwards along
// the up side, backwards along the down side.

void LineStrokeBuilder::begin_pair(Vec2 a, Vec2 b) {
  up = add_vertex(a);
  down = add_vertex(b);
  if (outline) {
    // Both continue from copies of (or, mid-line, points next to) the
    // corners before them.
    outline->up.push_back({up, -1, -1});
    outline->down.push_back({down, -1, -1});
  }
}

void LineStrokeBuilder::add_quad(Vec2 a, Vec2 b) {
  const int32_t i = add_vertex(a);
  add_vertex(b);
  const int32_t at = index_count();
  add_triangle(up, i + 1, down);
  add_triangle(up, i, i + 1);
  if (outline) {
    if (start_edge_pending_) {
      outline->down.front() = {down, at + 2, i + 1};
      start_edge_pending_ = false;
    }
    outline->up.back().edge = at + 3;
    outline->up.back().third = i + 1;
    outline->up.push_back({i, -1, -1});
    outline->down.push_back({i + 1, at + 1, up});
  }
  up = i;
  down = i + 1;
}

// Joint triangles list up, then the side's new vertex, then down, on either
// side: they wind as the quads do, so the stroke has one outline.
void LineStrokeBuilder::add_bevel(Vec2 p, bool up_side) {
  const int32_t k = add_vertex(p);
  const int32_t at = index_count();
  add_triangle(up, k, down);
  if (outline) {
    if (up_side) {
      outline->up.back().edge = at;
      outline->up.back().third = down;
      outline->up.push_back({k, -1, -1});
    } else {
      outline->down.push_back({k, at + 1, up});
    }
  }
  (up_side ? up : down) = k;
}

void LineStrokeBuilder::add_cap_fan(Vec2 centre, Vec2 from, Vec2 to, float angle) {
  const Vec2 rel = from - centre;
  const float r = rel.length();
  if (r <= 1e-5f) return;
  const int32_t steps = std::max(2, static_cast<int32_t>(std::ceil(std::fabs(angle) / kArcStep)));
  const float a0 = std::atan2(rel.y, rel.x);
  const int32_t f = add_vertex(from);
  // The start cap (turning clockwise) is walked from `to` back to `from`, the
  // end cap from `from` to `to`; both lists are in build order.
  std::vector<StrokeCorner>* cap = outline ? (angle < 0.0f ? &outline->start_cap : &outline->end_cap) : nullptr;
  if (cap) cap->push_back({f, -1, -1});
  int32_t previous = f;
  for (int32_t i = 1; i <= steps; ++i) {
    Vec2 p = to;
    if (i != steps) {
      const float a = a0 + static_cast<float>(i) * angle / static_cast<float>(steps);
      p = centre + Vec2{std::cos(a), std::sin(a)} * r;
    }
    const int32_t k = add_vertex(p);
    if (i >= 2) {
      const int32_t at = index_count();
      if (angle >= 0.0f) {
        add_triangle(f, previous, k);
        if (cap) {
          if (i == 2) (*cap)[0] = {f, at, k};
          cap->back() = {previous, at + 1, f};
        }
      } else {
        add_triangle(f, k, previous);
        if (cap && i == 2) cap->back() = {previous, at + 2, k};
      }
    }
    if (cap) cap->push_back({k, angle < 0.0f && i >= 2 ? index_count() - 2 : -1, f});
    previous = k;
  }
}

void LineStrokeBuilder::add_round_joint(Vec2 centre, Vec2 to, bool up_side) {
  const Vec2 from = position(up_side ? up : down) - centre;
  const Vec2 s = to - centre;
  float cross = from.x * s.y - from.y * s.x;
  if (cross == 0.0f) cross = 0.0f;  // -0 turns the same way as +0
  const float dot = from.dot(s);
  // Whole steps in the turn. A smooth curve's joints turn less than one
  // (tan(pi/8) = 0.41421356; the margin keeps clear of where atan2 rounds).
  int32_t h = 0;
  if (!(dot > 0.0f && std::fabs(cross) < 0.4142f * dot)) {
    h = static_cast<int32_t>(std::fabs(std::atan2(cross, dot)) / kArcStep);
  }
  // The arc's vertices are `from` turned by whole steps, and it ends at `to`.
  const float sign = cross < 0.0f ? -1.0f : 1.0f;
  for (int32_t k = 0; k < h; ++k) {
    const float c = kArcCos[k];
    const float sn = kArcSin[k] * sign;
    add_bevel(centre + Vec2{from.x * c - from.y * sn, from.x * sn + from.y * c}, up_side);
  }
  add_bevel(to, up_side);
}

void LineStrokeBuilder::build() {
  if (outline) outline->clear();
  const int32_t n = count;
  if (n < 2 || !(width > 0.0f)) return;
  const bool loop = closed && n > 2;
  const float hw = width * 0.5f;
  auto offset = [hw](Vec2 d) { return Vec2{d.y, -d.x} * hw; };
  const Vec2* P = points;

  if (outline) {
    outline->usable = !loop;
    if (loop) outline = nullptr;  // a closed line's two outlines are left to the fringe
  }
  const Vec2 d0 = direction_or(P[1] - P[0], {1.0f, 0.0f});
  if (!loop) {
    Vec2 U = P[0] + offset(d0);
    Vec2 D = P[0] - offset(d0);
    if (cap_mode == kLineCapSquare) {
      U -= d0 * hw;
      D -= d0 * hw;
    } else if (cap_mode == kLineCapRound) {
      add_cap_fan(P[0], U, D, -kPi);
    }
    begin_pair(U, D);
    start_edge_pending_ = outline && outline->start_cap.empty();
  }

  Vec2 prev = P[0];
  Vec2 dp = d0;
  const int32_t first = loop ? -1 : 1;
  const int32_t last = loop ? n : n - 2;
  for (int32_t g = first; g <= last; ++g) {
    // g runs from -1 to n: the wrapped indices need no division.
    const Vec2 c = g == -1 ? P[n - 1] : P[g == n ? 0 : g];
    const Vec2 next = P[g + 1 >= n ? g + 1 - n : g + 1];
    const Vec2 dc = direction_or(next - c, dp);
    if (g == -1) {
      prev = c;
      dp = dc;
      continue;
    }

    // Offsets toward the inner side of the turn.
    const bool inner_down = dp.y * dc.x - dp.x * dc.y <= 0.0f;
    Vec2 ui = offset(dp);
    Vec2 uc = offset(dc);
    if (inner_down) {
      ui = -ui;
      uc = -uc;
    }

    // Inner corner: the two inner edges' crossing, in coordinates relative
    // to c. Far from the origin, absolute coordinates round away the tiny
    // offsets a nearly straight joint compares (1000 has a 6e-5 step), and
    // such joints lost their corner by chance.
    bool hit = false;
    Vec2 corner{};  // I - c
    const Vec2 A = c - prev;
    const float a2 = A.length_squared();
    if (a2 > 0.0f) {
      const float alen = std::sqrt(a2);
      const Vec2 p0 = ui - A;
      const Vec2 q0 = uc;
      const Vec2 q1 = (next - c) + uc;
      const float s0 = A.cross(q0 - p0) / alen;
      const float s1 = A.cross(q1 - p0) / alen;
      const bool same_side = (s0 < -1e-5f && s1 < -1e-5f) || (s0 > 1e-5f && s1 > 1e-5f);
      if (!same_side && std::fabs(s1 - s0) >= 1e-5f) {
        const float u = s0 / (s0 - s1);
        const Vec2 x = q0 + (q1 - q0) * u;
        const float t = (x - p0).dot(A) / a2;
        // The inner edges cross at or before c + ui, so t > 1 is rounding
        // (it comes out near 1.0001 on nearly straight joints): the corner
        // is then c + ui itself.
        if (t >= 0.0f) {
          hit = true;
          corner = p0 + A * std::min(t, 1.0f);
        }
      }
    }
    const Vec2 I = c + corner;
    const Vec2 M = c - corner;

    int32_t mode = joint_mode;
    if (mode == kLineJointMiter && (!hit || corner.length_squared() / (hw * hw) > 4.0f)) mode = kLineJointBevel;

    Vec2 end_inner, end_outer, start_inner, start_outer;
    if (hit && mode == kLineJointMiter) {
      end_inner = start_inner = I;
      end_outer = start_outer = M;
    } else if (hit) {
      end_inner = start_inner = I;
      end_outer = c - ui;
      start_outer = c - uc;
    } else {
      end_inner = c + ui;
      end_outer = c - ui;
      start_inner = c + uc;
      start_outer = c - uc;
    }
    const bool outer_up = inner_down;
    auto up_of = [outer_up](Vec2 inner, Vec2 outer) { return outer_up ? outer : inner; };
    auto down_of = [outer_up](Vec2 inner, Vec2 outer) { return outer_up ? inner : outer; };

    add_quad(up_of(end_inner, end_outer), down_of(end_inner, end_outer));
    const bool closing = loop && g == n;
    if (!closing) {
      if (mode == kLineJointBevel) {
        add_bevel(start_outer, outer_up);
      } else if (mode == kLineJointRound) {
        add_round_joint(c, start_outer, outer_up);
      }
      if (!hit) begin_pair(up_of(start_inner, start_outer), down_of(start_inner, start_outer));
    }
    prev = c;
    dp = dc;
  }

  if (!loop) {
    const Vec2 L = P[n - 1];
    Vec2 U = L + offset(dp);
    Vec2 D = L - offset(dp);
    if (cap_mode == kLineCapSquare) {
      U += dp * hw;
      D += dp * hw;
    }
    const int32_t up_before = up;
    const int32_t at = index_count();
    add_quad(U, D);
    if (cap_mode == kLineCapRound) add_cap_fan(L, U, D, kPi);
    if (outline && outline->end_cap.empty()) {
      // No cap fan: the last quad's edge from U to D closes the outline.
      outline->up.back().edge = at + 4;
      outline->up.back().third = up_before;
    }
  }
}

void build_line2d_mesh(const std::vector<Vec2>& points, bool closed, float width, int32_t joint, int32_t cap,
                       float feather, bool dark_fringe, std::vector<StrokeVertex>& vertices,
                       std::vector<uint16_t>& indices) {
  vertices.clear();
  indices.clear();
  LineStrokeBuilder b;
  b.points = points.data();
  b.count = static_cast<int32_t>(points.size());
  b.closed = closed;
  b.width = width;
  b.joint_mode = joint;
  b.cap_mode = cap;
  b.vertices = &vertices;
  b.indices = &indices;
  // The builder records the outline for the fringe.
  thread_local StrokeOutline outline;
  if (feather > 0.0f) b.outline = &outline;
  b.build();
  if (feather > 0.0f && !indices.empty() && !add_stroke_fringe(outline, feather, dark_fringe, vertices, indices)) {
    add_aa_fringe(feather, dark_fringe, vertices, indices);
  }
}

// ---- anti-aliased fringe --------------------------------------------------

namespace {

// 5. Outward edge normals: Vec2::normalized and the flip away from the
// third vertex, written out by component.
void fringe_normals(FringeLoop& L, size_t m) {
  const float* x = L.x.data();
  const float* y = L.y.data();
  const float* tx = L.tx.data();
  const float* ty = L.ty.data();
  float* nx = L.nx.data() + 1;
  float* ny = L.ny.data() + 1;
  for (size_t k = 0; k < m; ++k) {
    const float dx = x[k + 1] - x[k];
    const float dy = y[k + 1] - y[k];
    const float len = std::sqrt(dx * dx + dy * dy);
    // Every value is computed, then chosen: no branches in the loop.
    const float inv = 1.0f / len;
    const float qx = dx * inv;
    const float qy = dy * inv;
    const bool zero = len == 0.0f;
    const float ux = zero ? 0.0f : qx;
    const float uy = zero ? 0.0f : qy;
    const float ax = uy;
    const float ay = -ux;
    const float mx = (x[k] + x[k + 1]) * 0.5f;
    const float my = (y[k] + y[k + 1]) * 0.5f;
    const bool flip = (tx[k] - mx) * ax + (ty[k] - my) * ay > 0.0f;
    const float fx = -ax;
    const float fy = -ay;
    nx[k] = flip ? fx : ax;
    ny[k] = flip ? fy : ay;
  }
  L.nx[0] = L.nx[m];
  L.ny[0] = L.ny[m];
}

// 6. The fringe vertices' offsets from their corners.
void fringe_offsets(FringeLoop& L, size_t m, float feather) {
  const float* nx = L.nx.data();
  const float* ny = L.ny.data();
  float* ox = L.ox.data();
  float* oy = L.oy.data();
  for (size_t k = 0; k < m; ++k) {
    const float ax = (nx[k] + nx[k + 1]) * 0.5f;
    const float ay = (ny[k] + ny[k + 1]) * 0.5f;
    const float len = std::sqrt(ax * ax + ay * ay);
    const float scale = feather / (len < 0.5f ? 0.5f : len);
    const float px = ax / len * scale;
    const float py = ay / len * scale;
    const float fx = nx[k + 1] * feather;
    const float fy = ny[k + 1] * feather;
    const bool flat = len < 1e-4f;
    ox[k] = flat ? fx : px;
    oy[k] = flat ? fy : py;
  }
}

// The band around one loop (steps 5 to 7 below), from L's first m corners.
// False when it would not fit 16-bit indices (nothing is added then).
bool emit_fringe_loop(FringeLoop& L, size_t m, float feather, bool dark_fringe, std::vector<StrokeVertex>& vertices,
                      std::vector<uint16_t>& indices) {
  const uint32_t base = static_cast<uint32_t>(vertices.size());
  if (base + m > 65535u) return false;
  L.x[m] = L.x[0];
  L.y[m] = L.y[0];
  fringe_normals(L, m);
  fringe_offsets(L, m, feather);
  const float white = dark_fringe ? 0.0f : 1.0f;
  vertices.reserve(base + m);
  for (size_t k = 0; k < m; ++k) {
    StrokeVertex v = stroke_vertex(Vec2{L.x[k], L.y[k]} + Vec2{L.ox[k], L.oy[k]});
    v.r = v.g = v.b = white;
    v.a = 0.0f;
    vertices.push_back(v);
  }
  // 7. Two triangles on each edge.
  const size_t band = indices.size();
  indices.resize(band + 6 * m);
  uint16_t* out = indices.data() + band;
  const uint32_t* first = L.first.data();
  for (size_t k = 0; k < m; ++k) {
    const size_t k1 = k + 1 == m ? 0 : k + 1;
    const uint16_t i0 = static_cast<uint16_t>(first[k]);
    const uint16_t i1 = static_cast<uint16_t>(first[k1]);
    const uint16_t o0 = static_cast<uint16_t>(base + k);
    const uint16_t o1 = static_cast<uint16_t>(base + k1);
    out[0] = i0;
    out[1] = i1;
    out[2] = o1;
    out[3] = i0;
    out[4] = o1;
    out[5] = o0;
    out += 6;
  }
  return true;
}

}  // namespace

void add_aa_fringe(float feather, bool dark_fringe, std::vector<StrokeVertex>& vertices,
                   std::vector<uint16_t>& indices) {
  if (!(feather > 0.0f) || indices.size() < 3 || vertices.empty()) return;

  thread_local FringeScratch sc;

  // 1. Weld, on demand: a vertex gets its id when a triangle first uses it,
  // so a mesh the fringe abandons (a directed edge used twice, usually early)
  // is not welded in full. Only the ids' numbering differs from welding in
  // vertex order, and nothing below depends on the numbering.
  const size_t n = vertices.size();
  if (++sc.generation == 0) {  // wrapped: old stamps could match again
    sc.weld_slots.assign(sc.weld_slots.size(), {0, 0});
    sc.edge_slots.assign(sc.edge_slots.size(), FringeScratch::Edge{0, 0, 0});
    sc.generation = 1;
  }
  const uint32_t gen = sc.generation;
  if (sc.weld_slots.size() < table_size_for(n)) sc.weld_slots.assign(table_size_for(n), {0, 0});
  sc.id_key.clear();
  sc.id_pos.clear();
  sc.id_first.clear();
  constexpr uint32_t kNoId = 0xffffffffu;
  sc.id_of.assign(n, kNoId);
  const size_t weld_mask = sc.weld_slots.size() - 1;
  FringeScratch::WeldSlot* const weld_slots = sc.weld_slots.data();
  uint32_t* const id_of = sc.id_of.data();
  const StrokeVertex* const vs = vertices.data();
  // The slot holding vertex i's key, or the empty slot where it would go.
  auto weld_slot = [&](size_t i, WeldKey& key) -> FringeScratch::WeldSlot& {
    key = WeldKey{round_half_away(static_cast<double>(vs[i].x) * 64.0),
                  round_half_away(static_cast<double>(vs[i].y) * 64.0)};
    for (size_t slot = weld_hash(key) & weld_mask;; slot = (slot + 1) & weld_mask) {
      FringeScratch::WeldSlot& held = weld_slots[slot];
      if (held.generation != gen || sc.id_key[held.id] == key) return held;
    }
  };
  auto weld = [&](size_t i) -> uint32_t {
    if (id_of[i] != kNoId) return id_of[i];
    WeldKey key;
    FringeScratch::WeldSlot& held = weld_slot(i, key);
    if (held.generation != gen) {
      held = {gen, static_cast<uint32_t>(sc.id_key.size())};
      sc.id_key.push_back(key);
      sc.id_pos.push_back({vs[i].x, vs[i].y});
      sc.id_first.push_back(static_cast<uint32_t>(i));
    }
    id_of[i] = held.id;
    return held.id;
  };

  // 2. Directed edges of the non-degenerate triangles.
  if (sc.edge_slots.size() < table_size_for(indices.size())) {
    sc.edge_slots.assign(table_size_for(indices.size()), FringeScratch::Edge{0, 0, 0});
  }
  sc.edge_order.clear();
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const uint32_t a = weld(indices[t]);
    const uint32_t b = weld(indices[t + 1]);
    const uint32_t c = weld(indices[t + 2]);
    if (a == b || b == c || a == c) continue;
    const std::pair<uint64_t, uint32_t> uses[3] = {{edge_key(b, a), c}, {edge_key(c, b), a}, {edge_key(a, c), b}};
    for (const auto& [key, third] : uses) {
      const size_t slot = sc.edge_slot(key);
      FringeScratch::Edge& e = sc.edge_slots[slot];
      if (e.generation == gen) return;  // a directed edge used twice
      e = FringeScratch::Edge{key, gen, third};
      sc.edge_order.push_back(static_cast<uint32_t>(slot));
    }
  }

  // Each used id stands for the first vertex, in vertex order, with its key:
  // an earlier vertex no triangle used (or used later) may hold it.
  for (size_t i = 0; i < n; ++i) {
    uint32_t id = id_of[i];
    if (id == kNoId) {
      WeldKey key;
      const FringeScratch::WeldSlot& held = weld_slot(i, key);
      if (held.generation != gen) continue;  // a key no triangle uses
      id = held.id;
    }
    if (i < sc.id_first[id]) {
      sc.id_first[id] = static_cast<uint32_t>(i);
      sc.id_pos[id] = {vs[i].x, vs[i].y};
    }
  }
  const std::vector<Vec2>& id_pos = sc.id_pos;
  const std::vector<uint32_t>& id_first = sc.id_first;
  const size_t ids = id_pos.size();

  // 3. Boundary: edges without their reverse, keyed by their start.
  sc.boundary_to.assign(ids, -1);
  sc.boundary_third.resize(ids);
  sc.starts.clear();
  for (uint32_t slot : sc.edge_order) {
    const FringeScratch::Edge& e = sc.edge_slots[slot];
    const uint32_t x = static_cast<uint32_t>(e.key >> 32);
    const uint32_t y = static_cast<uint32_t>(e.key & 0xffffffffu);
    if (sc.boundary_to[y] >= 0) continue;
    if (sc.has_edge(edge_key(y, x))) continue;
    sc.boundary_to[y] = x;
    sc.boundary_third[y] = e.third;
    sc.starts.push_back(y);
  }

  // 4. Loops.
  sc.visited.assign(ids, 0);
  std::vector<uint32_t>& loop = sc.loop;
  for (uint32_t start : sc.starts) {
    if (sc.visited[start]) continue;
    loop.clear();
    uint32_t id = start;
    bool closed_loop = false;
    while (true) {
      sc.visited[id] = 1;
      loop.push_back(id);
      if (loop.size() > n) break;
      if (sc.boundary_to[id] < 0) break;
      const auto next = static_cast<uint32_t>(sc.boundary_to[id]);
      if (next == start) {
        closed_loop = true;
        break;
      }
      if (sc.visited[next]) break;
      id = next;
    }
    if (!closed_loop || loop.size() < 3) continue;

    const size_t m = loop.size();
    FringeLoop& L = sc.band;
    L.resize(m);
    for (size_t k = 0; k < m; ++k) {
      const Vec2 p = id_pos[loop[k]];
      const Vec2 t = id_pos[sc.boundary_third[loop[k]]];
      L.x[k] = p.x;
      L.y[k] = p.y;
      L.tx[k] = t.x;
      L.ty[k] = t.y;
      L.first[k] = id_first[loop[k]];
    }
    if (!emit_fringe_loop(L, m, feather, dark_fringe, vertices, indices)) return;
  }
}

namespace {

// The outline fringe's working state, kept per thread as FringeScratch is.
struct OutlineScratch {
  struct Run {
    uint32_t first;  // the run's first vertex in vertex order
    int32_t edge;
    int32_t third;
  };
  std::vector<Run> runs;         // corners in one cell, one after another (third: its run)
  std::vector<uint32_t> run_of;  // by vertex
  FringeLoop band;                // the fringe loop, from its start
  // The cells holding a run (open addressing); the slots used are emptied
  // again after each stroke, so the table is never cleared in full.
  std::vector<uint64_t> cells;
  std::vector<uint32_t> used;
};

// No packed cell has INT32_MIN in either half.
constexpr uint64_t kNoCell = 0x8000000080000000ull;

// The weld's cell of a point, packed into 64 bits; false when a coordinate
// is 131072 or more (or not finite). x * 64 is exact in float, and so is its
// fraction below 2^23: the weld's rounding, without doubles.
inline bool cell_of(const StrokeVertex& v, uint64_t& out) {
  const float x = v.x * 64.0f;
  const float y = v.y * 64.0f;
  if (!(std::fabs(x) < 8388608.0f && std::fabs(y) < 8388608.0f)) return false;
  const auto tx = static_cast<int32_t>(x);
  const auto ty = static_cast<int32_t>(y);
  const float fx = x - static_cast<float>(tx);
  const float fy = y - static_cast<float>(ty);
  const int32_t cx = tx + static_cast<int32_t>(fx >= 0.5f) - static_cast<int32_t>(fx <= -0.5f);
  const int32_t cy = ty + static_cast<int32_t>(fy >= 0.5f) - static_cast<int32_t>(fy <= -0.5f);
  out = (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
  return true;
}

}  // namespace

// The welded mesh of such a stroke is its own triangles with every run of
// consecutive outline corners that share a cell merged into one corner: its
// boundary is the outline with those runs merged, provided no cell holds
// two runs, and each merged edge keeps a triangle whose third vertex lies in
// neither of its cells. The band is then the one add_aa_fringe finds, loop
// start included: the edge of the earliest triangle.
bool add_stroke_fringe(const StrokeOutline& outline, float feather, bool dark_fringe,
                       std::vector<StrokeVertex>& vertices, std::vector<uint16_t>& indices) {
  if (!(feather > 0.0f) || indices.size() < 3 || vertices.empty()) return true;
  if (!outline.usable) return false;
  const size_t n = vertices.size();
  if (outline.up.size() + outline.end_cap.size() + outline.down.size() + outline.start_cap.size() != n) return false;

  thread_local OutlineScratch sc;
  if (sc.cells.size() < table_size_for(n)) sc.cells.assign(table_size_for(n), kNoCell);
  const size_t mask = sc.cells.size() - 1;
  struct Emptied {
    OutlineScratch& sc;
    ~Emptied() {
      for (uint32_t slot : sc.used) sc.cells[slot] = kNoCell;
      sc.used.clear();
    }
  } emptied{sc};
  // False when the cell already holds a run.
  auto claim = [&](uint64_t key) {
    for (size_t slot = mix64(key) & mask;; slot = (slot + 1) & mask) {
      uint64_t& held = sc.cells[slot];
      if (held == kNoCell) {
        held = key;
        sc.used.push_back(static_cast<uint32_t>(slot));
        return true;
      }
      if (held == key) return false;
    }
  };

  // Runs, in walking order. A run that wraps round the end of the walk is
  // joined to the first one.
  const StrokeVertex* const vs = vertices.data();
  if (sc.runs.size() < n + 1) sc.runs.resize(n + 1);
  if (sc.run_of.size() < n) sc.run_of.resize(n);
  OutlineScratch::Run* const runs = sc.runs.data();
  uint32_t* const run_of = sc.run_of.data();
  uint32_t m = 0;  // runs finished
  uint64_t run_key = kNoCell;
  uint64_t first_key = kNoCell;
  OutlineScratch::Run run{};
  // False when the walk cannot describe the welded outline.
  auto walk = [&](const StrokeCorner* list, size_t count, bool backwards) {
    for (size_t i = 0; i < count; ++i) {
      const StrokeCorner& c = list[backwards ? count - 1 - i : i];
      const auto v = static_cast<uint32_t>(c.vertex);
      uint64_t key;
      if (!cell_of(vs[v], key)) return false;
      if (key != run_key) {
        if (run_key != kNoCell) {
          // A copy joined to a corner in another cell: the outline is broken there.
          if (run.edge < 0 || !claim(run_key)) return false;
          if (m == 0) first_key = run_key;
          runs[m++] = run;
        }
        run_key = key;
        run = {v, c.edge, c.third};
      } else {
        run = {std::min(run.first, v), c.edge, c.third};
      }
      run_of[v] = m;
    }
    return true;
  };
  if (!walk(outline.up.data(), outline.up.size(), false) ||
      !walk(outline.end_cap.data(), outline.end_cap.size(), false) ||
      !walk(outline.down.data(), outline.down.size(), true) ||
      !walk(outline.start_cap.data(), outline.start_cap.size(), true) || m == 0) {
    return false;
  }
  if (run_key == first_key) {
    // The last corners run on into the first run (their run_of is m).
    runs[0].first = std::min(runs[0].first, run.first);
  } else {
    if (run.edge < 0 || !claim(run_key)) return false;
    runs[m++] = run;
  }
  if (m < 3) return false;

  size_t start = 0;
  int32_t start_edge = runs[0].edge;
  for (uint32_t r = 0; r < m; ++r) {
    OutlineScratch::Run& run_r = runs[r];
    uint32_t t = run_of[static_cast<size_t>(run_r.third)];
    if (t == m) t = 0;
    if (t == r || t == (r + 1 == m ? 0 : r + 1)) return false;  // the edge's triangle is welded flat
    run_r.third = static_cast<int32_t>(t);
    if (run_r.edge < start_edge) {
      start = r;
      start_edge = run_r.edge;
    }
  }
  FringeLoop& L = sc.band;
  L.resize(m);
  for (size_t k = 0; k < m; ++k) {
    const OutlineScratch::Run& r = runs[start + k < m ? start + k : start + k - m];
    const StrokeVertex& v = vs[r.first];
    const StrokeVertex& w = vs[runs[r.third].first];
    L.x[k] = v.x;
    L.y[k] = v.y;
    L.tx[k] = w.x;
    L.ty[k] = w.y;
    L.first[k] = r.first;
  }
  emit_fringe_loop(L, m, feather, dark_fringe, vertices, indices);
  return true;
}

}  // namespace game
