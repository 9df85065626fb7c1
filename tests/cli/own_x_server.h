#pragma once
// A private Xvfb server for one test that sends keys or clicks with XTest.
// The suite's shared server runs many windowed tests at once, and any of
// their windows can take the keyboard focus between the moment a test gives
// it to its own window and the moment the fake key arrives. On a server of
// its own nothing else can. While it lives DISPLAY names it, so the engine
// the test starts and the test's own X calls both use it; without Xvfb the
// shared DISPLAY stays.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace x11_test {

class OwnXServer {
 public:
  OwnXServer() {
    if (const char* d = std::getenv("DISPLAY")) previous_ = d;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // -displayfd: the number arrives once the server accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      stop();
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~OwnXServer() {
    stop();
    if (!previous_.empty()) setenv("DISPLAY", previous_.c_str(), 1);
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string previous_;
};

}  // namespace x11_test
