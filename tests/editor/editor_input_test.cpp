// Pointer and key input: the pointer modes a press starts, clicks that
// select, keys, and the SDL events editor mode consumes.
#include <gtest/gtest.h>

#include <SDL.h>

#include "editor/editor_event_hook.h"
#include "editor/editor_session.h"
#include "editor_fixture.h"

namespace game {
namespace {

using editor_test::add;
using editor_test::BoxNode;
using editor_test::canvas_of;

// A box at the origin seen from (0, 0, 10). Nothing is selected at first, so there is no gizmo to
// grab until a test sets selection_path, and gizmo tests also set studio_connected.
struct Scene {
  SceneTree tree;
  EditorSession s;
  BoxNode* box = nullptr;
  Scene() {
    editor_test::look_down_z(s);
    box = add<BoxNode>(tree.root(), "box");
  }
  // Both point arguments get the same value, so window and canvas points coincide here; the event
  // hook test is where they differ.
  void press(Vec2 p, int button = 1, uint32_t mods = 0) { s.on_pointer_down(tree, p, p, button, mods); }
  void move(Vec2 p) { s.on_pointer_move(tree, p, p); }
  void release(Vec2 p, int button = 1) { s.on_pointer_up(tree, p, p, button); }
  // Counting drains the queue: messages of other types are dropped, and a second call sees only
  // what was sent since.
  size_t selections() {
    size_t n = 0;
    for (const nlohmann::json& m : s.take_outgoing()) n += m["type"] == "editor_selection";
    return n;
  }
};

TEST(EditorInput, PointerModesAndClicks) {
  struct Case {
    const char* name;
    int button;
    uint32_t mods;
    uint8_t tool;
    bool space;
    uint8_t mode;
  };
  const Case cases[] = {
      {"left", 1, 0, EditorSession::kMoveTool, false, EditorSession::kClick},
      {"alt left", 1, kEditorModAlt, EditorSession::kMoveTool, false, EditorSession::kOrbit},
      {"left, view tool", 1, 0, EditorSession::kViewTool, false, EditorSession::kPan},
      {"space, move tool", 1, 0, EditorSession::kMoveTool, true, EditorSession::kPan},
      {"middle", 2, 0, EditorSession::kMoveTool, false, EditorSession::kPan},
      {"right", 3, 0, EditorSession::kMoveTool, false, EditorSession::kLook},
      {"alt right", 3, kEditorModAlt, EditorSession::kMoveTool, false, EditorSession::kDolly},
      {"fourth button", 4, 0, EditorSession::kMoveTool, false, EditorSession::kIdle},
  };
  for (const Case& c : cases) {
    Scene sc;
    sc.s.set_tool(c.tool);
    // Space has to be down before the press, because the press picks the mode.
    if (c.space) {
      EXPECT_TRUE(sc.s.on_key(sc.tree, "Space", true));
    }
    sc.press({400, 300}, c.button, c.mods);
    EXPECT_EQ(sc.s.pointer_mode, c.mode) << c.name;
    const Vec3d before = sc.s.camera_transform().origin;
    sc.move({420, 310});
    // Relies on the enum order: orbit, pan, dolly and look must lie between kOrbit and kLook, with
    // idle and click outside. A new mode placed in that range would count as a camera mode here.
    const bool camera_mode = c.mode >= EditorSession::kOrbit && c.mode <= EditorSession::kLook;
    EXPECT_EQ(sc.s.camera_changed, camera_mode) << c.name;
    // Look turns the camera in place, so it marks a change without moving the origin.
    EXPECT_EQ(sc.s.camera_transform().origin != before, camera_mode && c.mode != EditorSession::kLook) << c.name;
    // A release of another button leaves the mode.
    if (c.mode != EditorSession::kIdle) {
      // Picks a button other than the pressed one: right for the left cases, left for the rest.
      sc.release({420, 310}, c.button == 1 ? 3 : 1);
      EXPECT_EQ(sc.s.pointer_mode, c.mode) << c.name;
    }
    sc.release({420, 310}, c.button);
    EXPECT_EQ(sc.s.pointer_mode, EditorSession::kIdle) << c.name;
    // The pointer travelled 20 across and 10 down, so even the plain left press must not select.
    EXPECT_EQ(sc.selections(), 0u) << c.name;  // moved too far for a click
  }
  {
    // 4 points apart is still a click, 5 (3 across, 4 down) is not.
    Scene sc;
    sc.press({400, 300});
    // The box reaches at least 21 points from the canvas centre, so both releases are over it and
    // only the distance travelled decides.
    sc.release({404, 300});
    EXPECT_EQ(sc.s.selection_path, "/box");
    EXPECT_EQ(sc.selections(), 1u);
    // Emptied by hand so that a wrongly accepted second click would show up as a new path.
    sc.s.selection_path.clear();
    sc.press({400, 300});
    sc.release({403, 304});
    EXPECT_EQ(sc.s.selection_path, "");
    EXPECT_EQ(sc.selections(), 0u);
  }
  {
    // Before the first frame sets the viewport, a click selects nothing and
    // clears the selection.
    Scene sc;
    sc.s.selection_path = "/box";
    sc.s.viewport_width = sc.s.viewport_height = 0.0f;
    sc.press({400, 300});
    sc.release({400, 300});
    EXPECT_EQ(sc.s.selection_path, "");
    const std::vector<nlohmann::json> out = sc.s.take_outgoing();
    ASSERT_EQ(out.size(), 1u);
    // An empty selection is sent as a JSON null, not as an empty string.
    EXPECT_TRUE(out[0]["node_path"].is_null());
  }
  {
    // A right press during a gizmo drag cancels it; the later left release
    // finds the mode idle and only updates the hover.
    Scene sc;
    sc.s.selection_path = "/box";
    sc.s.studio_connected = true;
    const double scale = sc.s.gizmo_anchor(sc.tree).scale;
    // One scale length along X lies on the X handle. In this 600-point-high view that is 80 points
    // right of the centre, canvas (480, 300), clear of the box itself.
    const Vec2 handle = canvas_of(sc.s, {scale, 0, 0});
    sc.press(handle);
    ASSERT_EQ(sc.s.pointer_mode, EditorSession::kGizmoDrag);
    sc.move(canvas_of(sc.s, {scale + 1.0, 0, 0}));
    sc.press(handle, 3);
    // The right press is used up by the cancel and does not go on to start look mode.
    EXPECT_EQ(sc.s.pointer_mode, EditorSession::kIdle);
    EXPECT_FALSE(sc.s.drag.active);
    sc.release(handle, 1);
    EXPECT_EQ(sc.s.pointer_mode, EditorSession::kIdle);
    EXPECT_EQ(sc.s.hovered_handle, 0);
    std::vector<std::string> phases;
    // Messages without a phase fall back to their type, so a stray selection or camera message
    // would appear in the list and fail the comparison.
    for (const nlohmann::json& m : sc.s.take_outgoing()) phases.push_back(m.value("phase", m["type"].get<std::string>()));
    EXPECT_EQ(phases, (std::vector<std::string>{"move", "cancel"}));
    // A left release ends a drag with "end".
    sc.press(handle);
    // The same handle point works again because a drag only sends edits and the box has not moved.
    sc.move(canvas_of(sc.s, {scale + 1.0, 0, 0}));
    sc.release(canvas_of(sc.s, {scale + 1.0, 0, 0}));
    phases.clear();
    for (const nlohmann::json& m : sc.s.take_outgoing()) phases.push_back(m.value("phase", ""));
    EXPECT_EQ(phases, (std::vector<std::string>{"move", "end"}));
  }
}

TEST(EditorInput, Keys) {
  for (const char* f : {"F", "f"}) {
    Scene sc;
    sc.s.selection_path = "/box";
    sc.box->set_position({3, 0, 0});
    EXPECT_TRUE(sc.s.on_key(sc.tree, f, true)) << f;
    EXPECT_EQ(sc.s.target, (Vec3d{3, 0, 0})) << f;
    EXPECT_TRUE(sc.s.camera_changed) << f;
    // Only the press of F is used; Space below reports both press and release as used, since its
    // release ends the held state.
    EXPECT_FALSE(sc.s.on_key(sc.tree, f, false)) << f;
  }
  {
    Scene sc;
    EXPECT_TRUE(sc.s.on_key(sc.tree, "f", true));  // nothing to frame: still used
    EXPECT_FALSE(sc.s.camera_changed);
    EXPECT_FALSE(sc.s.on_key(sc.tree, "g", true));
  }
  for (const char* esc : {"Escape", "escape"}) {
    Scene sc;
    sc.s.selection_path = "/box";
    sc.s.studio_connected = true;
    // Without a drag to cancel, Escape is reported as unused, leaving it free for others.
    EXPECT_FALSE(sc.s.on_key(sc.tree, esc, true)) << esc;  // no drag
    sc.press(canvas_of(sc.s, {sc.s.gizmo_anchor(sc.tree).scale, 0, 0}));
    ASSERT_TRUE(sc.s.drag.active) << esc;
    EXPECT_TRUE(sc.s.on_key(sc.tree, esc, true)) << esc;
    EXPECT_FALSE(sc.s.drag.active) << esc;
    EXPECT_EQ(sc.s.pointer_mode, EditorSession::kIdle) << esc;
  }
  {
    Scene sc;
    EXPECT_TRUE(sc.s.on_key(sc.tree, "SPACE", true));
    EXPECT_TRUE(sc.s.space_held);
    EXPECT_TRUE(sc.s.on_key(sc.tree, "space", false));
    EXPECT_FALSE(sc.s.space_held);
  }
}

SDL_Event event_of(uint32_t type) {
  SDL_Event e;
  // Zeroing comes before the type is set, as it would wipe it; fields a test leaves alone then
  // read as 0.
  SDL_zero(e);
  e.type = type;
  return e;
}

TEST(EditorInput, EventHookConsumesWhatTheEditorHandles) {
  Scene sc;
  sc.s.selection_path = "/box";
  // The mapping doubles window points, so a hook that skipped the conversion would miss the box in
  // the click below.
  EditorLinkContext context{&sc.tree, &sc.s, [](Vec2 p) { return Vec2{p.x * 2.0f, p.y * 2.0f}; }};

  SDL_Event key = event_of(SDL_KEYDOWN);
  key.key.keysym.sym = SDLK_f;
  EXPECT_TRUE(editor_event_hook(key, context));
  EXPECT_TRUE(sc.s.camera_changed);  // framed the selection
  // Drains the messages and clears camera_changed, so the wheel check further down cannot pass on
  // the change made by F.
  sc.s.take_outgoing();

  SDL_Event esc = event_of(SDL_KEYUP);
  esc.key.keysym.sym = SDLK_ESCAPE;
  // on_key returns false for Escape without a drag, so the hook does not simply pass that result
  // on.
  EXPECT_TRUE(editor_event_hook(esc, context));  // consumed even when unused

  SDL_Event space = event_of(SDL_KEYDOWN);
  space.key.keysym.sym = SDLK_SPACE;
  EXPECT_TRUE(editor_event_hook(space, context));
  EXPECT_TRUE(sc.s.space_held);
  space.type = SDL_KEYUP;
  EXPECT_TRUE(editor_event_hook(space, context));
  EXPECT_FALSE(sc.s.space_held);

  // A click at window (200, 150) is canvas (400, 300): the box.
  SDL_Event down = event_of(SDL_MOUSEBUTTONDOWN);
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 200;
  down.button.y = 150;
  EXPECT_TRUE(editor_event_hook(down, context));
  EXPECT_EQ(sc.s.pointer_mode, EditorSession::kClick);
  // Cleared between press and release, so the path found afterwards must come from this click.
  sc.s.selection_path.clear();
  SDL_Event up = event_of(SDL_MOUSEBUTTONUP);
  up.button = down.button;
  up.type = SDL_MOUSEBUTTONUP;  // the button record carries the type too
  EXPECT_TRUE(editor_event_hook(up, context));
  EXPECT_EQ(sc.s.selection_path, "/box");

  SDL_Event motion = event_of(SDL_MOUSEMOTION);
  motion.motion.x = 10;
  motion.motion.y = 10;
  EXPECT_TRUE(editor_event_hook(motion, context));
  // last_pointer keeps the window point; the mapped canvas point would be (20, 20).
  EXPECT_EQ(sc.s.last_pointer, (Vec2{10, 10}));

  const float distance = sc.s.distance;
  SDL_Event wheel = event_of(SDL_MOUSEWHEEL);
  // The whole and the precise wheel fields both describe one step, so the event is consistent
  // whichever is read.
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1.0f;
  EXPECT_TRUE(editor_event_hook(wheel, context));
  EXPECT_LT(sc.s.distance, distance);
  EXPECT_TRUE(sc.s.camera_changed);

  // Text and touch events are consumed although the test expects no editor action from them.
  for (uint32_t type : {SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION}) {
    EXPECT_TRUE(editor_event_hook(event_of(type), context)) << type;
  }
  // Window, quit and controller events return false, which leaves them to the caller.
  for (uint32_t type : {SDL_WINDOWEVENT, SDL_QUIT, SDL_CONTROLLERBUTTONDOWN}) {
    EXPECT_FALSE(editor_event_hook(event_of(type), context)) << type;
  }
  // With either the session or the tree missing the hook consumes nothing, not even the F key it
  // took above.
  EXPECT_FALSE(editor_event_hook(key, EditorLinkContext{&sc.tree, nullptr, {}}));
  EXPECT_FALSE(editor_event_hook(key, EditorLinkContext{nullptr, &sc.s, {}}));

  // Left and right keys map to the same editor bit, and several held modifiers combine.
  EXPECT_EQ(editor_mods_from_sdl(KMOD_RALT), kEditorModAlt);
  EXPECT_EQ(editor_mods_from_sdl(KMOD_LSHIFT | KMOD_RCTRL), kEditorModShift | kEditorModCtrl);
  EXPECT_EQ(editor_mods_from_sdl(KMOD_LGUI), kEditorModMeta);
}

}  // namespace
}  // namespace game
