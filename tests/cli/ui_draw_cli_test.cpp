// A UI document on screen as a player sees it: build/tavric runs a fixture
// project in a window on the test X server; its HUD card (a red box with a
// blue border and a line of white text) shows where the document puts it,
// and a WorldUI plate (green) stays over a moving yellow square. The window
// is read back through libX11, loaded at run time so the suite needs no X
// development files.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_helpers.h"

extern char** environ;

namespace {

int ignore_x_error(void*, void*) { return 0; }

// The window's pixels as 0xRRGGBB values, row by row.
struct Grab {
  unsigned width = 0, height = 0;
  std::vector<unsigned long> pixels;

  unsigned long at(unsigned x, unsigned y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int r(unsigned x, unsigned y) const { return static_cast<int>((at(x, y) >> 16) & 0xFF); }
  int g(unsigned x, unsigned y) const { return static_cast<int>((at(x, y) >> 8) & 0xFF); }
  int b(unsigned x, unsigned y) const { return static_cast<int>(at(x, y) & 0xFF); }
  bool is(unsigned x, unsigned y, int rr, int gg, int bb, int tolerance = 24) const {
    return std::abs(r(x, y) - rr) <= tolerance && std::abs(g(x, y) - gg) <= tolerance &&
           std::abs(b(x, y) - bb) <= tolerance;
  }
  // The mean x of the pixels of row y close to a colour; -1 when none.
  double mean_x_of(unsigned y, int rr, int gg, int bb) const {
    double sum = 0;
    int n = 0;
    for (unsigned x = 0; x < width; ++x) {
      if (is(x, y, rr, gg, bb)) {
        sum += x;
        ++n;
      }
    }
    return n > 0 ? sum / n : -1;
  }
};

// The top-level window of a process on DISPLAY, redirected off screen
// (Composite) while the reader lives so other windows cannot cover it.
class WindowReader {
 public:
  explicit WindowReader(pid_t pid) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW);
    void* xcomposite = dlopen("libXcomposite.so.1", RTLD_NOW);
    if (x11_ == nullptr || xcomposite == nullptr) return;
    using OpenDisplay = void* (*)(const char*);
    using Redirect = void (*)(void*, unsigned long, int);
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
    auto redirect = reinterpret_cast<Redirect>(dlsym(xcomposite, "XCompositeRedirectWindow"));
    auto set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(x11_, "XSetErrorHandler"));
    sync_ = reinterpret_cast<Sync>(dlsym(x11_, "XSync"));
    close_display_ = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"));
    get_geometry_ = reinterpret_cast<GetGeometry>(dlsym(x11_, "XGetGeometry"));
    get_image_ = reinterpret_cast<GetImage>(dlsym(x11_, "XGetImage"));
    get_pixel_ = reinterpret_cast<GetPixel>(dlsym(x11_, "XGetPixel"));
    destroy_image_ = reinterpret_cast<DestroyImage>(dlsym(x11_, "XDestroyImage"));
    if (!open_display || !redirect || !sync_ || !set_error_handler || !close_display_ || !get_geometry_ ||
        !get_image_ || !get_pixel_ || !destroy_image_) {
      return;
    }
    set_error_handler(ignore_x_error);
    display_ = open_display(nullptr);
    if (display_ == nullptr) return;
    window_ = window_of(pid);
    if (window_ != 0) redirect(display_, window_, 0);  // CompositeRedirectAutomatic
    sync_(display_, 0);
  }
  ~WindowReader() {
    if (display_ != nullptr) close_display_(display_);
  }
  WindowReader(const WindowReader&) = delete;
  WindowReader& operator=(const WindowReader&) = delete;

  bool usable() const { return display_ != nullptr && window_ != 0; }

  Grab grab() const {
    Grab out;
    if (!usable()) return out;
    unsigned long root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (get_geometry_(display_, window_, &root, &x, &y, &w, &h, &border, &depth) == 0 || w == 0 || h == 0) return out;
    void* image = get_image_(display_, window_, 0, 0, w, h, ~0UL, 2);  // ZPixmap
    if (image == nullptr) return out;
    out.width = w;
    out.height = h;
    out.pixels.reserve(static_cast<size_t>(w) * h);
    for (unsigned int row = 0; row < h; ++row)
      for (unsigned int col = 0; col < w; ++col) out.pixels.push_back(get_pixel_(image, static_cast<int>(col), static_cast<int>(row)));
    destroy_image_(image);
    return out;
  }

 private:
  using Sync = int (*)(void*, int);
  using CloseDisplay = int (*)(void*);
  using GetGeometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*,
                              unsigned int*, unsigned int*);
  using GetImage = void* (*)(void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
  using GetPixel = unsigned long (*)(void*, int, int);
  using DestroyImage = int (*)(void*);

  // The top-level window whose _NET_WM_PID is `pid`; 0 when none.
  unsigned long window_of(pid_t pid) const {
    using DefaultRoot = unsigned long (*)(void*);
    using QueryTree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto default_root = reinterpret_cast<DefaultRoot>(dlsym(x11_, "XDefaultRootWindow"));
    auto query_tree = reinterpret_cast<QueryTree>(dlsym(x11_, "XQueryTree"));
    auto intern_atom = reinterpret_cast<InternAtom>(dlsym(x11_, "XInternAtom"));
    auto get_property = reinterpret_cast<GetProperty>(dlsym(x11_, "XGetWindowProperty"));
    auto x_free = reinterpret_cast<Free>(dlsym(x11_, "XFree"));
    if (!default_root || !query_tree || !intern_atom || !get_property || !x_free) return 0;
    const unsigned long pid_atom = intern_atom(display_, "_NET_WM_PID", 0);
    unsigned long found = 0, root_back = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned int count = 0;
    if (pid_atom == 0 || query_tree(display_, default_root(display_), &root_back, &parent, &children, &count) == 0)
      return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      unsigned long type = 0, items = 0, after = 0;
      int format = 0;
      unsigned char* data = nullptr;
      if (get_property(display_, children[i], pid_atom, 0, 1, 0, /*XA_CARDINAL*/ 6, &type, &format, &items, &after,
                       &data) == 0 &&
          data != nullptr) {
        if (format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid) found = children[i];
        x_free(data);
      }
    }
    if (children != nullptr) x_free(children);
    return found;
  }

  void* x11_ = nullptr;
  void* display_ = nullptr;
  unsigned long window_ = 0;
  Sync sync_ = nullptr;
  CloseDisplay close_display_ = nullptr;
  GetGeometry get_geometry_ = nullptr;
  GetImage get_image_ = nullptr;
  GetPixel get_pixel_ = nullptr;
  DestroyImage destroy_image_ = nullptr;
};

struct LiveRun {
  int exit_code = -1;
  bool saw_line = false;
  std::string err;
};

// Runs build/tavric with `args`; once stderr holds `wait_for`, `then` runs
// with the process id, and the run is ended with SIGTERM. Killed at a 60 s
// deadline so a stalled run cannot hang the suite.
LiveRun run_until(const std::vector<std::string>& args, const std::string& wait_for,
                  const std::function<void(pid_t)>& then) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const char* name : {"TAVRIC_PROJECT", "TAVRIC_SAVE_DIR", "TAVRIC_RENDER_HDR", "TAVRIC_RENDER_HDR_OUTPUT"})
    env.erase(name);
  env["TAVRIC_NO_BOOT_DIALOG"] = "1";
  testkit::TempDir dir;
  env["TAVRIC_SAVE_DIR"] = dir.path().string();
  if (env.count("XDG_RUNTIME_DIR") == 0) env["XDG_RUNTIME_DIR"] = dir.path().string();
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);

  LiveRun run;
  const std::string program = testkit::tavric_executable();
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
    }
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool killed = false, terminated = false;
  pollfd fd{err_pipe[0], POLLIN, 0};
  for (;;) {
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (poll(&fd, 1, 100) < 0) break;
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[4096];
      const ssize_t n = read(fd.fd, buf, sizeof buf);
      if (n <= 0) break;
      run.err.append(buf, static_cast<size_t>(n));
    }
    if (!terminated && run.err.find(wait_for) != std::string::npos) {
      run.saw_line = true;
      if (then) then(pid);
      kill(pid, SIGTERM);
      terminated = true;
    }
  }
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST(UiDrawCli, TheHudCardAndAWorldPlateShowInTheWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  Grab first, second;
  const LiveRun r = run_until({"--project", cli::fixture("ui_draw")}, "ui_draw: frame 30", [&](pid_t pid) {
    WindowReader reader(pid);
    if (!reader.usable()) return;
    // Until a frame is presented into the redirected window, a part another
    // window covered may be stale; a loaded machine can take a while to draw
    // one. A frame has come once the window is its size and the card's
    // middle is drawn (checked again, with the rest, below).
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      first = reader.grab();
      if (first.width == 320 && first.height == 180 && first.is(80, 64, 255, 0, 0)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    second = reader.grab();
  });
  ASSERT_TRUE(r.saw_line) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("UI clip nesting"), std::string::npos) << r.err;
  if (first.pixels.empty() || second.pixels.empty())
    GTEST_SKIP() << "the window could not be read back (no Composite or window)";
  ASSERT_EQ(first.width, 320u);
  ASSERT_EQ(first.height, 180u);

  // The card: 120 x 50 at (20, 20), a 2-pixel blue border, red inside, and
  // outside it the cleared (dark) screen.
  EXPECT_TRUE(first.is(80, 64, 255, 0, 0)) << std::hex << first.at(80, 64);
  EXPECT_TRUE(first.is(135, 40, 255, 0, 0)) << std::hex << first.at(135, 40);
  EXPECT_TRUE(first.is(21, 45, 0, 0, 255)) << std::hex << first.at(21, 45);
  EXPECT_TRUE(first.is(138, 45, 0, 0, 255)) << std::hex << first.at(138, 45);
  EXPECT_FALSE(first.is(150, 45, 255, 0, 0)) << std::hex << first.at(150, 45);
  EXPECT_FALSE(first.is(80, 75, 255, 0, 0)) << std::hex << first.at(80, 75);
  // The text: white glyph pixels in its line box (30..130 x 30..54), none
  // below it.
  int text = 0, below = 0;
  for (unsigned y = 30; y < 54; ++y)
    for (unsigned x = 30; x < 130; ++x) text += first.is(x, y, 255, 255, 255, 40);
  for (unsigned y = 58; y < 66; ++y)
    for (unsigned x = 30; x < 130; ++x) below += first.is(x, y, 255, 255, 255, 40);
  EXPECT_GT(text, 40);
  EXPECT_EQ(below, 0);

  // The gradient bar runs from red to blue; the veil is white at half
  // opacity over the cleared screen.
  EXPECT_GT(first.r(22, 95), 220) << std::hex << first.at(22, 95);
  EXPECT_LT(first.b(22, 95), 40) << std::hex << first.at(22, 95);
  EXPECT_GT(first.b(137, 95), 220) << std::hex << first.at(137, 95);
  EXPECT_LT(first.r(137, 95), 40) << std::hex << first.at(137, 95);
  EXPECT_GT(first.r(80, 95), 60) << std::hex << first.at(80, 95);
  EXPECT_GT(first.b(80, 95), 60) << std::hex << first.at(80, 95);
  const int veil = first.g(30, 120), clear = first.g(60, 120);
  EXPECT_GT(veil, clear + 60) << std::hex << first.at(30, 120) << " over " << first.at(60, 120);
  EXPECT_LT(veil, 235) << std::hex << first.at(30, 120);

  // The plate (rows 94..108) is centred over the square (rows 112..128) in
  // both pictures, and both moved right between them.
  for (const Grab* g : {&first, &second}) {
    const double plate = g->mean_x_of(100, 0, 255, 0);
    const double square = g->mean_x_of(120, 255, 255, 0);
    ASSERT_GE(plate, 0);
    ASSERT_GE(square, 0);
    EXPECT_NEAR(plate, square, 1.5);
  }
  EXPECT_GT(second.mean_x_of(100, 0, 255, 0), first.mean_x_of(100, 0, 255, 0) + 5);
}

}  // namespace

namespace {

// A HUD built from components: the status panel's script prints its props;
// a scene script spawns a card, keeps a list of three chips (the second
// update spawns nothing), rewrites the panel's text, marks it hot (green)
// and colours the card yellow through a custom property.
TEST(UiDrawCli, ComponentsAndScriptChangesShowInTheWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  Grab grab;
  const auto read_window = [&](pid_t pid) {
    WindowReader reader(pid);
    if (!reader.usable()) return;
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      grab = reader.grab();
      if (grab.width == 320 && grab.height == 180 && grab.is(230, 30, 255, 255, 0)) break;
    }
  };
  const LiveRun r = run_until({"--project", cli::fixture("ui_components_game")}, "components: frame 30", read_window);
  ASSERT_TRUE(r.saw_line) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("[luau] status-panel props\tHP\t7\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[luau] components: text\tHP 9\ttrue\n"), std::string::npos) << r.err;
  size_t chips = 0;
  for (size_t at = r.err.find("[luau] list-chip ready"); at != std::string::npos;
       at = r.err.find("[luau] list-chip ready", at + 1))
    ++chips;
  EXPECT_EQ(chips, 3u) << r.err;
  if (grab.pixels.empty()) GTEST_SKIP() << "the window could not be read back (no Composite or window)";
  ASSERT_EQ(grab.width, 320u);
  ASSERT_EQ(grab.height, 180u);
  // The panel turned green; the spawned card is yellow; three blue chips.
  EXPECT_TRUE(grab.is(100, 35, 0, 255, 0)) << std::hex << grab.at(100, 35);
  EXPECT_TRUE(grab.is(230, 30, 255, 255, 0)) << std::hex << grab.at(230, 30);
  for (unsigned x : {20u, 44u, 68u}) EXPECT_TRUE(grab.is(x, 70, 0, 0, 255)) << x << " " << std::hex << grab.at(x, 70);
  EXPECT_FALSE(grab.is(92, 70, 0, 0, 255)) << std::hex << grab.at(92, 70);
}

}  // namespace
