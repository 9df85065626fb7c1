// ICU's MessageFormat on the pattern of BM_FormatMessage, parsed beforehand,
// with the same two arguments: the yardstick for the engine's formatter.
#include <benchmark/benchmark.h>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <string>

namespace {

void BM_IcuMessageFormat(benchmark::State& state, bool to_utf8) {
  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat format(icu::UnicodeString::fromUTF8(
                                "{count, plural, one {# new message from {name}} other {# new messages from {name}}}"),
                            icu::Locale("en"), status);
  if (U_FAILURE(status)) {
    state.SkipWithError(u_errorName(status));
    return;
  }
  const icu::UnicodeString names[] = {icu::UnicodeString::fromUTF8("count"), icu::UnicodeString::fromUTF8("name")};
  const icu::Formattable args[] = {icu::Formattable(static_cast<int32_t>(3)),
                                   icu::Formattable(icu::UnicodeString::fromUTF8("Ana"))};
  for (auto _ : state) {
    icu::UnicodeString out;
    format.format(names, args, 2, out, status);
    if (to_utf8) {
      std::string text;
      out.toUTF8String(text);
      benchmark::DoNotOptimize(text);
    }
    benchmark::DoNotOptimize(out);
  }
  if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
}
// UTF-16 out (ICU's own form), and UTF-8 out as the engine's formatter gives it.
BENCHMARK_CAPTURE(BM_IcuMessageFormat, utf16, false);
BENCHMARK_CAPTURE(BM_IcuMessageFormat, utf8, true);

}  // namespace
