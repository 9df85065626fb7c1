/*
 * Copies the player's current frame into the sprite at ready, and afterwards only when advance or
 * play returns true, so other frames leave the sprite's fields untouched.
 */
#include "scene/nodes2d/animated_sprite_2d.h"

namespace game {

AnimatedSprite2D::AnimatedSprite2D(std::string name) : Sprite2D(std::move(name)) {}

void AnimatedSprite2D::ready() { apply_frame(); }

void AnimatedSprite2D::process(float dt) {
  if (advance(dt)) apply_frame();
}

void AnimatedSprite2D::apply_frame() {
  if (const std::optional<SpriteFrame> f = current_frame()) copy_sprite_frame(*f, default_texture, *this);
}

void AnimatedSprite2D::play(const std::string& name) {
  if (SpriteFramesPlayer::play(name)) apply_frame();
}

}  // namespace game
