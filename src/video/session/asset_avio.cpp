/*
 * Lets FFmpeg read and seek an asset stream through callbacks that forward to the AssetAvioInput
 * given as opaque pointer. The object must therefore outlive every use of its context.
 */
#include "video/session/asset_avio.h"

#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace game {
namespace {

constexpr int kBufferSize = 64 * 1024;

int read_packet(void* opaque, uint8_t* buffer, int size) { return static_cast<AssetAvioInput*>(opaque)->read(buffer, size); }

int64_t seek_stream(void* opaque, int64_t offset, int whence) {
  return static_cast<AssetAvioInput*>(opaque)->seek(offset, whence);
}

}  // namespace

AssetAvioInput::AssetAvioInput(AssetStreamPtr stream) : stream_(std::move(stream)) {
  // Without a stream the context stays null, which callers test for.
  if (!stream_) return;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (buffer == nullptr) return;
  avio_ = avio_alloc_context(buffer, kBufferSize, 0, this, &read_packet, nullptr, &seek_stream);
  // The context takes the buffer over only when its creation succeeds.
  if (avio_ == nullptr) av_free(buffer);
}

AssetAvioInput::~AssetAvioInput() {
  if (avio_ != nullptr) {
    // FFmpeg may have swapped the buffer for one of its own: free the current one.
    av_freep(&avio_->buffer);
    avio_context_free(&avio_);
  }
}

int AssetAvioInput::read(uint8_t* buffer, int size) {
  if (!stream_ || size < 0) return AVERROR(EIO);
  if (size == 0) return 0;
  const uint64_t n = stream_->read(buffer, static_cast<uint64_t>(size));
  if (n > 0) return static_cast<int>(n);
  // Nothing read is the end only if the position has reached the size; otherwise it is a failure.
  if (stream_->pos >= 0 && static_cast<uint64_t>(stream_->pos) >= stream_->size) return AVERROR_EOF;
  return AVERROR(EIO);
}

int64_t AssetAvioInput::seek(int64_t offset, int whence) {
  if (!stream_) return AVERROR(EIO);
  const auto size = static_cast<int64_t>(stream_->size);
  // A size query leaves the position alone.
  if (whence & AVSEEK_SIZE) return size;
  int64_t target = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = stream_->pos + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // The end itself is a valid target: with size 1000, SEEK_END and -100 gives 900, while +1 is
  // refused.
  if (target < 0 || target > size) return AVERROR(EINVAL);
  if (!stream_->seek(target, AssetStream::Origin::Start)) return AVERROR(EIO);
  return target;
}

}  // namespace game
