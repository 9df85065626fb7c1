/*
 * Resolves a global clip index to the source whose range holds it, and builds clip ids from that
 * source's name.
 */
#include "anim3d/clip_set_3d.h"

namespace game {

const ClipSetLibrary* ClipSet3D::source_of(int32_t clip) const {
  for (const ClipSetLibrary& s : libraries) {
    // The range is half-open, so a source with no clips never matches.
    if (s.first_clip <= clip && clip - s.first_clip < s.clip_count) return &s;
  }
  return nullptr;
}

std::string ClipSet3D::clip_id(int32_t clip) const {
  const ClipSetLibrary* s = source_of(clip);
  if (s == nullptr || !skin || clip < 0 || static_cast<size_t>(clip) >= skin->clips.size()) return {};
  return s->name + "." + skin->clips[static_cast<size_t>(clip)].identifier;
}

}  // namespace game
