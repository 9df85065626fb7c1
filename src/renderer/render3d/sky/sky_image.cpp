/*
 * Reduces an equirect float panorama to a mip chain and nine lighting coefficients, and supplies
 * two small geometry helpers for the atmosphere. build_panorama_mips makes the chain,
 * pick_sh_level finds a level small enough to integrate cheaply, and project_sh9 sums an image
 * over the sphere using sines and cosines tabulated per row and column. Empty input carries
 * through without an error: an empty image gives no levels, no levels give a null pick, and
 * projecting an empty image gives zero coefficients.
 */
#include "renderer/render3d/sky/sky_image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

// Counted on the destination level: 512 x 256 is shared out between threads, 256 x 128 runs
// inline.
constexpr int64_t kParallelMipTexels = 64 * 1024;

}  // namespace

EquirectTrigTables::EquirectTrigTables(int32_t width, int32_t height) {
  // A negative size becomes 0, which leaves that table empty and skips its loop, so nothing
  // divides by zero.
  const size_t w = static_cast<size_t>(std::max(width, 0));
  const size_t h = static_cast<size_t>(std::max(height, 0));
  sin_phi.resize(w);
  cos_phi.resize(w);
  sin_theta.resize(h);
  cos_theta.resize(h);
  for (size_t k = 0; k < w; ++k) {
    const double phi = (static_cast<double>(k) + 0.5) * 2.0 * std::numbers::pi / static_cast<double>(w);
    sin_phi[k] = static_cast<float>(std::sin(phi));
    cos_phi[k] = static_cast<float>(std::cos(phi));
  }
  for (size_t j = 0; j < h; ++j) {
    const double theta = (static_cast<double>(j) + 0.5) * std::numbers::pi / static_cast<double>(h);
    sin_theta[j] = static_cast<float>(std::sin(theta));
    cos_theta[j] = static_cast<float>(std::cos(theta));
  }
}

std::vector<RgbFloatImage> build_panorama_mips(RgbFloatImage image) {
  std::vector<RgbFloatImage> levels;
  if (image.empty()) return levels;
  levels.push_back(std::move(image));
  while (levels.back().width > 1 || levels.back().height > 1) {
    // This reference points into the vector, and the push_back at the end of the pass may move its
    // elements; it must not be used after that.
    const RgbFloatImage& src = levels.back();
    RgbFloatImage dst;
    dst.width = std::max(1, src.width / 2);
    dst.height = std::max(1, src.height / 2);
    dst.texels.resize(static_cast<size_t>(dst.width) * static_cast<size_t>(dst.height) * 3u);
    const int64_t sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
    const auto row_body = [&](int32_t row) {
      const int64_t i = row;
      // Integer box edges give each source texel to exactly one box even for odd sizes: 5 columns
      // into 2 become 0-1 and 2-4. The source is never smaller than the destination, so no box is
      // empty and the divisor below is at least 1.
      const int64_t y0 = i * sh / dh, y1 = (i + 1) * sh / dh;
      for (int64_t j = 0; j < dw; ++j) {
        const int64_t x0 = j * sw / dw, x1 = (j + 1) * sw / dw;
        double sum[3] = {0.0, 0.0, 0.0};
        for (int64_t y = y0; y < y1; ++y) {
          const float* row = &src.texels[static_cast<size_t>((y * sw + x0) * 3)];
          for (int64_t x = 0; x < x1 - x0; ++x) {
            sum[0] += row[x * 3];
            sum[1] += row[x * 3 + 1];
            sum[2] += row[x * 3 + 2];
          }
        }
        const double n = static_cast<double>((y1 - y0) * (x1 - x0));
        float* out = &dst.texels[static_cast<size_t>((i * dw + j) * 3)];
        for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(sum[c] / n);
      }
    };
    // Threads are started per call: the small levels cost less than that.
    if (static_cast<int64_t>(dst.width) * dst.height >= kParallelMipTexels) {
      parallel_for(dst.height, row_body);
    } else {
      for (int32_t row = 0; row < dst.height; ++row) row_body(row);
    }
    levels.push_back(std::move(dst));
  }
  return levels;
}

// The pointer refers into the caller's vector and lasts only as long as its elements stay put. A
// 2048-wide chain yields index 2.
const RgbFloatImage* pick_sh_level(const std::vector<RgbFloatImage>& levels) {
  for (const RgbFloatImage& level : levels) {
    if (level.width <= 512) return &level;
  }
  return levels.empty() ? nullptr : &levels.back();
}

SkySH9 project_sh9(const RgbFloatImage& image) {
  SkySH9 out;
  if (image.empty()) return out;
  const EquirectTrigTables trig(image.width, image.height);
  const double w = image.width, h = image.height;
  const double texel = (std::numbers::pi / h) * (2.0 * std::numbers::pi / w);
  // Each row sums into its own slot and the rows are added in order, so the
  // result does not depend on how the rows were shared out.
  struct RowSum {
    double acc[9][3] = {};
    double weight = 0.0;
  };
  std::vector<RowSum> rows(static_cast<size_t>(image.height));
  parallel_for(image.height, [&](int32_t i) {
    RowSum& r = rows[static_cast<size_t>(i)];
    const double st = trig.sin_theta[static_cast<size_t>(i)], ct = trig.cos_theta[static_cast<size_t>(i)];
    // The sine shrinks the texel's angular cell to its true solid angle, so the crowded rows near
    // the poles do not dominate.
    const double k = st * texel;
    for (int32_t c = 0; c < image.width; ++c) {
      const double x = st * trig.sin_phi[static_cast<size_t>(c)];
      const double y = ct;
      const double z = -st * trig.cos_phi[static_cast<size_t>(c)];
      // This order (1, y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2) must match kLobe and the readers
      // of SkySH9.
      const double basis[9] = {0.282095f,
                               0.488603f * y,
                               0.488603f * z,
                               0.488603f * x,
                               1.092548f * x * y,
                               1.092548f * y * z,
                               0.315392f * (3.0 * z * z - 1.0),
                               1.092548f * x * z,
                               0.546274f * (x * x - y * y)};
      const float* l = &image.texels[(static_cast<size_t>(i) * static_cast<size_t>(image.width) +
                                      static_cast<size_t>(c)) * 3u];
      for (int b = 0; b < 9; ++b) {
        const double kb = k * basis[b];
        r.acc[b][0] += l[0] * kb;
        r.acc[b][1] += l[1] * kb;
        r.acc[b][2] += l[2] * kb;
      }
      r.weight += k;
    }
  });
  double acc[9][3] = {};
  double weight_sum = 0.0;
  for (const RowSum& r : rows) {
    for (int b = 0; b < 9; ++b) {
      for (int ch = 0; ch < 3; ++ch) acc[b][ch] += r.acc[b][ch];
    }
    weight_sum += r.weight;
  }
  if (!(weight_sum > 0.0)) return out;
  // The summed weights only approximate the full sphere, so this rescales them to 4 pi: a two-row
  // image sums to about 13.96 and gets a factor of 0.90.
  const double norm = 4.0 * std::numbers::pi / weight_sum;
  // Each entry is the basis constant times 1, 2/3 or 1/4 for bands 0, 1 and 2. A uniform sky of 1
  // then gives c0 = 0.282095 * 4 pi * 0.282095 = 1.
  static constexpr float kLobe[9] = {0.282095f, 0.325735f, 0.325735f, 0.325735f, 0.273137f,
                                     0.273137f, 0.078848f, 0.273137f, 0.136569f};
  for (int b = 0; b < 9; ++b) {
    for (int ch = 0; ch < 3; ++ch) {
      out.c[static_cast<size_t>(b)][static_cast<size_t>(ch)] =
          static_cast<double>(static_cast<float>(acc[b][ch] * norm * kLobe[b]));
    }
  }
  return out;
}

std::array<float, 3> sky_view_horizon(float altitude, float bottom_radius, float top_radius) {
  const double r0 = bottom_radius, rt = top_radius;
  // Keeps the viewer 0.002 off the ground and the top; the inner max keeps the clamp's bounds in
  // order when the shell is thinner than that.
  const double h = std::clamp(static_cast<double>(altitude), 0.002, std::max(0.002, rt - r0 - 0.002));
  const double r = r0 + h;
  // Beta is the angle between straight down and the tangent to the ground. With r0 = 6360 and h =
  // 1 the cosine is 112.8 / 6361, so beta is about 1.553 and the horizon lies 1.589 from the
  // zenith.
  const double beta = std::acos(std::clamp(std::sqrt(std::max(0.0, r * r - r0 * r0)) / r, -1.0, 1.0));
  return {static_cast<float>(r), static_cast<float>(std::numbers::pi - beta), static_cast<float>(beta)};
}

std::array<float, 2> sun_azimuth(double x, double /*y*/, double z) {
  const double len = std::sqrt(x * x + z * z);
  // A nearly vertical sun has no usable heading, and dividing by such a length would magnify
  // noise.
  if (len < 1e-6) return {1.0f, 0.0f};
  return {static_cast<float>(x / len), static_cast<float>(z / len)};
}

}  // namespace game
