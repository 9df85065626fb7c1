#pragma once
// What the 3D renderer and the frame graph need of the volumetric fog and
// water modules: whether each runs this frame, the textures it owns and
// its steps. The renderer holds them by pointer; without a module a
// stand-in answers that its feature is off.
#include <cstdint>

#include "gpu/types.h"

namespace game {

// The fog module's volumes, all RGBA 16-bit float on one froxel grid.
enum class FogVolume3D : uint8_t {
  Density = 0,         // this frame's density
  DensityHistory = 1,  // last frame's density
  Filter0 = 2,
  Filter1 = 3,
  Fog = 4,  // the integrated fog the colour pass samples
};

class VolumetricFogModule3D {
 public:
  virtual ~VolumetricFogModule3D() = default;
  // Frame preparation at the scene size (0 x 0 releases the volumes);
  // whether the fog runs this frame.
  virtual bool begin(uint32_t width, uint32_t height) = 0;
  virtual gpu::Texture volume(FogVolume3D which) const = 0;
  // The froxel grid's width and height (its slice count is the module's).
  virtual uint32_t grid_width() const = 0;
  virtual uint32_t grid_height() const = 0;
  // The frame's steps, each false (outputs left as they were, logged by the
  // module) when it did not run.
  virtual bool density_pass(gpu::CommandBuffer* cb) = 0;
  // Half `index` (0, then 1) of the separable filter.
  virtual bool filter_pass(gpu::CommandBuffer* cb, int32_t index) = 0;
  virtual bool integrate_pass(gpu::CommandBuffer* cb) = 0;
};

class WaterModule3D {
 public:
  virtual ~WaterModule3D() = default;
  // Frame preparation at the scene size (0 x 0 releases the copy); whether
  // water surfaces draw this frame.
  virtual bool begin(uint32_t width, uint32_t height) = 0;
  // The opaque scene's copy the water refracts (RGBA 16-bit float, scene
  // size); null while it cannot be made.
  virtual gpu::Texture copy_texture() const = 0;
  virtual bool pass_copy(gpu::CommandBuffer* cb, gpu::Texture scene_color) = 0;
  // Draws the water surfaces into the scene target.
  virtual bool pass_water(gpu::CommandBuffer* cb, gpu::Texture scene_color) = 0;
};

}  // namespace game
