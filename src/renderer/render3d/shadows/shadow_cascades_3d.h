#pragma once
// The sun's shadow cascades: the shadowed depth range of the camera, its
// split distances, and one orthographic light view per slice, fitted to
// the slice's bounding sphere and snapped to whole texels so that the
// shadow does not shimmer while the camera moves.
#include <array>
#include <cstdint>

#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/rendering_config.h"

namespace game {

// Near and far of the camera's projection; a perspective camera stops at
// "rendering.shadow.max_distance" when that is above 0.
void shadow_depth_range(const RenderView3D& camera, const Render3DSettings& settings, double& near_distance,
                        double& far_distance);

// count + 1 distances from near to far (count 2 or 4), linear in the splits.
void compute_cascade_splits(double near_distance, double far_distance, int32_t count,
                            const std::array<float, 3>& splits, double* out);

// The eight world corners of the camera's view between d0 and d1, near ones first.
void view_slice_corners(const RenderView3D& camera, double d0, double d1, std::array<Vec3d, 8>& out);

// Depth bias factor of a blur: 1 + 0.5 b up to 1, b + 0.5 above.
float shadow_filter_scale(float blur);
// Depth taps of a blur clamped to [0, 4]: 1, 9, 25 or 16.
int32_t shadow_filter_taps(float blur);

// The atlas matrix of a rectangle in a square map of `size` texels: clip
// x, y in [-1, 1] into the rectangle, y pointing down.
Mat4d shadow_rect_matrix(const ShadowRect3D& rect, int32_t size);

// One cascade over [near, far] of the camera view; not valid for a
// degenerate light basis or an empty slice.
RenderView3D fit_shadow_cascade(const RenderView3D& camera, const Transform3D& light,
                                const Render3DSettings& settings, float blur, double near_distance,
                                double far_distance, double shadow_distance, const ShadowRect3D& rect);
RenderView3D fit_single_cascade(const RenderView3D& camera, const Transform3D& light,
                                const Render3DSettings& settings, float blur);

// The rectangle of cascade `index` of a mode in a map of `size` texels.
ShadowRect3D cascade_rect(uint8_t mode, int32_t index, int32_t size);

// The frame's cascades; returns how many are valid (0, 1, 2 or 4). In a
// split mode one failed fit drops them all.
int32_t build_directional_cascades(const RenderView3D& camera, const DirectionalLightRecord3D& light,
                                   const Render3DSettings& settings, std::array<RenderView3D, 4>& out);

}  // namespace game
