// UI input as a player gives it: build/tavric runs a fixture form in a real
// window on the test X server, and XTest moves the pointer, clicks and types.
// The form's handlers print what reached them, the typed text shows in the
// field in a read-back of the window, and a click whose handler removes the
// whole document leaves the game running.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "cli_helpers.h"
#include "own_x_server.h"
#include "studio_client.h"
#include "x11_window.h"

namespace {

using nlohmann::json;
using studio_test::LiveEngine;
using studio_test::StudioClient;
using x11_test::Grab;

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

bool is_white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool is_blue(int r, int g, int b) { return r < 80 && g > 60 && g < 130 && b > 220; }

// The text field's inside: 200 x 30 at (20, 80) plus its padding.
int white_in_field(const Grab& g) { return g.count(20, 80, 228, 118, is_white); }

// How often `text` occurs in `out`.
size_t occurrences(const std::string& out, const std::string& text) {
  size_t n = 0;
  for (size_t p = out.find(text); p != std::string::npos; p = out.find(text, p + 1)) ++n;
  return n;
}

TEST(UiWindowInputCli, ClicksAndTypingSentWithXTestReachTheForm) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  LiveEngine engine({"--project", cli::fixture("ui_typing")});
  ASSERT_TRUE(engine.wait_for("ui_typing: frame 30", 60)) << engine.output();
  x11_test::Window window(engine.pid());
  if (!window.can_send()) GTEST_SKIP() << "XTest, Composite or the window's _NET_WM_PID is not available";
  const Grab before = window.grab_when([](const Grab& g) {
    return g.width == 320 && g.height == 180 && g.count(30, 30, 110, 50, is_blue) > 1000;
  });
  ASSERT_EQ(before.width, 320u);
  ASSERT_GT(before.count(30, 30, 110, 50, is_blue), 1000) << "the button is not drawn";
  // The empty field shows at most a caret (its blink may be on).
  EXPECT_LT(white_in_field(before), 40);

  // A click on the button runs its handler with canvas coordinates. Another
  // test's window may be raised over this one between our raise and the
  // click, so a click that did not arrive is sent again.
  bool clicked = false;
  for (int i = 0; i < 3 && !clicked; ++i) {
    ASSERT_TRUE(window.click(70, 40));
    clicked = engine.wait_for("ui_typing: go clicked at 70,40", 5);
  }
  ASSERT_TRUE(clicked) << engine.output();

  // A click on the field focuses it; typing fills it, Backspace takes the
  // last character back, Return submits.
  bool focused_and_typed = false;
  for (int i = 0; i < 3 && !focused_and_typed; ++i) {
    ASSERT_TRUE(window.click(120, 95));
    ASSERT_TRUE(window.type({"T", "a", "v", "r", "i", "c", "x"}));
    focused_and_typed = engine.wait_for("ui_typing: name=Tavricx", 5);
    if (!focused_and_typed) {
      // Clear what a half-delivered attempt left, for the next try.
      window.type({"ctrl+a", "BackSpace"});
    }
  }
  ASSERT_TRUE(focused_and_typed) << engine.output();
  ASSERT_TRUE(window.type({"BackSpace", "Return"}));
  ASSERT_TRUE(engine.wait_for("ui_typing: submit=Tavric", 10)) << engine.output();
  std::string out = engine.output();
  EXPECT_NE(out.find("ui_typing: name=T\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ui_typing: name=Tavric\n"), std::string::npos) << out;

  // The typed text is drawn in the field: far more white than a caret
  // ("Tavric" at 16 px is about 140 pixels).
  const Grab typed = window.grab_when([](const Grab& g) { return white_in_field(g) > 100; });
  EXPECT_GT(white_in_field(typed), 100);
  // Nothing white spills below the field.
  EXPECT_EQ(typed.count(20, 120, 228, 148, is_white), 0);

  // The strip's click reaches the body, whose handler removes the document:
  // the game goes on, and the button no longer answers or shows.
  bool removed = false;
  for (int i = 0; i < 3 && !removed; ++i) {
    ASSERT_TRUE(window.click(160, 165));
    removed = engine.wait_for("ui_typing: removing the document", 5);
  }
  ASSERT_TRUE(removed) << engine.output();
  const size_t frames_then = occurrences(engine.output(), "ui_typing: frame ");
  const Grab gone = window.grab_when([](const Grab& g) { return g.count(30, 30, 110, 50, is_blue) == 0; });
  EXPECT_EQ(gone.count(30, 30, 110, 50, is_blue), 0);
  window.click(70, 40);
  ASSERT_TRUE(engine.wait_for("ui_typing: frame " + std::to_string(30 * (frames_then + 2)), 20)) << engine.output();
  out = engine.output();
  EXPECT_EQ(occurrences(out, "ui_typing: go clicked"), 1u) << out;
  kill(engine.pid(), SIGTERM);
  EXPECT_EQ(engine.wait_exit(20), std::optional<int>(0)) << engine.output();
}

// Keys a focused field types with are the field's: Space types a space and
// the game's "jump" action (bound to Space) does not fire; with the focus
// gone, Space jumps.
TEST(UiWindowInputCli, AFocusedFieldKeepsItsKeysFromTheGamesActions) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;
  LiveEngine engine({"--project", cli::fixture("ui_field_keys")});
  ASSERT_TRUE(engine.wait_for("ui_field_keys: frame 30", 60)) << engine.output();
  x11_test::Window window(engine.pid());
  if (!window.can_send()) GTEST_SKIP() << "XTest, Composite or the window's _NET_WM_PID is not available";
  bool focused = false;
  for (int i = 0; i < 3 && !focused; ++i) {
    ASSERT_TRUE(window.click(120, 95));
    focused = engine.wait_for("ui_field_keys: focus", 5);
  }
  ASSERT_TRUE(focused) << engine.output();
  // Space held over a frame, as a player presses it: a game that missed it
  // would be no proof.
  ASSERT_TRUE(window.type({"a"}));
  ASSERT_TRUE(window.press_key("space"));
  ASSERT_TRUE(window.type({"b"}));
  ASSERT_TRUE(engine.wait_for("ui_field_keys: name=a b", 10)) << engine.output();
  const size_t frames_then = occurrences(engine.output(), "ui_field_keys: frame ");
  ASSERT_TRUE(engine.wait_for("ui_field_keys: frame " + std::to_string(30 * (frames_then + 1)), 20))
      << engine.output();
  EXPECT_EQ(occurrences(engine.output(), "ui_field_keys: jump"), 0u) << engine.output();

  // A click beside the field takes the focus away; Space is the game's again.
  bool blurred = false;
  for (int i = 0; i < 3 && !blurred; ++i) {
    ASSERT_TRUE(window.click(160, 160));
    blurred = engine.wait_for("ui_field_keys: blur", 5);
  }
  ASSERT_TRUE(blurred) << engine.output();
  ASSERT_TRUE(window.press_key("space"));
  EXPECT_TRUE(engine.wait_for("ui_field_keys: jump 1", 10)) << engine.output();
  // That Space typed nothing: the field still holds "a b" (a, a space, b).
  EXPECT_EQ(occurrences(engine.output(), "ui_field_keys: name="), 3u) << engine.output();
  kill(engine.pid(), SIGTERM);
  EXPECT_EQ(engine.wait_exit(20), std::optional<int>(0)) << engine.output();
}

// The same removal without a window: clicks sent over the studio link.
TEST(UiWindowInputCli, AHandlerThatRemovesTheDocumentMidClickLeavesTheGameRunning) {
  LiveEngine engine({"--project", cli::fixture("ui_typing"), "--headless", "--studio-link", "7351"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7351))) << engine.output();
  ASSERT_TRUE(client.send({{"type", "hello"}, {"mode", "iosurface"}, {"service", "ui-typing-" + std::to_string(getpid())}}));
  ASSERT_TRUE(engine.wait_for("UI: viewport 320x180")) << engine.output();
  auto click = [&](int x, int y) {
    return client.send_all({{{"type", "input"}, {"kind", "mouse_down"}, {"x", x}, {"y", y}},
                            {{"type", "input"}, {"kind", "mouse_up"}, {"x", x}, {"y", y}}});
  };
  ASSERT_TRUE(click(70, 40));
  ASSERT_TRUE(engine.wait_for("ui_typing: go clicked at 70,40")) << engine.output();
  // The removal, then a click on the button and one more on the strip in
  // the same frame: the document is gone before either is delivered.
  ASSERT_TRUE(client.send_all({{{"type", "input"}, {"kind", "mouse_down"}, {"x", 160}, {"y", 165}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 160}, {"y", 165}}}));
  ASSERT_TRUE(engine.wait_for("ui_typing: removing the document")) << engine.output();
  ASSERT_TRUE(click(70, 40));
  ASSERT_TRUE(click(160, 165));
  const size_t frames_then = occurrences(engine.output(), "ui_typing: frame ");
  ASSERT_TRUE(engine.wait_for("ui_typing: frame " + std::to_string(30 * (frames_then + 2)), 30)) << engine.output();
  const std::string out = engine.output();
  EXPECT_EQ(occurrences(out, "ui_typing: go clicked"), 1u) << out;
  EXPECT_EQ(occurrences(out, "ui_typing: removing the document"), 1u) << out;
  client.disconnect();
  kill(engine.pid(), SIGTERM);
  EXPECT_EQ(engine.wait_exit(20), std::optional<int>(0)) << engine.output();
}

}  // namespace
