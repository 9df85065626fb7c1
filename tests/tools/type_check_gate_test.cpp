// The type-check gate and its tool runner against stub programs the tests
// write: the analyser's line shape, exit statuses and captured output, time
// limits and output caps, the layering reply, and the order of the gate's
// steps with their diagnostics and skip reasons.
#include "tools/type_check_gate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "testkit/temp_dir.h"
#include "tools/tool_runner.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The temporary stream is closed at the end of its statement, before the mode is set and long
// before the program is started. This matters because the text must be flushed, and Linux refuses
// to execute a file that is still open for writing.
void write_program(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

TEST(ParseAnalyzerOutput, Lines) {
  struct Case {
    std::string line;
    bool accepted;
    json expected;  // when accepted
  };
  // The file name may itself contain parentheses, so the position is not simply the first group.
  // An unreadable line number drops both line and col, while an unreadable column drops col alone.
  // "TypeError: " with nothing after it is accepted with an empty message, but without the colon
  // it is rejected, as is a position without a comma. A Lint kind changes both the code and the
  // severity.
  const std::vector<Case> cases = {
      {"scripts/a.luau(12,5): TypeError: Key 'x' not found", true,
       {{"code", "type.error"}, {"kind", "TypeError"}, {"file", "scripts/a.luau"}, {"line", 12}, {"col", 5},
        {"message", "Key 'x' not found"}, {"severity", "error"}}},
      {"proj (copy)/scripts/a.luau(3,1): SyntaxError: Expected 'end'", true,
       {{"code", "type.error"}, {"kind", "SyntaxError"}, {"file", "proj (copy)/scripts/a.luau"}, {"line", 3},
        {"col", 1}, {"message", "Expected 'end'"}, {"severity", "error"}}},
      {"a.luau(2,7): LintUnused: x is unused", true,
       {{"code", "type.lint"}, {"kind", "LintUnused"}, {"file", "a.luau"}, {"line", 2}, {"col", 7},
        {"message", "x is unused"}, {"severity", "warning"}}},
      {"a.luau(x,7): TypeError: m", true,
       {{"code", "type.error"}, {"kind", "TypeError"}, {"file", "a.luau"}, {"message", "m"}, {"severity", "error"}}},
      {"a.luau(4,y): TypeError: m", true,
       {{"code", "type.error"}, {"kind", "TypeError"}, {"file", "a.luau"}, {"line", 4}, {"message", "m"},
        {"severity", "error"}}},
      {"a.luau(4,2): TypeError: ", true,
       {{"code", "type.error"}, {"kind", "TypeError"}, {"file", "a.luau"}, {"line", 4}, {"col", 2}, {"message", ""},
        {"severity", "error"}}},
      {"a.luau(4,2): TypeError", false, {}},
      {"a.luau(42): TypeError: m", false, {}},
      {"no position at all", false, {}},
      {"ab", false, {}},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so that a key the parser leaves out cannot be supplied by the
    // case before it.
    json d;
    bool is_error = false;
    ASSERT_EQ(parse_analyzer_output(c.line, d, is_error), c.accepted) << c.line;
    if (c.accepted) {
      EXPECT_EQ(d, c.expected) << c.line;
      // The flag has to agree with the severity in the JSON: true for the two error kinds, false
      // for LintUnused.
      EXPECT_EQ(is_error, c.expected["severity"] == "error") << c.line;
    }
  }
}

TEST(ToolRunner, StatusOutputAndLimits) {
  testkit::TempDir dir;
  const fs::path prog = dir.path() / "prog.sh";
  write_program(prog, "#!/bin/sh\necho out\necho err >&2\nexit 3\n");
  std::string output;
  // The exit status comes back unchanged, and by default both streams land in one string in the
  // order they were written.
  EXPECT_EQ(run_codegen_tool({prog.string()}, output), 3);
  EXPECT_EQ(output, "out\nerr\n");
  EXPECT_EQ(run_codegen_tool({prog.string()}, output, /*merge_stderr=*/false), 3);
  EXPECT_EQ(output, "out\n");
  // A program that cannot be started gives -1, which stays apart from exit statuses, as those are
  // not negative.
  EXPECT_EQ(run_codegen_tool({(dir.path() / "missing").string()}, output), -1);
  // The child's environment says UTF-8 to python; this process's is untouched.
  const char* before = std::getenv("PYTHONIOENCODING");
  // The value is copied because the pointer from getenv may stop being valid once the environment
  // changes.
  const std::string own = before ? before : "(unset)";
  write_program(prog, "#!/bin/sh\necho \"$PYTHONIOENCODING\"\n");
  EXPECT_EQ(run_codegen_tool({prog.string()}, output), 0);
  EXPECT_EQ(output, "utf-8\n");
  const char* after = std::getenv("PYTHONIOENCODING");
  EXPECT_EQ(after ? after : "(unset)", own);

  // The gate's programs run as long as they need, and all they print comes back.
  write_program(prog, "#!/bin/sh\nsleep 1.2\necho late\n");
  EXPECT_EQ(run_codegen_tool({prog.string()}, output), 0);
  EXPECT_EQ(output, "late\n");
  // 9437184 bytes are 9 MiB, and the size check below shows that none of it is cut. "head" has no
  // slash in its name, so it is looked up on the PATH.
  EXPECT_EQ(run_codegen_tool({"head", "-c", "9437184", "/dev/zero"}, output), 0);
  EXPECT_EQ(output.size(), 9437184u);

  // The bounds other callers set.
  platform::ChildRunOptions quick;
  quick.timeout_seconds = 1;
  write_program(prog, "#!/bin/sh\necho started\nsleep 30\n");
  const platform::ChildRunResult slow = platform::run_child({prog.string()}, quick);
  // The time limit has its own status, 124. What the program printed before it was killed is kept,
  // followed by an empty line and the reason: "started\n", then "\n" and the message.
  EXPECT_EQ(slow.status, 124);
  EXPECT_EQ(slow.output, "started\n\n" + prog.string() + " timed out after 1 s (killed)");
  platform::ChildRunOptions small;
  // 1u << 20 is 1048576 bytes, or 1 MiB, and the child prints 2097152, twice that. Reaching the
  // limit is no failure: the status is still 0. The note comes on top of the limit, so the result
  // is slightly longer than 1 MiB.
  small.output_limit = 1u << 20;
  const platform::ChildRunResult flood = platform::run_child({"head", "-c", "2097152", "/dev/zero"}, small);
  EXPECT_EQ(flood.status, 0);
  EXPECT_EQ(flood.output.size(), (1u << 20) + std::string("\n[output truncated at 1 MiB]").size());
}

TEST(ToolRunner, PathsAreArgumentsNeverCommands) {
  testkit::TempDir dir;
  // The directory name is a shell command substitution. If the arguments went through a shell, it
  // would be run and leave a file named pwned behind.
  const fs::path project = dir.path() / "$(touch pwned)";
  fs::create_directories(project);
  const fs::path prog = dir.path() / "echo_args.sh";
  // Brackets around each argument make its boundaries visible, so splitting, joining or lost
  // quotes would change the output.
  write_program(prog, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
  std::string output;
  EXPECT_EQ(run_codegen_tool({prog.string(), "--project", project.string() + "/", "a\"b"}, output), 0);
  EXPECT_EQ(output, "[--project]\n[" + project.string() + "/]\n[a\"b]\n");
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  // A relative touch would create its file in the working directory of the process, so that place
  // is checked as well as the temporary directory.
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(LayeringCheck, TheReplyDecides) {
  struct Case {
    const char* name;
    std::string script;
    bool ok;
    std::vector<json> appended;
  };
  // Both the exit status and the severities count: an empty reply with exit 1 fails, and so does
  // an entry without a severity at exit 0, while a warning passes. The 5 in the list is skipped
  // because it is not an object. In the last case the script fails with --json and is run again
  // without it; the message joins the first run's exit status, 1 for an uncaught Python exception,
  // with the second run's output. The second run's own exit status, 2, does not appear.
  const std::vector<Case> cases = {
      {"empty reply, exit 0", "print('{\"diagnostics\":[]}')", true, {}},
      {"empty reply, exit 1", "print('{\"diagnostics\":[]}'); sys.exit(1)", false, {}},
      {"blank lines after the reply", "print('{\"diagnostics\":[]}'); print(''); print('  ')", true, {}},
      {"path becomes file",
       "print('{\"diagnostics\":[{\"code\":\"layer.up\",\"path\":\"scripts/a.luau\",\"severity\":\"warning\"}]}')",
       true,
       {{{"code", "layer.up"}, {"file", "ROOT/scripts/a.luau"}, {"kind", "Layering"}, {"severity", "warning"}}}},
      {"no severity counts as an error", "print('{\"diagnostics\":[{\"code\":\"layer.up\"}, 5]}')", false,
       {{{"code", "layer.up"}, {"kind", "Layering"}}}},
      {"a stack trace", "if '--json' in sys.argv: raise RuntimeError('boom')\nprint('plain run')\nsys.exit(2)", false,
       {{{"code", "layer.error"},
         {"kind", "Layering"},
         {"severity", "error"},
         {"message", "check_layering.py did not report (exit 1):\nplain run\n"}}}},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    const fs::path script = dir.write("check_layering.py", "import sys\n" + c.script + "\n");
    const std::string root = dir.path().string() + "/";
    std::vector<json> diagnostics;
    EXPECT_EQ(run_layering_check(script.string(), (dir.path() / "spec.json").string(), root, diagnostics), c.ok)
        << c.name;
    ASSERT_EQ(diagnostics.size(), c.appended.size()) << c.name;
    for (size_t i = 0; i < diagnostics.size(); ++i) {
      // The temporary root is unknown when the table is written, so the expected file is filled in
      // here. The trailing slash on root lets it be joined by plain concatenation.
      json want = c.appended[i];
      if (want.contains("file")) want["file"] = root + "scripts/a.luau";
      EXPECT_EQ(diagnostics[i], want) << c.name;
    }
  }
}

// Stub generators and host tools that log their own names, in order.
class GateTest : public ::testing::Test {
 protected:
  // Writes a full set of succeeding stubs and a minimal project. Some tests call it again in the
  // middle to undo changed stubs; it restores contents and execute permission but leaves the log
  // and the generated folder, so those have to be removed separately.
  void SetUp() override {
    log_ = (tools_.path() / "calls.log").string();
    // The stubs are separate processes and find the log through this variable, which they inherit.
    setenv("GATE_TEST_LOG", log_.c_str(), 1);
    for (const char* name : {"gen_locale_keys.py", "gen_sorting_layers.py", "gen_anim_clips.py",
                             "gen_input_actions.py", "gen_tween_types.py", "gen_script_types.py"}) {
      generator(name, 0);
    }
    tools_.write("engine/scripts/codegen/check_layering.py",
                 "import os\nopen(os.environ['GATE_TEST_LOG'], 'a').write('check_layering.py\\n')\n"
                 "print('{\"diagnostics\":[]}')\n");
    // The stub writes an empty object to its fourth argument, so it depends on the position at
    // which the gate passes the output path.
    host_tool("tavric-script-spec", "echo '{}' > \"$4\"; exit 0");
    host_tool("tavric-luau-analyze", "exit 0");
    project_.write("scripts/main.luau", "print('hi')\n");
    project_.write("project.json", "{}");
    // The first path ends in a slash and the second does not.
    settings_ = {(tools_.path() / "bin").string() + "/", (tools_.path() / "engine").string()};
  }
  // Keeps the variable from reaching tests that run later in the same process.
  void TearDown() override { unsetenv("GATE_TEST_LOG"); }

  // Logs the name first, then prints and exits, so a failing generator still appears among the
  // calls. The arguments are pasted into single-quoted Python strings and therefore must not
  // contain a single quote.
  void generator(const std::string& name, int status, const std::string& print = "") {
    tools_.write("engine/scripts/codegen/" + name,
                 "import os, sys\nopen(os.environ['GATE_TEST_LOG'], 'a').write('" + name + "\\n')\n" +
                     (print.empty() ? "" : "print('" + print + "')\n") + "sys.exit(" + std::to_string(status) + ")\n");
  }
  // The name is logged before the body runs, so a tool that exits with an error counts as called,
  // while one that cannot be started leaves no entry.
  void host_tool(const std::string& name, const std::string& body) {
    write_program(tools_.path() / "bin" / name,
                  "#!/bin/sh\necho " + name + " >> \"$GATE_TEST_LOG\"\n" + body + "\n");
  }
  // If nothing has run there is no log file; the stream then fails to open and the list is empty.
  // The stubs append, so the result covers all runs since the log was last removed.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool run(std::vector<json>& diagnostics, std::string& skip) {
    return run_type_check_gate(project_.path().string() + "/", {"Engine", "print"}, diagnostics, skip, settings_);
  }

  // The tools and the project lie in separate directories, so by default the project is outside
  // the engine root. The last test builds its own project inside the root for the other case.
  testkit::TempDir tools_;
  testkit::TempDir project_;
  std::string log_;
  TypeCheckGateSettings settings_;
};

TEST_F(GateTest, AllStepsInOrder) {
  std::vector<json> diagnostics;
  std::string skip;
  EXPECT_TRUE(run(diagnostics, skip));
  EXPECT_EQ(skip, "");
  EXPECT_TRUE(diagnostics.empty()) << json(diagnostics).dump();
  // No locale folder: the sorting layers come first.
  EXPECT_EQ(calls(), (std::vector<std::string>{"gen_sorting_layers.py", "gen_anim_clips.py", "gen_input_actions.py",
                                               "gen_tween_types.py", "tavric-script-spec", "check_layering.py",
                                               "gen_script_types.py", "tavric-luau-analyze"}));
  // The generator stubs write nothing but the log, so neither of these files comes from them.
  EXPECT_TRUE(fs::exists(project_.path() / "generated/tween_properties.json"));
  EXPECT_TRUE(fs::exists(project_.path() / "generated/luau/engine_globals.d.luau"));
}

TEST_F(GateTest, AFailingGeneratorStopsTheGateWithItsCode) {
  struct Case {
    const char* script;
    const char* code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"gen_locale_keys.py", "l10n.error", "locale key codegen failed: bad key\n"},
      {"gen_sorting_layers.py", "project.sorting_layers.codegen_error", "sorting layer codegen failed: bad key\n"},
      {"gen_input_actions.py", "project.input.codegen_error", "input action codegen failed: bad key\n"},
      {"gen_script_types.py", "type.error", "script type codegen failed: bad key\n"},
  };
  for (const Case& c : cases) {
    // Starts a new log, so that the last call belongs to this case.
    fs::remove(log_);
    // Without this file the locale generator would not run and its case could not fail.
    project_.write("locale/en.json", "{}");
    // Python's print adds the newline, which is why the expected messages end in "bad key\n".
    generator(c.script, 1, "bad key");
    std::vector<json> diagnostics;
    std::string skip;
    EXPECT_FALSE(run(diagnostics, skip)) << c.script;
    ASSERT_FALSE(diagnostics.empty()) << c.script;
    // The failure is looked for at the end of the list, since the gate stops there and adds
    // nothing after it.
    EXPECT_EQ(diagnostics.back()["code"], c.code);
    EXPECT_EQ(diagnostics.back()["kind"], "Codegen");
    EXPECT_EQ(diagnostics.back()["message"], c.message);
    EXPECT_EQ(calls().back(), c.script) << "nothing runs after a failed generator";
    // Restores the stub; otherwise the next case would stop here before reaching its own
    // generator.
    generator(c.script, 0);
  }
}

TEST_F(GateTest, SkipReasonsAndEarlyPasses) {
  std::vector<json> diagnostics;
  std::string skip;
  // A project without scripts passes with nothing run.
  fs::remove_all(project_.path() / "scripts");
  // This is a plain pass and not a skip: the reason stays empty and the log shows that no program
  // was started.
  EXPECT_TRUE(run(diagnostics, skip));
  EXPECT_EQ(skip, "");
  EXPECT_TRUE(calls().empty());
  // The script has to be back, or the early pass above would hide the check for the tools.
  project_.write("scripts/main.luau", "print('hi')\n");
  // A missing host tool: the check is not installed, a skip.
  fs::remove(tools_.path() / "bin/tavric-script-spec");
  // The result is true here as well, so a caller can tell a skipped check from a completed one by
  // the reason alone.
  EXPECT_TRUE(run(diagnostics, skip));
  EXPECT_EQ(skip, "host tools not found next to engine binary");
}

// A check that cannot be carried out (what a full disk or an unwritable
// generated/ folder does, or a tool that fails or cannot start) is no
// failure of the project: the gate passes with the reason, and nothing of
// the check runs after it.
TEST_F(GateTest, ACheckThatCannotBeCarriedOutPassesWithItsReason) {
  struct Case {
    const char* name;
    // Runs after SetUp has rebuilt the stubs, so it has to change just the one thing that its case
    // is about.
    std::function<void()> arrange;
    std::string reason_start;
    std::string last_call;  // the last program the gate ran
  };
  // Without execute permission the analyser never logs itself, so the last entry is the generator
  // before it. The failing spec tool does start, so it is the last entry, and its output becomes
  // part of the reason. In the third case a file is created below the path of the declarations,
  // which turns that path into a directory that cannot be written as a file; the last call shows
  // that this happens after the tween step and before the script spec.
  const Case cases[] = {
      {"the analyser cannot start",
       [&] { ::chmod((tools_.path() / "bin/tavric-luau-analyze").c_str(), 0644); },
       "tavric-luau-analyze could not run", "gen_script_types.py"},
      {"the script spec cannot be written",
       [&] { host_tool("tavric-script-spec", "echo 'cannot write: No space left on device'; exit 2"); },
       "tavric-script-spec failed: cannot write: No space left on device\n", "tavric-script-spec"},
      {"the globals declarations cannot be written",
       [&] { project_.write("generated/luau/engine_globals.d.luau/in_the_way", ""); }, "", "gen_tween_types.py"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_);
    // Repairs what the previous case changed, including the analyser's mode.
    SetUp();
    c.arrange();
    std::vector<json> diagnostics;
    std::string skip;
    EXPECT_TRUE(run(diagnostics, skip));
    // The third case has an empty reason_start, which matches any text, so this check is what
    // proves that a reason was given.
    EXPECT_FALSE(skip.empty());
    EXPECT_EQ(skip.rfind(c.reason_start, 0), 0u) << skip;
    EXPECT_TRUE(diagnostics.empty()) << json(diagnostics).dump();
    EXPECT_EQ(calls().back(), c.last_call) << "nothing of the check runs after the skip";
    // Removes the directory that stands in the way of the declarations; the run after the loop
    // needs that path free.
    fs::remove_all(project_.path() / "generated");
  }
  // The lints that did run still decide: a failed layering check with an
  // analyser that cannot start fails the gate, with the reason kept.
  fs::remove(log_);
  SetUp();
  ::chmod((tools_.path() / "bin/tavric-luau-analyze").c_str(), 0644);
  // The replacement reports an error and also exits with 1. The gate goes on to the analyser after
  // this, as the reason below shows, so a layering error does not end the run the way a failed
  // generator does.
  tools_.write("engine/scripts/codegen/check_layering.py",
               "print('{\"diagnostics\":[{\"code\":\"layer.violation\",\"severity\":\"error\"}]}')\n"
               "import sys\nsys.exit(1)\n");
  std::vector<json> diagnostics;
  std::string skip;
  EXPECT_FALSE(run(diagnostics, skip));
  EXPECT_EQ(skip, "tavric-luau-analyze could not run");
}

TEST_F(GateTest, TheAnalysersErrorLinesBecomeDiagnostics) {
  // Two lines are printed, but one diagnostic is expected: the lint line is a warning and is not
  // passed on.
  host_tool("tavric-luau-analyze",
            "echo 'scripts/main.luau(1,7): SyntaxError: Expected identifier'; "
            "echo 'scripts/main.luau(2,1): LintUnused: unused'; exit 1");
  std::vector<json> diagnostics;
  std::string skip;
  EXPECT_FALSE(run(diagnostics, skip));
  ASSERT_EQ(diagnostics.size(), 1u) << json(diagnostics).dump();
  EXPECT_EQ(diagnostics[0]["kind"], "SyntaxError");
  EXPECT_EQ(diagnostics[0]["line"], 1);
  EXPECT_EQ(diagnostics[0]["col"], 7);
  // A failing analyser that printed no line of its own shape.
  host_tool("tavric-luau-analyze", "echo 'it broke'; exit 2");
  // The vector is reused, so it is emptied to make the size check count this run alone.
  diagnostics.clear();
  EXPECT_FALSE(run(diagnostics, skip));
  ASSERT_EQ(diagnostics.size(), 1u);
  // With no line to parse, the raw output becomes the message under the kind "Analyzer", so the
  // failure still carries an explanation.
  EXPECT_EQ(diagnostics[0],
            json({{"code", "type.error"}, {"severity", "error"}, {"kind", "Analyzer"}, {"message", "it broke\n"}}));
}

TEST_F(GateTest, AProjectInsideTheEngineWithoutTweenTypesSkipsThatStep) {
  // The example projects of a checkout: the game lies inside the engine root.
  const fs::path game = tools_.path() / "engine" / "examples" / "game";
  fs::create_directories(game / "scripts");
  std::ofstream(game / "scripts" / "main.luau") << "print('hi')\n";
  const std::string root = game.string() + "/";
  std::vector<json> diagnostics;
  std::string skip;
  EXPECT_TRUE(run_type_check_gate(root, {}, diagnostics, skip, settings_));
  std::vector<std::string> c = calls();
  // The project has no tween_types.d.luau yet, so the step is left out, whereas the project
  // outside the engine root ran it without such a file.
  EXPECT_EQ(std::count(c.begin(), c.end(), "gen_tween_types.py"), 0);
  fs::create_directories(game / "generated");
  // The presence of this file is what turns the step on for a project inside the engine; nothing
  // else in the project changes between the two runs.
  std::ofstream(game / "generated" / "tween_types.d.luau") << "-- old\n";
  // Without a new log the count below would cover both runs together.
  fs::remove(log_);
  EXPECT_TRUE(run_type_check_gate(root, {}, diagnostics, skip, settings_));
  c = calls();
  EXPECT_EQ(std::count(c.begin(), c.end(), "gen_tween_types.py"), 1);
}

}  // namespace
}  // namespace game
