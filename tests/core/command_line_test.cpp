/*
 * Checks how the command-line helpers pick flags, option values, output paths, ports and the
 * project argument out of an argc/argv pair. The tests build an Args, pass its count and pointers
 * to a helper and compare the result, mostly through tables of cases. Two tests alter the vector
 * after it is built, to cover an option name in argv[0] and a null entry. Where a helper reports
 * trouble through the log, a LogCapture is set up before the call and its messages are compared as
 * well.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/log_capture.h"

namespace {

// An argument vector with argv[0] and mutable entries, as main receives it.
struct Args {
  // The pointers are taken only after the insert: inserting moves the strings, and pointers taken
  // earlier could dangle. The closing null is not counted, so one argument "x" gives argc() 2 and
  // three pointers.
  explicit Args(std::vector<std::string> a) : storage(std::move(a)) {
    storage.insert(storage.begin(), "tavric");
    for (std::string& s : storage) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return ptrs.data(); }
  // Owns the characters that ptrs points to, so replacing a string means renewing its pointer too.
  std::vector<std::string> storage;
  std::vector<char*> ptrs;
};

TEST(CommandLine, FlagsMatchExactlyAndNeverWithAValue) {
  Args a({"--json", "--features=1", "--Headless"});
  EXPECT_TRUE(game::has_flag(a.argc(), a.argv(), "--json"));
  EXPECT_FALSE(game::has_flag(a.argc(), a.argv(), "--features"));
  EXPECT_FALSE(game::has_flag(a.argc(), a.argv(), "--headless"));
}

TEST(CommandLine, ArgumentZeroIsNeverAnOption) {
  Args a({});
  a.storage[0] = "--json";
  a.ptrs[0] = a.storage[0].data();
  EXPECT_FALSE(game::has_flag(a.argc(), a.argv(), "--json"));
}

// The first match decides. With "--scene" followed by "--scene=d.json", the bare form takes the
// whole next argument as its value, so the result is not "d.json".
TEST(CommandLine, OptionValueForms) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"--scene", "a.json"}, "a.json"},
      {{"--scene=b.json"}, "b.json"},
      {{"--scene", "--weird"}, "--weird"},              // the next argument whatever it starts with
      {{"x", "--scene"}, ""},                           // last argument yields nothing
      {{"--scene=", "--scene", "c.json"}, ""},          // an empty '=' value wins and hides the later one
      {{"--scene", "--scene=d.json"}, "--scene=d.json"},
      {{"--scenes=e.json", "--scene", "f.json"}, "f.json"},  // a longer name is another option
  };
  for (const Case& c : cases) {
    Args a(c.args);
    EXPECT_EQ(game::option_value(a.argc(), a.argv(), "--scene"), c.expected) << c.args.size();
  }
}

TEST(CommandLine, OptionAtLooksAtOneArgument) {
  // The program name sits at index 0, so these arguments have indexes 1 to 4 and argc is 5.
  Args a({"--save-dir", "x", "--save-dir=y", "--save-dir"});
  auto first = game::option_at(1, a.argc(), a.argv(), "--save-dir");
  EXPECT_TRUE(first.matched);
  EXPECT_EQ(first.value.value_or("?"), "x");
  auto second = game::option_at(2, a.argc(), a.argv(), "--save-dir");
  EXPECT_FALSE(second.matched);
  auto third = game::option_at(3, a.argc(), a.argv(), "--save-dir");
  EXPECT_TRUE(third.matched);
  EXPECT_EQ(third.value.value_or("?"), "y");
  // Matched without a value tells an option lacking its value apart from an absent one, which is
  // not matched at all.
  auto last = game::option_at(4, a.argc(), a.argv(), "--save-dir");
  EXPECT_TRUE(last.matched);
  EXPECT_FALSE(last.value.has_value());
  EXPECT_FALSE(game::option_at(9, a.argc(), a.argv(), "--save-dir").matched);
  EXPECT_FALSE(game::option_at(-1, a.argc(), a.argv(), "--save-dir").matched);
}

// "60" after "--max-fps" belongs to that option and cannot be the project, while "--max-fps=60"
// carries its own value and leaves the next argument free.
TEST(CommandLine, PositionalProjectSkipsValuesOfValuedOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"--max-fps", "60", "proj"}, "proj"},
      {{"--json", "proj"}, "proj"},  // flags take no value
      {{"--max-fps=60", "proj"}, "proj"},
      {{"", "-x", "proj"}, "proj"},
      {{"--scene", "s.json"}, ""},
      {{"--dump-typed-defs", "out.d.luau", "p2"}, "p2"},
  };
  for (const Case& c : cases) {
    Args a(c.args);
    EXPECT_EQ(game::positional_project_arg(a.argc(), a.argv()), c.expected);
  }
}

// An empty result has two meanings, told apart by `failed`: false when the option is absent, true
// when it has no usable value. Unlike option_value, this helper refuses a following argument such
// as "--json".
TEST(CommandLine, OutputPathOptionRefusesMissingValues) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
    bool failed;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--dump-typed-defs", "out.d.luau"}, "out.d.luau", false, ""},
      {{"--dump-typed-defs"}, "", true, "--dump-typed-defs requires an output path (got no value)"},
      {{"--dump-typed-defs="}, "", true, "--dump-typed-defs requires an output path (got no value)"},
      {{"--dump-typed-defs", "--json"}, "", true, "--dump-typed-defs requires an output path (got --json)"},
      {{"--other"}, "", false, ""},
  };
  for (const Case& c : cases) {
    testkit::LogCapture log;
    Args a(c.args);
    bool failed = false;
    EXPECT_EQ(game::output_path_option(a.argc(), a.argv(), "--dump-typed-defs", failed), c.expected);
    EXPECT_EQ(failed, c.failed);
    if (!c.message.empty()) {
      ASSERT_EQ(log.messages().size(), 1u);
      EXPECT_EQ(log.messages()[0], c.message);
    } else {
      EXPECT_TRUE(log.messages().empty());
    }
  }
}

// Leading blanks are skipped and reading stops at the first non-digit, so "  42x" gives 42. A
// value too large for int32 ends at 2147483647, and 0 stands for both unreadable text and no
// option.
TEST(CommandLine, PortsReadLikeAtol) {
  struct Case {
    std::vector<std::string> args;
    int32_t port;
  };
  const std::vector<Case> cases = {
      {{"--agent-port", "8080"}, 8080}, {{"--agent-port=  42x"}, 42}, {{"--agent-port", "abc"}, 0},
      {{"--agent-port", "-5"}, -5},     {{}, 0},                       {{"--agent-port", "99999999999"}, 2147483647},
  };
  for (const Case& c : cases) {
    Args a(c.args);
    EXPECT_EQ(game::agent_port_option(a.argc(), a.argv()), c.port);
  }
  Args s({"--studio-link=7000"});
  EXPECT_EQ(game::studio_link_port_option(s.argc(), s.argv()), 7000);
}

TEST(CommandLine, NullEntriesAreSkipped) {
  Args a({"--json", "proj"});
  // argc stays 3, so the scan has to step over the null at index 1 and go on to "proj" at index 2.
  a.ptrs[1] = nullptr;
  EXPECT_FALSE(game::has_flag(a.argc(), a.argv(), "--json"));
  EXPECT_EQ(game::positional_project_arg(a.argc(), a.argv()), "proj");
}

}  // namespace
