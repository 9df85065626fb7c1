/*
 * Turns a command's clip shapes and colour matrices into the flat float arrays of
 * UIClipFilterPart. Both functions first put the arrays in a neutral state (zeros, identity
 * matrices) and write the final count last, so a null list leaves a count of zero over neutral
 * data. They do not depend on each other and can run in either order.
 */
#include "renderer/ui/ui_blocks.h"

#include <algorithm>

namespace game {

void fill_clip_section(UIClipFilterPart& part, const UIClipShapeList* shapes, const UILayerMapping& mapping) {
  part.clip_count = 0.0f;
  std::fill(part.clip_shapes.begin(), part.clip_shapes.end(), 0.0f);
  if (shapes == nullptr) return;
  // A longer list is cut to its first sixteen shapes: 20 shapes give a clip_count of 16.
  const size_t n = std::min<size_t>(shapes->size(), 16);
  const Transform2D layer = mapping.transform();
  for (size_t i = 0; i < n; ++i) {
    const UIClipShape& s = (*shapes)[i];
    // target pixel -> logical -> shape local
    const Transform2D inv = (layer * s.transform).affine_inverse();
    float* m = &part.clip_shapes[i * 16];
    m[0] = inv.x_axis.x;
    m[1] = inv.y_axis.x;
    m[2] = inv.origin.x;
    m[3] = s.width;
    m[4] = inv.x_axis.y;
    m[5] = inv.y_axis.y;
    m[6] = inv.origin.y;
    m[7] = s.height;
    for (int k = 0; k < 4; ++k) {
      m[8 + k] = s.radius_x[static_cast<size_t>(k)];
      m[12 + k] = s.radius_y[static_cast<size_t>(k)];
    }
  }
  part.clip_count = static_cast<float>(n);
}

void fill_color_section(UIClipFilterPart& part, const UIColorChain* chain) {
  for (int i = 0; i < 16; ++i) {
    float* m = &part.filters[static_cast<size_t>(i) * 20];
    std::fill(m, m + 20, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  part.filter_count = 0.0f;
  if (chain == nullptr || chain->empty()) return;
  if (chain->size() > 16) {
    // A chain that is too long is not cut: the matrices stay at identity and the count marks it.
    part.filter_count = -1.0f;
    return;
  }
  for (size_t i = 0; i < chain->size(); ++i) {
    const std::array<float, 20>& src = (*chain)[i].m;  // rows of (r, g, b, a weights), then offsets
    float* m = &part.filters[i * 20];
    for (int col = 0; col < 4; ++col) {
      // Rows become columns: the weight at src[4] (row 1, column 0) lands in m[1].
      for (int row = 0; row < 4; ++row) m[col * 4 + row] = src[static_cast<size_t>(row * 4 + col)];
    }
    for (int row = 0; row < 4; ++row) m[16 + row] = src[static_cast<size_t>(16 + row)];
  }
  part.filter_count = static_cast<float>(chain->size());
}

}  // namespace game
