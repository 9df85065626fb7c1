/*
 * Lays out a UI node whose children are all inline as lines of text, images and edges, using one
 * flex leaf for the whole subtree. Set-up flattens the subtree into runs and feeds them to a
 * layout cache. The flex pass then measures the leaf through that cache, and the read-back turns
 * the placed items into per-line rectangles and a box for each inline node. Runs refer to nodes by
 * index into the context's node list, so the two lists are rebuilt together. The read-back needs
 * the final flex layout, and nested baselines use the rectangles it leaves behind.
 */
#include "ui/layout/ui_inline_context.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "ui/css/apply/css_apply.h"
#include "ui/css/properties/css_text.h"
#include "ui/style/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_node_cast.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/style/style_to_layout.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

constexpr std::string_view kInlineTags[] = {"span", "a",     "strong", "em",   "b",  "i",   "u",
                                            "small", "code", "mark",   "label", "br", "img", "svg"};

// An explicit flex direction of either kind counts, even a column. The display-derived direction
// counts only when it is a row, with -1 standing for unset.
bool row_or_grid(const UIStyle& s) {
  return s.display_grid.value_or(false) || s.flex_direction.has_value() ||
         s.display_flex_direction.value_or(-1) == yoga_code::Row;
}

// The order is a contract: other code here reads index 0 as ascent, 1 as descent, 2 as line gap
// and 7 as x-height. Descent is negative below the baseline, as the baseline sums here expect.
std::array<float, 8> metrics_of(Renderer& r, float size, int face) {
  const FontMetrics fm = r.font_metrics(size, face);
  return {fm.ascent,         fm.descent,           fm.line_gap,           fm.underline_position,
          fm.underline_thickness, fm.strikeout_position, fm.strikeout_thickness, fm.x_height};
}

// Reads the node's stored metrics, so font_metrics must be filled for the current font first.
float line_height_of(const UINode& n) {
  return resolve_line_height(n.line_height, n.font_metrics[0], n.font_metrics[1], n.font_metrics[2]);
}

// Percent stays separate because no container width is known while runs are built; it travels on
// in the run's percent_width.
struct EdgeInset {
  float width = 0;
  float percent = 0;
};

// Padding in points plus the border of one side; a percent padding apart.
EdgeInset inline_edge_inset(const UINode& n, flex::Edge edge) {
  EdgeInset e;
  if (!n.flex_node) return e;
  const flex::Value p = n.flex_node->padding(edge);
  if (p.unit == flex::Unit::Point && std::isfinite(p.value)) e.width = p.value;
  if (p.unit == flex::Unit::Percent && std::isfinite(p.value)) e.percent = p.value;
  const float b = n.flex_node->border(edge);
  if (std::isfinite(b)) e.width += b;
  return e;
}

// Vertical padding plus border of one side, percentages of `base`.
float vertical_inset(const UINode& n, flex::Edge edge, float base) {
  if (!n.flex_node) return 0;
  float v = 0;
  const flex::Value p = n.flex_node->padding(edge);
  if (p.unit == flex::Unit::Point && std::isfinite(p.value)) v = p.value;
  if (p.unit == flex::Unit::Percent && std::isfinite(p.value)) v = p.value * 0.01f * base;
  const float b = n.flex_node->border(edge);
  if (std::isfinite(b)) v += b;
  return v;
}

// Vertical alignment against the parent's font: lengths, middle, text-top
// and text-bottom become a shift; top and bottom stay modes of their own.
void apply_vertical_align(const UINode& node, const std::array<float, 8>& parent_metrics, InlineRun& run,
                          float& shift) {
  // A positive shift raises the run above the parent's baseline. For middle, a run 20 high with
  // its baseline at 15 and a parent x-height of 8 gets 10 - 15 + 4 = -1, so its centre lies 4
  // above the baseline, half the x-height.
  const int mode = run.vertical_align;
  shift = 0;
  if (mode == 6 && node.style.vertical_align_length)
    shift = node.style.vertical_align_length->resolve(to_css_length_context(node.length_context), run.line_height);
  else if (mode == 1)
    shift = run.line_height * 0.5f - run.baseline + parent_metrics[7] * 0.5f;
  else if (mode == 4)
    shift = parent_metrics[0] - run.baseline;
  else if (mode == 5)
    shift = run.line_height - run.baseline + parent_metrics[1];
  // Every mode but 2 and 3 is now expressed by the shift, so it is cleared to plain baseline
  // alignment; otherwise it could be applied again. Modes 2 and 3 keep a zero shift here.
  if (mode != 2 && mode != 3) run.vertical_align = 0;
}

bool is_visible_rect(const UiRect& r) { return r.width > 0 && r.height > 0; }

UiRect unite(const UiRect& a, const UiRect& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// Recursive: one absolute, untagged, non-inline, row or grid descendant disqualifies the whole
// subtree. Children that are not UI nodes are ignored, and a node with no children passes, which
// lets leaves end the recursion.
bool UINode::has_only_inline_children() const {
  for (const auto& c : children()) {
    const UINode* child = as_ui_node(c.get());
    if (child == nullptr) continue;
    if (child->style.position.value_or(0) == yoga_code::PositionAbsolute) return false;
    const std::string* tag = child->find_attribute("__tag");
    if (tag == nullptr || std::find(std::begin(kInlineTags), std::end(kInlineTags), *tag) == std::end(kInlineTags))
      return false;
    if (row_or_grid(child->style) || !child->has_only_inline_children()) return false;
  }
  return true;
}

bool UINode::is_inline_formatting_context() const {
  if (!inline_content_allowed || row_or_grid(style)) return false;
  // The check below also succeeds for an empty node, so at least one UI child is required here to
  // keep plain leaves from becoming contexts.
  bool any = false;
  for (const auto& c : children())
    if (as_ui_node(c.get()) != nullptr) any = true;
  return any && has_only_inline_children();
}

void clear_inline_context(UINode& node) {
  node.inline_layout_active = 0;
  node.inline_nodes.clear();
  node.inline_runs.clear();
  node.inline_layout_result = InlineLayout{};
  node.inline_layout.reset();
}

// Walks the subtree in pre-order, appending each node to the context's list and then its runs:
// left edge, children or text, right edge. `parent_shift` is the summed baseline shift of the
// inline ancestors.
void build_inline_runs(UINode& context, UINode& node, Renderer& renderer, float parent_shift) {
  node.skip_layout = 0;
  const uint64_t index = context.inline_nodes.size();
  // Registered before any early return, so a hidden node or a line break still takes an index and
  // gets a box from the read-back. The override starts at zero size.
  context.inline_nodes.push_back(&node);
  node.inline_root = &context;
  node.layout_override = {0, 0, 0, 0};
  node.has_layout_override = 1;
  node.line_rects.clear();
  if (node.style.display_none.value_or(yoga_code::DisplayFlex) == yoga_code::DisplayNone) return;
  node.font_face = resolve_font_family(renderer, node);
  node.font_metrics = metrics_of(renderer, node.font_size, node.font_face);

  InlineRun tmpl;
  tmpl.node_index = index;
  tmpl.line_height = line_height_of(node);
  tmpl.baseline = baseline_in_line(tmpl.line_height, node.font_metrics[0], node.font_metrics[1]);
  tmpl.vertical_align = node.style.vertical_align.value_or(0);
  tmpl.white_space = node.style.white_space.value_or(node.style.no_wrap.value_or(false) ? 1 : 0);
  tmpl.break_anywhere = node.style.break_words.value_or(false) ? 1 : 0;
  if (node.find_attribute("__linebreak") != nullptr) {
    tmpl.is_line_break = 1;
    context.inline_runs.push_back(tmpl);
    return;
  }
  // The parent's metrics are already current: the context sets its own before the walk, and every
  // inline parent is visited before its children.
  const UINode* parent = node.parent_ui_node();
  const std::array<float, 8>& parent_metrics = parent != nullptr ? parent->font_metrics : context.font_metrics;
  float own_shift = 0;
  if (auto* image = dynamic_cast<UIImage*>(&node)) {
    InlineRun run = tmpl;
    run.is_box = 1;
    // Picks the first usable size: a finite point length clamped at zero, then the SVG size, then
    // the texture size. A 50% width with an SVG width of 24 therefore gives 24.
    auto side = [&](flex::Value v, float svg, int tex) {
      if (v.unit == flex::Unit::Point && std::isfinite(v.value)) return std::max(0.0f, v.value);
      if (svg > 0) return svg;
      return static_cast<float>(std::max(0, tex));
    };
    const flex::Value wv = node.flex_node ? node.flex_node->width() : flex::Value{NAN, flex::Unit::Undefined};
    const flex::Value hv = node.flex_node ? node.flex_node->height() : flex::Value{NAN, flex::Unit::Undefined};
    run.width = side(wv, image->svg_width, image->texture ? image->texture->width : 0);
    const float h = side(hv, image->svg_height, image->texture ? image->texture->height : 0);
    // The baseline equals the height, so the image stands on the text baseline. Both must be set
    // before the alignment call, which reads them: a 24 high image set to middle with an x-height
    // of 8 gets 12 - 24 + 4 = -8.
    run.line_height = h;
    run.baseline = h;
    apply_vertical_align(node, parent_metrics, run, own_shift);
    run.baseline_shift = parent_shift + own_shift;
    context.inline_runs.push_back(run);
    return;
  }
  // Must precede the edge and text runs, which copy `tmpl`, so that all of a node's runs share one
  // shift.
  apply_vertical_align(node, parent_metrics, tmpl, own_shift);
  tmpl.baseline_shift = parent_shift + own_shift;
  const auto push_edge = [&](flex::Edge edge, bool start) {
    const EdgeInset e = inline_edge_inset(node, edge);
    // A side with no padding or border adds no run.
    if (e.width == 0 && e.percent == 0) return;
    InlineRun run = tmpl;
    run.is_edge = 1;
    run.is_start_edge = start ? 1 : 0;
    run.width = e.width;
    run.percent_width = e.percent;
    context.inline_runs.push_back(run);
  };
  push_edge(flex::Edge::Left, true);
  bool has_children = false;
  for (const auto& c : node.children()) {
    auto* child = dynamic_cast<UINode*>(c.get());
    if (child == nullptr) continue;
    has_children = true;
    build_inline_runs(context, *child, renderer, tmpl.baseline_shift);
  }
  // Only a node without UI children contributes its own display text; with children, the text
  // comes from them.
  if (!has_children) {
    InlineRun run = tmpl;
    run.text = apply_text_transform(node.display_text(), node.style.text_transform.value_or(0));
    context.inline_runs.push_back(run);
  }
  push_edge(flex::Edge::Right, false);
}

// Requires a flex node. Its flex children are removed first because the node becomes a leaf sized
// by its measure function, with the subtree represented by runs instead.
void setup_inline_context(UINode& node, Renderer& renderer) {
  node.flex_node->remove_all_children();
  node.inline_layout_active = 1;
  node.inline_nodes.clear();
  node.inline_runs.clear();
  node.text_lines.clear();
  node.text_lines_valid = 0;
  node.font_face = resolve_font_family(renderer, node);
  node.font_metrics = metrics_of(renderer, node.font_size, node.font_face);
  for (const auto& c : node.children())
    if (auto* child = dynamic_cast<UINode*>(c.get())) build_inline_runs(node, *child, renderer, 0);
  // Parallel to inline_nodes, so a run's node_index also finds its font record.
  std::vector<InlineFontRecord> fonts;
  fonts.reserve(node.inline_nodes.size());
  for (const UINode* n : node.inline_nodes) fonts.push_back({n->font_face, n->font_size, n->letter_spacing_px()});
  InlineParams p;
  p.face = node.font_face;
  p.font_size = node.font_size;
  p.letter_spacing = node.letter_spacing_px();
  p.line_height = line_height_of(node);
  p.baseline = baseline_in_line(p.line_height, node.font_metrics[0], node.font_metrics[1]);
  p.x_height = node.font_metrics[7];
  p.line_clamp = node.style.line_clamp.value_or(0);
  p.wrap = white_space_wraps(node.style.white_space.value_or(node.style.no_wrap.value_or(false) ? 1 : 0)) ? 1 : 0;
  const auto visible = [](const UiRec<CssOverflow>& o) { return o.value_or(CssOverflow::Visible) == CssOverflow::Visible; };
  // The ellipsis takes effect only if overflow is something other than visible on at least one
  // axis.
  p.ellipsis = node.style.text_overflow_ellipsis.value_or(false) &&
                       (!visible(node.style.overflow_x) || !visible(node.style.overflow_y))
                   ? 1
                   : 0;
  if (!node.inline_layout) node.inline_layout = std::make_unique<InlineLayoutCache>();
  const bool changed = node.inline_layout->update(node.inline_runs, fonts, p, &renderer);
  node.flex_node->set_context(&node);
  node.flex_node->set_measure_func(&measure_inline_node);
  node.flex_node->set_baseline_func(&baseline_ui_node);
  // Dirtied only when the cache reports a change, so an unchanged subtree does not force a new
  // measure by itself.
  if (changed) node.flex_node->mark_dirty();
}

// Results are kept per width and ellipsis flag. Callers get a reference to a cached layout and
// copy it before changing it, since later lookups must find the untouched positions.
const InlineLayout& layout_inline_content(UINode& context, Renderer& renderer, float width, bool ellipsis) {
  if (!context.inline_layout) context.inline_layout = std::make_unique<InlineLayoutCache>();
  InlineLayoutCache& cache = *context.inline_layout;
  if (const InlineLayout* hit = cache.find(width, ellipsis)) return *hit;
  const InlineParams& p = cache.params;
  const std::vector<InlineRun>& runs = context.inline_runs;
  const std::vector<InlineFontRecord>& fonts = cache.fonts;
  Renderer* r = &renderer;
  InlineLayoutParams lp;
  lp.max_width = width;
  lp.root_line_height = p.line_height;
  lp.root_baseline = p.baseline;
  lp.root_x_height = p.x_height;
  lp.wrap = p.wrap != 0;
  lp.measure = [r, &runs, &fonts, &p](uint64_t run, const std::string& text) {
    // An index out of range falls back, first to node 0 and then to the context's own font,
    // instead of reading past the lists.
    const uint64_t n = run < runs.size() ? runs[run].node_index : 0;
    const InlineFontRecord f = n < fonts.size() ? fonts[n] : InlineFontRecord{p.face, p.font_size, p.letter_spacing};
    return r->measure_text(text.c_str(), f.size, f.face, f.letter_spacing);
  };
  InlineLayout layout = break_inline_runs(runs, lp);
  if (ellipsis) {
    const float ew = r->measure_text("\xE2\x80\xA6", p.font_size, p.face, p.letter_spacing);
    layout.apply_clamp_and_ellipsis(runs, width, p.line_clamp, p.ellipsis != 0, ew, p.line_height, p.baseline,
                                    lp.measure);
  }
  return cache.store(width, ellipsis, std::move(layout));
}

flex::Size measure_inline_node(flex::Node* fnode, float width, flex::MeasureMode width_mode, float height,
                               flex::MeasureMode height_mode) {
  auto* node = fnode ? static_cast<UINode*>(fnode->context()) : nullptr;
  Renderer* r = current_text_renderer();
  if (node == nullptr || r == nullptr) return {0, 0};
  // An undefined width is passed as -1, which also serves as its cache key.
  const float w = width_mode == flex::MeasureMode::Undefined ? -1.0f : width;
  const InlineLayout& found = layout_inline_content(*node, *r, w, true);
  // Copies the layout only when the node does not already hold this cached one. The read-back
  // clears the marker after shifting the items, which forces a fresh copy here.
  if (node->inline_layout->copied != &found) {
    node->inline_layout_result = found;
    node->inline_layout->copied = &found;
  }
  const InlineLayout& l = node->inline_layout_result;
  // An exact dimension wins over the content: content 150 wide measured at exactly 200 returns
  // 200, and at most 200 returns 150.
  return {width_mode == flex::MeasureMode::Exactly ? width : l.width,
          height_mode == flex::MeasureMode::Exactly ? height : l.height};
}

float ui_node_baseline(UINode& node, float box_height) {
  float top = 0, bottom = 0;
  if (node.flex_node) {
    const flex::Layout& l = node.flex_node->layout();
    top = l.border[1] + l.padding[1];
    bottom = l.border[3] + l.padding[3];
  }
  // Line baselines stay relative to the content box, because the read-back moves items and not
  // lines, so the top inset is added here.
  if (node.inline_layout_active && !node.inline_layout_result.lines.empty())
    return top + node.inline_layout_result.lines.front().baseline_y;
  // For a node inside a context, the first item of its own that is neither edge nor ellipsis gives
  // the baseline, taken relative to its first visible rectangle. Both are in the context's
  // coordinates. With no such item, the font formula below applies.
  if (node.inline_root != nullptr) {
    float y0 = 0;
    for (const UiRect& r : node.line_rects)
      if (is_visible_rect(r)) {
        y0 = r.y;
        break;
      }
    const UINode& root = *node.inline_root;
    for (const InlineItem& it : root.inline_layout_result.items) {
      if (it.is_ellipsis || it.run >= root.inline_runs.size()) continue;
      const InlineRun& run = root.inline_runs[it.run];
      if (run.is_edge || run.node_index >= root.inline_nodes.size()) continue;
      if (root.inline_nodes[run.node_index] == &node) return it.baseline_y - y0;
    }
  }
  const float ascent = node.font_metrics[0], descent = node.font_metrics[1];
  const float lh = line_height_of(node);
  // Centres the font's extent in the line: line height 20, ascent 12 and descent -4 leave 4 spare,
  // so the baseline is 2 + 12 = 14 below the top inset.
  float result = top + (lh - ascent + descent) * 0.5f + ascent;
  const float extra = (box_height - top - bottom - lh) * 0.5f;
  // A single-line input centres its line.
  if (dynamic_cast<UIInput*>(&node) != nullptr && extra > 0) result += extra;
  return result;
}

float baseline_ui_node(flex::Node* fnode, float /*width*/, float height) {
  auto* node = fnode ? static_cast<UINode*>(fnode->context()) : nullptr;
  // Without a node, the bottom of the box serves as the baseline.
  if (node == nullptr) return height;
  return ui_node_baseline(*node, height);
}

// Run after the flex layout is final: it takes the content width from it, lays out at that width
// and shifts the items by padding, border and text alignment.
void read_back_inline_context(UINode& context, Renderer& renderer) {
  if (!context.flex_node) return;
  const flex::Layout& l = context.flex_node->layout();
  const float left = l.padding[0] + l.border[0], top = l.padding[1] + l.border[1];
  const float right = l.padding[2] + l.border[2];
  const float w = std::max(0.0f, l.width - left - right);
  context.inline_layout_result = layout_inline_content(context, renderer, w, true);
  context.inline_layout->copied = nullptr;  // moved to the box below
  InlineLayout& layout = context.inline_layout_result;
  for (UINode* n : context.inline_nodes) n->line_rects.clear();
  const int align = context.style.text_align.value_or(0);
  for (InlineItem& it : layout.items) {
    const float line_w = it.line < layout.lines.size() ? layout.lines[it.line].width : 0;
    it.x += align_offset(align, left, w, 0, 0, line_w);
    it.y += top;
    it.baseline_y += top;
    if (it.is_ellipsis || it.run >= context.inline_runs.size()) continue;
    const uint64_t ni = context.inline_runs[it.run].node_index;
    if (ni >= context.inline_nodes.size()) continue;
    // Each item also extends its inline ancestors up to the context, so an outer span covers the
    // content of the spans inside it.
    for (UINode* n = context.inline_nodes[ni]; n != nullptr && n != &context; n = n->parent_ui_node()) {
      // Rectangles are indexed by line number; lines the node does not touch stay empty and are
      // skipped later.
      if (n->line_rects.size() < it.line + 1) n->line_rects.resize(it.line + 1, UiRect{});
      const float up = vertical_inset(*n, flex::Edge::Top, w);
      const float down = vertical_inset(*n, flex::Edge::Bottom, w);
      // Vertical padding and border enlarge the rectangle without moving the line: an item at y
      // 10, 20 high, with insets 2 and 3 gives y 8 and height 25.
      const UiRect r{it.x, it.y - up, it.width, it.height + up + down};
      UiRect& slot = n->line_rects[it.line];
      // An empty slot is replaced, not united, since its zero origin would stretch the rectangle
      // to the context's corner.
      slot = is_visible_rect(slot) ? unite(slot, r) : r;
    }
  }
  for (UINode* n : context.inline_nodes) {
    UiRect box{};
    bool any = false;
    for (const UiRect& r : n->line_rects)
      if (is_visible_rect(r)) {
        box = any ? unite(box, r) : r;
        any = true;
      }
    UINode* parent = n->parent_ui_node();
    if (parent != nullptr && parent != &context && parent->inline_root == &context) {
      // Parents come first in pre-order, so their boxes are already final;
      // their own position is relative to their parent, so add it up.
      float px = 0, py = 0;
      for (UINode* a = parent; a != nullptr && a != &context; a = a->parent_ui_node()) {
        px += a->layout_override[0];
        py += a->layout_override[1];
      }
      box.x -= px;
      box.y -= py;
    }
    // The override is relative to the inline parent, while line_rects stay in the context's
    // coordinates. A node with no visible rectangle gets zero size.
    n->layout_override = {box.x, box.y, box.width, box.height};
    n->has_layout_override = 1;
  }
}

}  // namespace game
