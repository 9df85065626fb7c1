#pragma once
// Sound files read through the engine's asset streams: the file callbacks
// (open, read, seek, tell, size over a game::AssetStream, with the mixer's
// result codes) and a decoder handle that libsndfile reads through them, so
// loose files, override files and entries of game.pak all decode alike.
#include <cstdint>
#include <string>

#include "assets/asset_stream.h"
#include "audio/mix_types.h"

struct sf_private_tag;

namespace game {

// ---- the asset file callbacks ---------------------------------------------------
// A read-only open of `path` (a file or a pack entry path).
MixResult asset_sound_open(const char* path, bool write, AssetStreamPtr* out);
MixResult asset_sound_open_wide(const wchar_t* path, bool write, AssetStreamPtr* out);
void asset_sound_close(AssetStreamPtr stream);
// Success when a byte was read or none was asked for; nothing read at the
// end is kMixAtEnd, anywhere else (or at a negative position) kMixIoError.
MixResult asset_sound_read(AssetStream* stream, void* dst, size_t bytes, size_t* read);
MixResult asset_sound_write(AssetStream* stream, const void* src, size_t bytes, size_t* written);
MixResult asset_sound_seek(AssetStream* stream, int64_t offset, AssetStream::Origin origin);
MixResult asset_sound_tell(AssetStream* stream, int64_t* position);
MixResult asset_sound_size(AssetStream* stream, uint64_t* size);

// ---- a decoder over one stream --------------------------------------------------
// Frames come out as interleaved float at the file's own rate and channels.
// One thread at a time.
class SoundFile {
 public:
  SoundFile() = default;
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Opens `path` (an asset_file_path result); false with the decoder's
  // reason in `error`.
  bool open(const std::string& path, std::string& error);
  void close();
  MixFormat format() const { return format_; }
  // Frames the file reports (0 when it does not know).
  uint64_t frames() const { return frames_; }
  // The file's size in bytes.
  uint64_t byte_size() const { return stream_ ? stream_->size : 0; }
  // Frames decoded into `out` (channels x frames floats); fewer at the end
  // or on a decode error (failed() then tells which).
  uint64_t read(float* out, uint64_t frames);
  bool seek(uint64_t frame);
  // The decoder's error text, empty while nothing went wrong.
  std::string error_text() const;
  bool failed() const;

 private:
  sf_private_tag* file_ = nullptr;
  AssetStreamPtr stream_;
  MixFormat format_;
  uint64_t frames_ = 0;
};

}  // namespace game
