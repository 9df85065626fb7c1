#include "tools/tool_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string_view>

#include "core/json_line.h"
#include "tools/tool_runner.h"

namespace game {

namespace {

namespace fs = std::filesystem;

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

bool arg_is(int argc, char** argv, int i, const char* text) {
  return i < argc && argv[i] != nullptr && std::string_view(argv[i]) == text;
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == text) return true;
  in.close();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

int report(const char* code, const std::string& file, const std::string& message, const std::string& fix) {
  std::fprintf(stderr, "%s\n",
               JsonLine().str("code", code).str("file", file).str("message", message).str("fix", fix).build().c_str());
  return 1;
}

}  // namespace

bool expand_word_command(int argc, char** argv, std::vector<std::string>& out) {
  for (const WordCommand& c : kWordCommands) {
    if (!arg_is(argc, argv, 1, c.first)) continue;
    const int words = c.second ? 2 : 1;
    if (c.second && !arg_is(argc, argv, 2, c.second)) continue;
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

int run_shaders_build(int argc, char** argv) {
  std::string project;
  std::string glslc = "glslc";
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
  for (fs::directory_iterator it(source_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 10 && name.compare(name.size() - 10, 10, ".frag.hlsl") == 0) sources.push_back(it->path());
  }
  std::sort(sources.begin(), sources.end());
  fs::create_directories(out_dir, ec);
  if (ec) return report("shaders.build.write", out_dir.string(), ec.message(), "make the project's generated/ writable");
  const std::regex vertex_hook("#[ \t]*define[ \t]+TAVRIC_VERTEX_HOOK");
  int built = 0, failed = 0;
  for (const fs::path& src : sources) {
    const std::string file = src.filename().string();
    const std::string name = file.substr(0, file.size() - 10);
    std::ifstream in(src, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
      cmd.push_back("-o");
      cmd.push_back(stem.string() + ".spv");
      cmd.push_back(src.string());
      std::string output;
      const int status = run_codegen_tool(cmd, output);
      if (status != 0) {
        ++failed;
        report("shaders.build.failed", src.string(),
               status == -1 ? "glslc could not run" : "glslc failed (" + name + "." + v.suffix + "): " + output,
               status == -1 ? "install glslc (apt install glslc) or pass --glslc <path>"
                            : "fix the line glslc names; the surface() contract is in shaders/tavric_surface3d.hlsli");
        continue;
      }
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
