// --validate on a project whose every media, font, locale and script file
// loads, then with one of them broken at a time: each failed load is a
// finding that names the file, the report says "ok": false and the exit
// status is 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A system font, not a project file. Each test checks for it before building a MediaProject,
// because copy_file throws when its source is missing.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The fixture with its binary files copied in (none is committed).
struct MediaProject : cli::ProjectCopy {
  // The base class makes the project copy first, so the folder exists when the body runs.
  // copy_file creates no parent folders and throws if the target exists, so the fixture must hold
  // assets/ and assets/fonts/ but none of these four files.
  MediaProject() : cli::ProjectCopy(cli::fixture("validate_media")) {
    const fs::path root = dir.path();
    fs::copy_file(cli::fixture("validate_project") + "/assets/dot.png", root / "assets/dot.png");
    const std::string hello = std::string(TAVRIC_SOURCE_DIR) + "/examples/hello/assets";
    fs::copy_file(hello + "/sfx/jump.wav", root / "assets/beep.wav");
    fs::copy_file(hello + "/video/screen.mp4", root / "assets/clip.mp4");
    fs::copy_file(kFont, root / "assets/fonts/DejaVuSans.ttf");
  }

  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
  // empty string.
  std::string read(const std::string& relative) const {
    std::ifstream in(dir.path() / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Keeps the first `keep` bytes. substr returns everything when the file is shorter than that, so
  // `keep` must stay below the file's size or nothing is broken.
  void truncate(const std::string& relative, size_t keep) const { write(relative, read(relative).substr(0, keep)); }
  void randomize(const std::string& relative) const {
    // A fixed seed gives the same 4096 bytes on every run and for every file, so a failing case
    // can be repeated exactly.
    std::mt19937 rng(89);
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    write(relative, bytes);
  }
};

// A PNG whose header claims 20000 x 20000 pixels: refused from the header,
// before any pixel is decoded.
std::string oversized_png() {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // One PNG header chunk: length 13, its name, width and height as big-endian 0x4e20 (78 * 256 +
  // 32 = 20000), bit depth 8, colour type 6, three zero option bytes and a zero checksum field. No
  // image data follows.
  const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20,
                                8, 6, 0, 0, 0, 0, 0, 0, 0};
  // The length is passed because the array holds zero bytes, at which a plain C string append
  // would stop. It adds 4 + 4 + 13 + 4 = 25 bytes.
  png.append(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
  return png;
}

struct Report {
  testkit::ProcessResult run;
  json report;
};

// Runs the validator once on the project. The report stays null unless standard output is exactly
// one line, and is a discarded value if that line is not JSON; the tests' is_object() checks catch
// both and print the output.
Report validate(const cli::ProjectCopy& project) {
  // The dummy audio device, so the sound is opened on any machine.
  testkit::ProcessOptions options;
  options.env["SDL_AUDIODRIVER"] = "dummy";
  Report r{cli::run({"--project", project.root(), "--validate"}, options), json()};
  const std::vector<std::string> out = r.run.out_lines();
  if (out.size() == 1) r.report = json::parse(out[0], nullptr, false);
  return r;
}

// True when a diagnostic names `file` as its "file" or "path".
bool names_file(const json& report, const std::string& file) {
  // contains() is false for anything but an object, so a null or discarded report names no file.
  // The comparison is exact, so `file` must be spelled as the report spells it, relative to the
  // project.
  if (!report.contains("diagnostics")) return false;
  for (const json& d : report["diagnostics"]) {
    if (d.value("file", "") == file || d.value("path", "") == file) return true;
  }
  return false;
}

// The control for the broken-file cases: since the untouched project passes, a failure there comes
// from the one file that was spoiled.
TEST(ValidateMediaCli, TheCleanProjectPasses) {
  if (!fs::exists(kFont)) GTEST_SKIP() << "fonts-dejavu-core is missing";
  MediaProject project;
  const Report r = validate(project);
  ASSERT_TRUE(r.report.is_object()) << r.run.out << r.run.err;
  EXPECT_EQ(r.report["loaded"], true) << r.run.err;
  EXPECT_EQ(r.report["ok"], true) << r.run.out << "\n" << r.run.err;
  EXPECT_EQ(r.run.exit_code, 0);
}

TEST(ValidateMediaCli, EachBrokenFileIsAFindingThatFailsTheRun) {
  if (!fs::exists(kFont)) GTEST_SKIP() << "fonts-dejavu-core is missing";
  struct Case {
    const char* name;
    std::string file;  // as the report names it
    // Takes the project as const because the helpers change files on disk, not the object.
    std::function<void(const MediaProject&)> spoil;
  };
  // Most files are broken by cutting them short or filling them with noise. The last two cases
  // differ: one script leaves a table unclosed and cannot compile, the other compiles but returns
  // 42, which is no class.
  const std::vector<Case> cases = {
      {"truncated video", "assets/clip.mp4", [](const MediaProject& p) { p.truncate("assets/clip.mp4", 300); }},
      {"random video", "assets/clip.mp4", [](const MediaProject& p) { p.randomize("assets/clip.mp4"); }},
      {"truncated sound", "assets/beep.wav", [](const MediaProject& p) { p.truncate("assets/beep.wav", 20); }},
      {"random sound", "assets/beep.wav", [](const MediaProject& p) { p.randomize("assets/beep.wav"); }},
      {"truncated image", "assets/dot.png", [](const MediaProject& p) { p.truncate("assets/dot.png", 60); }},
      {"random image", "assets/dot.png", [](const MediaProject& p) { p.randomize("assets/dot.png"); }},
      {"image over the size limit", "assets/dot.png",
       [](const MediaProject& p) { p.write("assets/dot.png", oversized_png()); }},
      {"truncated frames file", "frames/blink.frames.json",
       [](const MediaProject& p) { p.truncate("frames/blink.frames.json", 40); }},
      {"random frames file", "frames/blink.frames.json",
       [](const MediaProject& p) { p.randomize("frames/blink.frames.json"); }},
      {"truncated fonts manifest", "assets/fonts/fonts.json",
       [](const MediaProject& p) { p.truncate("assets/fonts/fonts.json", 30); }},
      {"truncated font", "assets/fonts/DejaVuSans.ttf",
       [](const MediaProject& p) { p.truncate("assets/fonts/DejaVuSans.ttf", 100); }},
      {"random font", "assets/fonts/DejaVuSans.ttf",
       [](const MediaProject& p) { p.randomize("assets/fonts/DejaVuSans.ttf"); }},
      {"truncated locale catalogue", "locale/menu.json",
       [](const MediaProject& p) { p.truncate("locale/menu.json", 12); }},
      {"script that does not compile", "scripts/mover.luau",
       [](const MediaProject& p) { p.write("scripts/mover.luau", "local M = {\nreturn M\n"); }},
      {"script whose class is not registered", "scripts/mover.luau",
       [](const MediaProject& p) { p.write("scripts/mover.luau", "return 42\n"); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so damage from an earlier one cannot cause the finding. The
    // spoiling has to come before validate(), which reads the files.
    MediaProject project;
    c.spoil(project);
    const Report r = validate(project);
    ASSERT_TRUE(r.report.is_object()) << c.name << "\n" << r.run.out << r.run.err;
    EXPECT_EQ(r.report["ok"], false) << c.name << "\n" << r.run.out;
    EXPECT_EQ(r.run.exit_code, 1) << c.name;
    // Checked apart from "ok", since a run could also fail for some other reason without ever
    // naming the spoiled file.
    EXPECT_TRUE(names_file(r.report, c.file)) << c.name << "\n" << r.run.out << "\n" << r.run.err;
  }
}

TEST(ValidateMediaCli, ASceneNestedTooDeeplySaysWhy) {
  if (!fs::exists(kFont)) GTEST_SKIP() << "fonts-dejavu-core is missing";
  MediaProject project;
  // The brackets balance, so the text is well-formed JSON and only its depth is wrong: root
  // object, node array and node object make 3 levels, and 300 arrays bring it to 303, past the
  // limit of 256.
  std::string deep = R"({"nodes": [{"type": "Node", "name": "Deep", "x": )";
  for (int i = 0; i < 300; ++i) deep += "[";
  for (int i = 0; i < 300; ++i) deep += "]";
  deep += "}]}";
  project.write("scenes/main.json", deep);
  const Report r = validate(project);
  ASSERT_TRUE(r.report.is_object()) << r.run.out << r.run.err;
  EXPECT_EQ(r.report["loaded"], false);
  EXPECT_EQ(r.report["ok"], false);
  bool said = false;
  for (const json& d : r.report["diagnostics"]) {
    // Code and file pick out the start-up scene's own parse error. Its message must then give the
    // depth as the reason, not just say that the JSON is invalid.
    if (d.value("code", "") == "scene.parse_error" && d.value("file", "") == "scenes/main.json") {
      said = d.value("message", "").find("nesting deeper than 256 levels") != std::string::npos;
    }
  }
  EXPECT_TRUE(said) << r.run.out;
}

}  // namespace
