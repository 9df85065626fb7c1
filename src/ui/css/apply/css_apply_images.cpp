// The apply chain's branch for background, background-image, background-size,
// background-position, background-repeat, the mask properties and
// object-position. A node has one background and one mask, no layer lists.
#include <string>

#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_background.h"
#include "ui/css/properties/css_position.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game::css_branch {
namespace {

// Unsets the four parts of the gradient that is kept apart from background_gradient. Only the
// background shorthand calls this; background-image leaves these fields alone.
void clear_utility_gradient(UIStyle& s) {
  s.gradient_from_color.reset();
  s.gradient_via_color.reset();
  s.gradient_to_color.reset();
  s.gradient_direction.reset();
}

// Tries "none", then a gradient, then a url. A value that is none of these changes nothing and,
// unlike in mask_image, is not noted.
void background_image(UIStyle& s, std::string_view v) {
  v = css_trim(v);
  if (css_ident_equals(v, "none")) {
    // An empty string is a set value, not an unset one, so the record still shows that "none" was
    // declared.
    s.background_image_url = std::string();
    s.background_gradient.reset();
    return;
  }
  if (auto g = parse_css_gradient(v)) {
    s.background_gradient = std::move(*g);
    s.background_color.reset();
    s.background_image_url.reset();
    return;
  }
  if (auto url = parse_css_url(v)) {
    // Image and gradient replace each other: whichever is stored here, the other one is unset.
    s.background_image_url = std::move(*url);
    s.background_gradient.reset();
  }
}

bool is_position_keyword(std::string_view w) {
  return css_ident_equals(w, "left") || css_ident_equals(w, "right") || css_ident_equals(w, "top") ||
         css_ident_equals(w, "bottom") || css_ident_equals(w, "center");
}

// Every word must be classified, else the whole declaration is dropped; then
// every longhand is reset before the words set theirs.
void background(UIStyle& s, std::string_view v) {
  // Results are collected in locals first, so that a bad word found late can still drop the
  // declaration with the record untouched. For "red url(a.png) no-repeat center" they end as
  // colour red, url a.png, repeats {no-repeat} and positions {center}, with no gradient.
  std::optional<std::string> url;
  std::optional<CssGradient> gradient;
  std::optional<Color> colour;
  // These are views into the value text, not copies, and are used only while this call runs. Words
  // are gathered in source order even when others stand between them, so "left red top" gives the
  // positions left, top.
  std::vector<std::string_view> repeats, positions;
  for (std::string_view w : split_css_whitespace(v)) {
    if (auto u = parse_css_url(w)) {
      url = std::move(*u);
    } else if (auto g = parse_css_gradient(w)) {
      gradient = std::move(*g);
    } else if (css_ident_equals(w, "none")) {
    } else if (parse_repeat_keyword(w)) {
      repeats.push_back(w);
    } else if (is_position_keyword(w)) {
      positions.push_back(w);
    } else if (auto c = parse_css_color_text(w)) {
      colour = *c;
    } else if (auto len = parse_css_length_text(w); len && !len->is_auto()) {
      // Lengths count as position parts. "auto" is excluded because it is no position, so it falls
      // to the refusal below.
      positions.push_back(w);
    } else {
      // Nothing has been written to the record yet, so earlier background declarations survive
      // whole.
      return;
    }
  }
  // From here on the value is accepted, so parts it does not name fall back to these defaults:
  // transparent, no image, default size, 0% 0% and repeat. A lone "none" therefore needs no
  // handling in the loop, as this reset already does its work.
  s.background_color = Color{0, 0, 0, 0};
  s.background_gradient.reset();
  s.background_image_url = std::string();
  s.background_size = CssBackgroundSize{};
  s.background_position = CssPosition{CssLength(0, CssLengthUnit::Percent), CssLength(0, CssLengthUnit::Percent)};
  s.background_repeat = CssRepeat::Repeat;
  clear_utility_gradient(s);
  if (colour) s.background_color = *colour;
  if (gradient) {
    s.background_gradient = std::move(*gradient);
    s.background_image_url.reset();
  }
  // Written after the gradient step, which unsets the url; in the other order a value with both
  // would lose its url. As it stands, both are kept.
  if (url) s.background_image_url = std::move(*url);
  if (!repeats.empty()) {
    // The words passed one by one, but their combination may still be refused; then the default
    // set above stays. The same holds for the positions.
    if (auto r = parse_background_repeat(repeats)) s.background_repeat = *r;
  }
  if (!positions.empty()) {
    if (auto p = parse_css_position(positions)) s.background_position = std::move(*p);
  }
}

// Stores text and gradient in one source record, so each accepted form replaces the whole earlier
// mask image and no cross-clearing is needed.
void mask_image(UIStyle& s, std::string_view v) {
  const std::string_view t = css_trim(v);
  if (css_ident_equals(t, "none")) {
    // An empty source is stored rather than the field being unset, so "none" overrides an earlier
    // mask.
    s.mask_image = CssImageSource{};
    return;
  }
  if (auto g = parse_css_gradient(t)) {
    s.mask_image = CssImageSource{std::string(), std::move(*g)};
    return;
  }
  if (auto url = parse_css_url(t)) {
    s.mask_image = CssImageSource{std::move(*url), std::nullopt};
    return;
  }
  // Reached only when all three forms have failed; the record keeps its earlier mask image.
  note_value_issue("mask-image: " + std::string(t));
}

// Keywords are compared after trimming; any other word leaves the mode as it was.
void mask_mode(UIStyle& s, std::string_view v) {
  v = css_trim(v);
  if (css_ident_equals(v, "alpha")) {
    s.mask_mode = CssMaskMode::Alpha;
  } else if (css_ident_equals(v, "luminance")) {
    s.mask_mode = CssMaskMode::Luminance;
  } else if (css_ident_equals(v, "match-source")) {
    s.mask_mode = CssMaskMode::MatchSource;
  }
}

// Shared by background-size and mask-size, which differ only in the slot. A refused value keeps
// what the slot held.
void set_size(UiBigRec<CssBackgroundSize>& slot, std::string_view v) {
  if (auto size = parse_background_size(split_css_whitespace(v))) slot = std::move(*size);
}
// Serves background-position, mask-position and object-position, so a change in what it accepts
// affects all three.
void set_position(UiBigRec<CssPosition>& slot, std::string_view v) {
  if (auto pos = parse_css_position(split_css_whitespace(v))) slot = std::move(*pos);
}
void set_repeat(UiRec<CssRepeat>& slot, std::string_view v) {
  if (auto r = parse_background_repeat(split_css_whitespace(v))) slot = *r;
}

}  // namespace

// Matches the whole property name, so the order of the tests is free; a name that is not listed
// changes nothing.
void image(UIStyle& s, std::string_view name, std::string_view v) {
  if (css_ident_equals(name, "background")) {
    background(s, v);
  } else if (css_ident_equals(name, "background-image")) {
    background_image(s, v);
  } else if (css_ident_equals(name, "background-size")) {
    set_size(s.background_size, v);
  } else if (css_ident_equals(name, "background-position")) {
    set_position(s.background_position, v);
  } else if (css_ident_equals(name, "background-repeat")) {
    set_repeat(s.background_repeat, v);
  } else if (css_ident_equals(name, "mask-image")) {
    mask_image(s, v);
  } else if (css_ident_equals(name, "mask-size")) {
    set_size(s.mask_size, v);
  } else if (css_ident_equals(name, "mask-position")) {
    set_position(s.mask_position, v);
  } else if (css_ident_equals(name, "mask-repeat")) {
    set_repeat(s.mask_repeat, v);
  } else if (css_ident_equals(name, "mask-mode")) {
    mask_mode(s, v);
  } else if (css_ident_equals(name, "object-position")) {
    set_position(s.object_position, v);
  }
}

}  // namespace game::css_branch
