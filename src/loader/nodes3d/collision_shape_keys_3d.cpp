/*
 * Reads a collision shape in three steps: match its kind against a table, refuse keys that kind
 * does not take, then check its sizes or gather its geometry. Convex hulls and triangle meshes
 * share one helper that collects vertices from a primitive or a resolved glTF asset. The result is
 * built in a local shape and moved to the caller's only after the last check, while the mesh
 * source is cleared on entry and set late. Failures fill a Scene3DDiag and return false.
 */
#include "loader/nodes3d/collision_shape_keys_3d.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/scene3d_block_keys.h"
#include "loader/meshes3d/mesh_resolve_error_3d.h"
#include "physics/body_shape_3d.h"
#include "scene3d/materials/gltf_material_block.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Bounds for the radius and height of spheres, capsules and cylinders. A box size is only checked
// to be above zero in this code.
constexpr float kMinSize = 0.00001f;
constexpr float kMaxSize = 1000000.0f;

// The fix text that fail() attaches, listing each accepted form. A new kind has to be added here,
// in kKinds and in the chain of branches in read_collision_shape_3d.
const char* const kShapeFix =
    "write {\"kind\": \"box\", \"size\": [x, y, z]} | {\"kind\": \"sphere\", \"radius\": r} | {\"kind\": \"capsule\", "
    "\"radius\": r, \"height\": h} | {\"kind\": \"cylinder\", \"radius\": r, \"height\": h} | {\"kind\": \"convex\", "
    "\"points\": [[x, y, z], ...]} | {\"kind\": \"convex\", \"mesh\": ...} | {\"kind\": \"trimesh\", \"mesh\": "
    "{\"primitive\": ...} | \"assets/x.glb\"}";

// Replaces the whole diagnostic and returns false, so a check can end with one return statement.
// Don't call it after a helper has already filled in a more exact error.
bool fail(Scene3DDiag& error, std::string detail) {
  error = make_shape_invalid_diag(std::move(detail), kShapeFix);
  return false;
}

// The largest float takes 39 digits, a point, 6 decimals and perhaps a sign, 47 characters at
// most, so the buffer holds any finite value.
std::string format_fixed(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

// Every vertex and triangle of the declared mesh, in its own space: a
// primitive's one surface, or each surface of the glTF file in order.
bool gather_mesh_points(const Json& mesh, const char* kind, const MeshResolver3D* resolver, MeshSpec3D& spec,
                        std::vector<Vec3d>& points, std::vector<uint32_t>& indices, Scene3DDiag& error) {
  spec = MeshSpec3D{};
  // The reader's own code and detail are kept; only the key is changed, so the message points at
  // the mesh inside the shape.
  if (!read_mesh_path_key(mesh, spec, error)) {
    error.key = "shape.mesh";
    return false;
  }
  const Transform3D identity;
  if (!spec.is_gltf) {
    const MeshData3D data = build_primitive_mesh(spec.primitive);
    append_world_triangles_3d(data.vertices, data.indices, identity, points, indices);
    return true;
  }
  // Both cases matter: the pointer may be null, and a std::function with no target throws when it
  // is called.
  if (resolver == nullptr || !*resolver) {
    return fail(error, std::string("a glTF ") + kind + " needs the scene loader (no mesh resolver here)");
  }
  MeshResolveError3D resolve_error;
  // This pointer keeps the asset alive while its surfaces are read. The vertices are appended to
  // the caller's vectors, so the asset need not outlive the call.
  const std::shared_ptr<const MeshAsset3D> asset = resolve_mesh_3d(*resolver, spec.gltf_path, resolve_error);
  if (!asset) {
    make_scene3d_diag(error, resolve_error.code.c_str(), "shape.mesh", resolve_error.message, resolve_error.fix);
    return false;
  }
  for (const MeshSurface3D& surface : asset->surfaces) surface.append_world_triangles(identity, points, indices);
  return true;
}

// Each coordinate narrowed to a float, as the other shape numbers are.
bool read_points(const Json& value, std::vector<Vec3d>& points) {
  if (!value.is_array()) return false;
  points.reserve(value.size());
  for (const Json& p : value) {
    // On failure the vector keeps the points read so far; read_convex then gives up and drops it.
    if (!p.is_array() || p.size() != 3) return false;
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
      if (!p[i].is_number()) return false;
      // Past the float range a coordinate is an infinity, which the hull refuses as not finite.
      const double d = p[i].get<double>();
      float f = 0.0f;
      xyz[i] = narrow_to_float(d, &f) ? static_cast<double>(f) : std::copysign(std::numeric_limits<double>::infinity(), d);
    }
    points.push_back({xyz[0], xyz[1], xyz[2]});
  }
  return true;
}

// Radius, then height (not read once the radius is bad); both in range.
bool read_radius_height(const Json& s, float& radius, float& height) {
  if (json_read_float_in_range(s, "radius", &radius, kMinSize, kMaxSize) == kJsonInvalid) return false;
  return json_read_float_in_range(s, "height", &height, kMinSize, kMaxSize) != kJsonInvalid;
}

bool read_convex(const Json& s, BodyShape3D& built, std::optional<MeshSpec3D>& source, Scene3DDiag& error,
                 const MeshResolver3D* resolver) {
  const bool has_points = s.contains("points");
  // Equal flags cover both wrong cases at once: neither key given (false, false) and both given
  // (true, true).
  if (has_points == s.contains("mesh")) {
    return fail(error,
                "a convex shape takes exactly one of `points` ([[x, y, z], ...]) or `mesh` (the hull of a mesh "
                "declaration's vertices)");
  }
  std::vector<Vec3d> points;
  MeshSpec3D spec;
  if (has_points) {
    if (!read_points(s["points"], points)) return fail(error, "convex `points` must be [[x, y, z], ...] numbers (metres, local)");
  } else {
    // A hull is made from vertices alone. The shared helper also fills indices, which are dropped
    // here.
    std::vector<uint32_t> unused;
    if (!gather_mesh_points(s["mesh"], "convex", resolver, spec, points, unused, error)) return false;
  }
  std::shared_ptr<const ConvexShape3D> hull = make_convex_shape_3d(points);
  if (!hull) return fail(error, "the convex points span no volume (fewer than 4, or all on a plane / line, or not finite)");
  built = BodyShape3D::convex_hull(std::move(hull));
  // Set only once the hull exists, so a refused hull leaves the source cleared. A plain point list
  // has no mesh declaration to record.
  if (!has_points) assign_mesh_source(source, spec);
  return true;
}

bool read_trimesh(const Json& s, BodyShape3D& built, std::optional<MeshSpec3D>& source, Scene3DDiag& error,
                  const MeshResolver3D* resolver) {
  // Gives its own fix instead of the list of all kinds, since the kind is already right and only
  // the mesh is absent.
  if (!s.contains("mesh")) {
    make_scene3d_diag(error, "scene3d.shape.invalid", "shape",
                      "a trimesh shape needs `mesh` (the MeshInstance3D mesh declaration)",
                      "add \"mesh\": {\"primitive\": \"box\", \"size\": [1, 1, 1]}");
    return false;
  }
  std::vector<Vec3d> points;
  std::vector<uint32_t> indices;
  MeshSpec3D spec;
  if (!gather_mesh_points(s["mesh"], "trimesh", resolver, spec, points, indices, error)) return false;
  std::shared_ptr<const TrimeshShape3D> mesh = make_trimesh_shape_3d(points, indices);
  if (!mesh) return fail(error, "the trimesh mesh has no triangle with an area");
  built = BodyShape3D::triangle_mesh(std::move(mesh));
  assign_mesh_source(source, spec);
  return true;
}

}  // namespace

Scene3DDiag make_shape_invalid_diag(std::string detail, std::string fix) {
  return Scene3DDiag{"scene3d.shape.invalid", "shape", std::move(detail), std::move(fix)};
}

// The result runs opposite to the readers': true means a problem was found, so the caller returns
// false on true.
bool check_shape_keys_3d(const Json& shape, Scene3DDiag& error, std::string_view kind,
                         std::span<const std::string_view> allowed) {
  const std::string key = find_unknown_key(shape, allowed);
  if (key.empty()) return false;
  fail(error, "'" + key + "' is not a key of a " + std::string(kind) + " shape");
  return true;
}

// Calls the resolver directly, so it must have a target; gather_mesh_points checks that first.
std::shared_ptr<const MeshAsset3D> resolve_mesh_3d(const MeshResolver3D& resolver, const std::string& path,
                                                   MeshResolveError3D& error) {
  return resolver(path, error);
}

void assign_mesh_source(std::optional<MeshSpec3D>& out, const MeshSpec3D& spec) {
  if (out) {
    *out = spec;
  } else {
    out.emplace(spec);
  }
}

bool read_collision_shape_3d(const Json& value, BodyShape3D& shape, std::optional<MeshSpec3D>& mesh_source,
                             Scene3DDiag& error, const MeshResolver3D* resolver) {
  // Cleared before the first check, so that no failure leaves the source of an earlier shape
  // behind.
  mesh_source.reset();
  if (!value.is_object()) {
    error = make_shape_invalid_diag("'shape' must be an object, got " + diag_value_text(value), kShapeFix);
    return false;
  }
  const auto kind_it = value.find("kind");
  if (kind_it == value.end() || !kind_it->is_string()) {
    // An object with a type key but no usable kind is taken for the 2D form and gets a hint about
    // it.
    return fail(error, value.contains("type")
                           ? "a 3D shape is written with `kind`; {\"type\": ...Shape2D} is the CollisionShape2D form"
                           : "'shape' needs a `kind`");
  }
  // Refers to the string inside the JSON value, which stays valid because the value is not changed
  // during the read.
  const std::string& kind = kind_it->get_ref<const std::string&>();

  static constexpr std::string_view kBoxKeys[] = {"kind", "size"};
  static constexpr std::string_view kSphereKeys[] = {"kind", "radius"};
  static constexpr std::string_view kRoundKeys[] = {"height", "kind", "radius"};
  static constexpr std::string_view kConvexKeys[] = {"kind", "mesh", "points"};
  static constexpr std::string_view kTrimeshKeys[] = {"kind", "mesh"};
  // Ties a kind to the keys it accepts. The key arrays are static because a constexpr span can
  // only point at static storage.
  struct KindKeys {
    std::string_view kind;
    std::span<const std::string_view> keys;
  };
  static constexpr KindKeys kKinds[] = {{"box", kBoxKeys},           {"sphere", kSphereKeys},
                                        {"capsule", kRoundKeys},     {"cylinder", kRoundKeys},
                                        {"convex", kConvexKeys},     {"trimesh", kTrimeshKeys}};
  const KindKeys* match = nullptr;
  for (const KindKeys& k : kKinds) {
    if (kind == k.kind) match = &k;
  }
  if (!match) return fail(error, "unknown shape kind '" + kind + "'");
  // Runs before any value is read, so a misspelt key, such as radus on a sphere, is reported by
  // name and not passed over.
  if (check_shape_keys_3d(value, error, kind, match->keys)) return false;

  BodyShape3D built;
  if (kind == "box") {
    Vec3d size{1.0, 1.0, 1.0};
    // A NaN component fails the comparisons too.
    if (json_read_vec3(value, "size", &size) == kJsonInvalid || !(size.x > 0.0 && size.y > 0.0 && size.z > 0.0)) {
      return fail(error, "box `size` must be [x, y, z] numbers > 0 (full size, metres)");
    }
    built = BodyShape3D::box(size);
  } else if (kind == "sphere") {
    float radius = 0.5f;
    if (json_read_float_in_range(value, "radius", &radius, kMinSize, kMaxSize) == kJsonInvalid) {
      return fail(error, "sphere `radius` must be a number > 0 (metres)");
    }
    built = BodyShape3D::sphere(radius);
  } else if (kind == "capsule") {
    float radius = 0.5f, height = 2.0f;
    if (!read_radius_height(value, radius, height)) {
      return fail(error, "capsule `radius` / `height` must be numbers > 0 (metres)");
    }
    // The height includes both caps, so it cannot be less than two radii. Radius 0.5 needs at
    // least 1.0: 0.8 is refused, while exactly 1.0 passes and leaves no straight part between the
    // caps.
    if (height < 2.0f * radius) {
      make_scene3d_diag(error, "scene3d.shape.invalid", "shape",
                        "capsule `height` (" + format_fixed(height) +
                            ") is the TOTAL height, caps included: it must be >= 2 x radius (" +
                            format_fixed(2.0f * radius) + ")",
                        "raise height or lower radius (a character: radius 0.3, height 1.2)");
      return false;
    }
    built = BodyShape3D::capsule(radius, height);
  } else if (kind == "cylinder") {
    float radius = 0.5f, height = 2.0f;
    if (!read_radius_height(value, radius, height)) {
      return fail(error, "cylinder `radius` / `height` must be numbers > 0 (metres, height = total along Y)");
    }
    built = BodyShape3D::cylinder(radius, height);
  } else if (kind == "convex") {
    // The final branch needs no name test, because the table has already refused unknown kinds and
    // only trimesh is left. A kind added to the table without a branch of its own would be read as
    // a trimesh.
    if (!read_convex(value, built, mesh_source, error, resolver)) return false;
  } else if (!read_trimesh(value, built, mesh_source, error, resolver)) {
    return false;
  }
  // Reached only when every check has passed, which is what keeps the caller's shape untouched on
  // failure.
  shape = std::move(built);
  return true;
}

}  // namespace game
