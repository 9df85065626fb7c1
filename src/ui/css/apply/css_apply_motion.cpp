// The apply chain's branch for the transition and animation families.
#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_motion.h"

namespace game::css_branch {

void motion(UIStyle& s, std::string_view name, std::string_view v) { apply_css_motion(s, name, v); }

}  // namespace game::css_branch
