/*
 * Reads clip-path shapes and overflow keywords and writes them to the style. A clip-path value is
 * split into a shape name and the words inside its brackets, which go to the inset reader or to
 * the one shared by circle and ellipse. Those readers may fill part of the shape before they fail;
 * parse_css_clip_path then drops it, so the style changes only on success. A refused clip-path is
 * noted as a value issue, while a refused overflow returns without a note.
 */
#include "ui/css/properties/css_clip.h"

#include <string>

#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_position.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

bool parse_inset(CssClipPath& clip, const std::vector<std::string_view>& words) {
  std::vector<CssLength> insets, radii;
  bool round = false;
  for (std::string_view w : words) {
    if (!round && css_ident_equals(w, "round")) {
      round = true;
      continue;
    }
    // Insets may be negative, but the radii after "round" may not.
    auto len = parse_clip_length(w, !round);
    if (!len) return false;
    auto& list = round ? radii : insets;
    // Refusing a fifth length here, and empty lists below, keeps both lists at one to four
    // entries, the range expand_box_lengths accepts; its result is therefore not checked.
    if (list.size() == 4) return false;
    list.push_back(std::move(*len));
  }
  if (insets.empty() || (round && radii.empty())) return false;
  expand_box_lengths(insets, clip.inset);
  if (round) {
    std::array<CssLength, 4> corners;
    expand_box_lengths(radii, corners);
    for (size_t i = 0; i < 4; ++i) clip.corner_radius[i] = std::move(corners[i]);
  }
  return true;
}

bool parse_round_shape(CssClipPath& clip, const std::vector<std::string_view>& words, bool ellipse) {
  size_t i = 0, radii = 0;
  const size_t max_radii = ellipse ? 2 : 1;
  // Radii run up to "at" or the end: "circle(50px at 10px 20px)" stops with i = 1 and leaves two
  // words for the centre.
  for (; i < words.size() && !css_ident_equals(words[i], "at"); ++i) {
    if (radii == max_radii) return false;
    CssShapeRadius kind;
    CssLength len;
    if (css_ident_equals(words[i], "closest-side")) {
      kind = CssShapeRadius::ClosestSide;
    } else if (css_ident_equals(words[i], "farthest-side")) {
      kind = CssShapeRadius::FarthestSide;
    } else {
      auto l = parse_clip_length(words[i], false);
      if (!l) return false;
      kind = CssShapeRadius::Length;
      len = std::move(*l);
    }
    if (radii == 0) {
      clip.radius_x_kind = kind;
      clip.radius_x = std::move(len);
    } else {
      clip.radius_y_kind = kind;
      clip.radius_y = std::move(len);
    }
    ++radii;
  }
  // An ellipse takes no radius or two; with none, the radius fields keep the record's defaults.
  if (ellipse && radii == 1) return false;
  if (i < words.size()) {
    const std::vector<std::string_view> at(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    auto centre = parse_css_position(at);
    // "at" with nothing after it is refused.
    if (at.empty() || !centre) return false;
    clip.center_x = std::move(centre->x);
    clip.center_y = std::move(centre->y);
  }
  return true;
}

}  // namespace

std::optional<CssLength> parse_clip_length(std::string_view word, bool allow_negative) {
  auto len = parse_css_length_text(word);
  if (!len) return std::nullopt;
  // An expression has no single value to test yet, so it is returned before the auto and sign
  // checks.
  if (!len->is_plain()) return len;
  if (len->is_auto()) return std::nullopt;
  if (len->value < 0 && !allow_negative) return std::nullopt;
  return len;
}

bool expand_box_lengths(const std::vector<CssLength>& in, std::array<CssLength, 4>& out) {
  if (in.empty() || in.size() > 4) return false;
  out[0] = in[0];
  out[1] = in.size() > 1 ? in[1] : in[0];
  out[2] = in.size() > 2 ? in[2] : in[0];
  // The fourth entry copies out[1] because in[1] may not exist: 1 2 3 expands to 1 2 3 2, and a
  // lone 5 to 5 5 5 5.
  out[3] = in.size() > 3 ? in[3] : out[1];
  return true;
}

void note_clip_path_value(std::string_view value) {
  note_value_issue("clip-path: " + std::string(css_trim(value)));
}

std::optional<CssOverflow> parse_overflow_keyword(std::string_view word) {
  if (css_ident_equals(word, "visible")) return CssOverflow::Visible;
  if (css_ident_equals(word, "hidden")) return CssOverflow::Hidden;
  if (css_ident_equals(word, "scroll") || css_ident_equals(word, "auto")) return CssOverflow::Scroll;
  return std::nullopt;
}

std::optional<CssClipPath> parse_css_clip_path(std::string_view value) {
  value = css_trim(value);
  // "none" is a successful read that yields a default record, unlike the empty result for a
  // refused value, so it can replace an earlier clip.
  if (css_ident_equals(value, "none")) return CssClipPath{};
  const size_t open = value.find('(');
  if (open == std::string_view::npos || value.back() != ')') return std::nullopt;
  const std::string_view shape = value.substr(0, open);
  // The value ends in ")", so the bracket at `open` comes before it and the length cannot wrap:
  // "circle()" gives 8 - 6 - 2 = 0.
  const auto words = split_css_whitespace(css_trim(value.substr(open + 1, value.size() - open - 2)));
  CssClipPath clip;
  bool ok = false;
  if (css_ident_equals(shape, "inset")) {
    clip.shape = CssClipShape::Inset;
    ok = parse_inset(clip, words);
  } else if (css_ident_equals(shape, "circle") || css_ident_equals(shape, "ellipse")) {
    const bool ellipse = css_ident_equals(shape, "ellipse");
    clip.shape = ellipse ? CssClipShape::Ellipse : CssClipShape::Circle;
    ok = parse_round_shape(clip, words, ellipse);
  }
  if (!ok) return std::nullopt;
  return clip;
}

namespace css_branch {

void clip_path(UIStyle& s, std::string_view, std::string_view v) {
  if (auto clip = parse_css_clip_path(v)) s.clip_path = std::move(*clip);
  else note_clip_path_value(v);
}

void overflow(UIStyle& s, std::string_view name, std::string_view v) {
  const auto words = split_css_whitespace(v);
  const bool both = css_ident_equals(name, "overflow");
  if (words.empty() || words.size() > (both ? 2u : 1u)) return;
  // With one word, front and back are the same, so "hidden" sets both axes of the shorthand;
  // "hidden scroll" sets x, then y.
  const auto x = parse_overflow_keyword(words.front());
  const auto y = parse_overflow_keyword(words.back());
  // Both keywords must read before either axis is written.
  if (!x || !y) return;
  if (both) {
    s.overflow_x = *x;
    s.overflow_y = *y;
  } else if (css_ident_equals(name, "overflow-x")) {
    s.overflow_x = *x;
  } else {
    s.overflow_y = *y;
  }
}

}  // namespace css_branch
}  // namespace game
