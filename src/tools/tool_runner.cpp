/*
 * Starts child programs and turns what they print into results the caller can report. The layering
 * check and the tween type step both build their command with `python_script` and run it through
 * `run_codegen_tool`, which hands back an exit status and the captured text. The layering check
 * reads that text as JSON findings, while the tween step uses it only as the error message of a
 * failed run.
 */
#include "tools/tool_runner.h"

#include <filesystem>
#include <iterator>
#include <system_error>

#include "anim/tween_registry.h"
#include "platform/child_process.h"
#include "tools/typed_defs.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// Searches backwards, so log lines printed before the reply do not matter: "x\n{}\n \n" skips the
// blank last line and gives "{}". Text with nothing but white space gives an empty string.
std::string last_non_empty_line(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    // Only line breaks were left; `end - 1` below would wrap around.
    if (end == 0) break;
    const size_t start = text.rfind('\n', end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(from, end - from);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    // `from` sits just after the previous line break, which the next round strips; 0 ends the
    // search.
    end = from;
  }
  return {};
}

}  // namespace

std::vector<std::string> python_script(const std::string& script, std::vector<std::string> args) {
  std::vector<std::string> argv = {kPythonProgram, "-S", script};
  argv.insert(argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  return argv;
}

int run_codegen_tool(const std::vector<std::string>& argv, std::string& output, bool merge_stderr) {
  platform::ChildRunOptions options;
  // Python writes its output as UTF-8 whatever the locale; set for the child
  // only, never in this process (workers may read the environment meanwhile).
  options.extra_env = {"PYTHONIOENCODING=utf-8"};
  options.merge_stderr = merge_stderr;
  platform::ChildRunResult r = platform::run_child(argv, options);
  output = std::move(r.output);
  return r.status;
}

bool run_layering_check(const std::string& script, const std::string& spec_file, const std::string& project_root,
                        std::vector<nlohmann::json>& diagnostics) {
  std::string output;
  // The checker's error output is not captured on this first run.
  const int status = run_codegen_tool(python_script(script, {"--json", "--spec", spec_file}), output, false);
  // With exceptions off, a reply that is not JSON becomes a discarded value, fails the object test
  // and leads to the second run.
  const nlohmann::json reply = nlohmann::json::parse(last_non_empty_line(output), nullptr, false, false);
  if (reply.is_object() && reply.contains("diagnostics")) {
    // A non-zero exit fails the check even when the list holds no error.
    bool ok = status == 0;
    const nlohmann::json& list = reply["diagnostics"];
    if (list.is_array()) {
      for (const nlohmann::json& d : list) {
        if (!d.is_object()) continue;
        nlohmann::json copy = d;
        copy["kind"] = "Layering";
        std::string path;
        if (copy.contains("path") && copy["path"].is_string()) path = copy["path"].get<std::string>();
        copy.erase("path");
        // Plain concatenation: `project_root` has to end in a separator.
        if (!path.empty()) copy["file"] = project_root + path;
        const bool error = !copy.contains("severity") || copy["severity"] == "error";
        if (error) ok = false;
        diagnostics.push_back(std::move(copy));
      }
    }
    return ok;
  }
  // Run again without --json and with error output merged, so the message carries readable text;
  // the exit number in it is the first run's.
  std::string second;
  run_codegen_tool(python_script(script, {"--spec", spec_file}), second);
  diagnostics.push_back({{"code", "layer.error"},
                         {"severity", "error"},
                         {"kind", "Layering"},
                         {"message", "check_layering.py did not report (exit " + std::to_string(status) + "):\n" + second}});
  return false;
}

bool gen_tween_types(const std::string& project_root, const std::string& engine_source_root, std::string& error) {
  const fs::path generated = fs::path(project_root) / "generated";
  std::error_code ec;
  fs::create_directories(generated, ec);  // the write below reports a failure
  bool changed = false;
  // The property list is on disk before the script starts, and a failed write stops here with
  // `error` already set.
  if (!write_file_if_changed((generated / "tween_properties.json").string(), write_tween_registry_json(), changed,
                             error)) {
    return false;
  }
  std::string output;
  const std::string script = (fs::path(engine_source_root) / "scripts/codegen/gen_tween_types.py").string();
  if (run_codegen_tool(python_script(script, {"--project", project_root}), output) != 0) {
    error = output;
    return false;
  }
  return true;
}

}  // namespace game
