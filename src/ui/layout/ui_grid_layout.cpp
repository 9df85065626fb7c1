// The grid pass. Tracks are sized from the items' contributions (their
// min-content widths and their sizes measured in their own flex roots),
// then, in the final pass, every item is laid out at the size of its area.
#include "ui/layout/ui_grid_layout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ui/css/reports/ui_diagnostics.h"
#include "ui/layout/grid_tracks.h"
#include "ui/style/ui_fonts.h"
#include "ui/layout/ui_min_size.h"
#include "ui/ui_node.h"
#include "ui/ui_node_cast.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

bool g_item_cache_enabled = true;
uint64_t g_item_layouts = 0;

// While the style copy's record holds, the flex node's display is the
// style's (only the copy writes it): a line the pass reads anyway, not the
// style's own.
bool display_none(const UINode& n) {
  if (n.flex_node && n.style_copy_record_holds())
    return n.flex_node->display() == flex::Display::None;
  return n.style.display_none && *n.style.display_none == yoga_code::DisplayNone;
}

bool absolutely_positioned(const UINode& n) {
  if (n.flex_node) return n.flex_node->position_type() == flex::PositionType::Absolute;
  return n.style.position && *n.style.position == yoga_code::PositionAbsolute;
}

// A child the grid places: laid out, shown, in flow, with a flex node.
bool is_grid_item(const UINode* child) {
  return child != nullptr && !child->skip_layout && !child->grid_hidden && !display_none(*child) &&
         !absolutely_positioned(*child) && child->flex_node;
}

struct GridItem {
  UINode* node;
  GridSpan span;
  // The item's own justify-self and align-self (0: unset or auto), taken
  // with its spans.
  int32_t justify_self = 0;
  int32_t align_self = 0;
};

GridItem grid_item_of(UINode& child) {
  // The style copy's record says from a line at hand when the style sets
  // none of these.
  if ((child.flex_copy_plain & kStyleCopyPlainGrid) != 0 && child.style_copy_record_holds())
    return {&child, {1, 1}, 0, 0};
  const UIStyle& s = child.style;
  return {&child, {s.grid_column_span.value_or(1), s.grid_row_span.value_or(1)}, s.justify_self.value_or(0),
          s.align_self.value_or(0)};
}

}  // namespace

// What the final pass of a layout needs from the measure at its width: the
// column sizing depends on the width alone, and the items cannot change
// within a layout but for a nested grid hiding itself.
struct UiGridTracks {
  float width = 0;
  std::vector<GridItem> items;
  GridPlacementResult placed;
  std::vector<float> column_sizes;
  std::vector<float> column_positions;
  float column_gap = 0;  // after the distribution widened it
  float content_width = 0;
};

namespace {

std::vector<GridItem> collect_grid_items(UINode& container) {
  std::vector<GridItem> items;
  for (UINode* child : container.ui_children())
    if (is_grid_item(child)) items.push_back(grid_item_of(*child));
  return items;
}

const std::vector<GridTrack>& or_default(const UiList<GridTrack>& list) {
  static const std::vector<GridTrack> empty;
  return list ? *list : empty;
}

float points_or_zero(flex::Value v) { return v.unit == flex::Unit::Point && std::isfinite(v.value) ? v.value : 0.0f; }

// Sets the item up as the only child of its private root, sized by its
// content, and restores what it changed on the way out.
class GridItemScope {
 public:
  explicit GridItemScope(UINode& item) : item_(item), n_(*item.flex_node) {
    if (!item.wrapper_flex_node) item.wrapper_flex_node = std::make_unique<flex::Node>(n_.config());
    align_self_ = n_.align_self();
    grow_ = n_.flex_grow();
    shrink_ = n_.flex_shrink();
    basis_ = n_.flex_basis();
    height_ = n_.height();
    n_.set_align_self(flex::Align::Auto);
    n_.set_flex_grow(0);
    n_.set_flex_shrink(0);
    n_.set_flex_basis_auto();
    if (n_.parent() == nullptr) item.wrapper_flex_node->insert_child(&n_, 0);
    flex::Node& w = *item.wrapper_flex_node;
    w.set_width_auto();
    w.set_height_auto();
    for (flex::Edge e : {flex::Edge::Left, flex::Edge::Top, flex::Edge::Right, flex::Edge::Bottom}) w.set_border(e, 0);
  }
  ~GridItemScope() {
    n_.set_align_self(align_self_);
    n_.set_flex_grow(grow_);
    n_.set_flex_shrink(shrink_);
    if (basis_.unit == flex::Unit::Point) n_.set_flex_basis(basis_.value);
    else if (basis_.unit == flex::Unit::Percent) n_.set_flex_basis_percent(basis_.value);
    else n_.set_flex_basis_auto();
    if (height_.unit == flex::Unit::Point) n_.set_height(height_.value);
    else if (height_.unit == flex::Unit::Percent) n_.set_height_percent(height_.value);
    else n_.set_height_auto();
  }
  GridItemScope(const GridItemScope&) = delete;
  GridItemScope& operator=(const GridItemScope&) = delete;
  flex::Node& wrapper() { return *item_.wrapper_flex_node; }

 private:
  UINode& item_;
  flex::Node& n_;
  flex::Align align_self_;
  float grow_, shrink_;
  flex::Value basis_, height_;
};

bool percent(flex::Value v) { return v.unit == flex::Unit::Percent; }

// Whether the item can be its own root instead of the only child of a
// wrapper: measured by its content (no height), stretched across a given
// width or at its max-content width, with nothing a wrapper would place or
// resolve differently (auto margins, insets, an aspect ratio, percentages).
// It takes the same sizes without a wrapper node, its setting and restoring
// of the item's flex values, and the wrapper's own flex run. An item that
// went through its wrapper once stays in it.
bool direct_root(const flex::Node& n, std::optional<float> width, std::optional<float> height, int32_t cross) {
  if (n.parent() != nullptr || height || (width && cross != static_cast<int32_t>(flex::Align::Stretch))) return false;
  if (n.aspect_ratio() > 0) return false;
  // The counts of lengths set answer for the lines of margins and insets
  // and of maximums when none is set (+0 margins, no inset, no maximum),
  // lines the item's flex run then skips too.
  const flex::Style& s = n.style();
  if (s.outer_set != 0) {
    for (flex::Edge e : {flex::Edge::Left, flex::Edge::Top, flex::Edge::Right, flex::Edge::Bottom}) {
      if (n.margin(e).unit == flex::Unit::Auto) return false;
      if (n.position(e).unit != flex::Unit::Undefined) return false;
    }
  }
  for (flex::Value v : {n.width(), n.height(), n.min_width(), n.min_height()})
    if (v.unit == flex::Unit::Percent) return false;
  if (s.inner_set != 0 && (percent(n.max_width()) || percent(n.max_height()))) return false;
  return true;
}

// The content-height pass of an item laid out in its root. It must not take
// a reused node's recorded height: that stands for minimums the last pass set
// in the subtree, which clear_auto_min_heights has just taken away, so a box
// as that pass saw it (an item squeezed to the same area again) would keep
// its children squeezed below their content.
AutoHeightContext item_heights_context(float viewport_height) {
  AutoHeightContext context;
  context.viewport_height = viewport_height;
  context.reuse_pass = 0;
  return context;
}

GridContentSize lay_out_grid_item(UINode& item, std::optional<float> width, std::optional<float> height, int32_t cross,
                                  int32_t main) {
  ++g_item_layouts;
  if (flex::Node& direct = *item.flex_node; direct_root(direct, width, height, cross)) {
    item.clear_auto_min_heights();
    direct.calculate_layout(width.value_or(NAN), NAN);
    AutoHeightContext context = item_heights_context(NAN);
    item.apply_auto_min_height(context, false);
    if (context.changed) direct.calculate_layout(width.value_or(NAN), NAN);
    const flex::Layout& l = direct.layout();
    return {l.margin[0] + l.width + l.margin[2], l.margin[1] + l.height + l.margin[3]};
  }
  GridItemScope scope(item);
  item.clear_auto_min_heights();
  flex::Node& w = scope.wrapper();
  flex::Node& n = *item.flex_node;
  w.set_flex_direction(flex::FlexDirection::Column);
  w.set_align_items(width ? static_cast<flex::Align>(cross) : flex::Align::FlexStart);
  w.set_justify_content(main == 2 ? flex::Justify::Center : main == 3 ? flex::Justify::FlexEnd : flex::Justify::FlexStart);
  if (width) w.set_width(*width);
  if (height) w.set_height(*height);
  // No margin set: both are +0 points, without reading their line.
  const bool no_margins = n.style().outer_set == 0;
  if (height && main == 4 && (n.height().unit == flex::Unit::Auto || n.height().unit == flex::Unit::Undefined) &&
      (no_margins ||
       (n.margin(flex::Edge::Top).unit != flex::Unit::Auto && n.margin(flex::Edge::Bottom).unit != flex::Unit::Auto)) &&
      !(n.aspect_ratio() > 0)) {
    auto margin = [&](flex::Edge e) {
      if (no_margins) return 0.0f;
      const flex::Value m = n.margin(e);
      if (m.unit == flex::Unit::Point) return m.value;
      if (m.unit == flex::Unit::Percent) return width ? m.value * *width / 100.0f : 0.0f;
      return 0.0f;
    };
    n.set_height(std::max(0.0f, *height - margin(flex::Edge::Top) - margin(flex::Edge::Bottom)));
  }
  w.calculate_layout(NAN, NAN);
  AutoHeightContext context = item_heights_context(height.value_or(NAN));
  item.apply_auto_min_height(context, false);
  if (context.changed) w.calculate_layout(NAN, NAN);
  const flex::Layout& l = n.layout();
  return {l.margin[0] + l.width + l.margin[2], l.margin[1] + l.height + l.margin[3]};
}

// Whether an item's measured sizes follow from its own subtree alone: nested
// grids and inline contexts lay out nodes outside its flex subtree, images
// read their attributes, and percent heights reach up to the container.
bool grid_item_self_contained(const UINode& node) {
  // UIImage is final: its type compares cheaper than a cast.
  if (node.grid_layout_active || node.inline_layout_active || typeid(node) == typeid(UIImage)) return false;
  if (node.flex_node) {
    const flex::Node& n = *node.flex_node;
    if (percent(n.height()) || percent(n.min_height()) || percent(n.max_height())) return false;
  }
  for (const UINode* child : node.ui_children())
    if (!child->skip_layout && !grid_item_self_contained(*child)) return false;
  return true;
}

// The i-th kept entry, oldest first. They fill the array from its end, so
// that the first ones share the header's lines (most items keep two).
UiGridItemCache::Entry& kept_entry(UiGridItemCache& cache, size_t i) {
  return cache.entries[UiGridItemCache::kEntries - 1 - i];
}

bool same_key(const UiGridItemCache::Entry& e, std::optional<float> width, std::optional<float> height, int32_t cross,
              int32_t main) {
  return (e.width_defined != 0) == width.has_value() && (!width || e.width == *width) &&
         (e.height_defined != 0) == height.has_value() && (!height || e.height == *height) && e.cross == cross &&
         e.main == main;
}

// Whether the item's flex node still has the box its kept layout gave it:
// moved to a flex parent and back (its subtree unchanged), it was laid out
// there since.
bool holds_laid_out_box(const UINode& item, const UiGridItemCache& cache) {
  const flex::Layout& l = item.flex_node->layout();
  return l.left == cache.laid_out_box[0] && l.top == cache.laid_out_box[1] && l.width == cache.laid_out_box[2] &&
         l.height == cache.laid_out_box[3];
}

bool auto_height(const flex::Node& n) { return n.height().unit == flex::Unit::Auto || n.height().unit == flex::Unit::Undefined; }

// The final pass places an item in an area as tall as its row. When the
// subtree holds the item's row measure at the same width, and the area's
// height changes nothing (the item keeps its own height, or is stretched to
// exactly the height it has, with no auto margin to take up the rest and
// nothing below sized in percent), that layout is already the final one.
// What the final pass asks of an item's style, kept with its sizes (the
// style cannot change while they are kept: it would move the stamp), so
// that the pass reads none of the style's lines again.
constexpr uint8_t kAreaKnown = 1;
constexpr uint8_t kAreaAutoMargin = 2;  // an auto top or bottom margin
constexpr uint8_t kAreaStretches = 4;   // an auto height and no aspect ratio
constexpr uint8_t kAreaNoMargins = 8;   // top and bottom margins of 0 points

uint8_t area_record(const flex::Node& n) {
  uint8_t a = kAreaKnown;
  if (auto_height(n) && !(n.aspect_ratio() > 0)) a |= kAreaStretches;
  // No margin or inset set: both margins are +0 points, and their line is
  // not read.
  if (n.style().outer_set == 0) return a | kAreaNoMargins;
  const flex::Value top = n.margin(flex::Edge::Top), bottom = n.margin(flex::Edge::Bottom);
  if (top.unit == flex::Unit::Auto || bottom.unit == flex::Unit::Auto) a |= kAreaAutoMargin;
  if (top.unit == flex::Unit::Point && top.value == 0 && bottom.unit == flex::Unit::Point && bottom.value == 0)
    a |= kAreaNoMargins;
  return a;
}

// `held_height` is the height of the box the subtree holds (the one noted
// with the kept sizes, found to hold).
std::optional<GridContentSize> same_layout_in_area(const UINode& item, const UiGridItemCache::Entry& held,
                                                   float held_height, std::optional<float> width, float height,
                                                   int32_t cross, int32_t main) {
  if (held.height_defined || held.main != 1 || held.cross != cross || !width || !held.width_defined ||
      held.width != *width || main == 2 || main == 3)
    return std::nullopt;
  const flex::Node& n = *item.flex_node;
  const uint8_t area = held.area != 0 ? held.area : area_record(n);
  if (area & kAreaAutoMargin) return std::nullopt;
  if (main == 4 && (area & kAreaStretches)) {
    // The height the stretch would give, worked out as the layout does.
    auto margin = [&](flex::Edge e) {
      if (area & kAreaNoMargins) return 0.0f;
      const flex::Value m = n.margin(e);
      if (m.unit == flex::Unit::Point) return m.value;
      if (m.unit == flex::Unit::Percent) return m.value * *width / 100.0f;
      return 0.0f;
    };
    if (!(std::max(0.0f, height - margin(flex::Edge::Top) - margin(flex::Edge::Bottom)) == held_height))
      return std::nullopt;
  }
  return GridContentSize{held.result_width, held.result_height};
}

// An item is laid out again only when its subtree changed or the constraints
// are new: the row measure, the final pass and later layouts ask with the
// same ones. A size alone is enough while measuring; the final pass also
// needs the subtree to hold that layout.
GridContentSize measure_grid_item(UINode& item, std::optional<float> width, std::optional<float> height, int32_t cross,
                                  int32_t main, bool final = false) {
  if (!item.grid_item_cache) item.grid_item_cache.emplace();
  UiGridItemCache& cache = *item.grid_item_cache;
  const void* renderer = current_text_renderer();
  const MinContentCache* layout = current_min_content_cache();
  const uint64_t layout_id = layout ? layout->id : 0;
  if (cache.stamp != item.flex_node->subtree_stamp() || cache.renderer != renderer) {
    cache.count = 0;
    cache.laid_out = -1;
    cache.renderer = renderer;
    // The set-up walk's finding (no grid, inline context, image or percent
    // height at or below) answers without visiting the subtree again.
    cache.usable = item.layout_reusable || grid_item_self_contained(item) ? 1 : 0;
  }
  std::optional<GridContentSize> reused;
  uint8_t area = 0;  // the style record of the entry reused
  if (cache.usable && g_item_cache_enabled) {
    const bool holds = final && cache.laid_out >= 0 &&
                       ((layout_id != 0 && cache.box_layout == layout_id) || holds_laid_out_box(item, cache));
    for (size_t i = 0; i < cache.count && !reused; ++i) {
      const UiGridItemCache::Entry& e = kept_entry(cache, i);
      if (same_key(e, width, height, cross, main) && (!final || (holds && cache.laid_out == static_cast<int32_t>(i)))) {
        if (!final) return {e.result_width, e.result_height};
        reused = GridContentSize{e.result_width, e.result_height};
        area = e.area;
      }
    }
    if (!reused && holds && height) {
      const UiGridItemCache::Entry& held = kept_entry(cache, static_cast<size_t>(cache.laid_out));
      reused = same_layout_in_area(item, held, cache.laid_out_box[3], width, *height, cross, main);
      area = held.area;
    }
  }
  const GridContentSize r = reused ? *reused : lay_out_grid_item(item, width, height, cross, main);
  cache.stamp = item.flex_node->subtree_stamp();
  if (!cache.usable) return r;
  if (!reused || area == 0) area = area_record(*item.flex_node);
  const UiGridItemCache::Entry entry{width.value_or(0), height.value_or(0), static_cast<uint8_t>(width ? 1 : 0),
                                     static_cast<uint8_t>(height ? 1 : 0), area, cross, main, r.width, r.height};
  size_t at = 0;
  while (at < cache.count && !same_key(kept_entry(cache, at), width, height, cross, main)) ++at;
  if (at < cache.count) {
    kept_entry(cache, at) = entry;
  } else {
    if (cache.count >= UiGridItemCache::kEntries) {
      for (size_t i = 1; i < cache.count; ++i) kept_entry(cache, i - 1) = kept_entry(cache, i);
      --cache.count;
      if (cache.laid_out >= 0) --cache.laid_out;
    }
    kept_entry(cache, cache.count) = entry;
    at = cache.count++;
  }
  cache.laid_out = static_cast<int32_t>(at);
  // A layout reused was found to hold the box noted.
  if (!reused) {
    const flex::Layout& l = item.flex_node->layout();
    cache.laid_out_box[0] = l.left;
    cache.laid_out_box[1] = l.top;
    cache.laid_out_box[2] = l.width;
    cache.laid_out_box[3] = l.height;
  }
  cache.box_layout = layout_id;
  return r;
}

// Whether the style sets a minimum width: the record of the last style copy
// answers while the style is the one it copied (a line beside the flex
// node's, not the style's own).
bool sets_min_width(const UINode& n) {
  if (n.style_copy_record_holds()) return (n.flex_copy_fonts & kStyleCopySetsMinWidth) != 0;
  return static_cast<bool>(n.style.min_width);
}

float grid_item_min_contribution(UINode& item, MinContentCache& cache) {
  const flex::Node& n = *item.flex_node;
  // Only the style's own minimum: an automatic one is the layout's.
  if (sets_min_width(item) && n.min_width().unit == flex::Unit::Point) return std::max(n.min_width().value, 0.0f);
  // The copy's overflow is visible only when both axes are.
  if (n.overflow() != flex::Overflow::Visible) return 0;
  float c = item.min_content_width(cache);
  // Counts of the lengths set say from the line at hand when the maximums
  // and the margins are the initial ones (none, +0), sparing their lines.
  const flex::Style& fs = n.style();
  if (fs.inner_set != 0 && n.max_width().unit == flex::Unit::Point) c = std::min(c, n.max_width().value);
  const float margins =
      fs.outer_set != 0 ? points_or_zero(n.margin(flex::Edge::Left)) + points_or_zero(n.margin(flex::Edge::Right)) : 0.0f;
  c += margins;
  return std::max(c, 0.0f);
}

// Whether every column track the grid may size asks its items for their
// min-content contributions (an auto track or an automatic minimum: all but
// minmax(0, ...)), whatever the items' placement and the grid's width.
bool every_column_asks_min_content(const UIStyle& s) {
  auto asks = [](const GridTrack& t) { return t.kind == GridTrackKind::Auto || t.min_auto; };
  for (const GridTrack& t : or_default(s.grid_template_columns))
    if (!asks(t)) return false;
  const std::vector<GridTrack>& implicit = or_default(s.grid_auto_columns);
  if (implicit.empty()) return asks(GridTrack{});
  for (const GridTrack& t : implicit)
    if (!asks(t)) return false;
  return true;
}

float resolve_gap(const UINode& node, const std::optional<CssLength>& gap, std::optional<float> base) {
  if (!gap) return 0;
  const float v = gap->resolve(to_css_length_context(node.length_context), base.value_or(0));
  return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}

int32_t column_distribution(const UIStyle& s) {
  if (!s.justify_content) return 4;
  switch (*s.justify_content) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 6;
    case 4: return 7;
    case 5: return 8;
    default: return 1;
  }
}

bool spans_kind(const std::vector<GridTrackSize>& tracks, int32_t start, int32_t span, bool (*test)(const GridTrackSize&)) {
  for (int32_t i = start; i < start + span && i < static_cast<int32_t>(tracks.size()); ++i)
    if (test(tracks[static_cast<size_t>(i)])) return true;
  return false;
}

int32_t item_justification(const GridItem& item, const UINode& container) {
  if (item.justify_self != 0) return item.justify_self;
  return container.style.justify_items.value_or(4);
}

int32_t item_alignment(const GridItem& item, const UINode& container) {
  if (item.align_self != 0) return item.align_self;
  return container.style.align_items.value_or(4);
}

// The rows from the columns' sizes; `final` also places every item.
GridContentSize place_and_size_rows(UINode& container, const UiGridTracks& t, std::optional<float> width,
                                    std::optional<float> height, bool final, uint32_t tracks_id = 0);

// What the set-up walk found for a grid's children, in child order: which
// are items, their spans and, where every column asks for one, their
// min-content contributions. The grid's sizing in the same layout (the same
// min-content cache) takes them from here instead of from every item again.
struct SetUpChild {
  GridItem item;  // the child and, when it is an item, what the grid takes of it
  float min_contribution;
  uint8_t is_item;
  uint8_t has_contribution;
};

struct SetUpGrid {
  const Node* grid = nullptr;
  // A child hid itself since (a nested grid past the limits): the records
  // no longer tell the items.
  bool stale = false;
  std::vector<SetUpChild> children;
  size_t not_items = 0;  // children that are no items (absolutely positioned, hidden)
};

struct SetUpGrids {
  uint64_t cache_id = 0;  // the layout's min-content cache the records are of
  size_t count = 0;       // grids[0, count) are this layout's
  std::vector<SetUpGrid> grids;

  // The latest records of the grid. Among the last few only: a grid met
  // again after many others gets records of its own (the grid pass takes
  // the latest, and reads the children they miss itself).
  SetUpGrid* find(const Node* grid) {
    for (size_t i = count, seen = 0; i-- > 0 && seen < 8; ++seen)
      if (grids[i].grid == grid) return &grids[i];
    return nullptr;
  }
  SetUpGrid* latest(const Node* grid) {
    for (size_t i = count; i-- > 0;)
      if (grids[i].grid == grid) return &grids[i];
    return nullptr;
  }
  void hide(const Node* grid) {
    for (size_t i = 0; i < count; ++i)
      if (grids[i].grid == grid) grids[i].stale = true;
  }
  SetUpGrid& add(const Node* grid) {
    if (count == grids.size()) grids.emplace_back();
    SetUpGrid& g = grids[count++];
    g.grid = grid;
    g.stale = false;
    g.children.clear();
    g.not_items = 0;
    return g;
  }
};

thread_local SetUpGrids g_set_up;

const SetUpGrid* set_up_children_of(const UINode& grid, const MinContentCache& cache) {
  if (g_set_up.cache_id != cache.id) return nullptr;
  const SetUpGrid* g = g_set_up.latest(&grid);
  return g && !g->stale ? g : nullptr;
}

}  // namespace

void take_grid_item_min_content(UINode& item, MinContentCache& cache) {
  if (!item.flex_node) return;
  const Node* parent = item.parent();
  if (parent == nullptr) return;
  if (g_set_up.cache_id != cache.id) {
    g_set_up.cache_id = cache.id;
    g_set_up.count = 0;
  }
  // Consecutive items share their grid: its answer is kept for the layout
  // (the grid's style and grid flag do not change while it is set up).
  thread_local uint64_t asked_for = 0;
  thread_local const Node* asked_parent = nullptr;
  thread_local bool asks = false;
  thread_local SetUpGrid* record = nullptr;
  if (asked_for != cache.id || asked_parent != parent) {
    const UINode* grid = as_ui_node(parent);
    const bool is_grid = grid != nullptr && grid->grid_layout_active && grid->flex_node;
    asks = is_grid && every_column_asks_min_content(grid->style);
    record = nullptr;
    if (is_grid) {
      record = g_set_up.find(parent);
      if (record == nullptr) {
        // One record a child: grown once, not doubling from one.
        record = &g_set_up.add(parent);
        record->children.reserve(grid->ui_children().size());
      }
    }
    asked_for = cache.id;
    asked_parent = parent;
  }
  if (record == nullptr) return;
  // A grid item takes no automatic minimum width (the grid's own step for
  // its children, taken here while the item is at hand).
  if (!sets_min_width(item)) item.flex_node->set_min_width(NAN);
  SetUpChild child{grid_item_of(item), 0, 0, 0};
  child.is_item = is_grid_item(&item) ? 1 : 0;
  if (child.is_item && asks) {
    child.min_contribution = grid_item_min_contribution(item, cache);
    child.has_contribution = 1;
  }
  record->children.push_back(child);
  if (!child.is_item) ++record->not_items;
}

void clear_grid_items_auto_min_widths(UINode& grid, MinContentCache& cache) {
  const SetUpGrid* seen = g_set_up.cache_id == cache.id ? g_set_up.latest(&grid) : nullptr;
  size_t at = 0;
  for (UINode* child : grid.ui_children()) {
    // The set-up walk's record: this child's step is taken.
    if (seen && at < seen->children.size() && seen->children[at].item.node == child) {
      ++at;
      continue;
    }
    if (child == nullptr || !child->flex_node || child->style.min_width) continue;
    child->flex_node->set_min_width(NAN);
  }
}

void UINode::clear_auto_min_heights() {
  // Nothing set at or below: neither the flex nodes' minimums nor the
  // children's lines are read.
  if (!auto_min_heights_below) return;
  // An undefined minimum stays as it is: the style (or the copy's record of
  // it, in a line at hand) is read only for one set.
  if (flex_node && !(flex_node->min_height() == flex::kUndefinedValue) &&
      !(style_copy_record_holds() ? (flex_copy_fonts & kStyleCopySetsMinHeight) != 0 : static_cast<bool>(style.min_height)))
    flex_node->set_min_height(NAN);
  // Without UI children there is nothing below (and no inline context). The
  // set-up walk of the layout made every node with a flex node it passed an
  // inline context or not: its flag answers from the node's first line, not
  // the style and the scene children.
  // An inline context keeps its children's minimums, and its mark with them.
  const UiChildList& children = ui_children();
  if (!children.empty() &&
      (flex_node && !skip_layout ? inline_layout_active != 0 : is_inline_formatting_context()))
    return;
  for (UINode* child : children)
    child->clear_auto_min_heights();
  auto_min_heights_below = 0;
}

GridContentSize layout_css_grid(UINode& container, std::optional<float> width, std::optional<float> height, bool final) {
  if (!final && container.grid_state) {
    for (const UiGridState::Entry& e : container.grid_state->cache) {
      const bool w_match = (e.width_defined != 0) == width.has_value() && (!width || e.width == *width);
      const bool h_match = (e.height_defined != 0) == height.has_value() && (!height || e.height == *height);
      if (w_match && h_match) return {e.result_width, e.result_height};
    }
  }
  const UIStyle& s = container.style;
  const std::vector<GridTrack>& rows_template = or_default(s.grid_template_rows);
  // The final pass at the width the grid was measured at reuses that
  // measure's items and columns: recomputing them gives the same values
  // (the min-content widths are the layout's, every contribution was a
  // min-content one) and reads every item's style again.
  UiGridTracks* held = nullptr;
  if (final && width && container.grid_state && container.grid_state->tracks) {
    UiGridTracks& t = *container.grid_state->tracks;
    const uint32_t id = container.grid_state->tracks_next_id;
    bool current = t.width == *width;
    if (current) {
      current = false;
      for (const UiGridState::Entry& e : container.grid_state->cache)
        if (e.tracks_id == id) current = true;
    }
    // An item hiding itself marks the set-up record stale: a record still
    // good says none did.
    const MinContentCache* layout = current_min_content_cache();
    const bool none_hidden = current && layout && set_up_children_of(container, *layout) != nullptr;
    for (size_t i = 0; current && !none_hidden && i < t.items.size(); ++i)
      if (t.items[i].node->grid_hidden) current = false;
    if (current) held = &t;
  }
  if (held) {
    container.grid_limit_reported = 0;
    container.grid_column_sizes = held->column_sizes;
    return place_and_size_rows(container, *held, width, height, final);
  }
  std::shared_ptr<UiGridTracks> record = std::make_shared<UiGridTracks>();
  UiGridTracks& t = *record;
  // The layout's min-content widths: the item subtrees' widths do not change
  // while the grid is measured and laid out.
  MinContentCache own_min_widths;
  MinContentCache& min_widths = current_min_content_cache() ? *current_min_content_cache() : own_min_widths;
  // The items and contributions the set-up walk found, where it did.
  std::vector<float> set_up_min;  // per item; NaN: none found
  if (const SetUpGrid* found = set_up_children_of(container, min_widths)) {
    size_t at = 0;
    const std::vector<SetUpChild>& kids = found->children;
    t.items.reserve(container.ui_children().size());
    set_up_min.reserve(container.ui_children().size());
    for (UINode* child : container.ui_children()) {
      if (at < kids.size() && kids[at].item.node == child) {
        const SetUpChild& k = kids[at++];
        if (!k.is_item) continue;
        t.items.push_back(k.item);
        set_up_min.push_back(k.has_contribution ? k.min_contribution : NAN);
        continue;
      }
      if (!is_grid_item(child)) continue;
      t.items.push_back(grid_item_of(*child));
      set_up_min.push_back(NAN);
    }
    if (at != kids.size()) {
      t.items.clear();
      set_up_min.clear();
    }
  }
  if (set_up_min.empty() && t.items.empty()) t.items = collect_grid_items(container);
  const std::vector<GridItem>& items = t.items;
  const std::vector<GridTrack>& columns_template = or_default(s.grid_template_columns);
  std::vector<GridSpan> spans;
  spans.reserve(items.size());
  for (const GridItem& i : items) spans.push_back(i.span);
  t.placed = place_grid_items(spans, static_cast<int32_t>(columns_template.size()),
                              static_cast<int32_t>(rows_template.size()));
  const GridPlacementResult& placed = t.placed;
  if (!placed.ok) {
    container.grid_hidden = 1;
    g_set_up.hide(container.parent());
    if (!container.grid_limit_reported) {
      const std::string* id = container.find_attribute("id");
      report_ui_diagnostic("ui.grid.layout_limit",
                           "Grid exceeds 256 columns / 4096 rows / 4096 items; subtree hidden. Reduce tracks, spans or "
                           "items. See docs/ui-css-support.md",
                           container.document_path, id ? *id : std::string(), container.node_id());
      container.grid_limit_reported = 1;
    }
    return {0, 0};
  }
  container.grid_limit_reported = 0;
  const CssLengthContext lengths = to_css_length_context(container.length_context);
  const std::vector<GridTrackSize> column_tracks =
      build_grid_tracks(columns_template, or_default(s.grid_auto_columns), placed.columns, lengths, width);
  float column_gap = resolve_gap(container, s.column_gap, width);
  const int32_t column_dist = column_distribution(s);

  std::vector<GridContribution> column_contributions;
  column_contributions.reserve(items.size());
  bool any_max_used = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const GridPlacement& p = placed.placements[i];
    UINode& item = *items[i].node;
    float min = 0;
    if (spans_kind(column_tracks, p.column, p.column_span,
                   [](const GridTrackSize& t) { return t.kind == GridTrackKind::Auto || t.auto_minimum != 0; }))
      min = i < set_up_min.size() && !std::isnan(set_up_min[i]) ? set_up_min[i]
                                                                 : grid_item_min_contribution(item, min_widths);
    if (p.column_span > 1 &&
        spans_kind(column_tracks, p.column, p.column_span, [](const GridTrackSize& t) { return t.kind == GridTrackKind::Fr; }) &&
        !item.style.min_width)
      min = 0;
    // With a definite width, an item's max-content width only sizes the
    // auto tracks of a span without fr tracks: skip its layout otherwise.
    const bool max_used =
        !width || (spans_kind(column_tracks, p.column, p.column_span,
                              [](const GridTrackSize& t) { return t.kind == GridTrackKind::Auto; }) &&
                   !spans_kind(column_tracks, p.column, p.column_span,
                               [](const GridTrackSize& t) { return t.kind == GridTrackKind::Fr; }));
    any_max_used = any_max_used || max_used;
    const float measured = max_used ? measure_grid_item(item, std::nullopt, std::nullopt, 1, 1).width : 0.0f;
    column_contributions.push_back({p.column, p.column_span, min, std::max(min, measured)});
  }
  t.column_sizes = size_grid_tracks(column_tracks, column_contributions, width, column_gap, column_dist == 4);
  container.grid_column_sizes = t.column_sizes;
  t.content_width = grid_span_size(t.column_sizes, column_gap, 0, static_cast<int32_t>(t.column_sizes.size()));
  t.column_positions = position_grid_tracks(t.column_sizes, column_gap, width, column_dist);
  t.column_gap = column_gap;
  // A max-content contribution may have laid an item out: only a sizing
  // from min-content widths alone is kept for the final pass.
  if (!final && width && !any_max_used) {
    t.width = *width;
    if (!container.grid_state) container.grid_state = std::make_unique<UiGridState>();
    container.grid_state->tracks = std::move(record);
    return place_and_size_rows(container, *container.grid_state->tracks, width, height, final,
                               ++container.grid_state->tracks_next_id);
  }
  return place_and_size_rows(container, t, width, height, final);
}

namespace {

GridContentSize place_and_size_rows(UINode& container, const UiGridTracks& t, std::optional<float> width,
                                    std::optional<float> height, bool final, uint32_t tracks_id) {
  const UIStyle& s = container.style;
  const std::vector<GridTrack>& rows_template = or_default(s.grid_template_rows);
  const std::vector<GridItem>& items = t.items;
  const GridPlacementResult& placed = t.placed;
  const std::vector<float>& column_sizes = t.column_sizes;
  const std::vector<float>& column_positions = t.column_positions;
  const float column_gap = t.column_gap;
  const float content_width = t.content_width;
  const CssLengthContext lengths = to_css_length_context(container.length_context);
  const float row_gap = resolve_gap(container, s.row_gap, height);
  const int32_t row_dist = s.align_content.value_or(4);

  std::vector<GridContribution> row_contributions;
  row_contributions.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const GridPlacement& p = placed.placements[i];
    const float w = grid_span_size(column_sizes, column_gap, p.column, p.column_span);
    const float h = measure_grid_item(*items[i].node, w, std::nullopt, item_justification(items[i], container), 1).height;
    row_contributions.push_back({p.row, p.row_span, h, h});
  }
  const std::vector<GridTrackSize> row_tracks =
      build_grid_tracks(rows_template, or_default(s.grid_auto_rows), placed.rows, lengths, height);
  const std::vector<float> row_sizes = size_grid_tracks(row_tracks, row_contributions, height, row_gap, row_dist == 4);
  container.grid_row_sizes = row_sizes;
  float content_height = 0;
  for (float r : row_sizes) content_height += r;
  if (placed.rows > 1) content_height += static_cast<float>(placed.rows - 1) * row_gap;

  if (final) {
    float gap = row_gap;
    const std::vector<float> row_positions = position_grid_tracks(row_sizes, gap, height, row_dist);
    const flex::Layout& box = container.flex_node->layout();
    const float left = box.padding[0] + box.border[0], top = box.padding[1] + box.border[1];
    for (size_t i = 0; i < items.size(); ++i) {
      const GridPlacement& p = placed.placements[i];
      UINode& item = *items[i].node;
      measure_grid_item(item, grid_span_size(column_sizes, column_gap, p.column, p.column_span),
                        grid_span_size(row_sizes, gap, p.row, p.row_span), item_justification(items[i], container),
                        item_alignment(items[i], container), true);
      item.layout_offset = {column_positions[static_cast<size_t>(p.column)] + left,
                            row_positions[static_cast<size_t>(p.row)] + top};
    }
    // When the set-up walk saw every child and all were items (none has
    // hidden itself since), no child is laid out here.
    const MinContentCache* layout = current_min_content_cache();
    const SetUpGrid* seen = layout ? set_up_children_of(container, *layout) : nullptr;
    const bool only_items = seen && seen->not_items == 0 && seen->children.size() == container.ui_children().size();
    for (UINode* child : container.ui_children()) {
      if (only_items) break;
      if (child == nullptr || child->skip_layout || !child->flex_node) continue;
      if (!absolutely_positioned(*child) && !child->grid_hidden && !display_none(*child)) continue;
      // Laid out here, the subtree no longer holds any measured layout.
      child->grid_item_cache.reset();
      GridItemScope scope(*child);
      flex::Node& w = scope.wrapper();
      w.set_width(box.width);
      w.set_height(box.height);
      w.set_border(flex::Edge::Left, box.border[0]);
      w.set_border(flex::Edge::Top, box.border[1]);
      w.set_border(flex::Edge::Right, box.border[2]);
      w.set_border(flex::Edge::Bottom, box.border[3]);
      w.calculate_layout(NAN, NAN);
      child->layout_offset = {0, 0};
    }
  } else {
    if (!container.grid_state) container.grid_state = std::make_unique<UiGridState>();
    auto& cache = container.grid_state->cache;
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back({width.value_or(0), static_cast<uint8_t>(width ? 1 : 0), height.value_or(0),
                     static_cast<uint8_t>(height ? 1 : 0), content_width, content_height, tracks_id});
  }
  return {content_width, content_height};
}

}  // namespace

void set_grid_item_cache_enabled(bool enabled) { g_item_cache_enabled = enabled; }
uint64_t grid_item_layout_count() { return g_item_layouts; }

flex::Size measure_grid_node(flex::Node* fnode, float width, flex::MeasureMode width_mode, float height,
                             flex::MeasureMode height_mode) {
  auto* node = fnode ? static_cast<UINode*>(fnode->context()) : nullptr;
  if (node == nullptr) return {0, 0};
  const std::optional<float> h =
      height_mode == flex::MeasureMode::Exactly ? std::optional<float>(std::max(height, 0.0f)) : std::nullopt;
  const std::optional<float> w =
      width_mode == flex::MeasureMode::Exactly ? std::optional<float>(std::max(width, 0.0f)) : std::nullopt;
  GridContentSize r = layout_css_grid(*node, w, h, false);
  float out_w = r.width;
  if (width_mode == flex::MeasureMode::AtMost) {
    if (width < r.width) r = layout_css_grid(*node, std::max(width, 0.0f), h, false);
    out_w = std::min(width, r.width);
  } else if (width_mode == flex::MeasureMode::Exactly) {
    out_w = width;
  }
  float out_h = r.height;
  if (height_mode == flex::MeasureMode::Exactly) out_h = height;
  else if (height_mode == flex::MeasureMode::AtMost) out_h = std::min(height, r.height);
  return {out_w, out_h};
}

float grid_min_content_width(UINode& container) {
  if (container.grid_state && container.grid_state->min_content_valid) return container.grid_state->min_content_width;
  const std::vector<GridItem> items = collect_grid_items(container);
  const UIStyle& s = container.style;
  std::vector<GridSpan> spans;
  for (const GridItem& i : items) spans.push_back(i.span);
  const GridPlacementResult placed =
      place_grid_items(spans, static_cast<int32_t>(or_default(s.grid_template_columns).size()), 0);
  float result = 0;
  if (placed.ok) {
    const CssLengthContext lengths = to_css_length_context(container.length_context);
    const auto tracks = build_grid_tracks(or_default(s.grid_template_columns), or_default(s.grid_auto_columns),
                                          placed.columns, lengths, std::nullopt);
    MinContentCache own_cache;
    MinContentCache& cache = current_min_content_cache() ? *current_min_content_cache() : own_cache;
    std::vector<GridContribution> contributions;
    for (size_t i = 0; i < items.size(); ++i) {
      const float c = grid_item_min_contribution(*items[i].node, cache);
      contributions.push_back({placed.placements[i].column, placed.placements[i].column_span, c, c});
    }
    const float gap = resolve_gap(container, s.column_gap, 0.0f);
    const std::vector<float> sizes = size_grid_tracks(tracks, contributions, std::nullopt, gap, false);
    result = grid_span_size(sizes, gap, 0, static_cast<int32_t>(sizes.size()));
  }
  if (!container.grid_state) container.grid_state = std::make_unique<UiGridState>();
  container.grid_state->min_content_width = result;
  container.grid_state->min_content_valid = 1;
  return result;
}

}  // namespace game
