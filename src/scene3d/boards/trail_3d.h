#pragma once
// Trail3D: a weapon trail. Every fixed tick it samples the world positions of
// two points of a blade (its root and its tip); every frame it turns that
// history into a smooth band that fades by age, cut at the lifetime and the
// maximum length, and hands it to the 3D particle batch.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/vec3d.h"
#include "renderer/render3d/particles/particle_records_3d.h"
#include "scene/nodes3d/node3d.h"
#include "particles/particle_values.h"

namespace game {

class SceneTree;
struct Texture;

enum class TrailTextureMode : uint8_t { Stretch = 0, Wrap = 1, Static = 2 };

// One history entry.
struct TrailSample {
  Vec3d a;  // attachment0 in world space
  Vec3d b;  // attachment1 in world space
  int64_t tick = 0;
  double distance = 0.0;  // midpoint path length along the history; only grows
  bool starts_strip = false;  // the band has a gap before this sample
};

inline constexpr size_t kTrailMaxSamples = 4096;
inline constexpr int32_t kTrailMaxQuads = 4000;

// What the band looks like, read by the ribbon build.
struct TrailStyle {
  float lifetime = 2.0f;
  float max_length = 0.0f;  // 0: no limit
  ParticleGradient color;   // white
  ParticleCurve transparency;
  ParticleCurve width_scale;
  TrailTextureMode texture_mode = TrailTextureMode::Stretch;
  float texture_length = 1.0f;

  TrailStyle() {
    transparency.value = 0.5f;
    width_scale.value = 1.0f;
  }
};

// The attachments as drawn this frame, when the band reaches them.
struct TrailHead {
  Vec3d a;
  Vec3d b;
};

// Drops what has aged out of the history (ages in ticks against lifetime /
// dt) and, with a max_length, the oldest samples beyond it; a segment stays
// while its newer end is young. keep_newest holds the last sample however old.
void trim_trail_history(std::vector<TrailSample>& history, int64_t tick, double dt, float lifetime,
                        float max_length, bool keep_newest);

// Builds the ribbon of `history` at render time `t` (ticks) with tick length
// `dt` (seconds) into `out` (four vertices per quad); returns the quad count
// (at most max_quads) and the bounds of every vertex.
int32_t build_trail_ribbon(const std::vector<TrailSample>& history, const TrailHead* head, double t, double dt,
                           const TrailStyle& style, int32_t max_quads, std::vector<TrailRibbonVertex3D>& out,
                           AABB& bounds);

class Trail3D : public Node3D {
 public:
  explicit Trail3D(std::string name = {}) : Node3D(std::move(name)) {}
  ~Trail3D() override;

  void ready() override;
  void render_3d(Renderer& renderer) override;
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  void set_enabled(bool on);
  bool enabled() const { return enabled_; }
  void clear();
  // Both attachments in world space, only when they resolve to distinct
  // Node3Ds inside the tree with finite origins.
  bool attachment_positions(Vec3d& a, Vec3d& b);
  void push_sample(const Vec3d& a, const Vec3d& b, int64_t tick, bool starts_strip);
  // One fixed tick of the trail pass.
  void sample_tick();
  // This frame's ribbon into the vertex scratch; returns the quad count.
  int32_t build_ribbon(AABB& bounds);

  std::string attachment0;
  std::string attachment1;
  TrailStyle style;
  float min_length = 0.028f;
  float light_emission = 0.0f;
  float brightness = 1.0f;
  const Texture* texture = nullptr;
  std::string texture_path;

  uint64_t attachment0_id() const { return attachment0_id_; }
  uint64_t attachment1_id() const { return attachment1_id_; }
  void break_band() { live_ = false; }
  int64_t tick() const { return tick_; }
  const std::vector<TrailSample>& history() const { return history_; }
  const std::vector<TrailRibbonVertex3D>& vertices() const { return vertices_; }

 private:
  double tick_length();
  bool in_editor() const;

  uint64_t attachment0_id_ = 0;
  uint64_t attachment1_id_ = 0;
  bool enabled_ = true;
  bool live_ = false;
  int64_t tick_ = 0;
  Vec3d previous_a_{};
  Vec3d previous_b_{};
  int64_t previous_tick_ = -1;
  bool capped_reported_ = false;
  std::vector<TrailSample> history_;
  std::vector<TrailRibbonVertex3D> vertices_;
  SceneTree* registered_ = nullptr;
};

// The per-tick pass over the tree's trails, in registration order; nothing
// in editor mode.
void update_trails(SceneTree& tree);
// A teleport of `node`: every trail that is, or follows an attachment at or
// below, that node stops continuing its band, so none streaks across the jump.
void break_trails_for(SceneTree& tree, Node3D& node);

}  // namespace game
