// Spawn shapes of both dimensions: every sample lies in its shape and leaves
// in the shape's direction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "particles/particle_shapes.h"

namespace game {
namespace {

// Samples drawn per shape. The checks are bounds that must hold for each draw, not statistics over
// the draws, so this number can change without touching the expectations.
constexpr int kDraws = 500;

// Each case edits a default resource through setup, and holds then judges one sample at a time.
// The "point" case has an empty setup and so pins the defaults: no offset, direction +x.
TEST(ParticleShapes, TwoDimensionalSamplesStayInsideTheirShape) {
  struct Case {
    std::string name;
    std::function<void(ParticlesResource&)> setup;
    std::function<bool(const ShapeSample2D&)> holds;
  };
  const std::vector<Case> cases = {
      {"point", [](ParticlesResource&) {},
       [](const ShapeSample2D& s) { return s.offset == Vec2{} && s.direction == Vec2{1.0f, 0.0f}; }},
      {"ring of a thin circle",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Circle;
         r.shape_radius = 10.0f;
         // Thickness 0 leaves only the rim, so the offset length is the radius itself. Multiplying
         // the offset by 0.1, which is 1 / radius, gives the outward unit vector to compare with
         // the direction; a changed radius needs a changed factor.
         r.shape_radius_thickness = 0.0f;
       },
       [](const ShapeSample2D& s) {
         // On the rim, leaving outward.
         return std::fabs(s.offset.length() - 10.0f) < 1e-3f && (s.offset * 0.1f - s.direction).length() < 1e-4f;
       }},
      {"half arc",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Circle;
         r.shape_radius = 5.0f;
         // The arc starts at +x and turns towards +y, so 180 degrees covers directions with y from
         // 0 to 1. The small negative allowance is for rounding at the far end, where the sine of
         // a float pi can fall just below 0.
         r.shape_arc_deg = 180.0f;
       },
       [](const ShapeSample2D& s) { return s.offset.length() <= 5.0f + 1e-4f && s.direction.y >= -1e-6f; }},
      {"cone",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Cone;
         r.shape_angle_deg = 30.0f;
         // For a 2D cone the radius spreads the start points across the axis: x stays 0 and y
         // ranges over -4 to 4.
         r.shape_radius = 4.0f;
       },
       [](const ShapeSample2D& s) {
         // Signed angle from the +x axis. The limit 0.5236 is 30 degrees in radians, so
         // shape_angle_deg is the half-angle to either side and the cone is 60 degrees wide.
         const float angle = std::atan2(s.direction.y, s.direction.x);
         return s.offset.x == 0.0f && std::fabs(s.offset.y) <= 4.0f && std::fabs(angle) <= 0.5236f;
       }},
      {"rect",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Rect;
         // These are half extents: 6 and 2 describe a rectangle 12 wide and 4 high around the
         // origin.
         r.shape_extents_2d[0] = 6.0f;
         r.shape_extents_2d[1] = 2.0f;
       },
       [](const ShapeSample2D& s) { return std::fabs(s.offset.x) <= 6.0f && std::fabs(s.offset.y) <= 2.0f; }},
      {"edge emits upward",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Edge;
         // The length is the full length, centred on the origin, hence the limit of 6 on either
         // side. Unrotated, the edge emits along -y.
         r.shape_length = 12.0f;
       },
       [](const ShapeSample2D& s) {
         return std::fabs(s.offset.x) <= 6.0f && s.offset.y == 0.0f && s.direction == Vec2{0.0f, -1.0f};
       }},
      {"edge turned a quarter",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Edge;
         r.shape_length = 12.0f;
         // The rotation applies to offset and direction alike. With 90 degrees, the offset (6, 0)
         // becomes (0, 6) and the direction (0, -1) becomes (1, 0).
         r.shape_rotation_deg = 90.0f;
       },
       [](const ShapeSample2D& s) {
         // x' = x cos - y sin, y' = x sin + y cos: the edge stands on the y axis and emits along +x.
         return std::fabs(s.offset.x) < 1e-4f && std::fabs(s.offset.y) <= 6.0f + 1e-4f &&
                std::fabs(s.direction.x - 1.0f) < 1e-5f;
       }},
  };
  for (const Case& c : cases) {
    // A new resource and a newly seeded generator per case keep the cases independent: adding or
    // reordering them does not change the draws of the others.
    ParticlesResource r;
    c.setup(r);
    ParticleRng rng;
    rng.seed(11);
    for (int i = 0; i < kDraws; ++i) {
      const ShapeSample2D s = sample_shape_2d(r, rng);
      // ASSERT ends the test at the first bad draw, so one broken shape does not print hundreds of
      // failures. The case name and draw number are enough to reproduce it with the fixed seed.
      ASSERT_TRUE(c.holds(s)) << c.name << " draw " << i << ": (" << s.offset.x << ", " << s.offset.y << ") dir ("
                              << s.direction.x << ", " << s.direction.y << ")";
      // Checked here for each shape, so the predicates above need not test the length of the
      // direction.
      ASSERT_NEAR(s.direction.length(), 1.0f, 1e-5f) << c.name;
    }
  }
}

TEST(ParticleShapes, ThreeDimensionalSamplesStayInsideTheirShape) {
  struct Case {
    std::string name;
    std::function<void(ParticlesResource&)> setup;
    std::function<bool(const ShapeSample3D&)> holds;
  };
  const std::vector<Case> cases = {
      {"point leaves up", [](ParticlesResource&) {},
       [](const ShapeSample3D& s) { return s.offset == Vec3d{} && s.direction == Vec3d{0.0, 1.0, 0.0}; }},
      {"circle lies in XZ",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Circle;
         // The thickness is left at its default, so offsets may lie anywhere in the disc and only
         // the upper bound is checked.
         r.shape_radius = 2.0f;
       },
       [](const ShapeSample3D& s) { return s.offset.y == 0.0 && s.offset.length() <= 2.0 + 1e-6; }},
      {"cone",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Cone;
         r.shape_radius = 1.0f;
         // Again a half-angle, now around +Y. For a unit direction, y is the cosine of its angle
         // to that axis, so staying within 20 degrees (0.3491 rad) means y >= about 0.9397.
         r.shape_angle_deg = 20.0f;
       },
       [](const ShapeSample3D& s) {
         return s.offset.y == 0.0 && s.offset.length() <= 1.0 + 1e-6 && s.direction.y >= std::cos(0.3491) - 1e-5;
       }},
      {"sphere shell",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Sphere;
         r.shape_radius = 3.0f;
         // Thickness is the share of the radius that is filled, counted from the surface inwards:
         // 3 * (1 - 0.5) = 1.5 is the inner radius of the shell.
         r.shape_radius_thickness = 0.5f;
       },
       [](const ShapeSample3D& s) {
         const double d = s.offset.length();
         return d >= 1.5 - 1e-5 && d <= 3.0 + 1e-5;
       }},
      {"hemisphere keeps +Y",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Hemisphere;
         r.shape_radius = 1.0f;
       },
       [](const ShapeSample3D& s) { return s.direction.y >= 0.0 && s.offset.length() <= 1.0 + 1e-6; }},
      {"box",
       [](ParticlesResource& r) {
         r.shape_kind = ParticleShapeKind::Box;
         // Half extents per axis, as for the 2D rectangle; the direction does not depend on where
         // in the box the sample lies.
         r.shape_extents_3d = {1.0, 2.0, 3.0};
       },
       [](const ShapeSample3D& s) {
         return std::fabs(s.offset.x) <= 1.0 && std::fabs(s.offset.y) <= 2.0 && std::fabs(s.offset.z) <= 3.0 &&
                s.direction == Vec3d{0.0, 1.0, 0.0};
       }},
  };
  for (const Case& c : cases) {
    ParticlesResource r;
    // Set before setup runs, so that a case works on a resource already marked as 3D.
    r.dimension = ParticleDimension::D3;
    c.setup(r);
    ParticleRng rng;
    rng.seed(5);
    for (int i = 0; i < kDraws; ++i) {
      const ShapeSample3D s = sample_shape_3d(r, rng);
      ASSERT_TRUE(c.holds(s)) << c.name << " draw " << i;
      ASSERT_NEAR(s.direction.length(), 1.0, 1e-5) << c.name;
    }
  }
}

}  // namespace
}  // namespace game
