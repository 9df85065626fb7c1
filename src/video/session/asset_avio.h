#pragma once
// FFmpeg's byte input over an engine asset stream, so videos inside the pack
// are streamed, not extracted. Read-only; seeks stay within [0, size].
#include <cstdint>

#include "assets/asset_stream.h"

struct AVIOContext;

namespace game {

class AssetAvioInput {
 public:
  explicit AssetAvioInput(AssetStreamPtr stream);
  ~AssetAvioInput();
  AssetAvioInput(const AssetAvioInput&) = delete;
  AssetAvioInput& operator=(const AssetAvioInput&) = delete;

  // Null when FFmpeg could not allocate the context or its buffer.
  AVIOContext* context() const { return avio_; }

  // The callbacks, exposed for tests: bytes read, AVERROR_EOF at the end,
  // AVERROR(EIO) on failure; seek answers AVSEEK_SIZE with the size.
  int read(uint8_t* buffer, int size);
  int64_t seek(int64_t offset, int whence);

 private:
  AssetStreamPtr stream_;
  AVIOContext* avio_ = nullptr;
};

}  // namespace game
