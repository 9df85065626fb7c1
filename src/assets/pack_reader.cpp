/*
 * Turns a pack's header and JSON manifest into a map from normalised path to byte range, then
 * serves entry bytes by opening the pack again for each read. open comes first: it fills the map
 * and records the file's size and write stamp, which read_entry compares with the disk before it
 * uses a stored offset. Stored and looked-up paths both pass through normalize_pak_path, so they
 * meet on the same key. A failed check in open leaves no path and no entries, so later lookups
 * find nothing.
 */
#include "assets/pack_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

#include "core/json_depth.h"
#include "platform/file_stat.h"

namespace game {
namespace {

// Built from shifts, so neither the host's byte order nor the pointer's alignment matters: bytes
// 28 00 00 00 (hexadecimal) give 40.
uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t read_u64(const uint8_t* p) {
  return uint64_t(read_u32(p)) | (uint64_t(read_u32(p + 4)) << 32);
}

// Compares by subtraction because a + b would already have wrapped: for b = 16, an a above
// UINT64_MAX - 16 overflows.
bool add_overflows(uint64_t a, uint64_t b) { return a > UINT64_MAX - b; }

// A JSON integer written without sign, fraction or exponent.
bool is_non_negative_integer(const nlohmann::json& v) { return v.is_number_unsigned(); }

// Lower-cases a digest of exactly 64 hexadecimal digits; false otherwise.
bool normalize_digest(std::string& s) {
  if (s.size() != 64) return false;
  for (char& c : s) {
    if (c >= 'A' && c <= 'F') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// A missing key and a value of another type both give an empty string, so a build_number written
// as the number 12 reads as empty.
std::string app_string(const nlohmann::json& app, const char* key) {
  auto it = app.find(key);
  if (it == app.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

// Entries stored before a later one proved bad are dropped too, so a half-read manifest does not
// stay visible. Returns false so that open can return its result directly.
bool GamePak::fail(std::string message) {
  path_.clear();
  entries_.clear();
  app_info_.reset();
  error_ = std::move(message);
  return false;
}

bool GamePak::open(const std::string& file_path) {
  path_.clear();
  error_.clear();
  entries_.clear();
  pack_size_ = 0;
  write_stamp_ = 0;
  app_info_.reset();

  platform::ReadOnlyFile file;
  if (!file.open(file_path)) return fail("cannot open pack");

  uint8_t header[kPakHeaderSize];
  if (file.read_at(0, header, sizeof header) != static_cast<int64_t>(sizeof header)) {
    return fail("pack header is truncated");
  }
  if (std::memcmp(header, "GEPK0001", 8) != 0) return fail("pack magic mismatch");
  if (read_u32(header + 8) != 1 || read_u32(header + 12) != kPakHeaderSize) return fail("unsupported pack version");

  platform::FileStat st = file.stat();
  if (st.kind != platform::FileKind::Regular) return fail("cannot determine pack size");
  pack_size_ = st.size;
  write_stamp_ = st.write_stamp;

  const uint64_t manifest_offset = read_u64(header + 16);
  const uint64_t manifest_size = read_u64(header + 24);
  const uint64_t file_count = read_u64(header + 32);
  // The overflow test must come before the sum, which is exact only once it has passed. The
  // manifest may end exactly at the end of the file.
  if (manifest_offset < kPakHeaderSize || add_overflows(manifest_offset, manifest_size) ||
      manifest_offset + manifest_size > pack_size_) {
    return fail("pack manifest bounds are invalid");
  }
  // Checked before the buffer below is allocated, so a header field cannot ask for more than the
  // limit.
  if (manifest_size > kPakMaxManifestSize) return fail("pack manifest is too large");

  std::string text(static_cast<size_t>(manifest_size), '\0');
  if (manifest_size > 0 &&
      file.read_at(manifest_offset, text.data(), manifest_size) != static_cast<int64_t>(manifest_size)) {
    return fail("pack manifest is truncated");
  }
  file.close();

  nlohmann::json root;
  try {
    root = parse_project_json<nlohmann::json>(text);
  } catch (const std::exception& e) {
    return fail(std::string("pack manifest JSON error: ") + e.what());
  }

  if (!root.is_object()) return fail("pack manifest missing files array");
  auto files = root.find("files");
  if (files == root.end() || !files->is_array()) return fail("pack manifest missing files array");
  if (files->size() != file_count) return fail("pack manifest file count mismatch");

  for (const nlohmann::json& item : *files) {
    if (!item.is_object()) return fail("pack manifest file entry is not an object");
    auto path = item.find("path");
    auto offset = item.find("offset");
    auto size = item.find("size");
    auto digest = item.find("sha256");
    if (path == item.end() || !path->is_string() || offset == item.end() || !is_non_negative_integer(*offset) ||
        size == item.end() || !is_non_negative_integer(*size) || digest == item.end() || !digest->is_string()) {
      return fail("pack manifest file entry is malformed");
    }
    std::string normalized = normalize_pak_path(path->get_ref<const std::string&>());
    if (normalized.empty()) return fail("pack manifest contains an invalid path");
    PakEntry entry;
    entry.offset = offset->get<uint64_t>();
    entry.size = size->get<uint64_t>();
    // An entry lies wholly between header and manifest: with the manifest at 1000, one at offset
    // 40 may hold at most 960 bytes.
    if (entry.offset < kPakHeaderSize || add_overflows(entry.offset, entry.size) ||
        entry.offset + entry.size > manifest_offset) {
      return fail("pack file entry bounds are invalid");
    }
    entry.sha256 = digest->get<std::string>();
    if (!normalize_digest(entry.sha256)) return fail("pack file entry sha256 is malformed");
    // Two manifest paths that normalise alike share one key and the later entry wins, so the map
    // can hold fewer entries than file_count.
    entries_[std::move(normalized)] = std::move(entry);
  }

  auto app = root.find("app");
  if (app != root.end() && app->is_object()) {
    app_info_ = PakAppInfo{app_string(*app, "profile"),      app_string(*app, "version"),
                           app_string(*app, "build_number"), app_string(*app, "display_name"),
                           app_string(*app, "platform"),     app_string(*app, "workflow")};
  }
  path_ = file_path;
  return true;
}

bool GamePak::find(std::string_view entry_path) const { return find_entry(entry_path) != nullptr; }

const PakEntry* GamePak::find_entry(std::string_view entry_path) const {
  std::string key = normalize_pak_path(entry_path);
  if (key.empty()) return nullptr;
  auto it = entries_.find(key);
  // Points into entries_, so another open, which clears the map, invalidates it.
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> GamePak::list_paths() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [path, entry] : entries_) out.push_back(path);
  std::sort(out.begin(), out.end());
  return out;
}

bool GamePak::read_entry(std::string_view entry_path, std::vector<uint8_t>& out, std::string* error) const {
  out.clear();
  auto set_error = [error](std::string_view message) {
    if (error != nullptr) *error = std::string(message);
    return false;
  };
  const PakEntry* entry = find_entry(entry_path);
  if (entry == nullptr) return set_error("no such pack entry");
  // Each call has its own file object, so concurrent reads share no open file.
  platform::ReadOnlyFile file;
  if (!file.open(path_)) return set_error("cannot open pack");
  // The offsets belong to the file as it was opened: a rewritten pack (other
  // length or write stamp) would hand out bytes of some other entry.
  platform::FileStat st = file.stat();
  if (st.kind != platform::FileKind::Regular || st.size != pack_size_ || st.write_stamp != write_stamp_) {
    return set_error(kPakChangedOnDisk);
  }
  // An empty entry succeeds with empty output, but only after the size and stamp check above.
  if (entry->size == 0) return true;
  try {
    out.resize(static_cast<size_t>(entry->size));
  } catch (...) {
    out.clear();
    return set_error("pack entry is too large to read");
  }
  if (file.read_at(entry->offset, out.data(), entry->size) != static_cast<int64_t>(entry->size)) {
    out.clear();
    return set_error("pack entry is truncated");
  }
  return true;
}

}  // namespace game
