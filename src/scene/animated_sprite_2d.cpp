/*
 * Copies the player's current frame into the sprite's fields when the node is ready, when play
 * succeeds and when advance reports a change.
 */
#include "scene/animated_sprite_2d.h"

namespace game {

AnimatedSprite2D::AnimatedSprite2D(std::string name) : Sprite2D(std::move(name)) {}

void AnimatedSprite2D::ready() { apply_frame(); }

void AnimatedSprite2D::process(float dt) {
  if (advance(dt)) apply_frame();
}

void AnimatedSprite2D::apply_frame() {
  const std::optional<SpriteFrame> f = current_frame();
  if (!f) return;
  region = f->region;
  trim_offset = f->trim_offset;
  source_size = f->source_size;
  atlas_pivot = f->atlas_pivot;
  has_atlas_pivot = f->has_atlas_pivot;
  rotated = f->rotated;
  // A frame without a texture uses default_texture; with neither, the previous texture stays.
  if (f->texture) {
    texture = f->texture;
  } else if (default_texture) {
    texture = default_texture;
  }
}

void AnimatedSprite2D::play(const std::string& name) {
  if (SpriteFramesPlayer::play(name)) apply_frame();
}

}  // namespace game
