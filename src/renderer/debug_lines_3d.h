#pragma once
// Hands a list of world-space segments to the renderer's 3D line pass.
#include <vector>

#include "core/math/gizmo_lines.h"

namespace game {

class Renderer;

// One submission in one colour (depth_tested 1: against the scene, 0: over
// it); nothing for an empty list.
void draw_debug_lines_3d(Renderer& renderer, const std::vector<DebugLine3D>& lines, const Color& color,
                         int depth_tested);

}  // namespace game
