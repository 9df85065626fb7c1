#pragma once
// The file operations of the save system (UTF-8 paths, binary) and the reader
// that falls back to the slot's backup.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game::save {

bool file_exists(const std::string& path);  // a folder counts
// Whole file; false when it cannot be opened or read.
bool read_file(const std::string& path, std::vector<uint8_t>& out);
// Replacing rename; 0 or -1 with errno set.
int rename_replace(const std::string& from, const std::string& to);
int remove_file(const std::string& path);
// Raises std::runtime_error "<label>: <strerror(errno)>".
[[noreturn]] void raise_errno(const char* label);

enum class ReadOutcome : int {
  FromSave = 0,        // the save file was usable
  RestoredBackup = 1,  // the backup was usable and now is the save file again
  NoFile = 2,          // neither file exists
  Corrupted = 3,       // a file exists but none is usable
};

struct ReadWithBackupResult {
  ReadOutcome outcome = ReadOutcome::NoFile;
  std::vector<uint8_t> bytes;
  std::string path;
};

using ValidityTest = std::function<bool(const uint8_t* data, size_t size)>;

// Removes a stale temporary file, then reads the save file or, only when it is
// missing or fails `valid`, the backup, which then replaces the save file.
ReadWithBackupResult read_with_backup(const std::string& save_path, const std::string& backup_path,
                                      const std::string& temp_path, const ValidityTest& valid);

// The test the save system uses: an envelope whose section container has a
// sound table and payloads that are well-formed JSON (or empty), so a file
// with a good header and a broken body falls back to a good backup.
bool is_loadable_save_image(const uint8_t* data, size_t size);

}  // namespace game::save
