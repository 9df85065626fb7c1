#pragma once
// Getting at an asset's bytes: whole-file reads on the main thread, immutable
// snapshots of the resolver's roots and packs for every other thread, and
// pack entry paths, which name a byte range of a pack file for decoders that
// open files by name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/pack_reader.h"

namespace game {

// An immutable copy of the resolver's roots and open packs; any number of
// threads may read through one at once. Keeps its packs alive.
struct AssetReadSnapshot {
  struct PakRef {
    std::string path;
    std::shared_ptr<GamePak> pak;
  };

  std::vector<std::string> override_roots;
  std::vector<std::string> loose_roots;
  std::vector<PakRef> paks;
  // Where write_project_file writes (ends in a separator); empty: unknown.
  std::string project_root;

  // The first source that holds `path`, whole; false (and `out` empty)
  // otherwise. A file that exists but cannot be read is passed over.
  bool read_bytes(const std::string& path, std::vector<uint8_t>& out) const;

  // Replaces the file at project root + `relative_path` (parent folders
  // made) through a temporary file of its own, so writers of one path at
  // once never share one and a reader never sees half a file. Refused
  // (false, nothing touched) while any pak is mounted or without a project
  // root; a failed write leaves no temporary file behind.
  // `reason`, when given, gets why a write was refused or failed.
  bool write_project_file(const std::string& relative_path, const std::vector<uint8_t>& bytes,
                          std::string* reason = nullptr) const;
};

// Main thread only (each refreshes the resolver first).
bool read_asset_bytes(const std::string& path, std::vector<uint8_t>& out);
// The bytes unchanged (no decoding, BOM or line-end handling).
bool read_asset_text(const std::string& path, std::string& out);
std::shared_ptr<const AssetReadSnapshot> current_asset_snapshot();
// A regular file for an override, loose or direct hit; a pack entry path for
// a pack hit; empty when not found.
std::string asset_file_path(const std::string& path);

// A parsed pack entry path (its digest is not kept).
struct PakEntryRef {
  std::string pak_path;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t stamp = 0;      // the mount's write stamp of the pack file
  uint64_t pack_size = 0;  // the pack file's length when opened
};

// "\x01pak\x01" offset "\x01" size "\x01" stamp "\x01" pack size "\x01"
// digest "\x01" pack file path.
std::string make_pak_entry_path(const PakEntryRef& ref, const std::string& sha256);
bool parse_pak_entry_path(const std::string& s, PakEntryRef& out);
bool is_pak_entry_path(const std::string& s);

}  // namespace game
