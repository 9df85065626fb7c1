/*
 * Answers command-line options that print a catalogue or a verdict and then end the run. The three
 * public functions look for their options and pass the work to small helpers that return the exit
 * status; an empty result lets start-up go on. Several helpers get their data from seam functions,
 * and an empty optional from one of those becomes a "not available" error with status 1. Output
 * goes to standard output or a named file, and refusals go to the log or standard error.
 */
#include "app/commands/immediate_commands.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startup/startup_seams.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "core/command_line.h"
#include "core/feature_manifest.h"
#include "core/json_line.h"
#include "loader/node_key_dump.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "tools/terrain_import.h"

namespace game {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Shared by the dump and the validation, so running both without a path writes and reads the same
// file.
constexpr const char* kDefaultTweenSpec = "generated/tween_properties.json";

// Writes by length, so the text needs no terminator. The flush puts it out at once instead of
// leaving it in the stdio buffer.
void write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Gives back the failing status so that a caller can log and leave in one return statement.
int not_available(const char* option, const char* subsystem) {
  platform::log_error("%s: not available in this build (not built yet: %s)", option, subsystem);
  return 1;
}

// The argument after `index` as an optional path: none when missing, null
// or an option ('-' first).
std::optional<std::string> path_after(int index, int argc, char** argv) {
  // The order matters: the range and null tests protect the look at the first character. With
  // "--dump-node-keys --json" the result is empty and the dump goes to standard output. A file
  // whose name starts with '-' has to be written as ./-name.
  if (index + 1 >= argc || argv[index + 1] == nullptr || argv[index + 1][0] == '-') return std::nullopt;
  return std::string(argv[index + 1]);
}

// Whole or not at all: a failed write keeps the file there was.
bool write_file(const std::string& path, const std::string& text) {
  return platform::write_file_atomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()).ok();
}

// A dump takes at most its file: anything after the file is refused before
// any write (a mistyped line must not overwrite the file it names). A line
// that names no file writes to standard output whatever follows: it can
// overwrite nothing.
bool refuses_extra_arguments(const char* option, int index, int argc, char** argv) {
  if (!path_after(index, argc, argv)) return false;
  // The file sits at `index` + 1, so the first extra is at `index` + 2. In "tavric
  // --dump-node-keys a.json b.json" the option is argument 1 and b.json, argument 3, is refused.
  // An option placed after the file is refused as well.
  const int first_extra = index + 2;
  if (first_extra >= argc || argv[first_extra] == nullptr) return false;
  // The refusal goes to standard error, which keeps standard output free for the dump itself.
  std::fprintf(stderr, "%s\n",
               JsonLine()
                   .str("code", "command.arguments")
                   .str("message", std::string(option) + " takes at most one file; '" + argv[first_extra] +
                                       "' is one argument too many")
                   .str("fix", std::string("tavric ") + option + " [<file>]")
                   .build()
                   .c_str());
  return true;
}

// The flag is looked up without a position, so --json may stand before or after --features.
int features(int argc, char** argv) {
  if (!has_flag(argc, argv, "--json")) {
    platform::log_error("--features currently requires --json");
    return 1;
  }
  write_stdout(feature_manifest_json());
  return 0;
}

int render_caps(int argc, char** argv) {
  if (!has_flag(argc, argv, "--json")) {
    platform::log_error("--render-caps currently requires --json");
    return 1;
  }
  std::string text;
  // `text` serves both outcomes: the capabilities when the probe succeeds, the reason when it
  // fails. An empty optional means there is no renderer to ask.
  const std::optional<bool> ok = seam_probe_render_caps(text);
  if (!ok) return not_available("--render-caps", "the GPU renderer");
  if (!*ok) {
    platform::log_error("--render-caps: %s", text.c_str());
    return 1;
  }
  write_stdout(text + "\n");
  return 0;
}

int dump_node_members(int index, int argc, char** argv) {
  // Refused before the names are fetched, so a bad line ends here with no file touched.
  if (refuses_extra_arguments("--dump-node-members", index, argc, argv)) return 1;
  const auto names = seam_reserved_script_member_names();
  if (!names) return not_available("--dump-node-members", "the node-class script bindings");
  std::string text;
  // Each name ends with a newline, the last one included.
  for (const std::string& n : *names) text += n + "\n";
  if (auto path = path_after(index, argc, argv)) {
    if (!write_file(*path, text)) {
      platform::log_error("--dump-node-members: cannot open %s", path->c_str());
      return 1;
    }
  } else {
    write_stdout(text);
  }
  return 0;
}

// The scene keys of every node type, for tools/gen_node_reference.py.
int dump_node_keys(int index, int argc, char** argv) {
  if (refuses_extra_arguments("--dump-node-keys", index, argc, argv)) return 1;
  // This dump is built directly rather than through a seam, so it has no "not available" outcome.
  const std::string text = node_key_dump_json();
  if (auto path = path_after(index, argc, argv)) {
    if (!write_file(*path, text)) {
      platform::log_error("--dump-node-keys: cannot open %s", path->c_str());
      return 1;
    }
  } else {
    write_stdout(text);
  }
  return 0;
}

int dump_tween_spec(int index, int argc, char** argv) {
  // Unlike the node dumps, this one writes a file even when none is named, and standard output is
  // not used.
  const std::string path =
      index + 1 < argc && argv[index + 1] != nullptr ? std::string(argv[index + 1]) : std::string(kDefaultTweenSpec);
  // The text is fetched before the file is opened for writing, so an unavailable registry leaves
  // an existing spec as it was.
  const auto text = seam_write_tween_registry_json();
  if (!text) return not_available("--dump-tween-spec", "the tween registry");
  if (!write_file(path, *text)) {
    platform::log_info("--dump-tween-spec: failed to open %s", path.c_str());
    return 1;
  }
  platform::log_info("--dump-tween-spec: wrote %s (%zu bytes)", path.c_str(), text->size());
  return 0;
}

int validate_tweens(int index, int argc, char** argv) {
  const std::string path = path_after(index, argc, argv).value_or(kDefaultTweenSpec);
  // Read as --dump-tween-spec wrote it: a relative path names a file of the
  // working folder, not of the engine's asset roots, so the pair round-trips.
  std::vector<uint8_t> bytes;
  const bool read = platform::read_whole_file(path, bytes);
  const std::string spec(bytes.begin(), bytes.end());
  // The read's own result decides, not the size of `spec`: a file that was read but is empty goes
  // on to the comparison.
  if (!read) {
    platform::log_error("{\"ok\":false,\"error\":%s}", json_quote("missing " + path).c_str());
    return 1;
  }
  std::string diff;
  const std::optional<bool> same = seam_check_tween_registry(spec, diff);
  if (!same) return not_available("--validate-tweens", "the tween registry");
  if (*same) {
    // The path is quoted as a JSON string, so backslashes and quotes in it do not break the line.
    write_stdout("{\"ok\":true,\"spec_file\":" + json_quote(path) + "}\n");
    return 0;
  }
  // `diff` goes in as it is, without quoting, so the seam has to supply valid JSON there. A
  // mismatch is a normal verdict on standard output, with status 1.
  write_stdout("{\"ok\":false,\"spec_file\":" + json_quote(path) + ",\"diff\":" + diff + "}\n");
  return 1;
}

// The catalogue dumps keep their members in the order written here (a plain
// JSON object would print them sorted by name).
int dump_gltf_support() {
  // Made an array explicitly: a default value is null, and an empty table would then print null
  // instead of [].
  ordered_json rows = ordered_json::array();
  for (const GltfSupportRow& r : seam_gltf_support_table()) {
    // The library turns a brace list into an object when every item is a pair that starts with a
    // string; another kind of item would make the row an array.
    rows.push_back({{"name", r.name}, {"kind", r.kind}, {"status", r.status}, {"lost", r.lost}});
  }
  const ordered_json out = {{"version", 1}, {"gltf", rows}};
  write_stdout(out.dump(2) + "\n");
  return 0;
}

int dump_humanoid_profile() {
  ordered_json bones = ordered_json::array();
  for (const HumanoidBone& b : seam_humanoid_profile()) {
    bones.push_back({{"name", b.name}, {"parent", b.parent}, {"group", b.group}, {"required", b.required}});
  }
  // The root and scale base names are literals kept apart from the bone table, so a change in the
  // table does not carry over to them.
  const ordered_json out = {{"version", 1}, {"profile", "humanoid"}, {"root", "Root"}, {"scale_base", "Hips"},
                            {"bones", bones}};
  write_stdout(out.dump(2) + "\n");
  return 0;
}

// Counts the entries of the report's "drift" array: {"drift":["a","b"]} gives 2. A value that is
// not an object, a missing key or a "drift" of another type gives 0.
size_t drift_count(const json& report) {
  if (!report.is_object()) return 0;
  auto it = report.find("drift");
  return it != report.end() && it->is_array() ? it->size() : 0;
}

int dump_ui_vocab() {
  const auto report = seam_ui_vocab_report(resolve_project_path("ui/tailwind.config.json"));
  if (!report) return not_available("--dump-ui-vocab", "the CSS style engine");
  // The last argument turns exceptions off: malformed text yields a discarded value instead of a
  // throw. The same holds for the parse below.
  const json css = json::parse(report->css_json, nullptr, false);
  const json tailwind = json::parse(report->tailwind_json, nullptr, false);
  const json out = {{"version", 1}, {"css", css}, {"tailwind", tailwind}};
  write_stdout(out.dump(2) + "\n");
  // Counted after the whole report is printed, so a failing run still shows which entries drifted.
  // One in the CSS part and two in the Tailwind part give 3 and status 1.
  const size_t drift = drift_count(tailwind) + drift_count(css);
  if (drift > 0) {
    // The two endings complete "entr": 1 reads "1 vocab entry is", 3 reads "3 vocab entries are".
    platform::log_error(
        "--dump-ui-vocab: %zu vocab entr%s not recognized by the resolver (drift — fix the table or the resolver)",
        drift, drift == 1 ? "y is" : "ies are");
    return 1;
  }
  return 0;
}

int validate_ui() {
  const auto report = seam_scan_ui_sources(project_root());
  if (!report) return not_available("--validate-ui", "the HTML user interface runtime");
  const json out = json::parse(*report, nullptr, false);
  write_stdout(out.dump(2) + "\n");
  auto ok = out.is_object() ? out.find("ok") : out.end();
  // Status 0 needs an object whose "ok" is the boolean true; everything else gives 1. Each test
  // guards the next, since reading a bool from another type would throw.
  return out.is_object() && ok != out.end() && ok->is_boolean() && ok->get<bool>() ? 0 : 1;
}

}  // namespace

namespace {

// Kept by hand: an option added to the dispatch below appears in the help only when it is written
// here too.
const char* const kUsage =
    "usage: tavric [--project <dir> | <dir>] [options]\n"
    "Runs the game project in <dir> (a folder with project.json), or the game.pak beside the executable.\n"
    "  --scene <file>            start with this scene instead of project.json's main_scene\n"
    "  --headless                render offscreen, no window\n"
    "  --validate [--all-scenes] load the project (every scene), type-check its scripts, print one JSON report\n"
    "  --validate-ui             check the project's HTML and CSS\n"
    "  --bake-navmesh [--check]  bake (or check) the scene's navigation meshes\n"
    "  --bake-gi [--check] [--force]  bake (or check) the scene's probe lighting cache\n"
    "  --editor                  orbit camera, gizmos, scripts off (--studio-link <port> for a studio)\n"
    "  --save-dir <dir>          keep saves there instead of the user's folder\n"
    "  --dump-typed-defs <file> | --dump-script-globals <file>   the Luau declarations of the engine\n"
    "Without a project: --features --json, --render-caps --json, --dump-node-members, --dump-node-keys [<file>],\n"
    "--dump-tween-spec <file>, --validate-tweens <file>, --dump-gltf-support, --dump-humanoid-profile, --help.\n"
    "tavric terrain import --heightmap <png> --out <dir> [...]: cut a heightmap into terrain regions (--help).\n";

}  // namespace

std::optional<int> run_first_immediate_command(int argc, char** argv) {
  // `tavric terrain import ...`: a tool command, never a project folder.
  if (argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == "terrain") return run_terrain_command(argc, argv, 1);
  // The leftmost known option wins: "--help --features" prints the help, while "--features --json
  // --help" prints the features.
  for (int i = 1; i < argc; ++i) {
    // A string_view must not be built from a null pointer, so empty slots are passed over.
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--features") return features(argc, argv);
    if (arg == "--render-caps") return render_caps(argc, argv);
    // The position is handed on because the file argument is looked for right after the option.
    if (arg == "--dump-node-members") return dump_node_members(i, argc, argv);
    if (arg == "--dump-node-keys") return dump_node_keys(i, argc, argv);
    if (arg == "--dump-tween-spec") return dump_tween_spec(i, argc, argv);
    if (arg == "--validate-tweens") return validate_tweens(i, argc, argv);
  }
  return std::nullopt;
}

std::optional<int> run_catalogue_dump(int argc, char** argv) {
  if (has_flag(argc, argv, "--dump-gltf-support")) return dump_gltf_support();
  if (has_flag(argc, argv, "--dump-humanoid-profile")) return dump_humanoid_profile();
  return std::nullopt;
}

// Call this once the project root is set: one command resolves a path inside the project and the
// other scans the root.
std::optional<int> run_project_ui_command(int argc, char** argv) {
  if (has_flag(argc, argv, "--dump-ui-vocab")) return dump_ui_vocab();
  if (has_flag(argc, argv, "--validate-ui")) return validate_ui();
  return std::nullopt;
}

}  // namespace game
