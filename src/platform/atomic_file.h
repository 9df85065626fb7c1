#pragma once
// Whole-file replacement that never leaves a reader without a complete file:
// the new image goes to a temporary sibling, is flushed, and is renamed over
// the target; the folder is flushed last so the renames survive a power cut.
// Every system call goes through FileOps so a test can make any step fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace game::platform {

// The POSIX calls the atomic writers are made of. Each failing call returns
// false (or -1) with errno set, as the system call would.
class FileOps {
 public:
  virtual ~FileOps() = default;
  // Creates or truncates `path` for writing (mode 0666 before the umask).
  virtual int open_for_write(const std::string& path);
  // Creates `path` for writing only when nothing has that name yet (O_EXCL):
  // fails with EEXIST otherwise, so no two writers ever share the file.
  virtual int create_exclusive(const std::string& path);
  // Writes every byte, in chunks, retrying interrupted writes.
  virtual bool write_all(int fd, const uint8_t* data, size_t size);
  virtual bool sync(int fd);
  virtual bool close(int fd);
  // rename(2): replaces `to` atomically when it exists.
  virtual bool rename_replace(const std::string& from, const std::string& to);
  virtual bool exists(const std::string& path);
  virtual bool remove(const std::string& path);
  // Flushes the folder entry list; file systems that cannot do that count as done.
  virtual bool sync_dir(const std::string& dir);
};

// The process-wide plain implementation.
FileOps& posix_file_ops();

// The step of a write that failed.
enum class AtomicStep {
  None,
  OpenTemp,
  WriteTemp,
  SyncTemp,
  CloseTemp,
  RenameTargetToBackup,
  RenameTempToTarget,
  SyncDir,
};

struct AtomicWriteResult {
  AtomicStep failed_step = AtomicStep::None;
  int error = 0;  // errno of the failing call
  std::string temp;  // the temporary file the write used (or tried to create)
  bool ok() const { return failed_step == AtomicStep::None; }
};

struct BackupFilePaths {
  std::string target;
  std::string backup;
  std::string temp;
};

// Writes `data` to paths.temp and flushes it, moves an existing target to
// paths.backup, moves the temporary file to the target and flushes the
// folder, in that order. On failure before the target moved, the temporary
// file is removed and the target is untouched; when the final rename fails
// the backup is put back as the target (the temporary file stays, a later
// read removes it). The folder flush runs only when both renames succeeded.
AtomicWriteResult write_file_with_backup(const BackupFilePaths& paths, const uint8_t* data,
                                         size_t size, FileOps& ops = posix_file_ops());

// The same without a backup: temporary file, flush, rename, folder flush.
// Each call makes a temporary sibling of its own ("<target>.<pid>.<n>.tmp",
// or ".<name hash>.<pid>.<n>.tmp" when the long form would pass the folder's
// name limit), created exclusively and locked while it is written, so
// writers of one target at once, in this process or another, never write
// into each other's file: the last rename wins and the target is always one
// writer's whole image. A failed call removes its own temporary file; every
// call first removes the temporary files of this target whose writers are
// gone (their lock is free).
AtomicWriteResult write_file_atomically(const std::string& target, const uint8_t* data, size_t size,
                                        FileOps& ops = posix_file_ops());

// The system's reason for a failed write and the step, for reports:
// "No space left on device (write temp)". Empty when it succeeded.
std::string atomic_write_reason(const AtomicWriteResult& result);

// Reads a whole file in binary; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out);

// The folder part of `path` ("." when it has none).
std::string parent_folder(const std::string& path);

// A short name for a step, for messages ("open temp", "rename temp→target").
const char* atomic_step_name(AtomicStep step);

}  // namespace game::platform
