// Compares the engine's plural categories with ICU's PluralRules for every
// language the engine has rules for (and those it treats as always "other"),
// over the whole numbers 0..10000 and the two-decimal numbers 0.00..10.99,
// and a few millions.
// Prints each difference (a few examples per language and category pair)
// with ICU's rule text beside it; exit status 0 either way: where the two
// differ the engine's table is the intended behaviour.
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/l10n/message_format.h"
#include "text/l10n/plural_rules.h"

namespace {

const char* const kLanguages[] = {"ar", "da", "de", "en", "et", "fi", "nl", "sv", "es", "fr", "pt", "it", "nb",
                                  "no", "tr", "pl", "ru", "uk", "id", "ja", "ko", "ms", "th", "vi", "zh"};

struct Sample {
  std::string text;
  double value;
  int fraction_digits;
};

std::vector<Sample> samples() {
  std::vector<Sample> out;
  for (int k = 0; k <= 10000; ++k) out.push_back({std::to_string(k), static_cast<double>(k), 0});
  for (int k = 0; k <= 1099; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", k / 100, k % 100);
    out.push_back({text, k / 100.0, 2});
  }
  // Where the "many" of es, fr, it and pt begins.
  for (const char* text : {"1000000", "1000001", "2000000", "100000000"}) out.push_back({text, std::stod(text), 0});
  out.push_back({"1000000.00", 1000000.0, 2});
  return out;
}

}  // namespace

int main() {
  const std::vector<Sample> all = samples();
  int total = 0;
  for (const char* language : kLanguages) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(language);
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status)) {
      std::printf("%s: ICU has no plural rules (%s)\n", language, u_errorName(status));
      continue;
    }
    const auto integer = icu::number::NumberFormatter::withLocale(locale).precision(
        icu::number::Precision::integer());
    const auto two_digits = icu::number::NumberFormatter::withLocale(locale).precision(
        icu::number::Precision::fixedFraction(2));
    // (ours, ICU's) → how many, and the first few numbers.
    std::map<std::pair<std::string, std::string>, std::pair<int, std::string>> differences;
    for (const Sample& s : all) {
      const game::l10n::ArgValue value{true, s.text, s.value};
      const std::string ours = game::plural_category_name(game::plural_category(language, game::l10n::plural_operands(value)));
      const icu::number::FormattedNumber formatted =
          (s.fraction_digits == 0 ? integer : two_digits).formatDouble(s.value, status);
      std::string icu;
      rules->select(formatted, status).toUTF8String(icu);
      if (U_FAILURE(status)) {
        std::printf("%s: ICU failed on %s (%s)\n", language, s.text.c_str(), u_errorName(status));
        return 1;
      }
      if (ours == icu) continue;
      auto& entry = differences[{ours, icu}];
      if (++entry.first <= 6) entry.second += (entry.second.empty() ? "" : ", ") + s.text;
    }
    if (differences.empty()) {
      std::printf("%s: same\n", language);
      continue;
    }
    std::string icu_rules;
    rules->getRules().toUTF8String(icu_rules);
    for (const auto& [categories, entry] : differences) {
      std::printf("%s: ours %s, ICU %s: %d numbers (%s%s)\n", language, categories.first.c_str(),
                  categories.second.c_str(), entry.first, entry.second.c_str(), entry.first > 6 ? ", ..." : "");
      total += entry.first;
    }
    std::printf("%s: ICU's rules: %s\n", language, icu_rules.c_str());
  }
  std::printf("%d differences in %zu numbers per language\n", total, all.size());
  return 0;
}
