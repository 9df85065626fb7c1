// The velocity, texture sheet and trails modules, and the sheet frame rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "particles/particles_resource.h"

namespace game {
namespace {

using nlohmann::json;

// Feeds short JSON texts to the velocity, texture sheet and trails readers, compares the
// diagnostics they append, and then checks the fields that a read leaves in the resource. Each
// text goes through read_module, which builds a fresh resource and sets its dimension before the
// reader runs, so the cases share no state. The last test goes one step further and calls
// sheet_frame on the resource, to see how frame, start frame and cycles combine into a tile index.
constexpr auto D2 = ParticleDimension::D2;
constexpr auto D3 = ParticleDimension::D3;

using Reader = void (*)(const nlohmann::json&, ParticlesResource&, ParticleDiags&);

// What one read leaves behind, held by value. The messages repeat the texts of d in the same
// order, so a whole list of findings can be compared in one EXPECT_EQ.
struct Module {
  ParticlesResource r;
  ParticleDiags d;
  std::vector<std::string> messages;
};

Module read_module(Reader reader, const std::string& text, ParticleDimension dim = D2) {
  Module out;
  // Must be set before the reader runs: the velocity reader checks linear against it, so [10, -20]
  // passes in D2 and is refused in D3.
  out.r.dimension = dim;
  // The parse throws on malformed JSON, so a typing error in a case shows up as an exception and
  // not as a finding.
  reader(json::parse(text), out.r, out.d);
  for (const ParticleDiag& x : out.d) out.messages.push_back(x.message);
  return out;
}

// Each row holds the complete list in its exact order, so an extra finding fails it just as a
// missing one does. An empty list means the text is accepted.
TEST(ParticleMotionModules, FindingsOfEachKey) {
  struct Case {
    Reader reader;
    std::string module;
    ParticleDimension dim;
    std::vector<std::string> expected;
  };
  // The limits hold per element and for the product: [1, 1] fails because it gives one tile, [256,
  // 256] passes, and [257, 1] and [0, 4] each break the element range.
  const std::string tiles_range = "texture_sheet_animation.tiles elements must be in [1, 256] with at least 2 tiles total";
  // Expected both when tiles is absent and when an element is a JSON float: 4.0 is refused
  // although its value is whole.
  const std::string tiles_form = "texture_sheet_animation.tiles must be a 2-integer [x, y] array";
  // Closes the object a row leaves open and supplies the required frame_over_time, which would
  // otherwise add a finding of its own.
  const std::string sheet_ok_tail = R"(, "frame_over_time": 0})";
  const std::string cycles = "texture_sheet_animation.cycles must be an integer >= 1";
  // In the row with four faults the unknown key is reported first although it is written last. A
  // trails lifetime of 1e39 parses as a double but does not fit a float, so it earns two findings,
  // not finite and out of range. The lifetime range is open at 0 and closed at 10.
  const std::vector<Case> cases = {
      {read_particle_velocity, R"({"linear": [10, -20]})", D2, {}},
      {read_particle_velocity, R"({"linear": [10, -20]})", D3,
       {"velocity_over_lifetime.linear must be a 3-element [x, y, z] array of MinMaxCurve in a 3D resource (m/s)"}},
      {read_particle_velocity, R"({"linear": [1, 2, 3]})", D2,
       {"velocity_over_lifetime.linear must be a 2-element [x, y] array of MinMaxCurve"}},
      {read_particle_velocity, R"({"linear": [1, "2"], "space": "up", "radial": true, "spin": 1})", D2,
       {"unknown key 'spin' in velocity_over_lifetime",
        "velocity_over_lifetime.linear[1] must be a number, {\"random\": [a,b]}, {\"curve\": {...}} or "
        "{\"random_curves\": {...}}",
        "velocity_over_lifetime.space must be \"local\" or \"world\", got \"up\"",
        "velocity_over_lifetime.radial must be a number, {\"random\": [a,b]}, {\"curve\": {...}} or "
        "{\"random_curves\": {...}}"}},
      {read_particle_texture_sheet, R"({"tiles": [1, 1])" + sheet_ok_tail, D2, {tiles_range}},
      {read_particle_texture_sheet, R"({"tiles": [256, 256])" + sheet_ok_tail, D2, {}},
      {read_particle_texture_sheet, R"({"tiles": [257, 1])" + sheet_ok_tail, D2, {tiles_range}},
      {read_particle_texture_sheet, R"({"tiles": [0, 4])" + sheet_ok_tail, D2, {tiles_range}},
      {read_particle_texture_sheet, R"({"tiles": [4.0, 4])" + sheet_ok_tail, D2, {tiles_form}},
      {read_particle_texture_sheet, R"({"frame_over_time": 0})", D2, {tiles_form}},
      {read_particle_texture_sheet, R"({"tiles": [4, 2]})", D2,
       {"missing required field 'texture_sheet_animation.frame_over_time' (a MinMaxCurve in frames; bake the tile "
        "count into the curve scale)"}},
      {read_particle_texture_sheet, R"({"tiles": [4, 2], "cycles": 0)" + sheet_ok_tail, D2, {cycles}},
      {read_particle_texture_sheet, R"({"tiles": [4, 2], "cycles": 1.5)" + sheet_ok_tail, D2, {cycles}},
      {read_particle_trails, R"({"lifetime": 10})", D2, {}},
      {read_particle_trails, R"({"lifetime": 10.5})", D2, {"trails.lifetime must be in (0, 10] seconds"}},
      {read_particle_trails, R"({"lifetime": 0})", D2, {"trails.lifetime must be in (0, 10] seconds"}},
      {read_particle_trails, R"({"lifetime": 1e39})", D2,
       {"trails.lifetime must be a finite number", "trails.lifetime must be in (0, 10] seconds"}},
      {read_particle_trails, R"({"lifetime": "0.3"})", D2, {"trails.lifetime must be a number in (0, 10]"}},
      {read_particle_trails, R"({})", D2, {"missing required field 'trails.lifetime' (seconds of ribbon history)"}},
      {read_particle_trails, R"({"lifetime": 1, "sections": 1})", D2, {"trails.sections must be an integer in [2, 64]"}},
      {read_particle_trails, R"({"lifetime": 1, "sections": 65})", D2, {"trails.sections must be an integer in [2, 64]"}},
      {read_particle_trails, R"({"lifetime": 1, "sections": 64})", D2, {}},
      {read_particle_trails, R"({"lifetime": 1, "width_over_trail": {"random": [-1, 2]}})", D2,
       {"trails.width_over_trail must stay >= 0 in every mode"}},
      {read_particle_trails, R"({"lifetime": 1, "color_over_trail": [1, 1, 1]})", D2,
       {"trails.color_over_trail must be a 4-number [r,g,b,a] array"}},
  };
  for (const Case& c : cases) {
    Module m = read_module(c.reader, c.module, c.dim);
    EXPECT_EQ(m.messages, c.expected) << c.module;
  }
}

TEST(ParticleMotionModules, DefaultsOnceWritten) {
  Module v = read_module(read_particle_velocity, "{}");
  EXPECT_TRUE(v.r.has_velocity);
  // Reading the module sets this to 1, which leaves speeds unscaled. A resource that no reader has
  // touched evaluates to 0, so the value has meaning only together with has_velocity.
  EXPECT_EQ(v.r.velocity_speed_modifier.evaluate(0.5f, 0.5f), 1.0f);
  EXPECT_EQ(ParticlesResource{}.velocity_speed_modifier.evaluate(0.5f, 0.5f), 0.0f);

  Module t = read_module(read_particle_trails, R"({"lifetime": 0.5})");
  EXPECT_TRUE(t.r.has_trails);
  // Only lifetime is required; the sections, a constant width of 1 and opaque white are filled in
  // by the read.
  EXPECT_EQ(t.r.trail_sections, 8);
  EXPECT_EQ(t.r.trail_width_over_trail.evaluate(0.3f, 0.0f), 1.0f);
  EXPECT_EQ(t.r.trail_color_over_trail.evaluate(0.3f, 0.0f), (ParticleRgba{1, 1, 1, 1}));

  Module v3 = read_module(read_particle_velocity, R"({"linear": [1, 2, {"random": [3, 5]}], "space": "world"})", D3);
  ASSERT_TRUE(v3.d.empty());
  // Each axis keeps its own curve, so a random pair may stand beside plain numbers; the pair is
  // stored as mode 1.
  EXPECT_EQ(v3.r.velocity_linear[2].mode, 1);
  EXPECT_EQ(v3.r.velocity_space, ParticleSpace::World);
}

TEST(ParticleMotionModules, SheetFrameWrapsIntoTheTileRange) {
  // Both arguments are pasted in as raw JSON, and the resource is returned by value, so it
  // outlives the local Module.
  auto sheet = [](const char* frame, const char* start) {
    Module m = read_module(read_particle_texture_sheet,
                           std::string(R"({"tiles": [4, 2], "frame_over_time": )") + frame +
                               R"(, "start_frame": )" + start + "}");
    // The streamed text is evaluated only on failure, when there is at least one message, so
    // front() is not reached on an empty list.
    EXPECT_TRUE(m.d.empty()) << m.messages.front();
    return m.r;
  };
  ParticlesResource r = sheet("7.9", "0");
  // Four by two tiles give frames 0 to 7. Here 7.9 + 0 floors to 7; with a start frame of 1, 8.9
  // floors to 8 and wraps to 0.
  EXPECT_EQ(r.sheet_frame(0.3f, r.sheet_start_frame.evaluate(0, 0), 0.0f), 7);
  r = sheet("7.9", "1");
  EXPECT_EQ(r.sheet_frame(0.3f, r.sheet_start_frame.evaluate(0, 0), 0.0f), 0);
  r = sheet("-1", "0");
  // A negative frame wraps upwards, -1 to 7, where a plain C++ remainder would stay at -1.
  EXPECT_EQ(r.sheet_frame(0.3f, 0.0f, 0.0f), 7);

  // Two cycles over a life: the frame curve runs twice.
  Module m = read_module(read_particle_texture_sheet,
                         R"({"tiles": [4, 2], "cycles": 2, "frame_over_time": {"curve": {"keys": [[0, 0, 8, 8], [1, 8, 8, 8]]}}})");
  ASSERT_TRUE(m.d.empty());
  // 0.3 x 2 = 0.6 of the curve, which is 4.8 and floors to 4. At 0.8 the product 1.6 wraps to 0.6
  // and gives the same tile.
  EXPECT_EQ(m.r.sheet_frame(0.3f, 0.0f, 0.0f), 4);
  EXPECT_EQ(m.r.sheet_frame(0.8f, 0.0f, 0.0f), 4);

  ParticlesResource one;  // one tile: always 0
  EXPECT_EQ(one.sheet_frame(0.5f, 5.0f, 0.0f), 0);
  r = sheet("0", "0");
  EXPECT_GE(r.sheet_frame(0.0f, 1e30f, 0.0f), 0);  // out of range floors to the smallest integer, still wrapped
}

}  // namespace
}  // namespace game
