/*
 * Turns the text of gradients, background sizes and repeat modes into value records. A gradient is
 * cut at its commas: the first piece may be a preamble with a direction, shape, start angle or
 * centre, and each remaining piece yields one or two colour stops. The helpers write straight into
 * the gradient being built and return false to refuse it as a whole, so a half-filled one never
 * leaves parse_css_gradient. Sizes and repeat pairs arrive as words the caller has already split.
 */
#include "ui/css/properties/css_background.h"

#include <cmath>

#include "ui/css/properties/css_position.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"

namespace game {
namespace {

constexpr size_t kMaxStops = 8;
constexpr float kTurn = 6.2831855f;
// 100 divided by kTurn: a quarter turn of 1.5708 radians becomes 25 percent.
constexpr float kPercentPerRadian = 15.915494f;

bool is_colour(std::string_view word) { return parse_css_color_text(word).has_value(); }

// "to" followed by side or corner keywords. False refuses the gradient;
// `consumed` says whether the piece was a direction at all.
bool read_to_keywords(std::string_view piece, CssGradient& g, bool& consumed) {
  consumed = false;
  if (piece.size() <= 2 || !starts_with_ci(piece, "to ")) return true;
  float x = 0, y = 0;
  const auto words = split_css_whitespace(css_trim(piece.substr(2)));
  // Each axis starts at 0 and can be set once, so "to top bottom" and "to left left" end in the
  // refusal, while "to top right" gives x = 1 and y = -1.
  for (std::string_view w : words) {
    if (css_ident_equals(w, "top") && y == 0) {
      y = -1;
    } else if (css_ident_equals(w, "bottom") && y == 0) {
      y = 1;
    } else if (css_ident_equals(w, "left") && x == 0) {
      x = -1;
    } else if (css_ident_equals(w, "right") && x == 0) {
      x = 1;
    } else {
      return false;
    }
  }
  g.to_keywords = true;
  if (x != 0 || y != 0) {
    g.set_direction(x, y);
    consumed = true;
  }
  return true;
}

// The position words after "at"; false when there are none or they do not read.
bool read_centre(const std::vector<std::string_view>& words, size_t from, CssGradient& g) {
  if (from >= words.size()) return false;
  std::vector<std::string_view> rest(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
  auto pos = parse_css_position(rest);
  if (!pos) return false;
  g.center_x = std::move(pos->x);
  g.center_y = std::move(pos->y);
  return true;
}

bool read_radial_preamble(const std::vector<std::string_view>& words, CssGradient& g) {
  bool shape = false, size = false;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (css_ident_equals(w, "circle") || css_ident_equals(w, "ellipse")) {
      if (shape) return false;
      shape = true;
      g.circle = css_ident_equals(w, "circle");
    } else if (css_ident_equals(w, "closest-side") || css_ident_equals(w, "farthest-side") ||
               css_ident_equals(w, "closest-corner") || css_ident_equals(w, "farthest-corner")) {
      if (size) return false;
      size = true;
      g.radial_size = css_ident_equals(w, "closest-side")     ? CssRadialSize::ClosestSide
                      : css_ident_equals(w, "farthest-side")  ? CssRadialSize::FarthestSide
                      : css_ident_equals(w, "closest-corner") ? CssRadialSize::ClosestCorner
                                                              : CssRadialSize::FarthestCorner;
    } else if (css_ident_equals(w, "at")) {
      // All words after "at" go to the position, so shape and size have to come before it.
      return read_centre(words, i + 1, g);
    } else {
      return false;
    }
  }
  return true;
}

bool read_conic_preamble(const std::vector<std::string_view>& words, CssGradient& g) {
  size_t i = 0;
  // Reading words[0] relies on the caller passing at least one word.
  if (css_ident_equals(words[0], "from")) {
    if (words.size() < 2) return false;
    float angle = 0;
    if (words[1] != "0") {
      auto a = parse_css_angle_text(words[1]);
      if (!a || !std::isfinite(*a)) return false;
      angle = *a;
    }
    // Stored as a fraction of a turn: "from 90deg" gives 0.25.
    g.conic_from = angle / kTurn;
    i = 2;
  }
  if (i == words.size()) return true;
  if (!css_ident_equals(words[i], "at")) return false;
  return read_centre(words, i + 1, g);
}

std::optional<CssLength> read_stop_position(std::string_view word, CssGradientKind kind) {
  if (kind != CssGradientKind::Conic) {
    auto len = parse_css_length_text(word);
    if (!len || len->is_auto()) return std::nullopt;
    return len;
  }
  // Conic stops all end up in percent of a turn, whichever way they were written: 180deg becomes
  // 50 percent.
  if (auto a = parse_css_angle_text(word)) return CssLength(*a * kPercentPerRadian, CssLengthUnit::Percent);
  if (css_trim(word) == "0") return CssLength(0, CssLengthUnit::Percent);
  auto len = parse_css_length_text(word);
  // After angles and a bare 0, only a plain percentage is left for a conic stop; other units and
  // expressions are refused.
  if (!len || !len->is_plain() || len->unit != CssLengthUnit::Percent) return std::nullopt;
  return len;
}

bool read_stop(std::string_view piece, CssGradient& g) {
  const auto words = split_css_whitespace(css_trim(piece));
  if (words.empty() || words.size() > 3) return false;
  auto colour = parse_css_color_text(words[0]);
  if (!colour) return false;
  if (words.size() == 1) {
    g.stops.push_back(CssGradientStop{*colour, std::nullopt});
  }
  // Each position adds a stop of its own in the same colour, so "red 10% 40%" gives two stops with
  // solid red between them.
  for (size_t i = 1; i < words.size(); ++i) {
    auto pos = read_stop_position(words[i], g.kind);
    if (!pos) return false;
    g.stops.push_back(CssGradientStop{*colour, std::move(*pos)});
  }
  // The limit counts stops, not comma pieces: five pieces with two positions each make ten stops
  // and are refused.
  return g.stops.size() <= kMaxStops;
}

}  // namespace

std::optional<CssGradient> parse_css_gradient(std::string_view text) {
  text = css_trim(text);
  CssGradient g;
  size_t open = 0;
  if (starts_with_ci(text, "linear-gradient(")) {
    g.kind = CssGradientKind::Linear;
    open = 16;
  } else if (starts_with_ci(text, "radial-gradient(")) {
    g.kind = CssGradientKind::Radial;
    open = 16;
  } else if (starts_with_ci(text, "conic-gradient(")) {
    g.kind = CssGradientKind::Conic;
    open = 15;
  } else {
    return std::nullopt;
  }
  // A prefix has matched, so the text is not empty and back() is valid. `open` counts the name and
  // its bracket: "linear-gradient()" has 17 characters, which leaves 17 - 16 - 1 = 0 for the
  // inside.
  if (text.back() != ')' || text.size() < open + 1) return std::nullopt;
  const auto pieces = split_css_commas(css_trim(text.substr(open, text.size() - open - 1)));
  if (pieces.size() < 2) return std::nullopt;

  const std::string_view preamble = css_trim(pieces[0]);
  bool consumed = false;
  if (g.kind == CssGradientKind::Linear) {
    if (!read_to_keywords(preamble, g, consumed)) return std::nullopt;
    if (!consumed && !g.to_keywords) {
      if (auto a = parse_css_angle_text(preamble)) {
        // Angle 0 points up and angles grow clockwise, with y growing downwards: 0deg gives (0,
        // -1) and 90deg gives (1, 0).
        g.direction_x = std::sin(*a);
        g.direction_y = -std::cos(*a);
        consumed = true;
      }
    }
  } else {
    const auto words = split_css_whitespace(preamble);
    // A first word that reads as a colour means there is no preamble, and the piece is read as a
    // stop below.
    if (!words.empty() && !is_colour(words[0])) {
      const bool ok = g.kind == CssGradientKind::Radial ? read_radial_preamble(words, g)
                                                        : read_conic_preamble(words, g);
      if (!ok) return std::nullopt;
      consumed = true;
    }
  }

  // An unconsumed first piece has to read as a stop, so an unknown linear direction refuses the
  // gradient here.
  for (size_t i = consumed ? 1 : 0; i < pieces.size(); ++i) {
    if (!read_stop(pieces[i], g)) return std::nullopt;
  }
  // The piece count alone does not ensure two stops: "90deg, red" has two pieces but one stop,
  // while "90deg, red 0% 50%" passes with two.
  if (g.stops.size() < 2) return std::nullopt;
  g.first_color = g.stops.front().color;
  g.last_color = g.stops.back().color;
  if (g.stops.size() >= 3) {
    // The index rounds down: three stops take index 1, four take index 2.
    g.middle_color = g.stops[g.stops.size() / 2].color;
    g.has_middle_color = true;
  }
  return g;
}

bool parse_background_size_component(std::string_view word, CssLength& length, bool& is_auto) {
  if (css_ident_equals(css_trim(word), "auto")) {
    is_auto = true;
    return true;
  }
  auto len = parse_css_length_text(word);
  // On failure neither `length` nor `is_auto` has been touched.
  if (!len || len->is_auto()) return false;
  length = std::move(*len);
  is_auto = false;
  return true;
}

std::optional<CssBackgroundSize> parse_background_size(const std::vector<std::string_view>& words) {
  if (words.empty() || words.size() > 2) return std::nullopt;
  CssBackgroundSize size;
  if (words.size() == 1) {
    if (css_ident_equals(words[0], "cover")) {
      size.kind = CssSizeKind::Cover;
      return size;
    }
    if (css_ident_equals(words[0], "contain")) {
      size.kind = CssSizeKind::Contain;
      return size;
    }
    // A lone "auto" returns the record with its defaults.
    if (css_ident_equals(words[0], "auto")) return size;
  }
  size.kind = CssSizeKind::Explicit;
  if (!parse_background_size_component(words[0], size.width, size.width_auto)) return std::nullopt;
  if (words.size() == 2 && !parse_background_size_component(words[1], size.height, size.height_auto)) {
    return std::nullopt;
  }
  // "auto auto" arrives as two explicit axes and is folded into the Auto kind.
  if (size.width_auto && size.height_auto) size.kind = CssSizeKind::Auto;
  return size;
}

std::optional<CssRepeat> parse_repeat_keyword(std::string_view word) {
  if (css_ident_equals(word, "repeat") || css_ident_equals(word, "space")) return CssRepeat::Repeat;
  if (css_ident_equals(word, "no-repeat")) return CssRepeat::NoRepeat;
  if (css_ident_equals(word, "repeat-x")) return CssRepeat::RepeatX;
  if (css_ident_equals(word, "repeat-y")) return CssRepeat::RepeatY;
  if (css_ident_equals(word, "round")) return CssRepeat::Round;
  return std::nullopt;
}

std::optional<CssRepeat> parse_background_repeat(const std::vector<std::string_view>& words) {
  if (words.size() == 1) return parse_repeat_keyword(words[0]);
  if (words.size() != 2) return std::nullopt;
  auto h = parse_repeat_keyword(words[0]);
  auto v = parse_repeat_keyword(words[1]);
  if (!h || !v) return std::nullopt;
  // A pair keeps only whether each axis tiles: "repeat no-repeat" gives RepeatX and "no-repeat
  // repeat" gives RepeatY.
  auto repeating = [](CssRepeat r) { return r == CssRepeat::Repeat || r == CssRepeat::Round; };
  const bool x = repeating(*h), y = repeating(*v);
  if (x && y) return CssRepeat::Repeat;
  if (x) return CssRepeat::RepeatX;
  if (y) return CssRepeat::RepeatY;
  return CssRepeat::NoRepeat;
}

}  // namespace game
