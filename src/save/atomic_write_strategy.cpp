/*
 * Hands a finished save image to the platform's backup-keeping file writer and turns a failed step
 * into an exception that names the step. The constructor fixes the three paths and the optional
 * file operations, and Write passes them on unchanged, so nothing is carried over from one write
 * to the next.
 */
#include "save/atomic_write_strategy.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/atomic_file.h"
#include "save/save_files.h"

namespace game::save {
namespace {

const char* step_label(platform::AtomicStep step) {
  using platform::AtomicStep;
  switch (step) {
    case AtomicStep::OpenTemp:
      return "AtomicWithBackup: open tmp";
    case AtomicStep::WriteTemp:
      return "save::write";
    case AtomicStep::SyncTemp:
      return "AtomicWithBackup: fsync tmp";
    case AtomicStep::CloseTemp:
      return "AtomicWithBackup: close tmp";
    case AtomicStep::RenameTargetToBackup:
      return "AtomicWithBackup: rename save→bak";
    case AtomicStep::RenameTempToTarget:
      return "AtomicWithBackup: rename tmp→save";
    case AtomicStep::SyncDir:
      return "AtomicWithBackup: fsync dir";
    case AtomicStep::None:
      // None leaves the switch for the bare prefix below, which also serves a value that has no
      // case.
      break;
  }
  return "AtomicWithBackup";
}

}  // namespace

AtomicWithBackupWriteStrategy::AtomicWithBackupWriteStrategy(std::string save_path,
                                                             std::string backup_path,
                                                             std::string temp_path,
                                                             platform::FileOps* ops)
    : save_path_(std::move(save_path)),
      backup_path_(std::move(backup_path)),
      temp_path_(std::move(temp_path)),
      ops_(ops) {}

int AtomicWithBackupWriteStrategy::Write(const std::string&, const uint8_t* bytes, size_t size) {
  // Only the pointer is stored, so a caller's FileOps object must outlive this strategy.
  platform::FileOps& ops = ops_ != nullptr ? *ops_ : platform::posix_file_ops();
  const platform::AtomicWriteResult r =
      platform::write_file_with_backup({save_path_, backup_path_, temp_path_}, bytes, size, ops);
  if (!r.ok()) {
    // raise_errno is given only the label, so errno carries the failed step's code. Keep this
    // directly before the call, since a library call in between may overwrite it.
    errno = r.error;
    raise_errno(step_label(r.failed_step));
  }
  return 0;
}

void AtomicWithBackupWriteStrategy::WriteDirect(const std::string&, DirectWriter writer) {
  writer = nullptr;
  throw std::logic_error("AtomicWithBackupWriteStrategy::WriteDirect: Phase 2");
}

}  // namespace game::save
