// The document layout pass: pending changes, the viewport and safe area of
// the canvas layer, the media check, fonts and flex styles from the root
// down, then the flex tree kept in step with the UI children (white-space
// runs left out), text leaves measured, and the final lines built at the
// computed sizes.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "ui/layout/inline_layout.h"
#include "ui/style/style_to_layout.h"
#include "ui/style/ui_cascade.h"
#include "ui/style/ui_fonts.h"
#include "ui/layout/ui_grid_layout.h"
#include "ui/layout/ui_inline_context.h"
#include "ui/layout/ui_layout_reuse.h"
#include "ui/layout/ui_min_size.h"
#include "ui/ui_node.h"
#include "ui/ui_node_cast.h"
#include "ui/input/ui_scroll.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

bool has_ui_children(const UINode& n) { return !n.ui_children().empty(); }

bool is_text_leaf(const UINode& n) {
  return !has_ui_children(n) && (!n.text.empty() || (n.layout_class_bits() & ui_layout_class::Input));
}

// Whether any class of the document names a theme breakpoint as a variant
// ("md:flex"), so that its first restyle at a real viewport can change some
// style. The
// cascade's mark answers for a document without variant classes, without a
// walk over every node's classes.
bool uses_screen_variants(const UINode& root, const TailwindTheme& theme) {
  if (theme.screens.empty() || !root.variant_classes_below) return false;
  thread_local std::vector<const UINode*> stack;
  stack.assign(1, &root);
  while (!stack.empty()) {
    const UINode* n = stack.back();
    stack.pop_back();
    for (const std::string& cls : n->classes) {
      std::string_view rest = cls;
      for (size_t colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':')) {
        if (theme.screens.find(rest.substr(0, colon)) != theme.screens.end()) return true;
        rest.remove_prefix(colon + 1);
      }
    }
    for (const UINode* child : n->ui_children()) stack.push_back(child);
  }
  return false;
}

bool display_none(const UINode& n) { return n.style.display_none && *n.style.display_none == yoga_code::DisplayNone; }

// Whether the node is an image.
bool set_image_natural_size(UINode& node) {
  if (!(node.layout_class_bits() & ui_layout_class::Image)) return false;
  auto* image = static_cast<UIImage*>(&node);
  if (image->texture == nullptr || !node.flex_node) return true;
  if (image->texture->width <= 0 || image->texture->height <= 0) return true;
  auto attribute_size = [&](const char* name, float fallback) {
    if (const std::string* v = image->find_attribute(name)) {
      char* end = nullptr;
      const float f = std::strtof(v->c_str(), &end);
      if (end != v->c_str() && std::isfinite(f) && f > 0) return f;
    }
    return fallback;
  };
  if (!node.style.width) node.flex_node->set_width(attribute_size("width", static_cast<float>(image->texture->width)));
  if (!node.style.height)
    node.flex_node->set_height(attribute_size("height", static_cast<float>(image->texture->height)));
  return true;
}

// Takes the set-up walk's baseline function off the node's flex node, if it has it.
void clear_baseline_func(UINode& node) {
  if (!node.flex_baseline_set) return;
  node.flex_node->set_baseline_func(nullptr);
  node.flex_baseline_set = 0;
}

// Drops the node's text lines and text key. A node the walk never made a
// text leaf or a grid container holds neither, and their line is not read.
void clear_text_state(UINode& node) {
  if (!node.text_state_held) return;
  node.text_lines.clear();
  node.text_lines_valid = 0;
  reset_text_leaf_key(node);
  node.text_state_held = 0;
}

bool is_reused(const UINode& node) {
  const uint64_t pass = current_layout_reuse_pass();
  return pass != 0 && node.layout_reused_pass == pass;
}

// A reused subtree must not read anything above it in the content-height
// pass: a percent height would (its parent's height).
bool has_percent_height(const flex::Node& n) {
  return n.height().unit == flex::Unit::Percent || n.min_height().unit == flex::Unit::Percent ||
         n.max_height().unit == flex::Unit::Percent;
}

// What the set-up walk found: whether the grid pass (UINode::layout_grids)
// has anything to do. It has not when the walk set up no grid container and
// no inline formatting context, and met no skipped node with children: there
// is then no grid to lay out and no box to force under a hidden node (reused
// subtrees hold neither).
// With `fonts`, the walk also takes each node's step of the fonts walk
// just before its own (update_layout's layout): what the step needs comes
// from the parent, in `ParentFonts`. The top node takes no step; its
// children take `top_children_may_reuse`.
struct SetUpWalk {
  Renderer& renderer;
  UiFontWalk* fonts = nullptr;
  bool top_children_may_reuse = false;
  bool grid_pass_needed = false;
};

struct ParentFonts {
  const UINode* parent;  // null: the top node
  bool may_reuse;
};

// The fonts walk below a node the set-up walk does not go into.
void resolve_children_fonts(UINode& node, const SetUpWalk& walk, bool children_may_reuse) {
  if (!walk.fonts) return;
  for (UINode* child : node.ui_children())
    resolve_ui_subtree_fonts(*child, node.length_context, node.font_size, node.line_height, children_may_reuse,
                             *walk.fonts);
}

// The set-up walk. A node's children take their automatic minimum widths
// (ui_min_size.h) once its subtree is set up, since they are read from it;
// `min_widths` is null where no minimum width is set: below a node that does
// not take part in the layout, an inline formatting context or a reused
// subtree.
void calculate_layout(UINode& node, SetUpWalk& walk, MinContentCache* min_widths, ParentFonts from) {
  bool children_may_reuse = walk.top_children_may_reuse;
  if (walk.fonts && from.parent != nullptr &&
      resolve_ui_node_fonts(node, from.parent->length_context, from.parent->font_size, from.parent->line_height,
                            from.may_reuse, *walk.fonts, children_may_reuse))
    return;
  if (is_reused(node)) return;
  const ParentFonts to_children{&node, children_may_reuse};
  Renderer& renderer = walk.renderer;
  node.layout_offset = {0, 0};
  node.grid_hidden = 0;
  node.layout_reusable = 0;
  if (node.skip_layout) {
    if (has_ui_children(node)) walk.grid_pass_needed = true;
    node.layout_reusable = 1;
    node.layout_override = {0, 0, 0, 0};
    node.has_layout_override = 1;
    node.inline_root = nullptr;
    node.text_lines.clear();
    node.text_lines_valid = 0;
    resolve_children_fonts(node, walk, children_may_reuse);
    return;
  }
  node.has_layout_override = 0;
  node.inline_root = nullptr;
  // With the fonts walk folded in, the node's style copy was just made or
  // its record held: the record's display bits say what the style's display
  // fields do, which are far from the lines the walk reads (as is the flex
  // node's display, which nothing else of the walk reads).
  const bool recorded =
      walk.fonts && node.flex_node && node.style_copy_record_holds();
  bool hidden = false;
  bool grid_style = false;
  if (recorded) {
    hidden = (node.flex_copy_plain & kStyleCopyDisplayNone) != 0;
    grid_style = (node.flex_copy_fonts & kStyleCopyDisplayGrid) != 0;
  } else {
    hidden = display_none(node);
    grid_style = node.style.display_grid.value_or(false);
  }
  node.laid_out_display_none = hidden ? 1 : 0;
  if (min_widths && hidden) min_widths = nullptr;
  const bool grid = grid_style && node.flex_node &&
                    (has_ui_children(node) ||
                     (node.text.empty() && !(node.layout_class_bits() & (ui_layout_class::Input | ui_layout_class::Image))));
  if (grid) {
    walk.grid_pass_needed = true;
    // The container stays a flex leaf; its items live in private roots.
    if (node.flex_node->has_measure_func()) node.flex_node->set_measure_func(nullptr);
    node.flex_node->remove_all_children();
    node.grid_layout_active = 1;
    if (!node.grid_state) node.grid_state = std::make_unique<UiGridState>();
    node.grid_state->cache.clear();
    node.grid_state->min_content_valid = 0;
    if (node.inline_layout_active) clear_inline_context(node);
    clear_text_state(node);
    node.text_state_held = 1;
    for (UINode* child : node.ui_children()) {
      if (child == nullptr) continue;
      child->skip_layout = child->is_collapsible_whitespace() ? 1 : 0;
      calculate_layout(*child, walk, min_widths, to_children);
    }
    node.flex_node->set_context(&node);
    node.flex_node->set_measure_func(&measure_grid_node);
    clear_baseline_func(node);
    node.flex_node->mark_dirty();
    if (min_widths) set_children_auto_min_widths(node, *min_widths);
    return;
  }
  if (node.grid_layout_active) {
    if (node.flex_node && node.flex_node->has_measure_func()) node.flex_node->set_measure_func(nullptr);
    node.grid_layout_active = 0;
    node.grid_limit_reported = 0;
    node.grid_state.reset();
    node.grid_column_sizes.clear();
    node.grid_row_sizes.clear();
  }
  const bool inline_context = node.is_inline_formatting_context();
  if (node.flex_node && inline_context) {
    walk.grid_pass_needed = true;
    reset_text_leaf_key(node);
    resolve_children_fonts(node, walk, children_may_reuse);
    setup_inline_context(node, renderer);
    node.flex_baseline_set = 1;  // the context's baseline
    return;
  }
  if (inline_context) min_widths = nullptr;
  if (node.inline_layout_active) {
    clear_inline_context(node);
    if (node.flex_node) {
      node.flex_node->set_measure_func(nullptr);
      clear_baseline_func(node);
    }
  }
  size_t index = 0;
  for (UINode* child : node.ui_children()) {
    if (child == nullptr) continue;
    child->skip_layout = child->is_collapsible_whitespace() ? 1 : 0;
    if (!child->flex_node || !node.flex_node) continue;
    if (child->skip_layout) {
      if (child->flex_node->parent() == node.flex_node.get()) node.flex_node->remove_child(child->flex_node.get());
      continue;
    }
    // A former grid item's flex node may still sit in its private root. The
    // test reads the wrapper only when the flex node has another parent than
    // this node's (most have this one), as the wrapper is far in the child.
    flex::Node* const flex_parent = child->flex_node->parent();
    if (flex_parent != nullptr && flex_parent != node.flex_node.get() && child->wrapper_flex_node &&
        flex_parent == child->wrapper_flex_node.get()) {
      child->wrapper_flex_node->remove_child(child->flex_node.get());
      child->grid_item_cache.reset();
    }
    if (child->flex_node->parent() == nullptr) node.flex_node->insert_child(child->flex_node.get(), index);
    ++index;
  }
  const bool image = set_image_natural_size(node);
  if (node.flex_node) {
    if (is_text_leaf(node)) {
      node.font_face = resolve_leaf_font_face(renderer, node, walk.fonts != nullptr && walk.fonts->use_records);
      const FontMetrics fm = renderer.font_metrics(node.font_size, node.font_face);
      node.font_metrics = {fm.ascent,         fm.descent,           fm.line_gap,           fm.underline_position,
                           fm.underline_thickness, fm.strikeout_position, fm.strikeout_thickness, fm.x_height};
      node.flex_node->set_context(&node);
      if (!node.flex_node->has_measure_func()) node.flex_node->set_measure_func(&measure_text_leaf, true);
      if (!node.flex_baseline_set) {
        node.flex_node->set_baseline_func(&baseline_ui_node);
        node.flex_baseline_set = 1;
      }
      node.text_state_held = 1;
      if (set_up_text_leaf(node)) node.flex_node->mark_dirty();
    } else {
      if (node.flex_node->has_measure_func()) node.flex_node->set_measure_func(nullptr);
      clear_baseline_func(node);
      node.font_metrics = {};
      clear_text_state(node);
    }
  }
  // The record tells a percent height as the flex node would, from the
  // copy's line instead of the flex style's second line.
  bool reusable = node.flex_node && !image &&
                  !(recorded ? (node.flex_copy_fonts & kStyleCopyPercentHeight) != 0
                             : has_percent_height(*node.flex_node));
  for (UINode* child : node.ui_children()) {
    calculate_layout(*child, walk, min_widths, to_children);
    reusable = reusable && child->layout_reusable;
  }
  node.layout_reusable = reusable ? 1 : 0;
  if (min_widths) set_children_auto_min_widths(node, *min_widths);
}

bool read_back_node(UINode& node, bool inside_reused, bool clamp_scrolls);

// Each node records the flex stamp the layout leaves and its box here; a
// reused subtree whose box is unchanged keeps its text lines. With
// `clamp_scrolls`, each scroll offset of the subtree is clamped to its new
// extent once the node's subtree is read back (the extent reads it).
void read_back_layout(UINode& node, bool inside_reused, bool clamp_scrolls) {
  inside_reused = inside_reused || is_reused(node);
  bool children_read = false;
  if (!node.flex_node) {
    node.layout_recorded = 0;
    children_read = read_back_node(node, inside_reused, clamp_scrolls);
  } else {
    const std::array<float, 10> box = reuse_box(node.flex_node->layout());
    if (inside_reused && node.layout_recorded && box == node.read_back_box) {
      // The box did not move: the record holds but for the stamp, and its
      // line is written only when that moved.
      const uint64_t stamp = node.flex_node->subtree_stamp();
      if (node.laid_out_flex_stamp != stamp) node.laid_out_flex_stamp = stamp;
    } else {
      children_read = read_back_node(node, inside_reused, clamp_scrolls);
      node.read_back_box = box;
      node.laid_out_flex_stamp = node.flex_node->subtree_stamp();
      node.layout_recorded = 1;
    }
  }
  if (!clamp_scrolls) return;
  if (!children_read)
    for (UINode* child : node.ui_children()) clamp_scroll_subtree(*child);
  clamp_scroll_offset(node);
}

// Whether it went on to the children.
bool read_back_node(UINode& node, bool inside_reused, bool clamp_scrolls) {
  // The set-up walk passed every node that gets here (or, in a reused
  // subtree, the last layout did and the style has not changed since).
  if (node.skip_layout || node.grid_hidden || node.laid_out_display_none) return false;
  if (node.inline_layout_active) {
    if (Renderer* r = current_text_renderer()) read_back_inline_context(node, *r);
    return false;
  }
  if (node.flex_node && node.flex_node->has_measure_func() && node.flex_node->child_count() == 0) {
    // The box's size as layout_box() gives it; its place is not needed (and
    // is in the set-up walk's line, not the measure's).
    const flex::Layout& l = node.flex_node->layout();
    const float width = node.has_layout_override ? node.layout_override[2] : l.width;
    const float height = node.has_layout_override ? node.layout_override[3] : l.height;
    const float inner = width - l.padding[0] - l.padding[2] - l.border[0] - l.border[2];
    measure_text_leaf(node.flex_node.get(), inner > 0 ? inner : 0, flex::MeasureMode::Exactly, height,
                      flex::MeasureMode::Exactly);
  }
  for (UINode* child : node.ui_children())
    read_back_layout(*child, inside_reused, clamp_scrolls);
  return true;
}

bool differs(float a, float b) { return !(a == b); }  // NaN always differs

// UIRoot::layout; the document's own layout (not a world panel's) also
// clamps the scroll offsets to the new extents.
// With `fonts`, the fonts walk below the root is taken with the set-up walk
// (the root's own step is done).
void lay_out_document(UIRoot& root, Renderer& renderer, float width, float height, bool clamp_scrolls,
                      UiFontWalk* fonts = nullptr, bool root_children_may_reuse = false) {
  Renderer* previous = current_text_renderer();
  set_current_text_renderer(&renderer);
  MinContentCache min_widths;
  MinContentCacheScope shared_min_widths(min_widths);
  SetUpWalk walk{renderer, fonts, root_children_may_reuse};
  calculate_layout(root, walk, &min_widths, ParentFonts{nullptr, false});
  if (root.flex_node) root.flex_node->calculate_layout(width, height);
  // Content heights need the widths just computed; a minimum that changed
  // asks for one more calculation.
  AutoHeightContext heights;
  heights.viewport_height = height;
  root.apply_auto_min_height(heights, false);
  if (heights.changed && root.flex_node) root.flex_node->calculate_layout(width, height);
  if (walk.grid_pass_needed) root.layout_grids();
  read_back_layout(root, false, clamp_scrolls);
  set_current_text_renderer(previous);
}

}  // namespace

bool UINode::is_collapsible_whitespace() const {
  // The anonymous byte first: it settles most nodes from a line the set-up
  // walk reads anyway, where the text is a line of its own.
  if (!inline_anonymous) return false;
  for (char c : display_text())
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  return true;
}

void UINode::layout_grids() {
  if (is_reused(*this)) return;  // no grid inside
  if (skip_layout || grid_hidden || display_none(*this)) {
    for (UINode* child : ui_children())
      child->invalidate_layout_overrides(grid_layout_active != 0);
    return;
  }
  // The set-up walk found no grid or inline context at or below: nothing to
  // place, and no hidden node below holds an override to clear.
  if (layout_reusable) return;
  if (is_inline_formatting_context()) return;
  if (grid_layout_active && flex_node) {
    const flex::Layout& l = flex_node->layout();
    const float w = std::max(0.0f, l.width - l.padding[0] - l.padding[2] - l.border[0] - l.border[2]);
    const float h = std::max(0.0f, l.height - l.padding[1] - l.padding[3] - l.border[1] - l.border[3]);
    layout_css_grid(*this, w, h, true);
    if (grid_hidden) {
      for (UINode* child : ui_children())
        child->invalidate_layout_overrides(true);
      return;
    }
  }
  for (UINode* child : ui_children())
    child->layout_grids();
}

bool UINode::passes_visibility_chain() const {
  if (style.visible && !*style.visible) return false;
  // An inline element exists only on its lines: with no line box of its own
  // (empty, or collapsed to nothing) there is nothing to point at or focus.
  if (inline_root != nullptr) {
    bool any = false;
    for (const UiRect& r : line_rects) any = any || (r.width > 0 && r.height > 0);
    if (!any) return false;
  }
  for (const UINode* n = this; n != nullptr; n = n->parent_ui_node()) {
    if (n->skip_layout || n->grid_hidden || display_none(*n) || (n->state_flags & ui_state::Disabled)) return false;
  }
  return true;
}

std::vector<bool> match_media_rules(const std::vector<CssStylesheet>& sheets, const CssMediaContext& context) {
  std::vector<bool> bits;
  for (const CssStylesheet& sheet : sheets)
    for (const CssRule& rule : sheet.rules) bits.push_back(rule.media.empty() || media_query_matches(rule.media, context));
  return bits;
}

void record_media_cascade(UIRoot& root, const CssMediaContext& context) {
  root.media_context = context;
  root.media_match_bits = match_media_rules(root.stylesheets, context);
  root.media_screen_bits = matching_screens(root.theme, context.viewport_width);
}

Vec2 UIRoot::update_layout(Renderer& renderer) {
  apply_pending_changes();
  const Vec2 size = renderer.layer_logical_size(canvas_layer);
  if (!(size.x > 0) || !(size.y > 0)) return size;
  const std::array<float, 4> insets = renderer.ui_base_rect();
  bool changed = differs(size.x, viewport_size.x) || differs(size.y, viewport_size.y);
  for (size_t i = 0; i < 4; ++i) changed = changed || differs(insets[i], safe_area_insets[i]);
  if (changed) {
    viewport_size = size;
    safe_area_insets = insets;
    needs_update = 1;
  }

  // The media check: the whole document restyles only when the set of
  // matching rules changed, not on every resize.
  const bool reduced_motion = loader_context.window != nullptr && loader_context.window->prefers_reduced_motion();
  const CssMediaContext media{size.x, size.y, reduced_motion};
  if (!media_evaluated || media.viewport_width != media_context.viewport_width ||
      media.viewport_height != media_context.viewport_height ||
      media.prefers_reduced_motion != media_context.prefers_reduced_motion) {
    const bool first_check = !media_evaluated;
    media_context = media;
    media_evaluated = 1;
    std::vector<bool> bits = match_media_rules(stylesheets, media_context);
    // Breakpoint utilities take the viewport only when a node's style is
    // computed; a resize that changes no rule's match restyles nothing. The
    // first check of a document with rules restyles it in full; a load that
    // recorded what it cascaded skips that when nothing would change: the
    // same rules match and no breakpoint a class uses holds otherwise.
    bool restyle = bits != media_match_bits;
    if (!restyle && first_check && !bits.empty()) {
      restyle = matching_screens(theme, media_context.viewport_width) != media_screen_bits &&
                uses_screen_variants(*this, theme);
    }
    if (restyle) {
      media_match_bits = std::move(bits);
      std::vector<std::pair<UINode*, UIStyle>> before;
      collect_styles(before);
      apply_stylesheet_to_node(sheet_list(), &theme, *this, media_context);
      for (auto& [node, previous] : before) node->apply_style_change(previous);
    }
  }

  if (!needs_update) return size;
  // Only marked changes and the same renderer let the layout reuse subtrees;
  // a document nested in another one's tree shares its nodes' records with
  // the outer layout, so it lays out in full.
  static std::atomic<uint64_t> passes{0};
  const bool local = layout_marked_only && ui_layout_reuse_enabled() && laid_out_renderer == &renderer &&
                     !(parent() && find_ui_root(parent()));
  needs_update = 0;
  layout_marked_only = 0;
  LayoutReuseScope reuse(local ? passes.fetch_add(1, std::memory_order_relaxed) + 1 : 0);
  std::array<float, 8> context{size.x, size.y, insets[0], insets[1], insets[2], insets[3], 16, 16};
  float root_size = 16;
  if (style.font_size) root_size = style.font_size->resolve(to_css_length_context(context), 16);
  font_size = root_size;
  line_height = line_height_for(root_size, context);
  context[6] = context[7] = root_size;
  length_context = context;
  if (flex_node) {
    apply_style_to_flex(*flex_node, style, to_css_length_context(context), true);
    if (style.min_width) min_width_held = 1;  // as copy_style_to_flex notes it
    apply_loader_flex_settings();
  }
  // The root's children: what resolve_fonts_and_sync_flex gives each, taken
  // by the set-up walk node by node.
  UiFontWalk fonts = begin_ui_font_walk(current_layout_reuse_pass());
  const bool children_may_reuse = fonts.reuse_pass != 0 && !layout_self_dirty;
  layout_self_dirty = 0;
  layout_subtree_dirty = 0;
  lay_out_document(*this, renderer, size.x, size.y, true, &fonts, children_may_reuse);
  finish_ui_font_walk(fonts);
  laid_out_renderer = &renderer;
  // A focused node that is no longer shown loses the focus as any blur does:
  // its focus state and styles go and its blur handler runs.
  if (focused != nullptr && !focused->passes_visibility_chain()) set_focus(nullptr);
  return size;
}

void UIRoot::layout(Renderer& renderer, float width, float height) {
  lay_out_document(*this, renderer, width, height, false);
}

namespace {
std::atomic<bool> g_reuse_enabled{true};
thread_local uint64_t g_reuse_pass = 0;
}  // namespace

void set_ui_layout_reuse_enabled(bool enabled) { g_reuse_enabled.store(enabled, std::memory_order_relaxed); }
bool ui_layout_reuse_enabled() { return g_reuse_enabled.load(std::memory_order_relaxed); }
uint64_t current_layout_reuse_pass() { return g_reuse_pass; }
LayoutReuseScope::LayoutReuseScope(uint64_t pass) : previous_(g_reuse_pass) { g_reuse_pass = pass; }
LayoutReuseScope::~LayoutReuseScope() { g_reuse_pass = previous_; }

std::array<float, 10> reuse_box(const flex::Layout& l) {
  return {l.width,      l.height,     l.padding[0], l.padding[1], l.padding[2],
          l.padding[3], l.border[0],  l.border[1],  l.border[2],  l.border[3]};
}

}  // namespace game
