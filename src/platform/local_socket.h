#pragma once
// Unix-domain stream sockets for same-machine links: a private per-user
// folder to put them in, a listener that replaces a stale socket file but
// never one that still answers, the peer's user id, and whole-buffer sends.
// Every descriptor is close-on-exec, so started tools never inherit a link.
#include <cstddef>
#include <cstdint>
#include <string>

namespace game::platform {

// $XDG_RUNTIME_DIR/tavric, or tavric-<uid> in the temporary folder ($TMPDIR,
// else /tmp) when that variable is unset or empty.
std::string user_socket_folder();

// Creates `path` with mode 0700 when missing; an existing one must be a real
// directory (not a link) that belongs to this user and that no one else may
// enter. False with the reason otherwise.
bool ensure_private_folder(const std::string& path, std::string& error);

enum class ListenResult { Listening, InUse, Failed };

// A listening socket bound at `path` (in `fd`). A socket file there that no
// one answers is replaced; one that answers gives InUse; anything else that
// fails gives Failed with the reason.
ListenResult listen_local_socket(const std::string& path, int& fd, std::string& error);

// Connects to the socket at `path`; -1 with the reason when it cannot.
int connect_local_socket(const std::string& path, std::string& error);

// The next pending connection of a listening socket, -1 when none.
int accept_local_connection(int listen_fd);

// The user id of the process at the other end of a connected socket.
bool local_peer_uid(int fd, uint32_t& uid);

uint32_t current_user_id();

// Writes every byte (no SIGPIPE); gives up when the peer has not taken any
// of the data for `timeout_ms`. False on an error or the time limit.
bool send_all(int fd, const char* data, size_t size, int timeout_ms);

// Wakes a poll() on the other end: a close-on-exec pipe pair.
bool make_wake_pipe(int fds[2]);

}  // namespace game::platform
