// The link's line framing: lines split across reads join up, several lines
// in one read come apart, and a line over the limit is skipped whole (never
// kept) and reported once, however many reads it spans.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/studio_link.h"

namespace {

struct Fed {
  std::vector<std::string> events;  // the lines, and "<too long>" for each skipped one
};

Fed feed_in_pieces(const std::vector<std::string>& pieces) {
  game::StudioLineReader reader;
  Fed fed;
  for (const std::string& piece : pieces) {
    reader.feed(
        piece.data(), piece.size(), [&](std::string& line) { fed.events.push_back(line); },
        [&] { fed.events.push_back("<too long>"); });
  }
  return fed;
}

TEST(StudioLineReader, SplitsJoinsAndSkipsOverLongLines) {
  const std::string limit(game::kStudioLinkMaxLine, 'a');
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {{"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}},
      {{"{\"a\"", ":1}", "\n"}, {"{\"a\":1}"}},
      {{"no end yet"}, {}},
      {{"\n\n"}, {"", ""}},
      {{limit + "\n"}, {limit}},
      {{limit + "b\nnext\n"}, {"<too long>", "next"}},
      {{limit, "b", std::string(3u << 20, 'c'), "\nnext\n"}, {"<too long>", "next"}},
      {{std::string(game::kStudioLinkMaxLine / 2, 'x'), std::string(game::kStudioLinkMaxLine / 2 + 1, 'y'), "\n"},
       {"<too long>"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(feed_in_pieces(cases[i].pieces).events, cases[i].events) << "case " << i;
  }
}

TEST(StudioLinkSocketPath, FollowsTheRuntimeFolderOrTheUsersTemporaryOne) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(game::studio_link_socket_path(7000), "/run/user/1234/tavric/studio-link-7000.sock");
  setenv("XDG_RUNTIME_DIR", "", 1);
  const char* tmp = std::getenv("TMPDIR");
  const std::string keep_tmp = tmp != nullptr ? tmp : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(game::studio_link_socket_path(7000),
            "/var/tmp/tavric-" + std::to_string(geteuid()) + "/studio-link-7000.sock");
  if (tmp != nullptr) {
    setenv("TMPDIR", keep_tmp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  if (saved != nullptr) {
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
