/*
 * Runs the engine's end of a local socket on which each line is one JSON message. A worker thread
 * accepts a client, cuts its bytes into lines and queues them in batches; another thread takes the
 * queue with studio_link_poll_messages and answers with studio_link_send. The queue has its own
 * mutex, while the send mutex also guards the installing and closing of the client's descriptor.
 * close_studio_link ends the worker before it closes the descriptors the worker polls.
 */
#include "app/studio/studio_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/json_depth.h"
#include "editor/editor_link_messages.h"
#include "platform/local_socket.h"
#include "platform/log.h"

namespace game {
namespace {

// A client that has not taken a reply for this long is treated as gone.
constexpr int kSendTimeoutMs = 2000;

// Both texts travel through the incoming queue as JSON strings, which sets them apart from the
// client's objects, and are sent back when their turn comes.
constexpr const char* kNotAnObject = "studio-link: not a JSON object; dropped";
constexpr const char* kTooLong = "studio-link: message longer than 1 MiB; dropped";

// The caller holds send_mutex. close_client takes the same mutex, so the descriptor cannot be
// closed, and its number reused, in the middle of a send.
void send_line_locked(StudioLinkState& link, const std::string& text) {
  const int fd = link.link_state.load();
  if (fd < 0) return;
  std::string line = text;
  line.push_back('\n');
  // Shut down, not closed: the worker still owns the descriptor and sees the end.
  if (!platform::send_all(fd, line.data(), line.size(), kSendTimeoutMs)) shutdown(fd, SHUT_RDWR);
}

void send_text(StudioLinkState& link, const std::string& text) {
  // A sender that is set replaces the socket completely, so it gets messages even with no client
  // connected.
  if (link.transport.sender) {
    link.transport.sender(text);
    return;
  }
  std::lock_guard<std::mutex> lock(link.send_mutex);
  send_line_locked(link, text);
}

void close_client(StudioLinkState& link) {
  std::lock_guard<std::mutex> lock(link.send_mutex);
  // The exchange leaves -1 behind, so a second call finds nothing to close.
  const int fd = link.link_state.exchange(-1);
  if (fd >= 0) close(fd);
}

void take_line(StudioLinkState& link, std::string& line, std::vector<nlohmann::json>& batch) {
  // Lines ended with "\r\n" are accepted too; the reader has already removed the "\n".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  link.had_client = true;
  nlohmann::json message = parse_project_json<nlohmann::json>(line, false);
  batch.push_back(message.is_object() ? std::move(message) : nlohmann::json(kNotAnObject));
}

// The lines of one read go into the queue together, so messages the studio
// sent at once are handled in the same frame.
void queue_batch(StudioLinkState& link, std::vector<nlohmann::json>& batch) {
  // A read that held only part of a line leaves the batch empty, and the lock is not needed.
  if (batch.empty()) return;
  std::lock_guard<std::mutex> lock(link.incoming_mutex);
  for (nlohmann::json& message : batch) link.incoming.push_back(std::move(message));
  batch.clear();
}

void accept_client(StudioLinkState& link, int listen_fd) {
  const int fd = platform::accept_local_connection(listen_fd);
  if (fd < 0) return;
  uint32_t uid = 0;
  // A peer whose uid cannot be read is refused like one with a different uid.
  if (!platform::local_peer_uid(fd, uid) || uid != platform::current_user_id()) {
    platform::log_warning("studio-link: refused a client of uid %u (only the engine's own user may connect)", uid);
    close(fd);
    return;
  }
  if (link.link_state.load() >= 0) {
    close(fd);  // one studio at a time
    return;
  }
  std::lock_guard<std::mutex> lock(link.send_mutex);
  // Counted before the descriptor is stored, so whoever sees the new client in link_state also
  // sees its serial.
  ++link.client_serial;
  link.link_state = fd;
}

// The reader and batch belong to this thread alone and need no lock. The client is loaded again on
// each pass, since the pass before may have accepted or closed one.
void run_worker(StudioLinkState* link) {
  StudioLineReader reader;
  std::vector<char> buffer(64 * 1024);
  std::vector<nlohmann::json> batch;
  for (;;) {
    const int client = link->link_state.load();
    bool full = false;
    {
      std::lock_guard<std::mutex> lock(link->incoming_mutex);
      full = link->incoming.size() >= kStudioLinkMaxPending;
    }
    pollfd fds[3] = {{link->wake_fds[0], POLLIN, 0}, {link->transport_handle.load(), POLLIN, 0}, {client, POLLIN, 0}};
    // A full queue leaves the client unread and looks again shortly: the
    // tick drains it once a frame.
    const nfds_t count = client >= 0 && !full ? 3 : 2;
    // With room in the queue the wait has no time limit and ends on activity; with a full queue it
    // ends after 5 ms to check for room again.
    if (poll(fds, count, full ? 5 : -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked first, so a stop request wins over data and new clients that are ready at the same
    // time.
    if (fds[0].revents != 0) return;
    // Any event leads to a read, not only POLLIN: a hang-up then shows as 0 bytes or an error and
    // closes the client.
    if (count == 3 && fds[2].revents != 0) {
      const ssize_t n = read(client, buffer.data(), buffer.size());
      if (n > 0) {
        reader.feed(
            buffer.data(), static_cast<size_t>(n), [&](std::string& line) { take_line(*link, line, batch); },
            [&] { batch.emplace_back(kTooLong); });
        queue_batch(*link, batch);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_client(*link);
        // Drops an unfinished line of the client that left, which would otherwise be joined to the
        // first line of the next one.
        reader.reset();
      }
    }
    // Comes after the client's own events, so when one studio leaves as another arrives, the place
    // is already free.
    if ((fds[1].revents & POLLIN) != 0) accept_client(*link, fds[1].fd);
  }
}

}  // namespace

// Joins the worker; destroying a std::thread that is still joinable would terminate the process.
StudioLinkState::~StudioLinkState() { close_studio_link(*this); }

std::string studio_link_socket_path(int32_t port) {
  // The port only picks a file name: port 7 gives "studio-link-7.sock" in the user's folder.
  return platform::user_socket_folder() + "/studio-link-" + std::to_string(port) + ".sock";
}

StudioLinkStart start_studio_link(StudioLinkState& link, int32_t port, std::string& message) {
  // Starting again first ends the earlier run, so there is at most one worker per state.
  close_studio_link(link);
  const std::string folder = platform::user_socket_folder();
  const std::string path = studio_link_socket_path(port);
  std::string error;
  if (!platform::ensure_private_folder(folder, error)) {
    message = "studio-link: cannot listen on " + path + ": " + error;
    return StudioLinkStart::Failed;
  }
  int fd = -1;
  switch (platform::listen_local_socket(path, fd, error)) {
    case platform::ListenResult::Listening:
      break;
    case platform::ListenResult::InUse:
      message = "studio-link: " + path + " is in use by another engine";
      return StudioLinkStart::InUse;
    case platform::ListenResult::Failed:
      message = "studio-link: cannot listen on " + path + ": " + error;
      return StudioLinkStart::Failed;
  }
  if (!platform::make_wake_pipe(link.wake_fds)) {
    message = "studio-link: cannot listen on " + path + ": " + std::strerror(errno);
    // The socket is listening by now but not yet recorded in the link, so closing it and removing
    // its file must happen here.
    close(fd);
    unlink(path.c_str());
    return StudioLinkStart::Failed;
  }
  // The worker reads the listening socket and wake pipe from the link, so both must be set before
  // the thread starts.
  link.transport_handle = fd;
  link.socket_path = path;
  link.worker_thread = std::thread(run_worker, &link);
  message = "studio-link: listening on " + path;
  return StudioLinkStart::Listening;
}

std::vector<nlohmann::json> studio_link_poll_messages(StudioLinkState& link) {
  std::vector<nlohmann::json> out;
  std::lock_guard<std::mutex> lock(link.incoming_mutex);
  // Swapping holds the lock only briefly and leaves an empty queue, which lets a worker that
  // paused on a full one read again.
  out.swap(link.incoming);
  return out;
}

void studio_link_send(StudioLinkState& link, const nlohmann::json& message) { send_text(link, link_message_text(message)); }

bool open_iosurface_link(StudioLinkState& link, const std::string& service, std::string& error) {
  std::string reason;
  if (!link.surface.open(service, reason)) {
    error = "studio-link iosurface: " + reason;
    return false;
  }
  return true;
}

void close_iosurface_link(StudioLinkState& link) { link.surface.close(); }

void close_studio_link(StudioLinkState& link) {
  if (link.worker_thread.joinable()) {
    const char wake = 1;
    if (write(link.wake_fds[1], &wake, 1) < 0) {
      // The pipe is non-blocking and empty here; a failed write leaves the
      // join to the listening socket's shutdown below.
    }
    const int listen_fd = link.transport_handle.load();
    if (listen_fd >= 0) shutdown(listen_fd, SHUT_RDWR);
    // After the join nothing else polls these descriptors, so they can be closed below without the
    // worker meeting a reused number.
    link.worker_thread.join();
  }
  for (int& fd : link.wake_fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  close_client(link);
  const int listen_fd = link.transport_handle.exchange(-1);
  if (listen_fd >= 0) close(listen_fd);
  // The path is recorded only after a complete start, so a start that ended with InUse does not
  // remove the other engine's socket file.
  if (!link.socket_path.empty()) unlink(link.socket_path.c_str());
  link.socket_path.clear();
  link.surface.close();
  link.connected = false;
}

// Lines may be spread over several calls: "ab" followed by "c\nde\n" reports "abc" and then "de".
void StudioLineReader::feed(const char* data, size_t size, const std::function<void(std::string&)>& on_line,
                            const std::function<void()>& on_too_long) {
  size_t start = 0;
  while (start < size) {
    const void* found = std::memchr(data + start, '\n', size - start);
    const size_t end = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
    if (!skipping_) {
      // The length is checked before appending, so the buffer holds at most kStudioLinkMaxLine
      // bytes. A line that would pass it is forgotten, its memory given up, and its remaining
      // bytes skipped up to the newline.
      if (buffer_.size() + (end - start) > kStudioLinkMaxLine) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        skipping_ = true;
      } else {
        buffer_.append(data + start, end - start);
      }
    }
    // No newline is left in this data; what was appended waits for the next call.
    if (found == nullptr) break;
    if (skipping_) {
      skipping_ = false;
      // Reported at the newline rather than when the limit is passed, so it comes once per line
      // and in order with the lines around it.
      on_too_long();
    } else {
      on_line(buffer_);
      buffer_.clear();
    }
    start = end + 1;
  }
}

std::optional<float> read_number_field(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  // The range is tested before the cast, because converting a double beyond float's range is
  // undefined: 1e39 gives no value.
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(v);
}

}  // namespace game
