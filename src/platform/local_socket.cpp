/*
 * Sets up same-machine stream links and moves bytes over them. Listening reuses the connect
 * function as a probe: a file already at the path is removed only when connecting to it fails.
 * Functions with an `error` argument put the reason there on failure, and a descriptor handed back
 * belongs to the caller, who must close it. No state is kept between calls.
 */
#include "platform/local_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace game::platform {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

// The path must fit together with its terminating zero: sun_path has 108 bytes on Linux, so 107
// bytes pass and 108 fail.
bool fill_address(const std::string& path, sockaddr_un& address, std::string& error) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "the socket path is longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int new_stream_socket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

}  // namespace

std::string user_socket_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/tavric";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // With TMPDIR set to /var/tmp/ and user id 1000 this gives /var/tmp/tavric-1000.
  return base + "/tavric-" + std::to_string(current_user_id());
}

bool ensure_private_folder(const std::string& path, std::string& error) {
  // A folder that already exists is no failure yet; the checks below decide whether it will do.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + path + ": " + errno_text(errno);
    return false;
  }
  struct stat st {};
  // lstat reports on a link itself, where stat would follow it and describe the target instead.
  if (lstat(path.c_str(), &st) != 0) {
    error = "cannot read " + path + ": " + errno_text(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    error = path + " is not a directory (a link or another file is in the way)";
    return false;
  }
  if (st.st_uid != current_user_id()) {
    error = path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return false;
  }
  // Only the group and other bits count: 0750 & 077 leaves 050, so that folder is refused and the
  // message shows 750.
  if ((st.st_mode & 077) != 0) {
    error = path + " is open to other users (mode " + std::to_string((st.st_mode >> 6) & 7) +
            std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + "; it must be 700)";
    return false;
  }
  return true;
}

int connect_local_socket(const std::string& path, std::string& error) {
  sockaddr_un address;
  if (!fill_address(path, address, error)) return -1;
  const int fd = new_stream_socket();
  if (fd < 0) {
    error = errno_text(errno);
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The reason is taken before close, which may change errno.
    error = errno_text(errno);
    close(fd);
    return -1;
  }
  return fd;
}

ListenResult listen_local_socket(const std::string& path, int& fd, std::string& error) {
  fd = -1;
  sockaddr_un address;
  if (!fill_address(path, address, error)) return ListenResult::Failed;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = "a file that is not a socket is in the way";
      return ListenResult::Failed;
    }
    std::string probe_error;
    // A successful connection proves that a listener is alive. It is closed at once, so that
    // listener sees a brief connection without data.
    const int probe = connect_local_socket(path, probe_error);
    if (probe >= 0) {
      close(probe);
      return ListenResult::InUse;
    }
    // Nobody answers: a socket file left behind by an engine that ended.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = "cannot remove the stale socket: " + errno_text(errno);
      return ListenResult::Failed;
    }
  }
  const int s = new_stream_socket();
  if (s < 0) {
    error = errno_text(errno);
    return ListenResult::Failed;
  }
  // bind refuses a name that already exists, which is why a stale file has to be gone by now.
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(s, 4) != 0) {
    error = errno_text(errno);
    close(s);
    return ListenResult::Failed;
  }
  fd = s;
  return ListenResult::Listening;
}

// Retries only when a signal interrupted the call; any other error returns -1 with errno still
// set.
int accept_local_connection(int listen_fd) {
  for (;;) {
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The answer comes from the kernel, not from anything the peer sends. `uid` is left untouched on
// false.
bool local_peer_uid(int fd, uint32_t& uid) {
  ucred credentials {};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
  uid = credentials.uid;
  return true;
}

uint32_t current_user_id() { return static_cast<uint32_t>(geteuid()); }

// `timeout_ms` bounds each wait for room, not the whole transfer, so a slow peer that keeps
// reading can take longer. On false, part of the data may already have been sent.
bool send_all(int fd, const char* data, size_t size, int timeout_ms) {
  while (size > 0) {
    // MSG_DONTWAIT keeps this call from blocking even on a blocking socket, so that waiting
    // happens only in poll, under the time limit.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// With both ends non-blocking, a full pipe cannot stall the waker and a reader can drain it until
// it is empty.
bool make_wake_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

}  // namespace game::platform
