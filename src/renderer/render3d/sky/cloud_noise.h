#pragma once
// The procedural cloud layer's coverage: 2D gradient noise that tiles every
// 64 lattice cells, a process-wide 512 x 512 table of it (the finer octaves
// and the sky shader's noise texture), and the fractal sum with its fade by
// sample footprint. Pure functions; the table is built once, thread-safely.
#include <cstdint>
#include <vector>

namespace game {

inline constexpr int32_t kCloudNoiseTableSize = 512;  // texels per side: 64 cells of 8 texels
inline constexpr int32_t kCloudNoisePeriod = 64;      // lattice cells

// Roughly in [-1, 1]; 0 at every lattice point; period 64 in x and y.
float gradient_noise(float x, float y);

// Fills the 512 x 512 table (row-major, row = y texel) through parallel_for.
std::vector<float> build_cloud_noise_table();
// The process's table, built on the first call; later calls only read it.
const std::vector<float>& cloud_noise_table();
// Bilinear lookup of the table at noise position (x, y), repeating.
float cloud_noise_table_lookup(float x, float y);

// 1 / sqrt(sum of (0.5 gain^k)^2) over clamp(octaves, 1, 10) octaves; 0 when
// the sum is 0.
float fbm_normalisation(int32_t octaves, float gain);

// The fractal sum in [0, 1]; `footprint` is the sample's width in noise
// cells (octaves finer than it fade out). `table_only` reads the table for
// every octave instead of the exact noise for the two coarsest.
float cloud_fbm(float x, float y, int32_t octaves, float gain, float footprint, bool table_only);

}  // namespace game
