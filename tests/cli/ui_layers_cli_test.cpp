// Modals as a game meets them: build/tavric runs a fixture that opens one
// modal after another, and keys and clicks sent over the studio link close
// them; each on_close callback prints the reason it received.
#include <gtest/gtest.h>

#include "cli_helpers.h"
#include "studio_client.h"

namespace {

using nlohmann::json;
using studio_test::LiveEngine;
using studio_test::StudioClient;

// Only the press; steps that also want the release append key_up with the same name.
json key(const char* name) { return {{"type", "input"}, {"kind", "key_down"}, {"key", name}}; }
json key_up(const char* name) { return {{"type", "input"}, {"kind", "key_up"}, {"key", name}}; }
// Returns the press and the release at one point, in that order, so that both land on the same
// element and the click goes to it.
std::vector<json> click(int x, int y) {
  return {{{"type", "input"}, {"kind", "mouse_down"}, {"x", x}, {"y", y}},
          {{"type", "input"}, {"kind", "mouse_up"}, {"x", x}, {"y", y}}};
}

// The fixture sets the pace: it prints a ready line for each modal, and the test answers with the
// input that closes it. The run then has to end by itself with status 0 before the output is
// checked.
TEST(UiLayersCli, EveryWayOfClosingAModalReachesItsCallbackWithItsReason) {
  // The number given here must match the one in the socket_path calls below.
  LiveEngine engine({"--project", cli::fixture("ui_layers"), "--headless", "--studio-link", "7351"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7351))) << engine.output();
  ASSERT_TRUE(engine.wait_for("studio-link: listening on " + engine.socket_path(7351))) << engine.output();
  ASSERT_TRUE(client.send({{"type", "hello"}, {"mode", "iosurface"}, {"service", "ui-layers-" + std::to_string(getpid())}}));

  // ASSERT macros return from the lambda alone, so after a failed step the test carries on with
  // the next one.
  const auto step = [&](const char* ready, const std::vector<json>& messages) {
    ASSERT_TRUE(engine.wait_for(std::string("[luau] layers:\tready\t") + ready)) << engine.output();
    ASSERT_TRUE(client.send_all(messages)) << ready;
  };
  step("escape", {key("Escape"), key_up("Escape")});
  step("back", {key("AC Back"), key_up("AC Back")});
  // A backdrop click does nothing without outside_click_dismiss: Escape closes it.
  std::vector<json> backdrop = click(300, 170);
  // Sent after the click: had the click closed the modal, the callback would not report "escape"
  // as its reason.
  backdrop.push_back(key("Escape"));
  step("backdrop", backdrop);
  step("outside", click(300, 170));
  step("dismiss", click(130, 10));  // data-dismiss without a value
  step("confirm", click(10, 10));   // data-dismiss-reason
  step("cancel", click(70, 10));    // data-dismiss with a reason as its value
  step("confirm dialog", click(10, 10));  // "ok"
  // The first answer is the cue for the second click; sent earlier, that click could cancel the
  // first dialog instead.
  ASSERT_TRUE(engine.wait_for("[luau] layers:\tconfirm answer\ttrue")) << engine.output();
  ASSERT_TRUE(client.send_all(click(70, 10)));  // "cancel"
  // Waiting for the exit before reading the output lets the checks below, the one for an absent
  // line included, cover the whole run.
  const std::optional<int> status = engine.wait_exit(30);
  client.disconnect();
  const std::string out = engine.output();
  ASSERT_TRUE(status.has_value()) << out;
  EXPECT_EQ(*status, 0) << out;

  // The entries before "escape" come from the fixture without any input; the rest follow the steps
  // in order.
  const std::vector<std::string> expected = {
      "[luau] layers:\ton_close\tclosed",
      "[luau] layers:\tclose\ttrue\tfalse\t1",
      "ModalHandle.on_close: modal handle is closed",
      "[luau] layers:\tgone members\tnil\tnil\tnumber",
      "[luau] layers:\tleaving\ttrue\tnil",
      "[luau] layers:\ton_close\tclosed",
      "[luau] layers:\tclose with none open\tfalse",
      "ui:OpenConfirm must be called inside self:StartCoroutine (it suspends the coroutine to await the answer)",
      "[luau] layers:\ton_close\tescape",
      "[luau] layers:\ton_close\tback",
      "[luau] layers:\tbackdrop kept, closed by\tescape",
      "[luau] layers:\ton_close\toutside",
      "[luau] layers:\ton_close\tdismissed",
      "[luau] layers:\ton_close\tconfirm",
      "[luau] layers:\ton_close\tcancel",
      "[luau] layers:\tconfirm answer\ttrue",
      "[luau] layers:\tconfirm answer\tfalse",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << out;
    // Searching on from the end of the match makes a repeated entry, such as "on_close closed",
    // need a second occurrence. Other lines may stand in between.
    at = found + line.size();
  }
  EXPECT_EQ(out.find("replaced callback ran"), std::string::npos) << out;
  EXPECT_NE(out.find("ui:OpenConfirm: a confirm is already awaiting an answer (resolve it before opening another)"),
            std::string::npos)
      << out;
  // A thread the node does not track opens no dialog.
  const size_t untracked = out.find("[luau] layers:\tconfirm untracked\tfalse\t");
  // Must stop the test here: substr throws when its start is npos.
  ASSERT_NE(untracked, std::string::npos) << out;
  const std::string line = out.substr(untracked, out.find('\n', untracked) - untracked);
  EXPECT_NE(line.find("ui:OpenConfirm: running thread is not a tracked coroutine of this node"), std::string::npos)
      << line;
  // The last five characters are the tab and "true", the final value printed on that line.
  EXPECT_EQ(line.substr(line.size() - 5), "\ttrue") << line;
}

}  // namespace
