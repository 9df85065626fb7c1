#pragma once
// The studio link: the connection through which the Studio app drives a
// running engine (hello, synthetic input, window resizes, editor messages).
//
// Transport: a Unix-domain stream socket named by the --studio-link port in
// the user's private socket folder, one compact JSON object per line both
// ways, one client at a time and only of the engine's own user. A worker
// thread accepts and reads into the mutex-guarded incoming queue; the tick
// polls that once per frame and sends under the send mutex. The frames go
// to the studio through the shared frame surface (studio_frame_surface.h),
// opened by a "hello" of mode "iosurface".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/studio/studio_frame_surface.h"

namespace game {

// Longer lines are dropped (and answered) without being kept in memory.
inline constexpr size_t kStudioLinkMaxLine = 1u << 20;

// While this many messages wait for the frame to take them, the worker stops
// reading: a studio that sends faster than the engine handles blocks in its
// socket instead of growing the queue. Nothing is dropped; one read (at most
// 64 KiB of lines) may still go past the limit.
inline constexpr size_t kStudioLinkMaxPending = 4096;

// What the tick sends through. Tests set `sender` to see the messages
// instead of a socket.
struct StudioLinkTransport {
  std::function<void(const std::string& compact_json)> sender;
};

struct StudioLinkState {
  std::atomic<int32_t> transport_handle{-1};  // the listening socket
  std::atomic<int32_t> link_state{-1};        // the client's socket; negative: closed
  std::atomic<bool> had_client{false};        // a client has sent at least one line
  std::atomic<uint32_t> client_serial{0};     // counts the clients taken, so a new one is told apart
  std::thread worker_thread;
  std::mutex incoming_mutex;
  // Oldest first: the client's JSON objects, and in their place a string for
  // a line that was refused (the text to answer it with), so every answer
  // keeps the order of the lines.
  std::vector<nlohmann::json> incoming;
  std::mutex send_mutex;
  StudioLinkTransport transport;
  bool connected = false;  // a "hello" was accepted
  uint32_t hello_serial = 0;  // the client_serial when it was
  StudioFrameSurface surface;
  std::string socket_path;
  int wake_fds[2] = {-1, -1};

  StudioLinkState() = default;
  StudioLinkState(const StudioLinkState&) = delete;
  StudioLinkState& operator=(const StudioLinkState&) = delete;
  ~StudioLinkState();
};

// Where the link of `port` listens.
std::string studio_link_socket_path(int32_t port);

enum class StudioLinkStart { Listening, InUse, Failed };

// Binds the socket of `port` and starts the worker; on InUse / Failed
// `message` holds the line to log and nothing is left running.
StudioLinkStart start_studio_link(StudioLinkState& link, int32_t port, std::string& message);

// The messages that arrived since the last poll, in arrival order.
std::vector<nlohmann::json> studio_link_poll_messages(StudioLinkState& link);

// Sends one message as a line; does nothing while no client is connected. A
// client that stops reading is disconnected rather than stalling the frame.
void studio_link_send(StudioLinkState& link, const nlohmann::json& message);

// Opens the shared frame surface for `service`; false with the reply text.
bool open_iosurface_link(StudioLinkState& link, const std::string& service, std::string& error);
void close_iosurface_link(StudioLinkState& link);

// Stops the worker, closes the sockets, removes the socket file and the
// frame surface. Safe to call more than once.
void close_studio_link(StudioLinkState& link);

// The worker's handling of received bytes, on its own so tests can feed it:
// complete lines become messages or answers, an over-long line is skipped.
class StudioLineReader {
 public:
  // `on_line` gets each complete line (without "\n"); `on_too_long` is told
  // once for each line longer than the limit.
  void feed(const char* data, size_t size, const std::function<void(std::string&)>& on_line,
            const std::function<void()>& on_too_long);
  void reset() {
    buffer_.clear();
    skipping_ = false;
  }

 private:
  std::string buffer_;
  bool skipping_ = false;
};

// The member `key` when it is a finite number whose magnitude fits a float.
std::optional<float> read_number_field(const nlohmann::json& object, const char* key);

}  // namespace game
