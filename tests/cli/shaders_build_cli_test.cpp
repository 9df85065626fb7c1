// `tavric shaders build` against sources and tools that go wrong: a shader
// that includes itself ends in seconds with the compiler's memory bounded, a
// signal to the build takes the compiler with it, and bad input (no project,
// an empty source, a "compiler" that writes nothing) is refused with exit 1
// and the modules built before kept.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "cli_helpers.h"

// POSIX leaves it to the program to declare environ; the signal test passes it to posix_spawn so
// that the build it starts inherits this process's environment, including the PATH.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Read from the source tree, so the working folder doesn't matter. The tests copy its text into
// their projects under other names, and one of them needs it to define a vertex() hook.
const fs::path kGoodShader = fs::path(TAVRIC_SOURCE_DIR) / "tests/renderer/render3d/surface_shaders/tint_lift.frag.hlsl";

// "command -v" is a shell builtin, hence the run through /bin/sh. It prints the path it found and
// nothing otherwise, so empty output means there is no glslc and the tests that need a real
// compiler skip themselves.
bool have_glslc() { return !testkit::run_process("/bin/sh", {"-c", "command -v glslc"}).out.empty(); }

// A file that can't be opened reads as an empty string, not as an error. The process scan relies
// on this for processes that end while it runs, and the refusal test for a module that has gone.
std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads up to the end of the stream instead of asking for a size first, since files under /proc
  // report a size of 0. The stream buffer iterators also keep whitespace and NUL bytes.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A project with shaders/<name>.frag.hlsl for each (name, source).
struct ShaderProject {
  testkit::TempDir dir;
  explicit ShaderProject(const std::vector<std::pair<std::string, std::string>>& shaders) {
    // An empty manifest is enough for the build to accept the folder as a project. The multimesh
    // test overwrites it with one that names a main scene.
    dir.write("project.json", "{}\n");
    for (const auto& [name, text] : shaders) dir.write("shaders/" + name + ".frag.hlsl", text);
  }
  std::string root() const { return dir.path().string(); }
  // Where the build puts its modules: shaders/good.frag.hlsl ends up as
  // generated/shaders/spirv/good.frag.spv.
  fs::path spirv(const std::string& file) const { return dir.path() / "generated/shaders/spirv" / file; }
};

// Runs the subcommand to its end and returns its output and exit status. The signal test can't use
// this, as it has to act while the build is still running.
testkit::ProcessResult build(const std::vector<std::string>& extra, testkit::ProcessOptions options = {}) {
  std::vector<std::string> args = {"shaders", "build"};
  args.insert(args.end(), extra.begin(), extra.end());
  return cli::run(args, std::move(options));
}

// The compilers running now whose command line names `needle`.
std::vector<int> compilers_naming(const std::string& needle) {
  std::vector<int> out;
  // One pass over /proc is a snapshot: processes may start or end during it, so callers poll. Each
  // numeric folder is a process.
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Skips entries such as "self" or "meminfo". It also makes the std::stoi below fit to call, as
    // only digits are left.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmd = text_of(e.path() / "cmdline");
    std::string stat = text_of(e.path() / "stat");
    const size_t paren = stat.rfind(')');
    // The state letter follows the parenthesised program name, as in "123 (glslc) R 1": the last
    // ')' is at 10 and the state at 12. Searching from the end copes with names that hold a ')'
    // themselves. An empty text means the process has gone, and 'Z' is one that has ended but is
    // not yet reaped, so neither counts as running.
    if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z') continue;
    // The kernel separates the arguments with NUL bytes; as spaces they make one readable command
    // line.
    for (char& c : cmd) c = c == '\0' ? ' ' : c;
    // Both words are needed. The build's own command line names the project folder too, and a
    // glslc started by something else would not name it.
    if (cmd.find("glslc") != std::string::npos && cmd.find(needle) != std::string::npos) out.push_back(std::stoi(name));
  }
  return out;
}

// Includes itself; the guard-like lines at the end keep the engine's own
// loop scan from naming it, so the compiler runs into the loop and only its
// bounds end it.
const char* const kLoopPastTheScan =
    "#include \"past_scan.frag.hlsl\"\n#include \"tavric_surface3d.hlsli\"\n"
    "void surface(SurfaceInput i, inout Surface s) {}\n#ifndef LOOKS_LIKE_A_GUARD\n#endif\n";

// Three sources take the three ways through a build: one compiles, one is refused by the scan for
// include loops before any compile, and one gets past that scan and is ended by the compiler's
// bounds. One build of them all also shows that the failures don't stop the good shader.
TEST(ShadersBuild, IncludeLoopFailsInSecondsAsABuildFailure) {
  if (!have_glslc()) GTEST_SKIP() << "glslc is not installed";
  const std::string good = text_of(kGoodShader);
  ShaderProject project({{"good", good},
                         {"self", "#include \"self.frag.hlsl\"\n#include \"tavric_surface3d.hlsli\"\n"
                                  "void surface(SurfaceInput i, inout Surface s) {}\n"},
                         {"past_scan", kLoopPastTheScan}});
  // The steady clock can't jump when the system time is set, which could otherwise break the time
  // limit below.
  const auto start = std::chrono::steady_clock::now();
  const auto r = build({"--project", project.root()});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // one bounded compile (the others of that source are not started) and the scan's refusal
  EXPECT_LT(seconds, 30.0);
  const auto failed = cli::lines_with(r.err_lines(), "shaders.build.failed");
  // An assertion that ends the test, because the lines below index both entries. The order counts
  // too: the compile failure comes first, then the scan's refusal.
  ASSERT_EQ(failed.size(), 2u) << r.err;
  EXPECT_NE(failed[0]["file"].get<std::string>().find("past_scan.frag.hlsl"), std::string::npos);
  // The memory bound has to be named in the message, which tells this failure from an ordinary
  // compile error.
  EXPECT_NE(failed[0]["message"].get<std::string>().find("at most 512 MB"), std::string::npos) << failed[0];
  EXPECT_NE(failed[1]["message"].get<std::string>().find("includes itself: self.frag.hlsl -> self.frag.hlsl"),
            std::string::npos)
      << failed[1];
  const auto summary = cli::json_lines(r.out_lines());
  // Standard output carries the summary as its only JSON line; the failures are on standard error.
  ASSERT_EQ(summary.size(), 1u) << r.out;
  // "built" counts modules and "failed" counts sources here: three sources give seven modules and
  // two failures.
  EXPECT_EQ(summary[0]["built"], 7) << r.out;
  EXPECT_EQ(summary[0]["failed"], 2) << r.out;
  EXPECT_TRUE(fs::exists(project.spirv("good.frag.spv")));
  EXPECT_FALSE(fs::exists(project.spirv("self.frag.spv")));
  EXPECT_FALSE(fs::exists(project.spirv("past_scan.frag.spv")));
}

// A project's surface shader with vertex() on a MultiMeshInstance3D: the
// instances draw unmoved and the run says so once; on a MeshInstance3D the
// hook moves the mesh and nothing is said.
TEST(ShadersBuild, AVertexHookOnAMultimeshIsSaidOnceAndOnAMeshNotAtAll) {
  if (!have_glslc()) GTEST_SKIP() << "glslc is not installed";
  ShaderProject project({{"tint_lift", text_of(kGoodShader)}});
  project.dir.write("project.json",
                    R"({"main_scene": "scenes/multimesh.json", "rendering": {"shading_model": "pbr"},
                        "display": {"window": {"size": {"viewport_width": 96, "viewport_height": 64}}}})");
  // Ready sets the counter to 0 and Process adds one per frame, so the run ends in its fourth.
  // Several frames are needed: a message repeated on every draw would then show up more than once.
  project.dir.write("scripts/quit.luau",
                    "--@layer nodes\nlocal M = {}\nM.class = \"Quit\"\nfunction M.Ready(self) self.frames = 0 end\n"
                    "function M.Process(self, dt)\n\tself.frames += 1\n\tif self.frames == 4 then Engine.quit() end\nend\n"
                    "return M\n");
  // Left open on purpose: the text ends after a comma inside "nodes", and each scene appends its
  // last node and the closing brackets. Both scenes thus differ only in the node that draws the
  // shader.
  const std::string head =
      R"({"nodes": [{"type": "Camera3D", "name": "Cam", "position": [0, 1, 5], "current": true},
                    {"type": "DirectionalLight3D", "name": "Sun", "rotation": [-45, 30, 0]},
                    {"type": "Node", "name": "Quit", "script": "scripts/quit.luau"},)";
  // The project's shader is named by "project/" and its file name without .hlsl, so this is
  // shaders/tint_lift.frag.hlsl.
  const std::string material = R"("material": {"shader": "project/tint_lift.frag", "shader_params": [[1, 0.5, 0.25, 1]]})";
  project.dir.write("scenes/multimesh.json",
                    head + R"({"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": {"primitive": "box"}, )" +
                        material + R"(, "instances": [{"position": [-1, 0, 0]}, {"position": [1, 0, 0]}]}]})");
  project.dir.write("scenes/mesh.json",
                    head + R"({"type": "MeshInstance3D", "name": "Rock", "mesh": {"primitive": "box"}, )" + material +
                        "}]}");
  // The modules have to be on disk before the engine runs below, which draw with them.
  const auto built = build({"--project", project.root()});
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  // Without a vertex module the silence expected of the mesh scene would prove nothing.
  ASSERT_TRUE(fs::exists(project.spirv("tint_lift.vertex.vert.spv")));
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  // No --scene here, so main_scene from project.json is loaded, the multimesh one. The second run
  // names the mesh scene instead.
  const auto multimesh = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(multimesh.exit_code, 0) << multimesh.err;
  const auto said = cli::lines_with(multimesh.err_lines(), "render3d.surface_shader.vertex_unsupported");
  ASSERT_EQ(said.size(), 1u) << multimesh.err;
  EXPECT_EQ(said[0].value("shader", ""), "project/tint_lift.frag");
  EXPECT_EQ(said[0].value("draw", ""), "instanced");
  EXPECT_NE(said[0].value("message", "").find("this instanced mesh draws unmoved"), std::string::npos) << said[0];
  const auto mesh = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/mesh.json"}, options);
  EXPECT_EQ(mesh.exit_code, 0) << mesh.err;
  EXPECT_TRUE(cli::lines_with(mesh.err_lines(), "render3d.surface_shader.vertex_unsupported").empty()) << mesh.err;
}

// Each signal gets a project of its own, whose folder name then picks out the compilers of that
// build alone.
TEST(ShadersBuild, SignalDuringABuildLeavesNoCompiler) {
  if (!have_glslc()) GTEST_SKIP() << "glslc is not installed";
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // Naming the vector type leaves the nested braces a single reading, a list of one pair.
    ShaderProject project(std::vector<std::pair<std::string, std::string>>{{"past_scan", kLoopPastTheScan}});
    const std::string program = testkit::tavric_executable();
    // argv holds pointers into these strings, so the vector must be complete before they are taken
    // and must not change until the spawn has returned. The list has to end with a null pointer.
    std::vector<std::string> args = {program, "shaders", "build", "--project", project.root()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output is dropped, as this test judges the build by how it ends and by which processes
    // remain.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 is success. It is used directly because
    // the test needs the process id to send the signal to.
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::vector<int> running;
    // Polls for up to 20 seconds (800 times 25 ms) until a compiler of this project shows up; a
    // signal sent earlier would not test what happens to one.
    for (int i = 0; i < 800 && running.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      running = compilers_naming(project.root());
    }
    ASSERT_FALSE(running.empty()) << "the compiler never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // mid-compile, growing
    ::kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The build has to die of the signal itself. An ordinary exit, even with a status such as 143,
    // would fail here, since a calling shell could not tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    // The compiler may take a moment to go after the build has been reaped, so it gets up to 2
    // seconds (100 times 20 ms).
    for (int i = 0; i < 100 && !running.empty(); ++i) {
      running = compilers_naming(project.root());
      if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The streamed text is evaluated only when the check fails, and then the list has an entry, so
    // running[0] exists.
    EXPECT_TRUE(running.empty()) << "glslc " << running[0] << " outlived the build";
    // Runs only over what the check above complained about, so that a failed test doesn't leave a
    // compiler growing on the machine.
    for (const int left : running) ::kill(left, SIGKILL);
  }
}

// One way to make a build fail, with the code and a part of the message expected on standard
// error. All cases share the exit status and the rule that earlier modules stay.
struct RefusedCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
  // must be unique in the list.
  const char* name;
  std::vector<std::pair<std::string, std::string>> shaders;
  std::vector<std::string> args;  // after --project <root>; "@missing" replaces the project
  const char* code;
  const char* message_part;
};

class ShadersBuildRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ShadersBuildRefuses, WithExit1AndKeepsEarlierModules) {
  const RefusedCase& c = GetParam();
  ShaderProject project(c.shaders);
  // a module of an earlier build, which a failed one must not lose
  const std::string earlier = "earlier module";
  // Plain text, not SPIR-V, so any rewrite of the file by the failing build would show in the
  // comparison at the end.
  project.dir.write("generated/shaders/spirv/good.frag.spv", earlier);
  std::vector<std::string> args = {"--project", project.root()};
  for (const std::string& a : c.args) {
    if (a == "@missing") {
      // args starts as {"--project", root}, so index 1 is the project path.
      args[1] = (project.dir.path() / "no-such-folder").string();
    } else if (a == "@fake") {
      // exits 0 and writes text where the module goes
      const fs::path fake = project.dir.path() / "fake_glslc";
      // The script walks through its arguments and, on meeting -o, writes to the one after it:
      // with "-o a.spv" the file a.spv gets the text "not-spirv".
      project.dir.write("fake_glslc",
                        "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && echo not-spirv > \"$2\"; shift; done\n");
      // It has to be executable, or the build would fail on starting it instead of on checking its
      // output.
      fs::permissions(fake, fs::perms::owner_all);
      args.push_back(fake.string());
    } else {
      args.push_back(a);
    }
  }
  const auto r = build(args);
  EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
  const auto lines = cli::lines_with(r.err_lines(), c.code);
  ASSERT_FALSE(lines.empty()) << r.err;
  EXPECT_NE(lines[0]["message"].get<std::string>().find(c.message_part), std::string::npos) << lines[0];
  // Every refusal must also tell the author what to do about it.
  EXPECT_FALSE(lines[0]["fix"].get<std::string>().empty());
  EXPECT_EQ(text_of(project.spirv("good.frag.spv")), earlier);
}

// The last two cases both exit 0: /bin/true leaves no file and the fake leaves a wrong one, so the
// exit status alone must not pass for success. A source of only whitespace counts as empty, like
// one of no bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadersBuildRefuses,
    ::testing::Values(RefusedCase{"no_project", {}, {"@missing"}, "shaders.build.usage", "is not a project folder"},
                      RefusedCase{"empty_source", {{"good", ""}}, {}, "shaders.build.failed", "is empty"},
                      RefusedCase{"blank_source", {{"good", " \n\t\n"}}, {}, "shaders.build.failed", "is empty"},
                      RefusedCase{"compiler_writes_nothing",
                                  {{"good", "void surface(SurfaceInput i, inout Surface s) {}\n"}},
                                  {"--glslc", "/bin/true"},
                                  "shaders.build.failed",
                                  "exited 0 but wrote no output"},
                      RefusedCase{"compiler_writes_no_spirv",
                                  {{"good", "void surface(SurfaceInput i, inout Surface s) {}\n"}},
                                  {"--glslc", "@fake"},
                                  "shaders.build.failed",
                                  "wrote no SPIR-V module"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
