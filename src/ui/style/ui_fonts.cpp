// Font size, line height and length context, resolved from the root down:
// em reads the parent's size while the node's own font-size resolves, then
// the node's size for everything else; rem reads the root's size.
#include "ui/style/ui_fonts.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <string_view>

#include "renderer/renderer.h"
#include "ui/style/style_to_layout.h"
#include "ui/layout/ui_layout_reuse.h"
#include "ui/layout/ui_min_size.h"
#include "ui/ui_node.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/ui_widgets.h"

namespace game {

CssLengthContext to_css_length_context(const std::array<float, 8>& c) {
  return CssLengthContext{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}

std::array<float, 8> from_css_length_context(const CssLengthContext& c) {
  return {c.viewport_width, c.viewport_height, c.safe_area_top, c.safe_area_right,
          c.safe_area_bottom, c.safe_area_left, c.em_size, c.rem_size};
}

namespace {

// Lengths compare before bytes: a name is compared byte by byte only with
// the generic names of its length.
bool generic_family(std::string_view name) {
  static constexpr std::string_view kGeneric[] = {"sans-serif", "serif",   "monospace", "system-ui", "ui-sans-serif",
                                                  "ui-serif",   "ui-monospace", "cursive", "fantasy"};
  for (std::string_view g : kGeneric)
    if (name == g) return true;
  return false;
}

}  // namespace

bool is_generic_font_family(const char* name) { return generic_family(name); }

// Not inlined into resolve_leaf_font_face, whose answer from the record stays
// a short call.
[[gnu::noinline]] int resolve_font_family(Renderer& renderer, const UINode& node) {
  const UIStyle& style = node.style;
  const char* family = nullptr;
  if (style.font_family && !generic_family(style.font_family->c_str())) family = style.font_family->c_str();
  const int weight = style.font_weight.value_or(400);
  const bool italic = style.italic.value_or(false);
  return renderer.find_font(family, weight, italic);
}

int resolve_leaf_font_face(Renderer& renderer, const UINode& node, bool use_records) {
  if (use_records && (node.flex_copy_plain & kStyleCopyPlainFont) && node.style_copy_record_holds())
    return renderer.find_font(nullptr, 400, false);
  return resolve_font_family(renderer, node);
}

float UINode::line_height_for(float size, const std::array<float, 8>& context) const {
  if (style.line_height_factor) return size * *style.line_height_factor;
  if (!style.line_height || style.line_height->is_auto()) return -1;
  if (line_height_inherited) {
    if (const UINode* parent = parent_ui_node()) return parent->line_height;
  }
  CssLengthContext ctx = to_css_length_context(context);
  ctx.em_size = size;
  return style.line_height->resolve(ctx, size);
}

void UINode::apply_loader_flex_settings() {
  if (!flex_node) return;
  // The loader shapes these at build; the cascade's copy of the style
  // resets them to the CSS defaults, so they go back on unless the style
  // says otherwise.
  // A line break has neither text nor children; the test spares most nodes
  // the attribute lookup.
  if (text.empty() && children().empty() && find_attribute("__linebreak") != nullptr) {
    if (!style.flex_basis) flex_node->set_flex_basis_percent(100);
    if (!style.width) flex_node->set_width(0);
    if (!style.height) flex_node->set_height(0);
  }
  if (text_row) {
    if (!style.flex_direction && !style.display_flex_direction) flex_node->set_flex_direction(flex::FlexDirection::Row);
    if (!style.align_items) flex_node->set_align_items(flex::Align::Baseline);
    if (!style.flex_wrap) flex_node->set_flex_wrap(flex::Wrap::Wrap);
  }
}

namespace {

// The loader's shape inputs a copy ends with: a text row, a line-break
// attribute, and whether the line break's shape applied (no text, no children).
constexpr uint8_t kShapeTextRow = 1;
constexpr uint8_t kShapeLineBreakAttribute = 2;
constexpr uint8_t kShapeLineBreak = 4;  // bit 128 of the byte is the minimum-height pass's (ui_min_size.h)

bool line_break_applies(const UINode& node) { return node.text.empty() && node.children().empty(); }

// Which font fields the style sets, recorded with a copy so that the fonts
// walk reads the style only for those while the revision holds.
constexpr uint8_t kFontsRecorded = 1;
constexpr uint8_t kFontsSize = 2;
constexpr uint8_t kFontsLineHeight = 4;  // a factor, or a line height that is not auto

uint8_t font_fields(const UIStyle& s) {
  uint8_t f = kFontsRecorded;
  if (s.font_size) f |= kFontsSize;
  if (s.line_height_factor || (s.line_height && !s.line_height->is_auto())) f |= kFontsLineHeight;
  return f;
}

// The recorded fields while they hold, else all of them.
uint8_t fonts_to_read(const UINode& node, bool use_records) {
  if (use_records && node.style_copy_record_holds())
    return node.flex_copy_fonts;
  return kFontsSize | kFontsLineHeight;
}

}  // namespace

void UINode::copy_style_to_flex(const CssLengthContext& context, bool keep_automatic_minimums) {
  if (!flex_node) return;
  const uint8_t reads = apply_style_to_flex(*flex_node, style, context, keep_automatic_minimums);
  apply_loader_flex_settings();
  flex_copy_revision = style_revision;
  flex_copy_reads = reads;
  flex_copy_context = from_css_length_context(context);
  uint8_t shape = text_row ? kShapeTextRow : 0;
  if (find_attribute("__linebreak") != nullptr)
    shape |= kShapeLineBreakAttribute | (line_break_applies(*this) ? kShapeLineBreak : 0);
  if (style.max_height) shape |= kStyleCopySetsMaxHeight;  // the minimum-height pass's bit
  flex_copy_shape = shape;
  if (style.min_width) min_width_held = 1;
  const flex::Node& f = *flex_node;
  const bool percent_height = f.height().unit == flex::Unit::Percent ||
                              f.min_height().unit == flex::Unit::Percent ||
                              f.max_height().unit == flex::Unit::Percent;
  flex_copy_fonts = font_fields(style) | min_size_style_fields(style) |
                    (style.display_grid.value_or(false) ? kStyleCopyDisplayGrid : 0) |
                    (percent_height ? kStyleCopyPercentHeight : 0);
  flex_copy_plain = (style_sets_text_settings(style) ? 0 : kStyleCopyPlainText) |
                    (style.font_family || style.font_weight || style.italic ? 0 : kStyleCopyPlainFont) |
                    (style.grid_column_span || style.grid_row_span || style.justify_self || style.align_self
                         ? 0
                         : kStyleCopyPlainGrid) |
                    (f.display() == flex::Display::None ? kStyleCopyDisplayNone : 0);
  // A copy repeats as it is unless another step writes what it wrote in a
  // way the next copy undoes: an image's natural size, a root's own copy,
  // the minimum-height pass's value under a minimum it cannot resolve, and
  // a grid item's size scope (which puts an undefined height or basis back
  // as auto).
  flex_copy_repeatable = !(layout_class_bits() & ui_layout_class::Image) && !is_ui_root() &&
                         !(style.min_height && f.min_height().unit != flex::Unit::Point) &&
                         f.height().unit != flex::Unit::Undefined && f.flex_basis().unit != flex::Unit::Undefined;
}

bool UINode::flex_copy_holds() const {
  if (!flex_copy_repeatable || flex_copy_revision != style_revision) return false;
  if (((flex_copy_shape & kShapeTextRow) != 0) != (text_row != 0)) return false;
  if ((flex_copy_shape & kShapeLineBreakAttribute) != 0 &&
      ((flex_copy_shape & kShapeLineBreak) != 0) != line_break_applies(*this))
    return false;
  // Bit for bit: equal bits resolve to equal lengths.
  for (uint32_t reads = flex_copy_reads; reads != 0; reads &= reads - 1) {
    const int i = std::countr_zero(reads);
    if (std::bit_cast<uint32_t>(length_context[i]) != std::bit_cast<uint32_t>(flex_copy_context[i])) return false;
  }
  return true;
}

namespace {

std::atomic<uint64_t> g_processed_nodes{0};
std::atomic<bool> g_copy_records_enabled{true};

// What stays the same over one walk: whether the flex styles are copied,
// the layout's reuse pass (0: process every node), and the count of nodes
// whose flex copy was made (added to the shared count once per walk).
using FontWalk = UiFontWalk;

// One node's step. `context` is the parent's (its em base is the parent's
// font size); `may_reuse` says the parent lets its children be reused (it
// was not marked itself, and it lays them out as flex items). True when the
// node's subtree is reused as it is (nothing below needs the walk); else
// `children_may_reuse` is what the node's children take.
bool resolve_own_fonts(UINode& node, const std::array<float, 8>& context, float parent_size, bool use_rem_base,
                       float parent_line_height, bool may_reuse, FontWalk& walk, bool& children_may_reuse) {
  if (may_reuse && node.layout_recorded && node.layout_reusable && !node.layout_subtree_dirty &&
      !node.layout_self_dirty && node.flex_node && parent_size == node.laid_out_parent_size &&
      parent_line_height == node.laid_out_parent_line_height && context == node.laid_out_context &&
      node.flex_node->subtree_stamp() == node.laid_out_flex_stamp) {
    node.layout_reused_pass = walk.reuse_pass;
    return true;
  }
  children_may_reuse = walk.reuse_pass != 0 && !node.layout_self_dirty && !node.inline_layout_active &&
                       !node.grid_layout_active && !node.style.display_grid.value_or(false);
  if (walk.sync_flex) {
    ++walk.processed;
    node.layout_self_dirty = 0;
    node.layout_subtree_dirty = 0;
    node.layout_recorded = 0;
    node.min_height_recorded = 0;
    node.laid_out_context = context;
    node.laid_out_parent_size = parent_size;
    node.laid_out_parent_line_height = parent_line_height;
  }
  // The style's font fields are read only where the record of its
  // revision says they are set.
  const uint8_t fonts = fonts_to_read(node, walk.use_records);
  float size = parent_size;
  if (use_rem_base) {
    size = context[7];
  } else if ((fonts & kFontsSize) != 0 && node.style.font_size) {
    CssLengthContext local = to_css_length_context(context);
    local.em_size = parent_size;
    size = node.style.font_size->resolve(local, parent_size);
  }
  node.font_size = size;
  node.line_height = (fonts & kFontsLineHeight) != 0 ? node.line_height_for(size, context) : -1;
  // The node's own context (em is its size) is what its lengths and its
  // children read; the children take it from the node.
  node.length_context = context;
  node.length_context[6] = size;
  if (walk.sync_flex && node.flex_node && !(walk.use_records && node.flex_copy_holds()))
    node.copy_style_to_flex(to_css_length_context(node.length_context), true);
  return false;
}

void resolve_node_fonts(UINode& node, const std::array<float, 8>& context, float parent_size, bool use_rem_base,
                        float parent_line_height, bool may_reuse, FontWalk& walk) {
  bool children_may_reuse = false;
  if (resolve_own_fonts(node, context, parent_size, use_rem_base, parent_line_height, may_reuse, walk,
                        children_may_reuse))
    return;
  for (UINode* child : node.ui_children())
    resolve_node_fonts(*child, node.length_context, node.font_size, false, node.line_height, children_may_reuse,
                       walk);
}

float parent_line_height_of(const UINode& node) {
  const UINode* parent = node.parent_ui_node();
  return parent ? parent->line_height : -1;
}

}  // namespace

UiFontWalk begin_ui_font_walk(uint64_t reuse_pass) {
  return UiFontWalk{true, reuse_pass, 0, g_copy_records_enabled.load(std::memory_order_relaxed)};
}

void finish_ui_font_walk(const UiFontWalk& walk) {
  g_processed_nodes.fetch_add(walk.processed, std::memory_order_relaxed);
}

bool resolve_ui_node_fonts(UINode& node, const std::array<float, 8>& context, float parent_size,
                           float parent_line_height, bool may_reuse, UiFontWalk& walk, bool& children_may_reuse) {
  return resolve_own_fonts(node, context, parent_size, false, parent_line_height, may_reuse, walk,
                           children_may_reuse);
}

void resolve_ui_subtree_fonts(UINode& node, const std::array<float, 8>& context, float parent_size,
                              float parent_line_height, bool may_reuse, UiFontWalk& walk) {
  resolve_node_fonts(node, context, parent_size, false, parent_line_height, may_reuse, walk);
}

void set_ui_style_copy_records_enabled(bool enabled) {
  g_copy_records_enabled.store(enabled, std::memory_order_relaxed);
}

uint64_t ui_layout_processed_node_count() { return g_processed_nodes.load(std::memory_order_relaxed); }

void UINode::resolve_fonts_and_sync_flex(const std::array<float, 8>& context, float parent_size, bool use_rem_base) {
  const uint64_t pass = current_layout_reuse_pass();
  const UINode* parent = parent_ui_node();
  const bool may_reuse = pass != 0 && parent != nullptr && !parent->layout_self_dirty;
  FontWalk walk = begin_ui_font_walk(pass);
  resolve_node_fonts(*this, context, parent_size, use_rem_base, parent_line_height_of(*this), may_reuse, walk);
  finish_ui_font_walk(walk);
}

void UINode::resolve_font_metrics(const std::array<float, 8>& context, float parent_size, bool use_rem_base) {
  FontWalk walk{false, 0, 0, g_copy_records_enabled.load(std::memory_order_relaxed)};
  resolve_node_fonts(*this, context, parent_size, use_rem_base, parent_line_height_of(*this), false, walk);
}

}  // namespace game
