#include "anim3d/animation_mixer_3d.h"

#include <algorithm>

namespace game {
namespace {

// At one time: window ends, then starts, then markers, so a window that ends
// where the next starts is left first and a marker on an edge fires last.
int timeline_rank(uint8_t kind) {
  switch (kind) {
    case kTimelineWindowEnd: return 0;
    case kTimelineWindowStart: return 1;
    default: return 2;
  }
}

}  // namespace

const char* animation_event_kind_name(AnimationEventKind kind) {
  switch (kind) {
    case AnimationEventKind::Stopped: return "stopped";
    case AnimationEventKind::Ended: return "ended";
    case AnimationEventKind::DidLoop: return "did_loop";
    case AnimationEventKind::Marker: return "marker";
    case AnimationEventKind::WindowEntered: return "window_entered";
    case AnimationEventKind::WindowExited: return "window_exited";
  }
  return "stopped";
}

void AnimationMixer3D::set_clips(const SkinData3D* skin, std::vector<ClipSettings3D>& settings) {
  skin_ = skin;
  const size_t n = skin != nullptr ? skin->clips.size() : 0;
  settings.resize(n);
  settings_ = std::move(settings);
  settings.clear();
  tracks_.assign(n, ClipTrack3D{});
  timelines_.assign(n, {});
  for (size_t i = 0; i < n; ++i) {
    const ClipSettings3D& s = settings_[i];
    ClipTrack3D& t = tracks_[i];
    t.clip = static_cast<int32_t>(i);
    t.loop = s.loop;
    t.layer = s.priority;
    t.window_flags.assign(s.windows.size(), false);
    std::vector<ClipTimelinePoint3D>& line = timelines_[i];
    line.reserve(s.markers.size() + 2 * s.windows.size());
    for (size_t m = 0; m < s.markers.size(); ++m) {
      line.push_back({static_cast<double>(s.markers[m].time), kTimelineMarker, static_cast<int32_t>(m)});
    }
    for (size_t w = 0; w < s.windows.size(); ++w) {
      line.push_back({static_cast<double>(s.windows[w].from), kTimelineWindowStart, static_cast<int32_t>(w)});
      line.push_back({static_cast<double>(s.windows[w].to), kTimelineWindowEnd, static_cast<int32_t>(w)});
    }
    std::stable_sort(line.begin(), line.end(), [](const ClipTimelinePoint3D& a, const ClipTimelinePoint3D& b) {
      if (a.time != b.time) return a.time < b.time;
      return timeline_rank(a.kind) < timeline_rank(b.kind);
    });
  }
  pending_events_.clear();
  bone_masks_.clear();
  blend_spaces_.clear();
}

void AnimationMixer3D::set_bone_masks(std::vector<BoneMask3D> masks) {
  bone_masks_ = std::move(masks);
  for (size_t i = 0; i < tracks_.size(); ++i) tracks_[i].mask = find_bone_mask(settings_[i].mask);
}

void AnimationMixer3D::set_root_motion(int32_t bone, uint8_t axes) {
  root_motion_bone_ = bone;
  root_motion_axes_ = axes;
}

void AnimationMixer3D::set_root_motion_frame(const Vec3d& up, const Basis& basis) {
  root_motion_up_ = up;
  root_motion_basis_ = basis;
}

float AnimationMixer3D::clip_length(int32_t clip) const {
  if (skin_ == nullptr || clip < 0 || static_cast<size_t>(clip) >= skin_->clips.size()) return 0.0f;
  return skin_->clips[static_cast<size_t>(clip)].duration;
}

int32_t AnimationMixer3D::find_window(int32_t clip, const std::string& name) const {
  const std::vector<ClipWindow3D>& windows = settings_[static_cast<size_t>(clip)].windows;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool AnimationMixer3D::is_in_window(int32_t clip, int32_t window) const {
  const ClipTrack3D& t = tracks_[static_cast<size_t>(clip)];
  return t.playing && window >= 0 && static_cast<size_t>(window) < t.window_flags.size() &&
         t.window_flags[static_cast<size_t>(window)];
}

int32_t AnimationMixer3D::find_bone_mask(const std::string& name) const {
  if (name.empty()) return -1;
  for (size_t i = 0; i < bone_masks_.size(); ++i) {
    if (bone_masks_[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool AnimationMixer3D::has_weight() const {
  return std::any_of(tracks_.begin(), tracks_.end(), [](const ClipTrack3D& t) { return t.weight > 0.0f; }) ||
         std::any_of(blend_spaces_.begin(), blend_spaces_.end(),
                     [](const BlendSpaceTrack& b) { return b.state.weight > 0.0f; });
}

}  // namespace game
