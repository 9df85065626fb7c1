#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Temporary names are "<target>.<pid>.<n>.tmp" when that fits the folder's
// name limit, else ".<hash of the name>.<pid>.<n>.tmp": a name the file
// system takes as a target can always be written.
constexpr int kTempNameAttempts = 64;
std::atomic<uint64_t> g_temp_counter{0};

size_t name_limit(const std::string& dir) {
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_prefix(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The part of a temporary name before "<pid>.<n>.tmp", for one target.
std::string temp_stem(const std::string& target) {
  const std::string base = base_name(target);
  // The longest suffix a name gets: two 20-digit numbers, two dots, ".tmp".
  constexpr size_t kLongestSuffix = 1 + 20 + 1 + 20 + 4;
  if (base.size() + kLongestSuffix <= name_limit(parent_folder(target))) return base + ".";
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : base) hash = (hash ^ c) * 0x100000001b3ull;
  char text[20];
  std::snprintf(text, sizeof text, ".%016llx.", static_cast<unsigned long long>(hash));
  return text;
}

bool digits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "<stem><digits>.<digits>.tmp"
bool is_temp_of(const std::string& name, const std::string& stem) {
  if (name.size() <= stem.size() + 4 || name.compare(0, stem.size(), stem) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  const size_t end = name.size() - 4;
  const size_t dot = name.find('.', stem.size());
  return dot < end && digits(name, stem.size(), dot) && digits(name, dot + 1, end);
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A writer holds an exclusive lock on its temporary file from before its
// first byte until after its rename, so a lock anyone else can take marks a
// file whose writer is gone (killed, or its machine restarted). flock works
// across pid namespaces, where pids say nothing. Returns the locked
// descriptor, or -1 when the file is in use or gone.
int lock_if_unused(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes the temporary files of this target's writers that are no longer
// running, so a killed bake leaves nothing behind once the next one runs.
void remove_dead_writers_temps(const std::string& target) {
  const std::string dir = parent_folder(target);
  const std::string stem = temp_stem(target);
  const std::string prefix = folder_prefix(target);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    if (is_temp_of(e->d_name, stem)) stale.push_back(prefix + e->d_name);
  }
  ::closedir(d);
  for (const std::string& path : stale) {
    const int fd = lock_if_unused(path);
    if (fd < 0) continue;
    struct stat held, named;
    // Unlink only the very file whose lock is held.
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_inode(held, named)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

// Takes the writer's lock on the temporary file it just created (through a
// second descriptor, so it outlives the close before the rename). Fails when
// a remover took the file between its creation and the lock.
int hold_temp(int fd, const std::string& temp) {
  const int lock = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lock < 0) return -1;
  struct stat mine, held, named;
  const bool locked = ::flock(lock, LOCK_EX | LOCK_NB) == 0 ||
                      errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP;  // no locks here: go on unlocked
  if (!locked || ::fstat(fd, &mine) != 0 || ::fstat(lock, &held) != 0 || ::lstat(temp.c_str(), &named) != 0 ||
      !same_inode(mine, held) || !same_inode(mine, named)) {
    ::close(lock);
    return -1;
  }
  return lock;
}

struct UniqueTemp {
  AtomicWriteResult result;
  int lock = -1;  // held until the temporary file is renamed or removed
};

UniqueTemp write_unique_temp(const std::string& target, const uint8_t* data, size_t size, FileOps& ops) {
  remove_dead_writers_temps(target);
  const std::string prefix = folder_prefix(target) + temp_stem(target) +
                             std::to_string(static_cast<long long>(::getpid())) + ".";
  std::string temp;
  int fd = -1;
  int lock = -1;
  int error = 0;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = prefix + std::to_string(g_temp_counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd = ops.create_exclusive(temp);
    if (fd < 0) {
      error = errno;
      if (error != EEXIST) break;
      continue;
    }
    lock = hold_temp(fd, temp);
    if (lock < 0) {
      // A remover took this name's file: it is gone, try the next name.
      ops.close(fd);
      fd = -1;
      error = EEXIST;
    }
  }
  UniqueTemp out;
  out.result = fd < 0 ? fail(AtomicStep::OpenTemp, error) : finish_temp(fd, temp, data, size, ops);
  out.result.temp = temp;
  if (out.result.ok()) {
    out.lock = lock;
  } else if (lock >= 0) {
    ::close(lock);
  }
  return out;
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
  UniqueTemp t = write_unique_temp(target, data, size, ops);
  AtomicWriteResult r = t.result;
  if (r.ok() && !ops.rename_replace(r.temp, target)) {
    const int err = errno;
    ops.remove(r.temp);
    r = fail(AtomicStep::RenameTempToTarget, err);
    r.temp = t.result.temp;
  }
  if (t.lock >= 0) ::close(t.lock);
  if (!r.ok()) return r;
  if (!ops.sync_dir(parent_folder(target))) {
    AtomicWriteResult failed = fail(AtomicStep::SyncDir, errno);
    failed.temp = r.temp;
    return failed;
  }
  return r;
}

std::string atomic_write_reason(const AtomicWriteResult& result) {
  if (result.ok()) return {};
  return std::string(std::strerror(result.error)) + " (" + atomic_step_name(result.failed_step) + ")";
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
