/*
 * Reads colours, angles and url() addresses from property text. Each reader trims its input,
 * checks the form and returns no value as soon as something does not fit. Colours are tried as a
 * name, then as hex digits after '#', then as rgb() or rgba(), while angles are split into number
 * and unit and converted to radians. The readers keep no state between calls; the _text forms work
 * on their own copy of the view, so the caller's view stays untrimmed.
 */
#include "ui/css/values/css_values.h"

#include <cmath>

#include "ui/css/properties/css_text.h"

namespace game {
namespace {

struct NamedColor {
  std::string_view name;
  Color color;
  // False marks a keyword that is recognised but has no fixed colour, so parse_css_color gives no
  // value for it.
  bool is_color;
};
constexpr NamedColor kNamedColors[] = {
    {"transparent", {0, 0, 0, 0}, true}, {"white", {1, 1, 1, 1}, true}, {"black", {0, 0, 0, 1}, true},
    {"red", {1, 0, 0, 1}, true},         {"green", {0, 0.5f, 0, 1}, true}, {"blue", {0, 0, 1, 1}, true},
    {"currentcolor", {}, false},
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Color> parse_hex(std::string_view digits) {
  // Checking the length first also keeps the writes below within the eight slots of v.
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  int v[8];
  for (size_t i = 0; i < digits.size(); ++i) {
    v[i] = hex_digit(digits[i]);
    if (v[i] < 0) return std::nullopt;
  }
  if (digits.size() == 3) {
    // A single digit stands for itself doubled, which is a multiplication by 17: '8' is 8 * 17 =
    // 136, the same as '88'.
    return Color{v[0] * 17 / 255.0f, v[1] * 17 / 255.0f, v[2] * 17 / 255.0f, 1};
  }
  auto pair = [&](int i) { return (v[i] * 16 + v[i + 1]) / 255.0f; };
  return Color{pair(0), pair(2), pair(4), digits.size() == 8 ? pair(6) : 1.0f};
}

// One rgb() argument: the number it starts with; what follows it ("%",
// "px") is not read, so '50%' is 50.
std::optional<float> read_channel(std::string_view piece) {
  piece = css_trim(piece);
  size_t used = 0;
  const float v = css_strtof(piece, &used);
  if (used == 0) return std::nullopt;
  return v;
}

std::optional<Color> parse_rgb(std::string_view text) {
  size_t prefix;
  bool alpha_form;
  if (text.size() >= 5 && starts_with_ci(text, "rgba(")) {
    prefix = 5;
    alpha_form = true;
  } else if (text.size() >= 4 && starts_with_ci(text, "rgb(")) {
    prefix = 4;
    alpha_form = false;
  } else {
    return std::nullopt;
  }
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos || close <= prefix) return std::nullopt;
  const std::string_view args = text.substr(prefix, close - prefix);
  std::string_view pieces[4];
  size_t count = 0, start = 0;
  // The index runs one past the end so that the last piece is closed too. Runs of separators add
  // no empty pieces: '255, 0 0 / 0.5' gives 255, 0, 0 and 0.5.
  for (size_t i = 0; i <= args.size() && count < 4; ++i) {
    const bool end = i == args.size();
    if (end || args[i] == ' ' || args[i] == ',' || args[i] == '/') {
      if (i > start) pieces[count++] = args.substr(start, i - start);
      start = i + 1;
    }
  }
  if (count < 3) return std::nullopt;
  float n[4];
  for (size_t i = 0; i < count; ++i) {
    auto v = read_channel(pieces[i]);
    if (!v) return std::nullopt;
    n[i] = *v;
  }
  Color c{n[0] / 255.0f, n[1] / 255.0f, n[2] / 255.0f, 1};
  if (alpha_form && count == 4) c.a = n[3];
  return c;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<Color> parse_css_color(std::string_view& text) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  for (const NamedColor& n : kNamedColors) {
    if (css_ident_equals(text, n.name)) {
      if (!n.is_color) return std::nullopt;
      return n.color;
    }
  }
  if (text.front() == '#') return parse_hex(text.substr(1));
  return parse_rgb(text);
}

std::optional<Color> parse_css_color_text(std::string_view text) { return parse_css_color(text); }

std::optional<float> parse_css_angle(std::string_view& text) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  // The unit is the run of letters at the end, so '1.5turn' splits into 1.5 and turn. A bare
  // number or a bare word leaves one side empty and is refused.
  size_t split = text.size();
  while (split > 0 && is_alpha(text[split - 1])) --split;
  if (split == 0 || split == text.size()) return std::nullopt;
  const std::string_view number = text.substr(0, split);
  const std::string_view unit = text.substr(split);
  size_t used = 0;
  const float v = css_strtof(number, &used);
  if (used != number.size() || !std::isfinite(v)) return std::nullopt;
  // The factors are pi/180 for deg, 2 pi for turn and pi/200 for grad, so 90deg, 0.25turn and
  // 100grad all give about 1.5708.
  if (css_ident_equals(unit, "deg")) return v * 0.017453292f;
  if (css_ident_equals(unit, "rad")) return v;
  if (css_ident_equals(unit, "turn")) return v * 6.2831855f;
  if (css_ident_equals(unit, "grad")) return v * 0.015707964f;
  return std::nullopt;
}

std::optional<float> parse_css_angle_text(std::string_view text) { return parse_css_angle(text); }

std::optional<std::string> parse_css_url(std::string_view text) {
  text = css_trim(text);
  // Five characters is the shortest form, 'url()'. Testing the size first keeps text[3] and the
  // subtraction below in range.
  if (text.size() < 5 || text.back() != ')' || !starts_with_ci(text, "url") || text[3] != '(') {
    return std::nullopt;
  }
  std::string_view inner = css_trim(text.substr(4, text.size() - 5));
  char quote = 0;
  if (!inner.empty() && (inner.front() == '"' || inner.front() == '\'')) {
    quote = inner.front();
    inner.remove_prefix(1);
  }
  std::string out;
  size_t i = 0;
  bool closed = false;
  for (; i < inner.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(inner[i]);
    if (c < 32) return std::nullopt;
    if (c == '\\') {
      if (i + 1 >= inner.size()) return std::nullopt;
      const unsigned char next = static_cast<unsigned char>(inner[i + 1]);
      // A backslash before a hex digit would start a CSS code point escape, which is refused
      // rather than decoded; before other printable characters it just keeps that character, so
      // '\)' adds ')'.
      if (hex_digit(static_cast<char>(next)) >= 0 || next < 32) return std::nullopt;
      out += static_cast<char>(next);
      ++i;
      continue;
    }
    // Inside quotes only the matching quote ends the address. Without quotes, spaces, quotes and
    // parentheses must be escaped.
    if (quote != 0) {
      if (c == static_cast<unsigned char>(quote)) {
        closed = true;
        break;
      }
    } else if (css_is_space(static_cast<char>(c)) || c == '\'' || c == '"' || c == '(' || c == ')') {
      return std::nullopt;
    }
    out += static_cast<char>(c);
  }
  if (quote != 0) {
    // Here i is still at the closing quote, and only whitespace may follow it. The closed test
    // must come first: without a closing quote i equals the size, and substr(i + 1) would throw.
    if (!closed || !css_trim(inner.substr(i + 1)).empty()) return std::nullopt;
  }
  return out;
}

}  // namespace game
