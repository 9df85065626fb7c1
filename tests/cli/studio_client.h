#pragma once
// What the studio is to a running engine, for process tests: the engine
// started in the background with its own runtime folder (so its socket is
// private to the test), and a client that speaks the link's line protocol
// and maps the shared frame surface.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/run_process.h"
#include "testkit/temp_dir.h"

extern char** environ;

namespace studio_test {

using Clock = std::chrono::steady_clock;

// build/tavric running until it ends or the object goes (SIGTERM, then
// SIGKILL after a grace period). Standard output and error are one stream.
class LiveEngine {
 public:
  explicit LiveEngine(const std::vector<std::string>& args, const std::string& runtime_dir = "",
                      const std::map<std::string, std::string>& extra_env = {}) {
    runtime_ = runtime_dir.empty() ? own_runtime_.path().string() : runtime_dir;
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const char* name : {"TAVRIC_PROJECT", "TAVRIC_RENDER_HDR", "TAVRIC_RENDER_HDR_OUTPUT",
                             "GAME_ENGINE_ASSET_OVERRIDE_DIR", "TMPDIR"}) {
      env.erase(name);
    }
    for (const auto& [k, v] : extra_env) env[k] = v;
    env["TAVRIC_NO_BOOT_DIALOG"] = "1";
    env["TAVRIC_SAVE_DIR"] = work_.path().string();
    env["XDG_RUNTIME_DIR"] = runtime_;
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    const std::string program = testkit::tavric_executable();
    pid_ = fork();
    if (pid_ == 0) {
      const int null_in = open("/dev/null", O_RDONLY);
      if (null_in >= 0) dup2(null_in, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      if (chdir(work_.path().c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& s : env_strings) envp.push_back(s.data());
      envp.push_back(nullptr);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] {
      char buf[4096];
      for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
          eof_ = true;
          changed_.notify_all();
          break;
        }
        output_.append(buf, static_cast<size_t>(n));
        changed_.notify_all();
      }
      close(fd);
    });
  }
  ~LiveEngine() {
    if (pid_ > 0 && !exit_status_) {
      kill(pid_, SIGTERM);
      if (!wait_exit(15)) {
        kill(pid_, SIGKILL);
        wait_exit(15);
      }
    }
    if (reader_.joinable()) reader_.join();
  }
  LiveEngine(const LiveEngine&) = delete;
  LiveEngine& operator=(const LiveEngine&) = delete;

  // True once the output holds `text` (the process may have ended since).
  bool wait_for(const std::string& text, int seconds = 30) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return output_.find(text) != std::string::npos || eof_; }) &&
           output_.find(text) != std::string::npos;
  }
  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  // The exit status once the process ended within `seconds` (-1: by a signal).
  std::optional<int> wait_exit(int seconds) {
    if (exit_status_) return exit_status_;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  std::string socket_path(int port) const {
    return runtime_ + "/tavric/studio-link-" + std::to_string(port) + ".sock";
  }
  const std::string& runtime_dir() const { return runtime_; }
  pid_t pid() const { return pid_; }

 private:
  testkit::TempDir own_runtime_;
  testkit::TempDir work_;
  std::string runtime_;
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool eof_ = false;
  std::optional<int> exit_status_;
};

// One studio connection.
class StudioClient {
 public:
  StudioClient() = default;
  ~StudioClient() { disconnect(); }
  StudioClient(const StudioClient&) = delete;
  StudioClient& operator=(const StudioClient&) = delete;

  // Retries until the engine listens (start-up takes a moment).
  bool connect_to(const std::string& path, int seconds = 30) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
      close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void disconnect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool send_raw(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool send(const nlohmann::json& message) { return send_raw(message.dump() + "\n"); }
  // Several messages in one write: the engine handles them in one frame.
  bool send_all(const std::vector<nlohmann::json>& messages) {
    std::string text;
    for (const nlohmann::json& m : messages) text += m.dump() + "\n";
    return send_raw(text);
  }
  // The next message, or nothing within `timeout_ms` (or when the engine closed).
  std::optional<nlohmann::json> next(int timeout_ms = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        const std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return nlohmann::json::parse(line, nullptr, false);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return std::nullopt;
      }
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  // The next message that is not an editor camera state (those come
  // whenever the camera moved).
  std::optional<nlohmann::json> next_reply(int timeout_ms = 10000) {
    for (;;) {
      std::optional<nlohmann::json> m = next(timeout_ms);
      if (!m || !m->is_object() || m->value("type", "") != "editor_camera_state") return m;
    }
  }
  // True when the engine closes the connection within `timeout_ms`.
  bool closed_by_engine(int timeout_ms = 5000) {
    while (next(timeout_ms)) {
    }
    return closed_;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
};

inline nlohmann::json error(const std::string& text) { return {{"type", "error"}, {"message", text}}; }

// The message every engine answers: the probe that shows nothing came before it.
inline const nlohmann::json kProbe = {{"type", "editor"}};
inline const nlohmann::json kProbeReply =
    error("unknown message type \"editor\" (hello, input, resize, editor_*; docs/studio-link.md)");

// A mapped, read-only view of a shared frame surface.
struct SurfaceView {
  uint32_t version = 0, width = 0, height = 0, stride = 0, format = 0;
  uint64_t sequence = 0, frames = 0;
  mode_t mode = 0;
  std::vector<uint8_t> pixels;  // BGRA rows
  bool ok = false;
};

inline SurfaceView read_surface(const std::string& name) {
  SurfaceView view;
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return view;
  struct stat st {};
  fstat(fd, &st);
  view.mode = st.st_mode & 0777;
  if (st.st_size < 64) {
    close(fd);
    return view;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return view;
  const uint8_t* base = static_cast<const uint8_t*>(map);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, base + at, 4);
    return v;
  };
  auto u64 = [&](size_t at) {
    uint64_t v;
    std::memcpy(&v, base + at, 8);
    return v;
  };
  // A whole frame: the same even sequence before and after the copy.
  for (int attempt = 0; attempt < 1000 && !view.ok; ++attempt) {
    const uint64_t before = __atomic_load_n(reinterpret_cast<const uint64_t*>(base + 24), __ATOMIC_ACQUIRE);
    if (before % 2 != 0 || std::memcmp(base, "TVSF", 4) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    view.version = u32(4);
    view.width = u32(8);
    view.height = u32(12);
    view.stride = u32(16);
    view.format = u32(20);
    view.frames = u64(32);
    const size_t bytes = static_cast<size_t>(view.stride) * view.height;
    if (64 + bytes > size) break;
    view.pixels.assign(base + 64, base + 64 + bytes);
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t after = __atomic_load_n(reinterpret_cast<const uint64_t*>(base + 24), __ATOMIC_ACQUIRE);
    view.sequence = before;
    view.ok = after == before;
  }
  munmap(map, size);
  return view;
}

}  // namespace studio_test
