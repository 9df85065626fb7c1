// The visual utility groups are not built yet: each answers an empty record
// for the classes the dispatcher gives it, so they count as unresolved.
#include "ui/css/utility_visual.h"

namespace game {

UIStyle expand_animation_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_filter_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_origin_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_transform_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_background_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_text_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_border_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_line_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_transition_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_ring_utility(std::string_view, bool, const TailwindTheme&) { return {}; }
UIStyle expand_accepted_utility(std::string_view, bool, const TailwindTheme&) { return {}; }

}  // namespace game
