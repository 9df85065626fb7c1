/*
 * Turns one or two words into an x/y pair of lengths. Each word is first read alone into a length
 * plus a hint of the axis it names, and the pair parser then uses the hints to settle which word
 * is x, so "top left" and "left top" agree.
 */
#include "ui/css/properties/css_position.h"

#include "ui/css/properties/css_text.h"

namespace game {

std::optional<CssPositionComponent> parse_css_position_component(std::string_view word) {
  const CssLength zero(0, CssLengthUnit::Percent), full(100, CssLengthUnit::Percent);
  if (css_ident_equals(word, "left")) return CssPositionComponent{zero, CssAxisHint::Horizontal};
  if (css_ident_equals(word, "right")) return CssPositionComponent{full, CssAxisHint::Horizontal};
  if (css_ident_equals(word, "top")) return CssPositionComponent{zero, CssAxisHint::Vertical};
  if (css_ident_equals(word, "bottom")) return CssPositionComponent{full, CssAxisHint::Vertical};
  if (css_ident_equals(word, "center")) {
    return CssPositionComponent{CssLength(50, CssLengthUnit::Percent), CssAxisHint::Either};
  }
  auto len = parse_css_length_text(word);
  if (!len || len->is_auto()) return std::nullopt;
  return CssPositionComponent{std::move(*len), CssAxisHint::Either};
}

std::optional<CssPosition> parse_css_position(const std::vector<std::string_view>& words) {
  if (words.empty() || words.size() > 2) return std::nullopt;
  CssPosition pos{CssLength(50, CssLengthUnit::Percent), CssLength(50, CssLengthUnit::Percent)};
  auto a = parse_css_position_component(words[0]);
  if (!a) return std::nullopt;
  // A lone word moves one axis and leaves the other centred: "top" gives x 50%, y 0%, while "20px"
  // or "center" goes to x.
  if (words.size() == 1) {
    (a->axis == CssAxisHint::Vertical ? pos.y : pos.x) = std::move(a->length);
    return pos;
  }
  auto b = parse_css_position_component(words[1]);
  if (!b) return std::nullopt;
  // "left right" fails here; "center center" passes because neither word claims an axis.
  if (a->axis != CssAxisHint::Either && a->axis == b->axis) return std::nullopt;
  // "center left" swaps to x 0%, y 50%; "10px top" keeps its order.
  const bool swap = a->axis == CssAxisHint::Vertical ||
                    (a->axis == CssAxisHint::Either && b->axis == CssAxisHint::Horizontal);
  if (swap) {
    pos.y = std::move(a->length);
    pos.x = std::move(b->length);
  } else {
    pos.x = std::move(a->length);
    pos.y = std::move(b->length);
  }
  return pos;
}

}  // namespace game
