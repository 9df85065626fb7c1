// The renderer module of a particles document, both dimensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "particles/particles_resource.h"

namespace game {
namespace {

using nlohmann::json;

// Runs read_particle_renderer over small JSON texts and checks two things: the exact diagnostics
// of each faulty or borderline text, and the values stored from accepted ones. Every text goes
// through read_renderer, which starts from a fresh resource and sets the dimension first. That
// dimension decides many outcomes: billboard, shading, disable_fog, texture_filter and the
// view_depth order belong to 3D, while material belongs to 2D, so the same key can pass in one and
// be refused in the other.
constexpr auto D2 = ParticleDimension::D2;
constexpr auto D3 = ParticleDimension::D3;

// The resource and the findings of one read, kept together by value; messages holds the text of
// each entry of d in the same order, ready for a whole-list comparison.
struct Renderer {
  ParticlesResource r;
  ParticleDiags d;
  std::vector<std::string> messages;
};

Renderer read_renderer(const std::string& text, ParticleDimension dim) {
  Renderer out;
  // The reader takes the dimension from the resource, not from the JSON text, so it has to be set
  // before the call.
  out.r.dimension = dim;
  // Malformed JSON throws here, before the reader sees anything, so the texts below must be valid
  // JSON even where their content is wrong.
  read_particle_renderer(json::parse(text), out.r, out.d);
  for (const ParticleDiag& x : out.d) out.messages.push_back(x.message);
  return out;
}

// A row passes only if all its messages match in text and order, which makes the wording part of
// what is tested: changing a diagnostic means changing its row. Rows with an empty list mark
// values that must be accepted.
TEST(ParticleRendererModule, FindingsOfEachKey) {
  // The rule counts keys, not usable values. A sprite beside an empty texture breaks it and also
  // earns the finding for the empty path, whereas {"sprite": 3} satisfies it and is reported for
  // its type alone.
  const std::string exactly_one = "renderer needs exactly one of 'sprite' (atlas id) or 'texture' (direct path)";
  struct Case {
    std::string renderer;
    ParticleDimension dim;
    // Findings come in the order the reader makes its checks. Unknown keys follow the sorted order
    // of the JSON object instead of the written one, so 'Alpha' comes before 'tint' although it is
    // written after it.
    std::vector<std::string> expected;
  };
  // Some rows pin how checks interact. Billboard and stretched clash by being present together,
  // even when both values are invalid, so "up" with 3 gives three findings. The draw_order message
  // lists two choices in 2D and three in 3D. A material in a 3D resource yields one finding,
  // whatever it contains. Among the channels null is allowed, but five nulls still exceed the four
  // slots, and in a list with several bad channels each one is reported. Names are case-sensitive:
  // "Additive" is refused.
  const std::vector<Case> cases = {
      {"{}", D2, {exactly_one}},
      {R"({"sprite": "spark", "texture": ""})", D2, {exactly_one, "renderer.texture must be a non-empty path string"}},
      {R"({"sprite": 3})", D2, {"renderer.sprite must be a non-empty atlas id string"}},
      {R"({"sprite": "s", "blend": "Additive"})", D2,
       {"renderer.blend must be one of \"normal\", \"additive\", \"multiply\", \"screen\""}},
      {R"({"sprite": "s", "draw_order": "view_depth"})", D3, {}},
      {R"({"sprite": "s", "draw_order": "view_depth"})", D2,
       {"'renderer.draw_order \"view_depth\"' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): "
        "a 2D resource sorts by age (oldest_first / youngest_first)"}},
      {R"({"sprite": "s", "draw_order": "newest_first"})", D2,
       {"renderer.draw_order must be \"oldest_first\" or \"youngest_first\" (absent = pool slot order)"}},
      {R"({"sprite": "s", "draw_order": 1})", D3,
       {"renderer.draw_order must be \"oldest_first\", \"youngest_first\" or \"view_depth\" (absent = pool slot "
        "order)"}},
      {R"({"sprite": "s", "billboard": "y_axis", "stretched": {}})", D3,
       {"renderer.billboard and renderer.stretched cannot be combined: a stretched quad turns about its velocity to "
        "face the camera — remove billboard"}},
      {R"({"sprite": "s", "billboard": "up", "stretched": 3})", D3,
       {"renderer.billboard must be \"enabled\" (parallel to the camera's view plane, the default) or \"y_axis\" "
        "(upright, turning about world +Y); a quad along its velocity is renderer.stretched",
        "renderer.billboard and renderer.stretched cannot be combined: a stretched quad turns about its velocity to "
        "face the camera — remove billboard",
        "renderer.stretched must be an object ({\"length_scale\", \"speed_scale\"})"}},
      {R"({"sprite": "s", "stretched": {}})", D3, {}},
      {R"({"sprite": "s", "billboard": "enabled"})", D2,
       {"'renderer.billboard' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): a 2D particle "
        "is always drawn in the screen plane"}},
      {R"({"sprite": "s", "shading": "flat", "disable_fog": true, "texture_filter": "linear"})", D3, {}},
      {R"({"sprite": "s", "shading": "smooth"})", D3,
       {"renderer.shading must be \"unshaded\" (the colours as they are, the default) or \"flat\" (the emitter lit "
        "as one point by ambient + the lights)"}},
      {R"({"sprite": "s", "shading": "flat"})", D2,
       {"'renderer.shading' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): 2D particles take "
        "no 3D light"}},
      {R"({"sprite": "s", "disable_fog": "yes"})", D3,
       {"renderer.disable_fog must be true (the emitter takes no fog: star dust, far clouds) or false (the default); "
        "got \"yes\""}},
      {R"({"sprite": "s", "disable_fog": 1})", D3,
       {"renderer.disable_fog must be true (the emitter takes no fog: star dust, far clouds) or false (the default); "
        "got 1"}},
      {R"({"sprite": "s", "disable_fog": true})", D2,
       {"'renderer.disable_fog' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): 2D particles "
        "take no 3D fog"}},
      {R"({"sprite": "s", "texture_filter": "bilinear"})", D3,
       {"renderer.texture_filter must be \"nearest\" (point sampling, the default) or \"linear\" (bilinear: soft "
        "sprites drawn large); got \"bilinear\""}},
      {R"({"sprite": "s", "texture_filter": "linear"})", D2,
       {"'renderer.texture_filter' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): a "
        "Particles2D filters by the node's texture_filter (\"inherit\" / \"linear\" / \"nearest\")"}},
      {R"({"sprite": "s", "material": {"shader": "quad_wave.frag"}})", D3,
       {"'renderer.material' is not available in a 3D resource (\"dimension\": \"3d\"): Particles3D draws through its "
        "own particles3d shader (blend / shading / texture_sheet_animation cover the looks)"}},
      {R"({"sprite": "s", "material": "wave"})", D2,
       {"renderer.material must be an object ({\"shader\", \"params\", \"channels\"})"}},
      {R"({"sprite": "s", "material": {"shader": ""}})", D2,
       {"renderer.material.shader must be a non-empty fragment stem string (e.g. \"quad_wave.frag\")"}},
      {R"({"sprite": "s", "material": {"shader": "w.frag", "params": [1, 2, 3]}})", D2,
       {"renderer.material.params must be an array of 4 numbers"}},
      {R"({"sprite": "s", "material": {"shader": "w.frag", "channels": [null, null, null, null, null]}})", D2,
       {"renderer.material.channels must be an array of at most 4 channels (null skips a slot)"}},
      {R"({"sprite": "s", "material": {"shader": "w.frag", "channels": ["", 5, {"texture": "a.png"},
          {"texture": "a.png", "encoding": "data", "mip": 1}]}})", D2,
       {"renderer.material.channels: a channel path must be a non-empty string (null skips a slot)",
        "renderer.material.channels: a channel is a texture path string, {\"texture\": <path>, \"encoding\": "
        "\"data\"}, or null to skip a slot",
        "renderer.material.channels: a channel object needs \"encoding\": \"data\" (a colour channel is written as "
        "the plain path string)",
        "renderer.material.channels: unknown channel key \"mip\" (allowed: \"texture\", \"encoding\")"}},
      // The first unknown channel key in the object's key order (sorted: capitals first), not as written.
      {R"({"sprite": "s", "material": {"shader": "w.frag", "channels": [
          {"zeta": 1, "texture": "a.png", "Mip": 2, "encoding": "data"}]}})", D2,
       {"renderer.material.channels: unknown channel key \"Mip\" (allowed: \"texture\", \"encoding\")"}},
      {R"({"sprite": "s", "material": {"shader": "w.frag", "channels": [{"encoding": "data"}]}})", D2,
       {"renderer.material.channels: a channel object needs \"texture\": a non-empty texture path"}},
      {R"({"sprite": "s", "stretched": {"length_scale": -1}})", D2, {"renderer.stretched.length_scale must be >= 0"}},
      {R"({"sprite": "s", "stretched": {"length_scale": "2"}})", D2,
       {"field 'renderer.stretched.length_scale' must be a finite number"}},
      {R"({"sprite": "s", "tint": 1, "Alpha": 2})", D2,
       {"unknown key 'Alpha' in renderer", "unknown key 'tint' in renderer"}},
  };
  for (const Case& c : cases) {
    Renderer r = read_renderer(c.renderer, c.dim);
    // The JSON text is printed on a mismatch, because the loop index alone would not tell which
    // row failed.
    EXPECT_EQ(r.messages, c.expected) << c.renderer;
  }
}

// Covers one rich document per dimension, since the 2D and 3D keys cannot all be accepted
// together. Keys left out on purpose show which defaults a read leaves in place.
TEST(ParticleRendererModule, AcceptedValuesAreStored) {
  Renderer r = read_renderer(
      R"({"texture": "textures/spark.png", "blend": "screen", "draw_order": "youngest_first",
          "material": {"shader": "quad_wave.frag", "channels": [null, "textures/noise.png",
                       {"texture": "textures/flow.png", "encoding": "data"}]},
          "stretched": {"speed_scale": 0.5}})",
      D2);
  // Stops the test before the stored values are looked at. The message is streamed only when the
  // check fails, and then the list has a first entry.
  ASSERT_TRUE(r.d.empty()) << r.messages.front();
  EXPECT_EQ(r.r.texture, "textures/spark.png");
  // The document names a texture, so the other source must stay empty.
  EXPECT_TRUE(r.r.sprite.empty());
  EXPECT_EQ(r.r.blend, BlendMode::Screen);
  EXPECT_EQ(r.r.draw_order, ParticleDrawOrder::YoungestFirst);
  EXPECT_TRUE(r.r.has_material);
  EXPECT_EQ(r.r.material_shader, "quad_wave.frag");
  // The material gives no params, and the first one reads as 0.
  EXPECT_EQ(r.r.material_params[0], 0.0f);
  // An assertion and not an expectation, because the lines below index into the list and would run
  // past its end if it were shorter.
  ASSERT_EQ(r.r.material_channels.size(), 3u);
  // A null channel keeps its place as an entry with an empty path, so the noise texture stays at
  // index 1 and the flow texture at index 2.
  EXPECT_TRUE(r.r.material_channels[0].path.empty());
  EXPECT_EQ(r.r.material_channels[1].path, "textures/noise.png");
  // A plain path string means a colour channel; only the object form with "encoding": "data" sets
  // the flag.
  EXPECT_FALSE(r.r.material_channels[1].data);
  EXPECT_TRUE(r.r.material_channels[2].data);
  EXPECT_TRUE(r.r.has_stretched);
  // Writing speed_scale alone leaves length_scale at its default of 2.
  EXPECT_EQ(r.r.length_scale, 2.0f);
  EXPECT_EQ(r.r.speed_scale, 0.5f);

  // The whole result is replaced, so nothing stored from the 2D document can satisfy the checks
  // below.
  r = read_renderer(R"({"sprite": "dust", "billboard": "y_axis", "shading": "flat", "disable_fog": true,
                        "texture_filter": "linear", "draw_order": "view_depth"})",
                    D3);
  ASSERT_TRUE(r.d.empty());
  EXPECT_EQ(r.r.billboard, ParticleBillboard::YAxis);
  EXPECT_EQ(r.r.shading, ParticleShading::Flat);
  EXPECT_TRUE(r.r.disable_fog);
  EXPECT_EQ(r.r.texture_filter, ParticleTextureFilter::Linear);
  EXPECT_EQ(r.r.draw_order, ParticleDrawOrder::ViewDepth);
  // All findings of this module share one code, here checked on the missing sprite or texture. The
  // loop would pass on an empty list, but the first row of the test above pins that {} gives one
  // finding. Binding to the member d keeps the temporary result alive until the loop ends.
  for (const ParticleDiag& d : read_renderer("{}", D2).d) EXPECT_EQ(d.code, "particles.renderer.invalid");
}

}  // namespace
}  // namespace game
