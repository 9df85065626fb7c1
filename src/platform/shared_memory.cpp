#include "platform/shared_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace game::platform {

bool SharedMemory::create(const std::string& name, size_t size, std::string& error) {
  close_and_unlink();
  if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos) {
    error = "bad shared-memory name \"" + name + "\"";
    return false;
  }
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier run that did not end cleanly; another user's object
    // cannot be removed (the folder is sticky) and the open below then fails.
    shm_unlink(name.c_str());
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    error = "shm_open " + name + ": " + std::strerror(errno);
    return false;
  }
  // The umask may have taken bits away, never added them; make it exact.
  fchmod(fd, 0600);
  fd_ = fd;
  name_ = name;
  if (!reserve(size, error)) {
    close_and_unlink();
    return false;
  }
  return true;
}

bool SharedMemory::reserve(size_t size, std::string& error) {
  if (fd_ < 0) {
    error = "the shared memory is not open";
    return false;
  }
  if (size <= size_ && data_ != nullptr) return true;
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    error = "ftruncate " + name_ + ": " + std::strerror(errno);
    return false;
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    error = "mmap " + name_ + ": " + std::strerror(errno);
    return false;
  }
  if (data_ != nullptr) munmap(data_, size_);
  data_ = static_cast<uint8_t*>(map);
  size_ = size;
  return true;
}

void SharedMemory::close_and_unlink() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) {
    close(fd_);
    shm_unlink(name_.c_str());
  }
  fd_ = -1;
  name_.clear();
}

}  // namespace game::platform
