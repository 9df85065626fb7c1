#pragma once
// Writes game.pak files for tests: a 40-byte header, the entries' bytes and a
// JSON manifest. Every part can be bent (header fields, the manifest's JSON
// or text, bytes after the manifest) to build broken packs as well.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/sha256.h"

namespace testkit {

struct PakItem {
  std::string path;
  std::string data;
};

struct PakOptions {
  std::string magic = "GEPK0001";
  uint32_t version = 1;
  uint32_t header_size = 40;
  // Header fields written instead of the true values.
  std::optional<uint64_t> manifest_offset;
  std::optional<uint64_t> manifest_size;
  std::optional<uint64_t> file_count;
  // The "app" object (or any other value) of the manifest.
  std::optional<nlohmann::json> app;
  // Changes the generated manifest before it is written.
  std::function<void(nlohmann::json&)> edit_manifest;
  // The manifest's text, instead of the generated JSON.
  std::optional<std::string> manifest_text;
  // Bytes after the manifest.
  std::string trailing;

  // Chained setters, so a call site names only what it bends.
  PakOptions& with_magic(std::string v) { magic = std::move(v); return *this; }
  PakOptions& with_version(uint32_t v) { version = v; return *this; }
  PakOptions& with_header_size(uint32_t v) { header_size = v; return *this; }
  PakOptions& with_manifest_offset(uint64_t v) { manifest_offset = v; return *this; }
  PakOptions& with_manifest_size(uint64_t v) { manifest_size = v; return *this; }
  PakOptions& with_file_count(uint64_t v) { file_count = v; return *this; }
  PakOptions& with_app(nlohmann::json v) { app = std::move(v); return *this; }
  PakOptions& with_edit(std::function<void(nlohmann::json&)> f) { edit_manifest = std::move(f); return *this; }
  PakOptions& with_manifest_text(std::string v) { manifest_text = std::move(v); return *this; }
  PakOptions& with_trailing(std::string v) { trailing = std::move(v); return *this; }
};

inline void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The generated manifest: each item's bytes follow the header in order.
inline nlohmann::json pak_manifest(const std::vector<PakItem>& items, const PakOptions& options = {}) {
  nlohmann::json files = nlohmann::json::array();
  uint64_t offset = 40;
  for (const PakItem& item : items) {
    files.push_back({{"path", item.path},
                     {"offset", offset},
                     {"size", static_cast<uint64_t>(item.data.size())},
                     {"sha256", game::sha256_hex(item.data.data(), item.data.size())}});
    offset += item.data.size();
  }
  nlohmann::json manifest = {{"files", files}};
  if (options.app) manifest["app"] = *options.app;
  if (options.edit_manifest) options.edit_manifest(manifest);
  return manifest;
}

// The bytes of a whole pack.
inline std::string make_pak(const std::vector<PakItem>& items, const PakOptions& options = {}) {
  std::string body;
  for (const PakItem& item : items) body += item.data;
  const std::string manifest = options.manifest_text ? *options.manifest_text : pak_manifest(items, options).dump();
  std::string out = options.magic.substr(0, 8);
  out.resize(8, '\0');
  put_u32(out, options.version);
  put_u32(out, options.header_size);
  put_u64(out, options.manifest_offset.value_or(40 + body.size()));
  put_u64(out, options.manifest_size.value_or(manifest.size()));
  put_u64(out, options.file_count.value_or(items.size()));
  out += body;
  out += manifest;
  out += options.trailing;
  return out;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_pak(const std::filesystem::path& path, const std::vector<PakItem>& items,
                      const PakOptions& options = {}) {
  write_bytes(path, make_pak(items, options));
}

// Moves the file's write time by `seconds`, so a rewrite is told apart from
// the original without waiting for the clock.
inline void shift_write_time(const std::filesystem::path& path, int seconds) {
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
}

}  // namespace testkit
