// The "scene3d" member of the render statistics: its key order, a frame
// without a 3D scene, the depth object for each depth-format outcome, and
// the submission counters.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "render3d_fixture.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

using ordered = nlohmann::ordered_json;

// Reads the renderer's statistics back as JSON and checks key order and values together. The
// ordered JSON type keeps members as they were written, so a moved key fails as surely as a wrong
// number. stats() wraps the written fragment into a document, while begin_scene() and unit_box()
// put the renderer into the state to be counted.
class Render3DStatsTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // The member parsed as an object: {"scene3d": {...}}.
  ordered stats() const {
    // The writer emits a fragment that continues an enclosing object, so it begins with a comma.
    // Dropping that comma and adding braces makes it parse on its own.
    std::ostringstream out;
    r3d.write_scene3d_stats(out);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind(",\"scene3d\":{", 0), 0u) << text;
    // The last argument turns parse exceptions off; malformed text then comes back as a discarded
    // value, which the next check reports with the text itself.
    ordered j = ordered::parse("{" + text.substr(1) + "}", nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j.is_discarded() ? ordered::object() : j["scene3d"];
  }
  // The iterator follows insertion order for this JSON type, so the result can be compared with an
  // expected sequence, not just a set.
  static std::vector<std::string> keys(const ordered& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
  }
  // Starts a new frame and opens a scene in it. The near and far distances 0.05 and 200 go to both
  // the projection and the view, and the two pairs have to agree.
  bool begin_scene(const Transform3D& eye = Transform3D{}) {
    RenderView3D camera(eye, Mat4d::perspective(60.0, 1.0, 0.05, 200.0), false, 0.05f, 200.0f);
    r3d.begin_frame();
    return r3d.begin_scene(camera, EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, 32, 32}, 0.0);
  }
  // Two vertices, at the origin and at (1, 1, 1), span a unit box. The triangle 0, 1, 1 has no
  // area: it covers no pixels but is enough for a valid mesh.
  int unit_box() {
    MeshVertex3D v[2];
    v[1].position[0] = v[1].position[1] = v[1].position[2] = 1.0f;
    const uint32_t idx[3] = {0, 1, 1};
    return r3d.create_mesh_3d(v, 2, idx, 3);
  }
};

// Compared as a whole vector, so a key that is added, removed or moved in the writer needs the
// same change here.
const std::vector<std::string> kOrder = {
    "active",       "drawn",       "opaque",      "alpha_test",     "transparent",  "culled",
    "meshes",       "sprites",     "lines",       "draw_calls",     "mesh_handles", "queue_capacity_bytes",
    "depth",        "anti_aliasing", "pipelines",   "lights",      "shading_steps", "fog",          "fog_disabled", "blend",
    "swaying",      "uv_animated", "material",    "skin",           "shading_model", "pbr",
    "thin_occluders", "surface_shader", "terrain_layers", "vertex_hook", "water", "ssao", "contact_shadow", "prepass",
    "volumetric_fog", "ssr", "probes", "decals", "sky", "multimesh", "terrain", "lod"};

// Two meshes are created but no scene is opened, which separates what belongs to the renderer from
// what belongs to the frame.
TEST_F(Render3DStatsTest, AFrameWithoutAScenePrintsZeroCountersInOrder) {
  r3d.setup(testkit3d::headless_setup(device.get()));
  ASSERT_GT(unit_box(), 0);
  ASSERT_GT(unit_box(), 0);
  r3d.begin_frame();
  const ordered s = stats();
  EXPECT_EQ(keys(s), kOrder);
  // The particle and trail members follow the closed "scene3d" object.
  std::ostringstream out;
  r3d.write_scene3d_stats(out);
  // Wrapped as in stats(), but keeping the outer object so that the members after "scene3d" can be
  // seen.
  const ordered whole = ordered::parse("{" + out.str().substr(1) + "}", nullptr, false);
  EXPECT_EQ(keys(whole), (std::vector<std::string>{"scene3d", "particles3d", "trail3d"}));
  EXPECT_EQ(s["active"], false);
  // No water: no split, no copy ever made.
  EXPECT_EQ(s["water"].dump(), R"({"surfaces":0,"split":false,"copy":false,"depth":"none","refraction":[0,0]})");
  for (const char* k : {"drawn", "opaque", "alpha_test", "transparent", "culled", "meshes", "sprites", "lines",
                        "draw_calls", "queue_capacity_bytes", "fog_disabled", "swaying", "uv_animated",
                        "thin_occluders"}) {
    EXPECT_EQ(s[k], 0) << k;
  }
  // Live meshes are counted whether drawn or not, so this is 2 while the per-frame counters are 0.
  EXPECT_EQ(s["mesh_handles"], 2);
  EXPECT_EQ(s["fog"], false);
  EXPECT_EQ(s["shading_model"], "lambert");
  EXPECT_EQ(keys(s["depth"]), (std::vector<std::string>{"requested", "actual", "degraded", "reason", "allocated", "w",
                                                         "h"}));
  // The format is chosen at set-up, so both names are filled in although no depth target exists
  // yet.
  EXPECT_EQ(s["depth"]["requested"], "d32_float");
  EXPECT_EQ(s["depth"]["actual"], "d32_float");
  EXPECT_EQ(s["depth"]["degraded"], false);
  // Without a fallback the reason is a JSON null, not an empty string.
  EXPECT_TRUE(s["depth"]["reason"].is_null());
  EXPECT_EQ(s["depth"]["allocated"], false);
  EXPECT_EQ(keys(s["lights"]),
            (std::vector<std::string>{"directional", "omni", "spot", "dropped", "culled", "faded", "in_view", "mode",
                                      "path", "cluster", "shadow"}));
  EXPECT_EQ(keys(s["blend"]), (std::vector<std::string>{"normal", "additive", "multiply", "screen"}));
  EXPECT_EQ(keys(s["material"]),
            (std::vector<std::string>{"normal_mapped", "specular", "wet", "vertex_colored", "wetness"}));
  EXPECT_EQ(keys(s["skin"]), (std::vector<std::string>{"draws", "casters", "palettes"}));
  EXPECT_EQ(keys(s["pbr"]), (std::vector<std::string>{"drawn", "emissive", "metallic_roughness_textured",
                                                       "emission_textured", "ao_textured", "backlit"}));
  EXPECT_EQ(keys(s["surface_shader"]), (std::vector<std::string>{"drawn", "shaders", "pipeline_sets"}));
  EXPECT_EQ(keys(s["terrain_layers"]), (std::vector<std::string>{"drawn"}));
}

TEST_F(Render3DStatsTest, DepthObjectForEachFormatOutcome) {
  struct Case {
    const char* deny;
    // Held as JSON so that one field can carry either a format name or null.
    ordered actual;
    bool degraded;
    ordered reason;
  };
  // The reason names the format that was asked for, so it stays the same when the fallback goes
  // two steps down to d16_unorm. It changes when nothing is left to choose, and the actual format
  // is then null.
  const Case cases[] = {
      {"d32_float", "d24_unorm", true, "d32_float_unsupported"},
      {"d32_float,d24_unorm", "d16_unorm", true, "d32_float_unsupported"},
      {"d32_float,d24_unorm,d16_unorm", nullptr, true, "no_depth_format"},
  };
  for (const Case& c : cases) {
    ::setenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS", c.deny, 1);
    // Set-up runs again on the same renderer for each case, because that is when the deny list
    // takes effect.
    r3d.setup(testkit3d::headless_setup(device.get()));
    r3d.begin_frame();
    const ordered d = stats()["depth"];
    EXPECT_EQ(d["requested"], "d32_float") << c.deny;
    EXPECT_EQ(d["actual"], c.actual) << c.deny;
    EXPECT_EQ(d["degraded"], c.degraded) << c.deny;
    EXPECT_EQ(d["reason"], c.reason) << c.deny;
    // No scene is opened in this test, so even a usable format has no target and no size.
    EXPECT_EQ(d["allocated"], false) << c.deny;
    EXPECT_EQ(d["w"], 0) << c.deny;
    EXPECT_EQ(d["h"], 0) << c.deny;
  }
}

TEST_F(Render3DStatsTest, AnOpenSceneCountsItsSubmissionsAndTarget) {
  r3d.setup(testkit3d::headless_setup(device.get()));
  const int box = unit_box();
  ASSERT_TRUE(begin_scene());
  // The default camera looks along -z from the origin: z = -5 is in view and z = 5 is behind it.
  Transform3D ahead, behind;
  ahead.origin = {0.0, 0.0, -5.0};
  behind.origin = {0.0, 0.0, 5.0};
  for (int i = 0; i < 3; ++i) r3d.draw_mesh(ahead, static_cast<uint32_t>(box), DrawParams3D{}, {}, 1);
  r3d.draw_mesh(behind, static_cast<uint32_t>(box), DrawParams3D{}, {}, 1);
  r3d.draw_sprite(ahead, DrawParams3D{}, {}, 2);
  // Four points make two segments, and the line counter below counts segments.
  const Vec3d seg[4] = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {1, 1, -1}};
  r3d.draw_lines(seg, 2, Color{1, 1, 1, 1}, 0);
  Frame3DFeatures features;
  gpu::TextureCreateInfo t;
  t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
  t.width = t.height = 32;
  color = device->create_texture(t);
  // Must come before the pass: this is where the depth target gets the 32 by 32 size checked at
  // the end.
  r3d.prepare_frame_resources(features, color, 32, 32);
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  ASSERT_NE(cb, nullptr);
  ASSERT_TRUE(r3d.scene3d_pass(cb, color, 32, 32));
  ASSERT_TRUE(device->submit(cb));
  const ordered s = stats();
  EXPECT_EQ(s["active"], true);
  // Four meshes were submitted; the one behind the camera counts as culled and not as a mesh.
  EXPECT_EQ(s["meshes"], 3);
  EXPECT_EQ(s["culled"], 1);
  EXPECT_EQ(s["sprites"], 1);
  EXPECT_EQ(s["lines"], 2);
  EXPECT_EQ(s["mesh_handles"], 1);
  // The figure is the reserved capacity, not the draws in use, at 912 bytes a slot. A change to
  // the size of the queued record changes this number.
  EXPECT_EQ(s["queue_capacity_bytes"].get<uint64_t>(), r3d.draws().capacity() * 912u);
  EXPECT_GT(s["queue_capacity_bytes"].get<uint64_t>(), 0u);
  EXPECT_EQ(s["depth"]["allocated"], true);
  EXPECT_EQ(s["depth"]["w"], 32);
  EXPECT_EQ(s["depth"]["h"], 32);
}

}  // namespace
}  // namespace game
