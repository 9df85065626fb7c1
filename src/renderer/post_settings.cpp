// Resolving the post settings stack.
#include "renderer/post_settings.h"

namespace game {

// A field is replaced only when its optional holds a value, so an explicit false or zero still
// overrides. Settings with no optional here, such as the bloom soft knee, pass through unchanged.
void PostOverrides::apply_to(PostSettings& s) const {
  if (exposure) s.exposure = *exposure;
  if (tonemap_op) s.tonemap.op = *tonemap_op;
  if (tonemap_knee) s.tonemap.knee = *tonemap_knee;
  if (tonemap_white) s.tonemap.white = *tonemap_white;
  if (bloom_on) s.bloom.on = *bloom_on;
  if (bloom_intensity) s.bloom.intensity = *bloom_intensity;
  if (bloom_threshold) s.bloom.threshold = *bloom_threshold;
  if (bloom_radius) s.bloom.radius = *bloom_radius;
}

PostSettings PostSettingsStack::resolve() const {
  PostSettings s = base_;
  scene_.apply_to(s);
  config_.apply_to(s);
  return s;
}

}  // namespace game
