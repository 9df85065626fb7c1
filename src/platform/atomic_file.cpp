#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace game::platform {
namespace {

constexpr size_t kMaxChunk = size_t{1} << 30;  // keep single calls well below SSIZE_MAX

AtomicWriteResult fail(AtomicStep step, int error) {
  AtomicWriteResult r;
  r.failed_step = step;
  r.error = error != 0 ? error : EIO;
  return r;
}

// Writes, flushes and closes an open temporary file; removes it on any failure.
AtomicWriteResult finish_temp(int fd, const std::string& temp, const uint8_t* data, size_t size,
                              FileOps& ops) {
  AtomicStep step = AtomicStep::None;
  if (!ops.write_all(fd, data, size)) {
    step = AtomicStep::WriteTemp;
  } else if (!ops.sync(fd)) {
    step = AtomicStep::SyncTemp;
  }
  if (step != AtomicStep::None) {
    int err = errno;
    ops.close(fd);
    ops.remove(temp);
    return fail(step, err);
  }
  if (!ops.close(fd)) {
    int err = errno;
    ops.remove(temp);
    return fail(AtomicStep::CloseTemp, err);
  }
  return {};
}

AtomicWriteResult write_temp(const std::string& temp, const uint8_t* data, size_t size,
                             FileOps& ops) {
  int fd = ops.open_for_write(temp);
  if (fd < 0) return fail(AtomicStep::OpenTemp, errno);
  return finish_temp(fd, temp, data, size, ops);
}

// A stale file of a killed writer whose pid came back may hold a name: the
// next counter values are tried before giving up.
constexpr int kTempNameAttempts = 64;
std::atomic<uint64_t> g_temp_counter{0};

AtomicWriteResult write_unique_temp(const std::string& target, const uint8_t* data, size_t size,
                                    FileOps& ops) {
  const std::string prefix = target + "." + std::to_string(static_cast<long long>(::getpid())) + ".";
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = prefix + std::to_string(g_temp_counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd = ops.create_exclusive(temp);
    if (fd < 0 && errno != EEXIST) break;
  }
  AtomicWriteResult r = fd < 0 ? fail(AtomicStep::OpenTemp, errno) : finish_temp(fd, temp, data, size, ops);
  r.temp = temp;
  return r;
}

}  // namespace

int FileOps::create_exclusive(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FileOps::open_for_write(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool FileOps::write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t chunk = size < kMaxChunk ? size : kMaxChunk;
    ssize_t n = ::write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FileOps::sync(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool FileOps::close(int fd) {
  // close(2) must not be retried on EINTR on Linux: the descriptor is gone.
  return ::close(fd) == 0;
}

bool FileOps::rename_replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileOps::exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool FileOps::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FileOps::sync_dir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  int err = errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the renames are as safe as they get there.
  if (r != 0 && (err == EINVAL || err == ENOTSUP || err == EROFS)) return true;
  errno = err;
  return r == 0;
}

FileOps& posix_file_ops() {
  static FileOps ops;
  return ops;
}

AtomicWriteResult write_file_with_backup(const BackupFilePaths& paths, const uint8_t* data,
                                         size_t size, FileOps& ops) {
  AtomicWriteResult r = write_temp(paths.temp, data, size, ops);
  if (!r.ok()) return r;
  if (ops.exists(paths.target) && !ops.rename_replace(paths.target, paths.backup)) {
    int err = errno;
    ops.remove(paths.temp);
    return fail(AtomicStep::RenameTargetToBackup, err);
  }
  if (!ops.rename_replace(paths.temp, paths.target)) {
    int err = errno;
    // Never leave the slot without its file: the previous image goes back.
    if (ops.exists(paths.backup) && !ops.exists(paths.target)) {
      ops.rename_replace(paths.backup, paths.target);
    }
    return fail(AtomicStep::RenameTempToTarget, err);
  }
  if (!ops.sync_dir(parent_folder(paths.target))) return fail(AtomicStep::SyncDir, errno);
  return {};
}

AtomicWriteResult write_file_atomically(const std::string& target, const uint8_t* data, size_t size,
                                        FileOps& ops) {
  AtomicWriteResult r = write_unique_temp(target, data, size, ops);
  if (!r.ok()) return r;
  if (!ops.rename_replace(r.temp, target)) {
    int err = errno;
    ops.remove(r.temp);
    AtomicWriteResult failed = fail(AtomicStep::RenameTempToTarget, err);
    failed.temp = r.temp;
    return failed;
  }
  if (!ops.sync_dir(parent_folder(target))) {
    AtomicWriteResult failed = fail(AtomicStep::SyncDir, errno);
    failed.temp = r.temp;
    return failed;
  }
  return r;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  bool ok = true;
  uint8_t extra[4096];
  for (;;) {
    // Past the size fstat gave, read into a small buffer: the file may have grown.
    bool inside = done < out.size();
    size_t want = inside ? out.size() - done : sizeof extra;
    if (want > kMaxChunk) want = kMaxChunk;
    ssize_t n = ::read(fd, inside ? out.data() + done : extra, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!inside) out.insert(out.end(), extra, extra + n);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(done);
  return ok;
}

std::string parent_folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

const char* atomic_step_name(AtomicStep step) {
  switch (step) {
    case AtomicStep::None:
      return "none";
    case AtomicStep::OpenTemp:
      return "open temp";
    case AtomicStep::WriteTemp:
      return "write temp";
    case AtomicStep::SyncTemp:
      return "fsync temp";
    case AtomicStep::CloseTemp:
      return "close temp";
    case AtomicStep::RenameTargetToBackup:
      return "rename target→backup";
    case AtomicStep::RenameTempToTarget:
      return "rename temp→target";
    case AtomicStep::SyncDir:
      return "fsync folder";
  }
  return "unknown";
}

}  // namespace game::platform
