// The localisation step of a game's start-up as the executable runs it: the
// summary line, each catalogue report, the --locale check, and the silence of
// a project without a locale block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

std::vector<std::string> l10n_lines(const testkit::ProcessResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : r.err_lines()) {
    if (line.rfind("[l10n]", 0) == 0) out.push_back(line);
  }
  return out;
}

testkit::ProcessResult run_game(const std::string& project, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {project, "--headless"};
  args.insert(args.end(), extra.begin(), extra.end());
  return cli::run(cli::with_no_scene(args));
}

TEST(L10nCli, ProjectWithCataloguesLogsItsKeysAndActiveLocale) {
  const auto r = run_game(cli::fixture("l10n_game"));
  ASSERT_TRUE(cli::reached_application(r)) << r.err;
  EXPECT_EQ(l10n_lines(r), (std::vector<std::string>{"[l10n] 2 keys, active locale=en (source=en, fallback=en)"}))
      << r.err;
}

TEST(L10nCli, LocaleOptionOutsideSupportedWarnsButThePseudoLocaleDoesNot) {
  const auto de = run_game(cli::fixture("l10n_game"), {"--locale", "de"});
  ASSERT_TRUE(cli::reached_application(de)) << de.err;
  EXPECT_EQ(l10n_lines(de), (std::vector<std::string>{"[l10n] --locale=de is not in project.json locale.supported",
                                                      "[l10n] 2 keys, active locale=de (source=en, fallback=en)"}))
      << de.err;
  const auto fr = run_game(cli::fixture("l10n_game"), {"--locale", "fr"});
  EXPECT_EQ(l10n_lines(fr), (std::vector<std::string>{"[l10n] 2 keys, active locale=fr (source=en, fallback=en)"}))
      << fr.err;
  const auto pseudo = run_game(cli::fixture("l10n_game"), {"--locale", "qps-ploc"});
  EXPECT_EQ(l10n_lines(pseudo),
            (std::vector<std::string>{"[l10n] 2 keys, active locale=qps-ploc (source=en, fallback=en)"}))
      << pseudo.err;
}

TEST(L10nCli, BadCataloguesAreReportedOnceAndTheRestLoads) {
  const auto r = run_game(cli::fixture("l10n_problems"));
  ASSERT_TRUE(cli::reached_application(r)) << r.err;
  std::vector<std::string> lines = l10n_lines(r);
  // The JSON library words its own parse message; only its start is ours.
  const std::string invalid = "[l10n] locale/broken.json: invalid JSON: ";
  int invalid_lines = 0;
  for (auto it = lines.begin(); it != lines.end();) {
    if (it->rfind(invalid, 0) == 0) {
      ++invalid_lines;
      it = lines.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(invalid_lines, 1) << r.err;
  // locale/a.b.json sorts before locale/a.json, so its a.b.c is the one kept;
  // extra.JSON is not a catalogue and says nothing.
  const std::vector<std::string> expected = {
      "[l10n] duplicate key 'a.b.c'",
      "[l10n] locale/a.json: count.en must be a string",
      "[l10n] locale/a.json: entry 'not_object' must be an object",
      "[l10n] locale/a.json: key 'a.offset' locale 'en': 'offset:' is not supported by the plural subset (plan §3.2)",
      "[l10n] locale/array.json: catalog root must be an object",
      "[l10n] 5 keys, active locale=en (source=en, fallback=en)",
  };
  EXPECT_EQ(lines, expected) << r.err;
}

TEST(L10nCli, BlockWithoutSourceDisablesAndProjectWithoutBlockSaysNothing) {
  cli::ProjectCopy copy(cli::fixture("l10n_game"));
  copy.write("project.json", R"({"main_scene": "scenes/main.json", "locale": {"supported": ["en"]}})");
  const auto no_source = run_game(copy.root(), {"--locale", "fr"});
  ASSERT_TRUE(cli::reached_application(no_source)) << no_source.err;
  EXPECT_EQ(l10n_lines(no_source),
            (std::vector<std::string>{"[l10n] project.json locale block is missing `source` — localization disabled "
                                      "(run tools/l10n_validate.py)"}))
      << no_source.err;

  // Catalogues exist, but without a block they are never read; --locale is
  // accepted silently.
  copy.write("project.json", R"({"main_scene": "scenes/main.json"})");
  const auto no_block = run_game(copy.root(), {"--locale", "fr"});
  ASSERT_TRUE(cli::reached_application(no_block)) << no_block.err;
  EXPECT_TRUE(l10n_lines(no_block).empty()) << no_block.err;
  EXPECT_EQ(no_block.err.find("--locale"), std::string::npos) << no_block.err;
}

}  // namespace
