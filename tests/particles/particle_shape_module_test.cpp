// The shape module of a particles document, both dimensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "particles/particles_resource.h"

namespace game {
namespace {

using nlohmann::json;

// Short names for the two dimensions, so that the rows of the case table stay readable.
constexpr auto D2 = ParticleDimension::D2;
constexpr auto D3 = ParticleDimension::D3;

// What one read leaves behind. The texts of the findings are copied out of d into messages so that
// a test can compare the whole list, order included, in one EXPECT_EQ.
struct Shape {
  ParticlesResource r;
  ParticleDiags d;
  std::vector<std::string> messages;
};

// The dimension has to be set on the resource before the read: it is passed in no other way, and
// despite its name the reader applies the 3D rules when it finds D3 there. Everything else in the
// resource starts at its defaults, so a value that was not read shows up as a default afterwards.
Shape read_shape(const std::string& text, ParticleDimension dim) {
  Shape out;
  out.r.dimension = dim;
  read_particle_shape_2d(json::parse(text), out.r, out.d);
  for (const ParticleDiag& x : out.d) out.messages.push_back(x.message);
  return out;
}

TEST(ParticleShapeModule, FindingsOfEachType) {
  // Shared middle of the messages for 2D-only keys and types in a 3D resource. A full message is
  // the quoted key, this text, then a hint on what to use instead.
  const std::string not3d_prefix = "is not available in a 3D resource (\"dimension\": \"3d\"): ";
  struct Case {
    std::string shape;
    ParticleDimension dim;
    std::vector<std::string> expected;
  };
  // Each row lists the complete findings in the order they are reported; an empty list means the
  // shape is accepted. A known type does not stop at its first fault: thickness 2 with arc 0 gives
  // two findings. An unknown or wrong-dimension type does stop there, so "ring" with a bad
  // rotation_deg gives one finding while "point" with the same rotation reports the rotation. The
  // arc range leaves out 0 and includes 360.
  const std::vector<Case> cases = {
      {R"({})", D2, {"shape.type must be one of \"point\", \"circle\", \"cone\", \"rect\", \"edge\""}},
      {R"({"type": "circle"})", D2, {"shape.radius must be > 0 for a circle shape"}},
      {R"({"type": "circle", "radius": 8, "height": 1})", D2, {"unknown key 'height' in shape"}},
      {R"({"type": "circle", "radius": 8, "radius_thickness": 2, "arc_deg": 0})", D2,
       {"shape.radius_thickness must be within [0, 1]", "shape.arc_deg must be within (0, 360]"}},
      {R"({"type": "cone"})", D2, {}},
      {R"({"type": "cone", "angle_deg": 181, "radius": -1})", D2,
       {"shape.angle_deg must be within [0, 180]", "shape.radius must be >= 0 for a cone shape"}},
      {R"({"type": "rect", "extents": [4, -1]})", D2, {"shape.extents elements must be >= 0"}},
      {R"({"type": "rect", "extents": [4]})", D2, {"shape.extents must be a 2-number [hx, hy] array for a rect shape"}},
      {R"({"type": "rect", "extents": [4, "2"]})", D2,
       {"shape.extents must be a 2-number [hx, hy] array for a rect shape"}},
      {R"({"type": "edge"})", D2, {"shape.length must be > 0 for an edge shape"}},
      {R"({"type": "edge", "length": "long"})", D2,
       {"field 'shape.length' must be a finite number", "shape.length must be > 0 for an edge shape"}},
      {R"({"type": "sphere", "radius": -3})", D2,
       {"'shape.type \"sphere\"' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): a 2D resource "
        "has circle / rect"}},
      {R"({"type": "ring", "rotation_deg": "x"})", D2,
       {"unknown shape.type \"ring\" (supported: point, circle, cone, rect, edge)"}},
      {R"({"type": "point", "rotation_deg": "x"})", D2, {"field 'shape.rotation_deg' must be a finite number"}},
      {R"({"type": "sphere"})", D3,
       {"missing required field 'shape.radius' for a sphere shape (m; 0 = every direction from the centre)"}},
      {R"({"type": "hemisphere", "radius": 0})", D3, {}},
      {R"({"type": "hemisphere", "radius": -1, "radius_thickness": 1.5})", D3,
       {"shape.radius must be >= 0 for a hemisphere shape",
        "shape.radius_thickness must be within [0, 1] (0 = the surface / rim only, 1 = the whole volume / disc)"}},
      {R"({"type": "box", "extents": [1, 1]})", D3,
       {"shape.extents must be a 3-number [hx, hy, hz] array for a box shape (half extents, m)"}},
      {R"({"type": "box", "extents": [1, -1, 1]})", D3, {"shape.extents elements must be >= 0"}},
      {R"({"type": "box", "extents": [1, 1, 1], "radius": 2, "rotation_deg": 5})", D3,
       {"'shape.rotation_deg' " + not3d_prefix + "rotate the Particles3D node to aim a 3D shape",
        "unknown key 'radius' in shape (a 3D box shape)"}},
      {R"({"type": "rect"})", D3, {"'shape.type \"rect\"' " + not3d_prefix + "a 3D resource has \"box\" (extents [x, y, z])"}},
      {R"({"type": "edge"})", D3,
       {"'shape.type \"edge\"' " + not3d_prefix + "a 3D resource has \"box\" (a thin extent) or \"circle\""}},
      {R"({"type": "point", "rotation_deg": 10})", D3,
       {"'shape.rotation_deg' " + not3d_prefix + "rotate the Particles3D node to aim a 3D shape"}},
      {R"({"type": "cone", "radius_thickness": 0.5})", D3, {"unknown key 'radius_thickness' in shape (a 3D cone shape)"}},
      {R"({"type": "cone", "angle_deg": -1, "radius": -1})", D3,
       {"shape.angle_deg must be within [0, 180] (the half-angle around local +Y)",
        "shape.radius must be >= 0 for a cone shape (the base disc, m)"}},
      {R"({"type": "circle", "radius": 1, "arc_deg": 0})", D3, {"shape.arc_deg must be within (0, 360]"}},
      {R"({"type": "circle", "radius": 1, "arc_deg": 360})", D3, {}},
      {R"({"type": "circle"})", D3, {"shape.radius must be > 0 for a circle shape (a disc in the local XZ plane, m)"}},
      {R"({"type": "donut"})", D3,
       {"unknown shape.type \"donut\" (a 3D resource: \"point\", \"sphere\", \"hemisphere\", \"box\", \"cone\", "
        "\"circle\")"}},
      {R"({"type": 3})", D3,
       {"shape.type must be one of \"point\", \"sphere\", \"hemisphere\", \"box\", \"cone\", \"circle\" (a 3D "
        "resource)"}},
  };
  for (const Case& c : cases) {
    Shape s = read_shape(c.shape, c.dim);
    // An EXPECT lets the remaining rows run after a mismatch, and the streamed shape text tells
    // which row failed.
    EXPECT_EQ(s.messages, c.expected) << c.shape;
  }
}

TEST(ParticleShapeModule, AcceptedValuesAreStored) {
  // Only radius and rotation are given, so the thickness of 1 and the arc of 360 checked below are
  // the defaults of a full disc.
  Shape s = read_shape(R"({"type": "circle", "radius": 8, "rotation_deg": 45})", D2);
  ASSERT_TRUE(s.d.empty());
  EXPECT_EQ(s.r.shape_kind, ParticleShapeKind::Circle);
  EXPECT_EQ(s.r.shape_radius, 8.0f);
  EXPECT_EQ(s.r.shape_radius_thickness, 1.0f);
  EXPECT_EQ(s.r.shape_arc_deg, 360.0f);
  EXPECT_EQ(s.r.shape_rotation_deg, 45.0f);

  // A cone needs no keys besides its type: it falls back to an angle of 30 degrees and a radius of
  // 0.
  s = read_shape(R"({"type": "cone"})", D2);
  EXPECT_EQ(s.r.shape_angle_deg, 30.0f);
  EXPECT_EQ(s.r.shape_radius, 0.0f);

  // The type is refused in 2D before its other keys are looked at, so the -5 never reaches the
  // resource and the kind remains the default Point.
  s = read_shape(R"({"type": "sphere", "radius": -5})", D2);
  EXPECT_EQ(s.r.shape_kind, ParticleShapeKind::Point);  // not read at all
  EXPECT_EQ(s.r.shape_radius, 0.0f);

  s = read_shape(R"({"type": "box", "extents": [1, 2, 3]})", D3);
  ASSERT_TRUE(s.d.empty());
  EXPECT_EQ(s.r.shape_kind, ParticleShapeKind::Box);
  EXPECT_EQ(s.r.shape_extents_3d.z, 3.0);
  // The range is a member of a temporary, which keeps the whole Shape alive for the length of the
  // loop. The body does run, because a 2D edge without a length yields one finding, as the table
  // above shows.
  for (const ParticleDiag& d : read_shape(R"({"type": "edge"})", D2).d) EXPECT_EQ(d.code, "particles.shape.invalid");
}

}  // namespace
}  // namespace game
