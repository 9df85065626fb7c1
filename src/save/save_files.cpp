/*
 * Wraps the platform layer's file calls for the save code and picks which copy of a slot to use.
 * read_with_backup tries the save file, then the backup, and leaves the judgement of content to
 * the test passed in. is_loadable_save_image is such a test: it walks from the envelope to the
 * section table to each payload and turns exceptions into a plain false.
 */
#include "save/save_files.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/atomic_file.h"
#include "save/envelope.h"
#include "save/json_bytes.h"
#include "save/section_container.h"

namespace game::save {

bool file_exists(const std::string& path) { return platform::posix_file_ops().exists(path); }

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  return platform::read_whole_file(path, out);
}

int rename_replace(const std::string& from, const std::string& to) {
  return platform::posix_file_ops().rename_replace(from, to) ? 0 : -1;
}

int remove_file(const std::string& path) {
  return platform::posix_file_ops().remove(path) ? 0 : -1;
}

void raise_errno(const char* label) {
  // Copied first, because building the message may allocate and change errno.
  const int err = errno;
  throw std::runtime_error(std::string(label) + ": " + std::strerror(err));
}

ReadWithBackupResult read_with_backup(const std::string& save_path, const std::string& backup_path,
                                      const std::string& temp_path, const ValidityTest& valid) {
  if (file_exists(temp_path)) remove_file(temp_path);
  const bool save_exists = file_exists(save_path);
  const bool backup_exists = file_exists(backup_path);
  ReadWithBackupResult r;
  r.path = save_path;
  // An empty file counts as unusable before `valid` is asked.
  if (save_exists && read_file(save_path, r.bytes) && !r.bytes.empty() &&
      valid(r.bytes.data(), r.bytes.size())) {
    // A usable save file is the newest image: the backup is not read.
    r.outcome = ReadOutcome::FromSave;
    return r;
  }
  // Drops the rejected image, so its bytes never reach the caller.
  r.bytes.clear();
  if (backup_exists && read_file(backup_path, r.bytes) && !r.bytes.empty() &&
      valid(r.bytes.data(), r.bytes.size())) {
    // Reached only once the backup has passed the test; until then a bad save file stays in place.
    if (save_exists) remove_file(save_path);
    rename_replace(backup_path, save_path);
    r.outcome = ReadOutcome::RestoredBackup;
    return r;
  }
  r.bytes.clear();
  // Uses the existence seen before reading: a present but unreadable file gives Corrupted, not
  // NoFile.
  r.outcome = (!save_exists && !backup_exists) ? ReadOutcome::NoFile : ReadOutcome::Corrupted;
  return r;
}

bool is_loadable_save_image(const uint8_t* data, size_t size) {
  if (!envelope::is_envelope(data, size)) return false;
  try {
    const uint8_t* body = data + envelope::kHeaderSize;
    const size_t body_size = size - envelope::kHeaderSize;
    ContainerHeader container;
    unpack_header(body, body_size, container);
    for (const SectionEntry& e : container.entries) {
      // Payloads flagged to be skipped are not checked, so their content cannot reject the image.
      if (e.flags & kSectionFlagSkip) continue;
      if (e.size != 0 && !is_valid_json_bytes(body + e.offset, e.size)) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace game::save
