// Blend spaces inside the mixer: building them from declarations, setting
// their position, and playing their one shared cycle tick by tick.
#include <algorithm>
#include <cmath>

#include "anim3d/animation_mixer_3d.h"
#include "anim3d/blend_space_weights.h"
#include "anim3d/mixer_limits.h"

namespace game {
namespace {

// The clip field is -1 because the event belongs to the space as a whole; marker events fill in a
// clip, a name and a param instead.
AnimationEvent3D space_event(int32_t index, AnimationEventKind kind) {
  return AnimationEvent3D{-1, kind, {}, {}, index};
}

}  // namespace

// Replaces the old tracks with their positions and playback state, so an index found earlier may
// now name another space. The points' clip indices must be resolved and settings_ filled
// beforehand, since loop, clamp and length are read from them here.
void AnimationMixer3D::set_blend_spaces(std::vector<BlendSpaceDecl> decls) {
  blend_spaces_.clear();
  blend_spaces_.reserve(decls.size());
  const auto clips = static_cast<int32_t>(settings_.size());
  for (BlendSpaceDecl& decl : decls) {
    BlendSpaceTrack track;
    track.decl = std::move(decl);
    track.state.layer = track.decl.priority;
    track.state.mask = find_bone_mask(track.decl.mask);
    bool any_loop = false;
    bool all_clamp = true;
    for (const BlendPoint& p : track.decl.points) {
      const bool valid = p.clip_index >= 0 && p.clip_index < clips;
      const ClipSettings3D* s = valid ? &settings_[static_cast<size_t>(p.clip_index)] : nullptr;
      // One looping clip makes the whole space loop. Holding the end asks for more: no clip may
      // loop and every point needs a valid clip that clamps, so one unresolved point rules it out.
      any_loop = any_loop || (s && s->loop);
      all_clamp = all_clamp && s && s->clamp_when_finished;
      // Pushed even for an unresolved clip, so that lengths stays parallel to points; the 0 keeps
      // that point out of the cycle length and the markers.
      track.lengths.push_back(valid ? clip_length(p.clip_index) : 0.0f);
    }
    track.state.loop = any_loop;
    track.hold_at_end = !any_loop && all_clamp;
    update_blend_space_weights(track);
    blend_spaces_.push_back(std::move(track));
  }
}

int32_t AnimationMixer3D::find_blend_space(const std::string& name) const {
  for (size_t i = 0; i < blend_spaces_.size(); ++i) {
    if (blend_spaces_[i].decl.name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void AnimationMixer3D::set_blend_position(int32_t index, float x, float y) {
  BlendSpaceTrack& b = blend_space_at(index);
  b.x = x;
  // The phase is left alone. It is a fraction of the cycle, not seconds, so a new position can
  // change the cycle length without a jump in the motion.
  b.y = b.decl.dimension == 2 ? y : 0.0f;
  update_blend_space_weights(b);
}

// A space already playing keeps its phase and takes the new speed and fade. One that is stopped,
// held at its end or fading out starts again, from phase 1 when it runs backwards.
void AnimationMixer3D::play_blend_space(int32_t index, float fade_time, float weight, float speed) {
  ClipTrack3D& s = blend_space_at(index).state;
  s.speed = speed;
  if (!s.playing) {
    s.time = speed < 0.0f ? 1.0 : 0.0;
    s.playing = true;
    s.just_started = true;
  }
  s.fade_to(weight, fade_time);
}

void AnimationMixer3D::stop_blend_space(int32_t index, float fade_time) {
  ClipTrack3D& s = blend_space_at(index).state;
  if (s.playing) {
    s.playing = false;
    s.just_started = false;
    // Marks the change from playing to stopped, so a second call during the fade-out sets a new
    // fade without sending this again.
    pending_events_.push_back(space_event(index, AnimationEventKind::Stopped));
  } else if (!(s.weight > 0.0f)) {
    return;
  }
  s.fade_to(0.0f, fade_time);
  // When fade_to already leaves no weight, the end is reported here; otherwise
  // advance_blend_spaces reports it once step_fade returns true.
  if (!(s.weight > 0.0f)) pending_events_.push_back(space_event(index, AnimationEventKind::Ended));
}

void AnimationMixer3D::adjust_blend_space_weight(int32_t index, float weight, float fade_time) {
  ClipTrack3D& s = blend_space_at(index).state;
  // Ignored unless playing, so a late weight change cannot bring back a space that is fading out.
  if (s.playing) s.fade_to(weight, fade_time);
}

// Collects the markers crossed between two phases, then sends them in the direction of travel. The
// end phase counts, the start phase only with inclusive set, so a marker exactly where the last
// tick ended is not sent twice.
void AnimationMixer3D::fire_blend_space_markers(int32_t index, double from, double to, bool inclusive,
                                                std::vector<AnimationEvent3D>& events) {
  const BlendSpaceTrack& b = blend_space_at(index);
  const bool forward = to >= from;
  const size_t n = b.decl.points.size();
  const auto clips = static_cast<int32_t>(settings_.size());
  auto live = [&](size_t e) {
    const int32_t clip = b.decl.points[e].clip_index;
    return clip >= 0 && clip < clips && b.weights[e] > 0.0f && b.lengths[e] > 1e-5f;
  };
  auto has_marker = [&](size_t e, const std::string& name) {
    const auto& markers = settings_[static_cast<size_t>(b.decl.points[e].clip_index)].markers;
    return std::any_of(markers.begin(), markers.end(), [&](const ClipMarker3D& m) { return m.name == name; });
  };
  crossed_markers_.clear();
  for (size_t e = 0; e < n; ++e) {
    if (!live(e)) continue;
    const int32_t clip = b.decl.points[e].clip_index;
    for (const ClipMarker3D& m : settings_[static_cast<size_t>(clip)].markers) {
      // A marker's time in its own clip becomes a shared phase: 0.3 s in a 1.2 s clip and 0.2 s in
      // a 0.8 s clip are both 0.25. live() has already ruled out a length near zero.
      const double g = static_cast<double>(m.time) / static_cast<double>(b.lengths[e]);
      const bool crossed = forward ? (g <= to && (inclusive ? g >= from : g > from))
                                   : (g >= to && (inclusive ? g <= from : g < from));
      if (!crossed) continue;
      // The heaviest point whose clip has a marker of this name owns it.
      size_t owner = n;
      for (size_t o = 0; o < n; ++o) {
        if (live(o) && has_marker(o, m.name) && (owner == n || b.weights[o] > b.weights[owner])) owner = o;
      }
      // If two live clips have a marker "step" at weights 0.7 and 0.3, the first sends its own and
      // the second's is dropped, even when the two lie at different phases. On equal weights the
      // earlier point wins.
      if (owner != e) continue;
      crossed_markers_.push_back(CrossedMarker{g, &m, clip});
    }
  }
  // Markers were gathered point by point, so they need sorting by phase; a stable sort keeps point
  // order for markers at the same phase.
  std::stable_sort(crossed_markers_.begin(), crossed_markers_.end(), [forward](const CrossedMarker& a, const CrossedMarker& c) {
    return forward ? a.phase < c.phase : a.phase > c.phase;
  });
  for (const CrossedMarker& c : crossed_markers_) {
    events.push_back(AnimationEvent3D{c.clip, AnimationEventKind::Marker, c.marker->name, c.marker->param, index});
  }
}

void AnimationMixer3D::advance_blend_spaces(float dt, std::vector<AnimationEvent3D>& events) {
  for (size_t i = 0; i < blend_spaces_.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    BlendSpaceTrack& b = blend_spaces_[i];
    ClipTrack3D& s = b.state;
    s.advanced = false;
    if (!s.playing && !(s.weight > 0.0f)) continue;
    const double inv = b.cycle_length > 1e-5 ? 1.0 / b.cycle_length : 0.0;
    // The step is in cycles: 0.016 s at speed 1 on a 0.8 s cycle gives 0.02. Without a usable
    // cycle length inv is 0 and the phase stands still.
    const double step = static_cast<double>(s.speed) * static_cast<double>(dt) * inv;
    float fade_dt = dt;
    if (s.playing) {
      double from = s.time;
      // The first tick after a start includes its starting phase, or a marker at 0 (at 1 when
      // running backwards) would be lost.
      bool inclusive = s.just_started;
      s.just_started = false;
      s.previous_time = s.time;
      s.loops = 0;
      s.advanced = true;
      double n = s.time + step;
      // An infinite or undefined step leaves no sensible phase: stand still.
      if (!std::isfinite(n)) n = s.time;
      if (s.loop && s.speed >= 0.0f) {
        double count = 0.0;
        // From 0.9 with a step of 0.25, n is 1.15: markers after 0.9 up to 1 go out, then DidLoop,
        // then n becomes 0.15 and markers from 0 to 0.15 follow, both ends included.
        while (n >= 1.0) {
          fire_blend_space_markers(index, from, 1.0, inclusive, events);
          events.push_back(space_event(index, AnimationEventKind::DidLoop));
          count += 1.0;
          n -= 1.0;
          inclusive = true;
          from = 0.0;
          // Bounds the events of a huge step. Past the limit the remaining whole cycles are taken
          // at once: 5.3 becomes 0.3 and adds 5 to count, with no events for those five.
          if (count >= kMaxEventWraps && n >= 1.0) {
            const double k = std::floor(n);
            n -= k;
            count += k;
          }
        }
        fire_blend_space_markers(index, from, n, inclusive, events);
        s.time = n;
        s.loops = clamp_loops(count);
        s.sample_time = n;
      } else if (s.loop) {
        double count = 0.0;
        // The mirror of the forward case: from 0.1 with a step of -0.25, n goes from -0.15 to 0.85
        // and markers are taken downwards from 1. The wraps are stored as a negative count.
        while (n < 0.0) {
          fire_blend_space_markers(index, from, 0.0, inclusive, events);
          events.push_back(space_event(index, AnimationEventKind::DidLoop));
          count += 1.0;
          n += 1.0;
          inclusive = true;
          from = 1.0;
          if (count >= kMaxEventWraps && n < 0.0) {
            const double k = std::ceil(-n);
            n += k;
            count += k;
          }
        }
        fire_blend_space_markers(index, from, n, inclusive, events);
        s.time = n;
        s.loops = clamp_loops(-count);
        s.sample_time = n;
      } else {
        const bool forward = s.speed >= 0.0f;
        if ((forward && n >= 1.0) || (!forward && n <= 0.0)) {
          const double end = forward ? 1.0 : 0.0;
          const double overshoot = forward ? n - 1.0 : -n;
          fire_blend_space_markers(index, from, end, inclusive, events);
          s.time = end;
          s.playing = false;
          events.push_back(space_event(index, AnimationEventKind::Stopped));
          // A held space keeps its weight here, so its last pose stays until it is stopped or
          // played again.
          if (!b.hold_at_end) {
            s.fade_to(0.0f, 0.1f);
            // The fade-out counts from the moment the end was crossed.
            const double rate = std::fabs(static_cast<double>(s.speed)) * inv;
            // On a 2 s cycle at speed 1 the rate is 0.5 per second, so n = 1.02 overshoots by 0.02
            // and 0.04 s of this tick go to the fade.
            fade_dt = rate > 0.0 ? std::min(dt, static_cast<float>(overshoot / rate)) : 0.0f;
          }
          s.sample_time = s.time;
        } else {
          fire_blend_space_markers(index, from, n, inclusive, events);
          s.time = n;
          s.sample_time = n;
        }
      }
    } else if (s.fade_duration > 0.0 && s.target <= 0.0f && inv > 0.0) {
      // Fading out after a stop: the pose keeps moving, silently.
      const double from = s.time;
      double n = s.time + step;
      if (!std::isfinite(n)) n = from;
      double k = 0.0;
      if (s.loop) {
        // The floor serves both directions: 1.15 gives k = 1 and phase 0.15, -0.15 gives k = -1
        // and phase 0.85.
        k = std::floor(n);
        n -= k;
      } else {
        n = std::clamp(n, 0.0, 1.0);
      }
      s.time = n;
      s.previous_time = from;
      s.sample_time = n;
      s.loops = clamp_loops(k);
      s.advanced = true;
    }
    // Comes last because reaching the end above may have started a fade and shortened fade_dt.
    if (s.step_fade(fade_dt)) events.push_back(space_event(index, AnimationEventKind::Ended));
  }
}

}  // namespace game
