#pragma once
// The default write strategy: the new image replaces the save file through a
// temporary file, and the previous save becomes the backup.
#include <string>

#include "save/save_strategies.h"

namespace game::platform {
class FileOps;
}

namespace game::save {

class AtomicWithBackupWriteStrategy final : public IWriteStrategy {
 public:
  // `ops` (not owned) replaces the system calls; null means the plain ones.
  AtomicWithBackupWriteStrategy(std::string save_path, std::string backup_path,
                                std::string temp_path, platform::FileOps* ops = nullptr);

  // Ignores `path` and writes its own three files. Raises std::runtime_error
  // "AtomicWithBackup: <step>: <error text>" on failure; the previous save
  // stays loadable (as the save file, or as the backup the reader restores).
  int Write(const std::string& path, const uint8_t* bytes, size_t size) override;
  // Refused: raises std::logic_error.
  void WriteDirect(const std::string& path, DirectWriter writer) override;

 private:
  std::string save_path_;
  std::string backup_path_;
  std::string temp_path_;
  platform::FileOps* ops_;
};

}  // namespace game::save
