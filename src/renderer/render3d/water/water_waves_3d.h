#pragma once
// The water surface's wave model and grid, shared by the WaterSurface3D node
// (its mesh resolution and bounds) and the renderer's water drawing (the
// vertex stage's wave block and the fragment uniforms): the settings record
// both read, the wave list they derive from it, its packed shader form, how
// far the waves move the surface and the chunk meshes of its grid.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec2.h"
#include "core/math/vec3d.h"
#include "core/mesh_vertex_3d.h"

namespace game {

struct Texture;

// One Gerstner wave; six floats in this order.
struct WaterWave {
  float direction[2] = {1.0f, 0.0f};  // x, z: the way the crests travel
  float wavelength = 8.0f;            // metres crest to crest
  float amplitude = 0.0f;             // metres, half the crest-to-trough height
  float steepness = 0.5f;             // 0 rounded .. 1 sharpest without loops
  float phase = 0.0f;                 // radians
};
static_assert(sizeof(WaterWave) == 24, "a wave is six floats");

// Everything that makes one water surface differ from another, as the scene
// wrote it (colours sRGB). The renderer reads it by reference.
struct WaterSurfaceSettings {
  Vec2 size{10.0f, 10.0f};  // x, z metres, centred on the node
  float vertex_spacing = 0.0f;  // 0 = automatic
  float wave_height = 0.0f;
  float wave_length = 8.0f;
  bool wave_direction_set = false;
  Vec2 wave_direction{1.0f, 0.0f};
  float choppiness = 0.5f;
  std::vector<WaterWave> waves;  // explicit waves replace the generated set
  float ripple_strength = 0.5f;
  float ripple_scale = 1.0f;
  std::string ripple_normal_texture;
  Vec2 flow{0.0f, 0.0f};
  Color scattering_color{0.04f, 0.16f, 0.18f, 1.0f};
  Color refraction_color{0.55f, 0.85f, 0.8f, 1.0f};
  float absorption_distance = 3.0f;
  float roughness = 0.03f;
  float refraction_strength = 1.0f;
  float shore_foam = 0.4f;
  float crest_foam = 0.3f;
  Color foam_color{0.92f, 0.95f, 0.95f, 1.0f};
};

// What a water draw points at: the settings, the ripple map and the
// surface's world placement, written by the node before every draw.
struct WaterSurfaceState {
  WaterSurfaceSettings settings;
  const Texture* ripple_texture = nullptr;  // not owned; null = procedural ripples
  Vec3d world_corner{};                     // local (-size.x / 2, 0, -size.z / 2)
  Vec3d world_edge_x{};                     // basis x (size.x, 0, 0)
  Vec3d world_edge_z{};                     // basis x (0, 0, size.z)
};

inline constexpr int kMaxWaterWaves = 8;
inline constexpr int kWaterChunkCells = 64;
inline constexpr int kWaterMaxCells = 1024;

// 272 bytes: count, three zeros, then per wave (dir x, dir z, k, omega) and
// (A, Q, phase, 0).
struct PackedWaterWaves {
  std::array<float, 68> f{};
};
static_assert(sizeof(PackedWaterWaves) == 272, "the wave block is 272 bytes");

struct WaterGridLayout {
  int32_t cells_x = 1;
  int32_t cells_z = 1;
  float cell_size_x = 1.0f;
  float cell_size_z = 1.0f;
  int32_t tiles_x = 1;
  int32_t tiles_z = 1;
};

struct WaterTileMesh {
  std::vector<MeshVertex3D> vertices;
  std::vector<uint32_t> indices;
};

// v / |v| when |v| > 1e-6, else the fallback.
Vec2 normalize_direction_or(Vec2 v, Vec2 fallback);
// The explicit waves (the first eight, directions normalised), or six waves
// generated from height, length, direction (`default_direction` when the
// settings give none) and choppiness, or none.
std::vector<WaterWave> build_water_waves(const WaterSurfaceSettings& settings, Vec2 default_direction);
PackedWaterWaves pack_water_waves(const std::vector<WaterWave>& waves);
// The largest horizontal and vertical movement of the wave sum.
Vec2 water_wave_extent(const std::vector<WaterWave>& waves);
WaterGridLayout water_grid_layout(Vec2 size, float vertex_spacing, const std::vector<WaterWave>& waves);
// The flat grid of chunk (cx, cz); empty outside the grid.
WaterTileMesh build_water_grid_chunk(Vec2 size, int32_t cells_x, int32_t cells_z, int32_t cx, int32_t cz);
// The surface shader id the water draws and their prepass pick pipelines by.
uint16_t water_fragment_shader();

}  // namespace game
