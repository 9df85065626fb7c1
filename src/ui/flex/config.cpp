/*
 * The setter never changes the stored factor; it ignores 0 and answers other values with a
 * warning.
 */
#include "ui/flex/config.h"

#include "core/log_once.h"
#include "platform/log.h"

namespace game::flex {

void Config::set_point_scale_factor(float factor) {
  if (factor == 0) return;
  if (log_once("flex.point_scale_factor"))
    platform::log_warning("flex: point scale factor %g refused; layout is not rounded", factor);
}

}  // namespace game::flex
