#pragma once
// A read-only, seekable window onto a file or a pack entry. Streams never
// copy or extract a pack entry: they read the pack file inside the entry's
// window. One thread at a time; opening needs no resolver state.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_stat.h"

namespace game {

struct AssetStream {
  enum class Origin { Start, Current, End };

  std::unique_ptr<platform::ReadOnlyFile> io;  // the open file
  uint64_t base = 0;  // window offset in the file; 0 for a plain file
  uint64_t size = 0;  // window length
  int64_t pos = 0;    // position within the window

  // Bytes read; 0 at or past the end and on failure (tell them apart by
  // comparing pos with size).
  uint64_t read(void* dst, uint64_t len);
  // A negative new position fails and leaves pos unchanged; positions past
  // the end are accepted (reads there return 0).
  bool seek(int64_t offset, Origin origin);
  void close();
};

using AssetStreamPtr = std::unique_ptr<AssetStream>;

// Opens a file by name or a pack entry path (assets/asset_read.h). Null on an
// empty or malformed path, a file that cannot be opened, or a pack that has
// changed (length or write stamp) since the entry path was made.
AssetStreamPtr open_asset_stream(const std::string& path);

}  // namespace game
