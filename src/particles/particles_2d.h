#pragma once
// A 2D particle emitter node: the loader fills its resource, texture binding,
// material and sub-emitter link; ready sizes the pool once and every process
// step ages, moves, spawns and ends particles. Drawing reads `pool` (alive
// slots, their size and colour through evaluate_size_color).
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "renderer/render_types.h"
#include "scene/nodes2d/node2d.h"
#include "particles/particle_core.h"
#include "particles/particle_rng.h"
#include "particles/particle_state.h"
#include "particles/particles_resource.h"

namespace game {

struct Texture;
struct Material;

// PCG reference initial state: a node that never restarts still draws a
// well-mixed sequence.
inline constexpr uint64_t kParticlesPcgInitialState = ParticleRng::kInitialState;

class Particles2D : public Node2D {
 public:
  explicit Particles2D(std::string name = {});

  void ready() override;
  void process(float dt) override;
  // Ribbons first, then one textured quad per live particle, all through the
  // renderer's batching. Nothing without a texture that has a GPU handle.
  void draw_2d(Renderer& renderer) override;

  // Kills every particle, resets emission, turns emitting on, reseeds, re-arms.
  void restart();
  // Kills every particle; emission goes on.
  void clear();
  // Spawns up to n particles now, at age 0, whatever the emitting flag.
  void burst(int32_t n);
  // A sibling's particle died at `point` (global): fire the time-0 bursts there.
  void emit_death_bursts(Vec2 point);

  // One step of a particle's motion over dt (age already advanced).
  void integrate_particle(ParticleState2D& p, float dt);
  // The size and colour a particle shows now; default_size stands in for a
  // particle without a start size.
  ParticleSizeColor evaluate_size_color(const ParticleState2D& p, float default_size) const;

  bool active() const { return run_.active; }
  const ParticleEmissionState& emission() const { return run_.emission; }
  const std::vector<ParticleState2D>& pool() const { return pool_; }
  // The trail history of a pool slot, oldest point first; empty without a
  // trails module.
  const std::vector<TrailPoint2D>& trail(size_t slot) const;
  // The alive slots in drawing order (pool order, or sorted by age when the
  // resource asks), into the node's reused list.
  const std::vector<int32_t>& build_draw_order();
  // Where the particle in `slot` was at age `time`, from its trail history.
  Vec2 sample_trail_position(size_t slot, float time) const;

  ParticlesResource resource;
  // Texture binding copied from the loader (atlas page or renderer texture).
  const Texture* texture = nullptr;
  Rect2 region{};
  bool rotated = false;
  Vec2 trim_offset{};
  Vec2 source_size{};
  const Material* material = nullptr;  // borrowed from the loader
  bool emitting = true;
  bool above_ui = false;
  std::string sub_emitter_death;  // sibling name, empty when none
  bool is_sub_emitter = false;    // another Particles2D names this one

  int32_t alive_count = 0;
  ParticleRng rng;

 private:
  void kill_all();
  void cache_transform();
  void emit_count(int32_t n, float offset, const Vec2* position);
  void emit(float offset, const Vec2* position);
  void age_particles(float dt);
  void advance_particle(ParticleState2D& p, float dt);
  void record_trail_point(ParticleState2D& p);
  void fire_death_sub_emitter(const ParticleState2D& p);

  // What draw_2d works out once per frame from the texture and region.
  struct DrawSetup {
    Rect2 uv{};              // the first sheet cell (or the whole region)
    Rect2 quad{};            // local quad rectangle
    float reference_size = 0.0f;
    bool sheet = false;
  };
  // The sprite of one live particle, appended to sprite_draws_.
  void draw_particle(const ParticleState2D& p, const DrawSetup& setup, const Transform2D& node_transform,
                     bool local);
  void draw_trails(Renderer& renderer, const DrawSetup& setup, const Transform2D& mesh_transform);
  void build_ribbon(size_t slot, const DrawSetup& setup, Renderer& renderer, const Transform2D& mesh_transform);
  void flush_trail_batch(Renderer& renderer, const Transform2D& mesh_transform);

  std::vector<ParticleState2D> pool_;
  std::vector<std::vector<TrailPoint2D>> trails_;  // per slot, capacity kept across reuse
  ParticleRun<Vec2> run_;
  Transform2D cached_transform_{};
  Transform2D cached_inverse_{};  // identity for a singular transform

  // Per-frame drawing lists, kept across frames so drawing does not allocate.
  std::vector<int32_t> draw_order_;
  std::vector<SpriteDraw2D> sprite_draws_;
  std::vector<MeshVertex2D> ribbon_vertices_;
  std::vector<uint16_t> ribbon_indices_;
  struct TrailSample {
    Vec2 position;
    float time = 0.0f;
    float fraction = 0.0f;
  };
  std::vector<TrailSample> trail_samples_;
};

}  // namespace game
