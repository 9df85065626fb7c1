// The Application in process: studio-link message handling and its error
// replies, synthetic input reaching Input and the scene, the event handler's
// routing, the per-frame tick on a headless window host, and the exit status.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/window/engine_window_host.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "audio/mix_graph.h"
#include "core/input/input.h"
#include "core/input/input_events.h"
#include "core/input/input_window.h"
#include "scene/node.h"
#include "script/api/modules/input_module.h"
#include "testkit/temp_dir.h"
#include "ui/document/ui_l10n.h"
#include "window_host_fixture.h"

namespace {

using nlohmann::json;

// Records what the scene hands a node.
class EventNode : public game::Node {
 public:
  EventNode() : game::Node("events") {}
  void process(float dt) override { processed += dt; }
  void input(const SDL_Event& event) override { types.push_back(event.type); last = event; }
  float processed = 0.0f;
  std::vector<uint32_t> types;
  SDL_Event last{};
};

char kProgram[] = "tavric";
char* kArgv[] = {kProgram, nullptr};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::reset_input_event_state();
    game::AppConfig config;
    config.viewport_width = 64;
    config.viewport_height = 48;
    app = std::make_unique<game::Application>(1, kArgv, std::move(config));
    node = static_cast<EventNode*>(app->scene_tree().root()->add_child(std::make_unique<EventNode>()));
    app->studio_link().transport.sender = [this](const std::string& text) { replies.push_back(json::parse(text)); };
  }
  void TearDown() override {
    for (int sc : {SDL_SCANCODE_A, SDL_SCANCODE_ESCAPE}) game::Input::instance().set_key(sc, false);
    for (int b = 1; b <= 3; ++b) game::Input::instance().set_mouse_button(b, false);
    game::Input::instance().end_frame();
  }
  void send(const json& message) { app->handle_studio_link_message(message.dump()); }
  std::string last_error() const {
    if (replies.empty()) return "<no reply>";
    EXPECT_EQ(replies.back()["type"], "error");
    return replies.back()["message"];
  }

  std::unique_ptr<game::Application> app;
  EventNode* node = nullptr;
  std::vector<json> replies;
};

TEST(ReadNumberField, AcceptsOnlyFiniteNumbersThatFitAFloat) {
  const double big = static_cast<double>(std::numeric_limits<float>::max());
  struct Case {
    json object;
    std::optional<float> expected;
  };
  const std::vector<Case> cases = {
      {{{"x", 12.5}}, 12.5f},
      {{{"x", -3}}, -3.0f},
      {{{"x", big}}, std::numeric_limits<float>::max()},
      {{{"x", big * 2}}, std::nullopt},
      {{{"x", "12"}}, std::nullopt},
      {{{"x", nullptr}}, std::nullopt},
      {{{"x", true}}, std::nullopt},
      {{{"y", 1}}, std::nullopt},
      {json::array({1, 2}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(game::read_number_field(c.object, "x"), c.expected) << c.object.dump();
}

TEST_F(ApplicationTest, HelloOpensTheLinkOnlyWithTheSurfaceModeAndASafeServiceName) {
  send({{"type", "hello"}, {"mode", "pixels"}});
  EXPECT_EQ(last_error(),
            "unsupported mode: \"pixels\" (only \"iosurface\" is implemented; \"pixels\" is Tier 1, not yet built)");
  send({{"type", "hello"}});
  EXPECT_EQ(last_error(),
            "unsupported mode: \"\" (only \"iosurface\" is implemented; \"pixels\" is Tier 1, not yet built)");
  // The service names a shared-memory object: never a path, never empty.
  for (const std::string& service : std::vector<std::string>{"../etc", "a/b", "", std::string(65, 'a'), "sp ace"}) {
    send({{"type", "hello"}, {"mode", "iosurface"}, {"service", service}});
    EXPECT_EQ(last_error(), "studio-link iosurface: bad service name \"" + service + "\"");
  }
  EXPECT_FALSE(app->studio_link().connected);
  replies.clear();
  const std::string service = "app-test_" + std::to_string(getpid());
  send({{"type", "hello"}, {"mode", "iosurface"}, {"service", service}});
  EXPECT_TRUE(replies.empty()) << replies.front().dump();
  EXPECT_TRUE(app->studio_link().connected);
  EXPECT_TRUE(app->studio_link().surface.is_open());
  const std::string shm = "/dev/shm/tavric-studio-" + service;
  EXPECT_EQ(access(shm.c_str(), F_OK), 0);
  // No client behind the link: the next step closes it and removes the surface.
  app->process_studio_link();
  EXPECT_FALSE(app->studio_link().connected);
  EXPECT_NE(access(shm.c_str(), F_OK), 0);
}

TEST_F(ApplicationTest, InputAndResizeAreIgnoredUntilConnected) {
  app->install_input_hooks();
  send({{"type", "input"}, {"kind", "key_down"}, {"key", "A"}});
  send({{"type", "resize"}, {"w", 10}, {"h", 10}});
  EXPECT_TRUE(replies.empty());
  EXPECT_FALSE(game::Input::instance().key_down(SDL_SCANCODE_A));
}

TEST_F(ApplicationTest, MalformedMessagesAreAnsweredWithErrors) {
  app->install_input_hooks();
  app->studio_link().connected = true;
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"type":"input","kind":"mouse_move","x":"1","y":2})",
       R"(input: mouse_move requires finite numeric x/y; dropped: {"kind":"mouse_move","type":"input","x":"1","y":2})"},
      {R"({"type":"input","kind":"wheel","x":1})",
       R"(input: wheel requires finite numeric x/y; dropped: {"kind":"wheel","type":"input","x":1})"},
      {R"({"type":"input","kind":"mouse_down","x":1e300,"y":0})",
       R"(input: mouse_down requires finite numeric x/y; dropped: {"kind":"mouse_down","type":"input","x":1e+300,"y":0})"},
      {R"({"type":"input","kind":"key_down","key":"NoSuchKeyName"})", R"(input: unknown key "NoSuchKeyName")"},
      {R"({"type":"input","kind":"key_up"})", R"(input: unknown key "")"},
      {R"({"type":"input","kind":"tap"})", R"(input: unknown kind "tap")"},
      {R"({"type":"editor_select"})", R"(editor_select: the engine is not in editor mode (launch it with --editor))"},
      {R"({"type":"editor"})", R"(unknown message type "editor" (hello, input, resize, editor_*; docs/studio-link.md))"},
      {R"({"kind":"x"})", R"(unknown message type "" (hello, input, resize, editor_*; docs/studio-link.md))"},
      {"not json at all", R"(unknown message type "" (hello, input, resize, editor_*; docs/studio-link.md))"},
      {R"([1,2,3])", R"(unknown message type "" (hello, input, resize, editor_*; docs/studio-link.md))"},
      // nested deeper than any project JSON may be: not read as a message
      {R"({"type":"editor_select","x":)" + std::string(300, '[') + std::string(300, ']') + "}",
       R"(unknown message type "" (hello, input, resize, editor_*; docs/studio-link.md))"},
  };
  for (const Case& c : cases) {
    replies.clear();
    app->handle_studio_link_message(c.text);
    ASSERT_EQ(replies.size(), 1u) << c.text.substr(0, 60);
    EXPECT_EQ(last_error(), c.error) << c.text.substr(0, 60);
  }
  // None of them reached the scene.
  EXPECT_TRUE(node->types.empty());
  // A resize without a window, or with sizes not above 0, changes nothing and says nothing.
  replies.clear();
  send({{"type", "resize"}, {"w", 0}, {"h", 100}});
  send({{"type", "resize"}, {"w", 1.5}, {"h", "9"}});
  EXPECT_TRUE(replies.empty());
}

TEST_F(ApplicationTest, LinkInputDrivesInputAndTheScene) {
  app->install_input_hooks();
  app->studio_link().connected = true;
  game::Input& input = game::Input::instance();

  send({{"type", "input"}, {"kind", "key_down"}, {"key", "A"}});
  EXPECT_TRUE(input.key_down(SDL_SCANCODE_A));
  ASSERT_EQ(node->types.size(), 1u);
  EXPECT_EQ(node->last.key.keysym.scancode, SDL_SCANCODE_A);
  EXPECT_EQ(node->last.key.state, SDL_PRESSED);
  send({{"type", "input"}, {"kind", "key_up"}, {"key", "A"}});
  EXPECT_FALSE(input.key_down(SDL_SCANCODE_A));

  node->types.clear();
  // A press moves the pointer first, then presses; the default button is 1.
  send({{"type", "input"}, {"kind", "mouse_down"}, {"x", 10.6}, {"y", 4.2}});
  EXPECT_EQ(node->types, (std::vector<uint32_t>{SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN}));
  EXPECT_TRUE(input.mouse_button_down(1));
  EXPECT_EQ(node->last.button.x, 11);
  EXPECT_EQ(node->last.button.y, 4);
  EXPECT_EQ(node->last.button.clicks, 1);
  // The button number keeps its low 8 bits.
  send({{"type", "input"}, {"kind", "mouse_down"}, {"x", 0}, {"y", 0}, {"button", 259}});
  EXPECT_TRUE(input.mouse_button_down(3));
  send({{"type", "input"}, {"kind", "mouse_up"}, {"x", 10}, {"y", 4}});
  EXPECT_FALSE(input.mouse_button_down(1));

  node->types.clear();
  input.end_frame();
  send({{"type", "input"}, {"kind", "mouse_move"}, {"x", 5}, {"y", 5}, {"dx", 3}, {"dy", -2}});
  EXPECT_FLOAT_EQ(input.mouse_delta().x, 3.0f);
  EXPECT_FLOAT_EQ(input.mouse_delta().y, -2.0f);
  // The window host keeps the pointer for the shaders of the next frames.
  EXPECT_FLOAT_EQ(app->window_host().mouse_position().x, 5.0f);
  EXPECT_FLOAT_EQ(app->window_host().mouse_position().y, 5.0f);
  send({{"type", "input"}, {"kind", "wheel"}, {"x", 7}, {"y", 8}, {"wheel_y", -1.5}});
  ASSERT_EQ(node->types.back(), static_cast<uint32_t>(SDL_MOUSEWHEEL));
  EXPECT_FLOAT_EQ(node->last.wheel.preciseY, -1.5f);
  EXPECT_EQ(node->last.wheel.mouseX, 7);
  EXPECT_EQ(node->last.wheel.direction, static_cast<uint32_t>(SDL_MOUSEWHEEL_NORMAL));
  EXPECT_TRUE(replies.empty()) << replies.back().dump();
}

TEST_F(ApplicationTest, PendingLinkMessagesAreTakenOnceAndAClosedLinkDisconnects) {
  app->install_input_hooks();
  app->studio_link().connected = true;
  app->studio_link().link_state = 0;
  app->studio_link().incoming = {json::parse(R"({"type":"input","kind":"key_down","key":"A"})"),
                                  json::parse(R"({"type":"nope"})")};
  app->process_studio_link();
  EXPECT_TRUE(game::Input::instance().key_down(SDL_SCANCODE_A));
  EXPECT_EQ(replies.size(), 1u);
  EXPECT_TRUE(app->studio_link().incoming.empty());
  // Another client took the place of the one that said hello: disconnected.
  app->studio_link().client_serial += 1;
  app->process_studio_link();
  EXPECT_FALSE(app->studio_link().connected);
  app->studio_link().connected = true;
  app->studio_link().hello_serial = app->studio_link().client_serial.load();
  // The transport closed: the next step disconnects before reading messages.
  app->studio_link().link_state = -1;
  app->studio_link().incoming = {json::parse(R"({"type":"input","kind":"key_up","key":"A"})")};
  app->process_studio_link();
  EXPECT_FALSE(app->studio_link().connected);
  EXPECT_TRUE(game::Input::instance().key_down(SDL_SCANCODE_A)) << "input after the close is ignored";
}

TEST_F(ApplicationTest, InjectKeyRefusesUnknownNames) {
  EXPECT_FALSE(app->inject_key("NoSuchKeyName", true));
  EXPECT_TRUE(node->types.empty());
  EXPECT_TRUE(app->inject_key("Escape", true));
  EXPECT_TRUE(game::Input::instance().key_down(SDL_SCANCODE_ESCAPE));
}

TEST_F(ApplicationTest, EventHandlerRoutesThroughInputToTheScene) {
  SDL_Event key;
  SDL_zero(key);
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_A;
  key.key.state = SDL_PRESSED;
  EXPECT_FALSE(app->handle_sdl_event(key));
  EXPECT_TRUE(game::Input::instance().key_down(SDL_SCANCODE_A));
  ASSERT_EQ(node->types.size(), 1u);

  // Joystick events stop at the pass filter: the scene never sees them.
  SDL_Event joy;
  SDL_zero(joy);
  joy.type = SDL_JOYAXISMOTION;
  EXPECT_FALSE(app->handle_sdl_event(joy));
  EXPECT_EQ(node->types.size(), 1u);

  // Real mouse input takes over from a script's injected pointer; a key
  // leaves it.
  float x = 0, y = 0;
  game::script_input_set_mouse(3, 4);
  EXPECT_FALSE(app->handle_sdl_event(key));
  EXPECT_TRUE(game::script_input_mouse_position(&x, &y));
  for (uint32_t type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL}) {
    game::script_input_set_mouse(3, 4);
    SDL_Event mouse;
    SDL_zero(mouse);
    mouse.type = type;
    if (type != SDL_MOUSEWHEEL) mouse.button.button = SDL_BUTTON_LEFT;
    app->handle_sdl_event(mouse);
    EXPECT_FALSE(game::script_input_mouse_position(&x, &y)) << type;
  }
  node->types.resize(1);

  // The Escape that releases a captured mouse is consumed, key-up included.
  const game::MouseModeBackend backend{[](SDL_Window*, bool, std::string&) { return true; }, [](bool) {}};
  game::set_mouse_mode_backend(&backend);
  int fake_window = 0;  // never dereferenced: the backend double ignores it
  game::set_input_window(reinterpret_cast<SDL_Window*>(&fake_window));
  std::string error;
  ASSERT_TRUE(game::apply_mouse_mode(game::MouseMode::Captured, error, game::MouseModeReason::Script)) << error;
  SDL_Event esc = key;
  esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  EXPECT_TRUE(app->handle_sdl_event(esc));
  esc.type = SDL_KEYUP;
  esc.key.state = SDL_RELEASED;
  EXPECT_TRUE(app->handle_sdl_event(esc));
  EXPECT_EQ(node->types.size(), 1u);
  EXPECT_EQ(game::Input::instance().mouse_mode(), game::MouseMode::Visible);
  game::set_input_window(nullptr);
  game::set_mouse_mode_backend(nullptr);
}

TEST_F(ApplicationTest, ExitStatusFollowsTheProbeBakeResult) {
  EXPECT_EQ(app->on_exit(), 0);
  app->bake_gi = true;
  EXPECT_EQ(app->on_exit(), 1) << "a bake that never finished";
  app->probe_bake_exit = 2;
  EXPECT_EQ(app->on_exit(), 1);
  app->probe_bake_exit = 0;
  EXPECT_EQ(app->on_exit(), 0);
}

TEST(WindowHostEngineWindow, ScriptWindowCallsReachTheHost) {
  game::WindowHost host(game::AppConfig{});
  game::WindowHostEngineWindow window(host);
  window.set_max_fps(144);
  EXPECT_EQ(host.max_fps(), 144);
  EXPECT_EQ(window.max_fps(), 144);
  // Mode numbers outside windowed..minimized are refused before the host sees them.
  EXPECT_FALSE(window.set_window_mode(-1));
  EXPECT_FALSE(window.set_window_mode(5));
  game::EngineWindow::AntiAliasing aa;
  aa.msaa_samples = 4;
  aa.use_taa = true;
  aa.screen_space = 1;
  window.set_anti_aliasing(aa);
  EXPECT_EQ(host.renderer().anti_aliasing().msaa_3d, 4u);
  EXPECT_TRUE(window.anti_aliasing().use_taa);
  aa.msaa_samples = 3;  // not a sample count: disabled
  window.set_anti_aliasing(aa);
  EXPECT_EQ(window.anti_aliasing().msaa_samples, 1);
  window.set_stretch_scale(10.0f);
  EXPECT_FLOAT_EQ(window.stretch_scale(), host.stretch_scale());
  EXPECT_TRUE(host.running());
  window.quit();
  EXPECT_FALSE(host.running());
}

// The tick on a started window host with no display: the tree updates and a
// frame is drawn; a paused tree stops updating but frames are still drawn.
class ApplicationTickTest : public apptest::WindowHostTest {};

TEST_P(ApplicationTickTest, TickUpdatesTheTreeAndDrawsUnlessPaused) {
  game::AppConfig copy = config;
  game::Application app(1, kArgv, std::move(copy));
  if (!app.window_host().initialize()) {
    if (app.window_host().init_error() == game::kInitGpuDevice) GTEST_SKIP() << "no Vulkan 1.3 device";
    FAIL() << "initialize failed with " << app.window_host().init_error();
  }
  auto* n = static_cast<EventNode*>(app.scene_tree().root()->add_child(std::make_unique<EventNode>()));
  ASSERT_TRUE(app.audio().initialize({}, {}, 0, true));
  const uint64_t presented = app.window_host().renderer().frames_presented();
  app.tick(0.25f);
  // Offline, each tick pulls its frame's duration of mix, paused tree or not.
  EXPECT_EQ(app.audio().mix_graph()->frame_clock(), 12000u);
  EXPECT_FLOAT_EQ(n->processed, 0.25f);
  EXPECT_DOUBLE_EQ(app.scene_tree().elapsed_time(), 0.25);
  EXPECT_EQ(app.window_host().renderer().frames_presented(), presented + 1);
  // The tree's viewport follows the renderer's design size of layer 0.
  EXPECT_FLOAT_EQ(app.scene_tree().viewport_size_2d().x, 64.0f);

  app.scene_tree().set_paused(true);
  app.tick(0.25f);
  EXPECT_FLOAT_EQ(n->processed, 0.25f);
  EXPECT_DOUBLE_EQ(app.scene_tree().elapsed_time(), 0.25);
  EXPECT_EQ(app.window_host().renderer().frames_presented(), presented + 2);
  EXPECT_EQ(app.audio().mix_graph()->frame_clock(), 24000u);
  // The exit step takes the server from the others first, then stops it.
  game::active_audio_server = &app.audio();
  app.on_exit();
  EXPECT_EQ(game::active_audio_server, nullptr);
  EXPECT_FALSE(app.audio().initialized());
}

// Shader time is the tree's game time: scaled with it, still while the tree
// is paused, and never negative when the tree's clock starts over (a scene
// change): the delta is then the new total itself.
TEST_P(ApplicationTickTest, ShaderTimeFollowsTheTreesGameTime) {
  game::AppConfig copy = config;
  game::Application app(1, kArgv, std::move(copy));
  if (!app.window_host().initialize()) {
    if (app.window_host().init_error() == game::kInitGpuDevice) GTEST_SKIP() << "no Vulkan 1.3 device";
    FAIL() << "initialize failed with " << app.window_host().init_error();
  }
  ASSERT_TRUE(app.audio().initialize({}, {}, 0, true));
  const game::SDLGpuRenderer& renderer = app.window_host().renderer();
  game::SceneTree& tree = app.scene_tree();
  tree.set_time_scale(2.0f);
  struct Step {
    const char* what;
    bool paused;
    bool restart_clock;
    double total;
    float delta;
  };
  const Step steps[] = {
      {"first frame, time scale 2", false, false, 0.5, 0.5f},
      {"second frame", false, false, 1.0, 0.5f},
      {"paused: the time stays", true, false, 1.0, 0.0f},
      {"the tree's clock starts over", false, true, 0.5, 0.5f},
      {"and runs on from there", false, false, 1.0, 0.5f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    tree.set_paused(s.paused);
    if (s.restart_clock) tree.begin_scene_generation();
    app.tick(0.25f);
    EXPECT_DOUBLE_EQ(renderer.frame_time_total(), s.total);
    EXPECT_FLOAT_EQ(renderer.frame_time_delta(), s.delta);
  }
  game::active_audio_server = &app.audio();
  app.on_exit();
}

// The whole start-up with the command-trace switch: the frames the main loop
// draws carry the renderer's command trace, and only when the switch is an
// argument (the program path is never compared).
class ApplicationStartTest : public apptest::WindowHostTest {
 protected:
  void TearDown() override { game::AssetResolver::instance().set_roots({}, {}, {}); }
  // A start-up takes process-wide things over (SIGTERM and SIGINT, SDL's
  // subsystems), as a real run with its one Application may: each run goes
  // in a child process, so the tests after these find the process as it was.
  template <typename Body>
  static void in_child(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          body();
          std::fflush(nullptr);
          std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }
};

TEST_P(ApplicationStartTest, TheCommandTraceSwitchReachesTheFramesOfTheMainLoop) {
  in_child([&] {
    testkit::TempDir project;
    project.write("project.json", R"({"main_scene": "scenes/main.json"})");
    project.write("scenes/main.json",
                  R"({"nodes": [{"type": "Polygon2D", "name": "P", "points": [[0, 0], [20, 0], [20, 20]]}]})");
    const std::string root = std::filesystem::canonical(project.path()).string() + "/";
    game::set_project_roots({.project = root, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {root});
    env.set("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", "2");  // the loop ends through a lost device
    env.set("TAVRIC_NO_BOOT_DIALOG", "1");
    struct Case {
      std::vector<std::string> args;
      bool traced;
    };
    const Case cases[] = {
        {{"tavric"}, false},
        {{"tavric", "--enable-render-command-trace"}, true},
        {{"tavric", "--offline-audio", "--enable-render-command-trace"}, true},
        {{"--enable-render-command-trace"}, false},
        {{"tavric", "--enable-render-command-trace=1"}, false},
    };
    for (const Case& c : cases) {
      std::vector<std::string> storage = c.args;
      std::vector<char*> argv;
      for (std::string& a : storage) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::string joined;
      for (const std::string& a : c.args) joined += a + " ";
      SCOPED_TRACE(joined);
      game::AppConfig copy = config;
      game::Application app(static_cast<int>(c.args.size()), argv.data(), std::move(copy));
      app.save_dir = (project.path() / "saves").string();
      const int32_t status = app.initialize();
      if (app.window_host().init_error() == game::kInitGpuDevice) GTEST_SKIP() << "no Vulkan 1.3 device";
      EXPECT_EQ(status, 1) << "ended by the lost device";
      const json stats = json::parse(app.window_host().renderer().inspect_render_stats(), nullptr, false);
      ASSERT_TRUE(stats.is_object());
      EXPECT_GT(stats.value("frame_id", 0), 0) << "the main loop drew frames";
      EXPECT_EQ(stats["command_trace_enabled"], c.traced);
      if (c.traced) {
        ASSERT_TRUE(stats["command_trace"].is_array()) << stats["command_trace"];
        EXPECT_FALSE(stats["command_trace"].empty()) << "the polygon's draw is traced";
      } else {
        EXPECT_TRUE(stats["command_trace"].is_null()) << stats["command_trace"];
      }
    }
  });
}

// Gamepads start in runs that read input: a game run and a probe bake, not a
// validate, navmesh-bake or dump run.
TEST_P(ApplicationStartTest, GamepadsStartOnlyInRunsThatReadInput) {
  in_child([&] {
    testkit::TempDir project;
    project.write("project.json", R"({"main_scene": "scenes/main.json"})");
    project.write("scenes/main.json", R"({"nodes": [{"type": "Node2D", "name": "Root"}]})");
    const std::string root = std::filesystem::canonical(project.path()).string() + "/";
    game::set_project_roots({.project = root, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {root});
    env.set("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", "1");
    env.set("TAVRIC_NO_BOOT_DIALOG", "1");
    enum class Run { Game, Validate, NavmeshBake, DumpTypedDefs };
    const std::pair<Run, bool> cases[] = {
        {Run::Game, true}, {Run::Validate, false}, {Run::NavmeshBake, false}, {Run::DumpTypedDefs, false}};
    for (const auto& [run, started] : cases) {
      SCOPED_TRACE(static_cast<int>(run));
      game::AppConfig copy = config;
      game::Application app(1, kArgv, std::move(copy));
      app.save_dir = (project.path() / "saves").string();
      app.validate = run == Run::Validate;
      app.bake_navmesh_run = run == Run::NavmeshBake;
      if (run == Run::Validate) app.engine_defs_path = (project.path() / "defs.d.luau").string();
      if (run == Run::DumpTypedDefs) app.dump_typed_defs_path = (project.path() / "typed.d.luau").string();
      testing::internal::CaptureStdout();  // the validate report
      app.initialize();
      testing::internal::GetCapturedStdout();
      if (app.window_host().init_error() == game::kInitGpuDevice) GTEST_SKIP() << "no Vulkan 1.3 device";
      EXPECT_EQ(app.gamepads_started(), started);
    }
    // No process-wide pointer outlives the Application it points into.
    EXPECT_EQ(game::ui_locale_registry(), nullptr);
    EXPECT_EQ(game::active_window_host(), nullptr);
  });
}

INSTANTIATE_TEST_SUITE_P(Display, ApplicationStartTest, ::testing::Values(apptest::Display::None),
                         apptest::display_name);

INSTANTIATE_TEST_SUITE_P(Display, ApplicationTickTest, ::testing::Values(apptest::Display::None),
                         apptest::display_name);

}  // namespace
