#pragma once
// The clips one or more animation players share: the target's skeleton with
// the clips of every source file in one list. Read-only once built.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/skin_data_3d.h"

namespace game {

struct AnimLibrary3D;

// One file that gave clips: the target's own file first, then the libraries.
struct ClipSource3D {
  std::string asset_id;  // the "<asset>" part of clip ids
  std::string path;      // project-relative
  int32_t state = 0;     // 0 usable, 3 unusable
  int32_t first_clip = 0;
  int32_t clip_count = 0;
  std::shared_ptr<const AnimLibrary3D> library;
  std::string reason;  // why an unusable source cannot be used
};

struct ClipSetIssue3D {
  std::string code;
  std::string detail;
  std::string fix;
};

struct ClipSet3D {
  std::shared_ptr<const SkinData3D> skin;
  std::vector<ClipSource3D> sources;
  std::vector<ClipSetIssue3D> issues;  // logged by every player that uses the set

  // The source a global clip index belongs to, null when none holds it.
  const ClipSource3D* source_of(int32_t clip) const;
  // "<asset>.<clip>", empty for an index no source holds.
  std::string clip_id(int32_t clip) const;
};

}  // namespace game
