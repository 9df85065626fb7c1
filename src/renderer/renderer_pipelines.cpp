// The core shaders and pipelines of the initialisation. They arrive with the
// shader loader and the sprite pipelines; until then the renderer clears and
// presents frames without drawing into them, and nothing here can fail.
#include "renderer/sdl_gpu_renderer.h"

namespace game {

bool SDLGpuRenderer::create_core_pipelines() { return true; }

}  // namespace game
