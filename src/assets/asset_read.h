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

// Which mounted packs a read went through, so that a failure message about a
// shipped game's file says it was looked up in a pack (and what was wrong
// with the entry there) instead of naming only a loose path beside the pack.
struct AssetReadOrigin {
  std::vector<std::string> packs_searched;  // every mounted pack asked, in order
  std::string pack;                         // the pack that held the entry; empty: none did
  std::string pack_error;                   // why its bytes could not be read; empty: they were
  std::string sha256;                       // the entry's digest in that pack's manifest
};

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
  // `origin`, when given, is filled with the packs the lookup went through.
  bool read_bytes(const std::string& path, std::vector<uint8_t>& out, AssetReadOrigin* origin = nullptr) const;

  // Replaces the file at project root + `relative_path` (parent folders
  // made) through a temporary file of its own, so writers of one path at
  // once never share one and a reader never sees half a file. Refused
  // (false, nothing touched) while any pak is mounted or without a project
  // root; a failed write leaves no temporary file behind.
  // `reason`, when given, gets why a write was refused or failed.
  bool write_project_file(const std::string& relative_path, const std::vector<uint8_t>& bytes,
                          std::string* reason = nullptr) const;
};

// The pack part of a failure message, " (...)", or empty when no pack was
// asked. With `bytes` (what was read, then failed to decode) an entry whose
// bytes do not match its manifest digest is named as a damaged pack.
std::string asset_origin_note(const AssetReadOrigin& origin, const std::vector<uint8_t>* bytes = nullptr);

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
