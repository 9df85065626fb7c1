#pragma once
// The clips one or more animation players share: the target's skeleton with
// the clips of every source file in one list. Read-only once built.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/skin_data_3d.h"

namespace game {

// Where a source's clips came from.
enum ClipSourceKind : int32_t {
  kClipSourceOwn = 0,           // the target's own file
  kClipSourceSameSkeleton = 1,  // a library cut from the target's skeleton, renumbered
  kClipSourceRetargeted = 2,    // a library of another skeleton, through both bone maps
  kClipSourceUnusable = 3,      // listed, contributes no clips; `message` says why
};

// One file that gave clips: the target's own file first, then the libraries.
struct ClipSetLibrary {
  std::string name;  // the "<asset>" part of clip ids
  std::string path;  // project-relative
  int32_t kind = kClipSourceOwn;
  int32_t first_clip = 0;
  int32_t clip_count = 0;
  // Retargeting counters; 0 unless retargeted.
  int32_t mapped_bones = 0;
  int32_t dropped_tracks = 0;
  int32_t folded_tracks = 0;
  // "<asset>:<profile bone>" of each bone the silhouette fix turned,
  // the library's first, then the target's.
  std::vector<std::string> silhouette_fixed;
  std::string message;  // why an unusable source cannot be used
};

struct ClipSetDiag {
  std::string code;
  std::string message;
  std::string fix;
};

struct ClipSet3D {
  std::shared_ptr<const SkinData3D> skin;
  std::vector<ClipSetLibrary> libraries;
  std::vector<ClipSetDiag> diagnostics;  // logged by every player that uses the set

  // The source a global clip index belongs to, null when none holds it.
  const ClipSetLibrary* source_of(int32_t clip) const;
  // "<asset>.<clip>", empty for an index no source holds.
  std::string clip_id(int32_t clip) const;
};

}  // namespace game
