// --dump-tween-spec and --validate-tweens as a game author runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli_helpers.h"
#include "testkit/temp_dir.h"

namespace {

using nlohmann::json;

// Searches both streams, so a check made with this holds whichever one the message was printed to.
bool mentions(const testkit::ProcessResult& r, const std::string& text) {
  return r.out.find(text) != std::string::npos || r.err.find(text) != std::string::npos;
}

// Each step feeds the next: the dumped file is validated as it stands, then one number in a copy
// is changed and must come back as the only difference.
TEST(TweenSpecCli, DumpThenValidateThenAnEditedCopy) {
  testkit::TempDir dir;
  const std::string spec = (dir.path() / "tween_properties.json").string();
  const testkit::ProcessResult dump = cli::run({"--dump-tween-spec", spec});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  const std::string text = testkit::read_file(spec);
  // The size comes from reading the file back, so the byte count in the message has to match what
  // is on disk.
  EXPECT_TRUE(mentions(dump, "--dump-tween-spec: wrote " + spec + " (" + std::to_string(text.size()) + " bytes)"));
  const json doc = json::parse(text);
  EXPECT_EQ(doc["schema_version"], 1);

  const testkit::ProcessResult same = cli::run({"--validate-tweens", spec});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  // Comparing parsed values ignores key order and spacing, but an extra key, such as a diff, would
  // fail.
  EXPECT_EQ(json::parse(same.out), json({{"ok", true}, {"spec_file", spec}}));

  json edited = doc;
  // The path must already exist in the dump: operator[] on a mutable json adds missing keys
  // silently, and the expected "replace" below would no longer fit.
  edited["targets"]["Camera3D"]["properties"]["fov"]["prop_id"] = 1;
  const std::string edited_path = dir.write("edited.json", edited.dump(1)).string();
  const testkit::ProcessResult differs = cli::run({"--validate-tweens", edited_path});
  EXPECT_EQ(differs.exit_code, 1);
  const json verdict = json::parse(differs.out);
  EXPECT_EQ(verdict["ok"], false);
  EXPECT_EQ(verdict["spec_file"], edited_path);
  // The patch leads from the given file to the registry, so its value is the registry's 420 and
  // not the 1 written above.
  EXPECT_EQ(verdict["diff"], json::parse(R"([{"op":"replace","path":"/targets/Camera3D/properties/fov/prop_id",
                                             "value":420}])"));
}

// With no path both commands name generated/tween_properties.json of the
// working folder, as a game author runs them in a project folder.
TEST(TweenSpecCli, TheDefaultPathRoundTripsInTheWorkingFolder) {
  testkit::TempDir dir;
  // Made before the dump because a dump into a folder that does not exist fails, as
  // BrokenAndMissingSpecs expects.
  std::filesystem::create_directory(dir.path() / "generated");
  testkit::ProcessOptions options;
  options.cwd = dir.path().string();
  const testkit::ProcessResult dump = cli::run({"--dump-tween-spec"}, options);
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "generated/tween_properties.json"));
  const testkit::ProcessResult check = cli::run({"--validate-tweens"}, options);
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // With exceptions off, output that is not JSON parses to a discarded value, so the comparison
  // fails with a normal report instead of a throw. The path is reported relative, just as the
  // default is spelled.
  EXPECT_EQ(json::parse(check.out, nullptr, false),
            json({{"ok", true}, {"spec_file", "generated/tween_properties.json"}}));
}

// The dump takes the next argument as its path whatever it starts with,
// while --validate-tweens treats a leading '-' as the next option.
TEST(TweenSpecCli, AnOptionLikeArgumentIsTheDumpPathButNotTheSpecPath) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir.path() / "generated");
  testkit::ProcessOptions options;
  options.cwd = dir.path().string();
  const testkit::ProcessResult dump = cli::run({"--dump-tween-spec", "-spec.json"}, options);
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "-spec.json"));
  // Also sets up the next check: with no default spec in the folder, falling back to it must end
  // in the "missing" error, although a good -spec.json lies beside it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "generated/tween_properties.json"));
  // The same argument after --validate-tweens falls back to the default spec.
  const testkit::ProcessResult check = cli::run({"--validate-tweens", "-spec.json"}, options);
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_TRUE(mentions(check, "missing generated/tween_properties.json")) << check.err;
}

TEST(TweenSpecCli, BrokenAndMissingSpecs) {
  testkit::TempDir dir;
  const std::string broken = dir.write("broken.json", "{\"ease\": [").string();
  const testkit::ProcessResult r = cli::run({"--validate-tweens", broken});
  EXPECT_EQ(r.exit_code, 1);
  const json verdict = json::parse(r.out);  // the parse error travels as a JSON string
  ASSERT_TRUE(verdict["diff"].is_string());
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(verdict["diff"].get<std::string>().rfind("expected JSON parse error: ", 0), 0u);

  const std::string missing = (dir.path() / "none.json").string();
  const testkit::ProcessResult m = cli::run({"--validate-tweens", missing});
  EXPECT_EQ(m.exit_code, 1);
  // Unlike the verdicts above, this one is read from stderr; taking the last JSON line allows
  // others before it.
  const std::vector<json> lines = cli::json_lines(m.err_lines());
  ASSERT_FALSE(lines.empty()) << m.err;
  EXPECT_EQ(lines.back(), json({{"ok", false}, {"error", "missing " + missing}}));

  const testkit::ProcessResult cannot = cli::run({"--dump-tween-spec", (dir.path() / "no/dir/x.json").string()});
  EXPECT_EQ(cannot.exit_code, 1);
  EXPECT_TRUE(mentions(cannot, "--dump-tween-spec: failed to open"));
}

// A registry change makes this fail until the example's file is dumped again and committed with
// it.
TEST(TweenSpecCli, TheExampleProjectCommitsTheCurrentRegistry) {
  const std::string spec = std::string(TAVRIC_SOURCE_DIR) + "/examples/hello/generated/tween_properties.json";
  const testkit::ProcessResult r = cli::run({"--validate-tweens", spec});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(json::parse(r.out), json({{"ok", true}, {"spec_file", spec}}));
}

}  // namespace
