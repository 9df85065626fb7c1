#pragma once
// The records the 3D effect nodes hand the renderer once a frame: the
// ProbeGI volume, the reflection probe, the fog volume and the decal with
// its decoded images. Plain values; the renderer copies them for the frame
// (a decal copy shares its images). Field order is the contract with the
// effect modules that read them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/math/vec2.h"  // Color
#include "core/math/vec3d.h"

namespace game {

// One ProbeGI box of irradiance probes.
struct ProbeGIRecord3D {
  Transform3D transform{};  // the node's global transform, scale kept
  Vec3d size{20.0, 20.0, 20.0};
  float spacing = 2.0f;  // metres between neighbouring probes
  int32_t bounces = 2;
  float bounce_indirect_energy = 1.0f;
  float energy = 1.0f;
  float bias = 0.3f;  // x 0.75 x spacing
};

// One reflection probe box.
struct ReflectionProbeRecord3D {
  Transform3D transform{};  // the node's global transform, basis orthonormalised
  Vec3d size{20.0, 20.0, 20.0};
  Vec3d origin_offset{};  // capture point from the box centre, in its space
  bool box_projection = false;
  float intensity = 1.0f;
  float blend_distance = 1.0f;
  float max_distance = 0.0f;  // 0 = automatic

  // The basis orthonormalised (x, then y, then z); the identity when it is
  // too degenerate to orient a box (|det| not above 0.5).
  Basis basis() const;
  // Where the capture stands: the centre plus the offset in the box's frame.
  Vec3d capture_position() const;
  // The capture's far plane: max_distance when set, else four times the
  // box's diagonal and at least 200 m.
  float capture_far() const;
};

// 0 ellipsoid, 1 cone, 2 cylinder, 3 box, 4 world.
using FogVolumeShape = uint8_t;
inline constexpr FogVolumeShape kFogVolumeEllipsoid = 0;
inline constexpr FogVolumeShape kFogVolumeCone = 1;
inline constexpr FogVolumeShape kFogVolumeCylinder = 2;
inline constexpr FogVolumeShape kFogVolumeBox = 3;
inline constexpr FogVolumeShape kFogVolumeWorld = 4;

// A fog volume's placement, extent, shape and fog material. The scene reader
// fills it with the transform left at identity; the submitted copy carries
// the node's global transform.
struct FogVolumeRecord3D {
  Transform3D transform{};
  Vec3d size{2.0, 2.0, 2.0};
  FogVolumeShape shape = kFogVolumeBox;
  float density = 1.0f;  // per metre; negative clears the environment's fog
  Color albedo{1.0f, 1.0f, 1.0f, 1.0f};    // sRGB
  Color emission{0.0f, 0.0f, 0.0f, 1.0f};  // sRGB, x density
  float height_falloff = 0.0f;
  float edge_fade = 0.1f;
};
using FogVolumeSettings = FogVolumeRecord3D;

// 0 albedo, 1 normal, 2 orm, 3 emission.
enum DecalTextureSlot : uint8_t {
  kDecalAlbedo = 0,
  kDecalNormal = 1,
  kDecalOrm = 2,
  kDecalEmission = 3,
};
inline constexpr int kDecalSlotCount = 4;
// The largest side of a decal image: every decal texture shares one atlas.
inline constexpr int32_t kDecalImageMaxSide = 4096;

// One decoded decal image; never changed after it was made, shared by every
// decal (and frame copy) that names its file and kind.
struct DecalImage3D {
  std::string path;  // normalised project-relative path
  bool data = false;  // true for a data image (normal, ORM), false for colour
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height RGBA8, rows in file order
};
using DecalImages3D = std::array<std::shared_ptr<const DecalImage3D>, kDecalSlotCount>;

// One decal of the frame; it holds its own shares of the images.
struct DecalRecord3D {
  Transform3D transform{};
  Vec3d size{2.0, 2.0, 2.0};  // box centred on the origin, projected along -Y
  DecalImages3D images{};
  float emission_energy = 1.0f;
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};  // sRGB
  float albedo_mix = 1.0f;
  float normal_fade = 0.0f;
  float upper_fade = 0.3f;
  float lower_fade = 0.3f;
  bool distance_fade_enabled = false;
  float distance_fade_begin = 40.0f;
  float distance_fade_length = 10.0f;
  float sorting_offset = 0.0f;
};

// The world box of the eight corners (+-size / 2 per axis) through `transform`.
AABB decal_world_aabb(const Transform3D& transform, const Vec3d& size);

}  // namespace game
