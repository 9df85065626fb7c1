/*
 * Reads the scene JSON of the two probe nodes into their records and submits copies of those
 * records for drawing. Both parsers start from default values, take the keys in a fixed order and
 * stop at the first bad one, so a false return can leave the record partly filled. Checks that
 * depend on an earlier key, such as the offset against the box, run after that key is read.
 * Drawing writes the global transform into the copy and leaves the stored record as it was parsed.
 */
#include "scene3d/lighting/probe_nodes.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "scene3d/environment/effect_keys_3d.h"

#include "renderer/render3d/probes/probe_grid_3d.h"
#include "renderer/renderer.h"

namespace game {

using Json = nlohmann::json;

// ---- ProbeGI ------------------------------------------------------------------

bool read_probe_gi_number(const Json& object, const char* key, float min, float max, const char* fix, float& out,
                          Scene3DDiag& diag) {
  return read_node_number(object, key, min, max, fix, out, diag, "ProbeGI", "probe_gi");
}

bool parse_probe_gi(const Json& object, ProbeGIRecord3D& out, Scene3DDiag& diag) {
  // Without the reset, a record parsed twice would keep old values for keys the second block
  // leaves out.
  out = ProbeGIRecord3D{};
  if (json_read_box_size(object, "size", &out.size) == kJsonInvalid) {
    make_scene3d_diag(diag, "scene3d.probe_gi.size.invalid", "size",
                      "a ProbeGI's 'size' must be [x, y, z] metres, each > 0, got " + member_value_text(object, "size"),
                      "the box the probes fill, centred on the node (godot VoxelGI.size, default [20, 20, 20]); e.g. "
                      "\"size\": [40, 12, 40]");
    return false;
  }
  // The lower bound keeps the spacing above zero, which the count size / spacing in the grid check
  // below relies on.
  if (!read_probe_gi_number(object, "spacing", 0.05f, 64.0f,
                            "metres between neighbouring probes (DDGI's probe spacing, default 2): 1-2 for rooms, 2-4 "
                            "for a landscape",
                            out.spacing, diag)) {
    return false;
  }
  if (json_read_int_in_range(object, "bounces", &out.bounces, 1, 4) == kJsonInvalid) {
    make_scene3d_diag(diag, "scene3d.probe_gi.bounces.invalid", "bounces",
                      "a ProbeGI's 'bounces' must be an integer in [1, 4], got " + member_value_text(object, "bounces"),
                      "how many times light bounces (godot LightmapGI.bounces; default 2): each one is a whole "
                      "capture pass of the bake");
    return false;
  }
  // A member pointer in each row lets one loop fill different fields; a new float key needs only a
  // row here.
  struct NumberKey {
    const char* key;
    float min, max;
    float ProbeGIRecord3D::*field;
    const char* fix;
  };
  static constexpr NumberKey kNumbers[] = {
      {"bounce_indirect_energy", 0.0f, 4.0f, &ProbeGIRecord3D::bounce_indirect_energy,
       "x the bounced light in every bounce after the first (godot LightmapGI, default 1)"},
      {"energy", 0.0f, 16.0f, &ProbeGIRecord3D::energy,
       "x the light the surfaces read from the probes (godot VoxelGI.energy, default 1)"},
      {"bias", 0.0f, 2.0f, &ProbeGIRecord3D::bias,
       "how far the lookup moves off the surface, x 0.75 x the spacing (DDGI's self-shadow bias, default 0.3): raise "
       "it when dark blotches show on walls"},
  };
  for (const NumberKey& k : kNumbers) {
    if (!read_probe_gi_number(object, k.key, k.min, k.max, k.fix, out.*k.field, diag)) return false;
  }
  // The grid check runs last because it needs both size and spacing; only the verdict and the
  // error text are used, and the grid is dropped. With size [20, 20, 20], spacing 2 gives round(20
  // / 2) + 1 = 11 probes per axis, 1331 in all, and passes; spacing 1 gives 21 per axis, 9261 in
  // all, and is refused over the 8192 limit.
  const ProbeGIRecord3D copy = out;
  ProbeGrid3D grid;
  std::string error;
  if (!ProbeGrid3D::layout(copy, grid, &error)) {
    make_scene3d_diag(diag, "scene3d.probe_gi.spacing.invalid", "spacing", "a ProbeGI's grid is too large: " + error,
                      "raise 'spacing' or shrink 'size' (the count per axis is round(size / spacing) + 1; at most "
                      "8192 probes)");
    return false;
  }
  return true;
}

void ProbeGI::render_3d(Renderer& renderer) {
  ProbeGIRecord3D copy = record;
  copy.transform = get_global_transform();
  renderer.submit_probe_gi(copy);
}

bool ProbeGI::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  const Vec3d origin = get_global_transform().origin;
  // Half the size back from the centre is the minimum corner: origin (10, 0, 0) with size (20, 20,
  // 20) gives position (0, -10, -10).
  out.position = origin - record.size * 0.5;
  out.size = record.size;
  return true;
}

// ---- ReflectionProbe ------------------------------------------------------------

bool make_reflection_probe_diag(Scene3DDiag& diag, const Json& object, const char* key, const char* expected,
                                const char* fix) {
  const std::string k = key;
  const std::string code = "scene3d.reflection_probe." + k + ".invalid";
  make_scene3d_diag(diag, code.c_str(), k,
                    "a ReflectionProbe's '" + k + "' must be " + expected + ", got " + member_value_text(object, key), fix);
  // Constant, so a parser can return the call itself.
  return false;
}

bool parse_reflection_probe(const Json& object, ReflectionProbeRecord3D& out, Scene3DDiag& diag) {
  out = ReflectionProbeRecord3D{};
  if (json_read_box_size(object, "size", &out.size) == kJsonInvalid) {
    return make_reflection_probe_diag(
        diag, object, "size", "[x, y, z] metres, each > 0",
        "the box the probe reflects into, centred on the node (godot ReflectionProbe.size, default [20, 20, 20])");
  }
  Vec3d v{};
  const JsonReadResult r = json_read_vec3(object, "origin_offset", &v);
  // An absent key skips the check and keeps the default offset.
  if (r != kJsonAbsent) {
    const Vec3d half = out.size * 0.5;
    // The size has to be read first, since it sets the limit: size [10, 4, 10] allows y from -2 to
    // 2, faces included. The comparisons form a negated "inside" test so that a NaN, which fails
    // each comparison, is refused too.
    if (r != kJsonRead || !(std::fabs(v.x) <= half.x && std::fabs(v.y) <= half.y && std::fabs(v.z) <= half.z)) {
      return make_reflection_probe_diag(
          diag, object, "origin_offset", "[x, y, z] metres inside the box (|offset| <= size / 2 per axis)",
          "where the capture is taken, from the box's centre in its space (godot origin_offset): keep it off the "
          "floor and away from objects");
    }
    // Stored only after the check, so a refused offset does not reach the record.
    out.origin_offset = v;
  }
  if (json_read_bool(object, "box_projection", &out.box_projection) == kJsonInvalid) {
    return make_reflection_probe_diag(diag, object, "box_projection", "true or false",
                                      "true = the reflection meets the box's walls (godot box_projection: rooms, "
                                      "halls)");
  }
  struct NumberKey {
    const char* key;
    float min, max;
    float ReflectionProbeRecord3D::*field;
    // Carried per row because this parser builds its own diagnostic, while the ProbeGI table
    // leaves that to its reader.
    const char* expected;
    const char* fix;
  };
  static constexpr NumberKey kNumbers[] = {
      {"intensity", 0.0f, 1.0f, &ReflectionProbeRecord3D::intensity, "a number in [0, 1]",
       "x the probe's reflection (godot intensity, default 1)"},
      {"blend_distance", 0.0f, 1024.0f, &ReflectionProbeRecord3D::blend_distance, "a number in [0, 1024] (metres)",
       "how far inside the box's faces the reflection fades in (godot, default 1)"},
      {"max_distance", 0.0f, 262144.0f, &ReflectionProbeRecord3D::max_distance, "a number in [0, 262144] (metres)",
       "the capture's far plane (godot; 0 = automatic: 4 x the box's diagonal, >= 200 m)"},
  };
  for (const NumberKey& k : kNumbers) {
    if (json_read_float_in_range(object, k.key, &(out.*k.field), k.min, k.max) == kJsonInvalid) {
      return make_reflection_probe_diag(diag, object, k.key, k.expected, k.fix);
    }
  }
  return true;
}

// Drops the node's scale, so the record's size stays in metres: a box of 20 under a node scaled by
// 2 still spans 20. Both the draw and the bounds use this, which keeps them on the same box.
ReflectionProbeRecord3D ReflectionProbe::make_record() {
  ReflectionProbeRecord3D copy = record;
  const Transform3D global = get_global_transform();
  copy.transform.basis = global.basis.orthonormalized();
  copy.transform.origin = global.origin;
  return copy;
}

void ReflectionProbe::render_3d(Renderer& renderer) { renderer.submit_reflection_probe(make_record()); }

bool ReflectionProbe::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  const ReflectionProbeRecord3D r = make_record();
  out = decal_world_aabb(r.transform, r.size);
  return true;
}

}  // namespace game
