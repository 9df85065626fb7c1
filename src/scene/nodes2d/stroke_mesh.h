#pragma once
// CPU meshes of the 2D vector shapes: polyline strokes with joints and caps,
// the one-screen-pixel anti-aliased fringe around a mesh's outline, and the
// checks a point list passes before any mesh is built from it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

// The vertex of both shape meshes is the renderer's 2D mesh vertex: uv is
// always (0.5, 0.5), the second colour (0, 0, 0, 1).
using StrokeVertex = MeshVertex2D;

inline StrokeVertex stroke_vertex(Vec2 p) {
  StrokeVertex v;
  v.x = p.x;
  v.y = p.y;
  v.u = 0.5f;
  v.v = 0.5f;
  v.a2 = 1.0f;
  return v;
}

enum LineJointMode : int32_t { kLineJointMiter = 0, kLineJointBevel = 1, kLineJointRound = 2 };
enum LineCapMode : int32_t { kLineCapButt = 0, kLineCapSquare = 1, kLineCapRound = 2 };

constexpr int32_t kMaxShapePoints = 2048;

// Empty when the list is usable: no points, or between `minimum` and 2048
// points, all finite.
std::string validate_points(const Vec2* points, int32_t count, int32_t minimum);
// True for fewer than 3 points; otherwise whether the ring triangulates
// (into an index list kept per thread).
bool triangulate_to_scratch(const Vec2* points, int32_t count);

// The local length of one screen pixel under `transform`.
float aa_feather(const Transform2D& transform);

const char* line_joint_mode_name(int32_t mode);
const char* line_cap_mode_name(int32_t mode);
bool parse_line_joint_mode(const std::string& name, int32_t& out);
bool parse_line_cap_mode(const std::string& name, int32_t& out);

// One corner of a stroke's outline. `edge` is the index position of the
// triangle edge from this corner to the next one along the outline (the
// triangle's first index + 0, 1 or 2) and `third` that triangle's other
// vertex; edge is -1 when the next corner is a copy of this one (a vertex
// pair started again where the last one ended).
struct StrokeCorner {
  int32_t vertex;
  int32_t edge;
  int32_t third;
};

// The outline of an open stroke as its builder lays it down, so the fringe
// need not find it from the triangles. Walked in the triangles' winding: the
// up side from the start, the end cap, the down side back to the start, the
// start cap. Every vertex of the stroke is one corner.
struct StrokeOutline {
  std::vector<StrokeCorner> up;         // walked forwards
  std::vector<StrokeCorner> end_cap;    // walked forwards
  std::vector<StrokeCorner> down;       // in build order: walked backwards
  std::vector<StrokeCorner> start_cap;  // in build order: walked backwards
  // False for a closed line (two outlines): the fringe then finds them itself.
  bool usable = false;

  void clear() {
    up.clear();
    end_cap.clear();
    down.clear();
    start_cap.clear();
    usable = false;
  }
};

// The working state of one stroke build.
struct LineStrokeBuilder {
  const Vec2* points = nullptr;
  int32_t count = 0;
  bool closed = false;
  float width = 0.0f;
  int32_t joint_mode = kLineJointMiter;
  int32_t cap_mode = kLineCapButt;
  std::vector<StrokeVertex>* vertices = nullptr;
  std::vector<uint16_t>* indices = nullptr;
  int32_t up = 0;
  int32_t down = 0;
  // Filled by build() when set (cleared first; left unusable for a closed
  // line).
  StrokeOutline* outline = nullptr;

  void build();

  // Defined here so the builder's loops inline them.
  int32_t add_vertex(Vec2 p) {
    vertices->push_back(stroke_vertex(p));
    return static_cast<int32_t>(vertices->size()) - 1;
  }
  void begin_pair(Vec2 a, Vec2 b);
  void add_quad(Vec2 a, Vec2 b);
  // `up_side` picks the side whose current vertex moves.
  void add_bevel(Vec2 p, bool up_side);
  void add_cap_fan(Vec2 centre, Vec2 from, Vec2 to, float angle);
  // An arc round `centre` from the side's current vertex to `to`, the short
  // way (a half turn goes the positive way): one vertex per whole pi/8 of
  // the turn, then `to`.
  void add_round_joint(Vec2 centre, Vec2 to, bool up_side);

 private:
  // The first quad's edge from the down to the up vertex is on the outline
  // (no start cap fan).
  bool start_edge_pending_ = false;

  int32_t index_count() const { return static_cast<int32_t>(indices->size()); }
  void add_triangle(int32_t a, int32_t b, int32_t c) {
    indices->push_back(static_cast<uint16_t>(a));
    indices->push_back(static_cast<uint16_t>(b));
    indices->push_back(static_cast<uint16_t>(c));
  }
  Vec2 position(int32_t index) const {
    const StrokeVertex& v = (*vertices)[static_cast<size_t>(index)];
    return {v.x, v.y};
  }
};

void build_line2d_mesh(const std::vector<Vec2>& points, bool closed, float width, int32_t joint, int32_t cap,
                       float feather, bool dark_fringe, std::vector<StrokeVertex>& vertices,
                       std::vector<uint16_t>& indices);

// Appends a transparent band `feather` wide around every boundary loop of the
// mesh (white, or black for multiply and screen blends). Gives up silently on
// a mesh with a repeated directed edge.
void add_aa_fringe(float feather, bool dark_fringe, std::vector<StrokeVertex>& vertices,
                   std::vector<uint16_t>& indices);

// The same band as add_aa_fringe for the stroke `outline` was recorded from,
// taken from the outline instead of welding the mesh. False, with nothing
// added, when the outline cannot say what the welded mesh's boundary is (a
// closed line; two distant corners within one 1/64 unit cell; a pair started
// again away from where the last one ended); add_aa_fringe then does it.
bool add_stroke_fringe(const StrokeOutline& outline, float feather, bool dark_fringe,
                       std::vector<StrokeVertex>& vertices, std::vector<uint16_t>& indices);

}  // namespace game
