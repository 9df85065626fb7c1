// Formatting parsed messages: digit grouping by language, plural branches by
// exact value and category, select, missing and mistyped arguments, the
// pseudo-locale, and the plural operands and rules underneath.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "text/l10n/message.h"
#include "text/l10n/message_format.h"
#include "text/l10n/plural_rules.h"

namespace {

using game::l10n::ArgLookup;
using game::l10n::ArgValue;

// Keeps the text as written next to its value. "1" and "1.0" have the same value but different
// visible digits, and the plural category depends on those.
ArgValue num(const std::string& text) { return {true, text, std::strtod(text.c_str(), nullptr)}; }
// Not a number even if the text looks like one, so number and plural treat it as mistyped.
ArgValue str(const std::string& text) { return {false, text, 0}; }

// The map moves into the returned function, which therefore owns its arguments. A name that is not
// found leaves `out` untouched.
ArgLookup lookup_of(std::map<std::string, ArgValue> args) {
  return [args = std::move(args)](const std::string& name, ArgValue& out) {
    const auto it = args.find(name);
    if (it == args.end()) return false;
    out = it->second;
    return true;
  };
}

game::l10n::Message parse(const std::string& text) {
  game::l10n::Message nodes;
  std::string error;
  // A parse error marks the test as failed but does not stop it, so the caller formats whatever
  // nodes there are.
  EXPECT_TRUE(game::l10n::parse_message(text, nodes, error)) << text << ": " << error;
  return nodes;
}

std::string format(const std::string& text, const std::string& language, std::map<std::string, ArgValue> args,
                   std::string* missing = nullptr, bool pseudo = false) {
  // A local that the formatter gets by address; it has to live until format_message returns.
  const ArgLookup lookup = lookup_of(std::move(args));
  return game::l10n::format_message(parse(text), language, &lookup, missing, pseudo);
}

const char* const kItems = "{n, plural, one {# item} other {# items}}";

TEST(MessageFormat, ArgumentsNumbersAndPluralsFormatByLanguage) {
  struct Case {
    const char* message;
    const char* language;
    ArgValue n;
    const char* expected;
  };
  // Exact branches are compared by value and go before categories: =1 takes "1.0", which English
  // would call other, and =01 takes 1 because it is the first that fits. Grouping works on the
  // whole part alone, keeps a leading sign and leaves "1e+21" and "inf" as they are. An unknown or
  // empty language groups as English does. A quoted # is plain text, and a nested plural without
  // its argument shows the name in brackets.
  const Case cases[] = {
      {kItems, "en", num("1"), "1 item"},
      {kItems, "en", num("1000"), "1,000 items"},
      {kItems, "en", num("1.0"), "1.0 items"},  // v = 1: not "one" in English
      {kItems, "en", num("0"), "0 items"},
      {"{n, number}", "de", num("1234.5"), "1.234,5"},
      {"{n, number}", "fr", num("1234567"), "1\u00A0234\u00A0567"},
      {"{n, number}", "en", num("-1234"), "-1,234"},
      {"{n, number}", "en", num("+1234567.125"), "+1,234,567.125"},
      {"{n, number}", "en", num("123"), "123"},
      {"{n, number}", "en", num("1e+21"), "1e+21"},
      {"{n, number}", "en", num("inf"), "inf"},
      {"{n, number}", "xyz", num("1234.5"), "1,234.5"},
      {"{n, number}", "", num("1234.5"), "1,234.5"},
      {"{n}", "en", num("1234"), "1234"},  // a plain argument is never grouped
      {"{n, plural, =0 {none} one {#} other {#}}", "en", num("0"), "none"},
      {"{n, plural, =1 {exactly one} one {#} other {#}}", "en", num("1.0"), "exactly one"},
      {"{n, plural, =01 {a} =1 {b} other {c}}", "en", num("1"), "a"},
      {"{n, plural, one {one} few {few} many {many} other {other}}", "ru", num("21"), "one"},
      {"{n, plural, one {one} other {other}}", "ru", num("22"), "other"},  // no "few" branch: other
      {"{n, plural, other {'#' = #}}", "en", num("5"), "# = 5"},
      {"{n, plural, other {# {m, plural, other {# and #}}}}", "de", num("1000"), "1.000 ⟦m⟧"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(c.message, c.language, {{"n", c.n}}), c.expected) << c.message << " " << c.language << " "
                                                                        << c.n.text;
  }
  // The innermost plural's number is what "#" prints.
  EXPECT_EQ(format("{n, plural, other {# {m, plural, other {# and #}}}}", "en", {{"n", num("1000")}, {"m", num("2")}}),
            "1,000 2 and 2");
  // "#" in a select inside a plural prints the plural's grouped number.
  EXPECT_EQ(format("{n, plural, other {{g, select, f {# she} other {# they}}}}", "en", {{"n", num("1234")}, {"g", str("x")}}),
            "1,234 they");
  // A select branch chosen by its string; one without a match takes other.
  EXPECT_EQ(format("{g, select, f {she} m {he} other {they}}", "en", {{"g", str("f")}}), "she");
  EXPECT_EQ(format("{g, select, f {she} m {he} other {they}}", "en", {{"g", str("x")}}), "they");
  // Outside any plural there is no number for "#" to stand for, so it stays a literal character.
  EXPECT_EQ(format("{g, select, f {# she} other {#}}", "en", {{"g", str("f")}}), "# she");
}

// Every language of the separator table, and neighbours that are not in it.
TEST(MessageFormat, DigitSeparatorsOfEveryListedLanguage) {
  struct Row {
    std::vector<const char*> languages;
    const char* expected;
  };
  const Row rows[] = {
      {{"de", "es", "it", "pt", "id", "ms", "vi", "tr", "da", "nl"}, "1.234.567,25"},
      {{"fr", "ru", "uk", "pl", "fi", "sv", "et", "nb", "no"}, "1\u00A0234\u00A0567,25"},
      {{"en", "ja", "zh", "ar", "ko", "deu", "e", "DE"}, "1,234,567.25"},
  };
  for (const Row& row : rows) {
    for (const char* language : row.languages) {
      EXPECT_EQ(format("{n, number}", language, {{"n", num("1234567.25")}}), row.expected) << language;
    }
  }
}

TEST(MessageFormat, MissingAndMistypedArgumentsShowTheirNameAndTheFirstIsRecorded) {
  std::string missing;
  // Both arguments exist but have the wrong type: select wants a string and plural a number. Each
  // is shown like a missing one.
  EXPECT_EQ(format("{g, select, f {she} other {they}} {n, plural, other {#}}", "en",
                   {{"g", num("1")}, {"n", str("many")}}, &missing),
            "⟦g⟧ ⟦n⟧");
  EXPECT_EQ(missing, "g");
  missing.clear();
  // count is given as the string "3", and the formatter does not convert it.
  EXPECT_EQ(format("Hi {name}, {count, number} {x}", "en", {{"count", str("3")}}, &missing), "Hi ⟦name⟧, ⟦count⟧ ⟦x⟧");
  EXPECT_EQ(missing, "name");
  // Without a lookup every argument is missing, and the message still formats.
  missing.clear();
  EXPECT_EQ(game::l10n::format_message(parse("a {b} c"), "en", nullptr, &missing, false), "a ⟦b⟧ c");
  EXPECT_EQ(missing, "b");
  // The place to record a missing name is optional as well; the placeholder appears without it.
  EXPECT_EQ(game::l10n::format_message(parse("{b}"), "en", nullptr, nullptr, false), "⟦b⟧");
}

TEST(MessageFormat, PseudoLocaleReplacesLettersOfLiteralTextAndPadsByThirtyPercent) {
  // The padding is 30 percent of the code points between the brackets, rounded up: 5 gives 1.5, so
  // two tildes. In the next case "Hi Bob!" has 7 including the argument, which gives 2.1 and so
  // three.
  EXPECT_EQ(format("Start", "en", {}, nullptr, true), "⟦Ŝŧáŕŧ~~⟧");
  EXPECT_EQ(format("", "en", {}, nullptr, true), "⟦⟧");
  // Arguments and placeholders are not replaced; digits and punctuation stay.
  EXPECT_EQ(format("Hi {name}!", "en", {{"name", str("Bob")}}, nullptr, true), "⟦Ĥí Bob!~~~⟧");
  // The placeholder counts with its own brackets: three code points give 0.9, so one tilde.
  EXPECT_EQ(format("{x}", "en", {}, nullptr, true), "⟦⟦x⟧~⟧");
  // Every letter of the alphabet, both cases (combining accents count as code points).
  EXPECT_EQ(format("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "en", {}, nullptr, true),
            "⟦ÅßÇÐÉF\u0301ĜĤĨĴĸŁḾйÖṔQ\u0301ŘŜŦŨṼŴX\u0301ŸŽ~~~~~~~~~⟧");
  // Six letters here carry a combining accent, which makes 32 code points and 9.6, so ten tildes.
  // The capitals have three such letters, 29 code points and 8.7, so nine.
  EXPECT_EQ(format("abcdefghijklmnopqrstuvwxyz", "en", {}, nullptr, true),
            "⟦áḅćd\u0301éf\u0301ǵh\u0300íǰḱłm\u0300ήôṕq\u0301ŕšŧüṽŵx\u0301ýź~~~~~~~~~~⟧");
}

TEST(PluralOperands, DecimalTextGivesTheVisibleDigits) {
  struct Case {
    const char* text;
    double n;
    int64_t i, v, f, t;
  };
  // The text decides, not the value: "1.50" and "1.5" are the same number but differ in two
  // columns. A whole part too long for 64 bits is expected as 10^18 plus its last 18 digits.
  // 1.25e+19 is 12500000000000000000, whose last 18 digits are 500000000000000000. Remainders by
  // 10, 100 or a million stay right this way, because 10^18 is divisible by each of them.
  const Case cases[] = {
      {"1.50", 1.5, 1, 2, 50, 5},
      {"1.5", 1.5, 1, 1, 5, 5},
      {"3", 3, 3, 0, 0, 0},
      {"-2.00", 2, 2, 2, 0, 0},
      {"0.010", 0.01, 0, 3, 10, 1},
      {".5", 0.5, 0, 1, 5, 5},
      {"1.5e+21", 1.5e21, 1000000000000000000LL, 0, 0, 0},  // the last 18 digits are zeros
      {"1.25e+19", 1.25e19, 1000000000000000000LL + 500000000000000000LL, 0, 0, 0},
      {"2.5e-7", 2.5e-7, 0, 8, 25, 25},
      {"1234567890123456789012", 1.2345678901234568e21, 1000000000000000000LL + 567890123456789012LL, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const game::l10n::PluralOperands o = game::l10n::plural_operands(num(c.text));
    EXPECT_DOUBLE_EQ(o.n, c.n) << c.text;
    EXPECT_EQ(o.i, c.i) << c.text;
    EXPECT_EQ(o.v, c.v) << c.text;
    EXPECT_EQ(o.f, c.f) << c.text;
    EXPECT_EQ(o.t, c.t) << c.text;
  }
  // A text that cannot be expanded keeps the value's whole part as i, up to 9.2e18.
  const game::l10n::PluralOperands odd = game::l10n::plural_operands(ArgValue{true, "-nan(7)", -7.9});
  // The sign is dropped: -7.9 gives 7.9, and its whole part 7.
  EXPECT_DOUBLE_EQ(odd.n, 7.9);
  EXPECT_EQ(odd.i, 7);
  EXPECT_EQ(odd.v, 0);
  // 1e300 lies far above the limit, where a conversion to a 64-bit integer would be undefined, so
  // the result is 0.
  EXPECT_EQ(game::l10n::plural_operands(ArgValue{true, "inf", 1e300}).i, 0);
  // A fraction too long for 64 bits still gives its digit count; English calls it other.
  const game::l10n::PluralOperands tiny = game::l10n::plural_operands(num("2.5e-300"));
  EXPECT_EQ(tiny.i, 0);
  // Written out, 2.5e-300 has 299 zeros after the point and then 25, which makes 301 digits.
  EXPECT_EQ(tiny.v, 301);
  EXPECT_STREQ(game::plural_category_name(game::plural_category("en", tiny)), "other");
}

TEST(ExpandExponent, WritesPlainDecimalsAndRefusesWhatIsNoExponentNumber) {
  struct Case {
    const char* text;
    bool ok;
    // Null means that the row checks the return value only.
    const char* out;
  };
  // The exponent moves the point: 12.5e-1 becomes 1.25 and 2.5e-7 gains leading zeros. The sign is
  // not kept, as -1.25E1 shows. Digits are needed on both sides of the e, nothing may follow them,
  // and a number without an exponent is refused too. 400 is the largest exponent accepted here,
  // which bounds the length of the output.
  const Case cases[] = {
      {"1.5e+21", true, "1500000000000000000000"},
      {"2.5e-7", true, "0.00000025"},
      {"1e3", true, "1000"},
      {"-1.25E1", true, "12.5"},
      {"12.5e-1", true, "1.25"},
      {"125e-2", true, "1.25"},
      {"1.5e0", true, "1.5"},
      {"5e-1", true, "0.5"},
      {"1e400", true, nullptr},  // checked below
      {"1e401", false, ""},
      {"e5", false, ""},
      {"1.2.3e4", false, ""},
      {".e4", false, ""},
      {"1e", false, ""},
      {"1e+", false, ""},
      {"1e4x", false, ""},
      {"inf", false, ""},
      {"nan", false, ""},
      {"12", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(game::l10n::expand_exponent(c.text, out), c.ok) << c.text;
    // What a refused text leaves in `out` is not checked, so callers should go by the return
    // value.
    if (c.ok && c.out != nullptr) {
      EXPECT_EQ(out, c.out) << c.text;
    }
  }
  std::string out;
  ASSERT_TRUE(game::l10n::expand_exponent("1e400", out));
  EXPECT_EQ(out, "1" + std::string(400, '0'));
}

TEST(PluralRules, EachLanguageRowChoosesItsCategories) {
  using game::PluralCategory;
  struct Case {
    const char* language;
    const char* text;
    const char* category;
  };
  // Russian goes by the last digits: 21 ends in 1 and is one, but 11 and 111 end in 11 and are
  // many. Polish keeps one for exactly 1, so its 21 is many. Arabic looks at the last two digits,
  // which makes 103 few and 102 other. Visible decimals count in some languages: 1.0 is other in
  // English but one in Turkish, and French 2000000.0 is no longer many. Unlisted codes, among them
  // "eng" and "EN", fall to other.
  const Case cases[] = {
      {"en", "1", "one"},      {"en", "1.0", "other"},  {"en", "0", "other"},    {"en", "2", "other"},
      {"ru", "1", "one"},      {"ru", "21", "one"},     {"ru", "2", "few"},      {"ru", "3", "few"},
      {"ru", "22", "few"},     {"ru", "5", "many"},     {"ru", "11", "many"},    {"ru", "12", "many"},
      {"ru", "25", "many"},    {"ru", "1.5", "other"},  {"ru", "111", "many"},   {"uk", "101", "one"},
      {"pl", "1", "one"},      {"pl", "2", "few"},      {"pl", "22", "few"},     {"pl", "12", "many"},
      {"pl", "21", "many"},    {"pl", "25", "many"},    {"pl", "1.5", "other"},  {"pl", "0", "many"},
      {"ar", "0", "zero"},     {"ar", "1", "one"},      {"ar", "2", "two"},      {"ar", "3", "few"},
      {"ar", "103", "few"},    {"ar", "11", "many"},    {"ar", "111", "many"},   {"ar", "100", "other"},
      {"ar", "102", "other"},  {"ar", "3.5", "other"},  {"ar", "1.0", "one"},    {"fr", "0", "one"},
      {"fr", "1", "one"},      {"fr", "1.5", "one"},    {"fr", "2", "other"},    {"fr", "1000000", "many"},
      {"fr", "2000000.0", "other"}, {"es", "1000000", "many"}, {"es", "1", "one"}, {"es", "0", "other"},
      {"es", "1.0", "one"},    {"it", "1000000", "many"}, {"it", "1", "one"},  {"pt", "0", "one"},
      {"da", "1", "one"},      {"da", "0.5", "one"},    {"da", "1.5", "one"},    {"da", "2", "other"},
      {"da", "0", "other"},    {"nb", "1", "one"},      {"tr", "1.0", "one"},    {"de", "1", "one"},
      {"ja", "1", "other"},    {"zh", "0", "other"},    {"ko", "1", "other"},    {"xx", "1", "other"},
      {"eng", "1", "other"},   {"", "1", "other"},      {"EN", "1", "other"},
  };
  for (const Case& c : cases) {
    // The operands are built from the text through num(), so a row such as "1.0" keeps its visible
    // zero.
    const PluralCategory category = game::plural_category(c.language, game::l10n::plural_operands(num(c.text)));
    EXPECT_STREQ(game::plural_category_name(category), c.category) << c.language << " " << c.text;
  }
}

}  // namespace
