/*
 * Draws stroked lines and filled polygons from meshes cached in the node. Each draw_2d compares
 * the current settings with the built_ values saved at the last rebuild, remakes the mesh if they
 * differ, and submits it under the node's global transform. Colour and blend mode are passed at
 * submission, so a new colour needs no rebuild, and a new blend mode needs one only when it
 * changes the tone of an antialiased fringe.
 */
#include "scene/nodes2d/vector_shapes_2d.h"

#include <algorithm>
#include <cmath>

#include "core/json_line.h"
#include "core/math/triangulate.h"
#include "platform/log.h"
#include "renderer/renderer.h"

namespace game {

namespace {

bool dark_fringe_for(int32_t blend) { return blend == kBlendMultiply || blend == kBlendScreen; }

// The fringe is one screen pixel wide; it follows the scale only past 10 %.
bool feather_moved(float built, float now) { return std::fabs(built - now) > 0.1f * std::max(now, built); }

}  // namespace

void Line2D::draw_2d(Renderer& renderer) {
  // Written as a negation so that a NaN width is refused too. Leaving here keeps mesh_dirty_ set,
  // so the next drawable state still gets its rebuild.
  if (points_.size() < 2 || !(width > 0.0f)) return;
  const Transform2D T = get_global_transform();
  const float feather = antialiased ? aa_feather(T) : 0.0f;
  const bool dark = dark_fringe_for(blend_mode);
  bool rebuild = mesh_dirty_ || closed != built_closed_ || !(width == built_width_) || joint_mode != built_joint_ ||
                 cap_mode != built_cap_ || (feather > 0.0f) != (built_feather_ > 0.0f);
  // A fringe built at 1.0 is kept at 1.05, as 0.05 is under 0.105, but rebuilt at 1.2, as 0.2
  // exceeds 0.12.
  if (!rebuild && feather > 0.0f) rebuild = dark != built_dark_fringe_ || feather_moved(built_feather_, feather);
  if (rebuild) {
    build_line2d_mesh(points_, closed, width, joint_mode, cap_mode, feather, dark, vertices_, indices_);
    // Every input compared above has to be saved here; one left out would keep differing and force
    // a rebuild on each draw.
    built_closed_ = closed;
    built_width_ = width;
    built_joint_ = joint_mode;
    built_cap_ = cap_mode;
    built_dark_fringe_ = dark;
    built_feather_ = feather;
    mesh_dirty_ = false;
    ++rebuilds_;
  }
  if (!indices_.empty()) {
    renderer.draw_colored_mesh(T, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                               static_cast<int>(indices_.size()), static_cast<uint32_t>(blend_mode), color);
  }
}

bool Polygon2D::build_mesh(float feather, bool dark_fringe, std::vector<StrokeVertex>& vertices,
                           std::vector<uint16_t>& indices) const {
  vertices.clear();
  indices.clear();
  // Too few points is an empty shape, not a failure, so no warning follows from it.
  if (points_.size() <= 2) return true;
  if (!triangulate_polygon(points_.data(), static_cast<int32_t>(points_.size()), indices)) {
    indices.clear();
    return false;
  }
  vertices.reserve(points_.size());
  // One vertex per point in the same order, because the indices were made against points_. The
  // fringe comes afterwards so that it does not disturb that match.
  for (const Vec2& p : points_) vertices.push_back(stroke_vertex(p));
  if (feather > 0.0f) add_aa_fringe(feather, dark_fringe, vertices, indices);
  return true;
}

void Polygon2D::draw_2d(Renderer& renderer) {
  if (points_.size() < 3) return;
  const Transform2D T = get_global_transform();
  const float feather = antialiased ? aa_feather(T) : 0.0f;
  const bool dark = dark_fringe_for(blend_mode);
  bool rebuild = mesh_dirty_ || antialiased != built_antialiased_;
  if (!rebuild && antialiased) rebuild = dark != built_dark_fringe_ || feather_moved(built_feather_, feather);
  if (rebuild) {
    mesh_ok_ = build_mesh(feather, dark, vertices_, indices_);
    built_antialiased_ = antialiased;
    built_feather_ = feather;
    built_dark_fringe_ = dark;
    mesh_dirty_ = false;
    ++rebuilds_;
    // Scale changes can rebuild the same bad outline many times; the flag limits that to one
    // warning. Edits through points_for_edit leave it set.
    if (!mesh_ok_ && !failure_reported_) {
      // A fixed line whose members keep this order; the name is escaped so the
      // line stays valid JSON.
      const std::string line = "{\"code\":\"polygon2d.triangulation.failed\",\"node\":" + json_quote(name()) +
                               ",\"detail\":\"points describe a self-intersecting or degenerate polygon; drawing "
                               "nothing\",\"fix\":\"keep the vertex list a simple (non-self-intersecting) ring\"}";
      platform::log(platform::LogCategory::Application, platform::LogPriority::Warning, "%s", line.c_str());
      failure_reported_ = true;
    }
  }
  // mesh_ok_ outlives the rebuild, so a failed outline stays undrawn without being triangulated
  // again on each draw.
  if (mesh_ok_ && !indices_.empty()) {
    renderer.draw_colored_mesh(T, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                               static_cast<int>(indices_.size()), static_cast<uint32_t>(blend_mode), color);
  }
}

}  // namespace game
