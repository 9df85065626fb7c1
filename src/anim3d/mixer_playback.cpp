/*
 * Moves clip tracks through time, fades their weights and reports what they pass as events.
 * play_track and stop_track change state between ticks and queue events in pending_events_;
 * advance delivers those first, then steps the tracks and finally the blend spaces. Within a step,
 * cross_timeline reports the markers and window edges that were passed, while sync_windows
 * corrects the window flags for the time reached. Both go through window_flags, so a window is not
 * entered or left twice in a row.
 */
#include <algorithm>
#include <cmath>

#include "anim3d/animation_mixer_3d.h"
#include "anim3d/mixer_limits.h"

namespace game {
namespace {

AnimationEvent3D track_event(const ClipTrack3D& t, AnimationEventKind kind, std::string name = {}, std::string param = {}) {
  return AnimationEvent3D{t.clip, kind, std::move(name), std::move(param), -1};
}

}  // namespace

// Starts from the current weight, so a fade interrupted halfway continues without a jump. With no
// fade time, or with the weight already there, it settles at once.
void ClipTrack3D::fade_to(float target_weight, float fade_time) {
  fade_from = weight;
  fade_elapsed = 0.0;
  target = target_weight;
  if (fade_time > 0.0f && weight != target_weight) {
    fade_duration = fade_time;
  } else {
    weight = target_weight;
    fade_duration = 0.0;
  }
}

// Returns true when a stopped track has gone silent, which is when its Ended event is due. Fading
// from 0.2 to 1.0 over 0.4 s, the weight after 0.1 s is 0.2 + 0.8 * 0.25 = 0.4.
bool ClipTrack3D::step_fade(float dt) {
  if (fade_duration > 0.0) {
    fade_elapsed += dt;
    // The small margin lets a sum of rounded steps finish on the expected tick instead of one
    // later.
    if (fade_elapsed >= fade_duration - 1e-6) {
      fade_duration = 0.0;
      weight = target;
    } else {
      weight = static_cast<float>(fade_from + (static_cast<double>(target) - fade_from) * fade_elapsed / fade_duration);
    }
  } else {
    weight = target;
  }
  if (!playing && !(weight > 0.0f)) {
    weight = 0.0f;
    fade_duration = 0.0;
    return true;
  }
  return false;
}

void AnimationMixer3D::play_track(int32_t clip, float fade_time, float weight, float speed) {
  ClipTrack3D& t = tracks_[static_cast<size_t>(clip)];
  t.speed = speed;
  t.loaded = true;
  // A track already playing keeps its position and only takes the new speed and fade. One still
  // fading out starts over, but its weight climbs from where it was.
  if (!t.playing) {
    t.time = speed < 0.0f ? static_cast<double>(clip_length(clip)) : 0.0;
    t.playing = true;
    t.just_started = true;
  }
  t.fade_to(weight, fade_time);
}

void AnimationMixer3D::stop_track(int32_t clip, float fade_time) {
  ClipTrack3D& t = tracks_[static_cast<size_t>(clip)];
  if (t.playing) {
    t.playing = false;
    t.just_started = false;
    exit_all_windows(t, pending_events_);
    pending_events_.push_back(track_event(t, AnimationEventKind::Stopped));
  } else if (!(t.weight > 0.0f)) {
    // Already silent, so a repeated stop must not report Ended again.
    return;
  }
  t.fade_to(0.0f, fade_time);
  // Reached when the weight dropped to zero at once. advance_track skips silent stopped tracks and
  // would not report the end; with a running fade it does so later.
  if (!(t.weight > 0.0f)) pending_events_.push_back(track_event(t, AnimationEventKind::Ended));
}

void AnimationMixer3D::adjust_track_weight(int32_t clip, float weight, float fade_time) {
  ClipTrack3D& t = tracks_[static_cast<size_t>(clip)];
  // A stopped track is left alone, since a new target would cancel its fade-out and keep it
  // audible in the pose.
  if (t.playing) t.fade_to(weight, fade_time);
}

void AnimationMixer3D::set_track_time(int32_t clip, double time) {
  ClipTrack3D& t = tracks_[static_cast<size_t>(clip)];
  // A time that is not a number would poison every later step: start over.
  t.time = std::isnan(time) ? 0.0 : std::clamp(time, 0.0, static_cast<double>(clip_length(clip)));
  // The next step then treats the new time as already passed: a marker exactly there does not
  // fire, and windows are brought up to date by sync_windows.
  t.just_started = false;
}

void AnimationMixer3D::emit_timeline_point(ClipTrack3D& track, const ClipTimelinePoint3D& point, bool forward,
                                           std::vector<AnimationEvent3D>& events) {
  const ClipSettings3D& s = settings_[static_cast<size_t>(track.clip)];
  const size_t index = static_cast<size_t>(point.index);
  if (point.kind == kTimelineMarker) {
    events.push_back(track_event(track, AnimationEventKind::Marker, s.markers[index].name, s.markers[index].param));
    return;
  }
  // Direction swaps the edges: playing backward, a window is entered through its end and left
  // through its start.
  const bool entering = (point.kind == kTimelineWindowStart) == forward;
  if (track.window_flags[index] == entering) return;
  track.window_flags[index] = entering;
  events.push_back(track_event(track, entering ? AnimationEventKind::WindowEntered : AnimationEventKind::WindowExited,
                               s.windows[index].name));
}

void AnimationMixer3D::cross_timeline(ClipTrack3D& track, double from, double to, bool inclusive,
                                      std::vector<AnimationEvent3D>& events) {
  const std::vector<ClipTimelinePoint3D>& line = timelines_[static_cast<size_t>(track.clip)];
  if (to >= from) {
    for (const ClipTimelinePoint3D& p : line) {
      // The start is excluded and the end included, so a marker at 0.5 fires on the step 0.4 to
      // 0.5 and not again on 0.5 to 0.6. `inclusive` adds the start for a first step or after a
      // wrap.
      if ((p.time > from || (inclusive && p.time == from)) && p.time <= to) emit_timeline_point(track, p, true, events);
    }
  } else {
    for (auto it = line.rbegin(); it != line.rend(); ++it) {
      if (it->time >= to && (it->time < from || (inclusive && it->time == from))) emit_timeline_point(track, *it, false, events);
    }
  }
}

void AnimationMixer3D::sync_windows(ClipTrack3D& track, std::vector<AnimationEvent3D>& events) {
  const std::vector<ClipWindow3D>& windows = settings_[static_cast<size_t>(track.clip)].windows;
  for (size_t i = 0; i < windows.size(); ++i) {
    const double from = windows[i].from;
    const double to = windows[i].to;
    // The open end follows the direction, matching cross_timeline: once the far edge is reached,
    // the window counts as left.
    const bool inside = track.playing && (track.speed >= 0.0f ? (from <= track.time && track.time < to)
                                                              : (from < track.time && track.time <= to));
    if (inside == track.window_flags[i]) continue;
    track.window_flags[i] = inside;
    events.push_back(
        track_event(track, inside ? AnimationEventKind::WindowEntered : AnimationEventKind::WindowExited, windows[i].name));
  }
}

void AnimationMixer3D::exit_all_windows(ClipTrack3D& track, std::vector<AnimationEvent3D>& events) {
  const std::vector<ClipWindow3D>& windows = settings_[static_cast<size_t>(track.clip)].windows;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (!track.window_flags[i]) continue;
    track.window_flags[i] = false;
    events.push_back(track_event(track, AnimationEventKind::WindowExited, windows[i].name));
  }
}

void AnimationMixer3D::advance_track(ClipTrack3D& t, float dt, std::vector<AnimationEvent3D>& events) {
  t.advanced = false;
  if (!t.playing && !(t.weight > 0.0f)) return;
  const double len = clip_length(t.clip);
  const double step = static_cast<double>(t.speed) * static_cast<double>(dt);
  float fade_dt = dt;
  if (t.playing) {
    // Catches up after a seek or a change of direction. A fresh track skips it because its
    // inclusive first crossing reports the edges at the starting point.
    if (!t.just_started) sync_windows(t, events);
    double t0 = t.time;
    double t1 = t0 + step;
    // An infinite or undefined step would leave no sensible time: stand still.
    if (!std::isfinite(t1)) t1 = t0;
    bool inclusive = t.just_started;
    t.just_started = false;
    t.previous_time = t0;
    t.advanced = true;
    double loops = 0.0;
    if (t.loop && len > 0.0) {
      if (t.speed >= 0.0f) {
        // With length 1, time 0.9 and a step of 0.3, this crosses 0.9 to 1.0, reports DidLoop,
        // then crosses 0 to 0.2 with loops at 1.
        while (t1 >= len) {
          cross_timeline(t, t0, len, inclusive, events);
          events.push_back(track_event(t, AnimationEventKind::DidLoop));
          t0 = 0.0;
          t1 -= len;
          inclusive = true;
          loops += 1.0;
          // Past the event limit the remaining cycles are only counted. From 0 to 100.5 at length
          // 1, 64 wraps leave 36.5; n is 36, the time becomes 0.5 and loops is 100.
          if (loops >= kMaxEventWraps && t1 >= len) {
            const double n = std::floor(t1 / len);
            t1 -= n * len;
            loops += n;
            t1 = (t1 >= 0.0 && t1 < len) ? t1 : 0.0;  // rounding of a huge step
            break;
          }
        }
        cross_timeline(t, t0, t1, inclusive, events);
        t.loops = clamp_loops(loops);
      } else {
        // Strictly below zero, so landing on 0 stays there until the next step, whereas forward
        // play wraps on reaching the length. Backward wraps are counted as negative loops.
        while (t1 < 0.0) {
          cross_timeline(t, t0, 0.0, inclusive, events);
          events.push_back(track_event(t, AnimationEventKind::DidLoop));
          t0 = len;
          t1 += len;
          inclusive = true;
          loops += 1.0;
          if (loops >= kMaxEventWraps && t1 < 0.0) {
            const double n = std::ceil(-t1 / len);
            t1 += n * len;
            loops += n;
            t1 = (t1 >= 0.0 && t1 <= len) ? t1 : len;
            break;
          }
        }
        t.loops = clamp_loops(-loops);
        cross_timeline(t, t0, t1, inclusive, events);
      }
      t.time = t1;
      sync_windows(t, events);
      // Looping clips of zero length also end here, since the wrapping branch needs a positive
      // length.
      t.sample_time = t.time;
    } else if ((t.speed >= 0.0f && t1 >= len) || (t.speed < 0.0f && t1 <= 0.0)) {
      t.loops = 0;
      const bool forward = t.speed >= 0.0f;
      const double end = forward ? len : 0.0;
      const double overshoot = forward ? t1 - len : -t1;
      cross_timeline(t, t0, end, inclusive, events);
      t.time = end;
      t.playing = false;
      exit_all_windows(t, events);
      events.push_back(track_event(t, AnimationEventKind::Stopped));
      // A clamped track keeps its weight and holds the final pose until it is stopped. Otherwise,
      // at speed 2 and 0.1 past the end, 0.05 s of the 0.1 s fade is already used up in this tick.
      if (!settings_[static_cast<size_t>(t.clip)].clamp_when_finished) {
        t.fade_to(0.0f, 0.1f);
        // The fade-out counts from the moment the end was crossed.
        fade_dt = t.speed == 0.0f ? 0.0f
                                  : std::min(dt, static_cast<float>(overshoot / std::fabs(static_cast<double>(t.speed))));
      }
      t.sample_time = t.time;
    } else {
      t.loops = 0;
      cross_timeline(t, t0, t1, inclusive, events);
      t.time = t1;
      sync_windows(t, events);
      t.sample_time = t.time;
    }
  } else if (t.fade_duration > 0.0 && t.target <= 0.0f && len > 0.0) {
    // Fading out after a stop: the pose keeps moving, silently.
    const double t0 = t.time;
    double t1 = t0 + step;
    if (!std::isfinite(t1)) t1 = t0;
    double n = 0.0;
    // floor gives a negative count for backward play, in line with the signed loops above. A track
    // without looping just rests at its end.
    if (t.loop) {
      n = std::floor(t1 / len);
      t1 -= n * len;
      t1 = std::clamp(t1, 0.0, len);
    } else {
      t1 = std::clamp(t1, 0.0, len);
    }
    t.time = t1;
    t.previous_time = t0;
    t.sample_time = t1;
    t.loops = clamp_loops(n);
    t.advanced = true;
  }
  // Comes last, because finishing a clip above may have started a fade and shortened fade_dt.
  if (t.step_fade(fade_dt)) events.push_back(track_event(t, AnimationEventKind::Ended));
}

void AnimationMixer3D::advance(float dt, std::vector<AnimationEvent3D>& events) {
  // Queued events come from calls made before this tick, so they precede whatever the step itself
  // reports.
  events.insert(events.end(), std::make_move_iterator(pending_events_.begin()),
                std::make_move_iterator(pending_events_.end()));
  pending_events_.clear();
  for (ClipTrack3D& t : tracks_) advance_track(t, dt, events);
  advance_blend_spaces(dt, events);
}

}  // namespace game
