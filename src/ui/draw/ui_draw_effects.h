#pragma once
// What brackets a node's subtree in the UI drawing pass: its mask, its
// clip-path shape, its filter group (blur(), drop-shadow() and
// -tavric-bloom, four layer effects at most) and its colour filter.
#include <array>
#include <vector>

#include "core/math/color_matrix.h"
#include "ui/css/ui_style.h"
#include "ui/draw/ui_draw.h"

namespace game {

class Renderer;
class UINode;

// The leading matrices of a written filter list, else every set utility slot in slot order.
std::vector<ColorMatrix> collect_color_matrices(const UIStyle& style);
// The trailing matrices of a written filter list (applied after the layer effects).
std::vector<ColorMatrix> collect_post_color_matrices(const UIStyle& style);

// x, y, w, h in box coordinates, eight corner radii, then the active flag.
std::array<float, 13> resolve_clip_path_shape(const CssClipPath& clip_path, float w, float h,
                                              const CssLengthContext& ctx);

// Steps of the walk; each returns whether it pushed (or began) something.
bool push_node_mask(Renderer& renderer, UINode& node, const Transform2D& transform, float w, float h,
                    const CssLengthContext& ctx);
bool push_node_clip_path(Renderer& renderer, UINode& node, const UIPlacement& placement,
                         const CssLengthContext& ctx);
// Also follows the bloom budget state and reports "ui.bloom.budget" once per entry into it.
bool begin_node_filter_group(Renderer& renderer, UINode& node, const Transform2D& transform,
                             const CssLengthContext& ctx);

}  // namespace game
