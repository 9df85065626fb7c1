/*
 * Hands built JSON lines to the platform log as a "%s" argument, so a percent sign inside a path
 * or message is not read as a format.
 */
#include "loader/loader_log.h"

#include "platform/log.h"

namespace game {

void log_json_error(const JsonLine& line) {
  platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.build().c_str());
}

void log_json_warning(const JsonLine& line) {
  platform::log(platform::LogCategory::Application, platform::LogPriority::Warning, "%s", line.build().c_str());
}

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace game
