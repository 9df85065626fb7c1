// A game's scripts showing text through L10n and Text as the executable runs
// them: texts asked every frame with one report for a missing key, a switch
// to French that the callback hears once, the ExitTree hook reading the
// tables while the tree is torn down at quit, and the pseudo-locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

int count_of(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += l == line;
  return n;
}

size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

TEST(L10nScriptCli, ScriptsResolveSwitchToFrenchAndReadTheTablesAtQuit) {
  const auto r = cli::run({"--project", cli::fixture("l10n_script"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, "[luau] l10n: texts\tStart\t1,000 items\t\u27E6menu.nope\u27E7")) << r.err;
  // Asked on every one of six frames, reported once per locale.
  EXPECT_EQ(count_of(lines, "[l10n] missing key=menu.nope locale=en (no catalog entry)"), 1) << r.err;
  EXPECT_EQ(count_of(lines, "[l10n] missing key=menu.nope locale=fr (no catalog entry)"), 1) << r.err;
  // Engine.locale is "fr" at once; the callback runs once, at the frame's
  // handshake, and sees the French text.
  const size_t now = index_of(lines, "[luau] l10n: now\tfr\t3");
  const size_t heard = index_of(lines, "[luau] l10n: changed\tfr\tD\u00e9marrer\t3");
  const size_t next = index_of(lines, "[luau] l10n: texts\tD\u00e9marrer\t1\u00a0000 objets\t\u27E6menu.nope\u27E7");
  ASSERT_LT(now, lines.size()) << r.err;
  ASSERT_LT(heard, lines.size()) << r.err;
  EXPECT_LT(now, heard) << r.err;
  EXPECT_LT(heard, next) << r.err;
  int callbacks = 0;
  for (const std::string& l : lines) callbacks += l.rfind("[luau] l10n: changed", 0) == 0;
  EXPECT_EQ(callbacks, 1) << r.err;
  // ExitTree runs while the tree is cleared at quit: the tables still answer.
  EXPECT_TRUE(cli::has_line(lines, "[luau] l10n: exit\tD\u00e9marrer\tD\u00e9marrer\tfr")) << r.err;
}

TEST(L10nScriptCli, ThePseudoLocaleShowsEveryTextStretchedAndBracketed) {
  const auto r = cli::run({"--project", cli::fixture("l10n_script"), "--headless", "--locale", "qps-ploc"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  bool seen = false;
  for (const std::string& l : lines) {
    if (l.rfind("[luau] l10n: texts\t\u27E6\u015C\u0167\u00E1\u0155\u0167~~\u27E7\t", 0) == 0) seen = true;
  }
  EXPECT_TRUE(seen) << r.err;
}

}  // namespace
