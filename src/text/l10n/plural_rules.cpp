/*
 * Picks the plural category of a number by testing its decimal operands against a table of textual
 * rules. On first use rule_table() has RuleReader turn each row's text into relations joined by
 * "and" and "or", and later calls share that compiled table. plural_operands reads the operands
 * from the number's text, through expand_exponent when it has an exponent. plural_category then
 * finds the language's row and returns the first category whose rule holds, or Other.
 */
#include "text/l10n/plural_rules.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "text/l10n/message_format.h"

namespace game {

namespace {

// ---- the rule table, compiled once ------------------------------------------------

struct RuleRow {
  const char* language;
  // The position in this array becomes the PluralCategory value in plural_category, so the order
  // has to match that enum.
  std::array<const char*, 5> rules;  // zero, one, two, few, many
};

constexpr RuleRow kRuleRows[] = {
#include "text/l10n/plural_rules.inc"
};

// Both ends are inclusive; a single value is stored with low equal to high.
struct Range {
  int64_t low;
  int64_t high;
};

// operand [% modulus] (= | !=) ranges
struct Relation {
  char operand = 'n';
  int64_t modulus = 0;  // 0: none
  bool negated = false;
  std::vector<Range> ranges;
};

using Conjunction = std::vector<Relation>;
using Rule = std::vector<Conjunction>;  // empty: never holds

struct LanguageRules {
  const char* language;
  std::array<Rule, 5> rules;
};

class RuleReader {
 public:
  explicit RuleReader(const char* text) : p_(text) {}

  bool read(Rule& rule) {
    skip();
    // Empty text is valid and leaves the rule without conjunctions, which holds() treats as never
    // true.
    if (!*p_) return true;
    for (;;) {
      Conjunction conjunction;
      for (;;) {
        Relation relation;
        if (!read_relation(relation)) return false;
        conjunction.push_back(std::move(relation));
        if (!word("and")) break;
      }
      rule.push_back(std::move(conjunction));
      if (!word("or")) break;
    }
    skip();
    return *p_ == '\0';
  }

 private:
  void skip() {
    while (*p_ == ' ') ++p_;
  }
  // Matches only when a space follows the word. On a mismatch just leading spaces are consumed, so
  // a failed "and" can still be tried as "or".
  bool word(const char* w) {
    skip();
    const char* q = p_;
    for (const char* c = w; *c; ++c, ++q) {
      if (*q != *c) return false;
    }
    if (*q != ' ') return false;
    p_ = q;
    return true;
  }
  bool number(int64_t& out) {
    skip();
    if (*p_ < '0' || *p_ > '9') return false;
    out = 0;
    while (*p_ >= '0' && *p_ <= '9') out = out * 10 + (*p_++ - '0');
    return true;
  }
  bool read_relation(Relation& r) {
    skip();
    if (*p_ != 'n' && *p_ != 'i' && *p_ != 'v' && *p_ != 'f' && *p_ != 't') return false;
    r.operand = *p_++;
    skip();
    if (*p_ == '%') {
      ++p_;
      // Zero must be refused here because holds() later divides by any modulus other than 0, and 0
      // itself means that there is none.
      if (!number(r.modulus) || r.modulus <= 0) return false;
      skip();
    }
    if (p_[0] == '!' && p_[1] == '=') {
      r.negated = true;
      p_ += 2;
    } else if (*p_ == '=') {
      ++p_;
    } else {
      return false;
    }
    for (;;) {
      Range range{};
      if (!number(range.low)) return false;
      range.high = range.low;
      if (p_[0] == '.' && p_[1] == '.') {
        p_ += 2;
        if (!number(range.high)) return false;
      }
      r.ranges.push_back(range);
      skip();
      if (*p_ != ',') break;
      ++p_;
    }
    return true;
  }

  const char* p_;
};

std::vector<LanguageRules> compile_rules() {
  std::vector<LanguageRules> out;
  for (const RuleRow& row : kRuleRows) {
    LanguageRules compiled{row.language, {}};
    for (size_t c = 0; c < row.rules.size(); ++c) {
      if (!RuleReader(row.rules[c]).read(compiled.rules[c])) {
        // The table is fixed data built into the program: a bad row is a
        // programming error, so stop at once rather than guess.
        std::fprintf(stderr, "plural rule table: cannot read '%s' of %s\n", row.rules[c], row.language);
        std::abort();
      }
    }
    out.push_back(std::move(compiled));
  }
  return out;
}

const std::vector<LanguageRules>& rule_table() {
  // A function-local static: compiled at the first call, after which the returned reference stays
  // valid for callers.
  static const std::vector<LanguageRules> table = compile_rules();
  return table;
}

bool in_ranges(const std::vector<Range>& ranges, int64_t x) {
  for (const Range& r : ranges) {
    if (x >= r.low && x <= r.high) return true;
  }
  return false;
}

// For 1.5 the range 1..2 does not match, although 1.5 lies between its ends; a negated relation
// over that range therefore holds.
bool in_ranges(const std::vector<Range>& ranges, double x) {
  // A range of n holds only whole numbers.
  if (x != std::floor(x)) return false;
  for (const Range& r : ranges) {
    if (x >= static_cast<double>(r.low) && x <= static_cast<double>(r.high)) return true;
  }
  return false;
}

bool holds(const Relation& r, const l10n::PluralOperands& o) {
  bool in = false;
  if (r.operand == 'n') {
    double x = o.n;
    if (r.modulus != 0) {
      // Without visible fraction digits the remainder is taken on the integer operand, since a
      // double cannot hold every integer above 2^53. With a fraction, fmod keeps it: 11.5 % 10 is
      // 1.5, which no range matches.
      x = o.v == 0 ? static_cast<double>(o.i % r.modulus) : std::fmod(o.n, static_cast<double>(r.modulus));
    }
    in = in_ranges(r.ranges, x);
  } else {
    int64_t x = r.operand == 'i' ? o.i : r.operand == 'v' ? o.v : r.operand == 'f' ? o.f : o.t;
    if (r.modulus != 0) x %= r.modulus;
    in = in_ranges(r.ranges, x);
  }
  return in != r.negated;
}

// True as soon as one conjunction has all its relations true; a rule with no conjunctions gives
// false.
bool holds(const Rule& rule, const l10n::PluralOperands& o) {
  for (const Conjunction& conjunction : rule) {
    bool all = true;
    for (const Relation& relation : conjunction) {
      if (!holds(relation, o)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// Catches exponent forms such as "1e21" as well as the words "inf" and "nan", none of which can be
// read digit by digit.
bool has_exponent_or_word(std::string_view text) {
  for (char c : text) {
    if (c == 'E' || c == 'I' || c == 'N' || c == 'e' || c == 'i' || c == 'n') return true;
  }
  return false;
}

// Digits read as the character minus '0'; unsigned so that a run too long
// for 64 bits wraps instead of being undefined.
int64_t digit_value(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  return static_cast<int64_t>(value);
}

}  // namespace

namespace l10n {

// Collects the mantissa's digits without the point, then puts the point back where the exponent
// moves it. The sign is dropped. `out` is cleared first, so it is empty on failure, and `text`
// must not view into it.
bool expand_exponent(std::string_view text, std::string& out) {
  out.clear();
  const size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos || e == 0) return false;
  std::string_view mantissa = text.substr(0, e);
  std::string_view exponent = text.substr(e + 1);
  if (!mantissa.empty() && (mantissa[0] == '+' || mantissa[0] == '-')) mantissa.remove_prefix(1);
  std::string digits;
  size_t before_point = std::string::npos;
  for (char c : mantissa) {
    if (c == '.') {
      if (before_point != std::string::npos) return false;
      before_point = digits.size();
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else {
      return false;
    }
  }
  if (digits.empty()) return false;
  if (before_point == std::string::npos) before_point = digits.size();
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.remove_prefix(1);
  }
  if (exponent.empty()) return false;
  int64_t power = 0;
  for (char c : exponent) {
    if (c < '0' || c > '9') return false;
    power = power * 10 + (c - '0');
    // Stopping inside the loop keeps `power` from overflowing on a long exponent and limits how
    // many zeros are written.
    if (power > 400) return false;
  }
  const int64_t count = static_cast<int64_t>(digits.size());
  // `length` is the number of digits left of the moved point. "1.25e1" has digits 125 and length
  // 2, giving "12.5"; "1.5e3" has length 4, giving "1500"; "2.5e-7" has length -6, giving six
  // zeros after "0.".
  const int64_t length = static_cast<int64_t>(before_point) + (negative ? -power : power);
  if (length > 0 && length < count) {
    out.append(digits, 0, static_cast<size_t>(length));
    out += '.';
    out.append(digits, static_cast<size_t>(length), std::string::npos);
  } else if (length >= count) {
    out = digits;
    out.append(static_cast<size_t>(length - count), '0');
  } else {
    out = "0.";
    out.append(static_cast<size_t>(-length), '0');
    out += digits;
  }
  return true;
}

PluralOperands plural_operands(const ArgValue& value) {
  PluralOperands o;
  o.n = std::fabs(value.number);
  std::string_view text = value.text;
  std::string expanded;
  if (has_exponent_or_word(text)) {
    if (!expand_exponent(text, expanded)) {
      // Casting a double beyond the int64_t range is undefined, and the limit lies just under
      // 2^63. Infinity and NaN fail the comparison too, so `i` stays 0 for them.
      if (o.n < 9.2e18) o.i = static_cast<int64_t>(o.n);
      return o;
    }
    // The view now points into the local `expanded`, which has to outlive the rest of the parsing.
    text = expanded;
  }
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  if (integer.size() > 18) {
    // The last 18 digits keep remainders by 10 or 100 right, and the added 10^18 keeps the value
    // large. For 10^20 + 1 those digits alone would read as 1 and could match a rule meant for
    // one.
    o.i = digit_value(integer.substr(integer.size() - 18)) + 1000000000000000000LL;
    return o;
  }
  o.i = digit_value(integer);
  if (point != std::string_view::npos) {
    std::string_view fraction = text.substr(point + 1);
    // For "5.50" this gives i = 5, v = 2 and f = 50; once the trailing zero is stripped below, t =
    // 5.
    o.v = static_cast<int64_t>(fraction.size());
    o.f = digit_value(fraction);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    o.t = digit_value(fraction);
  }
  return o;
}

}  // namespace l10n

PluralCategory plural_category(std::string_view language, const l10n::PluralOperands& operands) {
  if (language.size() != 2) return PluralCategory::Other;
  for (const LanguageRules& row : rule_table()) {
    // The length was checked above, so both letters can be read; the test for the terminator keeps
    // a longer table code from matching on its first two letters.
    if (row.language[0] != language[0] || row.language[1] != language[1] || row.language[2] != '\0') continue;
    for (size_t c = 0; c < row.rules.size(); ++c) {
      if (holds(row.rules[c], operands)) return static_cast<PluralCategory>(c);
    }
    return PluralCategory::Other;
  }
  return PluralCategory::Other;
}

const char* plural_category_name(PluralCategory category) {
  switch (category) {
    case PluralCategory::Zero: return "zero";
    case PluralCategory::One: return "one";
    case PluralCategory::Two: return "two";
    case PluralCategory::Few: return "few";
    case PluralCategory::Many: return "many";
    case PluralCategory::Other: break;
  }
  return "other";
}

}  // namespace game
