// tools/l10n_validate.py, which the engine names when a locale block has no
// source: each problem that disables localisation or loses a message is an
// error line with its code, file and fix (status 1); a missing translation
// is a warning (status 0); a sound project says nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Findings {
  int exit_code = -1;
  std::vector<json> lines;
};

Findings validate(const std::string& project) {
  const auto r = testkit::run_process(
      "/usr/bin/python3", {(fs::path(TAVRIC_SOURCE_DIR) / "tools/l10n_validate.py").string(), "--project", project});
  Findings out;
  out.exit_code = r.exit_code;
  for (const std::string& line : r.out_lines()) {
    json j = json::parse(line, nullptr, false);
    EXPECT_TRUE(j.is_object()) << line;
    for (const char* key : {"code", "severity", "file", "message", "fix"}) EXPECT_TRUE(j.contains(key)) << line;
    out.lines.push_back(std::move(j));
  }
  return out;
}

TEST(L10nValidateTool, EachProblemIsOneFindingOfItsSeverity) {
  const char* kCatalogue = R"({"start": {"en": "Start", "fr": "Démarrer"}, "$comment": "skipped"})";
  struct Case {
    const char* name;
    const char* locale_block;  // project.json's "locale" value
    const char* catalogue;     // locale/menu.json, or null for none
    const char* code;          // the one finding, or null for none
    const char* severity;
  };
  const Case cases[] = {
      {"sound", R"({"source": "en", "supported": ["en", "fr"]})", kCatalogue, nullptr, nullptr},
      {"no source", R"({"supported": ["en", "fr"]})", kCatalogue, "l10n.source.missing", "error"},
      {"source not supported", R"({"source": "en", "supported": ["fr"]})",
       R"({"start": {"en": "Start", "fr": "Démarrer"}})", "l10n.source.unsupported", "error"},
      {"fallback outside", R"({"source": "en", "supported": ["en", "fr"], "fallback": "de"})", kCatalogue,
       "l10n.fallback.unsupported", "error"},
      {"initial outside", R"({"source": "en", "supported": ["en", "fr"], "initial": "de"})", kCatalogue,
       "l10n.initial.unsupported", "error"},
      {"initial system", R"({"source": "en", "supported": ["en", "fr"], "initial": "system"})", kCatalogue, nullptr,
       nullptr},
      {"untranslated", R"({"source": "en", "supported": ["en", "fr"]})", R"({"start": {"en": "Start"}})",
       "l10n.message.untranslated", "warning"},
      {"no source message", R"({"source": "en", "supported": ["en", "fr"]})", R"({"start": {"fr": "Démarrer"}})",
       "l10n.message.no_source", "error"},
      {"unbalanced", R"({"source": "en"})", R"({"coins": {"en": "{count, plural, one {# coin} other {# coins}"}})",
       "l10n.message.syntax", "error"},
      {"quoted brace", R"({"source": "en"})", R"({"brace": {"en": "a '{' brace"}})", nullptr, nullptr},
      {"not a string", R"({"source": "en"})", R"({"n": {"en": 3}})", "l10n.message.invalid", "error"},
      {"entry not an object", R"({"source": "en"})", R"({"n": "three"})", "l10n.entry.invalid", "error"},
      {"unlisted locale", R"({"source": "en"})", R"({"n": {"en": "three", "de": "drei"}})", "l10n.locale.unlisted",
       "warning"},
      {"catalogue not JSON", R"({"source": "en"})", "{\"n\": ", "l10n.catalog.invalid", "error"},
      {"no catalogue", R"({"source": "en"})", nullptr, "l10n.catalog.none", "warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("project.json", std::string(R"({"main_scene": "scenes/main.json", "locale": )") + c.locale_block + "}");
    if (c.catalogue) dir.write("locale/menu.json", c.catalogue);
    const Findings r = validate(dir.path().string());
    if (!c.code) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(r.lines.empty()) << r.lines.front();
      continue;
    }
    // The finding once; any other line is a warning of something the case also shows.
    size_t found = 0;
    for (const json& l : r.lines) {
      if (l["code"] == c.code) {
        ++found;
        EXPECT_EQ(l["severity"], c.severity) << l;
      } else {
        EXPECT_EQ(l["severity"], "warning") << l;
      }
    }
    EXPECT_EQ(found, 1u) << json(r.lines);
    EXPECT_EQ(r.exit_code, std::string(c.severity) == "error" ? 1 : 0);
  }
}

// The catalogues of the checkout's own problem fixture: a key two files
// define, and the example project is sound.
TEST(L10nValidateTool, TheFixturesAndTheExample) {
  const Findings problems = validate(cli::fixture("l10n_problems"));
  EXPECT_EQ(problems.exit_code, 1);
  std::set<std::string> codes;
  for (const json& l : problems.lines) codes.insert(l["code"].get<std::string>());
  for (const char* code : {"l10n.key.duplicate", "l10n.entry.invalid", "l10n.message.invalid", "l10n.catalog.invalid"})
    EXPECT_TRUE(codes.count(code)) << code;
  const Findings example = validate(cli::example("hello"));
  EXPECT_EQ(example.exit_code, 0);
  EXPECT_TRUE(example.lines.empty());
  // No locale block: nothing to check.
  testkit::TempDir plain;
  plain.write("project.json", R"({"main_scene": "scenes/main.json"})");
  const Findings none = validate(plain.path().string());
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_TRUE(none.lines.empty());
}

}  // namespace
