// The apply chain's branch for transform, transform-origin, filter,
// backdrop-filter (and its -webkit- alias) and -tavric-bloom.
#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_effects.h"
#include "ui/css/properties/css_text.h"

namespace game::css_branch {

void effect(UIStyle& s, std::string_view name, std::string_view v) {
  if (css_ident_equals(name, "transform")) {
    if (auto t = parse_css_transform(v)) s.transform = std::move(*t);
  } else if (css_ident_equals(name, "transform-origin")) {
    if (auto o = parse_css_transform_origin(v)) s.transform_origin = *o;
  } else if (css_ident_equals(name, "filter")) {
    apply_css_filter(s, v);
  } else if (css_ident_equals(name, "backdrop-filter") || css_ident_equals(name, "-webkit-backdrop-filter")) {
    apply_css_backdrop_filter(s, v);
  } else if (css_ident_equals(name, "-tavric-bloom")) {
    apply_css_bloom(s, v);
  }
}

}  // namespace game::css_branch
