// Sprite3D boards through the recording renderer: world size from the
// project's scale, offset and pivot, billboard turns, the alpha and UV
// rules, atlas trims and rotated regions; and AnimatedSprite3D timing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "assets/texture.h"
#include "core/world_3d_settings.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "scene3d/boards/sprite_3d.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// Loose enough for the rounding of the rotations and of sizes that start as floats, far below a
// texel at 32 per metre.
constexpr double kEps = 1e-6;

// Checks each axis on its own, so a failure names the component, with the label telling which case
// it came from.
void expect_vec(const Vec3d& got, const Vec3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, kEps) << what;
  EXPECT_NEAR(got.y, want.y, kEps) << what;
  EXPECT_NEAR(got.z, want.z, kEps) << what;
}

// A 64 x 32 texture with a stand-in GPU handle.
std::shared_ptr<Texture> texture_64x32() {
  auto t = std::make_shared<Texture>();
  t->texture = {1, 1};
  t->width = 64;
  t->height = 32;
  return t;
}

class Sprite3DTest : public ::testing::Test {
 protected:
  // The pixel scale is global state. It is set to 32 so that the sizes below come out round, and
  // put back afterwards so that other tests see the default.
  void SetUp() override { apply_pixels_per_unit(32.0f); }
  void TearDown() override { apply_pixels_per_unit(kDefaultPixelsPerUnit); }

  // Passes the texture size as numbers, so the sprite needs no texture here. If nothing is built,
  // the test fails and gets a default draw back.
  SpriteDraw3D draw(Sprite3D& s, const Transform3D* camera = nullptr) {
    SpriteDraw3D out;
    EXPECT_TRUE(s.build_draw(64.0f, 32.0f, camera, out));
    return out;
  }
};

TEST_F(Sprite3DTest, WorldSizeComesFromThePixelScaleUnlessPixelSizeIsSet) {
  Sprite3D s;
  SpriteDraw3D d = draw(s);
  // 64 x 32 texels at 32 per metre, centred on the node.
  expect_vec(d.transform.basis.x_axis, {2, 0, 0}, "width");
  // The axes carry the full size, 64 / 32 = 2 and 32 / 32 = 1, and the origin is the bottom-left
  // corner, so a centred quad starts at (-1, -0.5).
  expect_vec(d.transform.basis.y_axis, {0, 1, 0}, "height");
  expect_vec(d.transform.origin, {-1, -0.5, 0}, "bottom-left corner");
  // A pixel size set on the sprite replaces the project's scale: 64 * 0.01 = 0.64 metres.
  s.set_pixel_size(0.01f);
  d = draw(s);
  EXPECT_NEAR(d.transform.basis.x_axis.x, 0.64, 1e-6);
  EXPECT_NEAR(d.transform.basis.y_axis.y, 0.32, 1e-6);
}

TEST_F(Sprite3DTest, OffsetUpMovesTheQuadUpAndPivotPlacesIt) {
  Sprite3D s;
  // A positive offset moves the quad up: 10 / 32 = 0.3125 metres, so the corner goes from -0.5 to
  // -0.1875.
  s.offset = {0, 10};
  expect_vec(draw(s).transform.origin, {-1, -0.5 + 10.0 / 32.0, 0}, "10 texels up");
  s.offset = {};
  // The pivot is a fraction measured from the top left, so y = 1 is the bottom edge and the quad
  // rises from the node.
  s.pivot = {0.5f, 1.0f};  // bottom centre stands on the node
  expect_vec(draw(s).transform.origin, {-1, 0, 0}, "bottom centre pivot");
  // Without centring the pivot above no longer counts. The quad hangs below the node, from y = 0
  // down to -1.
  s.set_centered(false);  // top-left corner at the node
  expect_vec(draw(s).transform.origin, {0, -1, 0}, "top-left pivot");
}

TEST_F(Sprite3DTest, NothingIsDrawnWithoutSizeOrScale) {
  Sprite3D s;
  SpriteDraw3D out;
  EXPECT_FALSE(s.build_draw(0.0f, 32.0f, nullptr, out));
  // The texture size is valid in the second call, so only the pixel size of zero can stop the
  // draw.
  s.set_pixel_size(0.0f);
  EXPECT_FALSE(s.build_draw(64.0f, 32.0f, nullptr, out));
}

// Pivot, offset, region and colour are stored as a script writes them; a
// board with a number that is not finite is neither drawn nor bounded.
TEST_F(Sprite3DTest, NonFiniteValuesGiveNoBoard) {
  const float inf = INFINITY;
  const float nan = NAN;
  struct Case {
    const char* what;
    // Lambdas without captures convert to plain function pointers, so each row can carry the one
    // write that spoils its sprite.
    void (*spoil)(Sprite3D&, float);
    float value;
  };
  const Case cases[] = {
      {"pivot x inf", [](Sprite3D& s, float v) { s.pivot.x = v; }, inf},
      {"pivot y nan", [](Sprite3D& s, float v) { s.pivot.y = v; }, nan},
      {"offset x -inf", [](Sprite3D& s, float v) { s.offset.x = v; }, -inf},
      {"offset y nan", [](Sprite3D& s, float v) { s.offset.y = v; }, nan},
      {"region w inf", [](Sprite3D& s, float v) { s.set_region(Rect2{0, 0, v, 8}); }, inf},
      {"region x nan", [](Sprite3D& s, float v) { s.set_region(Rect2{v, 0, 8, 8}); }, nan},
      {"modulate g nan", [](Sprite3D& s, float v) { s.modulate.g = v; }, nan},
      {"modulate a inf", [](Sprite3D& s, float v) { s.modulate.a = v; }, inf},
  };
  // The sprite stores a bare pointer, so the texture has to outlive the loop.
  auto tex = texture_64x32();
  for (const Case& c : cases) {
    Sprite3D s;
    s.texture = tex.get();
    SpriteDraw3D out;
    AABB box;
    // Both calls must succeed before the value is spoiled; otherwise the refusals below could have
    // another cause.
    ASSERT_TRUE(s.build_draw(64.0f, 32.0f, nullptr, out)) << c.what;
    ASSERT_TRUE(s.get_world_aabb(nullptr, box)) << c.what;
    c.spoil(s, c.value);
    EXPECT_FALSE(s.build_draw(64.0f, 32.0f, nullptr, out)) << c.what;
    EXPECT_FALSE(s.get_world_aabb(nullptr, box)) << c.what;
  }
}

TEST_F(Sprite3DTest, BillboardsFaceTheCamera) {
  struct Case {
    const char* what;
    uint8_t mode;
    Basis camera;
    Basis want;
  };
  const Basis turned = Basis::from_euler_yxz({0.0, 1.5707963267948966, 0.0});  // looking along -X
  // Looking straight down, the view direction has no horizontal part left to turn the board by, so
  // the y_axis mode needs another direction: the camera's up axis.
  const Basis down = Basis::from_euler_yxz({-1.5707963267948966, 0.0, 0.0});   // looking straight down
  const Case cases[] = {
      {"enabled follows every axis", kBillboardEnabled, turned, turned},
      {"disabled keeps the node", kBillboardDisabled, turned, Basis{}},
      {"y_axis from the side", kBillboardYAxis, turned, turned},
      // Straight above, the camera's up axis is world -Z: the board faces +Z.
      {"y_axis from straight above", kBillboardYAxis, down,
       Basis{Vec3d{1, 0, 0}, Vec3d{0, 1, 0}, Vec3d{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    const Transform3D camera{c.camera, {0, 0, 5}};
    // The node's own basis is the identity, so whatever turn shows up comes from the camera and
    // the mode.
    const Basis got = billboard_basis(c.mode, Basis{}, camera);
    expect_vec(got.x_axis, c.want.x_axis, c.what);
    expect_vec(got.y_axis, c.want.y_axis, c.what);
    expect_vec(got.z_axis, c.want.z_axis, c.what);
  }
}

TEST_F(Sprite3DTest, YAxisBillboardFromStraightAboveUsesTheCameraYAxis) {
  // Camera above, looking down, its up axis pointing to world -X.
  Basis b;
  b.x_axis = {0, 0, -1};
  b.y_axis = {-1, 0, 0};
  b.z_axis = {0, 1, 0};
  const Basis got = billboard_basis(kBillboardYAxis, Basis{}, Transform3D{b, {0, 5, 0}});
  // F = -Cy with y removed = +X: the board faces +X, up stays world up.
  expect_vec(got.z_axis, {1, 0, 0}, "faces along the camera's up axis, flipped");
  // With up (0, 1, 0) and facing (1, 0, 0), up cross facing is (0, 0, -1), which keeps the board
  // right-handed and unmirrored.
  expect_vec(got.x_axis, {0, 0, -1}, "right axis");
  expect_vec(got.y_axis, {0, 1, 0}, "up stays up");
  // Looking straight up the other sign applies.
  b.z_axis = {0, -1, 0};
  expect_vec(billboard_basis(kBillboardYAxis, Basis{}, Transform3D{b, {}}).z_axis, {-1, 0, 0}, "from below");
}

TEST_F(Sprite3DTest, BillboardKeepsTheNodeScale) {
  Sprite3D s;
  s.set_scale({2, 3, 4});
  s.billboard = kBillboardEnabled;
  // A yaw of 90 degrees: the camera sits on +X and looks along -X.
  const Transform3D camera{Basis::from_euler_yxz({0.0, 1.5707963267948966, 0.0}), {5, 0, 0}};
  const SpriteDraw3D d = draw(s, &camera);
  // The billboard replaces the node's rotation, so the node's scale has to be put back on the
  // turned axes: 2 * 2 = 4 wide and 1 * 3 = 3 high.
  EXPECT_NEAR(d.transform.basis.x_axis.length(), 4.0, 1e-6);  // 2 m wide, scale 2
  EXPECT_NEAR(d.transform.basis.y_axis.length(), 3.0, 1e-6);  // 1 m high, scale 3
  expect_vec(d.transform.basis.x_axis.normalized(), {0, 0, -1}, "faces +X");
}

TEST_F(Sprite3DTest, AlphaModeClampAndMaterialRules) {
  struct Case {
    const char* what;
    void (*set)(Sprite3D&);
    // 0 is opaque, 1 cuts out and 2 blends. An alpha below 1 or the transparent flag moves a
    // sprite from the default cut-out to blending.
    uint8_t alpha_class;
    // Clamping holds the lookup inside the region, which would freeze a scrolled or shifted
    // texture at its edge, so either setting turns it off.
    uint8_t clamp;
  };
  const Case cases[] = {
      {"the default cuts out", [](Sprite3D&) {}, 1, 1},
      {"alpha_cut disabled is opaque", [](Sprite3D& s) { s.alpha_cut = 0; }, 0, 1},
      {"modulate alpha below 1 blends", [](Sprite3D& s) { s.modulate.a = 0.5f; }, 2, 1},
      {"transparent blends", [](Sprite3D& s) { s.transparent = true; }, 2, 1},
      {"uv_scroll turns clamping off", [](Sprite3D& s) { s.board.uv_scroll = {0.1f, 0}; }, 1, 0},
      {"uv_offset turns clamping off", [](Sprite3D& s) { s.board.uv_offset = {0, 0.5f}; }, 1, 0},
  };
  for (const Case& c : cases) {
    Sprite3D s;
    c.set(s);
    const SpriteDraw3D d = draw(s);
    EXPECT_EQ(d.params.alpha_class, c.alpha_class) << c.what;
    EXPECT_EQ(d.params.clamp, c.clamp) << c.what;
  }
  // Changes several fields at once and checks that each reaches its own draw parameter. The
  // negative priority must arrive with its sign.
  Sprite3D s;
  s.double_sided = false;
  s.cast_shadow = 0;
  s.texture_filter = 0;
  s.render_priority = -3;
  s.board.shading = kBoardShadingUnshaded;
  s.board.blend_mode = 1;
  const SpriteDraw3D d = draw(s);
  EXPECT_EQ(d.params.cull, 0);
  EXPECT_EQ(d.params.casts_shadows, 0);
  EXPECT_EQ(d.params.nearest, 0);
  EXPECT_EQ(d.params.priority, -3);
  EXPECT_EQ(d.params.shading, 0);
  EXPECT_EQ(d.params.blend_mode, 1u);
  Sprite3D fresh;
  EXPECT_EQ(draw(fresh).params.cull, 2) << "double-sided by default";
}

TEST_F(Sprite3DTest, TrimmedAtlasSpriteMirrorsWithFlipH) {
  Sprite3D s;
  // The stored region is 8 by 16, cut from a 16 by 24 picture at (2, 4). The pivot is given in the
  // uncut picture, with y = 24 at its bottom edge.
  s.region = {0, 0, 8, 16};
  s.trim_offset = {2, 4};
  s.source_size = {16, 24};
  s.atlas_pivot = {4, 24};
  s.has_atlas_pivot = true;
  // One unit per texel, so positions can be read directly as texel counts.
  s.set_pixel_size(1.0f);
  SpriteDraw3D plain = draw(s);
  // x = -pivot.x + trim.x = -2; the canvas top y = -24 + 4 = -20, so the
  // bottom in 3D sits at -(y + h) = 4.
  expect_vec(plain.transform.origin, {-2, 4, 0}, "unflipped");
  EXPECT_FLOAT_EQ(plain.uv.row0[0], 8.0f / 64.0f);
  // Flipping mirrors the whole uncut picture. Mirroring the UVs alone would leave the trimmed part
  // on the wrong side of the pivot.
  s.flip_h = true;
  SpriteDraw3D flipped = draw(s);
  // Trim mirrors (16 - 2 - 8 = 6) and so does the pivot (16 - 4 = 12).
  expect_vec(flipped.transform.origin, {-6, 4, 0}, "flip_h mirrors trim and pivot");
  // The UVs now start at the region's right edge, 8 / 64, and run back to 0.
  EXPECT_FLOAT_EQ(flipped.uv.row0[0], -8.0f / 64.0f);
  EXPECT_FLOAT_EQ(flipped.uv.row0[2], 8.0f / 64.0f);
}

TEST_F(Sprite3DTest, RotatedRegionSwapsItsSidesAndTurnsTheUvs) {
  Sprite3D s;
  s.region = {0, 0, 16, 8};  // stored turned on the page
  s.rotated = true;
  s.set_pixel_size(1.0f);
  const SpriteDraw3D d = draw(s);
  // The page holds the picture on its side, so the 16 by 8 region becomes a board 8 wide and 16
  // high.
  EXPECT_NEAR(d.transform.basis.x_axis.x, 8.0, kEps);   // region h wide
  EXPECT_NEAR(d.transform.basis.y_axis.y, 16.0, kEps);  // region w high
  const float du = 16.0f / 64.0f;
  const float dv = 8.0f / 32.0f;
  // Across the board only v changes, and up the board only u, from 0.25 down to 0. That quarter
  // turn stands the stored picture upright again.
  EXPECT_FLOAT_EQ(d.uv.row0[0], 0.0f);
  EXPECT_FLOAT_EQ(d.uv.row0[1], -du);
  EXPECT_FLOAT_EQ(d.uv.row0[2], du);
  EXPECT_FLOAT_EQ(d.uv.row1[0], dv);
  EXPECT_FLOAT_EQ(d.uv.row1[1], 0.0f);
}

TEST_F(Sprite3DTest, RenderSubmitsOneBoardWithItsKeyAndAPhaseSetOnce) {
  auto tex = texture_64x32();
  SceneTree tree;
  auto* camera = static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")));
  // The camera on +X looks back at the origin, so a board that turns toward it must face +X.
  camera->set_position({5, 0, 0});
  camera->look_at({0, 0, 0}, {0, 1, 0});
  camera->make_current();
  auto* s = static_cast<Sprite3D*>(tree.root()->add_child(std::make_unique<Sprite3D>("board")));
  s->texture = tex.get();
  s->billboard = kBillboardYAxis;
  s->set_position({0.3, 0, 0.7});
  testkit::RecordingRenderer r;
  s->render_3d(r);
  ASSERT_EQ(r.sprite_draws_3d.size(), 1u);
  const auto& d = r.sprite_draws_3d[0];
  // The shift leaves the low 8 bits of the key at zero, and the rest identifies the node.
  EXPECT_EQ(d.key, s->node_id() << 8);
  EXPECT_EQ(d.params.albedo_texture, tex.get());
  expect_vec(d.world.basis.z_axis.normalized(), {1, 0, 0}, "turned toward the camera");
  const float phase = d.params.sway.phase;
  EXPECT_TRUE(s->instance_angle_ready);
  // A long move must not change the phase; if it followed the position, the sway would jump as the
  // sprite moves.
  s->set_position({40, 0, 9});
  s->render_3d(r);
  EXPECT_EQ(r.sprite_draws_3d[1].params.sway.phase, phase) << "the phase is kept while in the tree";
  // Leaving the tree clears the flag, so the phase is open to be set again after the next entry.
  s->exit_tree_3d();
  EXPECT_FALSE(s->instance_angle_ready);

  AABB box;
  ASSERT_TRUE(s->get_world_aabb(nullptr, box));
  // The board is 64 / 32 = 2 metres wide. Unturned, that width would lie along X and leave the box
  // with no depth in Z.
  EXPECT_NEAR(box.size.z, 2.0, 1e-6) << "the turned board spans Z";
  EXPECT_NEAR(box.size.y, 1.0, 1e-6);
  s->texture = nullptr;
  EXPECT_FALSE(s->get_world_aabb(nullptr, box));
  s->render_3d(r);
  EXPECT_EQ(r.sprite_draws_3d.size(), 2u) << "no texture, no draw";
}

// Two frames of one default texture, timed 100 ms and 50 ms.
void add_walk(AnimatedSprite3D& a, const Texture* sheet) {
  SpriteAnimation walk;
  // In seconds, one for each frame, so the whole loop takes 0.15.
  walk.durations = {0.1f, 0.05f};
  walk.frames.resize(2);
  walk.frames[0].region = {0, 0, 32, 32};
  walk.frames[1].region = {32, 0, 32, 32};
  a.animations["walk"] = walk;
  // The frames have no texture of their own and fall back to this one. It is a bare pointer, so
  // the caller must keep the sheet alive.
  a.default_texture = sheet;
}

TEST(AnimatedSprite3D, PlaysDurationsAndShowsItsFirstFrameAtReady) {
  auto sheet = texture_64x32();
  AnimatedSprite3D a("hero");
  add_walk(a, sheet.get());
  a.animation = "walk";
  a.playing = true;
  // Shows the first frame's region and texture before any time has passed; otherwise the sprite
  // would be blank until the first process().
  a.ready();
  EXPECT_EQ(a.region, (Rect2{0, 0, 32, 32}));
  EXPECT_EQ(a.texture, sheet.get());
  a.process(0.09f);
  EXPECT_EQ(a.frame, 0);
  // The time adds up to 0.11, past the first frame's 0.1. The next step brings it to 0.16, past
  // the end of the loop at 0.15.
  a.process(0.02f);
  EXPECT_EQ(a.frame, 1);
  EXPECT_EQ(a.region, (Rect2{32, 0, 32, 32}));
  a.process(0.05f);
  EXPECT_EQ(a.frame, 0) << "loops after 50 ms";
  a.speed_scale = 2.0f;
  // At speed 2 a step of 0.05 counts as 0.1, the whole length of the first frame.
  a.process(0.05f);
  EXPECT_EQ(a.frame, 1) << "at speed 2 the first frame lasts 50 ms";
}

TEST(AnimatedSprite3D, AnUnknownNameClearsTheAnimation) {
  auto sheet = texture_64x32();
  AnimatedSprite3D a;
  add_walk(a, sheet.get());
  a.play("walk");
  EXPECT_TRUE(a.playing);
  // An unknown name does not leave the old animation running: the name is cleared and playback
  // stops.
  a.play("run");
  EXPECT_EQ(a.animation, "");
  EXPECT_FALSE(a.playing);
  const Rect2 before = a.region;
  // A full second would take a running walk through several frames, so an unchanged region shows
  // that time no longer counts.
  a.process(1.0f);
  EXPECT_EQ(a.region, before);
}

TEST(AnimatedSprite3D, NormalMapCheckLooksAtTheSheetAndAtlasFrames) {
  auto sheet = texture_64x32();
  auto normal = std::make_shared<Texture>();
  // 32 by 32 against the 64 by 32 sheet, so a lookup with the sheet's coordinates would not line
  // up.
  normal->width = 32;
  normal->height = 32;
  AnimatedSprite3D a("hero");
  add_walk(a, sheet.get());
  a.normal_texture = normal;
  Scene3DDiag diag;
  EXPECT_FALSE(a.check_normal_map(diag));
  EXPECT_EQ(diag.code, "scene3d.normal_texture.size_mismatch");
  // The sizes still differ, yet the code changes: a frame with its own texture is reported ahead
  // of the size mismatch. The detail names the animation, so the frame can be found.
  a.animations["walk"].frames[1].texture = sheet.get();  // a frame from an atlas page
  EXPECT_FALSE(a.check_normal_map(diag));
  EXPECT_EQ(diag.code, "scene3d.normal_texture.unsupported");
  EXPECT_NE(diag.detail.find("'walk'"), std::string::npos) << diag.detail;
}

}  // namespace
}  // namespace game
