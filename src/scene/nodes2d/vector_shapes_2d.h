#pragma once
// Vector shapes of the 2D pass: a stroked polyline and a filled simple
// polygon. Each keeps its CPU mesh and rebuilds it in draw_2d only when
// something that shapes it changed (the fringe follows on-screen scale
// changes beyond 10 %), then submits it with one colour.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes2d/stroke_mesh.h"

namespace game {

// Exact equality (a NaN never matches, so it always counts as a change).
inline bool same_points(const std::vector<Vec2>& held, const Vec2* points, size_t count) {
  if (held.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!(held[i].x == points[i].x) || !(held[i].y == points[i].y)) return false;
  }
  return true;
}

class Line2D : public Node2D {
 public:
  explicit Line2D(std::string name = {}) : Node2D(std::move(name)) {}

  void draw_2d(Renderer& renderer) override;

  const std::vector<Vec2>& points() const { return points_; }
  void set_points(std::vector<Vec2> points) {
    points_ = std::move(points);
    mesh_dirty_ = true;
  }
  // Copies a list in, reusing the storage; a list equal to the current one
  // keeps the mesh (scripts often write the same list every frame).
  void assign_points(const Vec2* points, size_t count) {
    if (same_points(points_, points, count)) return;
    points_.assign(points, points + count);
    mesh_dirty_ = true;
  }
  // For in-place edits (tweens): the mesh is rebuilt at the next draw.
  std::vector<Vec2>& edit_points() {
    mesh_dirty_ = true;
    return points_;
  }
  const std::vector<StrokeVertex>& vertices() const { return vertices_; }
  // How many times draw_2d rebuilt the mesh.
  uint64_t rebuild_count() const { return rebuilds_; }

  bool closed = false;
  float width = 3.0f;
  int32_t joint_mode = kLineJointMiter;
  int32_t cap_mode = kLineCapButt;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t blend_mode = 0;
  bool antialiased = false;

 private:
  std::vector<Vec2> points_;
  std::vector<StrokeVertex> vertices_;
  std::vector<uint16_t> indices_;
  bool mesh_dirty_ = true;
  bool built_closed_ = false;
  float built_width_ = 0.0f;
  int32_t built_joint_ = 0;
  int32_t built_cap_ = 0;
  bool built_dark_fringe_ = false;
  float built_feather_ = 0.0f;
  uint64_t rebuilds_ = 0;
};

class Polygon2D : public Node2D {
 public:
  explicit Polygon2D(std::string name = {}) : Node2D(std::move(name)) {}

  void draw_2d(Renderer& renderer) override;

  const std::vector<Vec2>& points() const { return points_; }
  // New points also re-arm the once-only triangulation warning.
  void set_points(std::vector<Vec2> points) {
    points_ = std::move(points);
    mesh_dirty_ = true;
    failure_reported_ = false;
  }
  // As Line2D::assign_points; an unchanged list keeps the mesh and the
  // warning state too.
  void assign_points(const Vec2* points, size_t count) {
    if (same_points(points_, points, count)) return;
    points_.assign(points, points + count);
    mesh_dirty_ = true;
    failure_reported_ = false;
  }
  std::vector<Vec2>& points_for_edit() {
    mesh_dirty_ = true;
    return points_;
  }
  // False (and empty indices) when the points do not triangulate.
  bool build_mesh(float feather, bool dark_fringe, std::vector<StrokeVertex>& vertices,
                  std::vector<uint16_t>& indices) const;
  const std::vector<StrokeVertex>& vertices() const { return vertices_; }
  uint64_t rebuild_count() const { return rebuilds_; }

  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t blend_mode = 0;
  bool antialiased = false;

 private:
  std::vector<Vec2> points_;
  std::vector<StrokeVertex> vertices_;
  std::vector<uint16_t> indices_;
  bool mesh_dirty_ = true;
  bool mesh_ok_ = false;
  bool built_antialiased_ = false;
  bool built_dark_fringe_ = false;
  float built_feather_ = 0.0f;
  bool failure_reported_ = false;
  uint64_t rebuilds_ = 0;
};

}  // namespace game
