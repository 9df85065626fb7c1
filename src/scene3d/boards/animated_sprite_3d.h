#pragma once
// A Sprite3D board whose region follows the current frame of its
// sprite-frames player: shown at ready, advanced by the process hook.
#include "scene/nodes2d/sprite_frames.h"
#include "scene3d/boards/sprite_3d.h"

namespace game {

class AnimatedSprite3D : public Sprite3D, public SpriteFramesPlayer {
 public:
  explicit AnimatedSprite3D(std::string name = {});

  void ready() override;
  void process(float dt) override;

  // Copies the current frame into the board; nothing without one.
  void apply_frame();
  void play(const std::string& name);

 protected:
  const Texture* sheet_texture() const override;
  void atlas_animations(std::vector<std::string>& out) const override;
};

}  // namespace game
