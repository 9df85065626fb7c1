#pragma once
// Content-based minimum sizes of flex items (min-width and min-height of
// auto): the flex layout treats an unset minimum as 0, so without these an
// item would shrink below its longest word or its content height.
#include <cmath>
#include <cstdint>
#include <optional>

#include "ui/flex/flex_types.h"

namespace game {

class UINode;
struct UIStyle;

// Which fields the minimum-size passes test the style sets, recorded with
// each copy of the style into the flex node (beside the font fields of
// `UINode::flex_copy_fonts`, which hold bits 1-4) while its revision holds.
inline constexpr uint8_t kStyleCopySetsWidth = 8;
inline constexpr uint8_t kStyleCopySetsMinWidth = 16;
inline constexpr uint8_t kStyleCopySetsMinHeight = 32;
uint8_t min_size_style_fields(const UIStyle& s);
// The style sets a maximum height: a bit of `UINode::flex_copy_shape` (whose
// low bits are the loader's shape, ui_fonts.cpp), under the same revision.
inline constexpr uint8_t kStyleCopySetsMaxHeight = 128;

// Min-content widths of one layout: each node keeps the width it gave with
// the id of the cache it gave it for (cheaper than a map by node), so a new
// cache starts empty.
struct MinContentCache {
  MinContentCache();
  uint64_t id;
};

// The cache of the layout running on this thread, so that the grid pass,
// called from the flex calculation, shares it; null outside a layout. The
// scope restores the outer layout's cache when a nested one ends.
MinContentCache* current_min_content_cache();
class MinContentCacheScope {
 public:
  explicit MinContentCacheScope(MinContentCache& cache);
  ~MinContentCacheScope();
  MinContentCacheScope(const MinContentCacheScope&) = delete;
  MinContentCacheScope& operator=(const MinContentCacheScope&) = delete;

 private:
  MinContentCache* previous_;
};

// The automatic minimum widths of the node's children: an in-flow item of a
// row without a width or minimum of its own gets its min-content width. The
// layout's set-up walk takes this step once a node's subtree is set up.
void set_children_auto_min_widths(UINode& node, MinContentCache& cache);

// The state of one content-height pass: the viewport height that percent
// heights at the top resolve against (NaN: none), the definite heights found
// so far, and whether any minimum height was set (a second flex calculation
// is then due).
struct AutoHeightContext {
  AutoHeightContext();
  float viewport_height = NAN;
  uint8_t changed = 0;
  // Above 0 inside a subtree the layout reuses (ui_layout_reuse.h): a node
  // there whose box is as the last pass found it gives the same height.
  uint32_t inside_reused = 0;
  // Tells this pass's memo apart from other passes' (it is kept in the
  // nodes, which is cheaper than a map).
  uint64_t pass;
  // The layout's reuse pass when the context was made (it holds for the
  // pass: current_layout_reuse_pass).
  uint64_t reuse_pass;

  // The node's style height as pixels, memoised for the pass.
  std::optional<float> definite_height(const UINode& node);
  // A flex length of the node as pixels: points, or a percent of the
  // parent's definite content height (the viewport's at the top).
  std::optional<float> resolve_height(const UINode& node, flex::Value length);
};

}  // namespace game
