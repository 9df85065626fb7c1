#pragma once
// The weights of a blend space's points at a blend position, and the length
// of its one cycle at those weights. Computed when the position changes,
// never in the tick.
#include <vector>

#include "anim3d/animation_mixer_3d.h"

namespace game {

// One weight per point (zeros first): 1D between the two neighbours of the
// position, 2D barycentric in the containing Delaunay triangle or along the
// nearest edge outside the hull, discrete to the nearest point alone.
void compute_blend_weights(const BlendSpaceDecl& decl, float x, float y, std::vector<float>& weights);
// The weights at the track's position, then its cycle length.
void update_blend_space_weights(BlendSpaceTrack& track);

}  // namespace game
