#pragma once
// Hands the renderer the effective post-processing settings: the stack
// resolved into a fresh value (the project's base, both override layers,
// then the run-time parameter overrides), which the renderer copies in.
namespace game {

class Renderer;
struct PostSettingsStack;

void push_render_settings(const PostSettingsStack& stack, Renderer& renderer);

}  // namespace game
