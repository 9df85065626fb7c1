#pragma once
// Sounds held decoded in memory: one float copy per resolved path that every
// voice of the file shares (the last voice to go frees it), and the source a
// voice reads it through.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/mix_types.h"

namespace game {

struct DecodedSound {
  MixFormat format;
  std::vector<float> samples;  // interleaved, at the file's rate
  uint64_t frames = 0;
};

// Decodes the whole file at `path` (an asset_file_path result) on the
// calling thread; null with the decoder's reason in `error`. A file that
// breaks off after some frames keeps those, with the reason in `error`.
std::shared_ptr<const DecodedSound> decode_sound_file(const std::string& path, std::string& error);

// The copies alive now, by resolved path. Main thread only.
class DecodedSoundCache {
 public:
  // `error` is set for a refused file and for one kept only in part.
  std::shared_ptr<const DecodedSound> get(const std::string& path, std::string& error);
  // Copies alive (entries whose last voice went are dropped on the way).
  size_t live_count();

 private:
  std::map<std::string, std::weak_ptr<const DecodedSound>> sounds_;
};

// A voice's view of a shared decoded sound, with its own read position.
class DecodedSource final : public MixSource {
 public:
  explicit DecodedSource(std::shared_ptr<const DecodedSound> sound) : sound_(std::move(sound)) {}
  MixFormat format() const override { return sound_->format; }
  uint32_t read(float* out, uint32_t frames, bool loop) override;
  bool seek(uint64_t frame) override;
  std::optional<uint64_t> length() const override { return sound_->frames; }

 private:
  std::shared_ptr<const DecodedSound> sound_;
  uint64_t position_ = 0;
};

}  // namespace game
