/*
 * Resolves the stack anew on each call, so later stack changes need another push.
 */
#include "app/render_settings_push.h"

#include "renderer/post/post_settings.h"
#include "renderer/renderer.h"

namespace game {

void push_render_settings(const PostSettingsStack& stack, Renderer& renderer) {
  renderer.set_post_settings(stack.resolve());
}

}  // namespace game
