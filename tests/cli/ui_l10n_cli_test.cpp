// Localised UI texts as a game author meets them: a document's
// data-l10n-id elements show the active locale's messages in the first
// frame's tree dump, --locale picks the other locale, and arguments that are
// not a JSON object are reported once while the text still shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_helpers.h"

namespace {

std::vector<std::string> dump_after_header(const std::vector<std::string>& lines) {
  const auto at = std::find(lines.begin(), lines.end(), "UI: viewport 320x180, first frame layout:");
  if (at == lines.end() || lines.end() - at < 5) return {};
  std::vector<std::string> out;
  for (auto it = at + 1; it != at + 5; ++it) out.push_back(it->substr(0, it->find(" [")));
  return out;
}

TEST(UiL10nCli, TheFirstFrameShowsTheActiveLocalesTexts) {
  struct Case {
    std::vector<std::string> extra;
    const char* title;
    const char* coins;
  } cases[] = {
      {{}, "Inventory", "3 coins"},
      {{"--locale", "de"}, "Inventar", "3 M\u00fcnzen"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--project", cli::fixture("ui_l10n"), "--headless"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = cli::run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = r.err_lines();
    EXPECT_EQ(dump_after_header(lines),
              (std::vector<std::string>{"<UIRoot>", std::string("  <UIText id=\"title\">") + c.title,
                                        std::string("  <UIText id=\"coins\">") + c.coins,
                                        "  <UIText id=\"bad\">\u27E6n\u27E7"}))
        << r.err;
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[l10n] data-l10n-id=hud.coins: data-l10n-args is not a JSON object: [3]"),
              1)
        << r.err;
  }
}

}  // namespace
