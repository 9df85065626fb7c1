// The studio link as the studio meets it: build/tavric started with
// --studio-link, a client on its socket sending messages and comparing the
// replies as JSON, and the shared frame surface read back as the studio
// maps it.
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "cli_helpers.h"
#include "studio_client.h"

namespace {

using nlohmann::json;
using studio_test::error;
using studio_test::kProbe;
using studio_test::kProbeReply;
using studio_test::LiveEngine;
using studio_test::StudioClient;

const std::string kFixture = cli::fixture("studio_link_game");
const std::string kExample = cli::example("hello");

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

std::string service_name(const std::string& tag) { return tag + "-" + std::to_string(getpid()); }

bool shm_exists(const std::string& service) {
  return std::filesystem::exists("/dev/shm/tavric-studio-" + service);
}

// Waits until `pred` holds, up to `seconds`.
template <typename Pred>
bool eventually(Pred pred, int seconds = 10) {
  const auto deadline = studio_test::Clock::now() + std::chrono::seconds(seconds);
  while (studio_test::Clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

// Sends `message` and expects exactly `replies` before the probe's answer.
void expect_replies(StudioClient& client, const json& message, const std::vector<json>& replies) {
  ASSERT_TRUE(client.send_all({message, kProbe}));
  for (const json& expected : replies) {
    const std::optional<json> got = client.next_reply();
    ASSERT_TRUE(got.has_value()) << "no reply to " << message.dump();
    EXPECT_EQ(*got, expected) << message.dump();
  }
  const std::optional<json> probe = client.next_reply();
  ASSERT_TRUE(probe.has_value()) << message.dump();
  EXPECT_EQ(*probe, kProbeReply) << "an unexpected reply to " << message.dump();
}

void hello(StudioClient& client, const std::string& service) {
  expect_replies(client, {{"type", "hello"}, {"mode", "iosurface"}, {"service", service}}, {});
}

TEST(StudioLinkCli, AGameRunAnswersAsTheMessageRulesSay) {
  LiveEngine engine({"--project", kFixture, "--headless", "--studio-link", "7301"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7301))) << engine.output();
  ASSERT_TRUE(engine.wait_for("studio-link: listening on " + engine.socket_path(7301))) << engine.output();

  // Before a hello, input and resize are dropped without a word.
  expect_replies(client, {{"type", "input"}, {"kind", "mouse_move"}, {"x", "bad"}}, {});
  expect_replies(client, {{"type", "resize"}, {"w", 300}, {"h", 200}}, {});
  expect_replies(client, {{"type", "hello"}, {"mode", "pixels"}},
                 {error("unsupported mode: \"pixels\" (only \"iosurface\" is implemented; \"pixels\" is Tier 1, not "
                        "yet built)")});
  expect_replies(client, {{"type", "editor_pick"}, {"x", 1}, {"y", 1}},
                 {error("editor_pick: the engine is not in editor mode (launch it with --editor)")});
  expect_replies(client, {{"type", "hello"}, {"mode", "iosurface"}, {"service", "../x"}},
                 {error("studio-link iosurface: bad service name \"../x\"")});
  expect_replies(client, {{"hi", 1}},
                 {error("unknown message type \"\" (hello, input, resize, editor_*; docs/studio-link.md)")});

  // Lines that are not a JSON object (one nested deeper than any project JSON
  // may be), and one of 2 MiB: each dropped with its answer, in order, and
  // the connection goes on.
  const std::string deep = R"({"type": "hello", "x": )" + std::string(300, '[') + std::string(300, ']') + "}";
  ASSERT_TRUE(client.send_raw("[1, 2]\nnot json\n" + deep + "\n" + std::string(2u << 20, 'x') + "\n" +
                              kProbe.dump() + "\n"));
  EXPECT_EQ(client.next(), error("studio-link: not a JSON object; dropped"));
  EXPECT_EQ(client.next(), error("studio-link: not a JSON object; dropped"));
  EXPECT_EQ(client.next(), error("studio-link: not a JSON object; dropped"));
  EXPECT_EQ(client.next(), error("studio-link: message longer than 1 MiB; dropped"));
  EXPECT_EQ(client.next(), kProbeReply);

  const std::string service = service_name("game");
  hello(client, service);
  EXPECT_TRUE(shm_exists(service));
  // An input x far beyond the editor's limit is still a number here.
  expect_replies(client, {{"type", "input"}, {"kind", "mouse_move"}, {"x", 1e31}, {"y", 2}}, {});
  expect_replies(client, {{"type", "input"}, {"kind", "mouse_down"}, {"x", 1}},
                 {error("input: mouse_down requires finite numeric x/y; dropped: "
                        "{\"kind\":\"mouse_down\",\"type\":\"input\",\"x\":1}")});
  expect_replies(client, {{"type", "input"}, {"kind", "key_down"}, {"key", "NoSuchKey"}},
                 {error("input: unknown key \"NoSuchKey\"")});
  expect_replies(client, {{"type", "input"}, {"kind", "tap"}}, {error("input: unknown kind \"tap\"")});
  expect_replies(client, {{"type", "resize"}, {"w", 0}, {"h", 100}}, {});
  expect_replies(client, {{"type", "resize"}, {"w", 100}, {"h", -1}}, {});

  // A second studio while one is connected is closed at once; the first stays.
  StudioClient second;
  ASSERT_TRUE(second.connect_to(engine.socket_path(7301)));
  second.send(kProbe);
  EXPECT_TRUE(second.closed_by_engine());
  expect_replies(client, kProbe, {kProbeReply});

  // The studio leaves: the surface goes with the link, and a new studio may come.
  client.disconnect();
  EXPECT_TRUE(eventually([&] { return !shm_exists(service); })) << "/dev/shm/tavric-studio-" << service;
  StudioClient again;
  ASSERT_TRUE(again.connect_to(engine.socket_path(7301)));
  expect_replies(again, kProbe, {kProbeReply});
}

TEST(StudioLinkCli, AnEditorRunAnswersEveryEditorMessage) {
  LiveEngine engine({"--project", kFixture, "--headless", "--editor", "--studio-link", "7302"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7302))) << engine.output();
  // Editor messages are handled before a hello too; input is not.
  expect_replies(client, {{"type", "input"}, {"kind", "mouse_down"}, {"x", 1}, {"y", 1}, {"mods", {"Alt"}}}, {});
  hello(client, service_name("editor"));

  const std::string camera_ops = " (orbit, pan, look, zoom, wheel, dolly, set, frame, frame_all)";
  expect_replies(client, {{"type", "editor_camera"}, {"op", "orbit"}},
                 {error("editor_camera orbit: needs finite dx and / or dy (window pt)")});
  expect_replies(client, {{"type", "editor_camera"}, {"op", "orbit"}, {"dx", 1e31}},
                 {error("editor_camera orbit: needs finite dx and / or dy (window pt)")});
  expect_replies(client, {{"type", "editor_camera"}, {"op", "dolly"}, {"factor", 0}},
                 {error("editor_camera dolly: needs a factor > 0 (distance *= factor)")});
  expect_replies(client, {{"type", "editor_camera"}}, {error("editor_camera: unknown op \"\"" + camera_ops)});
  expect_replies(client, {{"type", "editor_select"}, {"node_path", 5}},
                 {error("editor_select: needs node_path (a string, or null to clear)")});
  expect_replies(client, {{"type", "editor_select"}, {"node_path", nullptr}}, {});
  expect_replies(client, {{"type", "input"}, {"kind", "mouse_down"}, {"x", 1}, {"y", 2}, {"mods", {"Alt"}}},
                 {error("input: \"mods\" must be an array of \"alt\" / \"shift\" / \"ctrl\" / \"meta\"; dropped: "
                        "{\"kind\":\"mouse_down\",\"mods\":[\"Alt\"],\"type\":\"input\",\"x\":1,\"y\":2}")});
  expect_replies(client, {{"type", "input"}, {"kind", "mouse_move"}, {"x", 1e31}, {"y", 0}}, {});
  expect_replies(client, {{"type", "editor_drag"}, {"phase", "down"}, {"x", 3}, {"y", 3}},
                 {{{"type", "editor_drag"}, {"phase", "down"}, {"axis", nullptr}, {"drag", nullptr}}});
  expect_replies(client, kProbe, {kProbeReply});

  // Camera state: a set, then an orbit by dy alone keeps the yaw; a dolly of 2
  // doubles the distance. Each frame's camera changes come as one state.
  auto camera_after = [&](const std::vector<json>& ops) -> json {
    EXPECT_TRUE(client.send_all(ops));
    for (;;) {
      const std::optional<json> m = client.next();
      if (!m) return json();
      if ((*m)["type"] == "editor_camera_state") return *m;
    }
  };
  json state = camera_after({{{"type", "editor_camera"}, {"op", "set"}, {"yaw", 10}, {"pitch", 20}, {"distance", 5}}});
  EXPECT_NEAR(state["yaw"].get<double>(), 10.0, 1e-4) << state.dump();
  EXPECT_NEAR(state["distance"].get<double>(), 5.0, 1e-4) << state.dump();
  state = camera_after({{{"type", "editor_camera"}, {"op", "orbit"}, {"dy", 40}}});
  EXPECT_NEAR(state["yaw"].get<double>(), 10.0, 1e-4) << state.dump();
  EXPECT_GT(std::fabs(state["pitch"].get<double>() - 20.0), 1.0) << state.dump();
  state = camera_after({{{"type", "editor_camera"}, {"op", "dolly"}, {"factor", 2}}});
  EXPECT_NEAR(state["distance"].get<double>(), 10.0, 1e-4) << state.dump();

  // Three camera ops and a pick in one frame: the pick's answer and the
  // selection first, then a single camera state, and nothing after it.
  ASSERT_TRUE(client.send_all({{{"type", "editor_camera"}, {"op", "orbit"}, {"dx", 5}},
                               {{"type", "editor_pick"}, {"x", 2}, {"y", 2}},
                               {{"type", "editor_camera"}, {"op", "pan"}, {"dx", 3}, {"dy", 1}},
                               kProbe,
                               {{"type", "editor_camera"}, {"op", "look"}, {"dy", 2}}}));
  std::vector<std::string> types;
  while (std::optional<json> m = client.next(1500)) types.push_back((*m)["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"error", "editor_selection", "editor_camera_state"}));
}

TEST(StudioLinkCli, TheSurfaceCarriesEachPresentedFrame) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY: the frames come from a window";
  LiveEngine engine({"--project", kFixture, "--studio-link", "7303"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7303))) << engine.output();
  const std::string service = service_name("t1");
  hello(client, service);
  const std::string name = "/tavric-studio-" + service;
  studio_test::SurfaceView first;
  ASSERT_TRUE(eventually([&] {
    first = studio_test::read_surface(name);
    return first.ok && first.frames > 0;
  })) << engine.output();
  EXPECT_EQ(first.mode, 0600u);
  EXPECT_EQ(first.version, 1u);
  EXPECT_EQ(first.format, 1u);
  EXPECT_EQ(first.width, 160u) << "the window's size";
  EXPECT_EQ(first.height, 120u);
  EXPECT_EQ(first.stride, first.width * 4);
  EXPECT_EQ(first.sequence % 2, 0u);
  studio_test::SurfaceView later;
  EXPECT_TRUE(eventually([&] {
    later = studio_test::read_surface(name);
    return later.ok && later.frames > first.frames + 2;
  }));
  // The scene: red on the left half, blue on the right, stored B, G, R, A.
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = later.pixels.data() + static_cast<size_t>(y) * later.stride + x * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(later.width / 4, later.height / 2), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(later.width * 3 / 4, later.height / 2), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(later.width - 1, later.height - 1), (std::vector<int>{255, 0, 0, 255}));

  // A resize from the studio: the surface follows the window's new size.
  expect_replies(client, {{"type", "resize"}, {"w", 320}, {"h", 200}}, {});
  studio_test::SurfaceView resized;
  EXPECT_TRUE(eventually([&] {
    resized = studio_test::read_surface(name);
    return resized.ok && resized.width == 320 && resized.height == 200;
  })) << resized.width << "x" << resized.height;
  EXPECT_EQ(resized.stride, 1280u);
}

// Pixels of a surface that pass `test`, given B, G, R.
template <typename Test>
int count_pixels(const studio_test::SurfaceView& view, Test test) {
  int n = 0;
  for (uint32_t y = 0; y < view.height; ++y) {
    for (uint32_t x = 0; x < view.width; ++x) {
      const uint8_t* p = view.pixels.data() + static_cast<size_t>(y) * view.stride + x * 4;
      n += test(p[2], p[1], p[0]) ? 1 : 0;
    }
  }
  return n;
}

TEST(StudioLinkCli, TheEditorDrawsItsGridAndAClickSelectsFramesAndDragsTheBox) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY: the frames come from a window";
  LiveEngine engine({"--project", cli::fixture("editor_overlay_3d"), "--editor", "--studio-link", "7306"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7306))) << engine.output();
  const std::string service = service_name("overlay");
  hello(client, service);
  // Seen from above, the grey box on the grid: the red X and the blue Z axis
  // lines are the only strongly red and blue pixels of the frame.
  ASSERT_TRUE(client.send({{"type", "editor_camera"}, {"op", "set"}, {"yaw", 20}, {"pitch", 35}, {"distance", 8},
                           {"target", {0, 0, 0}}}));
  const std::string name = "/tavric-studio-" + service;
  auto red = [](int r, int g, int b) { return r > 120 && r > g + 60 && r > b + 40; };
  auto blue = [](int r, int g, int b) { return b > 120 && b > r + 60 && b > g + 30; };
  studio_test::SurfaceView view;
  EXPECT_TRUE(eventually([&] {
    view = studio_test::read_surface(name);
    return view.ok && view.frames > 3 && count_pixels(view, red) > 20 && count_pixels(view, blue) > 20;
  })) << "red " << count_pixels(view, red) << ", blue " << count_pixels(view, blue);

  // Straight at the box from 5 in front of its centre: the window's centre
  // is on its front face, 4.5 away.
  ASSERT_TRUE(client.send_all({{{"type", "editor_camera"}, {"op", "set"}, {"yaw", 0}, {"pitch", 0}, {"distance", 5},
                                {"target", {0, 0.5, 0}}},
                               {{"type", "input"}, {"kind", "mouse_down"}, {"x", 80}, {"y", 60}},
                               {{"type", "input"}, {"kind", "mouse_up"}, {"x", 80}, {"y", 60}}}));
  std::optional<json> selection;
  while (std::optional<json> m = client.next_reply()) {
    if ((*m)["type"] == "editor_selection") {
      selection = m;
      break;
    }
  }
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ((*selection)["node_path"], "/Box");
  EXPECT_NEAR((*selection)["distance"].get<double>(), 4.5, 0.01);

  // A drag on the X arrow, right of the centre: edits with rising x, then an end.
  ASSERT_TRUE(client.send_all({{{"type", "input"}, {"kind", "mouse_down"}, {"x", 104}, {"y", 60}},
                               {{"type", "input"}, {"kind", "mouse_move"}, {"x", 110}, {"y", 60}}}));
  ASSERT_TRUE(client.send({{"type", "input"}, {"kind", "mouse_move"}, {"x", 118}, {"y", 61}}));
  ASSERT_TRUE(client.send({{"type", "input"}, {"kind", "mouse_up"}, {"x", 118}, {"y", 61}}));
  std::vector<json> edits;
  while (std::optional<json> m = client.next_reply()) {
    if ((*m)["type"] != "editor_edit") continue;
    edits.push_back(*m);
    if ((*m)["phase"] == "end") break;
  }
  ASSERT_GE(edits.size(), 2u);
  double last_x = 0.0;
  for (const json& e : edits) {
    EXPECT_EQ(e["node_path"], "/Box") << e.dump();
    EXPECT_EQ(e["prop"], "position") << e.dump();
    const double x = e["value"][0].get<double>();
    if (e["phase"] == "move") {
      EXPECT_GT(x, last_x) << e.dump();
    } else {
      EXPECT_EQ(x, last_x) << "the end keeps the last move: " << e.dump();
    }
    last_x = x;
  }
  EXPECT_EQ(edits.back()["phase"], "end");

  // "F" frames the selection: the camera comes close around the box's centre.
  ASSERT_TRUE(client.send({{"type", "input"}, {"kind", "key_down"}, {"key", "f"}}));
  std::optional<json> state;
  while (std::optional<json> m = client.next()) {
    if ((*m)["type"] == "editor_camera_state") {
      state = m;
      break;
    }
  }
  ASSERT_TRUE(state.has_value());
  EXPECT_LT((*state)["distance"].get<double>(), 3.0) << state->dump();
  EXPECT_NEAR((*state)["target"][1].get<double>(), 0.5, 1e-3) << state->dump();
}

TEST(StudioLinkCli, TheHeroJumpsOnASpaceFromTheStudio) {
  LiveEngine engine({"--project", kExample, "--headless", "--studio-link", "7304"});
  StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7304))) << engine.output();
  ASSERT_TRUE(engine.wait_for("hello: orbiting")) << engine.output();
  hello(client, service_name("hero"));
  expect_replies(client, {{"type", "input"}, {"kind", "key_down"}, {"key", "space"}}, {});
  EXPECT_TRUE(engine.wait_for("[luau] hello: jump")) << engine.output();
  expect_replies(client, {{"type", "input"}, {"kind", "key_up"}, {"key", "space"}}, {});
}

TEST(StudioLinkCli, AHiddenEditorEndsWhenItsStudioLeaves) {
  LiveEngine engine({"--project", kFixture, "--headless", "--editor", "--hidden-window", "--studio-link", "7305"});
  ASSERT_TRUE(engine.wait_for("studio-link: listening on")) << engine.output();
  // A second engine that finds the port busy connects and leaves without a
  // word: that is not a studio, and the hidden editor keeps running.
  testkit::ProcessOptions options;
  options.env["XDG_RUNTIME_DIR"] = engine.runtime_dir();
  const testkit::ProcessResult busy = cli::run({"--project", kFixture, "--headless", "--studio-link", "7305"}, options);
  EXPECT_TRUE(cli::has_line(busy.err_lines(), "studio-link: " + engine.socket_path(7305) + " is in use by another engine"))
      << busy.err;
  EXPECT_FALSE(engine.wait_exit(1).has_value()) << engine.output();
  {
    StudioClient client;
    ASSERT_TRUE(client.connect_to(engine.socket_path(7305))) << engine.output();
    hello(client, service_name("hidden"));
    // Still running while the studio is there.
    EXPECT_FALSE(engine.wait_exit(1).has_value()) << engine.output();
  }
  const std::optional<int> status = engine.wait_exit(20);
  ASSERT_TRUE(status.has_value()) << engine.output();
  EXPECT_EQ(*status, 0) << engine.output();
  EXPECT_NE(engine.output().find("editor mode: the Studio link closed \xE2\x80\x94 exiting (hidden editor engine)"),
            std::string::npos)
      << engine.output();
  EXPECT_FALSE(std::filesystem::exists(engine.socket_path(7305))) << "the socket file goes with the engine";
}

TEST(StudioLinkCli, StartUpRefusesABusyOrUnsafeSocketAndReplacesAStaleOne) {
  testkit::TempDir runtime;
  const std::string folder = runtime.path().string() + "/tavric";
  const std::string path = folder + "/studio-link-7306.sock";
  auto start = [&](const std::string& port) {
    testkit::ProcessOptions options;
    options.env["XDG_RUNTIME_DIR"] = runtime.path().string();
    options.timeout_seconds = 60;
    return cli::run({"--project", kFixture, "--headless", "--studio-link", port}, options);
  };
  // A socket file nobody answers (left by an engine that died) is replaced.
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);
  }
  {
    LiveEngine engine({"--project", kFixture, "--headless", "--studio-link", "7306"}, runtime.path().string());
    StudioClient client;
    ASSERT_TRUE(client.connect_to(path)) << engine.output();
    expect_replies(client, kProbe, {kProbeReply});
    // A second engine on the same port gives way, and the first keeps its studio.
    const testkit::ProcessResult busy = start("7306");
    EXPECT_EQ(busy.exit_code, 1) << busy.err;
    EXPECT_TRUE(cli::has_line(busy.err_lines(), "studio-link: " + path + " is in use by another engine")) << busy.err;
    expect_replies(client, kProbe, {kProbeReply});
  }
  // A folder others may enter, or a link in place of the folder, is refused.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
  testkit::ProcessResult open_folder = start("7307");
  EXPECT_EQ(open_folder.exit_code, 1) << open_folder.err;
  EXPECT_NE(open_folder.err.find("studio-link: cannot listen on " + folder + "/studio-link-7307.sock: " + folder +
                                 " is open to other users"),
            std::string::npos)
      << open_folder.err;
  std::filesystem::remove_all(folder);
  testkit::TempDir elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), folder);
  testkit::ProcessResult linked = start("7308");
  EXPECT_EQ(linked.exit_code, 1) << linked.err;
  EXPECT_NE(linked.err.find("studio-link: cannot listen on " + folder + "/studio-link-7308.sock: " + folder +
                            " is not a directory"),
            std::string::npos)
      << linked.err;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing was made through the link";
}

// A child that keeps root's file access (so it reaches the socket in the
// private folder) but another effective user id, which is what the socket
// reports of its peer. Returns 0 when the engine closed the connection.
int connect_as_other_user(const std::string& path, uid_t uid) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setresgid(65534, 65534, 0) != 0 || setresuid(0, uid, 0) != 0) _exit(3);
    setfsuid(0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    const std::string hello = "{\"type\":\"hello\",\"mode\":\"iosurface\",\"service\":\"intruder\"}\n";
    if (send(s, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) _exit(0);  // already closed
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) _exit(5);
    // Closed: an end of stream, or a reset when the hello was still unread.
    char c;
    const ssize_t n = recv(s, &c, 1, 0);
    _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 6);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StudioLinkCli, AClientOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "changing the user id of a test client needs root";
  LiveEngine engine({"--project", kFixture, "--headless", "--studio-link", "7309"});
  StudioClient own;
  ASSERT_TRUE(own.connect_to(engine.socket_path(7309))) << engine.output();
  own.disconnect();
  EXPECT_EQ(connect_as_other_user(engine.socket_path(7309), 65534), 0) << engine.output();
  EXPECT_TRUE(engine.wait_for(
      "studio-link: refused a client of uid 65534 (only the engine's own user may connect)"))
      << engine.output();
  EXPECT_FALSE(shm_exists("intruder"));
  // The engine's own user still gets in.
  StudioClient again;
  ASSERT_TRUE(again.connect_to(engine.socket_path(7309)));
  expect_replies(again, kProbe, {kProbeReply});
}

}  // namespace
