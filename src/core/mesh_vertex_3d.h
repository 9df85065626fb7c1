#pragma once
// The vertex streams of 3D meshes as the GPU reads them. Plain data shared by
// the glTF decoder (assets), the mesh nodes and the 3D renderer, so it sits
// at the bottom of the layer order.
#include <cstddef>
#include <cstdint>

namespace game {

// The static stream: 36 bytes a vertex (locations 0 to 3 of the mesh
// pipelines). The colour is four normalised bytes, 255 each when the mesh
// has no vertex colours.
struct MeshVertex3D {
  float position[3] = {0.0f, 0.0f, 0.0f};  // object space, metres
  float normal[3] = {0.0f, 0.0f, 1.0f};
  float uv[2] = {0.0f, 0.0f};
  uint8_t color[4] = {255, 255, 255, 255};
};
static_assert(sizeof(MeshVertex3D) == 36, "the vertex stream is 36 bytes a vertex");
static_assert(offsetof(MeshVertex3D, normal) == 12 && offsetof(MeshVertex3D, uv) == 24 &&
                  offsetof(MeshVertex3D, color) == 32,
              "vertex attribute offsets are part of the GPU format");

// The skin stream of a skinned mesh: 20 bytes a vertex, bound at buffer slot
// 1 (joint palette indices at location 4, weights at location 5).
struct SkinInfluence3D {
  uint8_t joints[4] = {0, 0, 0, 0};
  float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(SkinInfluence3D) == 20, "the skin stream is 20 bytes a vertex");
static_assert(offsetof(SkinInfluence3D, weights) == 4, "weights follow the four joint bytes");

}  // namespace game
