/*
 * Shows the current frame of a sprite-frames player on a board. The frame is copied in at ready,
 * after a process step in which advance returns true, and after a successful play.
 */
#include "scene3d/boards/animated_sprite_3d.h"

namespace game {

AnimatedSprite3D::AnimatedSprite3D(std::string name) : Sprite3D(std::move(name)) {}

void AnimatedSprite3D::ready() { apply_frame(); }

void AnimatedSprite3D::process(float dt) {
  if (advance(dt)) apply_frame();
}

void AnimatedSprite3D::apply_frame() {
  if (const std::optional<SpriteFrame> f = current_frame()) copy_sprite_frame(*f, default_texture, *this);
}

void AnimatedSprite3D::play(const std::string& name) {
  if (SpriteFramesPlayer::play(name)) apply_frame();
}

const Texture* AnimatedSprite3D::sheet_texture() const { return default_texture ? default_texture : texture; }

void AnimatedSprite3D::atlas_animations(std::vector<std::string>& out) const {
  for (const auto& [name, animation] : animations) {
    for (const SpriteFrame& frame : animation.frames) {
      // One textured frame is enough to list an animation, so its name is pushed at most once.
      if (frame.texture) {
        out.push_back(name);
        break;
      }
    }
  }
}

}  // namespace game
