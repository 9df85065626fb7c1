#include "ui/layout/ui_text_leaf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "renderer/renderer.h"
#include "ui/layout/inline_layout.h"
#include "ui/style/ui_fonts.h"
#include "ui/layout/ui_min_size.h"
#include "ui/style/style_to_layout.h"
#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

thread_local Renderer* g_text_renderer = nullptr;

}  // namespace

void set_current_text_renderer(Renderer* renderer) { g_text_renderer = renderer; }
Renderer* current_text_renderer() { return g_text_renderer; }

UINode* UINode::find_text_child() const {
  UINode* first = nullptr;
  for (const auto& c : children()) {
    auto* t = dynamic_cast<UIText*>(c.get());
    if (t == nullptr || !t->children().empty()) continue;
    if (t->find_attribute("__inline_anonymous") != nullptr) return t;
    if (first == nullptr) first = t;
  }
  return first;
}

void UINode::set_text(const std::string& new_text) {
  if (UINode* t = find_text_child()) {
    if (t->text == new_text && text.empty()) return;
    t->text = new_text;
    t->source_text.reset();
    text.clear();
  } else {
    if (text == new_text) return;
    text = new_text;
    source_text.reset();
  }
  mark_root_dirty(this);
}

std::string UINode::get_text() const {
  for (const auto& c : children()) {
    if (dynamic_cast<UINode*>(c.get()) != nullptr) {
      const UINode* t = find_text_child();
      return t ? t->text : std::string();
    }
  }
  return text;
}

const std::string& UINode::display_text() const {
  if (source_text && text == source_text_normalized) return *source_text;
  return text;
}

float UINode::letter_spacing_px() const {
  if (!style.letter_spacing || !style.letter_spacing->is_plain()) return 0;
  const CssLength& l = *style.letter_spacing;
  switch (l.unit) {
    case CssLengthUnit::Px: return l.value;
    case CssLengthUnit::Em: return l.value * font_size;
    case CssLengthUnit::Rem: return l.value * length_context[7];
    default: return 0;
  }
}

namespace {

// The widths of one-byte pieces that the layout running on this thread
// measured, per font: the leaves of a document share a few fonts and
// letters, and the renderer gives one piece in one font the same width
// throughout a layout. A few fonts are kept; a new one takes the slot after
// the one found last. (Only the renderer's measure runs inside a break, so no
// break starts while another holds a slot.)
struct LayoutByteWidths {
  uint64_t layout = 0;  // the layout's min-content cache id; 0: unused
  const Renderer* renderer = nullptr;
  float size = 0;
  int face = 0;
  float spacing = 0;
  ByteWidths widths;
};

constexpr size_t kByteWidthFonts = 4;
thread_local LayoutByteWidths g_byte_widths[kByteWidthFonts];
thread_local size_t g_byte_widths_last = 0;  // the slot found last

// -0 and 0 (and NaNs) may measure differently.
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// The widths kept for the font in the layout running now; null outside a layout.
ByteWidths* byte_widths_for(const Renderer* r, float size, int face, float spacing) {
  const MinContentCache* layout = current_min_content_cache();
  if (layout == nullptr) return nullptr;
  const auto same = [&](const LayoutByteWidths& w) {
    return same_bits(w.size, size) && w.face == face && same_bits(w.spacing, spacing) && w.renderer == r &&
           w.layout == layout->id;
  };
  if (same(g_byte_widths[g_byte_widths_last])) return &g_byte_widths[g_byte_widths_last].widths;
  for (size_t i = 0; i < kByteWidthFonts; ++i)
    if (same(g_byte_widths[i])) {
      g_byte_widths_last = i;
      return &g_byte_widths[i].widths;
    }
  // Replace the slot after the last one found: round robin over misses.
  g_byte_widths_last = (g_byte_widths_last + 1) % kByteWidthFonts;
  LayoutByteWidths& w = g_byte_widths[g_byte_widths_last];
  w.layout = layout->id;
  w.renderer = r;
  w.size = size;
  w.face = face;
  w.spacing = spacing;
  w.widths.known[0] = w.widths.known[1] = 0;
  return &w.widths;
}

struct LeafFont {
  Renderer* renderer;
  float size;
  int face;
  float spacing;
  bool negative = false;  // some piece measured below 0
};

float measure_leaf_piece(void* context, const char* text) {
  auto* f = static_cast<LeafFont*>(context);
  const float w = f->renderer->measure_text(text, f->size, f->face, f->spacing);
  if (w < 0) f->negative = true;
  return w;
}

// The class bits the node keeps in the lines the layout walks read, rather
// than its type, which is on a line those walks do not otherwise touch.
bool is_input(const UINode& node) { return (node.layout_class_bits() & ui_layout_class::Input) != 0; }

// The height of `count` lines, as a break gives it and as valid lines answer
// it again (a count is far below 2^63, where the signed conversion is the
// unsigned one and takes no test of the sign).
float lines_height(size_t count, float line_height) {
  return static_cast<float>(static_cast<int64_t>(count)) * line_height;
}

// What a line break reads of the leaf.
struct LeafSettings {
  const std::string* shown;  // before the transform
  float size;
  int face;
  float spacing;
  float line_height;  // resolved
  int32_t white_space;
  int32_t clamp;
  int32_t transform;
  bool nowrap;
  bool anywhere;
  bool input;
};

// Changes whenever a text setting that changes the lines changes.
constexpr uint64_t text_style_key(const UiInt& white_space, const UiEnum& transform, const UiInt& clamp,
                                  const UiFlag& break_words, const UiFlag& no_wrap) {
  uint64_t key = static_cast<uint64_t>(white_space.value_or(-1) + 1);
  key = key * 7 + transform.value_or(0);
  key = key * 1000003 + static_cast<uint64_t>(static_cast<uint32_t>(clamp.value_or(0)));
  key = key * 3 + (break_words ? (*break_words ? 2 : 1) : 0);
  key = key * 3 + (no_wrap ? (*no_wrap ? 2 : 1) : 0);
  return key;
}
uint64_t text_style_key(const UIStyle& s) {
  return text_style_key(s.white_space, s.text_transform, s.line_clamp, s.break_words, s.no_wrap);
}
// The key of a style that sets none of them.
constexpr uint64_t kPlainTextStyleKey = text_style_key({}, {}, {}, {}, {});

// The settings left by the set-up walk of the layout running now, if it set
// this leaf up (nothing changes a leaf between its set-up and the measures
// of the same layout); else read from the node, and its metrics asked for.
LeafSettings leaf_settings(UINode* node, Renderer* r) {
  const MinContentCache* layout = current_min_content_cache();
  if (layout != nullptr && node->text_setup_layout == layout->id)
    return {&node->measure_key_text,
            node->measure_font_size,
            node->measure_font_face,
            node->measure_letter_spacing,
            node->text_setup_line_height,
            node->text_setup_white_space,
            node->text_setup_clamp,
            node->text_setup_transform,
            (node->text_setup_flags & ui_text_setup::NoWrap) != 0,
            (node->text_setup_flags & ui_text_setup::BreakAnywhere) != 0,
            (node->text_setup_flags & ui_text_setup::Input) != 0};
  // The face the layout pass chose for the node's font settings.
  const int face = node->font_face;
  const FontMetrics fm = r->font_metrics(node->font_size, face);
  node->font_metrics = {fm.ascent,         fm.descent,           fm.line_gap,           fm.underline_position,
                        fm.underline_thickness, fm.strikeout_position, fm.strikeout_thickness, fm.x_height};
  const bool nowrap = node->style.no_wrap.value_or(false);
  return {&node->display_text(),
          node->font_size,
          face,
          node->letter_spacing_px(),
          resolve_line_height(node->line_height, fm.ascent, fm.descent, fm.line_gap),
          node->style.white_space.value_or(nowrap ? 1 : 0),
          node->style.line_clamp.value_or(0),
          node->style.text_transform.value_or(0),
          nowrap,
          node->style.break_words.value_or(false),
          is_input(*node)};
}

// Breaks the leaf's text into lines; kept out of measure_text_leaf so that
// its answer from known lines stays a short call.
[[gnu::noinline]] flex::Size measure_leaf_lines(UINode* node, Renderer* r, float width,
                                                flex::MeasureMode width_mode, float height,
                                                flex::MeasureMode height_mode) {
  const auto result = [&](float w, float h) {
    return flex::Size{width_mode == flex::MeasureMode::Exactly ? width : w,
                      height_mode == flex::MeasureMode::Exactly ? height : h};
  };
  const LeafSettings set = leaf_settings(node, r);
  const int face = set.face;
  const bool nowrap = set.nowrap;
  const float m = nowrap ? -1.0f : (width_mode != flex::MeasureMode::Undefined ? width : -1.0f);
  const bool input_leaf = set.input;
  const int transform = set.transform;
  const bool transformed = transform >= 1 && transform <= 3;
  std::string transformed_text;  // the transform makes a new string anyway
  if (transformed) transformed_text = apply_text_transform(*set.shown, transform);
  const std::string& shown = transformed ? transformed_text : *set.shown;
  const float spacing = set.spacing;
  const bool anywhere = set.anywhere;
  const float lh = set.line_height;
  const int clamp = set.clamp;
  TextLineList& lines = node->text_lines;
  float widest = 0;
  float fit_width = NAN;
  float fit_below = INFINITY;
  if (input_leaf) {
    const WrappedText wrapped = r->wrap_text(shown, set.size, m, face, spacing, anywhere);
    size_t count = wrapped.lines.size();
    if (clamp > 0 && count > static_cast<size_t>(clamp)) count = static_cast<size_t>(clamp);
    lines.resize(count);
    for (size_t i = 0; i < count; ++i) {
      lines[i] = wrapped.lines[i].text;
      if (i == 0 || widest < wrapped.lines[i].width) widest = wrapped.lines[i].width;
    }
    node->text_truncated = count < wrapped.lines.size() ? 1 : 0;
  } else {
    LeafFont font{r, set.size, face, spacing};
    TextBreakParams p;
    p.max_width = m;
    p.white_space = set.white_space;
    p.wrap = !nowrap;
    p.break_anywhere = anywhere;
    p.keep = clamp > 0 ? static_cast<size_t>(clamp) : SIZE_MAX;
    p.measure = &measure_leaf_piece;
    p.measure_context = &font;
    p.byte_widths = byte_widths_for(r, set.size, face, spacing);
    const TextLines broken = break_text_lines(shown, p, lines);
    widest = broken.widest_kept;
    node->text_truncated = lines.size() < broken.count ? 1 : 0;
    // With widths that never fall, no line is wider than its last piece's
    // running sum, which is all the fitting compares: any maximum at least
    // the widest line (clamped ones too) breaks nowhere. One line with no
    // place to break (one word) is the same line at any maximum; lines the
    // maximum shaped are the same for any maximum that decides every place
    // where it mattered the same way.
    if (font.negative) {
      // Narrowing pieces: the lines answer only the bound they were made at.
    } else if (broken.wrapped) {
      fit_width = broken.stay_from;
      fit_below = broken.wrap_below;
    } else if (broken.count == 1 && !broken.breakable) {
      fit_width = -INFINITY;
    } else if (std::isfinite(broken.widest)) {
      fit_width = broken.widest;
    }
  }
  node->text_width = widest;
  size_t count = lines.size();
  if (input_leaf && shown.empty()) {
    count = std::max<size_t>(count, 1);
    const auto& placeholder = static_cast<const UIInput*>(node)->placeholder;
    if (!placeholder.empty()) {
      const std::string ph = apply_text_transform(placeholder, transform);
      node->text_width = std::max(node->text_width, r->measure_text(ph.c_str(), set.size, face, spacing));
    }
  }
  node->text_line_height = lh;
  const float answer_height = lines_height(count, lh);
  if (!input_leaf) {
    node->text_lines_max_width = m;
    node->text_lines_fit_width = fit_width;
    node->text_lines_fit_below = fit_below;
    node->text_lines_valid = 1;
    node->text_lines_made = 1;
    node->text_lines_nowrap = nowrap ? 1 : 0;
  }
  return result(node->text_width, answer_height);
}

}  // namespace

flex::Size measure_text_leaf(flex::Node* fnode, float width, flex::MeasureMode width_mode, float height,
                             flex::MeasureMode height_mode) {
  auto* node = fnode ? static_cast<UINode*>(fnode->context()) : nullptr;
  Renderer* r = g_text_renderer;
  if (node == nullptr || r == nullptr) return {0, 0};
  // The lines also answer for another maximum width when no line broke for
  // width and every one fits it: breaking again would give the same lines.
  // Only this reads the leaf's answer fields, which sit together: the flex
  // engine measures a leaf many times per layout, mostly answered here, and
  // the leaf's style and font are far from them in the node. (Only a text
  // leaf that is not an input has valid lines; the metrics, no-wrap flag and
  // answer are the ones the lines were made with, and any change of text,
  // font or style clears the lines.)
  if (node->text_lines_valid) {
    const float m = node->text_lines_nowrap ? -1.0f : (width_mode != flex::MeasureMode::Undefined ? width : -1.0f);
    const float from = node->text_lines_fit_width, below = node->text_lines_fit_below;
    if (node->text_lines_max_width == m ||
        (m < 0 ? !std::isnan(from) && below == INFINITY : m >= from && (below == INFINITY || m < below))) {
      node->text_lines_max_width = m;
      return {width_mode == flex::MeasureMode::Exactly ? width : node->text_width,
              height_mode == flex::MeasureMode::Exactly ? height
                                                        : lines_height(node->text_lines.size(), node->text_line_height)};
    }
  }
  return measure_leaf_lines(node, r, width, width_mode, height, height_mode);
}

bool style_sets_text_settings(const UIStyle& s) {
  return s.no_wrap || s.white_space || s.line_clamp || s.text_transform || s.letter_spacing || s.break_words;
}

bool set_up_text_leaf(UINode& node) {
  const std::string& shown = node.display_text();
  const UIStyle& s = node.style;
  // Most leaves' styles set no text setting; the style copy's record says
  // so from the line the walk reads anyway, sparing the style's lines.
  const bool plain = (node.flex_copy_plain & kStyleCopyPlainText) != 0 && node.style_copy_record_holds();
  const uint64_t style_key = plain ? kPlainTextStyleKey : text_style_key(s);
  const float spacing = plain ? 0.0f : node.letter_spacing_px();
  const int32_t face = node.font_face;
  // Only what the lines are made from: the break measures with the face,
  // not the family, weight and slant that chose it.
  const bool changed = shown != node.measure_key_text || node.font_size != node.measure_font_size ||
                       node.line_height != node.measure_line_height || style_key != node.measure_style_key ||
                       face != node.measure_font_face || !same_bits(spacing, node.measure_letter_spacing);
  if (changed) {
    node.measure_key_text = shown;
    node.measure_font_size = node.font_size;
    node.measure_line_height = node.line_height;
    node.measure_style_key = style_key;
    node.measure_font_face = face;
    node.measure_letter_spacing = spacing;
    // A leaf whose lines were never made since its key last changed (every
    // leaf of a first layout) has no lines to drop.
    if (node.text_lines_made) {
      node.text_lines_valid = 0;
      node.text_lines_made = 0;
    }
  }
  const MinContentCache* layout = current_min_content_cache();
  node.text_setup_layout = layout != nullptr ? layout->id : 0;
  const std::array<float, 8>& fm = node.font_metrics;
  node.text_setup_line_height = resolve_line_height(node.line_height, fm[0], fm[1], fm[2]);
  uint8_t flags = is_input(node) ? ui_text_setup::Input : 0;
  if (plain) {
    node.text_setup_white_space = 0;
    node.text_setup_clamp = 0;
    node.text_setup_transform = 0;
  } else {
    const bool nowrap = s.no_wrap.value_or(false);
    node.text_setup_white_space = static_cast<uint8_t>(s.white_space.value_or(nowrap ? 1 : 0));
    node.text_setup_clamp = s.line_clamp.value_or(0);
    node.text_setup_transform = static_cast<uint8_t>(s.text_transform.value_or(0));
    if (nowrap) flags |= ui_text_setup::NoWrap;
    if (s.break_words.value_or(false)) flags |= ui_text_setup::BreakAnywhere;
  }
  node.text_setup_flags = flags;
  node.text_key_held = 1;
  return changed;
}

void reset_text_leaf_key(UINode& node) {
  // The set-up walk resets every node that is no text leaf on every layout:
  // one that holds no key is only read, and only in the line the walk
  // writes anyway (not the key's). The lines may still be valid, so
  // `text_lines_made` stays.
  if (!node.text_key_held) return;
  node.measure_key_text.clear();
  node.measure_font_size = NAN;
  node.measure_line_height = -1;
  node.measure_style_key = ~uint64_t{0};
  node.text_setup_layout = 0;
  node.text_key_held = 0;
}

bool ui_text_truncated(const UINode& node) {
  if (node.inline_layout_active) return node.inline_layout_result.truncated != 0;
  if (!node.flex_node) return false;
  if (node.text_truncated) return true;
  if (!node.style.text_overflow_ellipsis.value_or(false)) return false;
  const flex::Layout& l = node.flex_node->layout();
  const float content = std::max(0.0f, node.layout_box().width - l.padding[0] - l.padding[2] - l.border[0] - l.border[2]);
  return node.text_width > content + 0.5f;
}

}  // namespace game
