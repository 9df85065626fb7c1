#pragma once
// The in-memory form of a particles document. One plain record that owns its
// tables and lists and is moved as a whole; the default record (max_particles
// 0) is what a refused document is replaced with, so such a node stays inert.
#include <cstdint>
#include <vector>

#include "core/math/vec3d.h"
#include <string>

#include "particles/particle_channels.h"
#include "particles/particle_checks.h"
#include "particles/particle_values.h"

namespace game {

// The number of 3D particles every Particles3D together may keep alive.
inline constexpr int32_t kParticles3DMaxAlive = 4000;

enum class ParticleDimension : int32_t { D2 = 0, D3 = 1 };

struct ParticleBurst {
  float time = 0.0f;         // seconds into a cycle of the first firing
  ParticleCurve count;       // particles per firing, drawn anew each time
  int32_t cycles = 1;        // firings per emission cycle
  float interval = 0.01f;    // seconds between firings
  float probability = 1.0f;  // chance that a firing spawns anything
};

// Order of the particles within one emitter; Absent draws in pool slot order.
enum class ParticleDrawOrder : int32_t { Absent = 0, OldestFirst = 1, YoungestFirst = 2, ViewDepth = 3 };
enum class ParticleBillboard : int32_t { Enabled = 0, YAxis = 1 };
enum class ParticleShading : int32_t { Unshaded = 0, Flat = 1 };
enum class ParticleTextureFilter : uint8_t { Nearest = 0, Linear = 1 };

enum class ParticleShapeKind : int32_t { Point = 0, Circle, Cone, Rect, Edge, Sphere, Hemisphere, Box };

struct ParticlesResource {
  ParticleDimension dimension = ParticleDimension::D2;

  // main
  float duration = 1.0f;
  bool looping = true;
  bool prewarm = false;
  bool has_start_delay = false;
  ParticleCurve start_delay;
  ParticleCurve start_lifetime;
  ParticleCurve start_speed;
  ParticleCurve start_size;
  bool has_start_size = false;
  ParticleCurve start_rotation_deg;
  ParticleGradient start_color;
  float gravity_2d[2] = {0.0f, 0.0f};
  Vec3d gravity_3d{};
  ParticleSpace space = ParticleSpace::Local;
  int32_t max_particles = 0;
  bool has_seed = false;
  uint32_t seed = 0;

  // emission
  ParticleCurve rate_over_time;
  bool has_rate_over_distance = false;
  ParticleCurve rate_over_distance;
  std::vector<ParticleBurst> bursts;

  // shape (no presence flag: the defaults describe a point)
  ParticleShapeKind shape_kind = ParticleShapeKind::Point;
  float shape_radius = 0.0f;
  float shape_radius_thickness = 1.0f;
  float shape_arc_deg = 360.0f;
  float shape_angle_deg = 30.0f;
  float shape_extents_2d[2] = {0.0f, 0.0f};
  Vec3d shape_extents_3d{};
  float shape_length = 0.0f;
  float shape_rotation_deg = 0.0f;

  // velocity_over_lifetime
  bool has_velocity = false;
  ParticleCurve velocity_linear[3];  // x, y and (3D) z
  ParticleSpace velocity_space = ParticleSpace::Local;
  ParticleCurve velocity_radial;
  ParticleCurve velocity_speed_modifier;  // constant 1 once the module is read

  // limit_velocity_over_lifetime
  bool has_drag = false;
  ParticleCurve limit_drag;
  bool has_speed_limit = false;
  ParticleCurve limit_speed;
  float limit_dampen = 0.0f;

  // color_over_lifetime
  bool has_color_over_lifetime = false;
  ParticleGradient color_over_lifetime;

  // size_over_lifetime
  bool has_size_over_lifetime = false;
  ParticleCurve size_over_lifetime;

  // rotation_over_lifetime
  bool has_rotation_over_lifetime = false;
  ParticleCurve angular_velocity_deg;

  // noise
  bool has_noise = false;
  ParticleCurve noise_strength;
  float noise_frequency = 0.0f;
  float noise_scroll_speed = 0.0f;
  int32_t noise_octaves = 1;
  float noise_octave_multiplier = 0.5f;
  float noise_octave_scale = 2.0f;

  // color_by_speed
  bool has_color_by_speed = false;
  ParticleGradient color_by_speed;
  float color_by_speed_range[2] = {0.0f, 1.0f};

  // size_by_speed
  bool has_size_by_speed = false;
  ParticleCurve size_by_speed;
  float size_by_speed_range[2] = {0.0f, 1.0f};

  // wind (3D only)
  bool has_wind = false;
  ParticleCurve wind_speed;

  // texture_sheet_animation
  bool has_sheet = false;
  int32_t sheet_tiles_x = 1;
  int32_t sheet_tiles_y = 1;
  ParticleCurve sheet_frame_over_time;
  ParticleCurve sheet_start_frame;
  int32_t sheet_cycles = 1;

  // trails (2D only)
  bool has_trails = false;
  float trail_lifetime = 0.3f;
  int32_t trail_sections = 8;
  ParticleCurve trail_width_over_trail;
  ParticleGradient trail_color_over_trail;

  // renderer
  std::string sprite;   // atlas sprite id
  std::string texture;  // texture path, project-relative
  BlendMode blend = BlendMode::Normal;
  ParticleDrawOrder draw_order = ParticleDrawOrder::Absent;
  ParticleBillboard billboard = ParticleBillboard::Enabled;
  ParticleShading shading = ParticleShading::Unshaded;
  bool disable_fog = false;
  ParticleTextureFilter texture_filter = ParticleTextureFilter::Nearest;
  bool has_material = false;
  std::string material_shader;
  float material_params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<MaterialChannel> material_channels;
  bool has_stretched = false;
  float length_scale = 2.0f;
  float speed_scale = 0.0f;

  // The sheet tile at life fraction t for start frame value s and random r,
  // always in [0, tiles); 0 for a sheet of one tile.
  int32_t sheet_frame(float t, float s, float r) const;
};

// Reads a whole particles document into out (reset to the default record
// first). Every problem is appended to diags and reading goes on; true only
// when nothing was appended, so a caller refuses any document that reports.
bool parse_particles_document(const nlohmann::json& doc, ParticlesResource& out, ParticleDiags& diags);

// Readers of the main and emission module objects; success is judged by the
// caller from the growth of findings. read_particle_main needs dimension set.
void read_particle_main(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_emission(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
// Readers of the shape module object; the 2D one forwards a 3D resource.
void read_particle_shape_2d(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_shape_3d(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
// Readers of the velocity, texture sheet and (2D) trails module objects.
void read_particle_velocity(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_texture_sheet(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_trails(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
// Readers of the small modules; each takes the module's object.
void read_particle_limit_velocity(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_color_over_lifetime(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_size_over_lifetime(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_rotation_over_lifetime(const nlohmann::json& module, ParticlesResource& out,
                                          ParticleDiags& findings);
void read_particle_noise(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_color_by_speed(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_size_by_speed(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_wind(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);

// Where a speed falls in a by-speed window, in [0, 1]; 0 for an empty window.
float speed_window_fraction(const float range[2], float speed);

// Reader of the renderer module object; needs dimension set.
void read_particle_renderer(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);

}  // namespace game
