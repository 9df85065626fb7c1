// `tavric --dump-node-members`: every reserved member name, one a line, in
// byte order; with a path it writes the same text to the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "testkit/run_process.h"
#include "testkit/temp_dir.h"

namespace {

// Runs the tool twice, once to standard output and once to a path, and uses the first run's text
// as the reference for the file.
TEST(DumpNodeMembers, PrintsTheReservedNamesSortedOneALine) {
  const testkit::ProcessResult r = testkit::run_tavric({"--dump-node-members"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> names = r.out_lines();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The names are sorted, so a duplicate would sit next to its twin and adjacent_find sees it.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const char* expected : {"StartCoroutine", "is_alive", "on", "signals", "start_coroutine", "value", "world",
                               "position", "rotation", "get_node", "queue_free", "flip_h", "frame", "look_at"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
  EXPECT_EQ(r.out.back(), '\n');

  testkit::TempDir dir;
  const std::string path = (dir.path() / "members.txt").string();
  const testkit::ProcessResult to_file = testkit::run_tavric({"--dump-node-members", path});
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  // Binary mode keeps the file's line ends as written, so the comparison is byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), r.out);
}

}  // namespace
