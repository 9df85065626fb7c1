/*
 * Advances a probe bake run by one tick per call: it samples the clock, reads the renderer's bake
 * status, fills a JSON report and either returns false to go on or ends through finish(). What
 * must last between ticks (frame count, start time, options) lives in the GiBakeTool, while the
 * report is rebuilt from nothing on each call. The order of the tests matters: no probes, a failed
 * bake, the check verdicts, a ready bake, and last the limits.
 */
#include "app/commands/gi_bake_command.h"

#include <SDL.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/project_roots.h"
#include "renderer/renderer.h"
#include "renderer/renderer_records.h"
#include "tools/tool_report.h"

namespace game {
namespace {

using Json = nlohmann::json;

std::string fix_text(const std::string& scene) {
  return "tavric gi bake --project <project> --scene " + scene + " (then commit the cache with the scene)";
}

// Zero-padded to sixteen lower-case hex digits, so 255 becomes 00000000000000ff. Text also keeps
// all 64 bits for JSON readers that hold numbers as doubles.
std::string key_text(uint64_t key) {
  char text[24];
  std::snprintf(text, sizeof(text), "%016" PRIx64, key);
  return text;
}

// Returns true even when `ok` is false: true means the run is over, and the verdict travels in the
// report and `exit_code`. Callers can therefore end a tick with a plain return of this call.
bool finish(Json& report, bool ok, int32_t& exit_code) {
  exit_code = finish_tool_report(report, ok);
  return true;
}

// Writes the cache through a temporary sibling and a rename, so the old
// file stays whole whatever fails.
bool write_cache(Json& report, const std::string& target, const std::vector<uint8_t>& bytes, platform::FileOps& ops) {
  // The error is dropped here because a folder that could not be made shows up as a failed write
  // just below, which is reported.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
  const platform::AtomicWriteResult r = platform::write_file_atomically(target, bytes.data(), bytes.size(), ops);
  const std::string& temp = r.temp;
  // A folder flush that fails comes after the rename: the bytes are in place.
  if (r.ok() || r.failed_step == platform::AtomicStep::SyncDir) {
    report["written"] = true;
    return true;
  }
  report["code"] = "probes.cache.write_failed";
  // A failed rename shows the system's text for the error number; the other steps get their reason
  // from the atomic writer and add the hint about the folder.
  if (r.failed_step == platform::AtomicStep::RenameTempToTarget) {
    report["error"] = "could not rename " + temp + ": " + std::strerror(r.error);
  } else {
    report["error"] = "could not write " + temp + ": " + platform::atomic_write_reason(r);
    report["fix"] = "check the project's generated/ directory is writable";
  }
  return false;
}

}  // namespace

bool bake_probes_command(GiBakeTool& tool, Renderer& renderer, int32_t& exit_code) {
  // Clock and frequency fall back separately, so a run that sets its own counter must set the
  // matching frequency too, or its ticks are divided by SDL's rate.
  const auto now = [&tool]() { return tool.counter ? tool.counter() : SDL_GetPerformanceCounter(); };
  const uint64_t frequency = tool.frequency != 0 ? tool.frequency : SDL_GetPerformanceFrequency();
  // The start is taken while `frames` is still 0, so this has to come before the increment;
  // otherwise `start_counter` would stay 0 and the time would count from the clock's origin.
  if (tool.frames == 0) tool.start_counter = now();
  ++tool.frames;
  // The subtraction is done in integers, before the conversion: 3000000 ticks at 1000000 a second
  // give 3.0. A zero frequency gives 0.0, which leaves only the frame limit to stop the run.
  const double seconds =
      frequency != 0 ? static_cast<double>(now() - tool.start_counter) / static_cast<double>(frequency) : 0.0;
  const ProbeBakeStatus status = renderer.probe_bake_status();

  Json report = Json::object();
  report["project"] = project_root();
  report["scene"] = tool.scene;
  report["check"] = tool.check;
  report["force"] = tool.force;
  report["probes"] = status.active;
  report["cache"] = status.cache_path;
  report["verdict"] = status.cache_verdict;
  report["detail"] = status.cache_detail;
  report["key"] = key_text(status.key);
  // These three start as "nothing happened" so that the report carries them on every exit; the
  // ready branch and write_cache overwrite them.
  report["changed"] = false;
  report["written"] = false;
  report["bytes"] = 0;
  report["gi_probes"] = status.gi_probes;
  report["reflection_probes"] = status.reflection_probes;
  report["bake_ms"] = status.bake_ms;
  report["bake_frames"] = status.bake_frames;
  report["frames"] = tool.frames;
  report["seconds"] = seconds;

  // The scene gets two full frames before any decision.
  if (tool.frames < 3) return false;
  // Having nothing to bake is a success, also for a check.
  if (!status.active) {
    report["code"] = "probes.bake.no_probes";
    report["detail"] = "the scene draws no ProbeGI / ReflectionProbe: nothing to bake";
    return finish(report, true, exit_code);
  }
  // Tested before the check's verdicts, so a check whose bake failed reports that failure rather
  // than a cache mismatch.
  if (status.state == "failed") {
    report["code"] = "probes.bake.failed";
    report["error"] = status.error;
    report["fix"] = "see render3d.probes.unavailable in the log";
    return finish(report, false, exit_code);
  }
  // An empty verdict means the cache has not been compared yet. Ticks 3 to 600 keep waiting and
  // tick 601 gives up.
  if (tool.check && status.cache_verdict.empty()) {
    if (tool.frames <= kGiBakeStartFrames) return false;
    report["code"] = "probes.bake.no_start";
    report["error"] = "the probes' bake never started (no frame recorded the scene's draws)";
    return finish(report, false, exit_code);
  }
  // The verdict becomes the end of the error code. A check stops here without waiting for the
  // bake; only a hit goes on to the byte comparison below.
  if (tool.check && status.cache_verdict != "hit") {
    report["code"] = "probes.cache." + status.cache_verdict;
    report["fix"] = fix_text(tool.scene);
    return finish(report, false, exit_code);
  }
  if (status.state == "ready") {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!renderer.take_probe_bake(bytes, error)) {
      report["code"] = "probes.cache.read_back_failed";
      report["error"] = error;
      return finish(report, false, exit_code);
    }
    // A scene outside the project names no cache: writing beside the
    // project folder (or over it) is refused.
    if (status.cache_path.empty()) {
      report["code"] = "probes.cache.write_failed";
      report["error"] = "the scene '" + tool.scene +
                        "' is not inside the project: its cache has no place under generated/probes/";
      report["fix"] = "name the scene by its project-relative path (--scene scenes/<name>.json)";
      return finish(report, false, exit_code);
    }
    const std::string target = join_path(project_root(), status.cache_path);
    std::vector<uint8_t> stored;
    // A cache that is missing or unreadable counts as changed, and the bytes are then not
    // compared.
    const bool changed = !platform::read_whole_file(target, stored) || bytes_differ(stored, bytes);
    report["changed"] = changed;
    report["bytes"] = bytes.size();
    if (tool.check) {
      if (!changed) return finish(report, true, exit_code);
      report["code"] = "probes.cache.stale";
      report["detail"] =
          "the bake inputs are the cache's, but the scene file changed since (its hash in the cache's header is old: "
          "tavric validate warns)";
      report["fix"] = fix_text(tool.scene);
      return finish(report, false, exit_code);
    }
    // Equal bytes end the run with the file untouched, so `written` stays false.
    if (!changed) return finish(report, true, exit_code);
    platform::FileOps& ops = tool.ops != nullptr ? *tool.ops : platform::posix_file_ops();
    // write_cache runs as an argument, so its `written`, `code` and `error` entries are in the
    // report before finish() hands it on.
    return finish(report, write_cache(report, target, bytes, ops), exit_code);
  }
  // Comes after the ready branch, so a bake that becomes ready on a tick past the limits is still
  // used.
  if (tool.frames > kGiBakeMaxFrames || seconds > kGiBakeMaxSeconds) {
    report["code"] = "probes.bake.timeout";
    report["error"] = "the bake did not finish (state " + status.state + ")";
    report["fix"] = "lower the ProbeGI's probe count (a larger spacing) or report it";
    return finish(report, false, exit_code);
  }
  return false;
}

}  // namespace game
