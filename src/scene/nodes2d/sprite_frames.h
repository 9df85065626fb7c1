#pragma once
// The frame model of animated sprites: named animations of frames (an atlas
// sprite, or a region of the player's default texture), timed by one rate or
// per-frame durations, played once, looped or ping-ponged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

struct Texture;

struct SpriteFrame {
  const Texture* texture = nullptr;  // null: the player's default texture
  Rect2 region{};
  bool rotated = false;
  Vec2 trim_offset{};
  Vec2 source_size{};
  Vec2 atlas_pivot{};
  bool has_atlas_pivot = false;
};

enum class SpriteLoopMode : uint8_t { None = 0, Loop = 1, PingPong = 2 };

struct SpriteAnimation {
  float fps = 8.0f;
  SpriteLoopMode loop = SpriteLoopMode::Loop;
  std::vector<float> durations;  // seconds; empty or one per frame
  std::vector<SpriteFrame> frames;
};

// 64-bit FNV-1a over the name's bytes.
struct SpriteNameHash {
  size_t operator()(std::string_view s) const;
};

class SpriteFramesPlayer {
 public:
  using AnimationTable = std::unordered_map<std::string, SpriteAnimation, SpriteNameHash>;

  SpriteFramesPlayer();

  AnimationTable::iterator find_animation(const std::string& name) { return animations.find(name); }
  // True when the animation was (re)started; a running one is not restarted.
  bool play(const std::string& name);
  // True when the play clock moved.
  bool advance(float dt);
  std::optional<SpriteFrame> current_frame();
  // Seconds frame `i` of `a` lasts; none (nullopt) when it has no duration.
  static std::optional<float> frame_duration(const SpriteAnimation& a, int32_t i);

  AnimationTable animations;
  const Texture* default_texture = nullptr;
  std::string animation;
  int32_t frame = 0;
  float speed_scale = 1.0f;
  bool playing = false;
  float time = 0.0f;
  int32_t direction = 1;
};

// Copies frame `f` into a sprite-like node (region, trim, pivot, rotation);
// the texture is the frame's, else `fallback`, else the node keeps its own.
template <class SpriteLike>
void copy_sprite_frame(const SpriteFrame& f, const Texture* fallback, SpriteLike& s) {
  s.region = f.region;
  s.trim_offset = f.trim_offset;
  s.source_size = f.source_size;
  s.atlas_pivot = f.atlas_pivot;
  s.has_atlas_pivot = f.has_atlas_pivot;
  s.rotated = f.rotated;
  if (f.texture) {
    s.texture = f.texture;
  } else if (fallback) {
    s.texture = fallback;
  }
}

}  // namespace game
