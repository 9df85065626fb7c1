/*
 * Turns word commands into the run options they stand for and compiles a project's surface shaders
 * into checked SPIR-V files. The first job is a table lookup that rebuilds the argument vector.
 * The shader build takes each source through an include loop scan, then runs the compiler once per
 * variant into a temporary file, and replaces the old module only after the new one passes a
 * header check. Problems go to stderr as one JSON line each, and a build that gets past its
 * argument and folder checks ends with a JSON summary on stdout.
 */
#include "tools/tool_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string_view>

#include <unistd.h>

#include "core/json_line.h"
#include "platform/atomic_file.h"
#include "platform/child_process.h"

namespace game {

namespace {

namespace fs = std::filesystem;

// One row of the table: the words typed after the program name and the single run option that
// takes their place.
struct WordCommand {
  const char* first;
  const char* second;  // null: one word
  const char* option;
};

constexpr WordCommand kWordCommands[] = {
    {"validate", nullptr, "--validate"},
    {"navmesh", "bake", "--bake-navmesh"},
    {"gi", "bake", "--bake-gi"},
};

// The index check comes first, so callers may ask about positions past the end of the arguments
// and simply get false.
bool arg_is(int argc, char** argv, int i, const char* text) {
  return i < argc && argv[i] != nullptr && std::string_view(argv[i]) == text;
}

// Compares the present bytes first and leaves an equal file untouched, so its modification time
// does not move. A file that is missing or cannot be opened goes on to the write.
bool write_text(const fs::path& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == text) return true;
  // Closed before the same path is opened again with truncation.
  in.close();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Returns 1 so that a usage error can be reported and turned into the exit status in one
// statement. Failures inside the shader loop ignore the result and count themselves in `failed`.
int report(const char* code, const std::string& file, const std::string& message, const std::string& fix) {
  std::fprintf(stderr, "%s\n",
               JsonLine().str("code", code).str("file", file).str("message", message).str("fix", fix).build().c_str());
  return 1;
}

// A surface shader compile needs some tens of MB and well under a second; an
// include loop grows the compiler by hundreds of MB a second. These bounds
// end such a run in seconds and leave the machine alone.
constexpr uint64_t kCompilerMemoryBytes = 512ull << 20;
constexpr int kCompilerCpuSeconds = 30;
// Wall time is bounded as well, because a compiler that waits without using the processor would
// not reach the processor limit.
constexpr int kCompilerWallSeconds = 60;

// The file `#include "name"` in `from` means: beside `from`, else in the include folder.
fs::path resolve_include(const fs::path& from, const std::string& name, const fs::path& include_dir) {
  // The error_code overloads keep a missing or unreadable path from throwing; it just counts as
  // not found.
  std::error_code ec;
  const fs::path beside = from.parent_path() / name;
  // The canonical form gives one file one spelling, so "a.hlsli" and "../shaders/a.hlsli" compare
  // equal when the loop scan looks through its chain.
  if (fs::is_regular_file(beside, ec)) return fs::weakly_canonical(beside, ec);
  const fs::path in_dir = include_dir / name;
  if (fs::is_regular_file(in_dir, ec)) return fs::weakly_canonical(in_dir, ec);
  return {};
}

bool has_include_guard(const std::string& text) {
  static const std::regex guard("#[ \t]*(pragma[ \t]+once|ifndef[ \t]+\\w+|if[ \t]+!?[ \t]*defined)");
  return std::regex_search(text, guard);
}

// An include chain that comes back to a file with no include guard: the
// preprocessor would expand it without end. Returns the chain ("a -> b -> a")
// or empty.
std::string find_include_loop(const fs::path& file, const fs::path& include_dir, std::vector<fs::path>& chain) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Tested before the push, so this early return leaves the chain as the caller had it. The chain
  // can hold at most 65 files.
  if (chain.size() > 64) return {};  // deep but not a loop this scan can name; the bounds stay
  // The chain holds the files open on the current path, from the shader source down to this one,
  // not every file visited.
  chain.push_back(file);
  static const std::regex include_line("#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]");
  for (std::sregex_iterator it(text.begin(), text.end(), include_line), end; it != end; ++it) {
    const fs::path next = resolve_include(file, (*it)[1].str(), include_dir);
    if (next.empty()) continue;  // the compiler names a missing file itself
    for (const fs::path& seen : chain) {
      if (seen != next) continue;
      std::ifstream again(next, std::ios::binary);
      const std::string seen_text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
      // A guarded file ends its own repetition, so coming back to it is no loop. This break leaves
      // only the search through the chain.
      if (has_include_guard(seen_text)) break;
      std::string path;
      // With the chain x, a, b and an include of a in b, the result is "x -> a -> b -> a": the
      // whole path from the source, not just the cycle.
      for (const fs::path& p : chain) path += p.filename().string() + " -> ";
      return path + next.filename().string();
    }
    // Reached for a guarded file that is already open. Without this skip the scan would descend
    // into it again and go round until the depth limit.
    if (std::find(chain.begin(), chain.end(), next) != chain.end()) continue;
    const std::string loop = find_include_loop(next, include_dir, chain);
    // The chain stays unpopped here; the caller makes a new one for each source and uses only the
    // returned text.
    if (!loop.empty()) return loop;
  }
  // Taken off once its includes are done, so a file included by two siblings is not mistaken for a
  // loop.
  chain.pop_back();
  return {};
}

// A SPIR-V module: the magic number, a five-word header, whole words.
bool is_spirv(const std::vector<uint8_t>& bytes) {
  // Five header words of four bytes make the 20-byte minimum.
  if (bytes.size() < 20 || bytes.size() % 4 != 0) return false;
  // Put together from the lowest byte up, independent of the host's byte order. A module must
  // therefore start with the bytes 03 02 23 07.
  const uint32_t magic = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return magic == 0x07230203u;
}

}  // namespace

bool expand_word_command(int argc, char** argv, std::vector<std::string>& out) {
  for (const WordCommand& c : kWordCommands) {
    if (!arg_is(argc, argv, 1, c.first)) continue;
    // The number of arguments the option replaces: "tavric navmesh bake x" becomes "tavric
    // --bake-navmesh x", with copying resumed at index 3.
    const int words = c.second ? 2 : 1;
    if (c.second && !arg_is(argc, argv, 2, c.second)) continue;
    // Cleared only after a full match, so `out` keeps its contents when the result is false.
    out.clear();
    out.push_back(argv[0] ? argv[0] : "tavric");
    out.push_back(c.option);
    for (int i = 1 + words; i < argc; ++i) out.push_back(argv[i] ? argv[i] : "");
    return true;
  }
  return false;
}

bool is_shaders_build_command(int argc, char** argv) {
  return arg_is(argc, argv, 1, "shaders") && arg_is(argc, argv, 2, "build");
}

// Bad arguments end the run before anything is written. After that, a failing shader is reported
// and counted while the remaining sources still build.
int run_shaders_build(int argc, char** argv) {
  std::string project;
  std::string glslc = "glslc";
  // Starts after the program name and the two command words, which is_shaders_build_command has
  // matched.
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (a == "--help" || a == "-h") {
      std::fputs(
          "usage: tavric shaders build [--project <dir> | <dir>] [--glslc <path>]\n"
          "Compiles every <project>/shaders/<name>.frag.hlsl (a surface shader: it includes tavric_surface3d.hlsli\n"
          "and defines surface()) into <project>/generated/shaders/spirv/: <name>.frag, .clustered.frag, .motion.frag\n"
          "and .clustered.motion.frag, and, after #define TAVRIC_VERTEX_HOOK 1, .vertex.vert, .vertex.motion.vert and\n"
          ".vertex.shadow.vert, each with its .samplers and .ubuffers file. A running game loads them on its next\n"
          "scene load.\n",
          stdout);
      return 0;
    }
    // An option given last, without its value, fails this test and ends in the usage error below.
    if (a == "--project" && i + 1 < argc) {
      project = argv[++i];
    } else if (a == "--glslc" && i + 1 < argc) {
      glslc = argv[++i];
    } else if (!a.empty() && a[0] != '-' && project.empty()) {
      project = a;
    } else {
      return report("shaders.build.usage", "", "'" + a + "' is not an option of tavric shaders build",
                    "tavric shaders build --help");
    }
  }
  if (project.empty()) {
    return report("shaders.build.usage", "", "tavric shaders build needs the project",
                  "tavric shaders build --project <dir>");
  }
  const fs::path root(project);
  const fs::path source_dir = root / "shaders";
  const fs::path out_dir = root / "generated" / "shaders" / "spirv";
  const fs::path include_dir = fs::path(TAVRIC_ENGINE_SOURCE_ROOT) / "shaders";
  std::vector<fs::path> sources;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    return report("shaders.build.usage", root.string(), "'" + project + "' is not a project folder",
                  "tavric shaders build --project <dir> (the folder holding project.json)");
  }
  // A project without a shaders folder sets `ec` and skips the loop; the run then ends with zero
  // sources and status 0.
  for (fs::directory_iterator it(source_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The suffix has 10 characters, and the strict comparison demands a name before it:
    // "water.frag.hlsl" passes and later yields "water", while ".frag.hlsl" alone does not.
    if (name.size() > 10 && name.compare(name.size() - 10, 10, ".frag.hlsl") == 0) sources.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the builds and their messages come in the same
  // order each time.
  std::sort(sources.begin(), sources.end());
  fs::create_directories(out_dir, ec);
  if (ec) return report("shaders.build.write", out_dir.string(), ec.message(), "make the project's generated/ writable");
  // Searched in the source's own text only, so a define that sits in an included file does not add
  // the vertex variants.
  const std::regex vertex_hook("#[ \t]*define[ \t]+TAVRIC_VERTEX_HOOK");
  // `built` counts modules, not sources: one shader gives 4, or 7 with the vertex hook. An empty
  // or looping source adds one failure, a failed compile one per variant.
  int built = 0, failed = 0;
  for (const fs::path& src : sources) {
    const std::string file = src.filename().string();
    const std::string name = file.substr(0, file.size() - 10);
    std::ifstream in(src, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
      ++failed;
      report("shaders.build.failed", src.string(), "'" + file + "' is empty: a surface shader defines surface()",
             "include tavric_surface3d.hlsli and define void surface(SurfaceInput i, inout Surface s)");
      continue;
    }
    std::vector<fs::path> chain;
    // Starts from the canonical path because resolve_include returns canonical paths; otherwise an
    // include leading back to the source would not match it.
    const std::string loop = find_include_loop(fs::weakly_canonical(src, ec), include_dir, chain);
    if (!loop.empty()) {
      ++failed;
      report("shaders.build.failed", src.string(), "'" + file + "' includes itself: " + loop,
             "remove the #include that comes back, or guard the file with #pragma once");
      continue;
    }
    struct Variant {
      std::string suffix;
      std::vector<std::string> defines;
    };
    std::vector<Variant> variants = {{"frag", {}},
                                     {"clustered.frag", {"-DTAVRIC_CLUSTERED"}},
                                     {"motion.frag", {"-DTAVRIC_MOTION"}},
                                     {"clustered.motion.frag", {"-DTAVRIC_CLUSTERED", "-DTAVRIC_MOTION"}}};
    if (std::regex_search(text, vertex_hook)) {
      variants.push_back({"vertex.vert", {"-DTAVRIC_VERTEX"}});
      variants.push_back({"vertex.motion.vert", {"-DTAVRIC_VERTEX", "-DTAVRIC_MOTION"}});
      variants.push_back({"vertex.shadow.vert", {"-DTAVRIC_VERTEX", "-DTAVRIC_SHADOW"}});
    }
    for (const Variant& v : variants) {
      // Selects the shader stage and, further down, the sampler count from the suffix:
      // "vertex.motion.vert" is a vertex shader, "motion.frag" a fragment shader.
      const bool vert = v.suffix.size() > 5 && v.suffix.compare(v.suffix.size() - 5, 5, ".vert") == 0;
      const fs::path stem = out_dir / (name + "." + v.suffix);
      std::vector<std::string> cmd = {glslc,
                                      "-x",
                                      "hlsl",
                                      std::string("-fshader-stage=") + (vert ? "vert" : "frag"),
                                      "-fauto-combined-image-sampler",
                                      "--target-env=vulkan1.3",
                                      "--target-spv=spv1.3",
                                      "-O",
                                      "-I",
                                      include_dir.string()};
      cmd.insert(cmd.end(), v.defines.begin(), v.defines.end());
      // The compiler writes beside the output; the module replaces the old
      // one only once it is whole and checked, so a failed build keeps it.
      const std::string spv = stem.string() + ".spv";
      // The process id keeps two builds running at once from writing to the same temporary file.
      const std::string compiled = spv + ".compiling." + std::to_string(::getpid());
      // Clears a leftover of the same name, so the bytes read back later come from this run.
      fs::remove(compiled, ec);
      cmd.push_back("-o");
      cmd.push_back(compiled);
      cmd.push_back(src.string());
      platform::ChildRunOptions bounds;
      bounds.memory_limit_bytes = kCompilerMemoryBytes;
      bounds.cpu_limit_seconds = kCompilerCpuSeconds;
      bounds.timeout_seconds = kCompilerWallSeconds;
      const platform::ChildRunResult run = platform::run_child(cmd, bounds);
      const int status = run.status;
      if (status != 0) {
        fs::remove(compiled, ec);
        // Silent, or ended by a signal or the clock: a bound ended it. The
        // other variants would run into it too.
        const bool runaway = status == 124 || status >= 128 ||
                             run.output.find_first_not_of(" \t\r\n") == std::string::npos;
        std::string said = run.output;
        if (runaway) {
          said += (said.empty() ? "" : "\n") + std::string("it ended with status ") + std::to_string(status) +
                  " without a message; it runs with at most " + std::to_string(kCompilerMemoryBytes >> 20) +
                  " MB and " + std::to_string(kCompilerCpuSeconds) +
                  " s of processor time (an include loop or a runaway compile?)";
        }
        ++failed;
        report("shaders.build.failed", src.string(),
               status == -1 ? glslc + " could not run" : "glslc failed (" + name + "." + v.suffix + "): " + said,
               status == -1 ? "install glslc (apt install glslc) or pass --glslc <path>"
                            : "fix the line glslc names; the surface() contract is in shaders/tavric_surface3d.hlsli");
        // Leaves only this source's variants; the next source is still tried. A compiler that
        // could not start has status -1 and is reported for each variant.
        if (runaway && status != -1) break;
        continue;
      }
      std::vector<uint8_t> module;
      const bool read = platform::read_whole_file(compiled, module);
      // Removed before the checks, so neither a rejected module nor a failed write leaves it
      // behind.
      fs::remove(compiled, ec);
      if (!read || !is_spirv(module)) {
        ++failed;
        report("shaders.build.failed", src.string(),
               glslc + " exited 0 but " + (read ? "wrote no SPIR-V module" : "wrote no output") + " for " + name + "." +
                   v.suffix,
               "pass --glslc the path of glslc (the shaderc compiler)");
        continue;
      }
      const platform::AtomicWriteResult wrote = platform::write_file_atomically(spv, module.data(), module.size());
      if (!wrote.ok()) {
        ++failed;
        report("shaders.build.write", spv, "cannot write: " + platform::atomic_write_reason(wrote),
               "make the project's generated/ writable");
        continue;
      }
      // Both count files get fixed text chosen by stage, not read from the module, and are written
      // only after the module is in place.
      write_text(stem.string() + ".samplers", vert ? "0\n" : "13\n");
      write_text(stem.string() + ".ubuffers", "4\n");
      ++built;
    }
  }
  std::printf("%s\n", JsonLine()
                          .str("event", "shaders.build")
                          .str("out", out_dir.string())
                          .integer("sources", static_cast<int64_t>(sources.size()))
                          .integer("built", built)
                          .integer("failed", failed)
                          .build()
                          .c_str());
  return failed == 0 ? 0 : 1;
}

}  // namespace game
