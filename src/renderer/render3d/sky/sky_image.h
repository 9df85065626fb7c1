#pragma once
// The sky as an equirect float image and what the lighting derives from it:
// its box-filtered mip chain and nine spherical-harmonic coefficients.
//
// Equirect convention of every sky image: texel (column k, row j) of a
// W x H image looks along longitude phi = (k + 0.5) 2 pi / W and colatitude
// theta = (j + 0.5) pi / H, direction (sin theta sin phi, cos theta,
// -sin theta cos phi). Row 0 is next to +Y, column u = 0 looks toward -Z and
// u = 0.25 toward +X.
#include <array>
#include <cstdint>
#include <vector>

namespace game {

// Row-major RGB float triples, row 0 first; texel (x, y) starts at 3 (y w + x).
struct RgbFloatImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> texels;

  bool empty() const { return width < 1 || height < 1; }
};

// sin / cos of the longitude of every column and of the colatitude of every
// row, at the texel centres.
struct EquirectTrigTables {
  std::vector<float> sin_phi, cos_phi, sin_theta, cos_theta;

  EquirectTrigTables() = default;
  EquirectTrigTables(int32_t width, int32_t height);
};

// Irradiance over pi in direction (x, y, z) is c0 + c1 y + c2 z + c3 x +
// c4 xy + c5 yz + c6 (3z^2 - 1) + c7 xz + c8 (x^2 - y^2): each coefficient
// already carries its basis constant and cosine-lobe factor.
struct SkySH9 {
  std::array<std::array<double, 3>, 9> c{};
};

// Level 0 is the image, each next level the plain box average down to 1 x 1;
// empty for an empty image.
std::vector<RgbFloatImage> build_panorama_mips(RgbFloatImage image);

// The first level at most 512 wide, else the last; null for no levels.
const RgbFloatImage* pick_sh_level(const std::vector<RgbFloatImage>& levels);

SkySH9 project_sh9(const RgbFloatImage& image);

// The atmosphere's horizon at `altitude` km over a planet of `bottom_radius`
// with its top at `top_radius`: (r, pi - beta, beta).
std::array<float, 3> sky_view_horizon(float altitude, float bottom_radius, float top_radius);

// The sun's unit heading (x, z) on the ground plane; (1, 0) when it is at the
// zenith or nadir.
std::array<float, 2> sun_azimuth(double x, double y, double z);

}  // namespace game
