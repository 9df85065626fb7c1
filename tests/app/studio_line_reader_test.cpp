// The link's line framing: lines split across reads join up, several lines
// in one read come apart, and a line over the limit is skipped whole (never
// kept) and reported once, however many reads it spans; a flood waits in
// the socket rather than growing the incoming queue.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/studio/studio_link.h"
#include "platform/local_socket.h"
#include "testkit/temp_dir.h"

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

// A studio that sends far more than a frame takes is held in its socket:
// the queue stays near its limit, and every line still arrives, in order.
TEST(StudioLinkQueue, AFloodWaitsInTheSocketAndNothingIsLost) {
  testkit::TempDir runtime;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  game::StudioLinkState link;
  std::string message;
  ASSERT_EQ(game::start_studio_link(link, 7931, message), game::StudioLinkStart::Listening) << message;
  std::string error;
  const int client = game::platform::connect_local_socket(game::studio_link_socket_path(7931), error);
  ASSERT_GE(client, 0) << error;

  constexpr int kLines = 60000;
  std::thread writer([client] {
    std::string text;
    for (int i = 0; i < kLines; ++i) text += "{\"n\":" + std::to_string(i) + "}\n";
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  });
  // No frame takes anything for a while: the worker must stop reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t waiting = 0;
  {
    std::lock_guard<std::mutex> lock(link.incoming_mutex);
    waiting = link.incoming.size();
  }
  // The limit, plus what one 64 KiB read can hold (each line is at least 8 bytes here).
  EXPECT_GE(waiting, game::kStudioLinkMaxPending);
  EXPECT_LE(waiting, game::kStudioLinkMaxPending + 64 * 1024 / 8);

  std::vector<int> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < static_cast<size_t>(kLines) && std::chrono::steady_clock::now() < deadline) {
    for (const nlohmann::json& m : game::studio_link_poll_messages(link)) got.push_back(m.value("n", -1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  writer.join();
  ASSERT_EQ(got.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; ++i) {
    if (got[static_cast<size_t>(i)] != i) {
      ADD_FAILURE() << "line " << i << " came as " << got[static_cast<size_t>(i)];
      break;
    }
  }
  close(client);
  game::close_studio_link(link);
  if (saved != nullptr) {
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
