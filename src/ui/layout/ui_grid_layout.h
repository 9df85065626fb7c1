#pragma once
// CSS grid containers in the UI tree: the container is a flex leaf whose
// measure function runs the grid pass; each item is laid out in a private
// flex root at the size of its grid area and placed through its
// `layout_offset`.
#include <cstdint>
#include <optional>

#include "ui/flex/node.h"

namespace game {

class UINode;

struct GridContentSize {
  float width = 0;
  float height = 0;
};

// The content size of the grid; `final` also positions every item. A grid
// past the grid limits hides its subtree and reports "ui.grid.layout_limit"
// once until it is fixed.
GridContentSize layout_css_grid(UINode& container, std::optional<float> width, std::optional<float> height, bool final);
flex::Size measure_grid_node(flex::Node* node, float width, flex::MeasureMode width_mode, float height,
                             flex::MeasureMode height_mode);
float grid_min_content_width(UINode& container);

struct MinContentCache;
// The grid pass's min-content contribution of `item`, taken into `cache`
// ahead of it when the item's grid asks every item for one: the set-up walk
// calls it while it has the item's subtree at hand, so the grid pass finds
// the widths without reading every item's subtree once more.
void take_grid_item_min_content(UINode& item, MinContentCache& cache);
// The step of set_children_auto_min_widths for a grid container: no item
// takes an automatic minimum width (those the set-up walk recorded have it).
void clear_grid_items_auto_min_widths(UINode& grid, MinContentCache& cache);

// Items keep the sizes they were measured at until their subtree changes
// (on by default). Off, every measure lays the item out again: the same
// boxes, more slowly; for checking the kept ones.
void set_grid_item_cache_enabled(bool enabled);
// How many times grid items were laid out in their private roots so far.
uint64_t grid_item_layout_count();

}  // namespace game
