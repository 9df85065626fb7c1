// Blend-space declarations as the scene gives them: the reader's refusals
// byte for byte, the Delaunay triangles of a plane and the clip-id form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "anim3d/animation_player_3d.h"
#include "anim3d/blend_space_decl.h"
#include "anim3d/blend_space_reader.h"

namespace game {
namespace {

using Json = nlohmann::json;

// The reader puts this description of a whole blend space into its messages, both where the form
// is wrong and as the fix. It is kept in one place because several cases below contain it.
const std::string kSpaceForm =
    "{\"dimension\": 1 or 2, \"blend_points\": [{\"clip\": \"<asset>.<clip>\", \"position\": x (1D) or [x, y] (2D)}, "
    "...], \"blend_mode\": \"interpolated\" (default) or \"discrete\", \"priority\": \"Core\" (default) ... "
    "\"Action4\", \"mask\": \"<a bone_masks name>\"}";
// The form of a single point differs by dimension, so the expected fix does too: one number on a
// line, a pair on a plane.
const std::string kPoint1 = "{\"clip\": \"<asset>.<clip>\" (the value of Anim.<asset>.<clip>), \"position\": x}";
const std::string kPoint2 = "{\"clip\": \"<asset>.<clip>\" (the value of Anim.<asset>.<clip>), \"position\": [x, y]}";

// Brace lists become JSON by their shape: a list of pairs that each start with a string turns into
// an object, any other list into an array. So this gives an object, while the lists of points and
// the [x, y] positions below give arrays.
Json point(const std::string& clip, const Json& position) { return {{"clip", clip}, {"position", position}}; }
Json line3() { return {point("a.idle", 0), point("a.walk", 1), point("a.run", 2)}; }
Json tri() { return {point("a.idle", {0, 0}), point("a.left", {1, 0}), point("a.fwd", {0, 1})}; }

// The result of one read. The node lives on the heap and "player" is only a reference to it, so
// "node" has to be declared first: members are initialised in the order of their declaration.
struct Read {
  bool ok = false;
  Scene3DDiag diag;
  std::unique_ptr<AnimationPlayer3D> node = std::make_unique<AnimationPlayer3D>("P");
  AnimationPlayer3D& player = *node;
};

// Wraps the given block in the object a node declaration would have, with the block under
// "blend_spaces", and reads it into a fresh player, so no case sees the declarations of another.
std::unique_ptr<Read> read_ptr(const Json& spaces) {
  auto r = std::make_unique<Read>();
  r->ok = read_blend_spaces_json(Json{{"blend_spaces", spaces}}, r->player, r->diag);
  return r;
}

// A missing block and an empty one are both fine and declare nothing; a refusal needs something
// that is actually wrong.
TEST(BlendSpaceReader, AbsentEmptyAndValidBlocksReadTrue) {
  AnimationPlayer3D player("P");
  Scene3DDiag diag;
  EXPECT_TRUE(read_blend_spaces_json(Json::object(), player, diag));
  EXPECT_TRUE(read_ptr(Json::object())->ok);

  // 48 characters is the longest name accepted; the refusals below use 49.
  const std::string name48(48, 'm');
  // The dimension is written as 2.0 on purpose: a whole number in floating-point form counts as 2,
  // whereas 1.5 is refused below. No bone mask is declared on this player, so the reader takes the
  // mask name as it stands.
  const auto r = read_ptr({{name48, {{"dimension", 2.0}, {"blend_points", tri()}, {"blend_mode", "discrete"},
                            {"priority", "Movement"}, {"mask", "upper"}}},
                 {"one", {{"dimension", 1}, {"blend_points", {point("a.idle", 0)}}}}});
  ASSERT_TRUE(r->ok) << r->diag.detail;
  ASSERT_EQ(r->player.blend_space_decls.size(), 2u);
  const BlendSpaceDecl& d = r->player.blend_space_decls[0];  // key order: "mmm..." before "one"
  EXPECT_EQ(d.name, name48);
  EXPECT_EQ(d.dimension, 2);
  EXPECT_EQ(d.blend_mode, kBlendSpaceDiscrete);
  // "Movement" is the third layer name, counted from 0. The space without a priority gets 0, which
  // is Core.
  EXPECT_EQ(d.priority, 2);
  EXPECT_EQ(d.mask, "upper");
  // Triangles are stored as a flat list of point indices, three per triangle. Three points that
  // span an area form one triangle, so there are 3 entries.
  EXPECT_EQ(d.triangles.size(), 3u);
  EXPECT_EQ(d.points[1].clip, "a.left");
  // Reading leaves the clip unresolved at -1. Whether the clip exists depends on the skin, which
  // this step does not have.
  EXPECT_EQ(d.points[1].clip_index, -1);
  const BlendSpaceDecl& one = r->player.blend_space_decls[1];
  EXPECT_EQ(one.dimension, 1);
  EXPECT_EQ(one.priority, 0);
  // Points on a line need no triangles, so a 1D space leaves the list empty.
  EXPECT_TRUE(one.triangles.empty());
}

// Each case spoils one thing in an otherwise valid block, so the line it gives can be traced to
// that one cause. Code, detail and fix are compared in full, since people read these texts and act
// on them.
TEST(BlendSpaceReader, EveryRefusalHasItsExactLine) {
  const std::string name49(49, 'n');
  // 65 points with distinct positions, one more than allowed, so only their number can be the
  // reason for the refusal.
  Json sixty_five = Json::array();
  for (int i = 0; i < 65; ++i) sixty_five.push_back(point("a.c" + std::to_string(i), i));
  // The fix for a wrong number of points. The 2D text also explains the minimum of three, because
  // fewer points cannot form a triangle.
  const std::string fix_points_1d = "a point is {\"clip\": \"<asset>.<clip>\", \"position\": x}";
  const std::string fix_points_2d =
      "a 2D space needs at least 3 points that are not on one line (a line of points is a \"dimension\": 1 space); "
      "a point is {\"clip\": \"<asset>.<clip>\", \"position\": [x, y]}";
  struct Case {
    Json spaces;
    std::string code;
    std::string detail;
    std::string fix;
  };
  // Some cases hinge on numbers. 1e300 is finite as a double but far beyond the range of a float,
  // so it is refused as not finite. Two positions 0.000001 apart on both axes count as the same
  // point. (0,0), (1,1) and (2,2) leave no triangle at all, while the last case does have one but
  // leaves its first point outside it, where it would get no weight.
  const Case cases[] = {
      {Json::array(), "scene3d.blend_spaces.invalid", "'blend_spaces' must be {\"<name>\": " + kSpaceForm + "}, got []",
       "write 'blend_spaces' as {\"<name>\": " + kSpaceForm + "}"},
      {{{name49, {{"dimension", 1}, {"blend_points", line3()}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces." + name49 + "' is not a name (1 to 48 characters)",
       "name the blend space as Luau loads it: player:load_blend_space_2d(\"move\")"},
      {{{"", {{"dimension", 1}, {"blend_points", line3()}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.' is not a name (1 to 48 characters)", ""},
      {{{"move", 5}}, "scene3d.blend_spaces.invalid", "'blend_spaces.move' must be an object", kSpaceForm},
      {{{"move", {{"dimension", 1}, {"sync", true}, {"blend_points", line3()}}}}, "scene3d.blend_spaces.unknown_key",
       "'blend_spaces.move.sync' is not a blend space setting (every blend space is synced (godot 4.7 sync_mode "
       "CYCLIC_MUTABLE: one normalised phase for every point); no other sync mode yet)",
       kSpaceForm},
      {{{"move", {{"dimension", "2"}, {"blend_points", tri()}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.dimension' must be 1 or 2",
       "1 = points on a line (godot BlendSpace1D, a number position), 2 = on a plane (BlendSpace2D, [x, y])"},
      {{{"move", {{"dimension", 3}, {"blend_points", tri()}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.dimension' must be 1 or 2", ""},
      {{{"move", {{"blend_points", tri()}}}}, "scene3d.blend_spaces.invalid", "'blend_spaces.move.dimension' must be 1 or 2",
       ""},
      {{{"move", {{"dimension", 1.5}, {"blend_points", line3()}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.dimension' must be 1 or 2", ""},
      {{{"move", {{"dimension", 1}, {"blend_mode", "discrete_carry"}, {"blend_points", line3()}}}},
       "scene3d.blend_spaces.invalid", "'blend_spaces.move.blend_mode' \"discrete_carry\" is what \"discrete\" does here",
       "write \"discrete\": every point runs at the space's one phase, so a switch to another point keeps the cycle's "
       "position (godot's carry)"},
      {{{"move", {{"dimension", 1}, {"blend_mode", "Discrete"}, {"blend_points", line3()}}}},
       "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_mode' must be \"interpolated\" or \"discrete\", got \"Discrete\"",
       "interpolated (default) blends the points around the position; discrete plays the closest point alone"},
      {{{"move", {{"dimension", 1}, {"priority", "core"}, {"blend_points", line3()}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.priority' must be one of Core / Idle / Movement / Action / Action2 / Action3 / Action4, got "
       "\"core\"",
       "the Roblox Enum.AnimationPriority item names (Core is the default)"},
      {{{"move", {{"dimension", 1}, {"mask", ""}, {"blend_points", line3()}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.mask' must be the name of one of the player's bone_masks, got \"\"",
       "declare the set in the AnimationPlayer3D's \"bone_masks\" and name it here"},
      {{{"move", {{"dimension", 1}, {"blend_points", sixty_five}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points' must be an array of 1 to 64 points", fix_points_1d},
      {{{"move", {{"dimension", 2}, {"blend_points", {point("a.x", {0, 0})}}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points' must be an array of 3 to 64 points", fix_points_2d},
      {{{"move", {{"dimension", 1}, {"blend_points", {1}}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points[0]' must be an object", kPoint1},
      {{{"move", {{"dimension", 2}, {"blend_points", {point("a.x", {0, 0}), {{"clip", "a.y"}, {"pos", {1, 0}}}, point("a.z", {0, 1})}}}}},
       "scene3d.blend_spaces.unknown_key",
       "'blend_spaces.move.blend_points[1].pos' is not a blend point setting (a point's position is \"position\" "
       "(godot blend_point_N/pos))",
       kPoint2},
      {{{"move", {{"dimension", 1}, {"blend_points", {point("idle", 0)}}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points[0].clip' must be a clip id \"<asset>.<clip>\"", kPoint1},
      {{{"move", {{"dimension", 1}, {"blend_points", {point("a.idle", {0, 1})}}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points[0].position' must be a finite number (a 1D space)", kPoint1},
      {{{"move", {{"dimension", 2}, {"blend_points", {point("a.x", {0, 0}), point("a.y", 1), point("a.z", {0, 1})}}}}},
       "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points[1].position' must be [x, y] (finite numbers, a 2D space)", kPoint2},
      {{{"move", {{"dimension", 1}, {"blend_points", {point("a.idle", 1e300)}}}}}, "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points[0].position' must be a finite number (a 1D space)", ""},
      {{{"move",
         {{"dimension", 2},
          {"blend_points", {point("a.x", {0, 0}), point("a.y", {1, 1}), point("a.z", {0.000001, 0.000001})}}}}},
       "scene3d.blend_spaces.invalid", "'blend_spaces.move.blend_points[2].position' is the position of blend_points[0] too",
       "give every point its own position (two clips at one position never both get a weight; blend them as two "
       "tracks instead)"},
      {{{"move", {{"dimension", 2}, {"blend_points", {point("a.x", {0, 0}), point("a.y", {1, 1}), point("a.z", {2, 2})}}}}},
       "scene3d.blend_spaces.invalid", "'blend_spaces.move.blend_points' are all on one line (no triangle)",
       "a 2D space needs points that span an area; points on a line are a \"dimension\": 1 space"},
      {{{"move",
         {{"dimension", 2},
          // Nearly on one line: the only triangle that keeps an area leaves the
          // first two points out.
          {"blend_points", {point("a.a", {0, 0}), point("a.b", {1, 0}), point("a.c", {2, 0}), point("a.d", {4, 0}),
                            point("a.e", {6, -0.01})}}}}},
       "scene3d.blend_spaces.invalid",
       "'blend_spaces.move.blend_points[0]' is in no triangle of the space's Delaunay triangulation",
       "move the point off the line it shares with its neighbours (it would never get a weight)"},
  };
  // The JSON of the case is printed on failure, because the table has no names by which to find a
  // row.
  for (const Case& c : cases) {
    const auto r = read_ptr(c.spaces);
    EXPECT_FALSE(r->ok) << c.spaces.dump();
    EXPECT_EQ(r->diag.code, c.code) << c.spaces.dump();
    // The key is the same in all cases, whatever part of the block is wrong; the detail carries
    // the exact path.
    EXPECT_EQ(r->diag.key, "blend_spaces") << c.spaces.dump();
    EXPECT_EQ(r->diag.detail, c.detail) << c.spaces.dump();
    // An empty fix in the table means that the text is not compared, mostly where another row with
    // the same fix has checked it already.
    if (!c.fix.empty()) {
      EXPECT_EQ(r->diag.fix, c.fix) << c.spaces.dump();
    }
  }
}

// The counterpart of the refusals: what must still be accepted close to a limit, and what remains
// after a later entry fails.
TEST(BlendSpaceReader, NearbyPointsAndEarlierEntriesSurviveWhereTheyShould) {
  // 0.00002 apart on one axis: distinct points.
  const auto near = read_ptr({{"move", {{"dimension", 2},
                              {"blend_points", {point("a.x", {0, 0}), point("a.y", {0.00002, 0}), point("a.z", {0, 1})}}}}});
  // The two points are twenty times as far apart on x as the pair refused as duplicates, and with
  // the third they still make a usable triangle.
  EXPECT_TRUE(near->ok) << near->diag.detail;
  // A valid entry before a refused one stays declared.
  const auto mixed = read_ptr({{"a", {{"dimension", 1}, {"blend_points", line3()}}},
                     {"b", {{"dimension", 1}, {"blend_points", Json::array()}}}});
  EXPECT_FALSE(mixed->ok);
  // Entries are read in key order and added one by one, so "a" is in the list before "b" is
  // refused for having no points. A failed read is therefore not the same as an empty result, and
  // callers must look at the returned value.
  ASSERT_EQ(mixed->player.blend_space_decls.size(), 1u);
  EXPECT_EQ(mixed->player.blend_space_decls[0].name, "a");
  // A key other engines use, not in the blend-space table, takes the node
  // vocabulary's hint; an unknown word has none.
  EXPECT_EQ(blend_space_key_hint("zzz_not_a_key"), "");
  EXPECT_EQ(blend_space_key_hint("snap"), " (godot's snap is the editor's grid: Tavric has none)");
}

// A clip id is two non-empty names with exactly one dot between them, made of ASCII letters,
// digits and underscores.
TEST(BlendSpaceClipId, AcceptsOneDotBetweenIdentifierCharacters) {
  for (const char* ok : {"hero.run", "a.b", "Hero_2.run_fast"}) EXPECT_TRUE(is_clip_id(ok)) << ok;
  // In turn: nothing at all, no dot, an empty asset, an empty clip, a second dot, a space, a
  // hyphen, and a letter outside ASCII, written as its two UTF-8 bytes.
  for (const char* bad : {"", "hero", ".run", "hero.", "a.b.c", "hero .run", "hero.r-n", "h\xc3\xa9ro.run"}) {
    EXPECT_FALSE(is_clip_id(bad)) << bad;
  }
}

// Builds points from positions alone. The clip id and the unresolved index are the same for each
// point, since the tests below vary only the geometry.
std::vector<BlendPoint> pts(std::initializer_list<std::pair<float, float>> xy) {
  std::vector<BlendPoint> out;
  for (auto [x, y] : xy) out.push_back(BlendPoint{"a.b", -1, x, y});
  return out;
}

TEST(BlendSpaceDelaunay, TriangulatesAreasAndRefusesLines) {
  // Two points, or three on one diagonal, enclose no area. The result is then an empty list, which
  // the reader turns into its own message.
  EXPECT_TRUE(delaunay_triangulate(pts({{0, 0}, {1, 0}})).empty());
  EXPECT_TRUE(delaunay_triangulate(pts({{0, 0}, {1, 1}, {2, 2}})).empty());
  EXPECT_EQ(delaunay_triangulate(pts({{0, 0}, {1, 0}, {0, 1}})).size(), 3u);
  // A square splits into two triangles covering every corner; a centre point
  // makes four.
  const std::vector<int32_t> square = delaunay_triangulate(pts({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}));
  // Two triangles of three indices each. The four corners lie on one circle, so either diagonal is
  // a valid split; the test checks the count and does not name the triangles.
  EXPECT_EQ(square.size(), 6u);
  const std::vector<int32_t> fan = delaunay_triangulate(pts({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, 0}}));
  // Four triangles with three indices each. This is an assertion because the loop below reads the
  // list in groups of three.
  ASSERT_EQ(fan.size(), 12u);
  // The centre was added last and has index 4. Each of the four triangles joins one side of the
  // square to it, so each must contain that index.
  for (size_t t = 0; t < fan.size(); t += 3) {
    EXPECT_TRUE(fan[t] == 4 || fan[t + 1] == 4 || fan[t + 2] == 4) << "triangle " << t / 3 << " misses the centre";
  }
  // A 5 x 5 grid (typical strafe layout) uses all 25 points in 32 triangles.
  std::vector<BlendPoint> grid;
  // Points are added row by row, so the one at (x, y) has index (y + 2) * 5 + (x + 2); the centre,
  // for example, is 12.
  for (int y = -2; y <= 2; ++y) {
    for (int x = -2; x <= 2; ++x) grid.push_back(BlendPoint{"a.b", -1, static_cast<float>(x), static_cast<float>(y)});
  }
  const std::vector<int32_t> g = delaunay_triangulate(grid);
  // The grid has 4 x 4 = 16 cells and each splits into two triangles, which gives 32. The corners
  // of each cell lie on one circle, the case in which a triangulation can easily leave a gap or
  // cover a cell twice, and the count would show either.
  EXPECT_EQ(g.size(), 32u * 3u);
  // The count alone does not prove that each point takes part. A point in no triangle would get no
  // weight, so each index that occurs is marked and then all 25 are checked.
  std::vector<bool> used(grid.size(), false);
  for (int32_t v : g) used[static_cast<size_t>(v)] = true;
  for (size_t i = 0; i < used.size(); ++i) EXPECT_TRUE(used[i]) << i;
}

}  // namespace
}  // namespace game
