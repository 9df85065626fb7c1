// UI input as a game meets it: build/tavric runs a fixture whose document's
// handlers print, and pointer input sent over the studio link reaches them
// through the scene tree's routing.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_helpers.h"
#include "studio_client.h"

namespace {

using nlohmann::json;
using studio_test::LiveEngine;
using studio_test::StudioClient;

TEST(UiInputCli, ClicksRunTheDocumentsHandlersInnermostFirst) {
  LiveEngine engine({"--project", cli::fixture("ui_input"), "--headless", "--studio-link", "7343"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7343))) << engine.output();
  ASSERT_TRUE(engine.wait_for("studio-link: listening on " + engine.socket_path(7343))) << engine.output();
  ASSERT_TRUE(client.send({{"type", "hello"}, {"mode", "iosurface"}, {"service", "ui-input-" + std::to_string(getpid())}}));
  // The first frame lays the document out; input before it hits nothing.
  ASSERT_TRUE(engine.wait_for("UI: viewport 320x180")) << engine.output();
  ASSERT_TRUE(client.send_all({{{"type", "input"}, {"kind", "mouse_down"}, {"x", 10}, {"y", 10}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 10}, {"y", 10}},
                               // Press on play, release on quit: their common ancestor clicks.
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 10}, {"y", 10}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 70}, {"y", 10}},
                               // The faulty handler twice: two error lines, the UI goes on.
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 5}, {"y", 45}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 5}, {"y", 45}},
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 5}, {"y", 45}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 5}, {"y", 45}},
                               // Last: a click on the body alone marks the end.
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 300}, {"y", 170}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 300}, {"y", 170}}}));
  ASSERT_TRUE(engine.wait_for("ui_input: click body on body at 300,170 button 1")) << engine.output();
  client.disconnect();
  const std::string out = engine.output();
  const std::vector<std::string> expected = {
      "[luau] ui_input: pressed play target true",
      "[luau] ui_input: click button on play at 10,10 button 1",
      "[luau] ui_input: click div on panel at 10,10 button 1",
      "[luau] ui_input: click body on body at 10,10 button 1",
      "[luau] ui_input: pressed play target true",
      "[luau] ui_input: click div on panel at 70,10 button 1",
      "[luau] ui_input: click body on body at 70,10 button 1",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << out;
    at = found + line.size();
  }
  size_t errors = 0;
  for (size_t p = out.find("UI handler 'hud.luau:raises' error:"); p != std::string::npos;
       p = out.find("UI handler 'hud.luau:raises' error:", p + 1))
    ++errors;
  EXPECT_EQ(errors, 2u) << out;
  EXPECT_NE(out.find("faulty handler"), std::string::npos) << out;
  // The CSS animation's start reaches its handler with the animation table.
  EXPECT_NE(out.find("[luau] ui_input: animationstart pulse iter 0"), std::string::npos) << out;
  EXPECT_NE(out.find("UI animation handler 'hud.luau:animation_raises' (animationstart) failed: (no message)"),
            std::string::npos)
      << out;
}

// ":method" handlers call the enclosing component's own script with its
// instance; a missing method and a handler outside any component are
// reported each time, and the click still bubbles on.
TEST(UiInputCli, MethodHandlersCallTheEnclosingComponentsScript) {
  LiveEngine engine({"--project", cli::fixture("ui_input"), "--headless", "--studio-link", "7344"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7344))) << engine.output();
  ASSERT_TRUE(engine.wait_for("studio-link: listening on " + engine.socket_path(7344))) << engine.output();
  ASSERT_TRUE(client.send({{"type", "hello"}, {"mode", "iosurface"}, {"service", "ui-method-" + std::to_string(getpid())}}));
  ASSERT_TRUE(engine.wait_for("UI: viewport 320x180")) << engine.output();
  ASSERT_TRUE(client.send_all({// The component's inner node (":nosuch"), then its root (":bump").
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 5}, {"y", 80}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 5}, {"y", 80}},
                               // The root alone: the instance kept its count.
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 40}, {"y", 80}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 40}, {"y", 80}},
                               // ":bump" on a node of no component.
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 5}, {"y", 100}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 5}, {"y", 100}}}));
  ASSERT_TRUE(engine.wait_for("ui_input: click body on body at 5,100 button 1")) << engine.output();
  client.disconnect();
  const std::string out = engine.output();
  const std::vector<std::string> expected = {
      "UI handler ':nosuch': method 'nosuch' not found on component",
      "[luau] ui_input: bump 1 click on tally",
      "[luau] ui_input: click body on body at 5,80 button 1",
      "[luau] ui_input: bump 2 click on tally",
      "[luau] ui_input: click body on body at 40,80 button 1",
      "UI handler ':bump': :method form requires an enclosing component with a sibling .luau script",
      "[luau] ui_input: click body on body at 5,100 button 1",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << out;
    at = found + line.size();
  }
}

}  // namespace
