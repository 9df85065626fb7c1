// The studio's editor messages as the engine handles them: every refusal
// with its exact reply and nothing changed, and what each accepted message
// does to the session; the editor-mode input and its modifier names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/editor_link_messages.h"
#include "editor/editor_session.h"
#include "editor_fixture.h"

namespace game {
namespace {

using editor_test::add;
using editor_test::BoxNode;
using editor_test::canvas_of;
using nlohmann::json;

// A box at the origin seen from (0, 0, 10); window points are half the
// canvas points, so a handler that skips the mapping aims at the wrong place.
struct Link {
  // The context below holds raw pointers to this tree and session, so a Link is built in place and
  // used where it stands; a copy's context would still point into the source object.
  SceneTree tree;
  EditorSession s;
  EditorLinkContext context;
  std::vector<json> replies;
  Link() {
    editor_test::look_down_z(s);
    add<BoxNode>(tree.root(), "box");
    s.studio_connected = true;
    context.tree = &tree;
    context.session = &s;
    // The mapping doubles both coordinates, so window (100, 50) becomes canvas (200, 100). An
    // identity mapping would let a handler that forgets to call it pass.
    context.window_to_canvas = [](Vec2 p) { return Vec2{p.x * 2.0f, p.y * 2.0f}; };
  }
  // The result tells whether the message was taken as an editor message, not whether it succeeded:
  // a refusal also returns true. Replies are cleared first, so a test must check them before its
  // next send.
  bool send(const json& message) {
    replies.clear();
    return handle_editor_message(message, context, replies);
  }
  // The inverse of window_to_canvas: it projects through the session's current camera and then
  // halves. A point computed before a camera move no longer lies over the same world position
  // afterwards.
  Vec2 window_of(const Vec3d& world) {
    const Vec2 c = canvas_of(s, world);
    return {c.x / 2.0f, c.y / 2.0f};
  }
  // Everything a client could observe of the camera.
  json camera() const { return s.camera_state_json(); }
};

// Replies are compared as whole JSON values, so an extra member in an error reply fails a test
// just as a wrong text does.
json error(const std::string& text) { return {{"type", "error"}, {"message", text}}; }

TEST(EditorLinkMessages, RefusalsReplyOnceAndChangeNothing) {
  // This tail is part of an exact comparison: adding or reordering camera ops in the handler's
  // reply means changing it here too.
  const std::string camera_op_list = "(orbit, pan, look, zoom, wheel, dolly, set, frame, frame_all)";
  struct Case {
    json message;
    std::string reply;
  };
  // One bad member refuses the whole message. The look case has a good dx and a string dy, and the
  // set case has a valid yaw before a bad fov; since the camera must come out equal, a handler has
  // to check every member before it writes the first. Values of 1e31 count as not finite, although
  // a float could hold them.
  const std::vector<Case> cases = {
      {{{"type", "editor_camera"}, {"op", "orbit"}}, "editor_camera orbit: needs finite dx and / or dy (window pt)"},
      {{{"type", "editor_camera"}, {"op", "pan"}, {"dx", 1e31}}, "editor_camera pan: needs finite dx and / or dy (window pt)"},
      {{{"type", "editor_camera"}, {"op", "look"}, {"dx", 1}, {"dy", "2"}},
       "editor_camera look: needs finite dx and / or dy (window pt)"},
      {{{"type", "editor_camera"}, {"op", "zoom"}, {"dy", nullptr}},
       "editor_camera zoom: needs finite dx and / or dy (window pt)"},
      {{{"type", "editor_camera"}, {"op", "wheel"}}, "editor_camera wheel: needs a finite wheel_y (+ = closer)"},
      {{{"type", "editor_camera"}, {"op", "wheel"}, {"wheel_y", -1e31}},
       "editor_camera wheel: needs a finite wheel_y (+ = closer)"},
      {{{"type", "editor_camera"}, {"op", "dolly"}, {"factor", 0}},
       "editor_camera dolly: needs a factor > 0 (distance *= factor)"},
      {{{"type", "editor_camera"}, {"op", "dolly"}, {"factor", -2}},
       "editor_camera dolly: needs a factor > 0 (distance *= factor)"},
      {{{"type", "editor_camera"}, {"op", "dolly"}, {"factor", "2"}},
       "editor_camera dolly: needs a factor > 0 (distance *= factor)"},
      {{{"type", "editor_camera"}, {"op", "set"}, {"yaw", 10}, {"fov", "wide"}},
       "editor_camera set: fov expects a finite number, got \"wide\""},
      {{{"type", "editor_camera"}, {"op", "frame"}},
       "editor_camera frame: nothing to frame (no selection, or node_path does not name a node)"},
      {{{"type", "editor_camera"}, {"op", "frame"}, {"node_path", "/nope"}},
       "editor_camera frame: nothing to frame (no selection, or node_path does not name a node)"},
      {{{"type", "editor_camera"}, {"op", "frame"}, {"node_path", 3}},
       "editor_camera frame: nothing to frame (no selection, or node_path does not name a node)"},
      {{{"type", "editor_camera"}}, "editor_camera: unknown op \"\" " + camera_op_list},
      {{{"type", "editor_camera"}, {"op", 5}}, "editor_camera: unknown op \"\" " + camera_op_list},
      {{{"type", "editor_camera"}, {"op", "spin"}}, "editor_camera: unknown op \"spin\" " + camera_op_list},
      {{{"type", "editor_pick"}, {"x", 1}}, "editor_pick: needs finite x / y (window pt)"},
      {{{"type", "editor_hover"}, {"x", 1}, {"y", 1e31}}, "editor_hover: needs finite x / y (window pt)"},
      {{{"type", "editor_drag"}, {"phase", "down"}, {"x", "1"}, {"y", 1}}, "editor_drag down: needs finite x / y (window pt)"},
      {{{"type", "editor_drag"}, {"phase", "move"}}, "editor_drag move: needs finite x / y (window pt)"},
      {{{"type", "editor_drag"}, {"phase", "hold"}}, "editor_drag: unknown phase \"hold\" (down, move, up, cancel)"},
      {{{"type", "editor_drag"}}, "editor_drag: unknown phase \"\" (down, move, up, cancel)"},
      {{{"type", "editor_select"}, {"node_path", 5}}, "editor_select: needs node_path (a string, or null to clear)"},
      {{{"type", "editor_select"}}, "editor_select: needs node_path (a string, or null to clear)"},
      {{{"type", "editor_tool"}, {"tool", "rotate"}}, "editor_tool: unknown tool \"rotate\" (move, view)"},
      {{{"type", "editor_zoom"}},
       "unknown editor message type \"editor_zoom\" (editor_camera, editor_pick, editor_drag, editor_hover, "
       "editor_select, editor_tool)"},
  };
  for (const Case& c : cases) {
    // Each case gets its own Link, so a change that slips through in one refusal cannot hide or
    // cause a failure in the next.
    Link link;
    // With no selection, the frame case that has no node_path has nothing to fall back on and must
    // be refused.
    link.s.selection_path = "";
    // Lowered here so that a raised flag after the send can come from the refused message alone.
    link.s.camera_changed = false;
    const json before = link.camera();
    EXPECT_TRUE(link.send(c.message)) << c.message.dump();
    // Comparing the whole vector also checks the count: a second reply, or none, fails.
    EXPECT_EQ(link.replies, std::vector<json>{error(c.reply)}) << c.message.dump();
    EXPECT_EQ(link.camera(), before) << c.message.dump();
    EXPECT_FALSE(link.s.camera_changed) << c.message.dump();
    // Outgoing messages are a separate queue from the replies, so an empty reply check would not
    // notice a selection or an edit queued by mistake.
    EXPECT_TRUE(link.s.take_outgoing().empty()) << c.message.dump();
  }
}

TEST(EditorLinkMessages, OnlyEditorTypesAndOnlyInEditorMode) {
  Link link;
  // The type match is case-sensitive, and the bare word "editor" does not qualify. A false result
  // with no reply leaves the message for another handler.
  for (const char* type : {"editor", "hello", "", "Editor_camera"}) {
    EXPECT_FALSE(link.send({{"type", type}})) << type;
    EXPECT_TRUE(link.replies.empty()) << type;
  }
  // A message that is not an object has no type to read; it must be declined like a foreign type
  // instead of throwing.
  EXPECT_FALSE(link.send(json::array({1})));
  link.context.session = nullptr;
  EXPECT_TRUE(link.send({{"type", "editor_pick"}, {"x", 1}, {"y", 1}}));
  EXPECT_EQ(link.replies,
            std::vector<json>{error("editor_pick: the engine is not in editor mode (launch it with --editor)")});
  link.context.session = &link.s;
  link.context.tree = nullptr;
  // A missing tree counts as not being in editor mode, just like a missing session. The type here
  // is unknown as well, yet the reply is about the mode, so that check has to come before the type
  // is looked up.
  EXPECT_TRUE(link.send({{"type", "editor_whatever"}}));
  EXPECT_EQ(link.replies,
            std::vector<json>{error("editor_whatever: the engine is not in editor mode (launch it with --editor)")});
}

TEST(EditorLinkMessages, CameraOpsMoveTheCameraAndMarkItChanged) {
  {
    // Only dy: an orbit by (0, dy), the yaw left alone.
    Link link, expected;
    // The expected state comes from calling the session directly on a second Link with the same
    // start, so the test checks the forwarding and does not repeat the orbit arithmetic.
    expected.s.orbit(0.0f, 30.0f);
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "orbit"}, {"dy", 30}}));
    EXPECT_TRUE(link.replies.empty());
    EXPECT_EQ(link.camera(), expected.camera());
    EXPECT_FLOAT_EQ(link.s.yaw, 0.0f);
    // Without this, an orbit that did nothing on both Links would satisfy the comparison above.
    EXPECT_NE(link.s.pitch, 0.0f);
    EXPECT_TRUE(link.s.camera_changed);
  }
  {
    // 1e30 is still a number; the pan's effect equals the session's own.
    Link link, expected;
    expected.s.pan(1e30f, 0.0f);
    // Set on one Link alone: the pan sent there has to clear it.
    link.s.frame_all_pending = true;
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "pan"}, {"dx", 1e30}}));
    EXPECT_TRUE(link.replies.empty());
    EXPECT_EQ(link.camera(), expected.camera());
    EXPECT_FALSE(link.s.frame_all_pending) << "a camera move replaces a pending frame-all";
  }
  {
    Link link;
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "dolly"}, {"factor", 2}}));
    // The camera starts at distance 10, and the factor multiplies it: 10 * 2 = 20.
    EXPECT_FLOAT_EQ(link.s.distance, 20.0f);
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "zoom"}, {"dx", 99}, {"dy", 0}}));
    EXPECT_FLOAT_EQ(link.s.distance, 20.0f) << "zoom uses only dy";
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "wheel"}, {"wheel_y", 1}}));
    EXPECT_LT(link.s.distance, 20.0f) << "a positive wheel_y comes closer";
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "set"}, {"yaw", 90}}));
    EXPECT_TRUE(link.replies.empty());
    // The message gives degrees and the session keeps radians: 90 becomes pi / 2, about 1.5707963.
    EXPECT_NEAR(link.s.yaw, 1.5707963f, 1e-6f);
    // Framing: the selection when node_path is null, the named node otherwise.
    link.s.selection_path = "/box";
    link.s.camera_changed = false;
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "frame"}, {"node_path", nullptr}}));
    EXPECT_TRUE(link.replies.empty());
    EXPECT_TRUE(link.s.camera_changed);
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "frame"}, {"node_path", "/box"}}));
    EXPECT_TRUE(link.replies.empty());
    // Lowered again because the framing just before raised it; otherwise the last check of this
    // block would fail.
    link.s.camera_changed = false;
    ASSERT_TRUE(link.send({{"type", "editor_camera"}, {"op", "frame_all"}}));
    EXPECT_TRUE(link.replies.empty());
    // The message merely records the request. The camera moves later, when the overlay is drawn
    // and the tree's bounds are gathered, so camera_changed is still false at this point.
    EXPECT_TRUE(link.s.frame_all_pending);
    EXPECT_FALSE(link.s.camera_changed);
  }
}

TEST(EditorLinkMessages, PickSelectToolAndDragsGoThroughTheWindowMapping) {
  Link link;
  const Vec2 on_box = link.window_of({0, 0, 0});
  // The window point is half the canvas point: the box is hit only when the
  // handler maps it.
  ASSERT_TRUE(link.send({{"type", "editor_pick"}, {"x", on_box.x}, {"y", on_box.y}}));
  EXPECT_TRUE(link.replies.empty());
  // Taking the messages also empties the queue, so the later emptiness check covers just the two
  // selects sent in between.
  std::vector<json> out = link.s.take_outgoing();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0]["type"], "editor_selection");
  EXPECT_EQ(out[0]["node_path"], "/box");
  // Selecting from the studio queues nothing; null clears.
  ASSERT_TRUE(link.send({{"type", "editor_select"}, {"node_path", nullptr}}));
  EXPECT_TRUE(link.replies.empty());
  EXPECT_EQ(link.s.selection_path, "");
  ASSERT_TRUE(link.send({{"type", "editor_select"}, {"node_path", "/box"}}));
  EXPECT_EQ(link.s.selection_path, "/box");
  EXPECT_TRUE(link.s.take_outgoing().empty());
  ASSERT_TRUE(link.send({{"type", "editor_hover"}, {"x", on_box.x}, {"y", on_box.y}}));
  EXPECT_TRUE(link.replies.empty());

  // A drag from the X handle: its axis and id come back, the edits are queued.
  const float scale = link.s.gizmo_anchor(link.tree).scale;
  const Vec2 handle = link.window_of({0.9 * scale, 0, 0});
  ASSERT_TRUE(link.send({{"type", "editor_drag"}, {"phase", "down"}, {"x", handle.x}, {"y", handle.y}}));
  ASSERT_EQ(link.replies.size(), 1u);
  // The drag number is 1 because this is the session's first drag; another drag started earlier in
  // this test would change it.
  EXPECT_EQ(link.replies[0], (json{{"type", "editor_drag"}, {"phase", "down"}, {"axis", "x"}, {"drag", 1}}));
  // From 0.9 to 1.9 is a pull of one whole scale along x, enough to produce a real move edit.
  const Vec2 further = link.window_of({1.9 * scale, 0, 0});
  ASSERT_TRUE(link.send({{"type", "editor_drag"}, {"phase", "move"}, {"x", further.x}, {"y", further.y}}));
  // Releasing needs no x / y; the refusals above demand a point for down and move.
  ASSERT_TRUE(link.send({{"type", "editor_drag"}, {"phase", "up"}}));
  EXPECT_TRUE(link.replies.empty());
  std::vector<std::string> phases;
  for (const json& m : link.s.take_outgoing()) {
    // Other message types may share the queue, so just the edits are collected. One move and the
    // release must give exactly "move" and then "end".
    if (m["type"] == "editor_edit") phases.push_back(m["phase"]);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"move", "end"}));

  // Down on empty space: no drag, both members null.
  ASSERT_TRUE(link.send({{"type", "editor_drag"}, {"phase", "down"}, {"x", 1}, {"y", 1}}));
  // A miss is still answered, with nulls in place of the axis and id, so the sender can tell it
  // from a drag that started.
  const json no_drag = {{"type", "editor_drag"}, {"phase", "down"}, {"axis", nullptr}, {"drag", nullptr}};
  EXPECT_EQ(link.replies, std::vector<json>{no_drag});
  // Cancelling while no drag is running is accepted silently.
  ASSERT_TRUE(link.send({{"type", "editor_drag"}, {"phase", "cancel"}}));
  EXPECT_TRUE(link.replies.empty());

  ASSERT_TRUE(link.send({{"type", "editor_tool"}, {"tool", "view"}}));
  EXPECT_EQ(link.s.tool, EditorSession::kViewTool);
  ASSERT_TRUE(link.send({{"type", "editor_tool"}, {"tool", "move"}}));
  EXPECT_EQ(link.s.tool, EditorSession::kMoveTool);
}

TEST(EditorLinkMessages, InputModsAreTheFourLowerCaseNames) {
  struct Case {
    json message;
    bool ok;
    uint32_t mask;
  };
  // Absent, null and empty all mean no modifiers, and a repeated "alt" sets its bit once. One bad
  // entry refuses the whole list, even after a valid "alt". The {{"alt", true}} entry builds a
  // JSON object, not an array. The last message is itself an array, so it has no "mods" member and
  // passes with mask 0.
  const std::vector<Case> cases = {
      {json::object(), true, 0},
      {{{"mods", nullptr}}, true, 0},
      {{{"mods", json::array()}}, true, 0},
      {{{"mods", {"alt", "meta", "alt"}}}, true, kEditorModAlt | kEditorModMeta},
      {{{"mods", {"shift", "ctrl"}}}, true, kEditorModShift | kEditorModCtrl},
      {{{"mods", {"Alt"}}}, false, 0},
      {{{"mods", {"alt", 1}}}, false, 0},
      {{{"mods", "alt"}}, false, 0},
      {{{"mods", {{"alt", true}}}}, false, 0},
      {json::array({"alt"}), true, 0},
  };
  for (const Case& c : cases) {
    // A leftover value: an accepted message without modifiers must overwrite it with 0, not leave
    // the mask alone.
    uint32_t mask = 99;
    EXPECT_EQ(parse_input_mods(c.message, mask), c.ok) << c.message.dump();
    // After a refusal the mask is left unchecked, so callers should not rely on its value.
    if (c.ok) {
      EXPECT_EQ(mask, c.mask) << c.message.dump();
    }
  }
}

TEST(EditorLinkMessages, StudioInputDrivesThePointerModesAndKeys) {
  Link link;
  // The pointer position travels as arguments beside the message, which is why most inputs below
  // carry no x / y.
  auto input = [&](const json& message, float x = 0.0f, float y = 0.0f) {
    link.replies.clear();
    handle_studio_input(message, x, y, link.context, link.replies);
  };
  // Alt with the left button orbits; the move turns the camera.
  input({{"type", "input"}, {"kind", "mouse_down"}, {"button", 1}, {"mods", {"alt"}}}, 100, 100);
  EXPECT_TRUE(link.replies.empty());
  EXPECT_EQ(link.s.pointer_mode, EditorSession::kOrbit);
  // The move names neither button nor modifiers; the mode chosen at mouse_down carries it until
  // mouse_up.
  input({{"type", "input"}, {"kind", "mouse_move"}}, 120, 100);
  EXPECT_NE(link.s.yaw, 0.0f);
  input({{"type", "input"}, {"kind", "mouse_up"}, {"button", 1}}, 120, 100);
  EXPECT_EQ(link.s.pointer_mode, EditorSession::kIdle);
  // A "button" of another type counts as absent (the left button).
  input({{"type", "input"}, {"kind", "mouse_down"}, {"button", "3"}, {"mods", {"alt"}}}, 10, 10);
  EXPECT_EQ(link.s.pointer_mode, EditorSession::kOrbit);
  input({{"type", "input"}, {"kind", "mouse_up"}, {"button", 1}}, 10, 10);
  input({{"type", "input"}, {"kind", "mouse_down"}, {"button", 3}}, 10, 10);
  EXPECT_EQ(link.s.pointer_mode, EditorSession::kLook);
  // Released so that the idle check after the dropped mouse_down below has a clean start.
  input({{"type", "input"}, {"kind", "mouse_up"}, {"button", 3}}, 10, 10);

  const float distance = link.s.distance;
  input({{"type", "input"}, {"kind", "wheel"}, {"wheel_y", 2}});
  EXPECT_LT(link.s.distance, distance);
  EXPECT_TRUE(link.s.camera_changed);
  input({{"type", "input"}, {"kind", "key_down"}, {"key", "Space"}});
  EXPECT_TRUE(link.s.space_held);
  // The key name is matched without regard to case: "Space" presses and "space" releases the same
  // key.
  input({{"type", "input"}, {"kind", "key_up"}, {"key", "space"}});
  EXPECT_FALSE(link.s.space_held);

  input({{"type", "input"}, {"kind", "pinch"}});
  EXPECT_EQ(link.replies, std::vector<json>{error("input: unknown kind \"pinch\"")});
  // The reply quotes the dropped message. nlohmann::json keeps object keys sorted, so the text
  // runs kind, mods, type, x, y, whatever order they are written in here.
  const json bad = {{"type", "input"}, {"kind", "mouse_down"}, {"x", 1}, {"y", 2}, {"mods", {"Alt"}}};
  input(bad, 1, 2);
  EXPECT_EQ(link.replies, std::vector<json>{error(
                              "input: \"mods\" must be an array of \"alt\" / \"shift\" / \"ctrl\" / \"meta\"; dropped: "
                              "{\"kind\":\"mouse_down\",\"mods\":[\"Alt\"],\"type\":\"input\",\"x\":1,\"y\":2}")});
  // Bad modifiers drop the whole event; starting a plain left press instead would do something the
  // user did not ask for.
  EXPECT_EQ(link.s.pointer_mode, EditorSession::kIdle);
  // Without a tree nothing happens and nothing is said.
  link.context.tree = nullptr;
  input({{"type", "input"}, {"kind", "pinch"}});
  EXPECT_TRUE(link.replies.empty());
}

TEST(EditorLinkMessages, FiniteNumbersStopAtTenToTheThirty) {
  struct Case {
    json value;
    bool ok;
  };
  // The limit of 1e30 is inclusive and applies to both signs. The largest 64-bit unsigned integer,
  // about 1.8e19, is well inside it. Strings, null and booleans are refused, not converted, so
  // true does not become 1.
  const std::vector<Case> cases = {{1e30, true}, {-1e30, true}, {1e31, false}, {0, true},
                                   {18446744073709551615ull, true}, {"1", false}, {nullptr, false}, {true, false}};
  for (const Case& c : cases) {
    // A refused value must leave the output as it was, so a caller's default survives; 7 would
    // reveal a write.
    float out = 7.0f;
    EXPECT_EQ(read_finite_number(json{{"v", c.value}}, "v", out), c.ok) << c.value.dump();
    if (!c.ok) {
      EXPECT_EQ(out, 7.0f);
    }
  }
  float out = 0.0f;
  // A missing key fails the same way as a value of the wrong type.
  EXPECT_FALSE(read_finite_number(json{{"w", 1}}, "v", out));
}

}  // namespace
}  // namespace game
