// build/tavric-script-spec as the type-check gate runs it on a project.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

std::string spec_tool() { return std::string(TAVRIC_BINARY_DIR) + "/tavric-script-spec"; }

TEST(ScriptSpecCli, DescribesEveryScriptOfTheProject) {
  // a nodes script (fields, methods, a derived class, signals, both emit
  // forms, alias requires), a legacy script and a syntax error
  const std::string root = cli::fixture("script_spec_project");
  testkit::TempDir out;
  const std::string file = (out.path() / "generated/script_spec.json").string();
  const testkit::ProcessResult r = testkit::run_process(spec_tool(), {"--project", root, "--out", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const nlohmann::json expected = nlohmann::json::parse(testkit::read_file(root + "/expected_spec.json"));
  EXPECT_EQ(nlohmann::json::parse(testkit::read_file(file)), expected);
  // nothing but the spec is left in the folder (the temporary file was renamed)
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out.path() / "generated")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"script_spec.json"}));
}

TEST(ScriptSpecCli, AProjectWithoutScriptsGivesAnEmptyList) {
  testkit::TempDir project;
  project.write("project.json", "{}");
  const std::string file = (project.path() / "spec.json").string();
  const testkit::ProcessResult r = testkit::run_process(spec_tool(), {"--project=" + project.path().string(), "--out=" + file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(testkit::read_file(file)), nlohmann::json::parse(R"({"version": 1, "scripts": []})"));
}

TEST(ScriptSpecCli, BadUsageAndAnUnwritableOutputExitTwoWithOneLine) {
  const std::string root = cli::fixture("script_spec_project");
  testkit::TempDir dir;
  dir.write("plain_file", "x");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, "usage: tavric-script-spec --project <root> --out <file>"},
      {{"--project", root}, "usage: tavric-script-spec --project <root> --out <file>"},
      {{"--out", (dir.path() / "a.json").string()}, "usage: tavric-script-spec --project <root> --out <file>"},
      {{"--project", root, "--out"}, "usage: tavric-script-spec --project <root> --out <file>"},
      {{"--project", root, "--verbose"}, "tavric-script-spec: unknown option --verbose"},
  };
  for (const Case& c : cases) {
    const testkit::ProcessResult r = testkit::run_process(spec_tool(), c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(r.out, "");
  }
  // the output's folder is a regular file
  const std::string blocked = (dir.path() / "plain_file" / "spec.json").string();
  const testkit::ProcessResult r = testkit::run_process(spec_tool(), {"--project", root, "--out", blocked});
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.err_lines().size(), 1u);
  EXPECT_EQ(r.err_lines()[0].rfind("tavric-script-spec: cannot write " + blocked + ": ", 0), 0u) << r.err;
}

}  // namespace
