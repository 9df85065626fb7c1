/*
 * Measures text leaves for the flex layout and reads, replaces and transforms the text of UI
 * nodes. The measure callback takes its renderer from a per-thread pointer, so
 * set_current_text_renderer has to run on the laying-out thread first; without it a leaf measures
 * as 0 x 0. Measuring stores the broken lines, width and line height on the node, where drawing
 * and the truncation test read them later. Setting a text marks the root dirty.
 */
#include "ui/ui_text_leaf.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "renderer/renderer.h"
#include "ui/inline_layout.h"
#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

thread_local Renderer* g_text_renderer = nullptr;

}  // namespace

void set_current_text_renderer(Renderer* renderer) { g_text_renderer = renderer; }
Renderer* current_text_renderer() { return g_text_renderer; }

// Modes 1 and 2 change the whole text to upper or lower case, 3 capitalises the first letter of a
// word; other modes return the text as it is.
std::string apply_text_transform(const std::string& text, int mode) {
  if (mode < 1 || mode > 3) return text;
  std::string out = text;
  bool word_start = true;
  for (char& c : out) {
    // The character functions need an unsigned value: a negative char would be undefined
    // behaviour.
    const auto u = static_cast<unsigned char>(c);
    if (mode == 1) c = static_cast<char>(std::toupper(u));
    else if (mode == 2) c = static_cast<char>(std::tolower(u));
    else if (word_start && std::isalpha(u)) c = static_cast<char>(std::toupper(u));
    // Bytes from 0x80 up count as part of a word, so the letter after a multi-byte character is
    // not capitalised. In mode 3 "big-world 3d" becomes "Big-World 3d".
    word_start = u < 0x80 && !std::isalnum(u);
  }
  return out;
}

// Finds the childless text child that stands for this node's text. One with the anonymous marker
// wins at once, even behind an earlier unmarked one; otherwise the first is taken, or null.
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

// Writes to the text child if there is one, else to the node itself. source_text is dropped with
// the old text, and an unchanged text leaves the layout untouched.
void UINode::set_text(const std::string& new_text) {
  if (UINode* t = find_text_child()) {
    // An own text beside the child must still be cleared, so equality of the child's text alone
    // does not end the call.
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

// Once a UI child exists the node's own text is ignored: the answer is the text child's, or empty
// without one.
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
  // The source form counts only while text still equals the normalized copy; a text assigned
  // directly wins over it.
  if (source_text && text == source_text_normalized) return *source_text;
  return text;
}

float UINode::letter_spacing_px() const {
  if (!style.letter_spacing || !style.letter_spacing->is_plain()) return 0;
  const CssLength& l = *style.letter_spacing;
  switch (l.unit) {
    case CssLengthUnit::Px: return l.value;
    // 0.1em at a font size of 20 gives 2 pixels.
    case CssLengthUnit::Em: return l.value * font_size;
    case CssLengthUnit::Rem: return l.value * length_context[7];
    default: return 0;
  }
}

// Fills the node's font metrics, then answers from the cached lines or breaks the text anew.
flex::Size measure_text_leaf(flex::Node* fnode, float width, flex::MeasureMode width_mode, float height,
                             flex::MeasureMode height_mode) {
  auto* node = fnode ? static_cast<UINode*>(fnode->context()) : nullptr;
  Renderer* r = g_text_renderer;
  if (node == nullptr || r == nullptr) return {0, 0};
  // The face the layout pass chose for the node's font settings.
  const int face = node->font_face;
  const FontMetrics fm = r->font_metrics(node->font_size, face);
  node->font_metrics = {fm.ascent,         fm.descent,           fm.line_gap,           fm.underline_position,
                        fm.underline_thickness, fm.strikeout_position, fm.strikeout_thickness, fm.x_height};
  const bool nowrap = node->style.no_wrap.value_or(false);
  // -1 stands for an unlimited width: no wrapping, or a caller that sets no bound.
  const float m = nowrap ? -1.0f : (width_mode != flex::MeasureMode::Undefined ? width : -1.0f);
  auto* input = dynamic_cast<UIInput*>(node);
  // An exact size from the layout overrides the measured one: text 150 wide in an exact 200
  // reports 200.
  const auto result = [&](float w, float h) {
    return flex::Size{width_mode == flex::MeasureMode::Exactly ? width : w,
                      height_mode == flex::MeasureMode::Exactly ? height : h};
  };
  // The cache holds the lines of one width bound. Inputs bypass it and are measured on each call.
  if (input == nullptr && node->text_lines_valid && node->text_lines_max_width == m)
    return result(node->text_width, static_cast<float>(node->text_lines.size()) * node->text_line_height);
  const int transform = node->style.text_transform.value_or(0);
  const std::string shown = apply_text_transform(node->display_text(), transform);
  const float spacing = node->letter_spacing_px();
  const bool anywhere = node->style.break_words.value_or(false);
  const float lh = resolve_line_height(node->line_height, fm.ascent, fm.descent, fm.line_gap);
  std::vector<std::string> lines;
  std::vector<float> widths;
  if (input != nullptr) {
    const WrappedText wrapped = r->wrap_text(shown, node->font_size, m, face, spacing, anywhere);
    for (const auto& l : wrapped.lines) {
      lines.push_back(l.text);
      widths.push_back(l.width);
    }
  } else {
    InlineRun run;
    run.text = shown;
    run.line_height = lh;
    run.baseline = baseline_in_line(lh, fm.ascent, fm.descent);
    run.white_space = node->style.white_space.value_or(nowrap ? 1 : 0);
    run.break_anywhere = anywhere ? 1 : 0;
    InlineLayoutParams p;
    p.max_width = m;
    p.root_line_height = lh;
    p.root_baseline = run.baseline;
    p.root_x_height = fm.x_height;
    p.wrap = !nowrap;
    const float size = node->font_size;
    p.measure = [r, size, face, spacing](uint64_t, const std::string& t) {
      return r->measure_text(t.c_str(), size, face, spacing);
    };
    const InlineLayout layout = break_inline_runs({run}, p);
    lines.assign(layout.lines.size(), std::string());
    widths.assign(layout.lines.size(), 0.0f);
    // A line may consist of several items, so their texts are joined in item order.
    for (const InlineItem& it : layout.items) lines[it.line] += it.text;
    for (size_t i = 0; i < layout.lines.size(); ++i) widths[i] = layout.lines[i].width;
  }
  node->text_truncated = 0;
  const int clamp = node->style.line_clamp.value_or(0);
  // Lines and widths are cut together, so the width below covers just the lines kept.
  if (clamp > 0 && lines.size() > static_cast<size_t>(clamp)) {
    lines.resize(static_cast<size_t>(clamp));
    widths.resize(static_cast<size_t>(clamp));
    node->text_truncated = 1;
  }
  node->text_lines = lines;
  node->text_width = widths.empty() ? 0.0f : *std::max_element(widths.begin(), widths.end());
  size_t count = lines.size();
  // An empty input keeps the height of one line and grows to the width of its placeholder.
  if (input != nullptr && shown.empty()) {
    count = std::max<size_t>(count, 1);
    if (!input->placeholder.empty()) {
      const std::string ph = apply_text_transform(input->placeholder, transform);
      node->text_width = std::max(node->text_width, r->measure_text(ph.c_str(), node->font_size, face, spacing));
    }
  }
  node->text_line_height = lh;
  if (input == nullptr) {
    node->text_lines_max_width = m;
    node->text_lines_valid = 1;
  }
  return result(node->text_width, static_cast<float>(count) * lh);
}

// The inline layout's own flag decides when active; otherwise clamped lines count first, then
// overflow where an ellipsis is asked for.
bool ui_text_truncated(const UINode& node) {
  if (node.inline_layout_active) return node.inline_layout_result.truncated != 0;
  if (!node.flex_node) return false;
  if (node.text_truncated) return true;
  if (!node.style.text_overflow_ellipsis.value_or(false)) return false;
  const flex::Layout& l = node.flex_node->layout();
  const float content = std::max(0.0f, node.layout_box().width - l.padding[0] - l.padding[2] - l.border[0] - l.border[2]);
  // Half a pixel of tolerance absorbs rounding: with 88 pixels of content, 88.4 fits and 88.6 is
  // truncated.
  return node.text_width > content + 0.5f;
}

}  // namespace game
