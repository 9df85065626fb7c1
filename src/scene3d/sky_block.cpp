#include "scene3d/sky_block.h"

#include "core/log_once.h"
#include "platform/log.h"

namespace game {

// The sky reader is not built yet: a declared sky stays at type none (the
// scene draws without one) and the author is told once why.
bool parse_sky_block(const nlohmann::json&, SkySettings& out, std::vector<Scene3DDiag>&) {
  out = SkySettings{};
  if (log_once("scene3d.environment.sky.not_built")) {
    platform::log_warning("[scene3d] environment.sky: the sky reader is not built yet; the scene is drawn without a "
                          "sky");
  }
  return true;
}

}  // namespace game
