// The message formatter on a typical plural message with two arguments, and
// the start-up load of 1,000 keys in three locales from loose catalogues.
// Targets: formatting no slower than ICU's MessageFormat on the same pattern
// (icu_format_bench.cpp); the load under 10 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "text/l10n/locale_registry.h"
#include "text/l10n/message_format.h"

namespace {

const char* const kPattern = "{count, plural, one {# new message from {name}} other {# new messages from {name}}}";

void BM_FormatMessage(benchmark::State& state) {
  game::l10n::Message message;
  std::string error;
  if (!game::l10n::parse_message(kPattern, message, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const game::l10n::ArgValue count{true, "3", 3.0};
  const game::l10n::ArgValue name{false, "Ana", 0.0};
  const game::l10n::ArgLookup lookup = [&](const std::string& key, game::l10n::ArgValue& out) {
    if (key == "count") {
      out = count;
      return true;
    }
    if (key == "name") {
      out = name;
      return true;
    }
    return false;
  };
  std::string missing;
  for (auto _ : state) {
    std::string text = game::l10n::format_message(message, "en", &lookup, &missing, false);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatMessage);

// 10 catalogue files of 100 keys, each key in en, fr and de; every fourth
// message a plural, the rest text with an argument.
std::string make_catalogue_project() {
  char templ[] = "/tmp/tavric-l10n-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(templ);
  std::filesystem::create_directories(root / "locale");
  for (int file = 0; file < 10; ++file) {
    std::ofstream out(root / "locale" / ("screen" + std::to_string(file) + ".json"));
    out << "{\n";
    for (int key = 0; key < 100; ++key) {
      if (key) out << ",\n";
      out << "  \"label_" << key << "\": {";
      if (key % 4 == 0) {
        out << "\"de\": \"{n, plural, one {# Nachricht} other {# Nachrichten}}\", "
               "\"en\": \"{n, plural, one {# message} other {# messages}}\", "
               "\"fr\": \"{n, plural, one {# message} many {# de messages} other {# messages}}\"";
      } else {
        out << "\"de\": \"Hallo {name}, Eintrag " << key << "\", \"en\": \"Hello {name}, entry " << key
            << "\", \"fr\": \"Bonjour {name}, entrée " << key << "\"";
      }
      out << "}";
    }
    out << "\n}\n";
  }
  return root.string() + "/";
}

void BM_LoadCatalogues1000Keys3Locales(benchmark::State& state) {
  const std::string root = make_catalogue_project();
  game::set_project_roots({.project = root, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root});
  game::LocaleRegistry registry;
  game::LocaleCatalogue catalogue;
  for (auto _ : state) {
    game::load_locale_catalogs(registry, catalogue);
    benchmark::DoNotOptimize(catalogue.size());
  }
  if (catalogue.size() != 1000) state.SkipWithError("the catalogues did not give 1,000 keys");
  state.counters["keys"] = static_cast<double>(catalogue.size());
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadCatalogues1000Keys3Locales)->Unit(benchmark::kMillisecond);

}  // namespace
