// Absolutely positioned children: sized from their style, insets or
// content, placed against the padding box of their parent.
#include <cmath>

#include "ui/flex/layout_internal.h"

namespace game::flex::detail {

// Settles the child's border-box size first, from its style, then opposite insets, then the aspect
// ratio, and by measuring only if a side is still unknown. Each axis is then placed on its own.
// `out` is the container's border box and `inner` its content box; NAN marks a value not yet
// known.
void Layouter::layout_absolute(Node& n, Node& child, const Box& b, const float inner[2], Size out) {
  const Style& st = n.style_;
  const Style& cs = child.style_;
  const bool row = is_row(st.flex_direction);
  const int m = row ? 0 : 1;
  // Insets are measured from the padding box.
  const float cb[2] = {out.width - b.border[kLeft] - b.border[kRight],
                       out.height - b.border[kTop] - b.border[kBottom]};
  // The container's size is final here, so its content box is definite for
  // the child's percentages even where it was not for in-flow children.
  const Box cbx = box(child, inner[0], inner[1]);
  float ins[4];
  for (int e = 0; e < 4; ++e) {
    // Even edges are horizontal and odd ones vertical, so e % 2 picks the matching side of the
    // padding box.
    float v = resolve(cs.position[e], cb[e % 2]);
    ins[e] = std::isfinite(v) ? v : NAN;
  }
  float size[2];
  for (int a = 0; a < 2; ++a) {
    // A size from the style wins over the insets. Otherwise, two insets of 10 and 20 with margins
    // of 5 each in a 300 wide padding box leave 260.
    size[a] = cbx.size[a];
    if (std::isnan(size[a]) && !std::isnan(ins[lead(a)]) && !std::isnan(ins[trail(a)]))
      size[a] = cb[a] - ins[lead(a)] - ins[trail(a)] - cbx.mar(a);
    if (!std::isnan(size[a])) size[a] = cbx.clamp(size[a], a);
  }
  if (has_ratio(cs)) {
    if (!std::isnan(size[0]) && std::isnan(size[1])) size[1] = cbx.clamp(size[0] / cs.aspect_ratio, 1);
    else if (!std::isnan(size[1]) && std::isnan(size[0])) size[0] = cbx.clamp(size[1] * cs.aspect_ratio, 0);
  }
  if (std::isnan(size[0]) || std::isnan(size[1])) {
    float room = cb[0] - cbx.mar(0) - (std::isnan(ins[kLeft]) ? 0 : ins[kLeft]) -
                 (std::isnan(ins[kRight]) ? 0 : ins[kRight]);
    Constraint cw = !std::isnan(size[0]) ? exactly(size[0]) : at_most(room);
    Constraint ch = !std::isnan(size[1]) ? exactly(size[1]) : kUndefined;
    Size s = layout(child, cw, ch, inner[0], inner[1], false, &cbx);
    size[0] = s.width;
    size[1] = s.height;
  }
  // The measuring call above does not place descendants; this one does, at the final size.
  layout(child, exactly(size[0]), exactly(size[1]), inner[0], inner[1], true, &cbx);
  child.later_line_ = false;

  float pos[2];
  for (int a = 0; a < 2; ++a) {
    const int l = lead(a), t = trail(a);
    const float edge_sum = a == 0 ? out.width : out.height;
    // The leading inset wins when both are set.
    if (!std::isnan(ins[l])) {
      pos[a] = b.border[l] + ins[l] + cbx.margin[l];
    } else if (!std::isnan(ins[t])) {
      pos[a] = edge_sum - b.border[t] - ins[t] - cbx.margin[t] - size[a];
    } else {
      // Where a sole item of the container would stand.
      const bool main = a == m;
      const bool rev = main ? is_reverse(st.flex_direction) : st.flex_wrap == Wrap::WrapReverse;
      const int sl = rev ? t : l;
      // May be negative, in which case centring lets the child overflow equally on both sides.
      float free = inner[a] - size[a] - cbx.mar(a);
      float off = 0;
      if (main) {
        switch (st.justify_content) {
          case Justify::Center:
          case Justify::SpaceAround:
          case Justify::SpaceEvenly: off = free / 2; break;
          case Justify::FlexEnd: off = free; break;
          default: break;
        }
      } else {
        Align al = cs.align_self == Align::Auto ? st.align_items : cs.align_self;
        if (al == Align::Center) off = free / 2;
        else if (al == Align::FlexEnd) off = free;
      }
      float fwd = off + cbx.margin[sl];
      float p = rev ? inner[a] - fwd - size[a] : fwd;
      // p already counts from the leading content edge, even when reversed, so the leading border
      // and padding are added in both cases.
      pos[a] = b.border[l] + b.padding[l] + p;
    }
  }
  child.layout_.left = pos[0];
  child.layout_.top = pos[1];
}

}  // namespace game::flex::detail
