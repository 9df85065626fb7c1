#include "anim3d/clip_set_3d.h"

namespace game {

const ClipSource3D* ClipSet3D::source_of(int32_t clip) const {
  for (const ClipSource3D& s : sources) {
    if (s.first_clip <= clip && clip - s.first_clip < s.clip_count) return &s;
  }
  return nullptr;
}

std::string ClipSet3D::clip_id(int32_t clip) const {
  const ClipSource3D* s = source_of(clip);
  if (s == nullptr || !skin || clip < 0 || static_cast<size_t>(clip) >= skin->clips.size()) return {};
  return s->asset_id + "." + skin->clips[static_cast<size_t>(clip)].identifier;
}

}  // namespace game
