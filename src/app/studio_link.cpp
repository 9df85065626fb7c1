#include "app/studio_link.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace game {

StudioLinkState::~StudioLinkState() {
  // A running worker at destruction is a shutdown-order bug, not something
  // to recover from: join it so the process never aborts in std::thread.
  if (worker_thread.joinable()) worker_thread.join();
}

std::vector<std::string> studio_link_poll_messages(StudioLinkState& link) {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> lock(link.incoming_mutex);
  out.swap(link.incoming);
  return out;
}

bool open_iosurface_link(StudioLinkState&, const std::string& service, std::string& error) {
  error = "IOSurface link '" + service + "': the shared-surface transport exists only on macOS";
  return false;
}

void close_studio_link(StudioLinkState& link) {
  link.transport_handle = -1;
  link.link_state = -1;
  link.connected = false;
}

std::optional<float> read_number_field(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(v);
}

}  // namespace game
