// Whole particles documents: the top level, the cross-module rules, the
// default record, and a loop of damaged documents that must never crash.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "particles/particles_resource.h"

namespace game {
namespace {

using nlohmann::json;

// The baseline most tests copy and then damage, so it must stay free of findings. It names no
// dimension or main.space, its only burst at time 0 lies inside the 1.0 duration, and its trails
// need 64 * (4 + 1) = 320 units, far below the trails budget.
const char* kSparkle = R"({
  "$schema": "../schemas/particles.json",
  "main": {"duration": 1.0, "start_lifetime": {"random": [0.4, 0.8]}, "start_speed": {"random": [40, 90]},
           "start_size": 6, "start_color": {"random": [[1, 0.9, 0.3, 1], [1, 1, 1, 1]]}, "max_particles": 64,
           "gravity": [0, 120], "seed": 7},
  "emission": {"rate_over_time": 0, "bursts": [{"time": 0, "count": 24}]},
  "shape": {"type": "circle", "radius": 6},
  "color_over_lifetime": {"color": {"gradient": [[0, [1, 1, 1, 1]], [1, [1, 1, 1, 0]]]}},
  "size_over_lifetime": {"size": {"curve": {"keys": [[0, 1, 0, 0], [1, 0.2, 0, 0]]}}},
  "trails": {"lifetime": 0.2, "sections": 4},
  "renderer": {"sprite": "spark", "blend": "additive"}
})";

// One parse flattened for comparison: codes[i] and messages[i] both come from d[i], so the order
// of findings is part of what the tests pin down.
struct Doc {
  bool ok;
  ParticlesResource r;
  ParticleDiags d;
  std::vector<std::string> codes;
  std::vector<std::string> messages;
};

Doc parse(const json& doc) {
  Doc out{false, {}, {}, {}, {}};
  out.ok = parse_particles_document(doc, out.r, out.d);
  for (const ParticleDiag& x : out.d) {
    out.codes.push_back(x.code);
    out.messages.push_back(x.message);
  }
  return out;
}

// Parses the text anew on each call, so edits made to one copy can't leak into the next case.
json valid() { return json::parse(kSparkle); }

TEST(ParticlesDocument, AValidDocumentIsReadWhole) {
  Doc d = parse(valid());
  // The streamed front() is evaluated only when the assertion fails; a refusal comes with at least
  // one finding, so the list isn't empty then.
  ASSERT_TRUE(d.ok) << d.messages.front();
  EXPECT_EQ(d.r.max_particles, 64);
  EXPECT_EQ(d.r.bursts.size(), 1u);
  EXPECT_EQ(d.r.shape_kind, ParticleShapeKind::Circle);
  EXPECT_TRUE(d.r.has_color_over_lifetime);
  EXPECT_TRUE(d.r.has_trails);
  EXPECT_EQ(d.r.sprite, "spark");
  EXPECT_EQ(d.r.blend, BlendMode::Additive);

  // A caller's list that already holds entries still gets true.
  ParticleDiags earlier = {{"particles.x", "older"}};
  ParticlesResource r;
  // The result covers this call's findings only: the older entry is neither counted as a failure
  // nor cleared.
  EXPECT_TRUE(parse_particles_document(valid(), r, earlier));
  EXPECT_EQ(earlier.size(), 1u);
}

TEST(ParticlesDocument, TopLevelFindings) {
  // A root that isn't an object ends with one parse error, without the missing-section findings an
  // empty object gets below.
  for (const char* text : {"[]", "\"fx\"", "null"}) {
    Doc d = parse(json::parse(text));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.codes, (std::vector<std::string>{"particles.parse.error"})) << text;
  }
  Doc d = parse(json::object());
  EXPECT_EQ(d.codes, (std::vector<std::string>{"particles.main.missing", "particles.renderer.missing"}));

  json doc = valid();
  // Unknown keys are reported ahead of the findings inside main. The json object keeps its keys
  // sorted by character code, so 'Z' comes before 'a'.
  doc["Zeta"] = 1;
  doc["alpha"] = 2;
  doc["main"]["max_particles"] = 0;
  d = parse(doc);
  ASSERT_GE(d.messages.size(), 3u);
  EXPECT_EQ(d.messages[0], "unknown key 'Zeta' in particles document");
  EXPECT_EQ(d.messages[1], "unknown key 'alpha' in particles document");

  // A wrong type and a wrong letter case are both invalid. The well-formed wind block is still
  // refused, so an unreadable dimension doesn't open the 3D keys.
  for (const json& dim : {json(3), json("3D")}) {
    doc = valid();
    doc["dimension"] = dim;
    doc["wind"] = {{"speed", 1}};
    d = parse(doc);
    EXPECT_EQ(d.codes, (std::vector<std::string>{"particles.dimension.invalid", "particles.dimension.unsupported"}));
  }
  doc = valid();
  // In a 2D document wind is refused for being there at all; its wrong type adds no second
  // finding. The noise case below does get the type error.
  doc["wind"] = 5;
  d = parse(doc);
  EXPECT_EQ(d.messages, (std::vector<std::string>{"'wind' is a 3D key (a \"dimension\": \"3d\" resource for a "
                                                  "Particles3D node): the scene's environment.wind reaches 3D "
                                                  "particles only"}));
  doc = valid();
  doc["noise"] = 5;
  d = parse(doc);
  EXPECT_EQ(d.messages, (std::vector<std::string>{"'noise' must be an object"}));
  EXPECT_EQ(d.codes, (std::vector<std::string>{"particles.noise.invalid"}));
}

TEST(ParticlesDocument, ThreeDimensionalDocuments) {
  json doc = valid();
  doc["dimension"] = "3d";
  doc["main"]["gravity"] = {0, -9.8, 0};
  doc["shape"] = {{"type", "sphere"}, {"radius", 0.5}};
  // Trails exist in 2D only, so they have to go before this document can pass; they come back
  // below to provoke the refusal.
  doc.erase("trails");
  doc["wind"] = {{"speed", 0.5}};
  doc["renderer"]["billboard"] = "y_axis";
  Doc d = parse(doc);
  ASSERT_TRUE(d.ok) << d.messages.front();
  EXPECT_EQ(d.r.dimension, ParticleDimension::D3);
  EXPECT_TRUE(d.r.has_wind);

  doc["trails"] = {{"lifetime", 1}};
  // This size is refused in 3D, though a 2D document may go far higher (65536 passes in the budget
  // table below). The finding in main comes before the one for trails.
  doc["main"]["max_particles"] = 4001;
  d = parse(doc);
  EXPECT_EQ(d.codes, (std::vector<std::string>{"particles.main.invalid", "particles.dimension.unsupported"}));
  EXPECT_EQ(d.messages[1],
            "'trails' is not available in a 3D resource (\"dimension\": \"3d\"): the ribbon trail is 2D only for now "
            "(a 3D streak is renderer.stretched)");
}

TEST(ParticlesDocument, CrossModuleRules) {
  json doc = valid();
  // The bound is inclusive: with duration 1.0, times 1.0 and 2.0 are refused and 0.99 passes.
  // Entries are judged one by one, in list order, and needn't be sorted by time.
  doc["emission"]["bursts"] = {{{"time", 1.0}, {"count", 1}}, {{"time", 2.0}, {"count", 1}}, {{"time", 0.99}, {"count", 1}}};
  doc["emission"]["rate_over_distance"] = 1;
  Doc d = parse(doc);
  EXPECT_EQ(d.messages, (std::vector<std::string>{
                            "emission.bursts[0].time is >= main.duration, so it would never fire",
                            "emission.bursts[1].time is >= main.duration, so it would never fire",
                            "emission.rate_over_distance requires main.space \"world\" (local-space particles move "
                            "with the emitter)"}));
  doc["main"]["space"] = "world";
  doc["emission"]["bursts"] = json::array();
  EXPECT_TRUE(parse(doc).ok);

  const std::string budget = "trails budget is too high: main.max_particles * (trails.sections + 1) must be <= 262144";
  struct Budget {
    int max_particles;
    int sections;
    bool ok;
  };
  // The rows sit on both sides of the limit: 29127 * 9 = 262143 passes and 29128 * 9 = 262152
  // fails; 4032 * 65 = 262080 passes and 4033 * 65 = 262145 fails; 65536 * 4 = 262144 meets it
  // exactly and passes.
  for (const Budget& b : {Budget{29127, 8, true}, Budget{29128, 8, false}, Budget{4032, 64, true},
                          Budget{4033, 64, false}, Budget{65536, 3, true}}) {
    doc = valid();
    doc["main"]["max_particles"] = b.max_particles;
    doc["trails"] = {{"lifetime", 0.3}};
    // Rows with 8 leave the key out, so they also check that the default section count is 8.
    if (b.sections != 8) doc["trails"]["sections"] = b.sections;
    d = parse(doc);
    EXPECT_EQ(d.ok, b.ok) << b.max_particles;
    if (!b.ok) {
      EXPECT_EQ(d.messages, (std::vector<std::string>{budget})) << b.max_particles;
    }
  }
  doc = valid();
  // Without a pool size there is no product to judge, so the budget rule must stay silent even at
  // 64 sections.
  doc["main"].erase("max_particles");
  doc["trails"] = {{"lifetime", 0.3}, {"sections", 64}};
  d = parse(doc);
  EXPECT_EQ(d.messages.size(), 1u);  // only the missing pool size

  doc = valid();
  doc["renderer"]["material"] = {{"shader", "quad_wave.frag"}};
  doc["texture_sheet_animation"] = {{"tiles", {2, 2}}, {"frame_over_time", 0}};
  d = parse(doc);
  ASSERT_EQ(d.messages.size(), 2u);
  EXPECT_EQ(d.messages[0].rfind("trails cannot be combined with renderer.material yet", 0), 0u);
  EXPECT_EQ(d.messages[1].rfind("trails cannot be combined with texture_sheet_animation yet", 0), 0u);
}

TEST(ParticlesDocument, TheDefaultRecordIsInertAndMovesLeaveTheSourceEmpty) {
  Doc d = parse(valid());
  ASSERT_TRUE(d.ok);
  ParticlesResource moved = std::move(d.r);
  EXPECT_EQ(moved.bursts.size(), 1u);
  EXPECT_TRUE(d.r.bursts.empty());
  EXPECT_TRUE(d.r.sprite.empty());
  EXPECT_TRUE(d.r.size_over_lifetime.samples.empty());
  d.r = ParticlesResource{};  // what a refused document leaves behind
  EXPECT_EQ(d.r.max_particles, 0);
  // The target still holds 64 from the first move, so reading 0 afterwards shows that move
  // assignment replaces old contents.
  moved = std::move(d.r);
  EXPECT_EQ(moved.max_particles, 0);
}

// Every value reachable in the tree, so a mutation can pick one.
void collect(json& v, std::vector<json*>& out) {
  // The root is listed too, so a mutation may replace the whole document.
  out.push_back(&v);
  if (v.is_object() || v.is_array()) {
    for (auto& child : v) collect(child, out);
  }
}

TEST(ParticlesDocument, DamagedDocumentsNeverCrashAndRefuseWhole) {
  const std::string text = kSparkle;
  // A fixed seed gives the same damaged documents on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  // Includes wrong types and numeric extremes: 1e39 is beyond float, and the last two are the
  // largest unsigned and smallest signed 64-bit integers.
  const std::vector<json> replacements = {json(), json(true), json(-1), json(1e39), json(0.5), json("x"),
                                          json::array(), json::object(), json::array({1, 2}), json(65537),
                                          json(18446744073709551615ull), json(-9223372036854775807ll - 1)};
  int refused = 0;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    json doc;
    if (iteration % 3 == 0) {
      const size_t cut = rng() % text.size();
      // The cut always loses at least the closing brace. With exceptions off, the failed parse
      // yields a discarded value, which the document parser must refuse as well.
      doc = json::parse(text.substr(0, cut), nullptr, false);
    } else {
      doc = valid();
      std::vector<json*> nodes;
      collect(doc, nodes);
      // The bound is drawn again at each check, giving one to three mutations.
      for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
        json* target = nodes[rng() % nodes.size()];
        *target = replacements[rng() % replacements.size()];
        // The replacement may have destroyed a whole subtree, leaving pointers to its children
        // dangling, so the list is rebuilt before the next pick.
        nodes.clear();
        collect(doc, nodes);
      }
    }
    ParticlesResource r;
    ParticleDiags diags;
    const bool ok = parse_particles_document(doc, r, diags);
    // Holds because diags starts empty in each iteration; a refusal without a finding, or a
    // finding without a refusal, fails here.
    EXPECT_EQ(ok, diags.empty());
    if (!ok) {
      ++refused;
      for (const ParticleDiag& x : diags) {
        ASSERT_EQ(x.code.rfind("particles.", 0), 0u) << x.code;
        ASSERT_FALSE(x.message.empty());
      }
      // The loader's rule: a refused document leaves the inert default.
      r = ParticlesResource{};
      EXPECT_EQ(r.max_particles, 0);
    }
  }
  // Truncation accounts for 1000 of the 3000 iterations, so passing this takes refusals among the
  // mutated documents too.
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace game
