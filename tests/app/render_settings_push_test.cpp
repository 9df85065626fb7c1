// The render settings push: the renderer is handed the stack resolved anew,
// later layers winning (the project's base, the scene, the command line,
// then the run-time parameter overrides), and the same settings again when
// nothing changed in between.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/application.h"
#include "app/render_settings_push.h"
#include "app/window/engine_window_host.h"
#include "renderer/post/post_settings.h"
#include "testkit/recording_renderer.h"

namespace {

// Keeps every settings value it is handed, in order.
class PostRecordingRenderer : public testkit::RecordingRenderer {
 public:
  void set_post_settings(const game::PostSettings& s) override {
    received.push_back(s);
    RecordingRenderer::set_post_settings(s);
  }
  std::vector<game::PostSettings> received;
};

float param(const game::PostSettingsStack& stack, game::PostParamId id) { return stack.resolve().param(id); }

TEST(RenderSettingsPush, TheRendererGetsTheResolvedStackEachTime) {
  game::PostSettingsStack stack;
  stack.base.exposure = 1.0f;
  stack.base.bloom_intensity = 0.5f;
  stack.base.vignette_intensity = 0.2f;
  stack.base.grain_intensity = 0.3f;
  stack.scene.exposure = 2.0f;
  stack.scene.bloom_intensity = 0.75f;
  stack.scene.vignette_intensity = 0.6f;
  stack.command_line.exposure = 3.0f;
  stack.param_overrides[static_cast<size_t>(game::PostParamId::bloom_intensity)] = 1.5f;

  PostRecordingRenderer renderer;
  game::push_render_settings(stack, renderer);
  ASSERT_EQ(renderer.received.size(), 1u);
  const game::PostSettings& first = renderer.received[0];
  EXPECT_FLOAT_EQ(first.grain_intensity, 0.3f);      // base only
  EXPECT_FLOAT_EQ(first.vignette_intensity, 0.6f);   // the scene over the base
  EXPECT_FLOAT_EQ(first.exposure, 3.0f);             // the command line over the scene
  EXPECT_FLOAT_EQ(first.bloom_intensity, 1.5f);      // a run-time override over every layer
  EXPECT_FLOAT_EQ(renderer.post_settings().bloom_intensity, 1.5f);

  // Twice without a change: the same settings again.
  game::push_render_settings(stack, renderer);
  ASSERT_EQ(renderer.received.size(), 2u);
  for (game::PostParamId id : {game::PostParamId::exposure, game::PostParamId::bloom_intensity,
                               game::PostParamId::vignette_intensity, game::PostParamId::grain_intensity}) {
    EXPECT_FLOAT_EQ(renderer.received[1].param(id), renderer.received[0].param(id));
    EXPECT_FLOAT_EQ(renderer.received[1].param(id), param(stack, id));
  }

  // A change between two pushes reaches the renderer at the next one.
  stack.param_overrides[static_cast<size_t>(game::PostParamId::exposure)] = -1.0f;
  game::push_render_settings(stack, renderer);
  ASSERT_EQ(renderer.received.size(), 3u);
  EXPECT_FLOAT_EQ(renderer.received[2].exposure, -1.0f);
  stack.clear_runtime_overrides();
  game::push_render_settings(stack, renderer);
  EXPECT_FLOAT_EQ(renderer.received[3].exposure, 3.0f);
  EXPECT_FLOAT_EQ(renderer.received[3].bloom_intensity, 0.75f);
}

char kProgram[] = "tavric";
char* kArgv[] = {kProgram, nullptr};

// RenderPost re-applies through the engine-window seam over the app's host.
TEST(RenderSettingsPush, TheApplicationPushesItsWindowHostsStack) {
  game::AppConfig config;
  config.viewport_width = 64;
  config.viewport_height = 48;
  auto app = std::make_unique<game::Application>(1, kArgv, std::move(config));
  game::PostSettingsStack& stack = app->window_host().post_stack();
  stack.base.exposure = 0.5f;
  stack.param_overrides[static_cast<size_t>(game::PostParamId::vignette_intensity)] = 0.9f;
  game::WindowHostEngineWindow(app->window_host()).apply_render_settings();
  const game::PostSettings drawn = app->window_host().renderer().post_settings();
  EXPECT_FLOAT_EQ(drawn.exposure, 0.5f);
  EXPECT_FLOAT_EQ(drawn.vignette_intensity, 0.9f);
}

}  // namespace
