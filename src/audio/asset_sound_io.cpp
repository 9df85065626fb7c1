/*
 * Adapts an AssetStream to libsndfile and decodes sound files to float frames through it. A
 * SoundFile owns the stream and the libsndfile handle; the handle calls the vio_ functions with
 * the raw stream pointer, and these go through the asset_sound_ callbacks and translate their
 * result codes into what libsndfile expects. The stream therefore has to live at least as long as
 * the handle. Reads, seeks and error queries need a successful open first and otherwise return
 * zero, false or empty text.
 */
#include "audio/asset_sound_io.h"

#include <sndfile.h>

#include <limits>

namespace game {

MixResult asset_sound_open(const char* path, bool write, AssetStreamPtr* out) {
  if (path == nullptr || out == nullptr) return kMixInvalidArgs;
  if (write) return kMixNotImplemented;
  *out = open_asset_stream(path);
  return *out ? kMixSuccess : kMixDoesNotExist;
}

MixResult asset_sound_open_wide(const wchar_t*, bool, AssetStreamPtr*) { return kMixNotImplemented; }

void asset_sound_close(AssetStreamPtr stream) { stream.reset(); }

MixResult asset_sound_read(AssetStream* stream, void* dst, size_t bytes, size_t* read) {
  // Cleared before any return, so the caller gets a valid count on failure as well; vio_read
  // depends on that.
  if (read != nullptr) *read = 0;
  if (stream == nullptr) return kMixInvalidArgs;
  if (bytes == 0) return kMixSuccess;
  const uint64_t n = stream->read(dst, bytes);
  if (read != nullptr) *read = static_cast<size_t>(n);
  if (n > 0) return kMixSuccess;
  // The sign is tested before the cast, since -1 as unsigned would be huge and pass for the end.
  // In a 100-byte stream a read of nothing is kMixAtEnd at position 100, but kMixIoError at 40 or
  // -1.
  if (stream->pos >= 0 && static_cast<uint64_t>(stream->pos) >= stream->size) return kMixAtEnd;
  return kMixIoError;
}

MixResult asset_sound_write(AssetStream*, const void*, size_t, size_t* written) {
  if (written != nullptr) *written = 0;
  return kMixNotImplemented;
}

MixResult asset_sound_seek(AssetStream* stream, int64_t offset, AssetStream::Origin origin) {
  if (stream == nullptr) return kMixInvalidArgs;
  return stream->seek(offset, origin) ? kMixSuccess : kMixBadSeek;
}

MixResult asset_sound_tell(AssetStream* stream, int64_t* position) {
  if (stream == nullptr || position == nullptr) return kMixInvalidArgs;
  *position = stream->pos;
  return kMixSuccess;
}

MixResult asset_sound_size(AssetStream* stream, uint64_t* size) {
  if (stream == nullptr || size == nullptr) return kMixInvalidArgs;
  *size = stream->size;
  return kMixSuccess;
}

// ---- libsndfile's virtual I/O over the callbacks ------------------------------------

namespace {

AssetStream* as_stream(void* user) { return static_cast<AssetStream*>(user); }

sf_count_t vio_length(void* user) {
  uint64_t size = 0;
  if (asset_sound_size(as_stream(user), &size) != kMixSuccess) return -1;
  // Capped so that a size above the signed range cannot turn negative, which would read as the
  // failure value.
  return static_cast<sf_count_t>(std::min<uint64_t>(size, std::numeric_limits<sf_count_t>::max()));
}

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
  AssetStream::Origin origin = AssetStream::Origin::Start;
  if (whence == SEEK_CUR) origin = AssetStream::Origin::Current;
  if (whence == SEEK_END) origin = AssetStream::Origin::End;
  if (asset_sound_seek(as_stream(user), offset, origin) != kMixSuccess) return -1;
  // libsndfile wants the new absolute position back, whichever origin the offset was counted from.
  return as_stream(user)->pos;
}

sf_count_t vio_read(void* dst, sf_count_t count, void* user) {
  // Also keeps a negative count from becoming an enormous size_t in the cast below.
  if (count <= 0) return 0;
  size_t got = 0;
  // At the end is the end of the data, not a failure: both read nothing.
  asset_sound_read(as_stream(user), dst, static_cast<size_t>(count), &got);
  return static_cast<sf_count_t>(got);
}

sf_count_t vio_write(const void* src, sf_count_t count, void* user) {
  size_t written = 0;
  asset_sound_write(as_stream(user), src, static_cast<size_t>(count > 0 ? count : 0), &written);
  return 0;
}

sf_count_t vio_tell(void* user) {
  int64_t pos = 0;
  if (asset_sound_tell(as_stream(user), &pos) != kMixSuccess) return -1;
  return pos;
}

// The entries are positional: length, seek, read, write, tell. One table serves every open file
// because the stream arrives as the user pointer.
SF_VIRTUAL_IO g_vio = {vio_length, vio_seek, vio_read, vio_write, vio_tell};

}  // namespace

SoundFile::~SoundFile() { close(); }

bool SoundFile::open(const std::string& path, std::string& error) {
  close();
  AssetStreamPtr stream;
  if (asset_sound_open(path.c_str(), false, &stream) != kMixSuccess) {
    error = "file does not exist";
    return false;
  }
  SF_INFO info{};
  // The handle keeps this raw pointer. Moving ownership into stream_ later leaves the stream at
  // the same address, so the pointer stays valid.
  SNDFILE* file = sf_open_virtual(&g_vio, SFM_READ, &info, stream.get());
  if (file == nullptr) {
    // No handle exists after a failed open, so the reason is read from the library's global error
    // state.
    error = sf_strerror(nullptr);
    return false;
  }
  // A damaged header may claim any rate; stream pages are sized from it.
  if (info.channels <= 0 || info.channels > static_cast<int>(kMixMaxChannels) || info.samplerate <= 0 ||
      info.samplerate > 768000) {
    // Closed while the local stream is still alive; the stream itself goes when the function
    // returns.
    sf_close(file);
    error = "unsupported channel count or sample rate";
    return false;
  }
  // Float files can hold values far outside [-1, 1]; libsndfile hands them
  // over as stored, which is what the mix wants.
  stream_ = std::move(stream);
  file_ = reinterpret_cast<sf_private_tag*>(file);
  format_ = MixFormat{static_cast<uint32_t>(info.samplerate), static_cast<uint32_t>(info.channels)};
  frames_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  return true;
}

void SoundFile::close() {
  // The handle goes before the stream it reads through. Clearing file_ afterwards makes a second
  // close harmless, as when the destructor follows an explicit one.
  if (file_ != nullptr) sf_close(reinterpret_cast<SNDFILE*>(file_));
  file_ = nullptr;
  stream_.reset();
}

uint64_t SoundFile::read(float* out, uint64_t frames) {
  if (file_ == nullptr || frames == 0) return 0;
  const sf_count_t n = sf_readf_float(reinterpret_cast<SNDFILE*>(file_), out, static_cast<sf_count_t>(frames));
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

bool SoundFile::seek(uint64_t frame) {
  if (file_ == nullptr) return false;
  // sf_seek returns the new frame index or -1, so 0 is a successful rewind.
  return sf_seek(reinterpret_cast<SNDFILE*>(file_), static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
}

bool SoundFile::failed() const {
  return file_ != nullptr && sf_error(reinterpret_cast<SNDFILE*>(file_)) != SF_ERR_NO_ERROR;
}

std::string SoundFile::error_text() const {
  if (!failed()) return {};
  return sf_strerror(reinterpret_cast<SNDFILE*>(file_));
}

}  // namespace game
