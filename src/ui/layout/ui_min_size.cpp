// Automatic minimum sizes. Widths go down before the flex calculation (an
// item of a row never shrinks below its widest unbreakable piece); heights
// come up after it from the laid-out widths (an item of a column keeps its
// content height), which then asks for a second calculation.
#include "ui/layout/ui_min_size.h"

#include "ui/layout/ui_inline_context.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include "renderer/renderer.h"
#include "text/text_layout.h"
#include "text/utf8.h"
#include "ui/style/ui_fonts.h"
#include "ui/layout/ui_grid_layout.h"
#include "ui/layout/ui_layout_reuse.h"
#include "ui/layout/ui_inline_context.h"
#include "ui/ui_node.h"
#include "ui/ui_node_cast.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/style/style_to_layout.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

thread_local MinContentCache* g_min_content_cache = nullptr;
std::atomic<uint64_t> g_auto_height_passes{0};
std::atomic<uint64_t> g_min_content_caches{0};

// A node with a flex node reads display and overflow from its copy of the
// style (the same lines the flex calculation reads): the copy is made before
// these passes, and only the copy writes the two fields.
bool display_none(const UINode& n) {
  if (n.flex_node) return n.flex_node->display() == flex::Display::None;
  return n.style.display_none && *n.style.display_none == yoga_code::DisplayNone;
}

bool participates(const UINode& n) { return !n.skip_layout && !n.grid_hidden && !display_none(n); }

bool absolutely_positioned(const UINode& n) {
  if (n.flex_node) return n.flex_node->position_type() == flex::PositionType::Absolute;
  return n.style.position && *n.style.position == yoga_code::PositionAbsolute;
}

bool overflow_visible(const UINode& n) {
  if (n.flex_node) return n.flex_node->overflow() == flex::Overflow::Visible;
  return n.style.overflow_x.value_or(CssOverflow::Visible) == CssOverflow::Visible &&
         n.style.overflow_y.value_or(CssOverflow::Visible) == CssOverflow::Visible;
}

// Whether the node's style sets a field these passes test: the record of
// the last style copy answers while the style is the one it copied (one
// line beside the flex node's instead of the style's own).
template <typename Field>
bool style_sets(const UINode& n, uint8_t bit, const Field& field) {
  if (n.style_copy_record_holds()) return (n.flex_copy_fonts & bit) != 0;
  return static_cast<bool>(field);
}

// The same for the maximum height, whose bit is in the copy's shape byte.
bool style_sets_max_height(const UINode& n) {
  if (n.style_copy_record_holds()) return (n.flex_copy_shape & kStyleCopySetsMaxHeight) != 0;
  return static_cast<bool>(n.style.max_height);
}

bool has_ui_children(const UINode& n) { return !n.ui_children().empty(); }

bool is_row(flex::FlexDirection d) { return d == flex::FlexDirection::Row || d == flex::FlexDirection::RowReverse; }

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

float points_or_zero(flex::Value v) { return v.unit == flex::Unit::Point ? finite_or_zero(v.value) : 0.0f; }

// Only points and percentages resolve to a height: the others need no call.
bool may_resolve(flex::Value v) { return v.unit == flex::Unit::Point || v.unit == flex::Unit::Percent; }

// The widest piece of text a line break cannot split: spaces end pieces, and
// so does every place where a line may break between two code points.
float widest_piece(const std::string& text, Renderer& r, float size, int face, float spacing) {
  float widest = 0;
  size_t start = 0, pos = 0;
  // The renderer measures terminated text: the last piece is the text's own
  // tail; a short one is copied to the stack, a longer one to a kept buffer.
  auto piece = [&](size_t end) {
    if (end <= start) return;
    const char* terminated;
    char small[64];
    if (end == text.size()) {
      terminated = text.c_str() + start;
    } else if (end - start < sizeof small) {
      std::copy(text.data() + start, text.data() + end, small);
      small[end - start] = 0;
      terminated = small;
    } else {
      thread_local std::string piece_text;
      piece_text.assign(text, start, end - start);
      terminated = piece_text.c_str();
    }
    widest = std::max(widest, r.measure_text(terminated, size, face, spacing));
  };
  // Below U+0080 no two code points break between them: there only a space
  // ends a piece, found a byte at a time until the first byte that is not.
  const size_t n = text.size();
  while (pos < n) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x80) break;
    if (b == 0x20) {
      piece(pos);
      start = pos + 1;
    }
    ++pos;
  }
  // From there on code point by code point; the piece under way, if any,
  // ends with the byte before.
  bool have_prev = pos > start;
  uint32_t prev = have_prev ? static_cast<unsigned char>(text[pos - 1]) : 0;
  while (pos < n) {
    uint32_t cp = static_cast<unsigned char>(text[pos]);
    const size_t len = cp < 0x80 ? 1 : decode_utf8(text.data(), text.size(), pos, cp);
    if (cp == 0x20) {
      piece(pos);
      start = pos + len;
      have_prev = false;
    } else {
      if (have_prev && can_break_between(prev, cp)) {
        piece(pos);
        start = pos;
      }
      prev = cp;
      have_prev = true;
    }
    pos += len;
  }
  piece(text.size());
  return widest;
}

}  // namespace

uint8_t min_size_style_fields(const UIStyle& s) {
  return (s.width ? kStyleCopySetsWidth : 0) | (s.min_width ? kStyleCopySetsMinWidth : 0) |
         (s.min_height ? kStyleCopySetsMinHeight : 0);
}

MinContentCache::MinContentCache() : id(g_min_content_caches.fetch_add(1, std::memory_order_relaxed) + 1) {}

MinContentCache* current_min_content_cache() { return g_min_content_cache; }

MinContentCacheScope::MinContentCacheScope(MinContentCache& cache) : previous_(g_min_content_cache) {
  g_min_content_cache = &cache;
}

MinContentCacheScope::~MinContentCacheScope() { g_min_content_cache = previous_; }

float UINode::padding_border_sum(flex::Edge a, flex::Edge b) const {
  if (!flex_node) return 0;
  const flex::Layout& l = flex_node->layout();
  return l.padding_at(a) + l.border_at(a) + l.padding_at(b) + l.border_at(b);
}

void set_children_auto_min_widths(UINode& node, MinContentCache& cache) {
  // The node's subtree is set up: a grid item's contribution is taken now.
  // The set-up walk has put every other node's flex node under its parent's:
  // a grid item's is alone or in its private root. The flex node of every UI
  // node has its UI node as context and the private root has none, so the
  // test reads the parent's line, at hand, not the wrapper pointer far in
  // the node.
  if (node.flex_node) {
    const flex::Node* flex_parent = node.flex_node->parent();
    if (flex_parent == nullptr || flex_parent->context() == nullptr) take_grid_item_min_content(node, cache);
  }
  // Without UI children there is nothing to set (nor the direction to read).
  const UiChildList& children = node.ui_children();
  if (children.empty()) return;
  // Every child without a minimum of its own gets its automatic one or none;
  // an unchanged value leaves its layout clean.
  if (node.grid_layout_active && node.flex_node) {
    clear_grid_items_auto_min_widths(node, cache);
    return;
  }
  const bool row = node.flex_node && is_row(node.flex_node->flex_direction()) && !node.grid_layout_active;
  for (UINode* child : children) {
    if (child == nullptr || !child->flex_node || style_sets(*child, kStyleCopySetsMinWidth, child->style.min_width))
      continue;
    float m = 0;
    if (row && participates(*child) && !absolutely_positioned(*child) &&
        !style_sets(*child, kStyleCopySetsWidth, child->style.width) && overflow_visible(*child))
      m = child->min_content_width(cache);
    if (m > 0) {
      child->flex_node->set_min_width(m);
      child->min_width_held = 1;
    } else if (child->min_width_held) {
      child->flex_node->set_min_width(NAN);
      child->min_width_held = 0;
    }
  }
}

namespace {

// The min-content width of a node with a flex node, without the memo.
float content_min_width(UINode& n, MinContentCache& cache) {
  const flex::Style& fs = n.flex_node->style();
  const flex::Value width = fs.width;
  if (width.unit == flex::Unit::Point && std::isfinite(width.value)) return width.value;
  // With no maximum, padding or border set they are all +0: their line,
  // which the flex run then skips as well, is not read.
  float c = 0;
  if (fs.inner_set != 0) {
    // A finite sum has only finite terms: then it is the sum with each term
    // checked, added in the same order.
    const flex::Value pl = fs.padding[static_cast<int>(flex::Edge::Left)];
    const flex::Value pr = fs.padding[static_cast<int>(flex::Edge::Right)];
    const float bl = fs.border[static_cast<int>(flex::Edge::Left)], br = fs.border[static_cast<int>(flex::Edge::Right)];
    c = (pl.unit == flex::Unit::Point ? pl.value : 0.0f) + (pr.unit == flex::Unit::Point ? pr.value : 0.0f) + bl + br;
    if (!std::isfinite(c)) c = points_or_zero(pl) + points_or_zero(pr) + finite_or_zero(bl) + finite_or_zero(br);
  }
  if (n.grid_layout_active) {
    c += grid_min_content_width(n);
  } else if (n.inline_layout_active) {
    // At width 0 every breakable piece gets a line: the widest is the
    // context's smallest width.
    if (Renderer* r = current_text_renderer()) c += layout_inline_content(n, *r, 0, false).width;
  } else if (!n.text.empty() && !has_ui_children(n)) {
    if (Renderer* r = current_text_renderer()) {
      // The style copy's record says from a line at hand when the style
      // sets no text setting (no transform, wrapping, letter spacing),
      // sparing the style's lines.
      const bool plain = (n.flex_copy_plain & kStyleCopyPlainText) != 0 && n.style_copy_record_holds();
      const float spacing = plain ? 0.0f : n.letter_spacing_px();
      // Only a transform that changes the text copies it.
      const int transform = plain ? 0 : n.style.text_transform.value_or(0);
      const std::string* shown = &n.text;
      if (transform >= 1 && transform <= 3) {
        thread_local std::string transformed_text;
        transformed_text = apply_text_transform(n.text, transform);
        shown = &transformed_text;
      }
      if (!plain && n.style.no_wrap.value_or(false))
        c += r->measure_text(shown->c_str(), n.font_size, n.font_face, spacing);
      else
        c += widest_piece(*shown, *r, n.font_size, n.font_face, spacing);
    }
  } else {
    const bool row = is_row(fs.flex_direction);
    float sum = 0, widest = 0;
    int count = 0;
    for (UINode* child : n.ui_children()) {
      if (child == nullptr || !participates(*child) || absolutely_positioned(*child)) continue;
      // Only the row asks its children again (for their automatic minimum
      // widths): a column's child is asked by this one step, which the
      // column's own memo runs once a layout, so the child's memo, in a
      // line no other walk reads, is neither read nor written.
      const float w = !child->flex_node ? 0.0f
                      : row             ? child->min_content_width(cache)
                                        : content_min_width(*child, cache);
      sum += w;
      widest = std::max(widest, w);
      ++count;
    }
    if (row && count > 1) sum += static_cast<float>(count - 1) * points_or_zero(fs.gap[static_cast<int>(flex::Gutter::Column)]);
    c += row ? sum : widest;
  }
  return c;
}

}  // namespace

float UINode::min_content_width(MinContentCache& cache) {
  if (!flex_node) return 0;
  if (min_content_cache_id == cache.id) return min_content_cache_width;
  const float result = content_min_width(*this, cache);
  min_content_cache_id = cache.id;
  min_content_cache_width = result;
  return result;
}

AutoHeightContext::AutoHeightContext()
    : pass(g_auto_height_passes.fetch_add(1, std::memory_order_relaxed) + 1), reuse_pass(current_layout_reuse_pass()) {}

std::optional<float> AutoHeightContext::definite_height(const UINode& node) {
  // Any other height gives none at once: only a resolved one is kept.
  if (!node.flex_node || !may_resolve(node.flex_node->height())) return std::nullopt;
  if (node.definite_height_pass == pass)
    return node.definite_height_defined ? std::optional<float>(node.definite_height_value) : std::nullopt;
  const std::optional<float> h = resolve_height(node, node.flex_node->height());
  // The memo is the pass's own, like its other scratch state.
  auto& memo = const_cast<UINode&>(node);
  memo.definite_height_pass = pass;
  memo.definite_height_value = h.value_or(0);
  memo.definite_height_defined = h ? 1 : 0;
  return h;
}

std::optional<float> AutoHeightContext::resolve_height(const UINode& node, flex::Value length) {
  if (length.unit == flex::Unit::Point && std::isfinite(length.value)) return std::max(length.value, 0.0f);
  if (length.unit != flex::Unit::Percent || !std::isfinite(length.value)) return std::nullopt;
  float base = viewport_height;
  if (const UINode* parent = as_ui_node(node.parent())) {
    const std::optional<float> h = definite_height(*parent);
    if (!h) return std::nullopt;
    base = std::max(*h - parent->padding_border_sum(flex::Edge::Top, flex::Edge::Bottom), 0.0f);
  }
  if (!std::isfinite(base)) return std::nullopt;
  return std::max(length.value * base / 100.0f, 0.0f);
}

namespace {

// The step of UINode::apply_auto_min_height for a node with a flex node that
// takes part in the layout (the loop over a node's children has tested both).
float record_auto_min_height(UINode& n, AutoHeightContext& context, bool apply) {
  const flex::Layout& box = n.flex_node->layout();
  // In a reused subtree a box the last pass saw gives what it gave then, and
  // the minimums it set are still in place.
  const bool reused =
      context.inside_reused > 0 || (context.reuse_pass != 0 && n.layout_reused_pass == context.reuse_pass);
  // reuse_box's fields, taken here without a call on every node.
  const std::array<float, 10> seen{box.width,      box.height,    box.padding[0], box.padding[1], box.padding[2],
                                   box.padding[3], box.border[0], box.border[1],  box.border[2],  box.border[3]};
  if (reused && n.min_height_recorded && n.min_height_apply == (apply ? 1 : 0) && seen == n.min_height_box)
    return n.min_height_result;
  if (reused) ++context.inside_reused;
  const float result = n.auto_min_height(context, apply);
  if (reused) --context.inside_reused;
  n.min_height_box = seen;
  n.min_height_apply = apply ? 1 : 0;
  n.min_height_result = result;
  n.min_height_recorded = 1;
  return result;
}

}  // namespace

float UINode::apply_auto_min_height(AutoHeightContext& context, bool apply) {
  if (!flex_node || !participates(*this)) return 0;
  return record_auto_min_height(*this, context, apply);
}

float UINode::auto_min_height(AutoHeightContext& context, bool apply) {
  const flex::Layout& box = flex_node->layout();
  const float d = padding_border_sum(flex::Edge::Top, flex::Edge::Bottom);
  // Most heights are auto: the memo's call is made only for one that may resolve.
  bool has_def = false;
  float def = 0;
  if (may_resolve(flex_node->height())) {
    if (const std::optional<float> h = context.definite_height(*this)) {
      has_def = true;
      def = *h;
    }
  }
  float e = d;
  uint8_t below = 0;  // a minimum set here or below, for `auto_min_heights_below`
  if (grid_layout_active) {
    // Its items may take minimums in their own roots, which no step here sees.
    below = 1;
    const float w = std::max(0.0f, box.width - padding_border_sum(flex::Edge::Left, flex::Edge::Right));
    e = layout_css_grid(*this, w, std::nullopt, false).height + d;
  } else if (flex_node->has_measure_func()) {
    const float w = std::max(0.001f, box.width - padding_border_sum(flex::Edge::Left, flex::Edge::Right));
    e = flex_node->measure_func()(flex_node.get(), w, flex::MeasureMode::Exactly, NAN, flex::MeasureMode::Undefined)
            .height + d;
  } else if (!layout_reusable && (layout_class_bits() & ui_layout_class::Image) != 0) {
    // The set-up walk's flag (no image at or below), then the class noted
    // in the lines at hand rather than the type from the node's first.
    const auto* image = static_cast<const UIImage*>(this);
    e = d;
    if (has_def) {
      e = def;
    } else if (const std::string* v = image->find_attribute("height")) {
      char* end = nullptr;
      const float f = std::strtof(v->c_str(), &end);
      if (end != v->c_str() && std::isfinite(f) && f > 0) e = f;
    }
  } else {
    const flex::FlexDirection dir = flex_node->flex_direction();
    const bool row = is_row(dir);
    const bool wrap = row && flex_node->flex_wrap() != flex::Wrap::NoWrap;
    float total = 0, line = 0, prev_x = 0, prev_y = 0;
    int i = 0, lines = 1;
    for (UINode* child : ui_children()) {
      // A child without a flex node has no height of its own to give.
      if (child == nullptr || !child->flex_node || !participates(*child)) continue;
      const bool absolute = absolutely_positioned(*child);
      const float u = record_auto_min_height(*child, context, !row && !absolute);
      below |= child->auto_min_heights_below;
      if (absolute) continue;
      const flex::Layout& cl = child->flex_node->layout();
      const float outer = u + cl.margin_at(flex::Edge::Top) + cl.margin_at(flex::Edge::Bottom);
      if (row) {
        const float x = cl.left, y = cl.top;
        const bool back = dir == flex::FlexDirection::RowReverse ? x > prev_x + 0.01f : x < prev_x - 0.01f;
        if (wrap && i > 0 && (back || (std::fabs(x - prev_x) < 0.01f && std::fabs(y - prev_y) > 0.01f))) {
          total += line;
          line = 0;
          ++lines;
        }
        line = std::max(line, outer);
        prev_x = x;
        prev_y = y;
      } else {
        total += outer;
      }
      ++i;
    }
    int gaps = 0;
    if (row) {
      total += line;
      gaps = lines - 1;
    } else {
      gaps = std::max(i - 1, 0);
    }
    // The gap is in a line of its own: read only where there is one.
    e = total + d;
    if (gaps > 0) {
      const flex::Value gap_value = flex_node->gap(flex::Gutter::Row);
      const float gap = gap_value.unit == flex::Unit::Point ? finite_or_zero(gap_value.value) : 0.0f;
      e = static_cast<float>(gaps) * gap + total + d;
    }
  }
  // Most styles set no maximum: the copy's record says so without the flex
  // style's line of limits and edges.
  std::optional<float> h_max;
  if (style_sets_max_height(*this)) {
    const flex::Value max_height = flex_node->max_height();
    if (may_resolve(max_height)) h_max = context.resolve_height(*this, max_height);
  }
  // Only the style's own minimum: an automatic one is this pass's. The copy's
  // record answers whether there is one from the line the pass has read.
  const bool style_min = style_sets(*this, kStyleCopySetsMinHeight, style.min_height);
  const std::optional<float> h_min = style_min ? context.resolve_height(*this, flex_node->min_height()) : std::nullopt;
  float m = overflow_visible(*this) ? e : 0.0f;
  if (has_def) m = std::min(m, def);
  if (h_max) m = std::min(m, *h_max);
  m = std::max(m, d);
  if (!style_min) {
    // The calculation just made used the minimum held from the last layout
    // (none at first). A new minimum the box already meets changes nothing;
    // one it breaks, or a held one that differs, asks for another.
    const float target = apply && m > 0 ? m : NAN;
    const flex::Value held = flex_node->min_height();
    const bool had = held.unit == flex::Unit::Point && std::isfinite(held.value);
    const bool has = std::isfinite(target);
    if (had ? !(has && held.value == target) : has && !(box.height + 0.001f >= target)) context.changed = 1;
    flex_node->set_min_height(target);
    below |= has ? 1 : 0;
  } else if (apply && !h_min && m > 0) {
    // An auto or unresolvable minimum of the style: the style copy resets it
    // every layout, so the box was laid out without it. A percentage the
    // flex calculation did resolve (against a height this pass does not
    // take as definite) stays while the box meets the content: another
    // calculation, asked for by other nodes, must size this one as the
    // first did.
    const bool meets = box.height + 0.001f >= m;
    if (!meets || flex_node->min_height().unit != flex::Unit::Percent) {
      flex_node->set_min_height(m);
      below = 1;
    }
    if (!meets) context.changed = 1;
  }
  auto_min_heights_below |= below;
  float r = has_def ? def : e;
  if (h_max) r = std::min(r, *h_max);
  return std::max({h_min ? *h_min : m, r, d});
}

}  // namespace game
