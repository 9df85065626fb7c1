/*
 * Turns CSS length text into CssLength trees, and those trees into pixels. Parsing is recursive
 * descent: calc(), the arguments of the math functions and grouping parentheses go to parse_sum,
 * which calls parse_product, which calls parse_factor, and a factor that is not a group goes back
 * through parse_css_length_text as a length of its own. The three share one view and advance one
 * position by reference, and an operand that fails makes the whole parse fail. Units are converted
 * only in CssLength::resolve, which walks the tree with the caller's context and percentage base.
 */
#include "ui/css/values/css_length.h"

#include <cmath>

#include "ui/css/properties/css_text.h"

namespace game {
namespace {

// Grouping and function parentheses count alike: 32 open at once pass, the 33rd is refused. Each
// trip round the parser recursion strips at least one level, so this also bounds the call depth.
constexpr int kMaxNesting = 32;

// Declared early because the grammar is circular: a sum is made of products, a product of factors,
// and a factor may be a sum in parentheses.
std::optional<CssLength> parse_sum(std::string_view text, size_t& pos);

void skip_space(std::string_view text, size_t& pos) {
  while (pos < text.size() && css_is_space(text[pos])) ++pos;
}

bool blank(std::string_view text) { return css_trim(text).empty(); }

// Deeper nesting than the parsers recurse through is refused up front, so a
// hostile sheet cannot exhaust the stack.
bool nesting_within_limit(std::string_view text) {
  // An unmatched ')' leaves the depth at zero; a negative depth would let later text nest past the
  // limit.
  int depth = 0;
  for (char c : text) {
    if (c == '(') {
      if (++depth > kMaxNesting) return false;
    } else if (c == ')' && depth > 0) {
      --depth;
    }
  }
  return true;
}

// Appends `next` to `acc` as operand of a Sum or Product node; wraps `acc`
// into a new node first unless it already is one of that kind.
void append_operand(CssLength& acc, CssLengthKind kind, char op, CssLength next) {
  // A node holds one operator fewer than operands, and ops[i] stands before args[i + 1]. So 'a + b
  // - c' becomes one Sum with args a, b, c and ops +, -, which resolve works through from left to
  // right.
  if (acc.kind != kind) {
    CssLength node;
    node.kind = kind;
    node.args.push_back(std::move(acc));
    acc = std::move(node);
  }
  acc.ops.push_back(op);
  acc.args.push_back(std::move(next));
}

std::optional<CssLength> parse_factor(std::string_view text, size_t& pos) {
  skip_space(text, pos);
  if (pos >= text.size()) return std::nullopt;
  if (text[pos] == '(') {
    ++pos;
    auto inner = parse_sum(text, pos);
    if (!inner) return std::nullopt;
    skip_space(text, pos);
    if (pos >= text.size() || text[pos] != ')') return std::nullopt;
    ++pos;
    return inner;
  }
  const size_t start = pos;
  // Whitespace and operators end a factor only outside its own parentheses, so 'min(1px, 2px +
  // 3px)' is taken as one piece.
  int depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // This ')' closes a group opened by an outer parse_factor, so it is left in place for that
      // call to consume.
      if (depth == 0) break;
      --depth;
    } else if (depth == 0) {
      if (css_is_space(c)) break;
      // An operator character in first place is kept as a possible sign: '2*-3px' splits into the
      // factors 2 and -3px.
      if ((c == '*' || c == '+' || c == '-' || c == '/') && pos != start) break;
    }
    ++pos;
  }
  // Reached when a ')' stands where an operand is due, as in '()'.
  if (pos == start) return std::nullopt;
  return parse_css_length_text(text.substr(start, pos - start));
}

std::optional<CssLength> parse_product(std::string_view text, size_t& pos) {
  auto acc = parse_factor(text, pos);
  if (!acc) return std::nullopt;
  for (;;) {
    skip_space(text, pos);
    // No whitespace is needed around * and /, unlike the + and - of parse_sum.
    if (pos >= text.size() || (text[pos] != '*' && text[pos] != '/')) break;
    const char op = text[pos++];
    auto next = parse_factor(text, pos);
    if (!next) return std::nullopt;
    append_operand(*acc, CssLengthKind::Product, op, std::move(*next));
  }
  return acc;
}

std::optional<CssLength> parse_sum(std::string_view text, size_t& pos) {
  // Taking whole products as operands is what makes * and / bind tighter than + and -.
  auto acc = parse_product(text, pos);
  if (!acc) return std::nullopt;
  for (;;) {
    skip_space(text, pos);
    if (pos + 1 >= text.size()) break;
    const char op = text[pos];
    // Whitespace must follow the operator, which tells it from a sign. In '10px -5px' the loop
    // stops at the '-', and parse_whole_sum then refuses the leftover text.
    if ((op != '+' && op != '-') || !css_is_space(text[pos + 1])) break;
    ++pos;
    auto next = parse_product(text, pos);
    if (!next) return std::nullopt;
    append_operand(*acc, CssLengthKind::Sum, op, std::move(*next));
  }
  return acc;
}

// A whole text as one sum, with only whitespace after it.
std::optional<CssLength> parse_whole_sum(std::string_view text) {
  size_t pos = 0;
  auto sum = parse_sum(text, pos);
  if (!sum || !blank(text.substr(pos))) return std::nullopt;
  return sum;
}

struct Suffix {
  std::string_view text;
  CssLengthUnit unit;
};
// The first match wins, so a suffix must come before any shorter one it ends with: 'rem' before
// 'em', 'dvw' before 'vw'. Otherwise '2rem' would leave '2r' as its number.
constexpr Suffix kSuffixes[] = {
    {"vmin", CssLengthUnit::Vmin}, {"vmax", CssLengthUnit::Vmax}, {"dvw", CssLengthUnit::Vw},
    {"svw", CssLengthUnit::Vw},    {"lvw", CssLengthUnit::Vw},    {"dvh", CssLengthUnit::Vh},
    {"svh", CssLengthUnit::Vh},    {"lvh", CssLengthUnit::Vh},    {"vw", CssLengthUnit::Vw},
    {"vh", CssLengthUnit::Vh},     {"rem", CssLengthUnit::Rem},   {"em", CssLengthUnit::Em},
    {"px", CssLengthUnit::Px},
};

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && starts_with_ci(text.substr(text.size() - suffix.size()), suffix);
}

std::optional<CssLength> parse_dimension(std::string_view text) {
  // A number without a unit counts as Px, which also lets a bare factor such as the 2 in 'calc(2 *
  // 10px)' be stored as an ordinary length.
  CssLengthUnit unit = CssLengthUnit::Px;
  std::string_view number = text;
  if (text.size() > 1 && text.back() == '%') {
    unit = CssLengthUnit::Percent;
    number = text.substr(0, text.size() - 1);
  } else {
    for (const Suffix& s : kSuffixes) {
      const std::string_view suffix = s.text;
      if (ends_with_ci(text, suffix)) {
        unit = s.unit;
        number = text.substr(0, text.size() - suffix.size());
        break;
      }
    }
  }
  number = css_trim(number);
  if (number.empty()) return std::nullopt;
  size_t used = 0;
  const float v = css_strtof(number, &used);
  // The number must use up all the text before the unit, so '10abc' is no length.
  if (used != number.size() || !std::isfinite(v)) return std::nullopt;
  return CssLength(v, unit);
}

std::optional<CssLength> parse_length_inner(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (css_ident_equals(text, "auto")) return CssLength(0, CssLengthUnit::Auto);
  if (auto m = match_css_function(text, "calc")) {
    if (!blank(m->rest)) return std::nullopt;
    return parse_whole_sum(m->inner);
  }
  if (auto m = match_css_function(text, "min")) {
    if (!blank(m->rest)) return std::nullopt;
    return parse_css_math_function(CssLengthKind::Min, m->inner, 0);
  }
  if (auto m = match_css_function(text, "max")) {
    if (!blank(m->rest)) return std::nullopt;
    return parse_css_math_function(CssLengthKind::Max, m->inner, 0);
  }
  if (auto m = match_css_function(text, "clamp")) {
    if (!blank(m->rest)) return std::nullopt;
    return parse_css_math_function(CssLengthKind::Clamp, m->inner, 3);
  }
  if (auto m = match_css_function(text, "env")) {
    if (!blank(m->rest)) return std::nullopt;
    // Only the first comma splits, so the fallback may hold commas of its own, as in 'env(x,
    // min(1px, 2px))'. It is read only when the name is not a known inset.
    const size_t comma = m->inner.find(',');
    const std::string_view name = css_trim(m->inner.substr(0, comma));
    if (auto inset = parse_safe_area_inset(name)) return inset;
    // An unknown name without a fallback is still a valid length, of zero.
    if (comma == std::string_view::npos) return CssLength(0, CssLengthUnit::Px);
    return parse_css_length_text(css_trim(m->inner.substr(comma + 1)));
  }
  return parse_dimension(text);
}

float resolve_value(const CssLength& l, const CssLengthContext& ctx, float base) {
  switch (l.unit) {
    case CssLengthUnit::Px: return l.value;
    case CssLengthUnit::Percent: return (base * l.value) * 0.01f;
    // Auto has no size of its own, so callers that treat it specially must test is_auto before
    // resolving.
    case CssLengthUnit::Auto: return 0;
    case CssLengthUnit::Vw: return (ctx.viewport_width * 0.01f) * l.value;
    case CssLengthUnit::Vh: return (ctx.viewport_height * 0.01f) * l.value;
    case CssLengthUnit::Vmin:
      return (std::fmin(ctx.viewport_width, ctx.viewport_height) * 0.01f) * l.value;
    case CssLengthUnit::Vmax:
      return (std::fmax(ctx.viewport_width, ctx.viewport_height) * 0.01f) * l.value;
    case CssLengthUnit::SafeAreaTop: return ctx.safe_area_top * l.value;
    case CssLengthUnit::SafeAreaRight: return ctx.safe_area_right * l.value;
    case CssLengthUnit::SafeAreaBottom: return ctx.safe_area_bottom * l.value;
    case CssLengthUnit::SafeAreaLeft: return ctx.safe_area_left * l.value;
    case CssLengthUnit::Em: return ctx.em_size * l.value;
    case CssLengthUnit::Rem: return ctx.rem_size * l.value;
  }
  return 0;
}

}  // namespace

std::optional<CssLength> parse_css_length(std::string_view& text) {
  text = css_trim(text);
  if (!nesting_within_limit(text)) return std::nullopt;
  return parse_length_inner(text);
}

// The view is this function's own copy, so the trimming in parse_css_length does not reach the
// caller.
std::optional<CssLength> parse_css_length_text(std::string_view text) { return parse_css_length(text); }

std::optional<CssLength> parse_safe_area_inset(std::string_view name) {
  // The value is a multiplier of the context's inset, so 1 resolves to the full inset.
  if (css_ident_equals(name, "safe-area-inset-top")) return CssLength(1, CssLengthUnit::SafeAreaTop);
  if (css_ident_equals(name, "safe-area-inset-right")) return CssLength(1, CssLengthUnit::SafeAreaRight);
  if (css_ident_equals(name, "safe-area-inset-bottom")) return CssLength(1, CssLengthUnit::SafeAreaBottom);
  if (css_ident_equals(name, "safe-area-inset-left")) return CssLength(1, CssLengthUnit::SafeAreaLeft);
  return std::nullopt;
}

std::optional<CssLength> parse_css_math_function(CssLengthKind kind, std::string_view inner,
                                                 size_t required) {
  const auto pieces = split_css_commas(inner);
  // The exact count matters for Clamp, which resolve evaluates to 0 with fewer than three
  // operands.
  if (pieces.empty() || (required != 0 && pieces.size() != required)) return std::nullopt;
  CssLength node;
  node.kind = kind;
  node.args.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    // Each piece is a full sum, so arithmetic works without an inner calc(): 'max(10px + 5%,
    // 3vw)'.
    auto arg = parse_whole_sum(css_trim(piece));
    if (!arg) return std::nullopt;
    node.args.push_back(std::move(*arg));
  }
  return node;
}

float CssLength::resolve(const CssLengthContext& ctx, float base) const {
  switch (kind) {
    case CssLengthKind::Value: return resolve_value(*this, ctx, base);
    case CssLengthKind::Sum:
    case CssLengthKind::Product: {
      if (args.empty()) return 0;
      // With base 300, 'calc(100% - 20px * 2)' is a Sum of 100% and a Product: the Product
      // resolves to 40 first, then 300 - 40 gives 260.
      float acc = args[0].resolve(ctx, base);
      for (size_t i = 0; i + 1 < args.size() && i < ops.size(); ++i) {
        const float v = args[i + 1].resolve(ctx, base);
        if (kind == CssLengthKind::Sum) {
          acc = ops[i] == '-' ? acc - v : acc + v;
        } else if (ops[i] == '/') {
          // Division by zero yields 0, which keeps infinities out of layout values.
          acc = v == 0 ? 0 : acc / v;
        } else {
          acc *= v;
        }
      }
      return acc;
    }
    case CssLengthKind::Min:
    case CssLengthKind::Max: {
      if (args.empty()) return 0;
      float r = args[0].resolve(ctx, base);
      for (size_t i = 1; i < args.size(); ++i) {
        const float v = args[i].resolve(ctx, base);
        if (kind == CssLengthKind::Min ? v < r : v > r) r = v;
      }
      return r;
    }
    case CssLengthKind::Clamp: {
      if (args.size() < 3) return 0;
      const float m = args[0].resolve(ctx, base);
      const float v = args[1].resolve(ctx, base);
      const float x = args[2].resolve(ctx, base);
      // The upper bound is applied first and the lower bound last, so the lower one wins when they
      // cross: clamp(20px, 15px, 10px) gives 10, then 20.
      const float t = v > x ? x : v;
      return t > m ? t : m;
    }
  }
  return 0;
}

const char* css_length_unit_name(CssLengthUnit unit) {
  // Indexed by the enum's numeric value, so the order must follow CssLengthUnit; a value past the
  // end gives "?".
  static const char* const names[] = {"Px", "Percent", "Auto", "Vw", "Vh", "Vmin", "Vmax",
                                      "SafeAreaTop", "SafeAreaRight", "SafeAreaBottom",
                                      "SafeAreaLeft", "Em", "Rem"};
  const auto i = static_cast<size_t>(unit);
  return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

const char* css_length_kind_name(CssLengthKind kind) {
  static const char* const names[] = {"Value", "Sum", "Product", "Min", "Max", "Clamp"};
  const auto i = static_cast<size_t>(kind);
  return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

}  // namespace game
