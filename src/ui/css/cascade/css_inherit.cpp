/*
 * Fills a child's style from its parent and compares two styles on the same set of fields.
 * inherit_ui_style copies field by field and treats the two line-height fields as one property.
 * UIStyle::inherited_equal checks each field that the copying can read, including those taken only
 * by anonymous runs. A field added to one of the two must be added to the other, or two parents
 * could compare equal and still give their children different styles.
 */
#include "ui/css/cascade/css_inherit.h"

#include <cmath>

namespace game {
namespace {

// Only an unset child field is filled. A value that is set but false or zero counts as the child's
// own choice and stays.
template <typename T>
void take(std::optional<T>& child, const std::optional<T>& parent) {
  if (!child && parent) child = parent;
}
// The same rule for fields held in HeapOptional; overloading lets the caller list the fields
// without regard to how they are stored.
template <typename T>
void take(HeapOptional<T>& child, const HeapOptional<T>& parent) {
  if (!child && parent) child = parent;
}

bool length_equal(const CssLength& a, const CssLength& b) {
  // A length that is not plain compares unequal even to itself, so this test may miss an equality
  // but does not claim one it has not checked.
  if (!a.is_plain() || !b.is_plain()) return false;
  // Units are not converted: 1em and 16px differ here even where they would resolve to the same
  // pixels.
  return a.unit == b.unit && a.value == b.value;
}

bool color_equal(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

template <typename T, typename Eq>
bool opt_equal(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
  // Two unset fields are equal, while an unset and a set one differ whatever the value is, because
  // take treats them differently.
  if (!a && !b) return true;
  if (!a || !b) return false;
  return eq(*a, *b);
}

template <typename T, typename Eq>
bool opt_equal(const HeapOptional<T>& a, const HeapOptional<T>& b, Eq eq) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  return eq(*a, *b);
}

// For types whose own == is enough; lengths, colours and compound records need the form with a
// comparer.
template <typename T>
bool opt_equal(const std::optional<T>& a, const std::optional<T>& b) {
  return opt_equal(a, b, [](const T& x, const T& y) { return x == y; });
}

}  // namespace

bool inherit_ui_style(UIStyle& c, const UIStyle& p, bool anonymous) {
  take(c.color, p.color);
  take(c.text_align, p.text_align);
  take(c.font_weight, p.font_weight);
  take(c.visible, p.visible);
  take(c.font_family, p.font_family);
  take(c.italic, p.italic);
  take(c.text_stroke, p.text_stroke);
  take(c.text_shadows, p.text_shadows);
  take(c.no_wrap, p.no_wrap);
  take(c.white_space, p.white_space);
  take(c.text_transform, p.text_transform);
  take(c.letter_spacing, p.letter_spacing);
  take(c.break_words, p.break_words);
  // These are not handed down to ordinary children; an anonymous run takes them from the parent as
  // well.
  if (anonymous) {
    take(c.text_overflow_ellipsis, p.text_overflow_ellipsis);
    take(c.line_clamp, p.line_clamp);
    take(c.text_decoration, p.text_decoration);
  }
  // Both fields must be unset. Testing them separately could give a child with its own length the
  // parent's factor too, leaving both set.
  if (!c.line_height_factor && !c.line_height) {
    if (p.line_height_factor) {
      c.line_height_factor = p.line_height_factor;
    } else if (p.line_height) {
      c.line_height = p.line_height;
      // The copied length is still unresolved, so a parent's 120% would be measured against the
      // child's font size. The result tells the caller to prevent that; a copied factor needs no
      // such signal and gives false.
      return true;
    }
  }
  return false;
}

// True only when every inherited field matches. False does not prove a difference, because of the
// lengths that length_equal declines to compare.
bool UIStyle::inherited_equal(const UIStyle& a, const UIStyle& b) {
  auto len = [](const CssLength& x, const CssLength& y) { return length_equal(x, y); };
  auto col = [](const Color& x, const Color& y) { return color_equal(x, y); };
  auto shadows = [&](const std::vector<CssTextShadow>& x, const std::vector<CssTextShadow>& y) {
    // Must precede the loop, which indexes both lists by the length of the first. Order counts:
    // the same shadows in another order are unequal.
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (!length_equal(x[i].offset_x, y[i].offset_x) || !length_equal(x[i].offset_y, y[i].offset_y) ||
          !length_equal(x[i].blur, y[i].blur) || !color_equal(x[i].color, y[i].color))
        return false;
    }
    return true;
  };
  auto stroke = [&](const CssTextStroke& x, const CssTextStroke& y) {
    return length_equal(x.width, y.width) && color_equal(x.color, y.color);
  };
  auto decoration = [&](const CssTextDecoration& x, const CssTextDecoration& y) {
    return opt_equal(x.line, y.line) && opt_equal(x.color, y.color, col) && opt_equal(x.thickness, y.thickness, len);
  };
  return opt_equal(a.color, b.color, col) && opt_equal(a.text_align, b.text_align) &&
         opt_equal(a.font_weight, b.font_weight) && opt_equal(a.visible, b.visible) &&
         opt_equal(a.font_family, b.font_family) && opt_equal(a.italic, b.italic) &&
         opt_equal(a.text_stroke, b.text_stroke, stroke) && opt_equal(a.text_shadows, b.text_shadows, shadows) &&
         opt_equal(a.no_wrap, b.no_wrap) && opt_equal(a.white_space, b.white_space) &&
         opt_equal(a.text_transform, b.text_transform) && opt_equal(a.letter_spacing, b.letter_spacing, len) &&
         opt_equal(a.break_words, b.break_words) &&
         opt_equal(a.text_overflow_ellipsis, b.text_overflow_ellipsis) && opt_equal(a.line_clamp, b.line_clamp) &&
         opt_equal(a.text_decoration, b.text_decoration, decoration) &&
         opt_equal(a.line_height, b.line_height, len) && opt_equal(a.line_height_factor, b.line_height_factor);
}

}  // namespace game
