#pragma once
// Small skins built in code for the mixer tests.
#include <memory>
#include <string>
#include <vector>

#include "anim3d/animation_mixer_3d.h"
#include "assets/skin_data_3d.h"

namespace game::testing_anim {

inline SkinTrack3D track(int bone, uint8_t path, std::vector<float> times, std::vector<float> values) {
  SkinTrack3D t;
  t.bone = bone;
  t.path = path;
  t.times = std::move(times);
  t.values = std::move(values);
  return t;
}

inline SkinClip3D clip(const std::string& name, float duration, std::vector<SkinTrack3D> tracks = {}) {
  SkinClip3D c;
  c.name = name;
  c.identifier = name;
  c.duration = duration;
  c.tracks = std::move(tracks);
  return c;
}

// One bone, one clip per length, no channels: enough for playback and events.
inline std::shared_ptr<SkinData3D> timing_skin(std::vector<float> lengths) {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"root", -1, {}});
  for (size_t i = 0; i < lengths.size(); ++i) skin->clips.push_back(clip("c" + std::to_string(i), lengths[i]));
  return skin;
}

inline ClipMarker3D marker(float time, const std::string& name, const std::string& param = {}) {
  return ClipMarker3D{time, name, param};
}

inline ClipWindow3D window(const std::string& name, float from, float to) { return ClipWindow3D{name, from, to}; }

}  // namespace game::testing_anim
