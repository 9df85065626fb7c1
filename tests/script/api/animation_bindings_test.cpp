// 3D animation as scripts meet it: Anim clip ids, track and blend-space
// handles with their checks and texts, handles of a freed player, signals
// from the tick's events, and the AnimationPlayer3D / BoneAttachment3D members.
#include "anim3d/anim_node_fixture.h"
#include "anim3d/bone_attachment_3d.h"
#include "anim3d/blend_space_decl.h"
#include "api_fixture.h"
#include "luau/runtime/luau_state.h"
#include "script/api/modules/animation_bindings.h"

namespace api_test {
namespace {

using namespace game::luau;

using game::testing_anim::hero_skin;
using game::testing_anim::marker;
using game::testing_anim::mesh_asset;
using game::testing_anim::window;

// One simulated frame in seconds. Expected counts and distances below follow from it: 80 ticks are
// 1.33 s, and a bone moving 2 m a second covers 2/60 = 0.0333 m in one tick.
constexpr float kTick = 1.0f / 60.0f;

// Builds a small scene in C++ (a skinned mesh with an animation player and a bone attachment below
// it) and drives it from Luau chunks. A script changes the state of a track, ticks() advances time
// so that fades move on and events fire, and the tests then read the result through the mixer or
// through another chunk. Track state lives in the player and not in the script handle: each chunk
// loads the clip again and still sees what an earlier chunk set.
class AnimScriptTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because it creates tree_, to which the nodes below are
    // added.
    ScriptApiTest::SetUp();
    auto mesh = std::make_unique<game::MeshInstance3D>("Hero");
    mesh->mesh_path = "assets/hero.glb";
    mesh->set_mesh(mesh_asset("assets/hero.glb", hero_skin()));
    mesh_ = static_cast<game::MeshInstance3D*>(tree_->root()->add_child(std::move(mesh)));
    auto player = std::make_unique<game::AnimationPlayer3D>("Anim");
    game::ClipSettings3D run;
    // The third value, "left", is what the marker's signal passes to its handler. The times are
    // seconds into a clip of 1 s, so a looping run meets the marker at 0.25 s and again at 1.25 s.
    run.markers = {marker(0.25f, "footstep", "left")};
    run.windows = {window("hit", 0.2f, 0.6f)};
    game::ClipSettings3D idle;
    // Idle must not loop, since the event test waits for its "ended" signal. The run clip keeps
    // the default, which scripts read back as looped = true.
    idle.loop = false;
    player->clip_decls = {{"hero.run", run}, {"hero.idle", idle}};
    player->bone_mask_decls = {{"upper", {"spine"}, {}}};
    game::BlendSpaceDecl move;
    move.name = "move";
    move.dimension = 1;
    // Idle sits at 0 and run at 1 on the single axis, so position 0.75 gives run a weight of 0.75
    // and idle the remaining 0.25.
    move.points = {{"hero.idle", -1, 0.0f, 0.0f}, {"hero.run", -1, 1.0f, 0.0f}};
    game::BlendSpaceDecl strafe;
    strafe.name = "strafe";
    strafe.dimension = 2;
    strafe.points = {{"hero.idle", -1, 0, 0}, {"hero.run", -1, 1, 0}, {"hero.run", -1, 0, 1}};
    // The declaration carries its triangles along with its points, so they are computed here,
    // after the points are filled in. The three points form one triangle with corners (0, 0), (1,
    // 0) and (0, 1).
    strafe.triangles = game::delaunay_triangulate(strafe.points);
    // The order matters: move becomes blend space 0 and strafe blend space 1, and the tests use
    // these numbers in blend_space_at() and in signal names such as "#b1.did_loop".
    player->blend_space_decls = {move, strafe};
    // The tree owns the player from here on and player_ is a plain pointer, which dangles once a
    // test has freed the node.
    player_ = static_cast<game::AnimationPlayer3D*>(mesh_->add_child(std::move(player)));
    auto sword = std::make_unique<game::BoneAttachment3D>("Sword");
    sword->bone_name = "hand";
    mesh_->add_child(std::move(sword));
    // These locals go in front of every chunk that run(), eval() and error_of() execute. A chunk
    // therefore needs a living Hero/Anim node, because the prelude already calls P:load on it. The
    // load also makes hero.run the first loaded clip, hence track 0.
    prelude_ = "local root = Engine.tree_root(); local P = root:get_node('Hero/Anim'); "
               "local Sword = root:get_node('Hero/Sword'); local run = P:load(Anim.hero.run); ";
  }
  // Advances the whole tree in fixed steps. Fades and track events need these updates, so a test
  // that waits for a signal has to tick after the script has run.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tree_->update(kTick);
  }
  // Each pair holds a script body and its complete error text, or "ok" when the body must not
  // raise. The cases run in order on the same player, so what an accepted case changes is still
  // there for the later ones.
  void expect_errors(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [body, want] : cases) EXPECT_EQ(error_of(body), want) << body;
  }
  game::MeshInstance3D* mesh_ = nullptr;
  game::AnimationPlayer3D* player_ = nullptr;
};

// An id prints as "asset.clip", and two lookups of it compare equal. The namespace checks the form
// of a name and refuses writes.
TEST_F(AnimScriptTest, ClipIdsComeFromTheReadOnlyAnimNamespace) {
  EXPECT_EQ(eval("Anim.hero.run, Anim.hero.run == Anim.hero.run, type(Anim.hero)"), "hero.run\ttrue\tuserdata");
  // 96 characters is the shortest length that must fail; the check at the end of the test uses 95.
  const std::string long_name(96, 'a');
  expect_errors({
      {"local x = Anim[5]", "Anim.<asset>: the asset name must be a string"},
      {"local x = Anim.hero[5]", "Anim.hero.<clip>: the clip name must be a string"},
      {"local x = Anim." + long_name, "Anim." + long_name + ": name too long"},
      {"Anim.hero = 1", "Anim is read-only (the clip ids come from the glTF files: tavric validate regenerates them)"},
      {"Anim.hero.run = 1", "Anim is read-only (the clip ids come from the glTF files: tavric validate regenerates them)"},
      // the sandbox froze it like every module table: rawset is refused too
      {"rawset(Anim, 'hero', 1)", "attempt to modify a readonly table"},
  });
  // The limit applies to the asset part alone: 95 letters plus ".c" make an id of 97 characters,
  // and it is accepted. No such asset exists either, so building an id does not look the clip up;
  // P:load does that.
  EXPECT_EQ(error_of("local x = Anim." + std::string(95, 'a') + ".c"), "ok");
}

TEST_F(AnimScriptTest, TrackMethodsCheckTheirArgumentsAndTellWhatIsWrong) {
  // A nil fade time means the default, which shows up below as a fade of 0.1 s. The 0.5 is the
  // weight, and the speed left out becomes 1.
  ASSERT_TRUE(run("run:play(nil, 0.5)"));
  // The reference is kept through the whole test, so the checks further down see what the scripts
  // in between did to this same track.
  const game::ClipTrack3D& t = player_->mixer.tracks()[0];
  EXPECT_TRUE(t.playing);
  EXPECT_TRUE(t.loaded);
  EXPECT_FLOAT_EQ(t.target, 0.5f);
  EXPECT_NEAR(t.fade_duration, 0.1, 1e-6);
  EXPECT_FLOAT_EQ(t.speed, 1.0f);
  EXPECT_EQ(eval("run.name, run.length, run.is_playing, run.priority, run.mask, run.looped"),
            "run\t1\ttrue\tCore\tnil\ttrue");
  // Most bodies must fail, but two must pass. A speed of -1 is legal and stays set for the check
  // after the list, and a time_position equal to the length is legal because the range includes
  // both ends.
  expect_errors({
      {"run:play(-1)", "AnimationTrack:play fade_time must be a finite number >= 0 (got -1.000000)"},
      {"run:play(0, 1, 1, 5)", "AnimationTrack:play takes (fade_time?, weight?, speed?)"},
      {"run:play(0, 1, math.huge)", "AnimationTrack:play speed must be a finite number (got inf)"},
      {"run:adjust_speed(-1)", "ok"},
      {"run:adjust_speed()", "AnimationTrack:adjust_speed(speed): speed is required"},
      {"run.time_position = run.length", "ok"},
      {"run.time_position = 1.5", "AnimationTrack.time_position must be in [0, length = 1] (got 1.500000)"},
      {"local x = run.Speed",
       "AnimationTrack has no member 'Speed' (did you mean 'speed'? Tavric names are snake_case) (play / stop / "
       "adjust_speed / adjust_weight / get_marker_reached_signal / set_mask / is_in_window / "
       "get_window_entered_signal / get_window_exited_signal / name / length / time_position / is_playing / looped / "
       "speed / weight_current / weight_target / priority / mask / signals / is_alive)"},
      {"local x = run.weightCurrent", "AnimationTrack has no member 'weightCurrent' (did you mean 'weight_current'? "
                                      "Tavric names are snake_case) (play / stop / adjust_speed / adjust_weight / "
                                      "get_marker_reached_signal / set_mask / is_in_window / get_window_entered_signal / "
                                      "get_window_exited_signal / name / length / time_position / is_playing / looped / "
                                      "speed / weight_current / weight_target / priority / mask / signals / is_alive)"},
      {"run.mask = 'upper'", "AnimationTrack.mask is read-only: call track:set_mask(name) (nil = every bone)"},
      {"run.speed = 2",
       "AnimationTrack.speed is not writable (writable: time_position, looped, priority; speed / weight change "
       "through adjust_speed / adjust_weight, the mask through set_mask)"},
      {"run.priority = 'action'",
       "AnimationTrack.priority must be one of \"Core\" / \"Idle\" / \"Movement\" / \"Action\" / \"Action2\" / "
       "\"Action3\" / \"Action4\" (Roblox Enum.AnimationPriority's item names; got action)"},
      {"run:set_mask('legs')",
       "AnimationTrack:set_mask: 'legs' is not one of the AnimationPlayer3D's bone_masks (declared in the scene JSON: "
       "[\"upper\"])"},
      {"run:is_in_window('block')",
       "AnimationTrack:is_in_window: window 'block' is not declared for clip 'hero.run' (the AnimationPlayer3D's "
       "clips.hero.run.windows in the scene JSON: [\"hit\"])"},
      {"run:get_marker_reached_signal('land')",
       "AnimationTrack:get_marker_reached_signal: marker 'land' is not declared for clip 'hero.run' (the "
       "AnimationPlayer3D's clips[\"hero.run\"].markers in the scene JSON: 'footstep')"},
      {"local s = run.signals.finished",
       "AnimationTrack.signals has no 'finished' (stopped / ended / did_loop; a marker is "
       "track:get_marker_reached_signal(name))"},
      {"local t = P:load(5)", "AnimationPlayer3D:load(clip): clip must be a typed clip id Anim.hero.<clip> (got number)"},
      {"local t = P:load('hero.run', 2)", "AnimationPlayer3D:load takes one argument (the clip id)"},
  });
  // The accepted adjust_speed(-1) is still in force, so the later, refused "run.speed = 2" has
  // left the track alone.
  EXPECT_FLOAT_EQ(t.speed, -1.0f);
  ASSERT_TRUE(run("run:set_mask('upper'); run.priority = 'Action'; run.looped = false"));
  // This chunk loads the clip anew and still reads the mask, priority and loop flag set by the
  // chunk before.
  EXPECT_EQ(eval("run.mask, run.priority, run.looped"), "upper\tAction\tfalse");
  ASSERT_TRUE(run("run:set_mask(nil)"));
  // A mask is stored as an index into the player's masks, and -1 stands for none, which scripts
  // see as nil.
  EXPECT_EQ(t.mask, -1);
  // rfind with position 0 can match at the very start only, so this is a prefix test. The wording
  // after the prefix is left open.
  EXPECT_EQ(error_of("local t = P:load('hero.fly')").rfind("AnimationPlayer3D:load: ", 0), 0u);
}

// Runs `source` with the value at the top of the stack as its `...`; what
// it returns as a string, or the error text.
std::string call_with(lua_State* L, const std::string& source) {
  const std::string blob = luau_compile(source);
  if (luau_load(L, "=dead", blob.data(), blob.size(), 0) != 0) return "<load failed>";
  // luau_load pushed the function above the argument, while lua_pcall expects the function below
  // it, so the two are swapped.
  lua_insert(L, -2);
  const int status = game::luau::lua_pcall(L, 1, 1, 0);
  // A result and an error message arrive in the same stack slot, so one read serves both. The text
  // is copied into a std::string before the pop, because the pointer belongs to the Lua value.
  std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<nil>";
  lua_pop(L, 1);
  // Errors start with the chunk position, as in "dead:1: text", and the cut leaves "text". Results
  // of successful calls are not cut, even if they happen to begin the same way.
  if (status != 0 && out.rfind("dead:", 0) == 0) out = out.substr(out.find(": ") + 2);
  return out;
}

// The usual helpers cannot be used once the player is gone, since their prelude loads a clip from
// it. The handle is held in the registry instead and passed to small chunks that have no prelude.
TEST_F(AnimScriptTest, AHandleOfAFreedPlayerSaysSoAndNeverReachesIt) {
  lua_State* L = vm_.state();
  game::push_animation_track(L, *player_, 0);
  // lua_ref keeps the value alive but leaves it on the stack, hence the pop that follows.
  const int ref = lua_ref(L, -1);
  lua_pop(L, 1);
  // call_with consumes the value it is given, so the handle has to be fetched again before each
  // call.
  lua_getref(L, ref);
  EXPECT_EQ(call_with(L, "local t = ... return tostring(t.is_alive) .. ' ' .. type(t.play)"), "true function");
  tree_->queue_free(player_);
  // queue_free only marks the node; the tick carries out the removal. From here on player_ must
  // not be used.
  ticks(1);
  ASSERT_EQ(tree_->root()->get_node("Hero/Anim"), nullptr);
  lua_getref(L, ref);
  // Looking up a method still works on a dead handle, and is_alive answers false instead of
  // raising. The error comes when the method is called or, as the last check shows, when a
  // property such as speed is read.
  EXPECT_EQ(call_with(L, "local t = ... return tostring(t.is_alive) .. ' ' .. type(t.play)"), "false function");
  lua_getref(L, ref);
  EXPECT_EQ(call_with(L, "local t = ... t:play() return 'played'"),
            "AnimationTrack:play: the track's AnimationPlayer3D was freed (a reset / reloaded scene makes new players: "
            "load the clip again)");
  lua_getref(L, ref);
  EXPECT_EQ(call_with(L, "local t = ... return t.speed"),
            "AnimationTrack: the track's AnimationPlayer3D was freed (a reset / reloaded scene makes new players: load "
            "the clip again)");
  lua_unref(L, ref);
}

TEST_F(AnimScriptTest, BlendSpacesLoadByNameAndDimensionAndTakeTheirPosition) {
  // Refused loads and refused writes are mixed here. Where a likely mistake is recognised, the
  // expected text also gives the way out, such as the loader for the other dimension or Vec2(v.x,
  // v.z) for a 3D vector.
  expect_errors({
      {"local s = P:load_blend_space_1d('strafe')",
       "AnimationPlayer3D:load_blend_space_1d: blend space 'strafe' is 2D (\"dimension\": 2 in the scene JSON): load "
       "it with player:load_blend_space_2d(\"strafe\")"},
      {"local s = P:load_blend_space_2d('walk')",
       "AnimationPlayer3D:load_blend_space_2d: 'walk' is not one of the AnimationPlayer3D's blend_spaces (declared in "
       "the scene JSON: [\"move\",\"strafe\"])"},
      {"local s = P:load_blend_space_2d('strafe'); s.blend_position = Vec3(1, 0, 2)",
       "AnimationBlendSpace2D.blend_position is a Vec2(x, y) (a 2D blend space; got vector: a vector is 3D, write "
       "Vec2(v.x, v.z))"},
      {"local s = P:load_blend_space_2d('strafe'); s.blend_position = Vec2(math.huge, 1)",
       "AnimationBlendSpace2D.blend_position must be finite (got inf, 1.000000)"},
      {"local s = P:load_blend_space_1d('move'); s.blend_position = '1'",
       "AnimationBlendSpace1D.blend_position is a number (a 1D blend space; got string)"},
      {"local s = P:load_blend_space_1d('move'); local x = s.blendPosition",
       "AnimationBlendSpace1D has no member 'blendPosition' (did you mean 'blend_position'? Tavric names are "
       "snake_case) (play / stop / adjust_speed / adjust_weight / set_mask / get_marker_reached_signal / name / "
       "blend_position / is_playing / looped / speed / weight_current / weight_target / priority / mask / signals / "
       "is_alive)"},
      {"local s = P:load_blend_space_1d('move'); s.looped = false",
       "AnimationBlendSpace1D.looped is not writable (writable: blend_position, priority; speed / weight change "
       "through adjust_speed / adjust_weight, the mask through set_mask; \"looped\" follows the points' clips)"},
      {"local s = P:load_blend_space_1d('move'); local m = s:get_marker_reached_signal('land')",
       "AnimationBlendSpace:get_marker_reached_signal: no point's clip of blend space 'move' declares marker 'land' "
       "(the AnimationPlayer3D's clips[\"<asset>.<clip>\"].markers in the scene JSON: 'footstep' (hero.run))"},
  });
  ASSERT_TRUE(run("local s = P:load_blend_space_2d('strafe'); s.blend_position = Vec2(0.25, 0.25); "
                  "local m = P:load_blend_space_1d('move'); m.blend_position = 0.75; m:play(0); m.priority = 'Movement'"));
  // Spaces are numbered by declaration, so strafe is 1 although the script loaded it first.
  const game::BlendSpaceTrack& strafe = player_->mixer.blend_space_at(1);
  // At (0.25, 0.25) the corner at the origin keeps 1 - 0.25 - 0.25 = 0.5. No tick has run, so
  // writing the position updates the weights at once.
  EXPECT_FLOAT_EQ(strafe.weights[0], 0.5f);
  const game::BlendSpaceTrack& move = player_->mixer.blend_space_at(0);
  EXPECT_FLOAT_EQ(move.weights[1], 0.75f);
  EXPECT_TRUE(move.state.playing);
  // Movement is third in the order Core, Idle, Movement, which makes it layer 2 when counted from
  // zero.
  EXPECT_EQ(move.state.layer, 2);
  // Extending the prelude gives the next eval both spaces as locals. They are loaded a second time
  // and must show the positions set before.
  prelude_ += "local m = P:load_blend_space_1d('move'); local s = P:load_blend_space_2d('strafe'); ";
  EXPECT_EQ(eval("m.name, m.blend_position, m.is_playing, m.priority, s.blend_position.x, s.blend_position.y"),
            "move\t0.75\ttrue\tMovement\t0.25\t0.25");
}

TEST_F(AnimScriptTest, EventsArriveAsSignalsOfThePlayer) {
  // The handlers are connected before anything plays, so the first events cannot be missed. The
  // space is moved to position 1, where the run clip has the full weight and its marker counts.
  ASSERT_TRUE(run("run:get_marker_reached_signal('footstep'):connect_unmanaged(function(p) print('step', p) end); "
                  "run.signals.did_loop:connect_unmanaged(function() print('loop') end); "
                  "run:get_window_entered_signal('hit'):connect_unmanaged(function() print('in', run:is_in_window('hit')) end); "
                  "local idle = P:load(Anim.hero.idle); idle.signals.ended:connect_unmanaged(function() print('idle ended') end); "
                  "local m = P:load_blend_space_1d('move'); m.blend_position = 1; "
                  "m:get_marker_reached_signal('footstep'):connect_unmanaged(function(p) print('space step', p) end); "
                  "m.signals.stopped:connect_unmanaged(function() print('space stopped') end); "
                  "run:play(0); idle:play(0); m:play(0)"));
  ticks(80);  // 1.33 s: one wrap of the run clip and of the space, two footsteps
  const std::vector<std::string> out = printed();
  auto count = [&](const std::string& line) { return std::count(out.begin(), out.end(), line); };
  EXPECT_EQ(count("step\tleft"), 2);
  EXPECT_EQ(count("space step\tleft"), 2);
  EXPECT_EQ(count("loop"), 1);
  // The window opens at 0.2 s and again at 1.2 s, and is_in_window must already answer true inside
  // the handler.
  EXPECT_EQ(count("in\ttrue"), 2);
  EXPECT_EQ(count("idle ended"), 1);
  ASSERT_TRUE(run("P:load_blend_space_1d('move'):stop(0)"));
  ticks(1);
  const std::vector<std::string> after = printed();
  // printed() returns all lines since the start of the test, so a count of 1 also shows that the
  // space had not reported a stop earlier.
  EXPECT_EQ(std::count(after.begin(), after.end(), std::string("space stopped")), 1);
  // Names a script spells itself are checked against the player's clips.
  EXPECT_TRUE(game::anim_track_signal_lookup(player_, "#0.marker.footstep"));
  // "#0" is the run track and "#1" the idle track, by order of loading; "#b" counts the declared
  // blend spaces.
  EXPECT_TRUE(game::anim_track_signal_lookup(player_, "#0.window_exited.hit"));
  // Being declared is enough: no script in this test has loaded strafe.
  EXPECT_TRUE(game::anim_track_signal_lookup(player_, "#b1.did_loop"));
  // The player declares two spaces, so 1 is the last valid number.
  EXPECT_FALSE(game::anim_track_signal_lookup(player_, "#b2.did_loop"));
  // The idle clip declares no markers, so the name is refused although the track exists.
  EXPECT_FALSE(game::anim_track_signal_lookup(player_, "#1.marker.footstep"));
  EXPECT_FALSE(game::anim_track_signal_lookup(player_, "#x.stopped"));
  EXPECT_FALSE(game::anim_track_signal_lookup(player_, "#0.finished"));
}

TEST_F(AnimScriptTest, PlayingTracksRootMotionAndAttachmentMembers) {
  // Stopping with a fade of 0.5 s keeps the track in the list until its weight has run out.
  ASSERT_TRUE(run("run:play(0); run:stop(0.5)"));
  ticks(1);
  EXPECT_EQ(eval("#P:get_playing_tracks(), P:get_playing_tracks()[1].name"), "1\trun") << "fading out still counts";
  // Together with the first tick this is 41/60 = 0.68 s, well past the fade.
  ticks(40);
  EXPECT_EQ(eval("#P:get_playing_tracks()"), "0");
  expect_errors({
      {"local m = P:get_root_motion()",
       "AnimationPlayer3D:get_root_motion: root motion is off — set \"root_motion_bone\" on the AnimationPlayer3D in "
       "the scene JSON to a bone of the target (it is not set; see its anim.root_motion.* diagnostic if it is set)"},
      {"local m = P:get_root_motion(1)", "AnimationPlayer3D:get_root_motion takes no argument"},
      {"Sword.bone_name = 'x'", "BoneAttachment3D.bone_name is read-only (set it in the scene JSON)"},
      {"Sword.bone_index = 1", "BoneAttachment3D.bone_index is read-only"},
  });
  // The fixture sets the bone's name alone; the index 2 is found in the hero skin. Both values
  // also outlive the refused writes above.
  EXPECT_EQ(eval("Sword.bone_name, Sword.bone_index"), "hand\t2");
}

TEST_F(AnimScriptTest, RootMotionOfATickIsTheRootBonesStepInTheTurnedMeshsParentFrame) {
  // A hips bone walking 2 m along its +X a second, on a mesh turned a
  // quarter about +Y: the script sees each tick's step along the parent's -Z.
  auto skin = std::make_shared<game::SkinData3D>();
  skin->bones.push_back({"hips", -1, {}});
  // The position keys go from (0, 0, 0) at 0 s to (2, 0, 0) at 1 s, so the step is the same in
  // each tick.
  skin->clips.push_back(game::testing_anim::clip(
      "walk", 1.0f, {game::testing_anim::track(0, 0, {0.0f, 1.0f}, {0, 0, 0, 2, 0, 0})}));
  skin->joints.push_back(game::SkinJoint3D{0, {}, {}, false});
  auto mesh = std::make_unique<game::MeshInstance3D>("Walker");
  mesh->mesh_path = "assets/walker.glb";
  mesh->set_mesh(mesh_asset("assets/walker.glb", skin));
  // A turn of +90 degrees about +Y carries +X onto -Z, hence the negative z expected below.
  mesh->set_rotation_degrees({0.0, 90.0, 0.0});
  auto* walker = tree_->root()->add_child(std::move(mesh));
  auto player = std::make_unique<game::AnimationPlayer3D>("Anim");
  player->autoplay = "walker.walk";
  player->root_motion_bone = "hips";
  auto* p = static_cast<game::AnimationPlayer3D*>(walker->add_child(std::move(player)));
  // Ten ticks are 0.17 s, well short of the clip's wrap at 1 s.
  ticks(10);
  const double step = 2.0 * kTick;
  EXPECT_NEAR(p->root_motion.x, 0.0, 1e-5);
  // root_motion holds the last tick's step and not a running sum, which would be about -0.333 by
  // now.
  EXPECT_NEAR(p->root_motion.z, -step, 1e-5);
  // eval puts its text inside print(...), which takes expressions only, so the statements are
  // wrapped in a function that is called on the spot. Five decimals hide rounding noise.
  const std::string seen =
      eval("(function() local m = root:get_node('Walker/Anim'):get_root_motion(); return string.format("
           "'%.5f %.5f %.5f %.5f', m.position.x, m.position.y, m.position.z, m.yaw) end)()");
  EXPECT_EQ(seen, "0.00000 0.00000 -0.03333 0.00000");
}

}  // namespace
}  // namespace api_test
