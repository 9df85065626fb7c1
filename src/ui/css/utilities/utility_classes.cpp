/*
 * Turns one class token into a style record in two stages. The first splits off a variant at the
 * first colon and decides whether it holds for the given state bits and viewport width. The second
 * strips a leading minus, finds the first claim in a fixed table that fits the class, and hands
 * the class, its suffix, the sign, the claim's argument and the theme to that claim's group
 * function. The order of the table is therefore part of the behaviour. The one piece of shared
 * state is an index over the table, built on first use and constant afterwards.
 */
#include "ui/css/utilities/utility_classes.h"

#include <array>
#include <vector>

#include "ui/css/cascade/css_selector.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_layout.h"
#include "ui/css/utilities/utility_resolvers.h"
#include "ui/css/utilities/utility_visual.h"

namespace game {
namespace {

using GroupFn = UIStyle (*)(const UtilityToken&);

// Exact compares the whole class, while Prefix compares its beginning and leaves the rest as the
// value.
enum class Match : uint8_t { Exact, Prefix };

// One row of the dispatch table. Among rows that begin with the same byte, a longer prefix has to
// stand before a shorter one that it extends: "gap-x-4" must meet "gap-x-" before "gap-", or it
// would be read as both gaps with the value "x-4". In the same way an exact name such as "bg-none"
// has to precede the prefix "bg-".
struct Claim {
  Match match;
  // Must not be empty, because the index is built from its first byte.
  std::string_view text;
  // Called for the class once this claim has matched; its result is final, even when it is an
  // empty record.
  GroupFn group;
  // Lets several claims share one group function. Its meaning belongs to that function: a mask of
  // sides for padding, a mask of axes for gaps, a property number for grid templates. Exact names
  // mostly leave it at 0, so a group that serves both kinds has to tell them apart by the class
  // itself.
  uint8_t arg = 0;
};

// The visual groups take the class, the marker and the theme.
template <UIStyle (*Fn)(std::string_view, bool, const TailwindTheme&)>
UIStyle visual(const UtilityToken& t) {
  // The suffix and the argument are dropped here, so a visual group has to find its value in the
  // class text itself. That text no longer carries the minus sign, which travels separately as the
  // second parameter.
  return Fn(t.cls, t.negative, t.theme);
}

// This group already takes a token and needs no adapter; the ones below are wrapped to fit the
// table's function type.
constexpr GroupFn kDisplay = expand_display_utility;
constexpr GroupFn kAnimation = visual<expand_animation_utility>;
constexpr GroupFn kFilter = visual<expand_filter_utility>;
constexpr GroupFn kOrigin = visual<expand_origin_utility>;
constexpr GroupFn kTransform = visual<expand_transform_utility>;
constexpr GroupFn kBackground = visual<expand_background_utility>;
constexpr GroupFn kText = visual<expand_text_utility>;
constexpr GroupFn kBorder = visual<expand_border_utility>;
constexpr GroupFn kLine = visual<expand_line_utility>;
constexpr GroupFn kTransition = visual<expand_transition_utility>;
constexpr GroupFn kRing = visual<expand_ring_utility>;
constexpr GroupFn kAccepted = visual<expand_accepted_utility>;

// One-letter names keep the table below compact.
constexpr Match E = Match::Exact;
constexpr Match P = Match::Prefix;

// Every name and prefix of the expansion, in dispatch order: the first claim
// that matches decides the class, even when its value then does not resolve.
constexpr Claim kClaims[] = {
    // 1. display and visibility
    {E, "flex", kDisplay}, {E, "inline-flex", kDisplay}, {E, "block", kDisplay}, {E, "inline-block", kDisplay},
    {E, "inline", kDisplay}, {E, "grid", kDisplay}, {E, "hidden", kDisplay}, {E, "invisible", kDisplay},
    {E, "visible", kDisplay},
    // 2. animations
    {E, "animate-none", kAnimation}, {E, "animate-spin", kAnimation}, {E, "animate-ping", kAnimation},
    {E, "animate-pulse", kAnimation}, {E, "animate-bounce", kAnimation},
    // 3. filters
    {E, "filter-none", kFilter}, {E, "filter", kFilter}, {E, "blur", kFilter}, {P, "blur-", kFilter},
    {E, "drop-shadow", kFilter}, {P, "drop-shadow-", kFilter},
    {E, "brightness", kFilter}, {P, "brightness-", kFilter}, {E, "contrast", kFilter}, {P, "contrast-", kFilter},
    {E, "grayscale", kFilter}, {P, "grayscale-", kFilter}, {E, "hue-rotate", kFilter}, {P, "hue-rotate-", kFilter},
    {E, "invert", kFilter}, {P, "invert-", kFilter}, {E, "saturate", kFilter}, {P, "saturate-", kFilter},
    {E, "sepia", kFilter}, {P, "sepia-", kFilter},
    // 4. z-index, aspect ratio, transform origin, align-content
    {P, "z-", expand_z_index_utility}, {P, "aspect-", expand_aspect_utility}, {P, "origin-", kOrigin},
    {P, "content-", expand_align_content_utility},
    // 5. flex direction, wrap and sizing
    {E, "flex-row", expand_flex_utility}, {E, "flex-col", expand_flex_utility},
    {E, "flex-row-reverse", expand_flex_utility}, {E, "flex-col-reverse", expand_flex_utility},
    {E, "flex-wrap", expand_flex_utility}, {E, "flex-nowrap", expand_flex_utility},
    {E, "flex-wrap-reverse", expand_flex_utility}, {E, "flex-1", expand_flex_utility},
    {E, "flex-auto", expand_flex_utility}, {E, "flex-none", expand_flex_utility},
    {E, "flex-initial", expand_flex_utility}, {E, "grow", expand_flex_utility}, {E, "grow-0", expand_flex_utility},
    {E, "shrink", expand_flex_utility}, {E, "shrink-0", expand_flex_utility},
    // 6. alignment and position
    {E, "justify-start", expand_alignment_utility}, {E, "justify-end", expand_alignment_utility},
    {E, "justify-center", expand_alignment_utility}, {E, "justify-between", expand_alignment_utility},
    {E, "justify-around", expand_alignment_utility}, {E, "justify-evenly", expand_alignment_utility},
    {E, "items-start", expand_alignment_utility}, {E, "items-end", expand_alignment_utility},
    {E, "items-center", expand_alignment_utility}, {E, "items-baseline", expand_alignment_utility},
    {E, "items-stretch", expand_alignment_utility}, {E, "self-auto", expand_alignment_utility},
    {E, "self-start", expand_alignment_utility}, {E, "self-end", expand_alignment_utility},
    {E, "self-center", expand_alignment_utility}, {E, "self-stretch", expand_alignment_utility},
    {E, "absolute", expand_alignment_utility}, {E, "relative", expand_alignment_utility},
    {E, "fixed", expand_alignment_utility}, {E, "static", expand_alignment_utility},
    {E, "sticky", expand_alignment_utility},
    // 7. padding, margin, gaps, sizes, insets (side masks: 1 left, 2 top, 4 right, 8 bottom)
    {P, "p-", expand_padding_utility, 15}, {P, "px-", expand_padding_utility, 5},
    {P, "py-", expand_padding_utility, 10}, {P, "pt-", expand_padding_utility, 2},
    {P, "pr-", expand_padding_utility, 4}, {P, "pb-", expand_padding_utility, 8},
    {P, "pl-", expand_padding_utility, 1},
    {P, "m-", expand_margin_utility, 15}, {P, "mx-", expand_margin_utility, 5},
    {P, "my-", expand_margin_utility, 10}, {P, "mt-", expand_margin_utility, 2},
    {P, "mr-", expand_margin_utility, 4}, {P, "mb-", expand_margin_utility, 8},
    {P, "ml-", expand_margin_utility, 1},
    {P, "gap-x-", expand_gap_utility, 1}, {P, "gap-y-", expand_gap_utility, 2}, {P, "gap-", expand_gap_utility, 3},
    {P, "w-", expand_size_utility, utility_size::Width}, {P, "h-", expand_size_utility, utility_size::Height},
    {P, "min-w-", expand_size_utility, utility_size::MinWidth},
    {P, "min-h-", expand_size_utility, utility_size::MinHeight},
    {P, "max-w-", expand_size_utility, utility_size::MaxWidth},
    {P, "max-h-", expand_size_utility, utility_size::MaxHeight},
    {P, "top-", expand_inset_utility, 2}, {P, "right-", expand_inset_utility, 4},
    {P, "bottom-", expand_inset_utility, 8}, {P, "left-", expand_inset_utility, 1},
    {P, "inset-x-", expand_inset_utility, 5}, {P, "inset-y-", expand_inset_utility, 10},
    {P, "inset-", expand_inset_utility, 15},
    // 8. transforms
    {P, "translate-x-", kTransform}, {P, "translate-y-", kTransform}, {P, "rotate-", kTransform},
    {P, "scale-x-", kTransform}, {P, "scale-y-", kTransform}, {P, "scale-", kTransform},
    // 9. gradients, backgrounds and object fitting
    {P, "bg-gradient-to-", kBackground},
    {E, "bg-none", kBackground}, {E, "bg-auto", kBackground}, {E, "bg-cover", kBackground},
    {E, "bg-contain", kBackground}, {E, "bg-repeat", kBackground}, {E, "bg-no-repeat", kBackground},
    {E, "bg-repeat-x", kBackground}, {E, "bg-repeat-y", kBackground}, {E, "bg-repeat-round", kBackground},
    {E, "bg-repeat-space", kBackground}, {E, "bg-center", kBackground}, {E, "bg-top", kBackground},
    {E, "bg-bottom", kBackground}, {E, "bg-left", kBackground}, {E, "bg-right", kBackground},
    {E, "bg-left-top", kBackground}, {E, "bg-left-bottom", kBackground}, {E, "bg-right-top", kBackground},
    {E, "bg-right-bottom", kBackground},
    {E, "object-contain", kBackground}, {E, "object-cover", kBackground}, {E, "object-fill", kBackground},
    {E, "object-none", kBackground}, {E, "object-scale-down", kBackground}, {E, "object-center", kBackground},
    {E, "object-top", kBackground}, {E, "object-bottom", kBackground}, {E, "object-left", kBackground},
    {E, "object-right", kBackground}, {E, "object-left-top", kBackground},
    {E, "object-left-bottom", kBackground}, {E, "object-right-top", kBackground},
    {E, "object-right-bottom", kBackground},
    {P, "bg-", kBackground}, {P, "from-", kBackground}, {P, "via-", kBackground}, {P, "to-", kBackground},
    // 10. text, case, the space utilities, wrapping, line clamp, fonts
    {P, "text-", kText}, {E, "uppercase", kText}, {E, "lowercase", kText}, {E, "capitalize", kText},
    {E, "normal-case", kText},
    {P, "space-x-", expand_gap_utility, 1}, {P, "space-y-", expand_gap_utility, 2},
    {E, "truncate", kText}, {P, "whitespace-", kText}, {P, "align-", kText}, {P, "line-clamp-", kText},
    {P, "font-", kText},
    // 11. borders, radii, shadows, backdrop blur, opacity
    {E, "border", kBorder}, {P, "border-", kBorder}, {E, "rounded", kBorder}, {P, "rounded-", kBorder},
    {E, "shadow", kBorder}, {P, "shadow-", kBorder},
    {E, "backdrop-blur-none", kBorder}, {E, "backdrop-blur-sm", kBorder}, {E, "backdrop-blur", kBorder},
    {E, "backdrop-blur-md", kBorder}, {E, "backdrop-blur-lg", kBorder}, {E, "backdrop-blur-xl", kBorder},
    {E, "backdrop-blur-2xl", kBorder}, {E, "backdrop-blur-3xl", kBorder},
    {P, "opacity-", kBorder},
    // 12. overflow (3 both axes, 1 x, 2 y)
    {E, "overflow-visible", expand_overflow_utility, 3}, {E, "overflow-hidden", expand_overflow_utility, 3},
    {E, "overflow-scroll", expand_overflow_utility, 3}, {E, "overflow-auto", expand_overflow_utility, 3},
    {P, "overflow-x-", expand_overflow_utility, 1}, {P, "overflow-y-", expand_overflow_utility, 2},
    // 13. line height, tracking, decoration, word breaking
    {P, "leading-", kLine}, {P, "tracking-", kLine}, {E, "underline", kLine}, {E, "line-through", kLine},
    {E, "overline", kLine}, {E, "no-underline", kLine}, {P, "decoration-", kLine}, {E, "break-words", kLine},
    {E, "break-all", kLine}, {E, "break-normal", kLine},
    // 14. pointer events and grid
    {E, "pointer-events-none", expand_pointer_events_utility},
    {E, "pointer-events-auto", expand_pointer_events_utility},
    {P, "grid-cols-", expand_grid_template_utility, 0}, {P, "grid-rows-", expand_grid_template_utility, 1},
    {P, "auto-cols-", expand_grid_template_utility, 2}, {P, "auto-rows-", expand_grid_template_utility, 3},
    {P, "col-span-", expand_grid_placement_utility, 0}, {P, "row-span-", expand_grid_placement_utility, 1},
    {E, "col-auto", expand_grid_placement_utility}, {E, "row-auto", expand_grid_placement_utility},
    {E, "grid-flow-row", expand_grid_placement_utility},
    {P, "justify-items-", expand_grid_item_utility, 0}, {P, "justify-self-", expand_grid_item_utility, 1},
    {P, "place-items-", expand_grid_item_utility, 2}, {E, "place-content-center", expand_grid_item_utility},
    // 15. transitions
    {E, "transition", kTransition}, {E, "transition-all", kTransition}, {E, "transition-colors", kTransition},
    {E, "transition-opacity", kTransition}, {E, "transition-transform", kTransition},
    {E, "transition-none", kTransition}, {P, "duration-", kTransition}, {P, "delay-", kTransition},
    {P, "ease-", kTransition},
    // 16. outlines and rings; "outline-none" is not an outline but accepted (17)
    {E, "outline", kRing}, {E, "outline-none", kAccepted}, {P, "outline-", kRing}, {E, "ring", kRing},
    {P, "ring-", kRing},
    // 17. accepted without effect
    {E, "cursor-auto", kAccepted}, {E, "cursor-default", kAccepted}, {E, "cursor-pointer", kAccepted},
    {E, "cursor-wait", kAccepted}, {E, "cursor-text", kAccepted}, {E, "cursor-move", kAccepted},
    {E, "cursor-help", kAccepted}, {E, "cursor-not-allowed", kAccepted}, {E, "cursor-none", kAccepted},
    {E, "cursor-progress", kAccepted}, {E, "cursor-grab", kAccepted}, {E, "cursor-grabbing", kAccepted},
    {E, "cursor-crosshair", kAccepted}, {E, "select-none", kAccepted}, {E, "select-text", kAccepted},
    {E, "select-all", kAccepted}, {E, "select-auto", kAccepted}, {E, "antialiased", kAccepted},
    {E, "subpixel-antialiased", kAccepted}, {E, "appearance-none", kAccepted},
    // 18. anything else: nothing
};

// The claims of each first byte, in dispatch order: a class can only match a
// claim that begins with its own first byte.
const std::array<std::vector<uint16_t>, 256>& claims_by_first_byte() {
  // A function-local static is initialised once, on the first call, and the language makes that
  // initialisation safe when several threads arrive together. Later calls just return the finished
  // index.
  static const std::array<std::vector<uint16_t>, 256> index = [] {
    std::array<std::vector<uint16_t>, 256> out;
    // Walking the table upwards keeps each bucket in dispatch order, which the rule of the first
    // match depends on. The cast to unsigned char matters where char is signed, since a byte of
    // 128 or more would otherwise become a negative index. Positions are stored in 16 bits, so the
    // table must stay below 65536 rows.
    for (size_t i = 0; i < std::size(kClaims); ++i)
      out[static_cast<unsigned char>(kClaims[i].text[0])].push_back(static_cast<uint16_t>(i));
    return out;
  }();
  return index;
}

// Prefixes that accept a leading minus. The test is on the beginning of the class, so "inset-"
// also admits "inset-x-" and "inset-y-", whereas "m-" does not cover "mx-" and each margin side
// needs its own entry. A class outside this list gives nothing when negated: "-p-4" sets no
// padding at all, rather than a positive one.
constexpr std::string_view kNegatable[] = {"m-",     "mx-",   "my-",          "mt-",          "mr-",     "mb-",
                                           "ml-",    "top-",  "right-",       "bottom-",      "left-",   "inset-",
                                           "translate-x-", "translate-y-", "rotate-", "z-", "hue-rotate-"};

// A variant name, as written before the colon, and the state bit that has to be set for it to
// hold.
struct StateVariant {
  std::string_view name;
  uint8_t bit;
};
// Both focus names test the same bit, so "focus-visible:" holds whenever "focus:" does.
constexpr StateVariant kStates[] = {{"hover", ui_state::Hover},       {"focus", ui_state::Focus},
                                    {"focus-visible", ui_state::Focus}, {"active", ui_state::Active},
                                    {"disabled", ui_state::Disabled}, {"checked", ui_state::Checked}};

// Expands a class that has no variant left. For "-mt-2" the minus is removed and remembered,
// "mt-2" matches the claim "mt-" with argument 2 (top), and the margin group receives the suffix
// "2" with the negative flag set. A colon that is still present gets no special treatment here, so
// "md:hover:flex" reaches this function as "hover:flex" and matches no claim.
UIStyle dispatch(std::string_view cls, const TailwindTheme& theme) {
  bool negative = false;
  // Just one minus is taken off. In "--mt-2" the remainder still begins with a minus, fits no
  // negatable prefix and gives nothing.
  if (!cls.empty() && cls[0] == '-') {
    cls.remove_prefix(1);
    bool allowed = false;
    for (std::string_view p : kNegatable) allowed = allowed || view_starts_with(cls, p);
    if (!allowed) return UIStyle{};
    negative = true;
  }
  // An empty token, or a variant with nothing after its colon as in "hover:", ends here, before
  // the first byte is read.
  if (cls.empty()) return UIStyle{};
  // The bucket holds the claims that share the first byte; for a byte that starts no claim it is
  // empty and the loop does not run.
  for (uint16_t i : claims_by_first_byte()[static_cast<unsigned char>(cls[0])]) {
    const Claim& c = kClaims[i];
    // Starts again from the whole class for every claim, because a prefix test may cut it.
    std::string_view suffix = cls;
    // The search ends at the first fit, whatever the group makes of the value. An unknown "bg-"
    // value is thus settled by the background group and is never offered to a later claim.
    if (c.match == Match::Exact ? cls == c.text : consume_prefix(suffix, c.text)) {
      // For an exact name the suffix would still be the whole class; it is cleared so that a group
      // does not mistake the name for a value.
      if (c.match == Match::Exact) suffix = {};
      return c.group(UtilityToken{cls, suffix, negative, c.arg, theme});
    }
  }
  return UIStyle{};
}

// Resolves the variant, then dispatches what follows it. State names are tried first, then
// "placeholder", then the theme's breakpoints, so a project breakpoint named "hover" or
// "placeholder" could not be reached. After a state or a breakpoint the rest goes straight to
// dispatch, which allows no second variant; after "placeholder" it comes back here, so
// "placeholder:focus:text-white" is accepted.
UIStyle expand(std::string_view token, const TailwindTheme& theme, uint8_t state, const CssMediaContext& viewport,
               bool inside_placeholder) {
  // The split is at the first colon, and a minus belongs after it: "hover:-mt-2" works, while
  // "-hover:mt-2" has the unknown variant "-hover" and gives nothing.
  const size_t colon = token.find(':');
  if (colon == std::string_view::npos) return dispatch(token, theme);
  const std::string_view variant = token.substr(0, colon);
  const std::string_view rest = token.substr(colon + 1);
  for (const StateVariant& s : kStates) {
    // A known state settles the token either way; when its bit is clear, the breakpoints are not
    // asked. With the state 255 every one of these variants holds.
    if (variant == s.name) return (state & s.bit) ? dispatch(rest, theme) : UIStyle{};
  }
  if (variant == "placeholder") {
    // A placeholder inside a placeholder sets no text colour, so it can give
    // nothing; stopping here also bounds the nesting.
    if (inside_placeholder) return UIStyle{};
    // The rest is expanded as if it stood on the node itself, with the same state and viewport,
    // and then reduced to its text colour.
    UIStyle inner = expand(rest, theme, state, viewport, true);
    UIStyle out;
    // Anything else the inner class sets is discarded, so "placeholder:underline" gives an empty
    // record.
    if (inner.color) out.placeholder_color = inner.color;
    return out;
  }
  // With the default breakpoints "md:flex" applies from a width of 768 upwards and gives nothing
  // at 767. A name the theme does not know is answered with false, so a misspelt variant ends in
  // the empty record below.
  if (theme_screen_matches(theme, variant, viewport.viewport_width)) return dispatch(rest, theme);
  return UIStyle{};
}

}  // namespace

// Starts outside any placeholder, which leaves room for one "placeholder:" level.
UIStyle expand_utility_class(std::string_view token, const TailwindTheme& theme, uint8_t state,
                             const CssMediaContext& viewport) {
  return expand(token, theme, state, viewport, false);
}

}  // namespace game
