#pragma once
// The visual groups of the utility-class expansion: animations, filters,
// transform origin and transforms, backgrounds and gradients, text and
// typography, borders, radii, shadows and opacity, decoration lines,
// transitions, rings and outlines, and the classes accepted without effect.
// The dispatcher (utility_classes.cpp) decides which group a class belongs
// to, in the one fixed order, and calls the group only for a class it
// claims; `negative` is the negative marker (only filters and transforms
// honour it). A value that does not resolve gives an empty record, so no
// later group takes the class.
#include <string_view>

#include "ui/css/ui_style.h"

namespace game {

struct TailwindTheme;

// "animate-none", "animate-spin", "animate-ping", "animate-pulse", "animate-bounce".
UIStyle expand_animation_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "filter-none", "filter", "blur", "blur-*", "drop-shadow", "drop-shadow-*"
// and the seven filter functions, bare or followed by "-".
UIStyle expand_filter_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "origin-*".
UIStyle expand_origin_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "translate-x-*", "translate-y-*", "rotate-*", "scale-x-*", "scale-y-*", "scale-*".
UIStyle expand_transform_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "bg-gradient-to-*", "bg-*", the fixed "object-" names, "from-*", "via-*", "to-*".
UIStyle expand_background_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "text-*", "uppercase", "lowercase", "capitalize", "normal-case", "truncate",
// "whitespace-*", "align-*", "line-clamp-*", "font-*".
UIStyle expand_text_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "border", "border-*", "rounded", "rounded-*", "shadow", "shadow-*", the
// eight backdrop-blur names, "opacity-*".
UIStyle expand_border_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "leading-*", "tracking-*", "underline", "line-through", "overline",
// "no-underline", "decoration-*", "break-words", "break-all", "break-normal".
UIStyle expand_line_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// The six "transition" names, "duration-*", "delay-*", "ease-*".
UIStyle expand_transition_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// "outline", "outline-*" but "outline-none", "ring", "ring-*".
UIStyle expand_ring_utility(std::string_view cls, bool negative, const TailwindTheme& theme);
// The cursor, select, antialiasing, "outline-none" and "appearance-none"
// names: accepted without effect.
UIStyle expand_accepted_utility(std::string_view cls, bool negative, const TailwindTheme& theme);

}  // namespace game
