/*
 * Opens a plain file or a pack entry as a window of base and size, then serves reads and seeks
 * relative to that window. The reads clamp to the window, so a pack entry never runs on into its
 * neighbour.
 */
#include "assets/asset_stream.h"

#include <algorithm>

#include "assets/asset_read.h"

namespace game {

uint64_t AssetStream::read(void* dst, uint64_t len) {
  if (io == nullptr || dst == nullptr || len == 0 || pos < 0 || static_cast<uint64_t>(pos) >= size) return 0;
  // With size 100, pos 90 and len 64 this asks for 10 bytes. The check above, pos < size, keeps
  // the subtraction from wrapping.
  const uint64_t want = std::min<uint64_t>(size - static_cast<uint64_t>(pos), len);
  // Positional reads: the file's own position is never relied on.
  int64_t n = io->read_at(base + static_cast<uint64_t>(pos), dst, want);
  if (n <= 0) return 0;
  pos += n;
  return static_cast<uint64_t>(n);
}

bool AssetStream::seek(int64_t offset, Origin origin) {
  int64_t from = 0;
  if (origin == Origin::Current) from = pos;
  if (origin == Origin::End) from = static_cast<int64_t>(size);
  int64_t next;
  // From the end of a 100-byte window, -10 gives 90, while -101 gives -1 and is refused.
  if (__builtin_add_overflow(from, offset, &next) || next < 0) return false;
  pos = next;
  return true;
}

void AssetStream::close() { io.reset(); }

AssetStreamPtr open_asset_stream(const std::string& path) {
  if (path.empty()) return nullptr;
  std::string file_path = path;
  PakEntryRef ref;
  const bool entry = is_pak_entry_path(path);
  if (entry) {
    if (!parse_pak_entry_path(path, ref)) return nullptr;
    file_path = ref.pak_path;
  }
  auto io = std::make_unique<platform::ReadOnlyFile>();
  if (!io->open(file_path)) return nullptr;
  platform::FileStat st = io->stat();
  if (st.kind != platform::FileKind::Regular) return nullptr;
  auto stream = std::make_unique<AssetStream>();
  if (!entry) {
    stream->base = 0;
    stream->size = st.size;
  } else {
    // A pack rebuilt since the entry path was made is refused.
    if (st.size != ref.pack_size || st.write_stamp != ref.stamp || ref.offset > st.size ||
        ref.size > st.size - ref.offset) {
      // Testing the offset first keeps the subtraction from wrapping: in a 1000-byte pack, offset
      // 900 leaves 100, so a 200-byte entry is refused.
      return nullptr;
    }
    stream->base = ref.offset;
    stream->size = ref.size;
  }
  stream->io = std::move(io);
  stream->pos = 0;
  return stream;
}

}  // namespace game
