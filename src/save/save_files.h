#pragma once
// The file operations of the save system (UTF-8 paths, binary) and the reader
// that falls back to the slot's backup.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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

// Whether a valid backup holds what a valid save file lost (so the backup is
// the one to load).
using PreferBackup = std::function<bool(const std::vector<uint8_t>& save, const std::vector<uint8_t>& backup)>;

// Removes a stale temporary file, then reads the save file or, when it is
// missing or fails `valid` (or `prefer_backup` says so), the backup, which
// then replaces the save file.
ReadWithBackupResult read_with_backup(const std::string& save_path, const std::string& backup_path,
                                      const std::string& temp_path, const ValidityTest& valid,
                                      const PreferBackup& prefer_backup = nullptr);

// The test the save system uses: an envelope whose section container has a
// sound table and payloads that are well-formed JSON (or empty), so a file
// with a good header and a broken body falls back to a good backup.
bool is_loadable_save_image(const uint8_t* data, size_t size);

// Section index -> version of every section a save image gives (skipped
// entries give nothing); empty when the image cannot be read.
std::map<int, uint32_t> given_sections(const std::vector<uint8_t>& image);

// Whether `older` gives a section that `newer` lacks or holds at a lower
// version: such an older image must not be rotated away.
bool gives_sections_missing_from(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer);

}  // namespace game::save
