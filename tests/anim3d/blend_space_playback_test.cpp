// Blend spaces in the mixer: weights at a position, the one shared cycle
// with its events, the weighted samples it hands to the pose, and the
// player's ready-time resolution of declared spaces.
#include <gtest/gtest.h>

#include <cmath>

#include "anim3d/blend_space_weights.h"
#include "anim_node_fixture.h"
#include "mixer_test_skins.h"

namespace game {
namespace {

using namespace testing_anim;
using Events = std::vector<std::string>;

// "<clip>:<kind>[:<name>[:<param>]]@<blend space>".
Events describe(const std::vector<AnimationEvent3D>& events) {
  // Clip -1 marks an event of the space as a whole. Empty names and params are left out, so a wrap
  // of space 0 reads "-1:did_loop@0" and a named marker reads "0:marker:footstep:left@0".
  Events out;
  for (const AnimationEvent3D& e : events) {
    std::string s = std::to_string(e.clip) + ":" + animation_event_kind_name(e.kind);
    if (!e.name.empty()) s += ":" + e.name;
    if (!e.param.empty()) s += ":" + e.param;
    out.push_back(s + "@" + std::to_string(e.blend_space));
  }
  return out;
}

// Each pair is a clip index and its x. The index is filled in directly, so a mixer can use the
// space without any lookup by clip name, and weight i belongs to the i-th pair.
BlendSpaceDecl space_1d(std::vector<std::pair<int32_t, float>> points, uint8_t mode = kBlendSpaceInterpolated) {
  BlendSpaceDecl d;
  d.name = "move";
  d.dimension = 1;
  d.blend_mode = mode;
  for (auto [clip, x] : points) d.points.push_back(BlendPoint{"a.c" + std::to_string(clip), clip, x, 0.0f});
  return d;
}

BlendSpaceDecl space_2d(std::vector<std::pair<float, float>> xy) {
  BlendSpaceDecl d;
  d.name = "strafe";
  d.dimension = 2;
  int32_t clip = 0;
  // Elements of a braced list are evaluated left to right, so the name is built before clip++
  // takes effect: the first point is "a.c0" with clip 0. Parentheses would not guarantee that
  // order.
  for (auto [x, y] : xy) d.points.push_back(BlendPoint{"a.c" + std::to_string(clip), clip++, x, y});
  // Triangulation reads the finished point list, so it has to come after the loop; points added
  // later would belong to no triangle.
  d.triangles = delaunay_triangulate(d.points);
  return d;
}

std::vector<float> weights(const BlendSpaceDecl& d, float x, float y = 0.0f) {
  std::vector<float> w;
  compute_blend_weights(d, x, y, w);
  return w;
}

void expect_weights(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  // The size check guards the indexing of want below. A failed ASSERT returns from this helper
  // only, so the calling test goes on to its next case.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " point " << i;
}

TEST(BlendSpaceWeights, LinePlaneAndDiscreteCases) {
  const BlendSpaceDecl line = space_1d({{0, 0.0f}, {1, 1.0f}, {2, 2.0f}});
  struct Case {
    float x;
    std::vector<float> want;
  };
  // 0.5 lies halfway between the first two points, -3 and 7 are past the ends and give everything
  // to the nearest end point, and 1.0 sits exactly on the middle point.
  for (const Case& c : {Case{0.5f, {0.5f, 0.5f, 0.0f}}, Case{-3.0f, {1, 0, 0}}, Case{7.0f, {0, 0, 1}}, Case{1.0f, {0, 1, 0}}}) {
    expect_weights(weights(line, c.x), c.want, "1D x=" + std::to_string(c.x));
  }
  // 0.5 is equally far from both points; a discrete space gives the tie to the earlier one instead
  // of sharing the weight.
  expect_weights(weights(space_1d({{0, 0.0f}, {1, 1.0f}}, kBlendSpaceDiscrete), 0.5f), {1, 0}, "discrete tie");
  expect_weights(weights(space_1d({{0, 4.0f}}), -100.0f), {1}, "one point");

  const BlendSpaceDecl tri = space_2d({{0, 0}, {1, 0}, {0, 1}});
  // These are barycentric weights: the vertex (1, 0) gets x = 0.25, (0, 1) gets y = 0.25, and the
  // origin gets the rest, 0.5.
  expect_weights(weights(tri, 0.25f, 0.25f), {0.5f, 0.25f, 0.25f}, "inside");
  expect_weights(weights(tri, 2.0f, -1.0f), {0, 1, 0}, "outside, nearest the vertex (1, 0)");
  // The position is projected onto the hull first: (0.5, -1) lands on (0.5, 0), midway along the
  // edge between the first two points.
  expect_weights(weights(tri, 0.5f, -1.0f), {0.5f, 0.5f, 0}, "outside, along the lower edge");
  const std::vector<float> snapped = weights(tri, 1.0f - 0.000001f, 0.000001f);
  EXPECT_EQ(snapped[1], 1.0f) << "a position within 1e-5 of a vertex snaps to it exactly";
  EXPECT_EQ(snapped[0], 0.0f);

  // Copying tri keeps its triangles, so only the mode differs. From (0.1, 0.7) the point (0, 1) is
  // about 0.32 away and the origin about 0.71.
  BlendSpaceDecl discrete = tri;
  discrete.blend_mode = kBlendSpaceDiscrete;
  expect_weights(weights(discrete, 0.1f, 0.7f), {0, 0, 1}, "2D discrete: nearest point");
  // Weights of a plane always sum to one inside the hull.
  const BlendSpaceDecl grid = space_2d({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, 0}});
  // The centre point splits the square into four triangles; these positions fall in the right,
  // left and top one, the last close to the hull's edge.
  for (auto [x, y] : {std::pair{0.3f, -0.2f}, {-0.9f, 0.8f}, {0.0f, 0.99f}}) {
    float sum = 0.0f;
    for (float v : weights(grid, x, y)) sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-5) << x << ", " << y;
  }
}

// The mixer is given a raw skin pointer, so the rig owns the skin next to it. Members are
// destroyed in reverse order, which makes the skin outlive the mixer.
struct Rig {
  std::shared_ptr<SkinData3D> skin;
  AnimationMixer3D mixer;

  Rig(std::vector<float> lengths, std::vector<ClipSettings3D> settings, std::vector<BlendSpaceDecl> spaces)
      : skin(timing_skin(std::move(lengths))) {
    // Clips go in before the spaces, because a space's cycle length, loop flag and end hold come
    // from its clips and tests read them right after construction.
    mixer.set_clips(skin.get(), settings);
    mixer.set_blend_spaces(std::move(spaces));
  }
  // The event list is new on each call, so a result holds what this one advance delivered,
  // including events left pending by an earlier stop.
  Events tick(float dt) {
    std::vector<AnimationEvent3D> events;
    mixer.advance(dt, events);
    return describe(events);
  }
  const BlendSpaceTrack& space(int32_t i = 0) { return mixer.blend_space_at(i); }
};

ClipSettings3D with(bool loop, std::vector<ClipMarker3D> markers = {}, bool clamp = false) {
  ClipSettings3D s;
  s.loop = loop;
  s.markers = std::move(markers);
  s.clamp_when_finished = clamp;
  return s;
}

TEST(BlendSpaceCycle, LengthFollowsTheWeightsAndAPositionKeepsThePhase) {
  Rig rig({1.0f, 3.0f, 0.0f}, {}, {space_1d({{0, 0.0f}, {1, 1.0f}, {2, 2.0f}})});
  EXPECT_DOUBLE_EQ(rig.space().cycle_length, 1.0) << "built at the origin: the first point alone";
  rig.mixer.set_blend_position(0, 0.5f, 5.0f);
  EXPECT_EQ(rig.space().y, 0.0f) << "a line keeps y at 0";
  // The length is the weighted mean of the clip lengths: 0.5 * 1 + 0.5 * 3 = 2 s.
  EXPECT_DOUBLE_EQ(rig.space().cycle_length, 2.0);
  rig.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  rig.tick(0.5f);
  // state.time is a fraction of the cycle, not seconds: 0.5 s of a 2 s cycle is 0.25.
  EXPECT_DOUBLE_EQ(rig.space().state.time, 0.25);
  rig.mixer.set_blend_position(0, 2.0f, 0.0f);
  EXPECT_DOUBLE_EQ(rig.space().cycle_length, 0.0) << "only a clip of length 0 weighs";
  EXPECT_DOUBLE_EQ(rig.space().state.time, 0.25) << "a new position never moves the phase";
  rig.tick(10.0f);
  EXPECT_DOUBLE_EQ(rig.space().state.time, 0.25) << "a cycle of length 0 never moves";

  // A one-shot space whose clips last 0 s never ends.
  Rig still({0.0f}, {with(false)}, {space_1d({{0, 0.0f}})});
  still.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  // With no length the end is never reached, so neither a stop nor an end event comes, however
  // often the space is ticked.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(still.tick(1.0f), Events{});
  EXPECT_TRUE(still.space().state.playing);
}

TEST(BlendSpaceCycle, LoopsForwardBackwardAndHugeSteps) {
  // An empty settings list leaves the clip on its defaults, and by default it loops.
  Rig rig({1.0f}, {}, {space_1d({{0, 0.0f}})});
  rig.mixer.play_blend_space(0, 0.0f, 1.0f, -1.0f);
  EXPECT_DOUBLE_EQ(rig.space().state.time, 1.0) << "backward starts at the end";
  EXPECT_EQ(rig.tick(0.75f), Events{});
  // The phase goes from 1 to 0.25 in the first tick, then to -0.25, which wraps to 0.75. A
  // backward wrap counts as -1 loop.
  EXPECT_EQ(rig.tick(0.5f), (Events{"-1:did_loop@0"}));
  EXPECT_EQ(rig.space().state.loops, -1);
  EXPECT_NEAR(rig.space().state.time, 0.75, 1e-12);

  Rig fast({1.0f}, {}, {space_1d({{0, 0.0f}})});
  fast.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  const Events events = fast.tick(100.25f);
  // The step wraps 100 times but reports only 64 events, while the loop counter below still counts
  // all 100. Code that needs the true number must read the counter.
  EXPECT_EQ(events.size(), 64u);
  EXPECT_EQ(fast.space().state.loops, 100);
  EXPECT_NEAR(fast.space().state.time, 0.25, 1e-9);

  // Playing again while playing changes the speed and the weight target,
  // never the phase; adjust_weight on an idle space does nothing.
  fast.mixer.play_blend_space(0, 1.0f, 0.5f, 2.0f);
  EXPECT_NEAR(fast.space().state.time, 0.25, 1e-9);
  EXPECT_EQ(fast.space().state.speed, 2.0f);
  // The target is checked, not the weight: with a fade of 1 s the weight has yet to move towards
  // 0.5.
  EXPECT_EQ(fast.space().state.target, 0.5f);
  Rig idle({1.0f}, {}, {space_1d({{0, 0.0f}})});
  idle.mixer.adjust_blend_space_weight(0, 1.0f, 0.0f);
  EXPECT_EQ(idle.space().state.weight, 0.0f);
  EXPECT_EQ(idle.space().state.target, 0.0f);
}

TEST(BlendSpaceCycle, MarkersFireFromTheHeaviestPointThatCarriesTheirName) {
  // A (clip 0, 1 s) at 0 and B (clip 1, 2 s) at 1: x = 0.3 weighs A 0.7, B 0.3.
  Rig rig({1.0f, 2.0f},
          {with(true, {marker(0.0f, "start"), marker(0.5f, "footstep", "left")}),
           with(true, {marker(0.5f, "footstep", "b"), marker(1.5f, "land")})},
          {space_1d({{0, 0.0f}, {1, 1.0f}})});
  // The position is set before playing, so the cycle already has its blended length when the first
  // tick starts.
  rig.mixer.set_blend_position(0, 0.3f, 0.0f);
  rig.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  const double cycle = rig.space().cycle_length;  // 0.7 * 1 + 0.3 * 2 = 1.3 s
  EXPECT_NEAR(cycle, 1.3, 1e-6);
  // Phase 0 to 0.6: "start" at 0 (the first tick takes its start), A's
  // footstep at 0.5; B's footstep (phase 0.25) belongs to A's name.
  EXPECT_EQ(rig.tick(static_cast<float>(0.6 * cycle)), (Events{"0:marker:start@0", "0:marker:footstep:left@0"}));
  // Phase 0.6 to 1.1: "land" at 0.75 only B has; then the wrap and "start".
  EXPECT_EQ(rig.tick(static_cast<float>(0.5 * cycle)), (Events{"1:marker:land@0", "-1:did_loop@0", "0:marker:start@0"}));
  // Later ticks without a wrap never repeat the marker at 0.
  EXPECT_EQ(rig.tick(static_cast<float>(0.2 * cycle)), Events{});

  // Equal weights: the first point owns the name.
  Rig tie({1.0f, 1.0f}, {with(true, {marker(0.5f, "footstep", "a")}), with(true, {marker(0.5f, "footstep", "b")})},
          {space_1d({{0, 0.0f}, {1, 1.0f}})});
  tie.mixer.set_blend_position(0, 0.5f, 0.0f);
  tie.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  // Both footsteps sit at phase 0.5 and the tick passes them, yet one event comes out, since a
  // single point speaks for each marker name.
  EXPECT_EQ(tie.tick(0.6f), (Events{"0:marker:footstep:a@0"}));
}

TEST(BlendSpaceCycle, OneShotSpacesHoldOrFadeAtTheirEnd) {
  Rig hold({1.0f}, {with(false, {marker(1.0f, "end")}, true)}, {space_1d({{0, 0.0f}})});
  EXPECT_TRUE(hold.space().hold_at_end);
  EXPECT_FALSE(hold.space().state.loop);
  hold.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  // The tick overshoots by 0.5 s. A marker exactly at the end still fires, and it comes before the
  // stop.
  EXPECT_EQ(hold.tick(1.5f), (Events{"0:marker:end@0", "-1:stopped@0"}));
  EXPECT_EQ(hold.space().state.weight, 1.0f);
  EXPECT_EQ(hold.tick(1.0f), Events{});
  // The pose stays sampled at the last moment of the clip, and full weight keeps it visible after
  // the stop.
  EXPECT_DOUBLE_EQ(hold.space().state.sample_time, 1.0);

  Rig fade({1.0f}, {with(false)}, {space_1d({{0, 0.0f}})});
  EXPECT_FALSE(fade.space().hold_at_end);
  fade.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  // The end is crossed 0.05 s before the tick ends: half the fade is gone.
  EXPECT_EQ(fade.tick(1.05f), (Events{"-1:stopped@0"}));
  // The fade lasts 0.1 s and starts where the end is crossed, not at the next tick: 0.05 s of it
  // leaves weight 0.5. The next 0.05 s uses up the rest and brings the ended event.
  EXPECT_NEAR(fade.space().state.weight, 0.5f, 1e-4);
  EXPECT_EQ(fade.tick(0.05f), (Events{"-1:ended@0"}));
  EXPECT_FALSE(fade.mixer.has_weight());
}

TEST(BlendSpaceCycle, StopEventsArePendingUntilTheNextTick) {
  Rig rig({1.0f}, {}, {space_1d({{0, 0.0f}})});
  rig.mixer.stop_blend_space(0, 0.0f);
  EXPECT_TRUE(rig.mixer.pending_events().empty()) << "stopping an idle space says nothing";
  rig.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(rig.mixer.has_weight());
  rig.mixer.stop_blend_space(0, 0.0f);
  // Reading the pending events does not remove them; the next tick delivers the same two. Without
  // a fade the stop and the end are raised together.
  EXPECT_EQ(describe(rig.mixer.pending_events()), (Events{"-1:stopped@0", "-1:ended@0"}));
  EXPECT_EQ(rig.tick(0.1f), (Events{"-1:stopped@0", "-1:ended@0"}));

  // A stop with a fade keeps the cycle moving silently until the weight is gone.
  rig.mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  rig.tick(0.25f);
  rig.mixer.stop_blend_space(0, 0.5f);
  // The first 0.25 s takes half of the 0.5 s fade and delivers the stop; the end follows only when
  // the second tick brings the weight to 0.
  EXPECT_EQ(rig.tick(0.25f), (Events{"-1:stopped@0"}));
  EXPECT_NEAR(rig.space().state.time, 0.5, 1e-9);
  EXPECT_TRUE(rig.space().state.advanced);
  EXPECT_EQ(rig.tick(0.25f), (Events{"-1:ended@0"}));
}

TEST(BlendSpaceCycle, EveryWeightedPointSamplesTheSameFractionOfItsClip) {
  Rig rig({1.0f, 3.0f, 2.0f}, {}, {space_1d({{0, 0.0f}, {1, 1.0f}, {2, 2.0f}})});
  rig.mixer.set_blend_position(0, 0.5f, 0.0f);
  rig.mixer.play_blend_space(0, 0.0f, 0.5f, 1.0f);
  rig.tick(0.5f);  // cycle 2 s: phase 0.25
  // Samples are gathered by this call, so it has to follow the tick and precede samples().
  rig.mixer.collect_samples();
  const std::vector<AnimationSample3D>& s = rig.mixer.samples();
  ASSERT_EQ(s.size(), 2u) << "the point without weight takes no sample";
  EXPECT_EQ(s[0].clip, 0);
  EXPECT_EQ(s[1].clip, 1);
  // A sample's weight is the space's weight times the point's: 0.5 * 0.5 = 0.25. Its time is the
  // phase times the clip's own length, so 0.25 s of 1 s here and 0.75 s of 3 s for the other.
  EXPECT_FLOAT_EQ(s[0].weight, 0.25f);
  EXPECT_FLOAT_EQ(s[0].time, 0.25f);
  EXPECT_FLOAT_EQ(s[1].time, 0.75f);
  EXPECT_DOUBLE_EQ(s[1].sample_time, 0.75);
  EXPECT_EQ(s[1].track, -1);
}

class BlendSpaceResolve : public AnimTreeTest {
 protected:
  // hero.run (1 s) and hero.idle (0.5 s) on the hero skin.
  AnimationPlayer3D* player(std::vector<BlendSpaceDecl> decls, std::vector<ClipDecl3D> clips = {},
                            const std::string& target = "..") {
    // The mesh is added first because the player hangs under it and the default target ".." names
    // that parent.
    MeshInstance3D* mesh = add_mesh("Hero", hero_skin());
    return add(mesh, "Anim", [&](AnimationPlayer3D& p) {
      p.target = target;
      p.clip_decls = std::move(clips);
      p.blend_space_decls = std::move(decls);
    });
  }
  static BlendSpaceDecl decl(const std::string& name, std::vector<std::pair<std::string, float>> points,
                             const std::string& mask = {}) {
    BlendSpaceDecl d;
    d.name = name;
    d.mask = mask;
    // The clip index starts at -1, meaning unresolved: here the player has to find the clip by
    // name, unlike in the spaces made by space_1d.
    for (auto& [clip, x] : points) d.points.push_back(BlendPoint{clip, -1, x, 0.0f});
    return d;
  }
  static ClipDecl3D one_shot(const std::string& id, bool clamp) {
    ClipSettings3D s;
    s.loop = false;
    s.clamp_when_finished = clamp;
    return ClipDecl3D{id, s};
  }
  testkit::LogCapture log;
};

TEST_F(BlendSpaceResolve, UnknownClipsDropTheSpaceAndTheRestShiftDown) {
  AnimationPlayer3D* p = player({decl("a", {{"hero.run", 1}, {"hero.fly", 2}}), decl("b", {{"hero.run", 1}, {"hero.idle", 2}})});
  const std::vector<nlohmann::json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["code"], "anim.blend_spaces.unknown_clip");
  EXPECT_EQ(lines[0]["key"], "blend_spaces");
  EXPECT_EQ(lines[0]["node"], "/Hero/Anim");
  // rfind from position 0 compared with 0 is a starts-with test: the path to the faulty point is
  // fixed, the wording after it is free.
  EXPECT_EQ(lines[0]["detail"].get<std::string>().rfind("blend_spaces.a.blend_points[1].clip: ", 0), 0u);
  EXPECT_EQ(lines[0]["fix"],
            "name a clip id \"<asset>.<clip>\" of the target or a library (the value of Anim.<asset>.<clip>); the "
            "blend space is not usable until then");
  EXPECT_EQ(p->mixer.find_blend_space("a"), -1);
  // "b" was declared second but has index 0, so an index into the declarations must not be used on
  // the mixer; look the space up by name.
  EXPECT_EQ(p->mixer.find_blend_space("b"), 0);
  const BlendSpaceTrack& b = p->mixer.blend_space_at(0);
  EXPECT_EQ(b.decl.points[1].clip_index, 1);
  EXPECT_EQ(b.weights, (std::vector<float>{1.0f, 0.0f})) << "built at the origin: the point at 1 holds it all";
  EXPECT_EQ(p->blend_space_decls[1].points[1].clip_index, -1) << "the player's own list stays unresolved";
}

TEST_F(BlendSpaceResolve, MixedLoopsAndUnknownMasksAreSaidAndTheSpaceStays) {
  AnimationPlayer3D* p = player({decl("move", {{"hero.run", 0}, {"hero.idle", 1}}, "upper")},
                                {one_shot("hero.idle", false)});
  const std::vector<nlohmann::json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["code"], "anim.blend_spaces.mixed_loop");
  EXPECT_EQ(lines[0]["detail"], "blend_spaces.move mixes looped and one-shot clips: hero.run (loop), hero.idle (loop: false)");
  EXPECT_EQ(lines[1]["code"], "anim.blend_spaces.unknown_mask");
  EXPECT_EQ(lines[1]["detail"], "blend_spaces.move.mask 'upper' is not one of the player's bone_masks (none declared)");
  ASSERT_EQ(p->mixer.blend_spaces().size(), 1u);
  // A looped and a one-shot clip together make a looping space.
  EXPECT_TRUE(p->mixer.blend_space_at(0).state.loop);
  EXPECT_EQ(p->mixer.blend_space_at(0).state.mask, -1);
}

TEST_F(BlendSpaceResolve, HoldAtEndNeedsEveryClipClampedAndAPlayedSpacePosesTheSkeleton) {
  AnimationPlayer3D* held = player({decl("jump", {{"hero.run", 0}, {"hero.idle", 1}})},
                                   {one_shot("hero.run", true), one_shot("hero.idle", true)});
  EXPECT_TRUE(held->mixer.blend_space_at(0).hold_at_end);
  EXPECT_TRUE(json_lines(log).empty());

  // A second tree keeps this hero apart from the one in the fixture's tree and lets the test step
  // it by hand.
  SceneTree other;
  MeshInstance3D* mesh = static_cast<MeshInstance3D*>(other.root()->add_child(std::make_unique<MeshInstance3D>("Hero")));
  mesh->mesh_path = "assets/hero.glb";
  mesh->set_mesh(mesh_asset("assets/hero.glb", hero_skin()));
  auto node = std::make_unique<AnimationPlayer3D>("Anim");
  // The declarations are set before add_child, since the mixer is read as soon as the node has
  // joined the tree.
  node->blend_space_decls = {decl("jump", {{"hero.run", 0}, {"hero.idle", 1}})};
  node->clip_decls = {one_shot("hero.run", true), one_shot("hero.idle", false)};
  auto* p = static_cast<AnimationPlayer3D*>(mesh->add_child(std::move(node)));
  // One clip without the clamp is enough to lose the hold.
  EXPECT_FALSE(p->mixer.blend_space_at(0).hold_at_end);

  // Played at the run end of the line, the space bends the spine as the run clip does.
  p->mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  // 20 steps of 1/60 s make a third of a second, well inside the 1 s run clip, which has all the
  // weight at the starting position 0.
  for (int i = 0; i < 20; ++i) other.update(1.0f / 60.0f);
  ASSERT_TRUE(p->posed);
  const BonePose3D& spine = mesh->skeleton()->pose[1];
  EXPECT_GT(std::fabs(spine.rotation.z), 0.1) << "run bends the spine about z";
}

TEST_F(BlendSpaceResolve, APlayerWithoutItsTargetBuildsNoSpaceAndSaysNothingOfThem) {
  AnimationPlayer3D* p = player({decl("a", {{"hero.run", 1}})}, {}, "../Nowhere");
  EXPECT_TRUE(p->mixer.blend_spaces().empty());
  // Other log lines are allowed here; only those keyed to blend_spaces would fail the test.
  for (const nlohmann::json& j : json_lines(log)) EXPECT_NE(j["key"], "blend_spaces");
}

}  // namespace
}  // namespace game
