// Shadow casters on the headless device: which draws reach which shadow
// views, the counters of masked and culled tests, the sway row, the limit
// warnings, and the "shadow" statistics object's keys in their order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "../render3d_fixture.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// The tests drive the 3D renderer through its public calls and judge the shadow work by what it
// records, not by pixels. A test calls start() first, then begin() or begin_scene() for each
// frame, and those that need a caster submit the small mesh from box(). Results are then read from
// the shadow draw list, the counters, the environment block, the log or the statistics text.
// Several tests open more than one scene on the same renderer, so they also rely on a new frame
// replacing the previous frame's draws and counters.
class Render3DShadowsTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void start(const Render3DSettings& settings = {}) {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    s.settings = settings;
    r3d.setup(std::move(s));
  }
  // The eye stands at (0, 6, 10) and looks down toward the origin, so a caster near the origin is
  // in view and whatever lies at z = 24 or beyond is behind it.
  static RenderView3D camera() {
    return RenderView3D(Transform3D::looking_at({0, 6, 10}, {0, 0, 0}), Mat4d::perspective(60.0, 1.0, 0.05, 100.0),
                        false, 0.05f, 100.0f);
  }
  // Kind 0 is an omni and kind 1 a spot. The light points straight down, so the basis takes +z as
  // its up vector: an up along y would be parallel to the direction and give no usable basis.
  static LightRecord3D lamp(uint8_t kind, const Vec3d& at) {
    LightRecord3D l;
    l.kind = kind;
    l.position = at;
    l.range = 8.0f;
    l.shadow = 1;
    l.direction = {0, -1, 0};
    l.basis = Basis::looking_at({0, -1, 0}, {0, 0, 1});
    return l;
  }
  // Mode 2 splits the sun's shadow into four cascades, while mode 0 gives one view, which lets a
  // test expect exactly one shadow draw. The direction is the negated z axis of the basis because
  // the basis looks along its own -z, and the two must agree.
  static FrameLightSet3D sun_lights(uint8_t mode = 2) {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.shadow = 1;
    lights.directional.shadow_mode = mode;
    lights.directional.basis = Basis::looking_at(Vec3d{0.2, -1.0, 0.1}.normalized());
    lights.directional.direction = -lights.directional.basis.z_axis;
    return lights;
  }
  // Opens a fresh frame as well as the scene, so counters and draws read afterwards belong to this
  // call alone. The scene time is fixed at 1.5, which the scroll test's expected values depend on.
  bool begin(const FrameLightSet3D& lights) {
    r3d.begin_frame();
    return r3d.begin_scene(camera(), EnvironmentSettings{}, lights, {0, 0, 32, 32}, 1.5);
  }
  // The bits of k choose the corner: k = 5 sets bits 0 and 2 and gives (0.5, 0, 0.5). Local y runs
  // from 0 to 1, so the lowest y is 0 and the height 1, as the sway test expects. Two triangles,
  // on the z = -0.5 and z = 0.5 sides, are enough to span the whole extent.
  int box() {
    MeshVertex3D v[8];
    for (int k = 0; k < 8; ++k) {
      v[k].position[0] = (k & 1) ? 0.5f : -0.5f;
      v[k].position[1] = (k & 2) ? 1.0f : 0.0f;
      v[k].position[2] = (k & 4) ? 0.5f : -0.5f;
    }
    const uint32_t idx[6] = {0, 1, 2, 4, 5, 6};
    return r3d.create_mesh_3d(v, 8, idx, 6);
  }
  // Keeps the order in which the draws were recorded, so comparing with a list also checks that
  // order and that no view appears twice.
  std::vector<int32_t> views() const {
    std::vector<int32_t> out;
    for (const ShadowDraw3D& d : r3d.shadow_draws()) out.push_back(d.view);
    return out;
  }
  // Wraps the written member in braces to make a whole document. The parse uses ordered_json
  // because the plain json type would sort the keys and hide their written order.
  nlohmann::ordered_json shadow_stats() const {
    std::ostringstream out;
    out << '{';
    r3d.write_scene3d_stats(out);
    out << '}';
    std::string text = out.str();
    text.erase(1, 1);  // the member starts with its comma
    return nlohmann::ordered_json::parse(text)["scene3d"]["lights"]["shadow"];
  }
};

TEST_F(Render3DShadowsTest, OnlyOpaqueCastingDrawsReachTheCascades) {
  start();
  ASSERT_TRUE(begin(sun_lights()));
  const int mesh = box();
  struct Case {
    const char* name;
    DrawParams3D params;
    bool casts;
  };
  DrawParams3D opaque, blended, off, alpha_blend, cut_out;
  blended.blend_mode = 1;
  off.casts_shadows = 0;
  alpha_blend.alpha_class = 2;
  cut_out.alpha_class = 1;
  const Case cases[] = {{"opaque", opaque, true}, {"blend mode", blended, false}, {"cast shadow off", off, false},
                        {"alpha blended", alpha_blend, false}, {"alpha tested", cut_out, true}};
  for (const Case& c : cases) {
    // A new scene for each case keeps one case's draws and counters out of the next.
    ASSERT_TRUE(begin(sun_lights()));
    r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), c.params, UvTransform3D{}, 0);
    const ShadowCounters3D& k = r3d.shadow_counters();
    // Each of the four cascades takes the caster or culls it; a refused draw touches no counter.
    EXPECT_EQ(r3d.shadow_draws().size() + k.culled, c.casts ? 4u : 0u) << c.name;
    // The sum above would also hold if all four cascades culled the caster, so at least one real
    // draw is required here.
    EXPECT_EQ(!r3d.shadow_draws().empty(), c.casts) << c.name;
    EXPECT_EQ(k.masked + k.positional_masked + k.positional_culled, 0u) << c.name;
  }
  // The cut-out flag and threshold reach the caster's fragment row.
  ASSERT_TRUE(begin(sun_lights()));
  // Reuses the alpha-tested parameters from the table, now with a threshold that can be recognised
  // in the row.
  cut_out.alpha_threshold = 0.3f;
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), cut_out, UvTransform3D{}, 0);
  ASSERT_FALSE(r3d.shadow_draws().empty());
  // Offsets count bytes, so 0 and 4 are the first two floats of the row: the cut-out flag, then
  // the threshold.
  EXPECT_FLOAT_EQ(r3d.shadow_draws()[0].fragment.at(0), 1.0f);
  EXPECT_FLOAT_EQ(r3d.shadow_draws()[0].fragment.at(4), 0.3f);
}

TEST_F(Render3DShadowsTest, AMissedCasterMaskCountsOnceAndNotWithoutCascades) {
  start();
  const int mesh = box();
  DrawParams3D p;
  // Layer bits 2 and a caster mask of 1 share no bit, so the light refuses this caster.
  p.render_layers = 2;
  FrameLightSet3D lights = sun_lights();
  lights.directional.shadow_caster_mask = 1;
  ASSERT_TRUE(begin(lights));
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  EXPECT_TRUE(r3d.shadow_draws().empty());
  // One refused draw counts once, not once for each of the four cascades.
  EXPECT_EQ(r3d.shadow_counters().masked, 1u);

  // The sun keeps its non-matching mask but no longer casts, so that mask must not be counted. The
  // lamp's own mask refuses the draw instead, which adds one to the positional counter although an
  // omni has six faces.
  lights.directional.shadow = 0;
  lights.positional_count = 1;
  lights.positional[0] = lamp(0, {0, 3, 0});
  lights.positional[0].shadow_caster_mask = 1;
  ASSERT_TRUE(begin(lights));
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  EXPECT_EQ(r3d.shadow_counters().masked, 0u);
  EXPECT_EQ(r3d.shadow_counters().positional_masked, 1u);
}

TEST_F(Render3DShadowsTest, OmniFacesAndASpotSlotRouteIntoTheirTiles) {
  start();
  const int mesh = box();
  FrameLightSet3D lights;
  lights.positional_count = 2;
  lights.positional[0] = lamp(1, {0, 3, 0});  // a spot straight above the box
  lights.positional[1] = lamp(0, {0, 0.5, 0});  // an omni inside it: every face sees it
  ASSERT_TRUE(begin(lights));
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{}, 0);
  // Positional views start at 4 and each slot reserves six: view = 4 + 6 x slot + face. The spot
  // in slot 0 gets view 4, and the omni in slot 1 gets 10 to 15.
  EXPECT_EQ(views(), (std::vector<int32_t>{4, 10, 11, 12, 13, 14, 15}));

  // The spot looks away: its slot's only face culls the box, views 5 to 9 stay empty.
  lights.positional[0].position = {0, -3, 0};
  lights.positional[0].basis = Basis::looking_at({0, -1, 0}, {0, 0, 1});
  ASSERT_TRUE(begin(lights));
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{}, 0);
  EXPECT_EQ(views(), (std::vector<int32_t>{10, 11, 12, 13, 14, 15}));
  // Only the spot's single face is tested and culled; the faces it doesn't have add nothing to the
  // counter.
  EXPECT_EQ(r3d.shadow_counters().positional_culled, 1u);
}

// A lamp whose atlas slot holds no caster lights as one without a slot
// (its map would pass every point); one with a caster in a face that has a
// receiver keeps its slot, as does the frame before any draw is in.
TEST_F(Render3DShadowsTest, ALampWhoseSlotHoldsNoCasterLightsWithoutItsSlot) {
  start();
  const int mesh = box();
  gpu::TextureCreateInfo t;
  t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
  t.width = t.height = 32;
  const gpu::Texture color = device->create_texture(t);
  ASSERT_TRUE(color);
  FrameLightSet3D lights;
  lights.positional_count = 2;
  lights.positional[0] = lamp(0, {0, 0.5, 3});   // beside the box
  lights.positional[1] = lamp(0, {0, 0.5, 24});  // behind the camera, the box out of its range
  // Reads the third float of a light's 16-byte record; the records start at byte 640. The word
  // holds the slot plus one, so 0 means the lamp has no slot.
  const auto slot_word = [this](int light) {
    return r3d.frame_environment().block.at(640 + 16 * static_cast<uint32_t>(light) + 8);
  };
  struct Case {
    const char* name;
    bool box_drawn, box_behind;
    float near_slot, far_slot;  // slot + 1 after the frame is prepared
  };
  const Case cases[] = {
      {"the box beside the first lamp", true, false, 1.0f, 0.0f},
      // It casts into the second lamp's faces, onto nothing the camera sees.
      {"and a box behind the camera by the second", true, true, 1.0f, 0.0f},
      {"no draw", false, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(begin(lights));
    // Before any draw the words still show the assignment made by begin_scene: slot 0 reads 1 and
    // slot 1 reads 2.
    EXPECT_EQ(slot_word(0), 1.0f);
    EXPECT_EQ(slot_word(1), 2.0f);
    if (c.box_drawn) r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{}, 0);
    if (c.box_behind) {
      Transform3D behind;
      // One unit past the second lamp at z = 24, so within its range of 8, yet 22 units from the
      // first lamp and out of its reach.
      behind.origin = {0, 0, 25};
      r3d.draw_mesh(behind, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{}, 0);
      // The first box alone already accounts for one view, so a second one is needed to show that
      // this box casts too.
      EXPECT_GT(views().size(), 1u) << "the box behind casts";
    }
    Frame3DFeatures f;
    // This call decides which lamps keep their slot word, so it has to follow the draws and
    // precede the checks below.
    r3d.prepare_frame_resources(f, color, 32, 32);
    EXPECT_EQ(f.positional_shadow, 1);
    EXPECT_EQ(slot_word(0), c.near_slot);
    EXPECT_EQ(slot_word(1), c.far_slot);
    // Only the word the shading reads is cleared; the slot assignment itself stays at two.
    EXPECT_EQ(r3d.frame_environment().positional.used, 2) << "both keep their tiles";
  }
  device->release_texture(color);
}

TEST_F(Render3DShadowsTest, ASwayingCasterCarriesAClipSpaceSwayRow) {
  start();
  const int mesh = box();
  // begin() passes a default environment, so the scene is opened by hand here to bring in the
  // wind.
  EnvironmentSettings env;
  env.wind.strength = 1.0f;
  DrawParams3D p;
  p.sway.amplitude = 0.5f;
  r3d.begin_frame();
  ASSERT_TRUE(r3d.begin_scene(camera(), env, sun_lights(0), {0, 0, 32, 32}, 0.3));
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  ASSERT_EQ(r3d.shadow_draws().size(), 1u);
  const ShadowDraw3D& d = r3d.shadow_draws()[0];
  // The three components are a direction in clip space and may have either sign, so their
  // magnitudes are summed to keep them from cancelling.
  const float sway = std::fabs(d.vertex.at(96)) + std::fabs(d.vertex.at(100)) + std::fabs(d.vertex.at(104));
  EXPECT_GT(sway, 0.0f);
  EXPECT_FLOAT_EQ(d.vertex.at(112), 0.0f);  // the lowest local y
  EXPECT_FLOAT_EQ(d.vertex.at(116), 1.0f);  // 1 / height
  // Without wind the row is zero.
  ASSERT_TRUE(begin(sun_lights(0)));
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  ASSERT_EQ(r3d.shadow_draws().size(), 1u);
  EXPECT_FLOAT_EQ(r3d.shadow_draws()[0].vertex.at(96), 0.0f);
}

// A caster's UV rows carry its UV transform and the frame's scroll: per
// vertex in their third components, per pixel in their fourth, with the
// fragment's two scroll rows then holding the transform.
TEST_F(Render3DShadowsTest, ACastersUvAndScrollRows) {
  start();
  const int mesh = box();
  UvTransform3D uv;
  uv.row0[0] = 2.0f;
  uv.row0[2] = 0.25f;
  uv.row1[1] = 3.0f;
  uv.row1[2] = 0.5f;
  using Row = std::array<float, 4>;
  // At time 1.5: u = 0.1 + 0.5 x 1.5 = 0.85; v = 0.2 - 0.25 x 1.5 = -0.175, wrapped to 0.825.
  const struct {
    const char* name;
    bool scrolls;
    uint8_t mode;
    // v0 and v1 are the vertex rows, f0 and f1 the fragment's scroll rows. Per vertex the wrapped
    // scroll is added to the transform's offset, u: 0.25 + 0.85 = 1.1 and v: 0.5 + 0.825 = 1.325;
    // the sum isn't wrapped again. The fourth component of f0 is 1 only when the scroll is applied
    // per pixel.
    Row v0, v1, f0, f1;
  } cases[] = {
      {"no scroll", false, 0, {2, 0, 0.25f, 0}, {0, 3, 0.5f, 0}, {}, {}},
      {"per vertex", true, 0, {2, 0, 1.1f, 0}, {0, 3, 1.325f, 0}, {}, {}},
      {"per pixel", true, 1, {2, 0, 0.25f, 0.85f}, {0, 3, 0.5f, 0.825f}, {2, 0, 0.25f, 1}, {0, 3, 0.5f, 0}},
  };
  // Collects the four consecutive floats of one 16-byte row, starting at a byte offset.
  const auto row = [](const auto& b, uint32_t at) {
    return Row{b.at(at), b.at(at + 4), b.at(at + 8), b.at(at + 12)};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawParams3D p;
    if (c.scrolls) {
      p.uv_offset[0] = 0.1f;
      p.uv_offset[1] = 0.2f;
      p.uv_scroll[0] = 0.5f;
      p.uv_scroll[1] = -0.25f;
    }
    p.uv_scroll_mode = c.mode;
    ASSERT_TRUE(begin(sun_lights(0)));
    r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), p, uv, 0);
    ASSERT_EQ(r3d.shadow_draws().size(), 1u);
    const ShadowDraw3D& d = r3d.shadow_draws()[0];
    const Row got[] = {row(d.vertex, 64), row(d.vertex, 80), row(d.fragment, 16), row(d.fragment, 32)};
    const Row* want[] = {&c.v0, &c.v1, &c.f0, &c.f1};
    for (int r = 0; r < 4; ++r) {
      // The scroll passes through float sums and a wrap, so the values are compared within a small
      // tolerance.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[r][k], (*want[r])[k], 1e-6f) << "row " << r << " [" << k << "]";
    }
  }
}

// A surface shader without a shadow vertex hook casts through the plain
// shadow pipeline: its shadow draws carry no shader id and no hook block.
TEST_F(Render3DShadowsTest, ASurfaceShaderWithoutAShadowHookCastsWithIdZero) {
  Render3DSettings s;
  s.shading_model = ShadingModel::Pbr;
  start(s);
  const int mesh = box();
  DrawParams3D p;
  // Interning gives the stem a nonzero id, which the shadow draws below must not carry over.
  p.surface_shader.id = intern_shader_stem("project/no_vertex_hook.frag");
  ASSERT_TRUE(begin(sun_lights()));
  r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  ASSERT_FALSE(r3d.draws().empty());
  EXPECT_EQ(r3d.draws()[0].surface_shader, p.surface_shader.id) << "the colour draw keeps its shader";
  ASSERT_FALSE(r3d.shadow_draws().empty());
  for (const ShadowDraw3D& d : r3d.shadow_draws()) {
    // Id 0 and parameter index -1 are the values for no shader and no hook block, and they must
    // hold in every view the caster reached.
    EXPECT_EQ(d.surface_shader, 0) << "view " << d.view;
    EXPECT_EQ(d.surface_params_index, -1) << "view " << d.view;
  }
}

TEST_F(Render3DShadowsTest, LimitAndSpotAngleWarningsAppearOnceInTheRenderersLife) {
  Render3DSettings s;
  s.positional_max_lights = 4;
  start(s);
  FrameLightSet3D lights;
  lights.positional_count = 8;
  for (int i = 0; i < 8; ++i) lights.positional[static_cast<size_t>(i)] = lamp(0, {double(i), 2, 0});
  // The capture starts before the first scene, since a warning given once would otherwise be
  // missed.
  testkit::LogCapture log;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(begin(lights));
  lights.positional[0] = lamp(1, {0, 2, 0});
  // 90 degrees is just too wide for a spot's shadow. The other seven lamps still exceed the limit
  // of four, so these frames also check that the limit warning isn't repeated.
  lights.positional[0].spot_angle = 90.0f;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(begin(lights));
  EXPECT_EQ(log.count("render3d.shadow.limit"), 1);
  EXPECT_EQ(log.count("render3d.shadow.spot_angle"), 1);
  for (const std::string& m : log.messages()) {
    // The capture also holds the spot angle warning, whose fields differ, so other messages are
    // skipped before parsing.
    if (m.find("render3d.shadow.limit") == std::string::npos) continue;
    const nlohmann::json j = nlohmann::json::parse(m);
    EXPECT_EQ(j["kind"], "omni_spot");
    EXPECT_EQ(j["max"], 4);
    EXPECT_EQ(j["requested"], 8);
    EXPECT_EQ(j["dropped"], 4);
  }
}

TEST_F(Render3DShadowsTest, TheShadowObjectListsItsKeysInOrder) {
  start();
  // The literal order is the expectation: the lists are compared as sequences, so adding, removing
  // or moving a key in the statistics means changing it here too.
  const std::vector<std::string> keys = {"enabled", "active", "size", "format", "blur", "taps", "max_distance",
                                         "texel_m", "casters", "culled", "masked", "allocated", "mode",
                                         "blend_splits", "cascades", "passes", "views", "cpu_ms", "positional"};
  const std::vector<std::string> positional = {
      "requested", "active",      "lights",     "dropped",  "too_wide", "degraded", "atlas_size",
      "max_lights", "grid",       "tile_size",  "tiles_used", "tiles_total", "casters", "culled",
      "masked",    "allocated",  "shadows"};
  const auto names = [](const nlohmann::ordered_json& o) {
    std::vector<std::string> out;
    for (auto it = o.begin(); it != o.end(); ++it) out.push_back(it.key());
    return out;
  };
  // Without a shadow.
  ASSERT_TRUE(begin(FrameLightSet3D{}));
  nlohmann::ordered_json s = shadow_stats();
  EXPECT_EQ(names(s), keys);
  EXPECT_EQ(names(s["positional"]), positional);
  EXPECT_EQ(s["enabled"], false);
  // The key is still present without a shadow; only its array is empty.
  EXPECT_TRUE(s["cascades"].empty());

  // With a four-split sun and one omni lamp.
  FrameLightSet3D lights = sun_lights(2);
  lights.positional_count = 1;
  lights.positional[0] = lamp(0, {0, 3, 0});
  ASSERT_TRUE(begin(lights));
  s = shadow_stats();
  EXPECT_EQ(names(s), keys);
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["mode"], "parallel_4_splits");
  EXPECT_EQ(s["taps"], 9);
  ASSERT_EQ(s["cascades"].size(), 4u);
  EXPECT_EQ(names(s["cascades"][0]),
            (std::vector<std::string>{"index", "near", "far", "rect", "texel_m", "blur", "spread", "casters"}));
  // Four cascades fill a 2 x 2 layout of 1024-texel squares, so index 3 sits in the second column
  // and second row.
  EXPECT_EQ(s["cascades"][3]["rect"], (nlohmann::ordered_json{1024, 1024, 1024, 1024}));
  EXPECT_EQ(names(s["positional"]), positional);
  ASSERT_EQ(s["positional"]["shadows"].size(), 1u);
  EXPECT_EQ(names(s["positional"]["shadows"][0]),
            (std::vector<std::string>{"slot", "light", "type", "tiles", "first_tile", "range", "texel_m_per_m",
                                      "blur", "bias_m", "casters"}));
  // One omni uses six tiles, one per cube face. The total of 25 is the 5 x 5 grid for the default
  // limit of four lamps, which need 4 x 6 = 24.
  EXPECT_EQ(s["positional"]["tiles_used"], 6);
  EXPECT_EQ(s["positional"]["tiles_total"], 25);
}

}  // namespace
}  // namespace game
