// What a Particles2D hands the renderer: quad sizes from the sprite, the sheet
// and start size, stretched transforms, local against world space, the draw
// order, ribbons (their vertices, UVs and 16-bit batches) and above-UI routing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "scene/scene_tree.h"
#include "particles/fx_lookup.h"
#include "particles/particles_3d.h"
#include "scene/nodes3d/node3d.h"
#include "particles/particle_test_support.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using particle_test::resource_of;

// Keeps the ribbon vertices the recording renderer drops.
class MeshRecorder : public testkit::RecordingRenderer {
 public:
  // Takes one entry per draw_textured_mesh call, at the same index as the matching entry in
  // mesh_indices. A test can therefore check the vertices of batch m against the indices of batch
  // m.
  std::vector<std::vector<MeshVertex2D>> meshes;
  std::vector<std::vector<uint16_t>> mesh_indices;
  std::vector<uint32_t> blends;
  void draw_textured_mesh(const Transform2D& t, const Texture& texture, const MeshVertex2D* v, int vn,
                          const uint16_t* i, int in, uint32_t blend, const Color& color) override {
    // The base class runs first so the call still lands in `calls`, in order with the sprites. The
    // vertices and indices are then copied out of the caller's arrays, because the tests read them
    // after draw_2d has returned.
    RecordingRenderer::draw_textured_mesh(t, texture, v, vn, i, in, blend, color);
    meshes.emplace_back(v, v + vn);
    mesh_indices.emplace_back(i, i + in);
  }
  void draw_sprite(const Transform2D& t, const Texture& texture, const Rect2& uv, const Rect2& dest,
                   const Color& color, const Material* material, bool rotated, uint32_t blend) override {
    // The blend value is kept in its own list, beside the rect, UV, transform and colour that the
    // tests read from the recorded call.
    RecordingRenderer::draw_sprite(t, texture, uv, dest, color, material, rotated, blend);
    blends.push_back(blend);
  }
  // Filters the recorded calls down to the quads, in the order they were drawn. The pointers lead
  // into `calls`, so they are good only until that vector is cleared or grows. Fetch them again
  // after another draw.
  std::vector<const Call*> sprites() const {
    std::vector<const Call*> out;
    for (const Call& c : calls) {
      if (c.what == "draw_sprite") out.push_back(&c);
    }
    return out;
  }
};

// A texture with a GPU handle that is never released (no device).
std::unique_ptr<Texture> fake_texture(int w, int h) {
  auto t = std::make_unique<Texture>();
  // Drawing depends on this handle. A default-constructed Texture with just a width and height
  // counts as not uploaded and draws nothing, as
  // WithoutAGpuTextureNothingIsDrawnButTheSimulationRuns shows.
  t->texture = {1, 1};
  t->width = w;
  t->height = h;
  return t;
}

// A 2D document: main body, extra modules, renderer body (the texture key is
// always there).
std::string doc(const std::string& main, const std::string& extra = "", const std::string& renderer = "") {
  // The pieces are spliced as raw JSON text. `main` must hold at least one member, because the
  // text before it ends in a comma, while `extra` and `renderer` may be empty and bring their own
  // comma. A key repeated in `main` replaces the one written here, which is how tests lower or
  // raise max_particles. The zero emission rate leaves burst() as the sole source of particles, so
  // the tests know the exact count.
  return R"({"dimension": "2d", "main": {"max_particles": 1000, "seed": 7, )" + main +
         R"(}, "emission": {"rate_over_time": 0})" + (extra.empty() ? "" : ", " + extra) +
         R"(, "renderer": {"texture": "t.png")" + (renderer.empty() ? "" : ", " + renderer) + "}}";
}

// A scene with one emitter and a recording renderer. The node keeps a raw pointer to the texture,
// so `texture` is declared before `tree`: members are destroyed in reverse order, and the node
// goes before the texture it points to.
struct Fixture {
  std::unique_ptr<Texture> texture;
  SceneTree tree;
  Particles2D* node = nullptr;
  MeshRecorder renderer;

  Fixture(const std::string& text, int tw, int th) : texture(fake_texture(tw, th)) {
    auto p = std::make_unique<Particles2D>("P");
    p->resource = resource_of(text);
    p->texture = texture.get();
    // The tree owns the node from here on, and `node` is a borrowed pointer that lives as long as
    // `tree`. Resource and texture are assigned before ready() is called, so the emitter starts
    // with both in place.
    node = static_cast<Particles2D*>(tree.root()->add_child(std::move(p)));
    node->ready();
  }
  // Starts from empty call and mesh lists, so a test that draws repeatedly sees just the latest
  // frame. Clearing `calls` also ends the life of pointers obtained earlier from sprites().
  void draw() {
    renderer.calls.clear();
    renderer.meshes.clear();
    node->draw_2d(renderer);
  }
};

// Takes the length of the axis and not its x component, so the result holds for a rotated
// transform too. The sign of a mirrored scale is lost.
float scale_x(const Transform2D& t) { return t.x_axis.length(); }

// The quad's rect stays at the sprite's pixel size, centred on the pivot, in both cases. Size goes
// into the transform alone: 32 divided by the larger sprite side, 64, gives 0.5 on both axes, so
// the 2:1 shape is kept.
TEST(ParticleDrawing, QuadSizeComesFromTheSpriteOrTheStartSize) {
  struct Case {
    std::string main;
    float scale;
  } cases[] = {
      {R"("start_lifetime": 5)", 1.0f},                     // the sprite's own 64 x 32 px
      {R"("start_lifetime": 5, "start_size": 32)", 0.5f},  // 32 of a 64 px reference
  };
  for (const Case& c : cases) {
    Fixture f(doc(c.main), 64, 32);
    f.node->burst(1);
    f.draw();
    const auto sprites = f.renderer.sprites();
    ASSERT_EQ(sprites.size(), 1u) << c.main;
    const testkit::RecordingRenderer::Call& s = *sprites[0];
    EXPECT_FLOAT_EQ(s.rect.x, -32.0f);
    EXPECT_FLOAT_EQ(s.rect.y, -16.0f);
    EXPECT_FLOAT_EQ(s.rect.w, 64.0f);
    EXPECT_FLOAT_EQ(s.rect.h, 32.0f);
    EXPECT_FLOAT_EQ(scale_x(s.transform), c.scale) << c.main;
    EXPECT_FLOAT_EQ(s.transform.y_axis.length(), c.scale) << c.main;
    EXPECT_FLOAT_EQ(s.uv.w, 1.0f);
    EXPECT_FLOAT_EQ(s.uv.h, 1.0f);
  }
}

// The cell, and not the whole sheet, sets the reference size: 256 px over 4 columns is 64 px.
TEST(ParticleDrawing, ASheetCellIsTheReferenceSizeAndTheFrameMovesTheUv) {
  // Frame 5 of a 4 x 4 sheet: column 1, row 1.
  Fixture f(doc(R"("start_lifetime": 5)", R"("texture_sheet_animation": {"tiles": [4, 4], "frame_over_time": 5})"),
            256, 256);
  f.node->burst(1);
  f.draw();
  const auto sprites = f.renderer.sprites();
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_FLOAT_EQ(sprites[0]->rect.w, 64.0f);
  EXPECT_FLOAT_EQ(sprites[0]->rect.h, 64.0f);
  EXPECT_FLOAT_EQ(scale_x(sprites[0]->transform), 1.0f);  // reference 64 px: a sizeless particle is one cell
  // Column 1 of 4 starts at 1/4 of the sheet, and row 1 likewise. A cell also spans 1/4 each way,
  // so all four UV values are 0.25 here.
  EXPECT_FLOAT_EQ(sprites[0]->uv.x, 0.25f);
  EXPECT_FLOAT_EQ(sprites[0]->uv.y, 0.25f);
  EXPECT_FLOAT_EQ(sprites[0]->uv.w, 0.25f);
  EXPECT_FLOAT_EQ(sprites[0]->uv.h, 0.25f);
}

TEST(ParticleDrawing, AnAtlasSpriteDrawsAtItsUntrimmedSize) {
  Fixture f(doc(R"("start_lifetime": 5)"), 128, 128);
  // A 30 x 40 px cut at (10, 20) of the atlas, taken from a sprite that was 50 x 48 px before
  // trimming. The offset (5, 4) says where the cut sat inside that sprite.
  f.node->region = {10, 20, 30, 40};
  f.node->trim_offset = {5, 4};
  f.node->source_size = {50, 48};
  f.node->burst(1);
  f.draw();
  const auto sprites = f.renderer.sprites();
  ASSERT_EQ(sprites.size(), 1u);
  // Pivot at the untrimmed centre, the trimmed part placed by its offset.
  EXPECT_FLOAT_EQ(sprites[0]->rect.x, -25.0f + 5.0f);
  // Half of the untrimmed height is 24, so the top edge lies at -24 + 4 = -20. Centring on the
  // trimmed 40 px would also give -20, so it is the x check, -20 against -15, that tells the two
  // apart.
  EXPECT_FLOAT_EQ(sprites[0]->rect.y, -24.0f + 4.0f);
  EXPECT_FLOAT_EQ(sprites[0]->rect.w, 30.0f);
  EXPECT_FLOAT_EQ(scale_x(sprites[0]->transform), 1.0f);  // reference is the larger untrimmed side, 50
  // UVs address the trimmed region inside the 128 px texture. The untrimmed size affects placement
  // and scale but not the texels that are read.
  EXPECT_FLOAT_EQ(sprites[0]->uv.x, 10.0f / 128.0f);
  EXPECT_FLOAT_EQ(sprites[0]->uv.h, 40.0f / 128.0f);
}

TEST(ParticleDrawing, StretchedParticlesFollowTheirVelocity) {
  // Length along the motion is size x length_scale + speed x speed_scale, while the width stays at
  // the plain size. Both are divided by the 64 px reference side to become transform scales.
  const std::string stretched = R"("stretched": {"length_scale": 2, "speed_scale": 0.1})";
  {
    // At rest: unrotated, length = size x length_scale.
    Fixture f(doc(R"("start_lifetime": 5, "start_size": 16)", "", stretched), 64, 32);
    f.node->burst(1);
    f.draw();
    const auto sprites = f.renderer.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    const Transform2D& t = sprites[0]->transform;
    EXPECT_FLOAT_EQ(t.x_axis.y, 0.0f);
    // 16 x 2 = 32 px along the quad and 16 px across it, over the 64 px reference: 0.5 and 0.25.
    // With no speed the speed_scale term adds nothing.
    EXPECT_FLOAT_EQ(t.x_axis.x, 32.0f / 64.0f);
    EXPECT_FLOAT_EQ(t.y_axis.y, 16.0f / 64.0f);
  }
  {
    // Moving straight down at 100 px/s: turned a quarter, 100 x 0.1 longer.
    Fixture f(doc(R"("start_lifetime": 5, "start_size": 16, "start_speed": 100, "start_rotation_deg": 45)", "",
                  stretched),
              64, 32);
    // A quarter turn in radians. Particles start along the node's own +X, which this turns into
    // the world's +Y, downwards on screen.
    f.node->set_rotation(1.57079633f);
    f.node->burst(1);
    f.node->process(1.0f / 60.0f);
    f.draw();
    const auto sprites = f.renderer.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    const Transform2D& t = sprites[0]->transform;
    // Local space: the node's quarter turn and the particle's own cancel out to
    // a quad along the world's +Y; rotation is ignored while stretched.
    const float length = (100.0f * 0.1f + 32.0f) / 64.0f;
    // The expected length is (10 + 32) / 64 = 0.65625, all of it on Y. Applying the node's turn
    // twice would point the axis along -X, giving about -0.656 here and 0 on Y. The start rotation
    // of 45 degrees would show up as equal parts on both axes.
    EXPECT_NEAR(t.x_axis.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.x_axis.y, length, 1e-5f) << "the node's quarter turn applies once";
  }
}

// The emitter is moved and scaled before the burst. In local space the node's transform is applied
// when drawing, so the quad doubles in size. In world space the particle takes the node's position
// but not its scale.
TEST(ParticleDrawing, LocalSpaceDrawsUnderTheNodeAndWorldSpaceDoesNot) {
  for (const char* space : {"local", "world"}) {
    Fixture f(doc(std::string(R"("start_lifetime": 5, "space": ")") + space + "\""), 64, 64);
    f.node->set_position({100.0f, 50.0f});
    f.node->set_scale({2.0f, 2.0f});
    f.node->burst(1);
    f.draw();
    const auto sprites = f.renderer.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    const Transform2D& t = sprites[0]->transform;
    const bool local = std::string(space) == "local";
    EXPECT_FLOAT_EQ(scale_x(t), local ? 2.0f : 1.0f) << space;
    // Both spaces give the same origin, since the particle has not moved from the emitter. The
    // scale check is what separates them.
    EXPECT_FLOAT_EQ(t.origin.x, 100.0f) << space;
    EXPECT_FLOAT_EQ(t.origin.y, 50.0f) << space;
  }
}

// Three bursts with a 0.1 s step between them give ages 0.2, 0.1 and 0. The last burst is not
// followed by a step, so its particle is still at age 0.
TEST(ParticleDrawing, DrawOrderByAge) {
  struct Case {
    const char* order;
    std::vector<float> ages;  // of the drawn particles, in order
  } cases[] = {
      {nullptr, {0.2f, 0.1f, 0.0f}},  // pool order: the oldest was spawned first
      {R"("draw_order": "oldest_first")", {0.2f, 0.1f, 0.0f}},
      {R"("draw_order": "youngest_first")", {0.0f, 0.1f, 0.2f}},
  };
  for (const Case& c : cases) {
    Fixture f(doc(R"("start_lifetime": 5)", "", c.order ? c.order : ""), 8, 8);
    f.node->burst(1);
    f.node->process(0.1f);
    f.node->burst(1);
    f.node->process(0.1f);
    f.node->burst(1);
    // The list holds pool indices and not particles, so an age has to be looked up through pool().
    // It is called directly here, without drawing.
    const std::vector<int32_t>& order = f.node->build_draw_order();
    ASSERT_EQ(order.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(f.node->pool()[order[i]].age, c.ages[i], 1e-5f) << (c.order ? c.order : "pool") << " " << i;
    }
  }
  // After a slot is reused pool order is no longer age order; sorting is.
  for (const char* order : {"", R"("draw_order": "oldest_first")"}) {
    // With two slots and a 0.15 s lifetime, the first particle reaches age 0.2 on the second step
    // and frees slot 0. Slot 1 then holds a particle of age 0.1, and the last burst refills slot 0
    // at age 0.
    Fixture g(doc(R"("start_lifetime": 0.15, "max_particles": 2)", "", order), 8, 8);
    g.node->burst(1);
    g.node->process(0.1f);
    g.node->burst(1);
    g.node->process(0.1f);  // the first dies
    g.node->burst(1);       // and its slot takes the newest
    const std::vector<int32_t>& drawn = g.node->build_draw_order();
    ASSERT_EQ(drawn.size(), 2u);
    // `*order` is the terminating zero for the empty string, so that case expects slot 0, the
    // newest, first. With oldest_first, slot 1 leads.
    EXPECT_EQ(drawn[0], *order ? 1 : 0) << order;
  }
}

TEST(ParticleDrawing, ColourAndBlendReachTheQuad) {
  Fixture f(doc(R"("start_lifetime": 5, "start_color": [1, 0, 0, 0.5])", "", R"("blend": "additive")"), 8, 8);
  f.node->burst(1);
  f.draw();
  const auto sprites = f.renderer.sprites();
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_FLOAT_EQ(sprites[0]->color.r, 1.0f);
  EXPECT_FLOAT_EQ(sprites[0]->color.g, 0.0f);
  EXPECT_FLOAT_EQ(sprites[0]->color.a, 0.5f);
  // One quad means one recorded blend value, and "additive" reaches the renderer as 1.
  ASSERT_EQ(f.renderer.blends.size(), 1u);
  EXPECT_EQ(f.renderer.blends[0], 1u);
}

TEST(ParticleDrawing, WithoutAGpuTextureNothingIsDrawnButTheSimulationRuns) {
  Fixture f(doc(R"("start_lifetime": 5)"), 8, 8);
  Texture not_uploaded;
  not_uploaded.width = 8;
  not_uploaded.height = 8;
  // Covers both ways of having no usable texture: no Texture at all, and one with a size but no
  // GPU handle. The casts give the two list elements a common type.
  for (const Texture* t : {static_cast<const Texture*>(nullptr), static_cast<const Texture*>(&not_uploaded)}) {
    f.node->texture = t;
    f.node->burst(2);
    f.node->process(0.1f);
    f.draw();
    EXPECT_TRUE(f.renderer.calls.empty());
  }
  // Two particles from each of the two passes. The 5 s lifetime is far beyond the 0.2 s simulated,
  // so none has expired.
  EXPECT_EQ(f.node->alive_count, 4);
}

// Half a second of history cut into 4 sections gives 5 sample points, 0.125 s apart, once a
// particle is old enough to fill the trail.
const std::string kTrails = R"("trails": {"lifetime": 0.5, "sections": 4})";

// No start_speed is given, so the particle stays where it was born and its path has no length to
// build a strip from. The quad must still be drawn.
TEST(ParticleRibbons, ARestingParticleDrawsNoRibbon) {
  Fixture f(doc(R"("start_lifetime": 5)", kTrails), 16, 16);
  f.node->burst(1);
  for (int i = 0; i < 10; ++i) f.node->process(1.0f / 60.0f);
  f.draw();
  EXPECT_TRUE(f.renderer.meshes.empty());
  EXPECT_EQ(f.renderer.sprites().size(), 1u);
}

TEST(ParticleRibbons, OneMovingRightHasVerticesAboveAndBelowItsPath) {
  Fixture f(doc(R"("start_lifetime": 5, "start_speed": 120, "start_size": 10)", kTrails), 16, 16);
  f.node->set_position({0.0f, 40.0f});
  f.node->burst(1);
  // 30 steps of 1/60 s make 0.5 s, exactly the trail lifetime, so the ribbon has reached its full
  // length of 120 x 0.5 = 60 px.
  for (int i = 0; i < 30; ++i) f.node->process(1.0f / 60.0f);
  f.draw();
  ASSERT_EQ(f.renderer.meshes.size(), 1u);
  // Ribbons come before the quads.
  ASSERT_GE(f.renderer.calls.size(), 2u);
  EXPECT_EQ(f.renderer.calls[0].what, "draw_textured_mesh");
  EXPECT_EQ(f.renderer.calls[1].what, "draw_sprite");
  const std::vector<MeshVertex2D>& v = f.renderer.meshes[0];
  ASSERT_EQ(v.size(), 10u);  // 4 sections: 5 samples, two vertices each
  // 4 sections x 2 triangles x 3 indices.
  EXPECT_EQ(f.renderer.mesh_indices[0].size(), 24u);
  for (size_t k = 0; k < 5; ++k) {
    // Vertices come in pairs along the path: the even one on the upper side, at negative y since Y
    // points down, and the odd one below. Each lies half the 10 px start size from the path.
    const MeshVertex2D& a = v[2 * k];
    const MeshVertex2D& b = v[2 * k + 1];
    // Local space: the path runs along y = 0 of the node.
    EXPECT_NEAR(a.y, -5.0f, 1e-3f) << k;
    EXPECT_NEAR(b.y, 5.0f, 1e-3f) << k;
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.v, static_cast<float>(k) / 4.0f);  // V runs head to tail
    EXPECT_FLOAT_EQ(a.u, 0.0f);
    EXPECT_FLOAT_EQ(b.u, 1.0f);
    EXPECT_FLOAT_EQ(a.a2, 1.0f);
  }
  // Head at the particle, the tail half a second (60 px) behind it.
  const ParticleState2D& p = f.node->pool()[0];
  // Pair 0 is the head and must sit on the particle's current position, not on the last stored
  // trail point, or the ribbon would lag behind its quad.
  EXPECT_NEAR(v[0].x, p.position.x, 1e-3f);
  EXPECT_NEAR(v[8].x, p.position.x - 60.0f, 0.5f);
  EXPECT_FLOAT_EQ(f.renderer.calls[0].transform.origin.y, 40.0f);  // the node's transform
}

TEST(ParticleRibbons, ARotatedRegionTurnsTheRibbonUvs) {
  Fixture f(doc(R"("start_lifetime": 5, "start_speed": 120)", kTrails), 100, 100);
  // On the 100 px texture this region covers U 0.1 to 0.5 and V 0.2 to 0.4. For a rotated region
  // the ribbon's length must run along U and its width along V, the reverse of the upright case.
  f.node->region = {10, 20, 40, 20};
  f.node->rotated = true;
  f.node->burst(1);
  for (int i = 0; i < 30; ++i) f.node->process(1.0f / 60.0f);
  f.draw();
  ASSERT_EQ(f.renderer.meshes.size(), 1u);
  const std::vector<MeshVertex2D>& v = f.renderer.meshes[0];
  for (size_t k = 0; k < 5; ++k) {
    const float e = static_cast<float>(k) / 4.0f;
    // U falls from head to tail: e = 0 gives 0.5, e = 0.5 gives 0.3 and e = 1 gives 0.1. Both
    // vertices of a pair share it, and the two V values below mark the sides.
    EXPECT_FLOAT_EQ(v[2 * k].u, 0.1f + (1.0f - e) * 0.4f) << k;
    EXPECT_FLOAT_EQ(v[2 * k + 1].u, 0.1f + (1.0f - e) * 0.4f) << k;
    EXPECT_FLOAT_EQ(v[2 * k].v, 0.2f) << k;
    EXPECT_FLOAT_EQ(v[2 * k + 1].v, 0.4f) << k;
  }
}

TEST(ParticleRibbons, AboveUiRoutesRibbonsAndQuads) {
  Fixture f(doc(R"("start_lifetime": 5, "start_speed": 120)", kTrails), 16, 16);
  f.node->above_ui = true;
  f.node->burst(1);
  for (int i = 0; i < 5; ++i) f.node->process(1.0f / 60.0f);
  f.draw();
  // One on/off pair encloses the ribbon and the quad together. The switch back matters because the
  // routing would otherwise carry over to whatever is drawn next.
  EXPECT_EQ(f.renderer.names(),
            (std::vector<std::string>{"above_ui on", "draw_textured_mesh", "draw_sprite", "above_ui off"}));
}

// A ribbon is not split between batches. 504 x 130 = 65,520 vertices fit 16-bit indices, while a
// 505th ribbon would make 65,650. The 1200 ribbons therefore fall into batches of 504, 504 and
// 192.
TEST(ParticleRibbons, ManyRibbonsShareSixteenBitBatches) {
  // 64 sections: 130 vertices a ribbon, 504 ribbons fit under 65,536.
  Fixture f(doc(R"("start_lifetime": 5, "start_speed": 120, "max_particles": 1200)",
                R"("trails": {"lifetime": 0.5, "sections": 64})"),
            16, 16);
  f.node->burst(1200);
  for (int i = 0; i < 5; ++i) f.node->process(1.0f / 60.0f);
  f.draw();
  ASSERT_EQ(f.renderer.meshes.size(), 3u);
  size_t total = 0;
  for (size_t m = 0; m < f.renderer.meshes.size(); ++m) {
    const auto& v = f.renderer.meshes[m];
    EXPECT_LE(v.size(), 65535u);
    total += v.size();
    uint16_t top = 0;
    for (uint16_t i : f.renderer.mesh_indices[m]) top = std::max(top, i);
    // The highest index names the last vertex of its own batch, 65,519 for a full one. Indices
    // counted on from the previous batch would not fit in uint16_t and would wrap to wrong
    // vertices.
    EXPECT_EQ(top, v.size() - 1) << "indices start again in each batch";
  }
  EXPECT_EQ(total, 1200u * 130u);
  EXPECT_EQ(f.renderer.meshes[0].size(), 504u * 130u);
  EXPECT_EQ(f.renderer.sprites().size(), 1200u);
}

TEST(ParticleRibbons, SampledPositionsInterpolateTheHistory) {
  Fixture f(doc(R"("start_lifetime": 5, "start_speed": 60)", R"("trails": {"lifetime": 1, "sections": 10})"), 16, 16);
  f.node->burst(1);
  // 20 steps of 0.05 s bring the particle to age 1 s, and trail times are measured on that same
  // age.
  for (int i = 0; i < 20; ++i) f.node->process(0.05f);  // a point every 0.1 s, 1 px per 1/60 s
  const ParticleState2D& p = f.node->pool()[0];
  // A time past the newest point gives the current position and does not extrapolate.
  EXPECT_FLOAT_EQ(f.node->sample_trail_position(0, p.age + 1.0f).x, p.position.x);
  // At 60 px/s the stored points lie at x = 12 and x = 18, and halfway between them is 15.
  EXPECT_NEAR(f.node->sample_trail_position(0, 0.25f).x, 15.0f, 1e-3f);  // between points at 0.2 and 0.3
  const std::vector<TrailPoint2D>& points = f.node->trail(0);
  ASSERT_FALSE(points.empty());
  // A time before the oldest stored point is held at that point.
  EXPECT_FLOAT_EQ(f.node->sample_trail_position(0, points.front().time - 1.0f).x, points.front().position.x);
}

TEST(FxLookup, FindsTheNamedNodeAndEveryEmitterUnderIt) {
  // The tree has an emitter directly under the effect (A), one nested a level deeper (B), one
  // outside it (Elsewhere), and three nodes sharing a name at different depths. The raw pointers
  // stay valid because the tree owns the nodes.
  SceneTree tree;
  Node* root = tree.root();
  Node* fx = root->add_child(std::make_unique<Node2D>("Sparkle"));
  Particles2D* a = static_cast<Particles2D*>(fx->add_child(std::make_unique<Particles2D>("A")));
  Node* group = fx->add_child(std::make_unique<Node2D>("Group"));
  Particles2D* b = static_cast<Particles2D*>(group->add_child(std::make_unique<Particles2D>("B")));
  root->add_child(std::make_unique<Particles2D>("Elsewhere"));
  Particles2D* alone = static_cast<Particles2D*>(root->add_child(std::make_unique<Particles2D>("Alone")));
  root->add_child(std::make_unique<Node2D>("Dup"));
  group->add_child(std::make_unique<Node2D>("Dup"));
  group->add_child(std::make_unique<Node2D>("Dup"));

  FxNodes found = collect_named_fx_nodes(root, "Sparkle");
  EXPECT_EQ(found.matches, 1);
  // The comparison fixes the order as well as the members: A comes before B, which is found by
  // descending into Group. Elsewhere is a sibling of the effect and must not appear.
  EXPECT_EQ(found.particles_2d, (std::vector<Particles2D*>{a, b}));

  found = collect_named_fx_nodes(root, "Alone");  // a named emitter is its own effect
  EXPECT_EQ(found.particles_2d, (std::vector<Particles2D*>{alone}));

  found = collect_named_fx_nodes(root, "Dup");
  // `matches` counts nodes with the name, not emitters, so a caller can tell a name that was found
  // but holds no emitters from one that does not exist.
  EXPECT_EQ(found.matches, 3);
  EXPECT_TRUE(found.particles_2d.empty());

  found = collect_named_fx_nodes(root, "");
  EXPECT_EQ(found.matches, 0);
  EXPECT_TRUE(found.particles_2d.empty());
  EXPECT_EQ(collect_named_fx_nodes(root, "Nowhere").matches, 0);

  // 3D emitters are gathered beside the 2D ones.
  Node* mixed = root->add_child(std::make_unique<Node3D>("Mixed"));
  auto* p3 = static_cast<Particles3D*>(mixed->add_child(std::make_unique<Particles3D>("P3")));
  auto* p2 = static_cast<Particles2D*>(mixed->add_child(std::make_unique<Particles2D>("P2")));
  found = collect_named_fx_nodes(root, "Mixed");
  EXPECT_EQ(found.particles_2d, (std::vector<Particles2D*>{p2}));
  EXPECT_EQ(found.particles_3d, (std::vector<Particles3D*>{p3}));
  // The 2D-only effect still reports no 3D emitters after a 3D one has joined the tree, so the
  // search stays within the named node.
  EXPECT_TRUE(collect_named_fx_nodes(root, "Sparkle").particles_3d.empty());
}

}  // namespace
}  // namespace game
