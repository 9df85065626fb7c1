#pragma once
// A Sprite2D whose region follows the current frame of its sprite-frames
// player: shown at ready, advanced by the process hook.
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/sprite_frames.h"

namespace game {

class AnimatedSprite2D : public Sprite2D, public SpriteFramesPlayer {
 public:
  explicit AnimatedSprite2D(std::string name = {});

  void ready() override;
  void process(float dt) override;

  // Copies the current frame into the sprite; nothing without one.
  void apply_frame();
  void play(const std::string& name);
};

}  // namespace game
