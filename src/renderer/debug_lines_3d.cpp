#include "renderer/debug_lines_3d.h"

#include "renderer/renderer.h"

namespace game {

void draw_debug_lines_3d(Renderer& renderer, const std::vector<DebugLine3D>& lines, const Color& color,
                         int depth_tested) {
  if (lines.empty()) return;
  // The renderer takes the end points in pairs.
  std::vector<Vec3d> points;
  points.reserve(lines.size() * 2);
  for (const DebugLine3D& l : lines) {
    points.push_back(l.a);
    points.push_back(l.b);
  }
  renderer.draw_lines_3d(points.data(), static_cast<int>(lines.size()), color, depth_tested);
}

}  // namespace game
