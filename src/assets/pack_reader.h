#pragma once
// Reader of game.pak: a 40-byte little-endian header ("GEPK0001", version 1,
// header size 40, manifest offset, manifest size <= 64 MiB, file count), the
// entries' raw bytes, and a JSON manifest listing each entry's path, offset,
// size and sha256, with an optional "app" object of build information.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/asset_paths.h"

namespace game {

struct PakEntry {
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct PakAppInfo {
  std::string profile;
  std::string version;
  std::string build_number;
  std::string display_name;
  std::string platform;
  std::string workflow;
};

// Largest manifest a pack may carry.
inline constexpr uint64_t kPakMaxManifestSize = 64ull * 1024 * 1024;
inline constexpr uint64_t kPakHeaderSize = 40;

// Opened once, then read-only: lookups and entry reads may run on any number
// of threads at once. Holds no open file between calls.
class GamePak {
 public:
  // Resets the object and opens `file_path`; on false `error()` tells why.
  // Never throws.
  bool open(const std::string& file_path);

  // Lookups normalise the path first; matching is exact and case-sensitive.
  bool find(std::string_view entry_path) const;
  // Valid as long as this object lives; null when there is no such entry.
  const PakEntry* find_entry(std::string_view entry_path) const;
  // Every entry path, ascending by byte value.
  std::vector<std::string> list_paths() const;

  // The entry's bytes, read anew from the pack file. False (and `out` empty)
  // when there is no such entry, the file cannot be read, or the file has
  // changed on disk since open (other length or write stamp), in which case
  // its offsets no longer hold. `error` (optional) receives the reason.
  bool read_entry(std::string_view entry_path, std::vector<uint8_t>& out, std::string* error = nullptr) const;

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  const std::unordered_map<std::string, PakEntry>& entries() const { return entries_; }
  // The file's length and write stamp when it was opened.
  uint64_t pack_size() const { return pack_size_; }
  uint64_t write_stamp() const { return write_stamp_; }
  // Present exactly when the manifest has an "app" object.
  const std::optional<PakAppInfo>& app_info() const { return app_info_; }

 private:
  bool fail(std::string message);

  std::string path_;
  std::string error_;
  std::unordered_map<std::string, PakEntry> entries_;
  uint64_t pack_size_ = 0;
  uint64_t write_stamp_ = 0;
  std::optional<PakAppInfo> app_info_;
};

// Message of a whole-entry read refused because the pack changed on disk.
inline constexpr std::string_view kPakChangedOnDisk = "pack file changed on disk since it was opened";

}  // namespace game
