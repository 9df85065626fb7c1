/*
 * Reads the emission shape of a particle resource, with one reader for 2D and one for 3D. The 2D
 * reader doubles as the entry point: it passes a 3D resource straight on, so out.dimension must be
 * set first. Both look at the type string, store the shape kind, report keys that kind does not
 * take, and then read and range-check its numbers. Problems are added to the findings and reading
 * goes on where it can, so a field may hold an out-of-range value whenever there is a finding
 * about it.
 */
#include <string>

#include "particles/particles_resource.h"

namespace game {

namespace {

constexpr const char* kShapeInvalid = "particles.shape.invalid";

// Takes the text by value and moves it into the entry, so the messages built by concatenation
// below are not copied again.
void shape_finding(ParticleDiags& findings, std::string message) {
  findings.push_back({kShapeInvalid, std::move(message)});
}

// Shared by the 2D and 3D circles. The result of the read is ignored, so the range test applies to
// whatever the field holds afterwards, including the earlier value when the key is absent. 360
// passes and 0 is refused; the negated form also refuses NaN, which a plain "<= 0 or > 360" would
// let through.
void read_arc(const nlohmann::json& shape, ParticlesResource& out, ParticleDiags& findings) {
  read_particle_number_field(shape, "arc_deg", "shape", out.shape_arc_deg, findings);
  if (!(out.shape_arc_deg > 0.0f && out.shape_arc_deg <= 360.0f)) {
    shape_finding(findings, "shape.arc_deg must be within (0, 360]");
  }
}

}  // namespace

void read_particle_shape_2d(const nlohmann::json& shape, ParticlesResource& out, ParticleDiags& findings) {
  // The dispatch has to come before any test of the type, because the two dimensions accept
  // different words: "sphere" would otherwise be refused in a 3D resource.
  if (out.dimension == ParticleDimension::D3) {
    read_particle_shape_3d(shape, out, findings);
    return;
  }
  auto type_it = shape.find("type");
  // Without a usable type there is no way to tell which keys belong, so nothing else is read and
  // shape_kind stays as it was.
  if (type_it == shape.end() || !type_it->is_string()) {
    shape_finding(findings, "shape.type must be one of \"point\", \"circle\", \"cone\", \"rect\", \"edge\"");
    return;
  }
  const std::string type = type_it->get<std::string>();
  if (type == "point") {
    out.shape_kind = ParticleShapeKind::Point;
    // The list differs for each kind, so a key that is valid elsewhere, such as radius on a point,
    // is reported as unknown here. rotation_deg is in each 2D list because it is read once at the
    // end for all of them.
    report_unknown_particle_keys(shape, {"type", "rotation_deg"}, "shape", findings);
  } else if (type == "circle") {
    out.shape_kind = ParticleShapeKind::Circle;
    report_unknown_particle_keys(shape, {"type", "radius", "radius_thickness", "arc_deg", "rotation_deg"}, "shape",
                                 findings);
    read_particle_number_field(shape, "radius", "shape", out.shape_radius, findings);
    // A circle needs a radius above 0, while a cone below accepts 0. The test runs on the stored
    // field even when the key is absent, so the value already there has to pass too.
    if (!(out.shape_radius > 0.0f)) shape_finding(findings, "shape.radius must be > 0 for a circle shape");
    read_particle_number_field(shape, "radius_thickness", "shape", out.shape_radius_thickness, findings);
    if (out.shape_radius_thickness < 0.0f || out.shape_radius_thickness > 1.0f) {
      shape_finding(findings, "shape.radius_thickness must be within [0, 1]");
    }
    read_arc(shape, out, findings);
  } else if (type == "cone") {
    out.shape_kind = ParticleShapeKind::Cone;
    report_unknown_particle_keys(shape, {"type", "angle_deg", "radius", "rotation_deg"}, "shape", findings);
    read_particle_number_field(shape, "angle_deg", "shape", out.shape_angle_deg, findings);
    // Both ends are allowed: 0 and 180 pass, -1 and 181 do not.
    if (out.shape_angle_deg < 0.0f || out.shape_angle_deg > 180.0f) {
      shape_finding(findings, "shape.angle_deg must be within [0, 180]");
    }
    read_particle_number_field(shape, "radius", "shape", out.shape_radius, findings);
    if (out.shape_radius < 0.0f) shape_finding(findings, "shape.radius must be >= 0 for a cone shape");
  } else if (type == "rect") {
    out.shape_kind = ParticleShapeKind::Rect;
    report_unknown_particle_keys(shape, {"type", "extents", "rotation_deg"}, "shape", findings);
    auto e = shape.find("extents");
    // Presence, array type and size are tested before the elements, so the two index operations
    // are reached only on an array of exactly two.
    if (e == shape.end() || !e->is_array() || e->size() != 2 || !(*e)[0].is_number() || !(*e)[1].is_number()) {
      shape_finding(findings, "shape.extents must be a 2-number [hx, hy] array for a rect shape");
    } else {
      out.shape_extents_2d[0] = (*e)[0].get<float>();
      out.shape_extents_2d[1] = (*e)[1].get<float>();
      // Zero is allowed in either element, so [0, 5] passes and gives a rectangle without width.
      // Negative extents are reported after being stored.
      if (out.shape_extents_2d[0] < 0.0f || out.shape_extents_2d[1] < 0.0f) {
        shape_finding(findings, "shape.extents elements must be >= 0");
      }
    }
  } else if (type == "edge") {
    out.shape_kind = ParticleShapeKind::Edge;
    report_unknown_particle_keys(shape, {"type", "length", "rotation_deg"}, "shape", findings);
    read_particle_number_field(shape, "length", "shape", out.shape_length, findings);
    if (!(out.shape_length > 0.0f)) shape_finding(findings, "shape.length must be > 0 for an edge shape");
  } else if (type == "sphere" || type == "hemisphere" || type == "box") {
    // These words are known but belong to 3D, so the author is pointed to the 2D shapes instead of
    // being told the type is unknown. The return skips the rotation, as no kind was chosen.
    report_particle_dimension_key(findings, "shape.type \"" + type + "\"", true, "a 2D resource has circle / rect");
    return;
  } else {
    shape_finding(findings, "unknown shape.type \"" + type + "\" (supported: point, circle, cone, rect, edge)");
    return;
  }
  // Reached only by the five accepted 2D kinds, since the refused types have returned before this.
  read_particle_number_field(shape, "rotation_deg", "shape", out.shape_rotation_deg, findings);
}

// Reads a shape for a 3D resource. Unlike the 2D reader it has no shared step at the end, so each
// branch finishes its own kind.
void read_particle_shape_3d(const nlohmann::json& shape, ParticlesResource& out, ParticleDiags& findings) {
  auto type_it = shape.find("type");
  if (type_it == shape.end() || !type_it->is_string()) {
    shape_finding(findings,
                  "shape.type must be one of \"point\", \"sphere\", \"hemisphere\", \"box\", \"cone\", \"circle\" (a "
                  "3D resource)");
    return;
  }
  // Tested before the type is compared, so a rotation is reported for each type string, even an
  // unknown one. The node carries the rotation in 3D, so the value is not read.
  if (shape.contains("rotation_deg")) {
    report_particle_dimension_key(findings, "shape.rotation_deg", false, "rotate the Particles3D node to aim a 3D shape");
  }
  const std::string type = type_it->get<std::string>();
  if (type == "point") {
    out.shape_kind = ParticleShapeKind::Point;
    report_unknown_shape_3d_keys(shape, {"type"}, type, findings);
  } else if (type == "sphere" || type == "hemisphere") {
    // Both kinds take the same keys and limits, and differ only in the stored kind and in the word
    // used in messages.
    out.shape_kind = type == "sphere" ? ParticleShapeKind::Sphere : ParticleShapeKind::Hemisphere;
    report_unknown_shape_3d_keys(shape, {"type", "radius", "radius_thickness"}, type, findings);
    // The radius is required here, unlike for the cone and the circle, whose branches have no
    // finding for a missing key. Zero is valid and means a point that emits in every direction, so
    // only negative values are refused, and only when the read succeeded.
    if (!shape.contains("radius")) {
      shape_finding(findings, "missing required field 'shape.radius' for a " + type +
                                  " shape (m; 0 = every direction from the centre)");
    } else if (read_particle_number_field(shape, "radius", "shape", out.shape_radius, findings) &&
               out.shape_radius < 0.0f) {
      shape_finding(findings, "shape.radius must be >= 0 for a " + type + " shape");
    }
    // Runs whatever happened to the radius, so mistakes in both keys show up in one pass.
    check_shape_radius_thickness(shape, out.shape_radius_thickness, findings);
  } else if (type == "box") {
    out.shape_kind = ParticleShapeKind::Box;
    report_unknown_shape_3d_keys(shape, {"type", "extents"}, type, findings);
    auto e = shape.find("extents");
    // The second test relies on the first: the iterator is dereferenced only when the key exists.
    // The sign test in the next branch runs only after all three numbers were read.
    if (e == shape.end() || !read_particle_vec3(*e, out.shape_extents_3d)) {
      shape_finding(findings, "shape.extents must be a 3-number [hx, hy, hz] array for a box shape (half extents, m)");
    } else if (out.shape_extents_3d.x < 0.0 || out.shape_extents_3d.y < 0.0 || out.shape_extents_3d.z < 0.0) {
      shape_finding(findings, "shape.extents elements must be >= 0");
    }
  } else if (type == "cone") {
    out.shape_kind = ParticleShapeKind::Cone;
    report_unknown_shape_3d_keys(shape, {"type", "angle_deg", "radius"}, type, findings);
    read_particle_number_field(shape, "angle_deg", "shape", out.shape_angle_deg, findings);
    if (out.shape_angle_deg < 0.0f || out.shape_angle_deg > 180.0f) {
      shape_finding(findings, "shape.angle_deg must be within [0, 180] (the half-angle around local +Y)");
    }
    read_particle_number_field(shape, "radius", "shape", out.shape_radius, findings);
    if (out.shape_radius < 0.0f) shape_finding(findings, "shape.radius must be >= 0 for a cone shape (the base disc, m)");
  } else if (type == "circle") {
    out.shape_kind = ParticleShapeKind::Circle;
    report_unknown_shape_3d_keys(shape, {"type", "radius", "radius_thickness", "arc_deg"}, type, findings);
    read_particle_number_field(shape, "radius", "shape", out.shape_radius, findings);
    // The disc must have some size, so 0 is refused here although a sphere accepts it.
    if (!(out.shape_radius > 0.0f)) {
      shape_finding(findings, "shape.radius must be > 0 for a circle shape (a disc in the local XZ plane, m)");
    }
    check_shape_radius_thickness(shape, out.shape_radius_thickness, findings);
    read_arc(shape, out, findings);
  } else if (type == "rect") {
    // The two 2D-only words get a hint at their 3D replacement. As in the unknown case, shape_kind
    // is left as it was.
    report_particle_dimension_key(findings, "shape.type \"rect\"", false, "a 3D resource has \"box\" (extents [x, y, z])");
  } else if (type == "edge") {
    report_particle_dimension_key(findings, "shape.type \"edge\"", false,
                                  "a 3D resource has \"box\" (a thin extent) or \"circle\"");
  } else {
    shape_finding(findings, "unknown shape.type \"" + type +
                                "\" (a 3D resource: \"point\", \"sphere\", \"hemisphere\", \"box\", \"cone\", \"circle\")");
  }
}

}  // namespace game
