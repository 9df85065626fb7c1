#pragma once
// The window of a running build/tavric on the test X server, as a player
// meets it: read back (the window redirected off screen through Composite,
// so other tests' windows that overlap it change nothing) and driven with
// XTest pointer moves, clicks and key presses. libX11, libXcomposite and
// libXtst are loaded at run time, so the suite needs no X development files;
// anything missing makes the object unusable and the test skips.
#include <dlfcn.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace x11_test {

// A window's pixels as 0xRRGGBB values, row by row.
struct Grab {
  unsigned width = 0, height = 0;
  std::vector<unsigned long> pixels;

  bool empty() const { return pixels.empty(); }
  unsigned long at(unsigned x, unsigned y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int r(unsigned x, unsigned y) const { return static_cast<int>((at(x, y) >> 16) & 0xFF); }
  int g(unsigned x, unsigned y) const { return static_cast<int>((at(x, y) >> 8) & 0xFF); }
  int b(unsigned x, unsigned y) const { return static_cast<int>(at(x, y) & 0xFF); }
  bool is(unsigned x, unsigned y, int rr, int gg, int bb, int tolerance = 24) const {
    return std::abs(r(x, y) - rr) <= tolerance && std::abs(g(x, y) - gg) <= tolerance &&
           std::abs(b(x, y) - bb) <= tolerance;
  }
  // How many pixels of [x0, x1) x [y0, y1) (clipped to the picture) `pred` holds for.
  template <typename Pred>
  int count(unsigned x0, unsigned y0, unsigned x1, unsigned y1, Pred pred) const {
    int n = 0;
    for (unsigned y = y0; y < y1 && y < height; ++y)
      for (unsigned x = x0; x < x1 && x < width; ++x) n += pred(r(x, y), g(x, y), b(x, y)) ? 1 : 0;
    return n;
  }
};

// The smallest rectangle holding every pixel `pred` holds for, within the
// region [x0, x1) x [y0, y1) (the whole grab by default); empty when none.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int count = 0;
  bool empty() const { return count == 0; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  double centre_x() const { return (x0 + x1) / 2.0; }
  double centre_y() const { return (y0 + y1) / 2.0; }
};

template <typename Pred>
Box bounds_of(const Grab& g, Pred pred, int x0 = 0, int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30) {
  Box box;
  const unsigned ys = static_cast<unsigned>(std::max(y0, 0)), ye = std::min(g.height, static_cast<unsigned>(std::max(y1, 0)));
  const unsigned xs = static_cast<unsigned>(std::max(x0, 0)), xe = std::min(g.width, static_cast<unsigned>(std::max(x1, 0)));
  for (unsigned y = ys; y < ye; ++y)
    for (unsigned x = xs; x < xe; ++x) {
      if (!pred(g.r(x, y), g.g(x, y), g.b(x, y))) continue;
      if (box.count++ == 0) {
        box.x0 = box.x1 = static_cast<int>(x);
        box.y0 = box.y1 = static_cast<int>(y);
      }
      box.x0 = std::min(box.x0, static_cast<int>(x));
      box.x1 = std::max(box.x1, static_cast<int>(x));
      box.y0 = std::min(box.y0, static_cast<int>(y));
      box.y1 = std::max(box.y1, static_cast<int>(y));
    }
  return box;
}

inline int ignore_x_error(void*, void*) { return 0; }

// One connection to the server of DISPLAY and the top-level window of one
// process on it.
class Window {
 public:
  explicit Window(pid_t pid) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW);
    void* xcomposite = dlopen("libXcomposite.so.1", RTLD_NOW);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (x11_ == nullptr || xcomposite == nullptr) return;
    using OpenDisplay = void* (*)(const char*);
    using Redirect = void (*)(void*, unsigned long, int);
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
    auto redirect = reinterpret_cast<Redirect>(dlsym(xcomposite, "XCompositeRedirectWindow"));
    auto set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(x11_, "XSetErrorHandler"));
    sym(sync_, "XSync");
    sym(close_display_, "XCloseDisplay");
    sym(get_geometry_, "XGetGeometry");
    sym(get_image_, "XGetImage");
    sym(get_pixel_, "XGetPixel");
    sym(destroy_image_, "XDestroyImage");
    sym(raise_, "XRaiseWindow");
    sym(set_focus_, "XSetInputFocus");
    sym(translate_, "XTranslateCoordinates");
    sym(to_keysym_, "XStringToKeysym");
    sym(to_keycode_, "XKeysymToKeycode");
    sym(get_focus_, "XGetInputFocus");
    if (xtst != nullptr) {
      fake_key_ = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
      fake_button_ = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
      fake_motion_ = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
    }
    if (!open_display || !redirect || !set_error_handler || !sync_ || !close_display_ || !get_geometry_ ||
        !get_image_ || !get_pixel_ || !destroy_image_) {
      return;
    }
    // Xlib's default handler ends the process on any protocol error (a window
    // that is not viewable yet refuses the focus): the test decides instead.
    set_error_handler(ignore_x_error);
    display_ = open_display(nullptr);
    if (display_ == nullptr) return;
    window_ = window_of(pid);
    if (window_ != 0) redirect(display_, window_, 0);  // CompositeRedirectAutomatic
    sync_(display_, 0);
  }
  ~Window() {
    if (display_ != nullptr) close_display_(display_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool usable() const { return display_ != nullptr && window_ != 0; }
  bool can_send() const {
    return usable() && fake_key_ && fake_button_ && fake_motion_ && raise_ && set_focus_ && translate_ &&
           to_keysym_ && to_keycode_;
  }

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
      for (unsigned int col = 0; col < w; ++col)
        out.pixels.push_back(get_pixel_(image, static_cast<int>(col), static_cast<int>(row)));
    destroy_image_(image);
    return out;
  }

  // Grabs every `every` until `ready` holds for a picture (at most `tries`
  // times); the last picture either way. Until a frame is presented into the
  // redirected window, it may be blank or stale where another window covered
  // it, and a loaded machine can take a while to draw one.
  template <typename Pred>
  Grab grab_when(Pred ready, int tries = 15, std::chrono::milliseconds every = std::chrono::milliseconds(300)) const {
    Grab g;
    for (int i = 0; i < tries; ++i) {
      std::this_thread::sleep_for(every);
      g = grab();
      if (!g.empty() && ready(g)) break;
    }
    return g;
  }

  // Raises the window and gives it the keyboard, so what follows lands there.
  void take_focus() {
    raise_(display_, window_);
    set_focus_(display_, window_, /*RevertToParent*/ 2, /*CurrentTime*/ 0);
    sync_(display_, 0);
  }

  // A press and release of `button` at (x, y) in window pixels.
  bool click(int x, int y, unsigned button = 1) {
    if (!can_send()) return false;
    take_focus();
    int sx = 0, sy = 0;
    unsigned long child = 0;
    translate_(display_, window_, root_window(), x, y, &sx, &sy, &child);
    bool ok = fake_motion_(display_, -1, sx, sy, 0) != 0;
    // Apart by a few frames, as a player's click is.
    ok = ok && fake_button_(display_, button, 1, 50) != 0 && fake_button_(display_, button, 0, 80) != 0;
    sync_(display_, 0);
    return ok;
  }

  // Presses and releases the key of each keysym name in turn ("a", "space",
  // "BackSpace", "Return"); "shift+" and "ctrl+" before a name hold that
  // modifier, and an upper-case letter holds Shift.
  bool type(const std::vector<std::string>& keys) {
    if (!can_send()) return false;
    take_focus();
    bool ok = true;
    for (std::string key : keys) {
      std::vector<unsigned char> held;
      for (const auto& [prefix, keysym] : {std::pair<std::string, const char*>{"shift+", "Shift_L"},
                                           std::pair<std::string, const char*>{"ctrl+", "Control_L"}}) {
        if (key.rfind(prefix, 0) == 0) {
          key.erase(0, prefix.size());
          held.push_back(to_keycode_(display_, to_keysym_(keysym)));
        }
      }
      if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') held.push_back(to_keycode_(display_, to_keysym_("Shift_L")));
      const unsigned char code = to_keycode_(display_, to_keysym_(key.c_str()));
      if (code == 0) return false;
      for (unsigned char m : held) ok = ok && m != 0 && fake_key_(display_, m, 1, 0) != 0;
      ok = ok && fake_key_(display_, code, 1, 30) != 0 && fake_key_(display_, code, 0, 30) != 0;
      for (unsigned char m : held) ok = ok && fake_key_(display_, m, 0, 0) != 0;
      sync_(display_, 0);
    }
    return ok;
  }

  // Presses and releases one key (a keysym name) as a player would: the
  // release comes a few frames later, so a game that samples "just pressed"
  // once per frame sees it. Both waits are the test's own: a release the
  // server was asked to delay can be dropped when the connection closes
  // first, and the game would then see the key held.
  bool press_key(const char* key) {
    if (!can_send() || !get_focus_) return false;
    unsigned long current = 0;
    int revert = 0;
    get_focus_(display_, &current, &revert);
    if (current != window_) {
      take_focus();
      // SDL reads the whole keyboard's state when its window gains the
      // focus: a key already down by then counts as held, and its press as
      // a repeat. Let a slow frame take the focus first.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    const unsigned char code = to_keycode_(display_, to_keysym_(key));
    bool ok = code != 0 && fake_key_(display_, code, 1, 0) != 0;
    sync_(display_, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ok = ok && fake_key_(display_, code, 0, 0) != 0;
    sync_(display_, 0);
    return ok;
  }

 private:
  using Sync = int (*)(void*, int);
  using CloseDisplay = int (*)(void*);
  using GetGeometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*,
                              unsigned int*, unsigned int*);
  using GetImage = void* (*)(void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
  using GetPixel = unsigned long (*)(void*, int, int);
  using DestroyImage = int (*)(void*);
  using Raise = int (*)(void*, unsigned long);
  using SetFocus = int (*)(void*, unsigned long, int, unsigned long);
  using Translate = int (*)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
  using StringToKeysym = unsigned long (*)(const char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using GetFocus = int (*)(void*, unsigned long*, int*);
  using FakeKey = int (*)(void*, unsigned int, int, unsigned long);
  using FakeButton = int (*)(void*, unsigned int, int, unsigned long);
  using FakeMotion = int (*)(void*, int, int, int, unsigned long);

  template <typename F>
  void sym(F& out, const char* name) {
    out = reinterpret_cast<F>(dlsym(x11_, name));
  }

  unsigned long root_window() const {
    using DefaultRoot = unsigned long (*)(void*);
    auto default_root = reinterpret_cast<DefaultRoot>(dlsym(x11_, "XDefaultRootWindow"));
    return default_root ? default_root(display_) : 0;
  }

  // The top-level window whose _NET_WM_PID is `pid` (other suites' windows
  // share the test server); 0 when none.
  unsigned long window_of(pid_t pid) const {
    using QueryTree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto query_tree = reinterpret_cast<QueryTree>(dlsym(x11_, "XQueryTree"));
    auto intern_atom = reinterpret_cast<InternAtom>(dlsym(x11_, "XInternAtom"));
    auto get_property = reinterpret_cast<GetProperty>(dlsym(x11_, "XGetWindowProperty"));
    auto x_free = reinterpret_cast<Free>(dlsym(x11_, "XFree"));
    if (!query_tree || !intern_atom || !get_property || !x_free) return 0;
    const unsigned long pid_atom = intern_atom(display_, "_NET_WM_PID", 0);
    unsigned long found = 0, root_back = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned int count = 0;
    if (pid_atom == 0 || query_tree(display_, root_window(), &root_back, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      unsigned long type = 0, items = 0, after = 0;
      int format = 0;
      unsigned char* data = nullptr;
      if (get_property(display_, children[i], pid_atom, 0, 1, 0, /*XA_CARDINAL*/ 6, &type, &format, &items, &after,
                       &data) == 0 &&
          data != nullptr) {
        // Format-32 properties come back as longs.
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
  Raise raise_ = nullptr;
  SetFocus set_focus_ = nullptr;
  Translate translate_ = nullptr;
  StringToKeysym to_keysym_ = nullptr;
  KeysymToKeycode to_keycode_ = nullptr;
  GetFocus get_focus_ = nullptr;
  FakeKey fake_key_ = nullptr;
  FakeButton fake_button_ = nullptr;
  FakeMotion fake_motion_ = nullptr;
};

// Writes a grab as a binary PPM (for looking at a failing picture).
inline void write_ppm(const Grab& g, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%u %u\n255\n", g.width, g.height);
  for (unsigned long v : g.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

}  // namespace x11_test
