#pragma once
// A named POSIX shared-memory object owned by this process: made with mode
// 0600 (only this user maps it), mapped read-write, grown on demand and
// unlinked when closed. Names are flat ("/name"), never paths.
#include <cstddef>
#include <cstdint>
#include <string>

namespace game::platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory() { close_and_unlink(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates `name` ("/..." without further slashes) of `size` bytes, zeroed.
  // An object of that name left by an earlier run of this user is replaced.
  bool create(const std::string& name, size_t size, std::string& error);
  // Makes the object at least `size` bytes; it never shrinks, so a reader
  // that mapped the old size never faults.
  bool reserve(size_t size, std::string& error);
  void close_and_unlink();

  bool is_open() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }

 private:
  std::string name_;
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace game::platform
