#include "platform/file_stat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace game::platform {
namespace {

FileStat from_stat(const struct stat& st) {
  FileStat out;
  if (S_ISREG(st.st_mode)) {
    out.kind = FileKind::Regular;
    out.size = static_cast<uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    out.kind = FileKind::Directory;
  } else {
    out.kind = FileKind::Other;
  }
  // Ticks of 100 ns, scaled back by 100, in wrapping unsigned arithmetic.
  uint64_t ticks = static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u +
                   static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  out.write_stamp = ticks * 100u;
  return out;
}

}  // namespace

FileStat stat_path(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return from_stat(st);
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const std::string& path) {
  close();
  if (path.empty()) return false;
  int fd;
  do {
    // Non-blocking, so that a named pipe cannot stall the open.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  // Only regular files: a folder cannot be read, and a pipe or a device
  // (an endless /dev/zero) would stall or exhaust a whole-file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

void ReadOnlyFile::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FileStat ReadOnlyFile::stat() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return from_stat(st);
}

int64_t ReadOnlyFile::read_at(uint64_t offset, void* dst, uint64_t len) const {
  if (fd_ < 0) return -1;
  if (len == 0) return 0;
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  auto* p = static_cast<char*>(dst);
  uint64_t done = 0;
  while (done < len) {
    uint64_t want = len - done;
    if (want > (1u << 30)) want = 1u << 30;
    ssize_t n = ::pread(fd_, p + done, static_cast<size_t>(want), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool load_file(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  FileStat st = file.stat();
  if (st.kind != FileKind::Regular) return false;
  // The size is a hint only: the file may grow or shrink while we read it.
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(st.size));
  } catch (...) {
    return false;
  }
  uint64_t have = 0;
  for (;;) {
    if (have == data.size()) {
      uint8_t probe;
      int64_t n = file.read_at(have, &probe, 1);
      if (n < 0) return false;
      if (n == 0) break;
      data.push_back(probe);
      have += 1;
      try {
        data.resize(data.size() + 65536);
      } catch (...) {
        return false;
      }
      continue;
    }
    int64_t n = file.read_at(have, data.data() + have, data.size() - have);
    if (n < 0) return false;
    if (n == 0) break;
    have += static_cast<uint64_t>(n);
  }
  data.resize(static_cast<size_t>(have));
  out = std::move(data);
  return true;
}

}  // namespace game::platform
