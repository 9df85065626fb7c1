#pragma once
// CLDR plural categories of the languages the engine ships rules for, decided
// on CLDR's plural operands, which come from a number's decimal text so that
// visible fraction digits count ("1.0 items" is not "1 item" in English).
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

namespace l10n {

struct ArgValue;

// CLDR's operands of a decimal number.
struct PluralOperands {
  double n = 0;   // absolute value
  int64_t i = 0;  // integer digits
  int64_t v = 0;  // count of visible fraction digits, trailing zeros included
  int64_t f = 0;  // visible fraction digits as an integer
  int64_t t = 0;  // fraction digits without trailing zeros, as an integer
};

// The operands of a number argument, read from its text (exponent notation
// expanded); past 18 integer digits `i` keeps the last 18 plus 10^18.
PluralOperands plural_operands(const ArgValue& value);

// Plain decimal text of a number written with an exponent ("2.5e-7" →
// "0.00000025"); false for anything else, or an exponent above 400.
bool expand_exponent(std::string_view text, std::string& out);

}  // namespace l10n

enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The category of the language's rules (a two-letter lower-case language;
// any other string, or a language without rules, gives Other).
PluralCategory plural_category(std::string_view language, const l10n::PluralOperands& operands);

// "zero", "one", "two", "few", "many", "other".
const char* plural_category_name(PluralCategory category);

}  // namespace game
