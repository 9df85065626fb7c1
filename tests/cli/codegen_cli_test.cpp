// The generator scripts of scripts/codegen/ and the layering check, run as
// the type-check gate runs them: their files, their exit statuses and their
// replies, and the example project's declarations checked by the analyser.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

std::string codegen(const std::string& script) { return std::string(TAVRIC_SOURCE_DIR) + "/scripts/codegen/" + script; }

// Each insert goes to the front, so the script is put in first and python3 second: the command
// becomes env python3 <script> <args>, with python3 looked up on the PATH.
testkit::ProcessResult python(const std::string& script, std::vector<std::string> args) {
  args.insert(args.begin(), codegen(script));
  args.insert(args.begin(), "python3");
  return testkit::run_process("/usr/bin/env", args);
}

// One generator script and the files a successful run must leave behind.
struct Generator {
  const char* script;
  std::vector<std::string> outputs;  // relative to generated/
};

// The tests loop over this table, and one of them takes gen_script_types.py as the last entry, so
// a new generator belongs above it. The tween types are the one output outside luau/.
const std::vector<Generator>& generators() {
  static const std::vector<Generator> all = {
      {"gen_sorting_layers.py", {"luau/sorting_layer_types.d.luau"}},
      {"gen_input_actions.py", {"luau/input_types.d.luau"}},
      {"gen_locale_keys.py", {"luau/locale_types.d.luau"}},
      {"gen_anim_clips.py", {"luau/anim_clip_types.d.luau"}},
      {"gen_tween_types.py", {"tween_types.d.luau"}},
      {"gen_script_types.py", {"luau/script_types.d.luau"}},
  };
  return all;
}

// Every generator takes the project folder; gen_script_types.py also needs the engine's class
// declarations, here those committed under schemas/.
std::vector<std::string> args_for(const Generator& g, const std::string& root) {
  std::vector<std::string> args = {"--project", root};
  // Wrapped in std::string because comparing two const char* would compare addresses, not text.
  if (std::string(g.script) == "gen_script_types.py") {
    args.push_back("--engine-defs");
    args.push_back(std::string(TAVRIC_SOURCE_DIR) + "/schemas/luau/engine_defs.d.luau");
  }
  return args;
}

// Runs each generator twice on one copy: the first output must equal the file under expected/, and
// the second run must leave that file alone.
TEST(Codegen, EachGeneratorWritesItsFileAndASecondRunRewritesNothing) {
  const std::string fixture = cli::fixture("codegen_project");
  for (const Generator& g : generators()) {
    SCOPED_TRACE(g.script);
    cli::ProjectCopy project(fixture);
    const testkit::ProcessResult first = python(g.script, args_for(g, project.root()));
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    // A year in the past cannot be mistaken for the time of a fresh write, however coarse the file
    // system's clock is. The second run follows at once, so without this a rewrite could go
    // unnoticed.
    const fs::file_time_type old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const std::string& out : g.outputs) {
      const fs::path written = fs::path(project.root()) / "generated" / out;
      EXPECT_EQ(testkit::read_file(written), testkit::read_file(fixture + "/expected/" + out)) << out;
      fs::last_write_time(written, old_time);
    }
    const testkit::ProcessResult second = python(g.script, args_for(g, project.root()));
    ASSERT_EQ(second.exit_code, 0) << second.err;
    for (const std::string& out : g.outputs) {
      // An unchanged time proves that the file was not written again, which a comparison of
      // contents could not show.
      EXPECT_EQ(fs::last_write_time(fs::path(project.root()) / "generated" / out), old_time) << out;
    }
    // no temporary file left beside the output
    for (const auto& e : fs::recursive_directory_iterator(fs::path(project.root()) / "generated")) {
      EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
    }
  }
}

// A failed run must exit with 1, give the full path of the file at fault on stderr and write no
// output.
TEST(Codegen, ABrokenProjectFileExitsOneNamingIt) {
  for (const Generator& g : generators()) {
    SCOPED_TRACE(g.script);
    cli::ProjectCopy project(cli::fixture("codegen_project"));
    // The JSON stops inside an array, so it cannot be parsed.
    project.write("project.json", "{ \"sorting_layers\": [ ");
    const testkit::ProcessResult r = python(g.script, args_for(g, project.root()));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(project.root() + "/project.json"), std::string::npos) << r.err;
    for (const std::string& out : g.outputs) EXPECT_FALSE(fs::exists(fs::path(project.root()) / "generated" / out));
  }
  // the generators' own inputs name themselves too
  cli::ProjectCopy project(cli::fixture("codegen_project"));
  project.write("locale/menu.json", "[1, 2");
  // Unlike the locale file, this one is valid JSON of the wrong shape: "targets" is a number. It
  // has to fail the same way, with its path named.
  project.write("generated/tween_properties.json", "{\"targets\": 3}");
  const testkit::ProcessResult locale = python("gen_locale_keys.py", {"--project", project.root()});
  EXPECT_EQ(locale.exit_code, 1);
  EXPECT_NE(locale.err.find(project.root() + "/locale/menu.json"), std::string::npos) << locale.err;
  const testkit::ProcessResult tween = python("gen_tween_types.py", {"--project", project.root()});
  EXPECT_EQ(tween.exit_code, 1);
  EXPECT_NE(tween.err.find(project.root() + "/generated/tween_properties.json"), std::string::npos) << tween.err;
}

// Uses the sorting layer generator to check the option handling: exit status 2 stands for a wrong
// command line, as opposed to 1 for a broken input file.
TEST(Codegen, TheCommandLineTakesBothOptionFormsAndRefusesWhatItDoesNotKnow) {
  cli::ProjectCopy project(cli::fixture("codegen_project"));
  const std::string root = project.root();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* err_part;  // empty: nothing on standard error
  };
  const std::vector<Case> cases = {
      {{"--project=" + root}, 0, ""},
      {{"--project", root}, 0, ""},
      {{}, 2, "the following arguments are required: --project"},
      {{"--project"}, 2, "argument --project: expected one argument"},
      {{"--project", root, "--bogus"}, 2, "unrecognized arguments: --bogus"},
      {{"--project", root, "stray"}, 2, "unrecognized arguments: stray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The cases share one project, so the output of an earlier success has to go first; otherwise
    // the existence check at the end of the loop would find it in a case that must write nothing.
    fs::remove_all(fs::path(root) / "generated");
    const testkit::ProcessResult r = python("gen_sorting_layers.py", c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // An empty err_part asks for a silent run. Searching for an empty string would match any text
    // and prove nothing.
    if (*c.err_part == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
    EXPECT_EQ(fs::exists(fs::path(root) / "generated/luau/sorting_layer_types.d.luau"), c.exit_code == 0);
  }
  // A name ending in a line break is no identifier, so it is no member of the union.
  project.write("project.json", "{\"input\": {\"actions\": {\"jump\": {}, \"fire\\n\": {}}}}");
  ASSERT_EQ(python("gen_input_actions.py", {"--project", root}).exit_code, 0);
  const std::string text = testkit::read_file(fs::path(root) / "generated/luau/input_types.d.luau");
  // The text runs from the equals sign to the end of the line, so a second member before or after
  // "jump" would fail it.
  EXPECT_NE(text.find("type InputAction = \"jump\"\n"), std::string::npos) << text;
}

TEST(Codegen, AScriptClassNamedLikeAnEngineClassGetsOneWarningAndNoBlock) {
  cli::ProjectCopy project(cli::fixture("codegen_project"));
  // Relies on gen_script_types.py being the last entry of the table.
  const Generator& g = generators().back();
  const testkit::ProcessResult r = python(g.script, args_for(g, project.root()));
  // The name clash is a warning and not an error, so the run still succeeds and writes its file,
  // just without that class.
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err_lines(), (std::vector<std::string>{
                               "gen_script_types.py: warning: scripts/nodes/fake_node.luau: class 'Node' is named like "
                               "an engine class; no declaration written"}));
  const std::string text = testkit::read_file(fs::path(project.root()) / "generated/luau/script_types.d.luau");
  EXPECT_EQ(text.find("declare class Node"), std::string::npos);
}

// Runs the layering check on a spec file, with its reply either as JSON or as plain lines.
testkit::ProcessResult layering(const std::string& spec, bool json) {
  std::vector<std::string> args = {"--spec", spec};
  if (json) args.insert(args.begin(), "--json");
  return python("check_layering.py", args);
}

// Shared by the JSON reply, the plain reply and the run through the spec tool, which must all word
// the finding alike.
const char* kUpwardMessage =
    "domain script requires \"nodes/Enemy\" (the nodes layer): the domain layer may require only domain modules";

TEST(Layering, ADomainScriptRequiringANodeModuleIsAnError) {
  const std::string spec = cli::fixture("layering_specs/upward.json");
  const testkit::ProcessResult r = layering(spec, true);
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_FALSE(r.out_lines().empty());
  const nlohmann::json expected = {
      {"diagnostics",
       {{{"code", "layer.upward_require"},
         {"severity", "error"},
         {"path", "scripts/domain/combat.luau"},
         {"line", 3},
         {"message", kUpwardMessage},
         {"fix", "move the shared code into scripts/domain/, or pass what it needs in as arguments"}}}}};
  // Compared as parsed JSON, so the order of the keys does not matter, but an extra or missing key
  // does.
  EXPECT_EQ(nlohmann::json::parse(r.out_lines().back()), expected);

  const testkit::ProcessResult plain = layering(spec, false);
  EXPECT_EQ(plain.exit_code, 1);
  // The plain form is path:line: message, here starting with "scripts/domain/combat.luau:3: ", and
  // leaves out the code, the severity and the fix.
  EXPECT_EQ(plain.out_lines(), std::vector<std::string>{std::string("scripts/domain/combat.luau:3: ") + kUpwardMessage});
}

// The allowed direction. With --json a run that finds nothing still prints a reply with an empty
// list, so a reader always has an object to parse; the plain form prints nothing at all.
TEST(Layering, NodeScriptsMayRequireDomainModules) {
  const testkit::ProcessResult r = layering(cli::fixture("layering_specs/clean.json"), true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out_lines(), std::vector<std::string>{"{\"diagnostics\":[]}"});
  const testkit::ProcessResult plain = layering(cli::fixture("layering_specs/clean.json"), false);
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out, "");
}

// Status 2 keeps "could not check" apart from 1, "found an error". Even with --json, stdout stays
// empty and the message goes to stderr.
TEST(Layering, AnUnreadableSpecExitsTwoWithAMessage) {
  for (const std::string& spec : {cli::fixture("layering_specs/truncated.json"), cli::fixture("layering_specs/none.json")}) {
    const testkit::ProcessResult r = layering(spec, true);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(r.err_lines().size(), 1u);
    // Only the start is compared, because the reason after the last colon depends on what went
    // wrong with the file.
    EXPECT_EQ(r.err_lines()[0].rfind("check_layering.py: cannot read the script spec " + spec + ": ", 0), 0u);
  }
}

// Covers the two tools together: tavric-script-spec reads the scripts and writes the spec, and the
// layering check then judges it.
TEST(Layering, FromARealScriptThroughTheSpecTool) {
  testkit::TempDir project;
  project.write("scripts/domain/combat.luau", "--@layer domain\nlocal Enemy = require(\"@nodes/Enemy\")\nreturn {}\n");
  // The two scripts require each other, but this direction is allowed, so one diagnostic is
  // expected and not two.
  project.write("scripts/nodes/Enemy.luau", "--@layer nodes\nlocal Rules = require(\"@domain/combat\")\nreturn {}\n");
  const std::string spec = (project.path() / "generated/script_spec.json").string();
  const testkit::ProcessResult s = testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-script-spec",
                                                        {"--project", project.path().string(), "--out", spec});
  // Stops here on failure, as the check below has no spec to read without this step.
  ASSERT_EQ(s.exit_code, 0) << s.err;
  const testkit::ProcessResult r = layering(spec, true);
  EXPECT_EQ(r.exit_code, 1);
  const nlohmann::json reply = nlohmann::json::parse(r.out_lines().back());
  ASSERT_EQ(reply["diagnostics"].size(), 1u);
  EXPECT_EQ(reply["diagnostics"][0]["path"], "scripts/domain/combat.luau");
  EXPECT_EQ(reply["diagnostics"][0]["line"], 2);
  EXPECT_EQ(reply["diagnostics"][0]["message"], kUpwardMessage);
}

// The example's declarations in the gate's load order give the analyser nothing to report.
TEST(Codegen, TheExamplesGeneratedFilesCheckCleanWithTheEngineDefinitions) {
  cli::ProjectCopy project(cli::example("hello"));
  const std::string root = project.root();
  const std::string luau = root + "/generated/luau/";
  // Does not stop the test, so one run shows every step that failed.
  auto ok = [](const testkit::ProcessResult& r) { EXPECT_EQ(r.exit_code, 0) << r.out << r.err; };
  // Must come before gen_script_types.py, which is given this file as its engine definitions.
  ok(cli::run({"--project", root, "--dump-typed-defs", luau + "engine_defs.d.luau"}));
  for (const char* g : {"gen_locale_keys.py", "gen_sorting_layers.py", "gen_anim_clips.py", "gen_input_actions.py",
                        "gen_tween_types.py"}) {
    ok(python(g, {"--project", root}));
  }
  ok(testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-script-spec",
                          {"--project", root, "--out", root + "/generated/script_spec.json"}));
  // Uses the definitions just dumped by the executable, where args_for passes the committed ones.
  ok(python("gen_script_types.py", {"--project", root, "--engine-defs", luau + "engine_defs.d.luau"}));
  ok(cli::run({"--project", root, "--dump-script-globals", luau + "engine_globals.d.luau"}));

  // The analyser gets the definition files in the order of these arguments: globals first, script
  // classes last. Keep that order when adding a file.
  std::vector<std::string> args = {"--defs=" + luau + "engine_globals.d.luau"};
  for (const char* f : {"engine_defs.d.luau", "locale_types.d.luau", "sorting_layer_types.d.luau",
                        "anim_clip_types.d.luau", "input_types.d.luau"}) {
    args.push_back("--defs=" + luau + f);
  }
  // Written on its own because the tween types lie in generated/ and not in generated/luau/.
  args.push_back("--defs=" + root + "/generated/tween_types.d.luau");
  args.push_back("--defs=" + luau + "script_types.d.luau");
  args.push_back(root + "/scripts");
  const testkit::ProcessResult r = testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-luau-analyze", args);
  // Both streams must be empty as well, so a message that leaves the exit status at 0 still fails
  // the test.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // the project's actions (the hero's jump, the collider overlay, the 3D hero's board and walk, the pause screen,
  // the locale switch) are now a type
  EXPECT_NE(testkit::read_file(luau + "input_types.d.luau")
                .find("type InputAction = \"debug_colliders\" | \"face_camera\" | \"jump\" | \"move_back\" | "
                      "\"move_forward\" | \"move_left\" | \"move_right\" | \"pause\" | \"switch_locale\"\n"),
            std::string::npos);
  // Here "world" comes before "ui", so the layers are not sorted by name as the actions above are.
  EXPECT_NE(testkit::read_file(luau + "sorting_layer_types.d.luau").find("type SortingLayerName = \"background\" | \"world\" | \"ui\"\n"),
            std::string::npos);
}

}  // namespace
