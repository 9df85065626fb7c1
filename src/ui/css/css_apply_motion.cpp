// The apply chain's branch for the transition and animation families.
// Its value grammar is not built yet: the branch writes nothing, so such a
// declaration is noted as an unsupported value by the declaration check.
#include "ui/css/css_apply_branches.h"

namespace game::css_branch {

void motion(UIStyle&, std::string_view, std::string_view) {}

}  // namespace game::css_branch
