#pragma once
// The studio link: the connection through which the Studio app drives a
// running engine (hello, synthetic input, window resizes, editor messages).
// Its shared-surface transport exists only on macOS; here nothing opens it,
// so the state keeps its closed values, but the message handling below is
// complete and fed by whatever transport delivers messages (tests do).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game {

// The transport object of the link. On this platform open() always fails and
// send() drops the text; tests replace `sender` to see the replies.
struct StudioLinkTransport {
  std::function<void(const std::string& compact_json)> sender;
  void send(const std::string& compact_json) const {
    if (sender) sender(compact_json);
  }
};

struct StudioLinkState {
  int32_t transport_handle = -1;
  int32_t link_state = -1;  // negative: closed
  bool flag = false;
  void* worker = nullptr;  // the link worker, null when none
  std::thread worker_thread;
  std::mutex incoming_mutex;
  std::vector<std::string> incoming;  // compact JSON texts, oldest first
  std::mutex send_mutex;
  StudioLinkTransport transport;
  bool connected = false;  // a "hello" was accepted

  ~StudioLinkState();
};

// The pending messages, taken all at once (empty without a transport).
std::vector<std::string> studio_link_poll_messages(StudioLinkState& link);

// Opens the shared-surface transport for `service`. False with the reason:
// the transport does not exist on this platform.
bool open_iosurface_link(StudioLinkState& link, const std::string& service, std::string& error);
void close_studio_link(StudioLinkState& link);

// The member `key` when it is a finite number whose magnitude fits a float.
std::optional<float> read_number_field(const nlohmann::json& object, const char* key);

}  // namespace game
