// The apply chain's border, border-image, shadow and text-stroke branches,
// with background-color and object-fit.
#include "ui/css/properties/css_border.h"

#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

bool none_or_hidden(std::string_view v) { return css_ident_equals(v, "none") || css_ident_equals(v, "hidden"); }

UiLen& side_width(UIStyle& s, std::string_view name) {
  if (css_ident_equals(name, "border-top")) return s.border_top_width;
  if (css_ident_equals(name, "border-right")) return s.border_right_width;
  if (css_ident_equals(name, "border-bottom")) return s.border_bottom_width;
  return s.border_left_width;
}

// Writes `out` only on success. The full-text check comes first because the number reader alone
// would accept trailing characters, and the negated comparison also refuses NaN.
bool non_negative_number(std::string_view text, float& out) {
  if (!is_css_number_text(text)) return false;
  const auto n = parse_css_number_text(text);
  if (!n || !(*n >= 0)) return false;
  out = *n;
  return true;
}

bool is_percent_piece(std::string_view p) { return p.size() >= 2 && p.back() == '%'; }

}  // namespace

// Lets the longhands build up one image in any order: the first creates it and later ones add to
// it. The bits of `set_mask` record which parts were given: 1 source, 2 slice, 4 width, 8 repeat.
CssBorderImage& ensure_border_image(UIStyle& style) {
  if (!style.border_image) style.border_image.emplace();
  return *style.border_image;
}

// Changes `image` only once every piece has parsed, so a failure leaves its old slice and mask bit
// alone. `fill` may stand anywhere among the numbers.
bool parse_border_image_slice(CssBorderImage& image, const std::vector<std::string_view>& pieces) {
  std::vector<CssBoxNumber> numbers;
  bool fill = false;
  for (std::string_view p : pieces) {
    if (css_ident_equals(p, "fill")) {
      fill = true;
      continue;
    }
    // The percent sign is cut off before the number test, and a lone `%` fails as empty. `30%` is
    // kept as 30 with the flag set, not as 0.3.
    const bool percent = !p.empty() && p.back() == '%';
    if (percent) p.remove_suffix(1);
    float n = 0;
    if (p.empty() || !non_negative_number(p, n)) return false;
    numbers.push_back(CssBoxNumber{n, percent});
  }
  std::array<CssBoxNumber, 4> four;
  if (!expand_box_numbers(numbers, four)) return false;
  for (size_t i = 0; i < 4; ++i) {
    image.slice[i] = four[i].number;
    // For slices the `set` member of CssBoxNumber carries the percent flag, unlike the widths
    // below, where it says that a number is present.
    image.slice_percent[i] = four[i].set;
  }
  image.fill = fill;
  image.set_mask |= 2;
  return true;
}

bool parse_border_image_width(CssBorderImage& image, const std::vector<std::string_view>& pieces) {
  std::vector<CssBorderImageWidth> entries;
  for (std::string_view p : pieces) {
    CssBorderImageWidth w;
    if (css_ident_equals(p, "auto")) {
      // A width of -1 marks `auto`. It can't be mistaken for a given number, since negative
      // numbers are refused below.
      w.number = -1;
      w.number_set = true;
    } else if (is_css_number_text(p)) {
      // A bare number is tried before a length and stored as a number, so `2` and `2px` end up in
      // different fields.
      if (!non_negative_number(p, w.number)) return false;
      w.number_set = true;
    } else {
      auto len = parse_css_length_text(p);
      if (!len || len->is_auto()) return false;
      w.length = std::move(*len);
    }
    entries.push_back(std::move(w));
  }
  // The entries are spread over four sides first; the image is written only if that succeeds.
  std::array<CssBorderImageWidth, 4> four;
  if (!expand_box_widths(entries, four)) return false;
  for (size_t i = 0; i < 4; ++i) {
    image.width_length[i] = std::move(four[i].length);
    image.width_number[i] = CssBoxNumber{four[i].number, four[i].number_set};
  }
  image.set_mask |= 4;
  return true;
}

// `space` shares code 1 with `repeat`, so the two are stored alike. Callers must test whether a
// value is present, not whether it is nonzero, because `stretch` is 0.
std::optional<uint8_t> parse_border_image_repeat_keyword(std::string_view piece) {
  if (css_ident_equals(piece, "stretch")) return 0;
  if (css_ident_equals(piece, "repeat")) return 1;
  if (css_ident_equals(piece, "round")) return 2;
  if (css_ident_equals(piece, "space")) return 1;
  return std::nullopt;
}

bool parse_border_image_repeat(CssBorderImage& image, const std::vector<std::string_view>& pieces) {
  if (pieces.empty() || pieces.size() > 2) return false;
  // A single keyword is both front and back and so covers both axes; `round stretch` gives 2 for x
  // and 0 for y.
  const auto x = parse_border_image_repeat_keyword(pieces.front());
  const auto y = parse_border_image_repeat_keyword(pieces.back());
  if (!x || !y) return false;
  image.repeat_x = *x;
  image.repeat_y = *y;
  image.set_mask |= 8;
  return true;
}

namespace css_branch {

void background_color(UIStyle& s, std::string_view, std::string_view v) {
  auto c = parse_css_color_text(v);
  if (!c) return;
  s.background_color = *c;
  // A plain colour replaces the gradient and all its parts, so a gradient from an earlier
  // declaration does not remain beside it. This happens only after the colour has parsed.
  s.background_gradient.reset();
  s.gradient_from_color.reset();
  s.gradient_via_color.reset();
  s.gradient_to_color.reset();
  s.gradient_direction.reset();
}

void border_color(UIStyle& s, std::string_view, std::string_view v) {
  if (auto c = parse_css_color_text(v)) s.border_color = *c;
}

void border_style(UIStyle& s, std::string_view, std::string_view v) {
  v = css_trim(v);
  if (v.empty()) return;
  s.border_style_none = none_or_hidden(v);
}

void border_radius(UIStyle& s, std::string_view, std::string_view v) {
  const auto pieces = split_css_spaces(v);
  // Corners are parsed here first, and one bad piece returns before the style is touched.
  std::optional<CssLength> r[4];
  size_t n = 0;
  for (; n < pieces.size() && n < 4; ++n) {
    r[n] = parse_css_length_text(pieces[n]);
    if (!r[n]) return;
  }
  switch (n) {
    case 0: return;
    case 1: s.border_radius = std::move(r[0]); return;
    case 2:
      // Two values go to diagonal pairs: `4px 8px` gives top-left and bottom-right 4px, top-right
      // and bottom-left 8px. The copy has to come before the move, here and in the three-value
      // form.
      s.border_top_left_radius = r[0];
      s.border_bottom_right_radius = std::move(r[0]);
      s.border_top_right_radius = r[1];
      s.border_bottom_left_radius = std::move(r[1]);
      return;
    case 3:
      s.border_top_left_radius = std::move(r[0]);
      s.border_top_right_radius = r[1];
      s.border_bottom_left_radius = std::move(r[1]);
      s.border_bottom_right_radius = std::move(r[2]);
      return;
    // Four values run clockwise from the top-left corner, so the third is bottom-right and the
    // fourth bottom-left.
    default:
      s.border_top_left_radius = std::move(r[0]);
      s.border_top_right_radius = std::move(r[1]);
      s.border_bottom_right_radius = std::move(r[2]);
      s.border_bottom_left_radius = std::move(r[3]);
  }
}

void border(UIStyle& s, std::string_view, std::string_view v) {
  // Widths of single sides from earlier declarations are dropped so that they don't outlive the
  // new shared border. As in CSS, the shorthand resets the border image too.
  s.border_left_width.reset();
  s.border_top_width.reset();
  s.border_right_width.reset();
  s.border_bottom_width.reset();
  s.border_image.reset();
  s.border_image_reset = true;
  // Cleared before the pieces are read, so a later `1px solid` undoes an earlier `none`; the loop
  // sets it again when the value says `none` or `hidden`.
  s.border_style_none = false;
  // Whitespace inside rgb() does not cut, as in the side forms.
  for (std::string_view piece : split_css_spaces(v)) {
    if (auto len = parse_css_length_text(piece)) s.border_width = std::move(*len);
    else if (auto c = parse_css_color_text(piece)) s.border_color = *c;
    else if (none_or_hidden(piece)) s.border_style_none = true;
  }
}

void border_side(UIStyle& s, std::string_view name, std::string_view v) {
  UiLen& width = side_width(s, name);
  bool have_width = false;
  for (std::string_view piece : split_css_spaces(v)) {
    piece = css_trim(piece);
    if (piece.empty()) continue;
    // Only the first length counts as the width; later pieces are then tried as a colour or a
    // style word.
    if (!have_width) {
      if (auto len = parse_css_length_text(piece)) {
        width = std::move(*len);
        have_width = true;
        continue;
      }
    }
    if (auto c = parse_css_color_text(piece)) {
      s.border_color = *c;
    } else if (none_or_hidden(piece)) {
      // A side has no style flag of its own, so `none` is expressed as a zero width. It replaces a
      // width already read, so `2px none` ends at 0, and it keeps the default below from applying.
      width = CssLength(0, CssLengthUnit::Px);
      have_width = true;
    }
  }
  // A side declared without a width, such as `solid red`, gets 1px.
  if (!have_width) width = CssLength(1, CssLengthUnit::Px);
}

void border_image_source(UIStyle& s, std::string_view, std::string_view v) {
  CssBorderImage& image = ensure_border_image(s);
  v = css_trim(v);
  if (css_ident_equals(v, "none")) {
    image.source.clear();
    // `none` marks the source as given although it is empty, which keeps it distinct from a source
    // that was not declared. A value that is neither `none` nor a url leaves the mask alone.
    image.set_mask |= 1;
  } else if (auto url = parse_css_url(v)) {
    image.source = std::move(*url);
    image.set_mask |= 1;
  }
}

void border_image_slice(UIStyle& s, std::string_view, std::string_view v) {
  parse_border_image_slice(ensure_border_image(s), split_css_whitespace(v));
}

void border_image_width(UIStyle& s, std::string_view, std::string_view v) {
  parse_border_image_width(ensure_border_image(s), split_css_whitespace(v));
}

void border_image_repeat(UIStyle& s, std::string_view, std::string_view v) {
  parse_border_image_repeat(ensure_border_image(s), split_css_whitespace(v));
}

void border_image(UIStyle& s, std::string_view, std::string_view v) {
  // Everything is gathered in a local image and moved into the style at the end, so an early
  // return keeps the previous border image.
  CssBorderImage image;
  std::vector<std::string_view> sections[3], repeats;
  int section = 0;
  for (std::string_view piece : split_css_slash_tokens(v)) {
    if (piece == "/") {
      // Slashes separate slice, width and outset: in `url(a.png) 30 / 10px / 2 round`, 30 goes to
      // section 0, 10px to section 1 and 2 to section 2. A third slash makes the value invalid.
      if (++section > 2) return;
      continue;
    }
    if (auto url = parse_css_url(piece)) {
      image.source = std::move(*url);
    } else if (css_ident_equals(piece, "none")) {
      image.source.clear();
    } else if (parse_border_image_repeat_keyword(piece)) {
      // Repeat words are collected apart from the sections, so they may stand anywhere in the
      // value.
      repeats.push_back(piece);
    } else if (css_ident_equals(piece, "fill") || is_css_number_text(piece) || is_percent_piece(piece) ||
               css_ident_equals(piece, "auto") || parse_css_length_text(piece)) {
      sections[section].push_back(piece);
    } else {
      return;
    }
  }
  // Empty sections are skipped, which leaves those parts as a fresh CssBorderImage holds them.
  if (!sections[0].empty() && !parse_border_image_slice(image, sections[0])) return;
  if (!sections[1].empty() && !parse_border_image_width(image, sections[1])) return;
  if (!repeats.empty() && !parse_border_image_repeat(image, repeats)) return;
  // An outset is reported but not stored; the rest of the value still applies.
  if (!sections[2].empty()) note_value_issue("border-image outset: " + std::string(v));
  // The shorthand sets every part, so all four bits are on even for parts the value left out.
  image.set_mask = 15;
  s.border_image = std::move(image);
}

void box_shadow(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(css_trim(v), "none")) {
    // An empty list is stored rather than no list, so `none` overrides earlier shadows instead of
    // reading as unset.
    s.box_shadows.emplace();
    return;
  }
  std::vector<CssBoxShadow> list;
  for (std::string_view piece : split_css_commas(v)) {
    CssBoxShadow shadow;
    CssLength* slots[4] = {&shadow.offset_x, &shadow.offset_y, &shadow.blur, &shadow.spread};
    size_t lengths = 0;
    for (std::string_view word : split_css_whitespace(piece)) {
      if (css_ident_equals(word, "inset")) {
        shadow.inset = true;
      } else if (auto len = parse_css_length_text(word)) {
        // Lengths fill offset x, offset y, blur and spread in that order. Further ones are counted
        // but dropped, so `1px 2px 3px` leaves the spread at its default.
        if (lengths < 4) *slots[lengths] = std::move(*len);
        ++lengths;
      } else if (auto c = parse_css_color_text(word)) {
        shadow.color = *c;
      }
    }
    // Both offsets are required. One shadow without them discards the whole list, including
    // shadows already parsed.
    if (lengths < 2) return;
    list.push_back(std::move(shadow));
  }
  if (list.empty()) return;
  // Four shadows are the most a style takes; a longer list is reported and ignored as a whole, not
  // shortened.
  if (list.size() > 4) {
    note_value_issue("box-shadow: " + std::string(v));
    return;
  }
  s.box_shadows = std::move(list);
}

void text_shadow(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(css_trim(v), "none")) {
    s.text_shadows.emplace();
    return;
  }
  std::vector<CssTextShadow> list;
  for (std::string_view piece : split_css_commas(v)) {
    CssTextShadow shadow;
    // Text shadows have no spread, so there are three slots and a fourth length is ignored;
    // otherwise the rules match those of box_shadow, with the same limit of four.
    CssLength* slots[3] = {&shadow.offset_x, &shadow.offset_y, &shadow.blur};
    size_t lengths = 0;
    for (std::string_view word : split_css_spaces(piece)) {
      if (auto len = parse_css_length_text(word)) {
        if (lengths < 3) *slots[lengths] = std::move(*len);
        ++lengths;
      } else if (auto c = parse_css_color_text(word)) {
        shadow.color = *c;
      }
    }
    if (lengths < 2) return;
    list.push_back(std::move(shadow));
  }
  if (list.empty()) return;
  if (list.size() > 4) {
    note_value_issue("text-shadow: " + std::string(v));
    return;
  }
  s.text_shadows = std::move(list);
}

void text_stroke(UIStyle& s, std::string_view, std::string_view v) {
  CssTextStroke stroke;
  bool have_width = false;
  for (std::string_view word : split_css_spaces(v)) {
    if (auto len = parse_css_length_text(word)) {
      stroke.width = std::move(*len);
      have_width = true;
    } else if (auto c = parse_css_color_text(word)) {
      stroke.color = *c;
    }
  }
  // A width is required: a value with only a colour leaves the earlier stroke in place.
  if (have_width) s.text_stroke = std::move(stroke);
}

void object_fit(UIStyle& s, std::string_view, std::string_view v) {
  // The position in this table is the stored code, from `fill` 0 to `scale-down` 4, so the order
  // matters and the loop bound must match the table's length.
  static constexpr std::string_view kModes[] = {"fill", "contain", "cover", "none", "scale-down"};
  v = css_trim(v);
  for (uint8_t code = 0; code < 5; ++code) {
    if (css_ident_equals(v, kModes[code])) {
      s.object_fit = code;
      return;
    }
  }
}

}  // namespace css_branch
}  // namespace game
