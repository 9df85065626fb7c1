// The bytes of the prepass's per-draw block for the kinds of draw it sees.
#include "renderer/render3d/effects/prepass_draw_uniforms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace game {
namespace {

std::array<float, 24> words(const PrepassDrawUniforms& u) {
  std::array<float, 24> w{};
  std::memcpy(w.data(), &u, sizeof u);
  return w;
}

TEST(PrepassDrawUniforms, EachKindOfDrawGivesItsBytes) {
  // A camera with a scaled, slightly skewed basis: the block carries its
  // orthonormal axes.
  const Transform3D camera{Basis({2.0, 0.0, 0.0}, {0.0, 3.0, 0.0}, {0.0, 0.0, 0.5}), {4.0, 5.0, 6.0}};
  const std::array<float, 12> axes = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  PrepassDrawInputs pbr;
  pbr.albedo_alpha = 0.8f;
  pbr.alpha_tested = true;
  pbr.alpha_cutoff = 0.4f;
  pbr.vertex_coloured = true;
  pbr.normal_map_scale = 1.5f;
  pbr.pbr_material = true;
  pbr.roughness = 0.35f;
  pbr.wetness = 0.6f;
  pbr.metallic_roughness_texture = true;
  pbr.thin_occluder = true;

  // A draw without a PBR material ignores its roughness, wetness and
  // metallic-roughness texture.
  PrepassDrawInputs plain;
  plain.roughness = 0.2f;
  plain.wetness = 0.9f;
  plain.metallic_roughness_texture = true;

  PrepassDrawInputs fading;
  fading.pbr_material = true;
  fading.roughness = 0.5f;
  fading.fade[0] = 0.25f;
  fading.fade[1] = 0.75f;

  struct Case {
    const char* what;
    PrepassDrawInputs in;
    std::array<float, 12> tail;  // bytes 48 to 95
  };
  const Case cases[] = {
      {"pbr with a metallic-roughness texture", pbr, {0.8f, 1, 0.4f, 1, 1.5f, 0.35f, 0.6f, 1, 0, 0, 1, 0}},
      {"plain", plain, {1, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"fading", fading, {1, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.25f, 0.75f, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::array<float, 24> w = words(make_prepass_draw_uniforms(camera, c.in));
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(w[i], axes[i]) << c.what << ": byte " << 4 * i;
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(w[12 + i], c.tail[i]) << c.what << ": byte " << 48 + 4 * i;
  }
}

TEST(PrepassDrawUniforms, TheCameraAxesAreMadeOrthonormalInOrder) {
  // y leans toward x: Gram-Schmidt keeps x and takes x's part out of y.
  const Transform3D camera{Basis({0.0, 0.0, 2.0}, {1.0, 1.0, 1.0}, {-1.0, 0.0, 0.0}), {}};
  const std::array<float, 24> w = words(make_prepass_draw_uniforms(camera, {}));
  const float h = static_cast<float>(1.0 / std::sqrt(2.0));
  const std::array<float, 12> expected = {0, 0, 1, 0, h, h, 0, 0, -h, h, 0, 0};
  for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(w[i], expected[i], 1e-6f) << "byte " << 4 * i;
}

}  // namespace
}  // namespace game
