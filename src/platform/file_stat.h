#pragma once
// File status and read-only file access for the asset layer: status queries
// that follow symbolic links, positional reads, whole-file loads.
#include <cstdint>
#include <string>
#include <vector>

namespace game::platform {

enum class FileKind { None, Regular, Directory, Other };

struct FileStat {
  FileKind kind = FileKind::None;  // None: missing, or the status cannot be read
  uint64_t size = 0;               // bytes; 0 for anything but a regular file
  // Last-write time in 100-nanosecond ticks since the Unix epoch, times 100
  // (wrapping): nanoseconds at 100 ns resolution. 0 when unknown.
  uint64_t write_stamp = 0;
  bool exists() const { return kind != FileKind::None; }
};

// Status of `path`, following symbolic links.
FileStat stat_path(const std::string& path);

// A file opened for reading only; closed by the destructor. Reads are
// positional, so one object needs no position of its own.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens the regular file `path` for reading (folders, pipes and devices
  // are refused); false on failure.
  bool open(const std::string& path);
  void close();

  // Status of the open file itself (not of whatever the name points to now).
  FileStat stat() const;
  // Reads up to `len` bytes at `offset`; fewer only at the end of the file.
  // Returns the count read, or -1 on an error.
  int64_t read_at(uint64_t offset, void* dst, uint64_t len) const;

 private:
  int fd_ = -1;
};

// Loads a whole regular file; false (and `out` empty) when it cannot be read.
bool load_file(const std::string& path, std::vector<uint8_t>& out);

}  // namespace game::platform
