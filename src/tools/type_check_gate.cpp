/*
 * Takes one project through a fixed chain of generators, lints and the Luau analyser, collecting
 * findings as JSON objects. The order matters, because files written early, such as the script
 * spec and the declaration files, are handed to the later steps. A generator failure ends the
 * chain at once, while the signal and layering verdicts are held back until the analyser has had
 * its turn. A check that cannot be carried out mostly passes with a skip reason instead of a
 * finding.
 */
#include "tools/type_check_gate.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/exe_path.h"
#include "tools/analyzer_lints.h"
#include "tools/script_lints.h"
#include "tools/tool_runner.h"
#include "tools/typed_defs.h"

#ifndef TAVRIC_ENGINE_SOURCE_ROOT
#define TAVRIC_ENGINE_SOURCE_ROOT ""
#endif

namespace game {
namespace {

namespace fs = std::filesystem;

// Unknown is kept apart from Absent because absence is an ordinary answer that lets the gate pass
// or skip a step, while an unanswered query stops it.
enum class Status { Absent, Present, Unknown };

// Whether `path` exists (as `kind`); a query that fails for another reason
// than absence sets the skip reason.
Status probe(const fs::path& path, bool want_directory, std::string& skip_reason) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // A missing path, or one that runs through a plain file, counts as absence. Other errors, such
  // as a refused permission, leave the question open.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    skip_reason = "cannot check " + path.string() + ": " + ec.message();
    return Status::Unknown;
  }
  if (!fs::exists(st)) return Status::Absent;
  // A plain file where a directory is wanted counts as absent, so a file named "scripts" is
  // treated like no scripts at all.
  if (want_directory) return fs::is_directory(st) ? Status::Present : Status::Absent;
  return Status::Present;
}

nlohmann::json codegen_error(const char* code, const std::string& message) {
  return {{"code", code}, {"severity", "error"}, {"kind", "Codegen"}, {"message", message}};
}

// Compares whole path components after resolving symbolic links: /w/eng contains /w/eng/games/x
// and itself, but not /w/eng2, which a text prefix test would accept. A path that cannot be
// resolved, for instance because it does not exist, gives false.
bool inside(const fs::path& root, const fs::path& project) {
  std::error_code ec;
  const fs::path a = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path b = fs::canonical(project, ec);
  if (ec) return false;
  auto ai = a.begin();
  auto bi = b.begin();
  for (; ai != a.end(); ++ai, ++bi) {
    // The project path ran out first, so it lies above the root, or the two part ways here.
    if (bi == b.end() || *ai != *bi) return false;
  }
  return true;
}

// The leading decimal integer of `text` as strtol reads it.
bool read_int(const std::string& text, long& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  // strtol leaves `end` at the start when it found no digits, which tells "no number" from a real
  // 0.
  return end != s;
}

}  // namespace

TypeCheckGateSettings default_type_check_gate_settings() {
  return {platform::executable_dir(), TAVRIC_ENGINE_SOURCE_ROOT};
}

bool parse_analyzer_output(const std::string& line, nlohmann::json& diagnostic, bool& is_error) {
  if (line.size() <= 2) return false;
  const size_t close = line.find("): ");
  if (close == std::string::npos) return false;
  const std::string head = line.substr(0, close + 1);
  const std::string rest = line.substr(close + 3);
  // The last parenthesis opens the position, so a path that contains one itself, as in
  // "a(1).luau(3,4)", keeps it.
  const size_t open = head.rfind('(');
  if (open == std::string::npos) return false;
  const std::string position = head.substr(open + 1, head.size() - open - 2);
  const size_t comma = position.find(',');
  if (comma == std::string::npos) return false;
  const size_t colon = rest.find(": ");
  if (rest.size() <= 1 || colon == std::string::npos) return false;
  const std::string kind = rest.substr(0, colon);
  // These three kinds are errors; any other kind is a lint, reported here as a warning and dropped
  // by the gate.
  is_error = kind == "TypeError" || kind == "SyntaxError" || kind == "InternalCompilerError";
  diagnostic = {{"code", is_error ? "type.error" : "type.lint"},
                {"kind", kind},
                {"file", head.substr(0, open)},
                {"message", rest.substr(colon + 2)},
                {"severity", is_error ? "error" : "warning"}};
  long line_number = 0;
  long column = 0;
  // An unreadable number does not reject the line: the finding just lacks "line" and "col", and
  // "col" is never set without "line".
  if (read_int(position.substr(0, comma), line_number)) {
    diagnostic["line"] = line_number;
    if (read_int(position.substr(comma + 1), column)) diagnostic["col"] = column;
  }
  return true;
}

// `project_root` has to end in a separator, since the locale path is made by plain concatenation.
// `diagnostics` is only appended to, so findings of earlier steps stay in place.
bool run_type_check_gate(const std::string& project_root, const std::vector<std::string>& engine_globals,
                         std::vector<nlohmann::json>& diagnostics, std::string& skip_reason,
                         const TypeCheckGateSettings& settings) {
  skip_reason.clear();
  const fs::path root(project_root);
  const fs::path codegen = fs::path(settings.engine_source_root) / "scripts" / "codegen";
  const fs::path spec_tool = fs::path(settings.executable_dir) / "tavric-script-spec";
  const fs::path analyser = fs::path(settings.executable_dir) / "tavric-luau-analyze";
  const std::string spec_file = (root / "generated" / "script_spec.json").string();
  const std::string globals_defs = (root / "generated" / "luau" / "engine_globals.d.luau").string();
  const std::string engine_defs = (root / "generated" / "luau" / "engine_defs.d.luau").string();
  const std::string script_types = (root / "generated" / "luau" / "script_types.d.luau").string();
  const fs::path tween_types = root / "generated" / "tween_types.d.luau";
  auto script = [&codegen](const char* name) { return (codegen / name).string(); };

  // 1-2: the host tools, then the scripts to check. A check that cannot be
  // carried out (tools not installed, a declarations file that cannot be
  // written, a tool that fails or cannot start) is no failure of the
  // project: the gate passes with the reason, which the report names in a
  // warning. Only a status query that fails for another reason than
  // absence stops the gate.
  const Status spec_status = probe(spec_tool, false, skip_reason);
  if (spec_status == Status::Unknown) return false;
  const Status analyser_status = probe(analyser, false, skip_reason);
  if (analyser_status == Status::Unknown) return false;
  // Decided after both probes and before any generator runs, so a missing tool leaves the
  // project's generated files as they were.
  if (spec_status == Status::Absent || analyser_status == Status::Absent) {
    skip_reason = "host tools not found next to engine binary";
    return true;
  }
  const Status scripts = probe(root / "scripts", true, skip_reason);
  if (scripts == Status::Unknown) return false;
  // Nothing to check: a plain pass, with the skip reason left empty.
  if (scripts == Status::Absent) return true;

  // 3-6: the generators, each stopping the gate when it fails.
  std::string output;
  const Status locale = probe(project_root + "locale", true, skip_reason);
  if (locale == Status::Unknown) return false;
  if (locale == Status::Present &&
      run_codegen_tool(python_script(script("gen_locale_keys.py"), {"--project", project_root}), output) != 0) {
    diagnostics.push_back(codegen_error("l10n.error", "locale key codegen failed: " + output));
    return false;
  }
  // One generator run: the script file, the diagnostic code for its failure and the words that
  // open the message.
  struct Step {
    const char* script;
    const char* code;
    const char* what;
  };
  // Run in this order; the first failure returns. Each run replaces `output`, so a message holds
  // only the failing script's text.
  for (const Step& s : {Step{"gen_sorting_layers.py", "project.sorting_layers.codegen_error", "sorting layer codegen"},
                        Step{"gen_anim_clips.py", "anim.clips.codegen_error", "animation clip id codegen"},
                        Step{"gen_input_actions.py", "project.input.codegen_error", "input action codegen"}}) {
    if (run_codegen_tool(python_script(script(s.script), {"--project", project_root}), output) != 0) {
      diagnostics.push_back(codegen_error(s.code, std::string(s.what) + " failed: " + output));
      return false;
    }
  }
  // 7: tween types, unless the project is one of the checkout's own without them.
  std::error_code ec;
  // The step is left out only when the file is missing and the project lies inside the checkout. A
  // project elsewhere gets the file on its first run, and an existing file is refreshed wherever
  // the project is.
  if (fs::exists(tween_types, ec) || !inside(settings.engine_source_root, root)) {
    std::string error;
    if (!gen_tween_types(project_root, settings.engine_source_root, error)) {
      nlohmann::json d = codegen_error("tween.types.codegen_error", "tween type codegen failed: " + error);
      d["file"] = tween_types.string();
      diagnostics.push_back(std::move(d));
      return false;
    }
  }
  // 8: the declaration files.
  std::vector<std::string> extra_defs;
  std::string error;
  if (!typed_defs_file_list(project_root, extra_defs, error)) {
    skip_reason = error;
    return true;
  }
  // Names that the per-project files declare are left out of the "any" declarations, so that the
  // typed declaration is the one the analyser sees.
  if (!write_script_globals_defs(globals_defs, engine_globals, collect_declared_types(project_root), error)) {
    skip_reason = error;
    return true;
  }
  // 9: the script spec.
  if (run_codegen_tool({spec_tool.string(), "--project", project_root, "--out", spec_file}, output) != 0) {
    skip_reason = "tavric-script-spec failed: " + output;
    return true;
  }
  // 10-11: the script lints and the layering check.
  const bool signals_ok = check_signal_uses(spec_file, project_root, diagnostics);
  // The manifest and lifecycle checks speak through `diagnostics` alone; this function's result
  // does not depend on them.
  check_script_manifests(spec_file, project_root, diagnostics);
  check_lifecycle_forms(spec_file, project_root, diagnostics);
  const bool layering_ok = run_layering_check(script("check_layering.py"), spec_file, project_root, diagnostics);
  // 12: the scripts' own types.
  if (run_codegen_tool(python_script(script("gen_script_types.py"), {"--project", project_root, "--engine-defs", engine_defs}),
                       output) != 0) {
    diagnostics.push_back({{"code", "type.error"},
                           {"severity", "error"},
                           {"kind", "Codegen"},
                           {"message", "script type codegen failed: " + output}});
    // Stops here because the analyser below is given the declarations this script is to produce.
    return false;
  }
  // 13: the analyser.
  std::vector<std::string> argv = {analyser.string(), "--defs=" + globals_defs};
  for (const std::string& f : extra_defs) argv.push_back("--defs=" + f);
  argv.push_back("--defs=" + script_types);
  argv.push_back((root / "scripts").string());
  const int status = run_codegen_tool(argv, output);
  // An analyser that cannot start is no finding, but the earlier verdicts still decide the result.
  if (status == -1) {
    skip_reason = "tavric-luau-analyze could not run";
    return signals_ok && layering_ok;
  }
  // The node-layer classes and the scenes' script node types, read once.
  AnalyzerLintContext context = make_analyzer_lint_context(spec_file, project_root);
  bool analyser_error = false;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    nlohmann::json d;
    bool is_error = false;
    // Output and error output arrive merged, so lines of another shape are expected and passed
    // over, as are lint warnings.
    if (!parse_analyzer_output(line, d, is_error) || !is_error) continue;
    lint_analyzer_diagnostic(d, context);
    diagnostics.push_back(std::move(d));
    analyser_error = true;
  }
  // A failing exit without a readable error line, as after a crash, becomes a finding of its own
  // with the raw output, so the gate does not fail here without saying why.
  if (status != 0 && !analyser_error) {
    diagnostics.push_back({{"code", "type.error"},
                           {"severity", "error"},
                           {"kind", "Analyzer"},
                           {"message", output.empty() ? std::string("luau-analyze failed") : output}});
  }
  // Exit status and error lines are both needed: an error line fails the gate even when the
  // analyser exits with 0.
  return signals_ok && layering_ok && !analyser_error && status == 0;
}

}  // namespace game
