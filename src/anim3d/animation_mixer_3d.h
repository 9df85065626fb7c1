#pragma once
// The clip mixer of one animation player: one playback track per clip of
// its clip set, the per-clip settings and timelines, bone masks and root
// motion. Scripts play and stop tracks between ticks; each fixed tick the
// player advances the mixer (events), then samples the pose and the root
// motion. It owns no node and does no I/O.
#include <cstdint>
#include <string>
#include <vector>

#include "anim3d/blend_space_decl.h"
#include "assets/skin_data_3d.h"
#include "core/math/basis.h"
#include "core/math/quat.h"
#include "core/math/vec3d.h"

namespace game {

struct ClipMarker3D {
  float time = 0.0f;  // seconds, >= 0
  std::string name;
  std::string param;
};

struct ClipWindow3D {
  std::string name;  // unique within the clip
  float from = 0.0f;
  float to = 0.0f;  // > from
};

struct ClipSettings3D {
  bool loop = true;
  // A one-shot clip holds its last pose at its end instead of fading out.
  bool clamp_when_finished = false;
  std::vector<ClipMarker3D> markers;
  std::vector<ClipWindow3D> windows;  // sorted by from
  bool root_motion = true;
  uint8_t priority = 0;  // layer, 0 "Core" to 6
  std::string mask;      // bone mask name; empty = every bone
};

enum : uint8_t { kTimelineMarker = 0, kTimelineWindowStart = 1, kTimelineWindowEnd = 2 };

struct ClipTimelinePoint3D {
  double time = 0.0;
  uint8_t kind = kTimelineMarker;
  int32_t index = 0;  // of the marker or window in the clip's settings
};

// The playback state of one clip (and of a blend space).
struct ClipTrack3D {
  int32_t clip = -1;
  bool loaded = false;
  double time = 0.0;
  float speed = 1.0f;
  float weight = 0.0f;
  float target = 0.0f;
  float fade_from = 0.0f;
  double fade_duration = 0.0;  // 0 = no fade runs
  double fade_elapsed = 0.0;
  bool playing = false;
  bool loop = true;
  bool just_started = false;  // the next advance takes events at the start time
  uint8_t layer = 0;
  int32_t mask = -1;  // into the mixer's bone masks, -1 = every bone
  std::vector<bool> window_flags;
  double previous_time = 0.0;
  double sample_time = 0.0;
  int32_t loops = 0;  // whole lengths wrapped in the last advance, negative backward
  bool advanced = false;

  // Starts a fade from the current weight; immediate when fade_time <= 0.
  void fade_to(float target_weight, float fade_time);
  // Runs the fade by dt; true when the state is not playing and reached 0.
  bool step_fade(float dt);
};

// One blend space of the mixer. Its state is a clip track whose time is the
// phase (0 to 1) of the one cycle every point shares; clip stays -1.
struct BlendSpaceTrack {
  BlendSpaceDecl decl;
  ClipTrack3D state;
  float x = 0.0f;  // blend position; y stays 0 in a 1D space
  float y = 0.0f;
  std::vector<float> weights;  // one per point, summing to 1
  std::vector<float> lengths;  // seconds, of each point's clip
  double cycle_length = 0.0;   // 0 when no weighted clip has a length
  // A one-shot cycle keeps its last pose at its end instead of fading out.
  bool hold_at_end = false;
};

enum class AnimationEventKind : uint8_t { Stopped = 0, Ended, DidLoop, Marker, WindowEntered, WindowExited };
// "stopped", "ended", "did_loop", "marker", "window_entered", "window_exited".
const char* animation_event_kind_name(AnimationEventKind kind);

struct AnimationEvent3D {
  int32_t clip = -1;
  AnimationEventKind kind = AnimationEventKind::Stopped;
  std::string name;
  std::string param;
  int32_t blend_space = -1;

  bool operator==(const AnimationEvent3D&) const = default;
};

// A "bone_masks" entry as the scene declares it.
struct BoneMaskDecl3D {
  std::string name;
  std::vector<std::string> from;   // each bone and everything under it
  std::vector<std::string> bones;  // exactly these
};

struct BoneMask3D {
  std::string name;
  std::vector<uint8_t> bones;  // one flag per bone of the skin, 1 = in the mask
};

struct AnimationSample3D {
  int32_t clip = -1;
  float time = 0.0f;
  float weight = 0.0f;
  uint8_t layer = 0;
  int32_t mask = -1;
  int32_t track = -1;  // the clip index of a clip track, -1 for a blend-space point
  double previous_time = 0.0;
  double sample_time = 0.0;
  int32_t loops = 0;
  bool advanced = false;
};

enum : uint8_t { kRootMotionXzYaw = 0, kRootMotionXyzYaw = 1, kRootMotionXz = 2, kRootMotionXyz = 3 };

struct RootMotionDelta3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  float yaw = 0.0f;  // radians about the up axis
};

class AnimationMixer3D {
 public:
  // Set-up. `settings` is cut or padded with defaults to the skin's clips and
  // taken over; every track restarts idle.
  void set_clips(const SkinData3D* skin, std::vector<ClipSettings3D>& settings);
  void set_bone_masks(std::vector<BoneMask3D> masks);
  void set_root_motion(int32_t bone, uint8_t axes);
  void set_root_motion_frame(const Vec3d& up, const Basis& basis);

  // Queries; clip indices must be valid.
  float clip_length(int32_t clip) const;
  const ClipSettings3D& clip_settings_at(int32_t clip) const { return settings_[static_cast<size_t>(clip)]; }
  int32_t find_window(int32_t clip, const std::string& name) const;
  bool is_in_window(int32_t clip, int32_t window) const;
  int32_t find_bone_mask(const std::string& name) const;
  const std::vector<BoneMask3D>& bone_masks() const { return bone_masks_; }
  bool has_weight() const;

  // Playback, between ticks.
  void play_track(int32_t clip, float fade_time, float weight, float speed);
  void stop_track(int32_t clip, float fade_time);
  void adjust_track_weight(int32_t clip, float weight, float fade_time);
  void set_track_time(int32_t clip, double time);
  // One fixed tick: moves every live track and appends the tick's events.
  void advance(float dt, std::vector<AnimationEvent3D>& events);
  void advance_blend_spaces(float dt, std::vector<AnimationEvent3D>& events);

  // Blend spaces, by their index in the list (valid indices only).
  void set_blend_spaces(std::vector<BlendSpaceDecl> decls);
  int32_t find_blend_space(const std::string& name) const;
  BlendSpaceTrack& blend_space_at(int32_t index) { return blend_spaces_[static_cast<size_t>(index)]; }
  const std::vector<BlendSpaceTrack>& blend_spaces() const { return blend_spaces_; }
  // y is kept at 0 in a 1D space; the phase is not touched.
  void set_blend_position(int32_t index, float x, float y);
  void play_blend_space(int32_t index, float fade_time, float weight, float speed);
  void stop_blend_space(int32_t index, float fade_time);
  void adjust_blend_space_weight(int32_t index, float weight, float fade_time);
  // The marker events of one phase interval, each from the heaviest point
  // whose clip carries that marker name.
  void fire_blend_space_markers(int32_t index, double from, double to, bool inclusive,
                                std::vector<AnimationEvent3D>& events);

  // Posing: writes one local pose per bone (empties it without a skin).
  void sample_pose(std::vector<BonePose3D>& pose);
  RootMotionDelta3D root_motion_delta();
  void collect_samples();
  void root_motion_weights(int32_t bone, uint8_t kind, std::vector<float>& shares) const;

  const SkinData3D* skin() const { return skin_; }
  const std::vector<ClipTrack3D>& tracks() const { return tracks_; }
  ClipTrack3D& track(int32_t clip) { return tracks_[static_cast<size_t>(clip)]; }
  const std::vector<std::vector<ClipTimelinePoint3D>>& timelines() const { return timelines_; }
  const std::vector<ClipSettings3D>& settings() const { return settings_; }
  const std::vector<AnimationEvent3D>& pending_events() const { return pending_events_; }
  const std::vector<AnimationSample3D>& samples() const { return samples_; }
  int32_t root_motion_bone() const { return root_motion_bone_; }
  uint8_t root_motion_axes() const { return root_motion_axes_; }
  const Vec3d& root_motion_up() const { return root_motion_up_; }
  const Basis& root_motion_basis() const { return root_motion_basis_; }

 private:
  void cross_timeline(ClipTrack3D& track, double from, double to, bool inclusive, std::vector<AnimationEvent3D>& events);
  void emit_timeline_point(ClipTrack3D& track, const ClipTimelinePoint3D& point, bool forward,
                           std::vector<AnimationEvent3D>& events);
  void sync_windows(ClipTrack3D& track, std::vector<AnimationEvent3D>& events);
  void exit_all_windows(ClipTrack3D& track, std::vector<AnimationEvent3D>& events);
  void advance_track(ClipTrack3D& track, float dt, std::vector<AnimationEvent3D>& events);
  bool masked_out(const AnimationSample3D& s, int32_t bone) const;

  const SkinData3D* skin_ = nullptr;
  std::vector<ClipSettings3D> settings_;
  std::vector<std::vector<ClipTimelinePoint3D>> timelines_;
  std::vector<ClipTrack3D> tracks_;
  std::vector<AnimationEvent3D> pending_events_;
  std::vector<BoneMask3D> bone_masks_;
  int32_t root_motion_bone_ = -1;
  uint8_t root_motion_axes_ = kRootMotionXzYaw;
  Vec3d root_motion_up_{0.0, 1.0, 0.0};
  Basis root_motion_basis_;
  // Scratch of sampling, reused from tick to tick.
  std::vector<float> layer_weights_;
  std::vector<int32_t> base_layer_;
  std::vector<BonePose3D> layer_pose_;
  std::vector<uint8_t> layer_touched_;
  std::vector<int32_t> layer_touched_list_;
  std::vector<float> root_translation_shares_;
  std::vector<float> root_rotation_shares_;
  std::vector<AnimationSample3D> samples_;
  std::vector<BlendSpaceTrack> blend_spaces_;
  // Scratch of the marker walk, reused from tick to tick.
  struct CrossedMarker {
    double phase;
    const ClipMarker3D* marker;
    int32_t clip;
  };
  std::vector<CrossedMarker> crossed_markers_;
};

// The root-motion frame of one tick: `mesh_basis` is the target mesh's local
// basis, `root_parent_basis` the rest basis of the root bone's parents. Sets
// the mixer's up axis (the mesh parent's +Y seen from the root bone's parent
// space, (0, 1, 0) when that cannot be found) and its mapping basis.
void update_root_motion_frame(AnimationMixer3D& mixer, const Basis& mesh_basis, const Basis& root_parent_basis);

}  // namespace game
