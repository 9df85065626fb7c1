#include "scene/nodes2d/sprite_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/fnv1a64.h"

namespace game {

size_t SpriteNameHash::operator()(std::string_view s) const {
  return static_cast<size_t>(fnv1a64(s));
}

SpriteFramesPlayer::SpriteFramesPlayer() : animations(8) { animations.max_load_factor(1.0f); }

bool SpriteFramesPlayer::play(const std::string& name) {
  auto it = animations.find(name);
  if (it == animations.end() || it->second.frames.empty()) {
    animation.clear();
    playing = false;
    return false;
  }
  if (name == animation && playing) return false;
  animation = name;
  direction = 1;
  frame = 0;
  time = 0.0f;
  playing = true;
  return true;
}

std::optional<float> SpriteFramesPlayer::frame_duration(const SpriteAnimation& a, int32_t i) {
  float d = 0.0f;
  if (a.durations.empty()) {
    if (!(a.fps > 0.0f)) return std::nullopt;
    d = 1.0f / a.fps;
  } else {
    if (i < 0 || static_cast<size_t>(i) >= a.durations.size()) return std::nullopt;
    d = a.durations[static_cast<size_t>(i)];
  }
  if (!(d > 0.0f)) return std::nullopt;
  return d;
}

bool SpriteFramesPlayer::advance(float dt) {
  if (!playing || animation.empty()) return false;
  auto it = animations.find(animation);
  if (it == animations.end() || it->second.frames.empty()) return false;
  const SpriteAnimation& a = it->second;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(a.frames.size(), INT32_MAX));
  const int32_t last = n - 1;
  frame = std::clamp(frame, 0, last);
  if (!frame_duration(a, frame)) return false;
  // A non-finite speed (scripts store any number) holds the frame: an
  // infinite clock could never count back into a frame.
  const float step = dt * speed_scale;
  if (!std::isfinite(step)) return true;
  time += step;
  std::optional<float> d = frame_duration(a, frame);
  // A huge step (a scene's speed_scale of 1e30, say) would take forever, or
  // never end once time - d rounds back to time: past this many frames the
  // clock keeps only its phase inside the current frame.
  int steps = 0;
  while (d && *d <= time) {
    if (++steps > 65536) {
      time = std::fmod(time, *d);
      break;
    }
    time -= *d;
    if (a.loop == SpriteLoopMode::PingPong) {
      if (n != 1) {
        if (direction >= 1 && frame >= last) {
          direction = -1;
          frame -= 1;
        } else {
          if (direction < 0 && frame < 1) direction = 1;
          frame += direction;
        }
      }
    } else if (a.loop == SpriteLoopMode::Loop) {
      frame = frame >= last ? 0 : frame + 1;
    } else {
      if (frame >= last) {
        frame = last;
        playing = false;
        break;
      }
      frame += 1;
    }
    d = frame_duration(a, frame);
  }
  return true;
}

std::optional<SpriteFrame> SpriteFramesPlayer::current_frame() {
  auto it = animations.find(animation);
  if (it == animations.end() || it->second.frames.empty()) return std::nullopt;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(it->second.frames.size(), INT32_MAX));
  frame = std::clamp(frame, 0, n - 1);
  return it->second.frames[static_cast<size_t>(frame)];
}

}  // namespace game
