// The members of Camera2D, FadeRegion2D, Polygon2D and Line2D as scripts
// use them: every refusal with its text and the old value kept, the point
// lists in both element forms, the mode names, the fade override and the
// camera's current-camera and screen-centre answers.
#include <cmath>

#include "api_fixture.h"
#include "assets/texture.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "scene3d/boards/animated_sprite_3d.h"

namespace api_test {
namespace {

using game::Vec2;

class Shapes2DMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    tree_->set_viewport_size_2d({320, 180});
    cam_ = add(std::make_unique<game::Camera2D>("Cam"));
    cam2_ = add(std::make_unique<game::Camera2D>("Cam2"));
    fade_ = add(std::make_unique<game::FadeRegion2D>("Fade"));
    poly_ = add(std::make_unique<game::Polygon2D>("Poly"));
    line_ = add(std::make_unique<game::Line2D>("Line"));
    add(std::make_unique<game::Node2D>("Plain"));
    poly_->set_points({{0, 0}, {10, 0}, {10, 10}});
    line_->set_points({{0, 0}, {5, 5}});
    prelude_ =
        "local root = Engine.tree_root(); local Cam = root:get_node('Cam'); local Cam2 = root:get_node('Cam2'); "
        "local Fade = root:get_node('Fade'); local Poly = root:get_node('Poly'); local Line = root:get_node('Line'); "
        "local Plain = root:get_node('Plain'); "
        "local function pts(n) local s = {} for _, p in ipairs(n.points) do s[#s + 1] = p.x .. ',' .. p.y end "
        "return table.concat(s, ' ') end; ";
  }

  template <class T>
  T* add(std::unique_ptr<T> node) {
    return static_cast<T*>(tree_->root()->add_child(std::move(node)));
  }

  game::Camera2D* cam_ = nullptr;
  game::Camera2D* cam2_ = nullptr;
  game::FadeRegion2D* fade_ = nullptr;
  game::Polygon2D* poly_ = nullptr;
  game::Line2D* line_ = nullptr;
};

TEST_F(Shapes2DMembersTest, EveryRefusalSaysWhatIsWrongAndKeepsTheOldValue) {
  struct Case {
    std::string body;
    std::string message;
    std::string kept;  // an expression that still reads the old value
    std::string old_value;
  };
  const std::string bow_tie = "{{0, 0}, {10, 10}, {10, 0}, {0, 10}}";
  const std::vector<Case> cases = {
      {"Poly.points = {{0, 0}, {1, 1}}", "points: needs at least 3 points, got 2", "pts(Poly)", "0,0 10,0 10,10"},
      {"local t = {} for i = 1, 2049 do t[i] = {i, 0/0} end Poly.points = t", "points: too many points: 2049 (max 2048)",
       "pts(Poly)", "0,0 10,0 10,10"},
      {"Line.points = {{0, 0}, {x = 1}}", "points[2] must be a Vec2 ({x=, y=} or a {x, y} pair)", "pts(Line)",
       "0,0 5,5"},
      {"Poly.points = {{x = 1}}", "points[1] must be a Vec2 ({x=, y=} or a {x, y} pair)", "pts(Poly)",
       "0,0 10,0 10,10"},
      {"Line.points = {{0, 0}, {1, 1}, {math.huge, 0}}", "points: points[2] is not finite", "pts(Line)", "0,0 5,5"},
      {"Poly.points = " + bow_tie, "points: self-intersecting polygon (the ring must be a simple polygon)",
       "pts(Poly)", "0,0 10,0 10,10"},
      {"Line.points = 5", "", "pts(Line)", "0,0 5,5"},  // Luau's own table-argument error
      {"Line.width = -1", "width must be a finite number >= 0 (got -1.000000)", "Line.width", "3"},
      {"Line.width = math.huge", "width must be a finite number >= 0 (got inf)", "Line.width", "3"},
      {"Line.cap_mode = 'Round'", "cap_mode: 'Round' is not one of \"butt\" | \"square\" | \"round\"",
       "Line.cap_mode", "butt"},
      {"Line.joint_mode = 'rounded'", "joint_mode: 'rounded' is not one of \"miter\" | \"bevel\" | \"round\"",
       "Line.joint_mode", "miter"},
      {"Line.blend_mode = 'add'",
       "blend_mode: 'add' is not one of \"normal\" | \"additive\" | \"multiply\" | \"screen\"", "Line.blend_mode",
       "normal"},
      {"Poly.blend_mode = 'Screen'",
       "blend_mode: 'Screen' is not one of \"normal\" | \"additive\" | \"multiply\" | \"screen\"",
       "Poly.blend_mode", "normal"},
      {"Cam.zoom = {x = 0, y = 1}",
       "Camera2D.zoom: components must be finite and non-zero (got 0.000000, 1.000000). 1 = no zoom, 2 = twice as "
       "close.",
       "Cam.zoom.x", "1"},
      {"Cam.offset = {x = 1, y = math.huge}", "Camera2D: Vec2 components must be finite (got 1.000000, inf)",
       "Cam.offset.y", "0"},
      {"Cam.position_smoothing_speed = -2",
       "Camera2D.position_smoothing_speed: must be a finite number >= 0 (1/seconds, got -2.000000). 5 is a soft "
       "follow, 15 is tight; to turn smoothing off set position_smoothing_enabled = false.",
       "Cam.position_smoothing_speed", "5"},
      {"Cam.limit_left = -math.huge", "Camera2D: value must be a finite number (got -inf)", "Cam.limit_left",
       "-10000000"},
      {"Cam.drag_top_margin = 1.5",
       "Camera2D drag margin: must be within [0, 1] \xE2\x80\x94 a fraction of half the visible screen (got "
       "1.500000). 0 = no dead zone on that side, 1 = the target may reach the screen edge.",
       "Cam.drag_top_margin", "0.20000000298023224"},
      {"Fade.computed_opacity = 0.5", "computed_opacity is read-only (derived from the observer)",
       "Fade.computed_opacity", "1"},
  };
  for (const Case& c : cases) {
    const std::string got = error_of(c.body);
    EXPECT_NE(got, "ok") << c.body;
    if (!c.message.empty()) {
      EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.body;
    }
    EXPECT_EQ(eval(c.kept), c.old_value) << c.body;
  }
}

TEST_F(Shapes2DMembersTest, PointListsReadBackAsNewXYTables) {
  // Both element forms; every read is a new table, so editing one leaves the node alone.
  ASSERT_TRUE(run("Line.points = {{1, 2}, {x = 3, y = 4}}"));
  EXPECT_EQ(eval("pts(Line)"), "1,2 3,4");
  EXPECT_EQ(eval("Line.points[1].x, Line.points[1][1], Line.points ~= Line.points"), "1\tnil\ttrue");
  ASSERT_TRUE(run("local p = Line.points; p[1].x = 99"));
  EXPECT_EQ(eval("pts(Line)"), "1,2 3,4");
  // The bow-tie a polygon refuses is a fine polyline.
  ASSERT_TRUE(run("Line.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}}"));
  EXPECT_EQ(line_->points().size(), 4u);
  ASSERT_TRUE(run("Poly.points = {{0, 0}, {x = 20, y = 0}, {20, 20}, {0, 20}}"));
  EXPECT_EQ(eval("pts(Poly)"), "0,0 20,0 20,20 0,20");
  ASSERT_TRUE(run("local t = {} for i = 1, 2048 do t[i] = {i, i % 2} end Line.points = t"));
  EXPECT_EQ(line_->points().size(), 2048u);
  // A frozen list, frozen points and numeric-text coordinates read as the general reader reads them.
  ASSERT_TRUE(run("Line.points = table.freeze({table.freeze({x = 1, y = 2}), {'3', 4}, {x = 5, y = '6'}})"));
  EXPECT_EQ(eval("pts(Line)"), "1,2 3,4 5,6");
  // {} clears either.
  ASSERT_TRUE(run("Poly.points = {}; Line.points = {}"));
  EXPECT_EQ(eval("#Poly.points, #Line.points"), "0\t0");
}

TEST_F(Shapes2DMembersTest, LongMixedListsReadEveryElementAsTheGeneralReaderDoes) {
  // Long runs of plain elements take the compiled reader; every other shape of
  // element between them is read by the general rules (metamethods, numeric
  // text, x/y before [1]/[2]), and the numbers round to floats the same way.
  ASSERT_TRUE(run("local t = {} "
                  "for i = 1, 200 do t[i] = {x = i * 0.1, y = -i * 0.3} end "
                  "t[201] = setmetatable({1, 2}, {__index = {x = 5, y = 6}}) "
                  "t[202] = {x = 1, [1] = 3, [2] = 4} "
                  "t[203] = {x = 7, y = 8, 9, 10} "
                  "t[204] = {'11', 12} "
                  "t[205] = setmetatable({x = 13}, {__index = {y = 14}}) "
                  "for i = 206, 300 do t[i] = {i * 1e-41, -i} end "
                  "Line.points = t"));
  const std::vector<Vec2>& p = line_->points();
  ASSERT_EQ(p.size(), 300u);
  for (int i = 1; i <= 200; ++i) {
    EXPECT_EQ(p[static_cast<size_t>(i - 1)].x, static_cast<float>(i * 0.1)) << i;
    EXPECT_EQ(p[static_cast<size_t>(i - 1)].y, static_cast<float>(-i * 0.3)) << i;
  }
  EXPECT_EQ(p[200], (Vec2{5, 6}));
  EXPECT_EQ(p[201], (Vec2{3, 4}));
  EXPECT_EQ(p[202], (Vec2{7, 8}));
  EXPECT_EQ(p[203], (Vec2{11, 12}));
  EXPECT_EQ(p[204], (Vec2{13, 14}));
  for (int i = 206; i <= 300; ++i) {
    EXPECT_EQ(p[static_cast<size_t>(i - 1)].x, static_cast<float>(i * 1e-41)) << i;  // below float's normal range
    EXPECT_EQ(p[static_cast<size_t>(i - 1)].y, static_cast<float>(-i)) << i;
  }
  // A bad element after a long plain run is named by its own position; the
  // coordinate check still counts from 0.
  EXPECT_EQ(error_of("local t = {} for i = 1, 100 do t[i] = {x = i, y = i} end t[101] = {x = 1} "
                     "Line.points = t"),
            "points[101] must be a Vec2 ({x=, y=} or a {x, y} pair)");
  EXPECT_EQ(error_of("local t = {} for i = 1, 100 do t[i] = {i, i} end t[60] = 5 Line.points = t"),
            "points[60] must be a Vec2 ({x=, y=} or a {x, y} pair)");
  EXPECT_EQ(error_of("local t = {} for i = 1, 100 do t[i] = {x = i, y = i} end t[90].y = 1e39 "
                     "Line.points = t"),
            "points: points[89] is not finite");
  EXPECT_EQ(line_->points().size(), 300u);
}

TEST_F(Shapes2DMembersTest, RewritingTheSameListKeepsTheMeshAndNestedWritesKeepTheirOwnPoints) {
  testkit::RecordingRenderer r;
  ASSERT_TRUE(run("Line.points = {{0, 0}, {10, 0}, {10, 10}}"));
  line_->draw_2d(r);
  EXPECT_EQ(line_->rebuild_count(), 1u);
  // The same points again (a new table): no rebuild. One changed point: a rebuild.
  ASSERT_TRUE(run("Line.points = {{0, 0}, {x = 10, y = 0}, {10, 10}}"));
  line_->draw_2d(r);
  EXPECT_EQ(line_->rebuild_count(), 1u);
  ASSERT_TRUE(run("Line.points = {{0, 0}, {10, 0}, {10, 11}}"));
  line_->draw_2d(r);
  EXPECT_EQ(line_->rebuild_count(), 2u);
  // A shorter list that starts the same is a change.
  ASSERT_TRUE(run("Line.points = {{0, 0}, {10, 0}}"));
  line_->draw_2d(r);
  EXPECT_EQ(line_->rebuild_count(), 3u);
  poly_->draw_2d(r);
  ASSERT_TRUE(run("Poly.points = {{0, 0}, {10, 0}, {10, 10}}"));
  poly_->draw_2d(r);
  EXPECT_EQ(poly_->rebuild_count(), 1u);
  // An element whose fields come from a metamethod that writes another
  // shape's points mid-read: each write ends with its own list.
  ASSERT_TRUE(run("local odd = setmetatable({}, {__index = function(_, k) "
                  "Poly.points = {{1, 1}, {9, 1}, {9, 9}, {1, 9}} return k == 'x' and 7 or 8 end}) "
                  "Line.points = {{1, 2}, odd, {3, 4}}"));
  EXPECT_EQ(eval("pts(Line)"), "1,2 7,8 3,4");
  EXPECT_EQ(eval("pts(Poly)"), "1,1 9,1 9,9 1,9");
}

TEST_F(Shapes2DMembersTest, StrokeSettingsStoreOnTheNode) {
  ASSERT_TRUE(run("Line.cap_mode = 'round'; Line.joint_mode = 'bevel'; Line.width = 0; Line.closed = true; "
                  "Line.antialiased = true; Line.blend_mode = 'multiply'; Line.color = {r = 1, g = 0, b = 0, a = 0.5}"));
  EXPECT_EQ(eval("Line.cap_mode, Line.joint_mode, Line.width, Line.closed, Line.antialiased, Line.blend_mode"),
            "round\tbevel\t0\ttrue\ttrue\tmultiply");
  EXPECT_EQ(line_->cap_mode, game::kLineCapRound);
  EXPECT_EQ(line_->joint_mode, game::kLineJointBevel);
  EXPECT_FLOAT_EQ(line_->color.a, 0.5f);
  ASSERT_TRUE(run("Poly.blend_mode = 'screen'; Poly.antialiased = true; Poly.color = {0, 1, 0, 1}"));
  EXPECT_EQ(eval("Poly.blend_mode, Poly.antialiased, Poly.color.g, Poly.color.r"), "screen\ttrue\t1\t0");
  // A stored mode outside the names reads as the first one.
  line_->blend_mode = 9;
  line_->cap_mode = 7;
  EXPECT_EQ(eval("Line.blend_mode, Line.cap_mode"), "normal\tbutt");
  // The members belong to their own classes only.
  EXPECT_NE(error_of("Plain.points = {}").find("points"), std::string::npos);
  EXPECT_EQ(eval("Cam.points"), "<raised>");
}

TEST_F(Shapes2DMembersTest, FadeRegionOverrideAndComputedOpacity) {
  EXPECT_EQ(eval("Fade.observer_override"), "nil");
  ASSERT_TRUE(run("Fade.observer_override = 3"));
  EXPECT_EQ(eval("Fade.observer_override"), "3");
  ASSERT_TRUE(run("Fade.observer_override = nil"));
  EXPECT_EQ(eval("Fade.observer_override"), "nil");
  EXPECT_FALSE(fade_->has_observer_override);
  ASSERT_TRUE(run("Fade.fade_left = -2; Fade.fade_right = 100; Fade.region_left = 0; Fade.region_right = 1000"));
  EXPECT_EQ(eval("Fade.fade_left, Fade.fade_right, Fade.region_right"), "0\t100\t1000");
  // The factor is taken when the node's opacity is; 50 of a 100-wide ramp is half.
  ASSERT_TRUE(run("Fade.observer_override = 950"));
  fade_->get_opacity();
  EXPECT_EQ(eval("Fade.computed_opacity"), "0.5");
}

// The bounds and the override are stored as written, a non-finite number
// too; the opacity taken from them stays a number in [0, 1].
TEST_F(Shapes2DMembersTest, FadeRegionStoresNonFiniteBoundsAndStillFades) {
  ASSERT_TRUE(run("Fade.region_left = -math.huge; Fade.region_right = math.huge; Fade.fade_left = math.huge; "
                  "Fade.fade_right = 0/0; Fade.observer_override = math.huge"));
  EXPECT_EQ(eval("Fade.region_left, Fade.region_right, Fade.fade_left, Fade.observer_override"),
            "-inf\tinf\tinf\tinf");
  EXPECT_TRUE(std::isnan(fade_->fade_right));
  for (const char* observer : {"0", "math.huge", "0/0", "-math.huge"}) {
    ASSERT_TRUE(run(std::string("Fade.observer_override = ") + observer));
    const float opacity = fade_->get_opacity();
    EXPECT_TRUE(opacity >= 0.0f && opacity <= 1.0f) << observer << ": " << opacity;
    EXPECT_TRUE(fade_->computed_opacity >= 0.0f && fade_->computed_opacity <= 1.0f) << observer;
  }
}

TEST_F(Shapes2DMembersTest, CameraCurrentSmoothingAndScreenCentre) {
  ASSERT_TRUE(run("Cam:make_current()"));
  EXPECT_EQ(eval("Cam.is_current, Cam2.is_current"), "true\tfalse");
  cam2_->snap_next = false;
  ASSERT_TRUE(run("Cam2:make_current()"));
  EXPECT_EQ(tree_->current_camera_2d(), cam2_);
  EXPECT_TRUE(cam2_->snap_next);  // a new current camera snaps instead of sliding over
  EXPECT_EQ(eval("Cam.is_current, Cam2.is_current"), "false\ttrue");
  cam_->snap_next = false;
  ASSERT_TRUE(run("Cam:reset_smoothing()"));
  EXPECT_TRUE(cam_->snap_next);

  ASSERT_TRUE(run("Cam.zoom = {x = 2, y = 2}; Cam.offset = {x = 0, y = 0}; Cam.position_smoothing_enabled = true; "
                  "Cam.position_smoothing_speed = 15; Cam.limit_smoothed = true; Cam.drag_horizontal_enabled = true; "
                  "Cam.drag_left_margin = 0; Cam.drag_right_margin = 1"));
  EXPECT_EQ(eval("Cam.zoom.x, Cam.position_smoothing_enabled, Cam.position_smoothing_speed, Cam.drag_right_margin"),
            "2\ttrue\t15\t1");
  // Position moves the centre; with a limit in reach the zoom does too.
  ASSERT_TRUE(run("Cam.zoom = {x = 1, y = 1}; Cam.position_smoothing_enabled = false; "
                  "Cam.drag_horizontal_enabled = false; Cam.position = {x = 400, y = 500}"));
  EXPECT_EQ(eval("Cam.screen_center.x, Cam.screen_center.y"), "400\t500");
  ASSERT_TRUE(run("Cam.limit_left = 0; Cam.limit_top = 0; Cam.limit_right = 10000; Cam.limit_bottom = 10000; "
                  "Cam.limit_enabled = true; Cam.position = {x = 100, y = 90}"));
  EXPECT_EQ(eval("Cam.screen_center.x, Cam.screen_center.y"), "160\t90");
  ASSERT_TRUE(run("Cam.zoom = {x = 2, y = 2}"));
  EXPECT_EQ(eval("Cam.screen_center.x"), "100");
  EXPECT_EQ(eval("Cam.limit_left, Cam.limit_enabled"), "0\ttrue");
  EXPECT_NE(error_of("Cam.screen_center = {x = 1, y = 2}"), "ok");
}

// A sprite id no atlas holds is not a script error: one JSON line says so and
// the sprite shows nothing.
TEST_F(Shapes2DMembersTest, AnUnknownSpriteIdLogsItsCodeAndLeavesTheSpriteEmpty) {
  auto* sprite = add(std::make_unique<game::Sprite2D>("Spr"));
  sprite->sprite_id = "old";
  sprite->trim_offset = {3, 4};
  sprite->has_atlas_pivot = true;
  sprite->set_region(game::Rect2{8, 16, 32, 24});
  EXPECT_EQ(error_of("root:get_node('Spr').sprite = 'no_such_sprite'"), "ok");
  EXPECT_EQ(eval("root:get_node('Spr').sprite"), "nil");
  EXPECT_EQ(sprite->texture, nullptr);
  // The texture and the id go; the region stays, as with a texture write.
  EXPECT_EQ(eval("table.concat(root:get_node('Spr').region, ',')"), "8,16,32,24");
  sprite->sprite_id = "old";
  ASSERT_TRUE(run("root:get_node('Spr').sprite = nil"));
  EXPECT_EQ(sprite->sprite_id, "");
  EXPECT_EQ(eval("table.concat(root:get_node('Spr').region, ',')"), "8,16,32,24");
  EXPECT_EQ(log_.count("{\"code\":\"sprite.reference.unknown\",\"fix\":\"check the id against `atlas_pack.py "
                       "info`, or rebuild atlases (cmake --build)\",\"sprite\":\"no_such_sprite\"}"),
            1)
      << testing::PrintToString(log_.messages());
  // texture = nil drops the atlas sprite's trim and pivot with the texture.
  sprite->sprite_id = "old";
  sprite->has_atlas_pivot = true;
  ASSERT_TRUE(run("root:get_node('Spr').texture = nil"));
  EXPECT_EQ(sprite->sprite_id, "");
  EXPECT_FALSE(sprite->has_atlas_pivot);
  EXPECT_EQ(sprite->trim_offset.x, 0.0f);
  // A path that does not load drops the atlas sprite too: its page is gone.
  game::Texture page;
  sprite->texture = &page;
  sprite->sprite_id = "old";
  sprite->has_atlas_pivot = true;
  sprite->rotated = true;
  sprite->trim_offset = {3, 4};
  ASSERT_TRUE(run("root:get_node('Spr').texture = 'textures/no_such_texture.png'"));
  EXPECT_EQ(eval("root:get_node('Spr').sprite"), "nil");
  EXPECT_EQ(sprite->texture, nullptr);
  EXPECT_FALSE(sprite->has_atlas_pivot);
  EXPECT_FALSE(sprite->rotated);
  EXPECT_EQ(sprite->trim_offset.y, 0.0f);
}

// play() without a name resumes whenever the current name is not empty,
// a name the frames do not know included (it advances nothing), and
// resets neither frame nor clock.
TEST_F(Shapes2DMembersTest, PlayWithoutANameNeedsACurrentAnimation) {
  auto* anim = add(std::make_unique<game::AnimatedSprite2D>("Anim"));
  game::SpriteAnimation walk;
  walk.frames.resize(2);
  anim->animations["walk"] = walk;
  ASSERT_TRUE(run("root:get_node('Anim'):play()"));
  EXPECT_FALSE(anim->playing) << "no current name";
  anim->animation = "walk";
  anim->frame = 1;
  ASSERT_TRUE(run("root:get_node('Anim'):play()"));
  EXPECT_TRUE(anim->playing);
  EXPECT_EQ(anim->frame, 1);
  anim->playing = false;
  anim->animation = "ghost";
  ASSERT_TRUE(run("root:get_node('Anim'):play()"));
  EXPECT_TRUE(anim->playing) << "a name the frames do not know";
  EXPECT_EQ(anim->animation, "ghost");
  // AnimatedSprite3D alike.
  auto* board = add(std::make_unique<game::AnimatedSprite3D>("Board"));
  ASSERT_TRUE(run("root:get_node('Board'):play()"));
  EXPECT_FALSE(board->playing);
  board->animation = "ghost";
  ASSERT_TRUE(run("root:get_node('Board'):play()"));
  EXPECT_TRUE(board->playing);
}

// AnimatedSprite3D.animation = name (and :play(name)) plays a clip the frames
// know; any other name changes nothing.
TEST_F(Shapes2DMembersTest, AnAnimatedSprite3DKeepsItsClipForANameItsFramesLack) {
  auto* board = add(std::make_unique<game::AnimatedSprite3D>("Board"));
  game::SpriteAnimation walk;
  walk.frames.resize(2);
  board->animations["walk"] = walk;
  board->animations["bare"] = game::SpriteAnimation{};
  ASSERT_TRUE(run("root:get_node('Board').animation = 'walk'"));
  EXPECT_EQ(board->animation, "walk");
  EXPECT_TRUE(board->playing);
  board->frame = 1;
  for (const char* write : {"root:get_node('Board').animation = 'nope'", "root:get_node('Board'):play('nope')",
                            "root:get_node('Board').animation = 'bare'"}) {
    ASSERT_TRUE(run(write)) << write;
    EXPECT_EQ(board->animation, "walk") << write;
    EXPECT_TRUE(board->playing) << write;
    EXPECT_EQ(board->frame, 1) << write;
  }
}

// The same members as a game script meets them: a scene's nodes driven from
// a script's _ready, each refusal caught with pcall.
class ShapesFixtureTest : public ScriptApiTest {};

TEST_F(ShapesFixtureTest, TheProbeScriptPrintsEachRefusalAndWhatWasKept) {
  tree_->set_viewport_size_2d({320, 180});
  ASSERT_TRUE(loader_->load_scene("scenes/shapes.json", *tree_));
  tree_->update(0.1f);
  const std::vector<std::string> expected = {
      "poly two\tpoints: needs at least 3 points, got 2",
      "poly long\tpoints: too many points: 2049 (max 2048)",
      "poly half\tpoints[1] must be a Vec2 ({x=, y=} or a {x, y} pair)",
      "line inf\tpoints: points[1] is not finite",
      "poly bow\tpoints: self-intersecting polygon (the ring must be a simple polygon)",
      "poly kept\t0,0 10,0 10,10",
      "line bow\tok",
      "line now\t0,0 10,10 10,0 0,10",
      "width\twidth must be a finite number >= 0 (got -1.000000)",
      "width kept\t2",
      "cap\tcap_mode: 'Round' is not one of \"butt\" | \"square\" | \"round\"",
      "cap\tround",
      "zoom\tCamera2D.zoom: components must be finite and non-zero (got 0.000000, 1.000000). 1 = no zoom, 2 = twice "
      "as close.",
      "zoom kept\t1\t1",
      "computed\tcomputed_opacity is read-only (derived from the observer)",
      "line pairs\t1,2 3,4",
      "poly cleared\t0",
      "override\t25",
      "override\tnil",
      "current\tfalse\ttrue",
      "centre\t500\t40",
  };
  EXPECT_EQ(printed(), expected);
}

}  // namespace
}  // namespace api_test
