#pragma once
// The two probe nodes: a ProbeGI box of irradiance probes and a
// ReflectionProbe box. Each holds one record, read from its scene keys and
// handed to the renderer every frame with the node's global transform.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/effect_records_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class ProbeGI : public Node3D {
 public:
  explicit ProbeGI(std::string name = {}) : Node3D(std::move(name)) {}
  // The copy submitted keeps the node's scale.
  void render_3d(Renderer& renderer) override;
  bool renders_without_camera() const override { return true; }
  // Axis-aligned around the global origin with the record's size (rotation
  // and scale ignored); always true.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;

  ProbeGIRecord3D record{};
};

class ReflectionProbe : public Node3D {
 public:
  explicit ReflectionProbe(std::string name = {}) : Node3D(std::move(name)) {}
  // The record with the global origin and the orthonormalised global basis.
  ReflectionProbeRecord3D make_record();
  void render_3d(Renderer& renderer) override;
  bool renders_without_camera() const override { return true; }
  // The rotated box of the record's size (scale ignored); always true.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;

  ReflectionProbeRecord3D record{};
};

// Reset `out` to the defaults, then "size", "spacing", "bounces",
// "bounce_indirect_energy", "energy", "bias" in that order, and the grid
// limit. False at the first problem, with `diag` filled.
bool parse_probe_gi(const nlohmann::json& object, ProbeGIRecord3D& out, Scene3DDiag& diag);
// "size", "origin_offset" (within half the size per axis), "box_projection",
// "intensity", "blend_distance", "max_distance".
bool parse_reflection_probe(const nlohmann::json& object, ReflectionProbeRecord3D& out, Scene3DDiag& diag);

// A number key of a ProbeGI in [min, max]: absent or read is true; a bad
// value fills "scene3d.probe_gi.<key>.invalid" and gives false.
bool read_probe_gi_number(const nlohmann::json& object, const char* key, float min, float max, const char* fix,
                          float& out, Scene3DDiag& diag);
// Fills "scene3d.reflection_probe.<key>.invalid" with "a ReflectionProbe's
// '<key>' must be <expected>, got <value>"; returns false.
bool make_reflection_probe_diag(Scene3DDiag& diag, const nlohmann::json& object, const char* key,
                                const char* expected, const char* fix);

}  // namespace game
