#include "audio/decoded_sound.h"

#include <algorithm>
#include <cstring>

#include "audio/asset_sound_io.h"

namespace game {

std::shared_ptr<const DecodedSound> decode_sound_file(const std::string& path, std::string& error) {
  SoundFile file;
  if (!file.open(path, error)) return nullptr;
  auto sound = std::make_shared<DecodedSound>();
  sound->format = file.format();
  const uint32_t channels = sound->format.channels;
  // The reported length is a hint (MP3 and some Ogg files only estimate
  // it): the file is read in one call to that length, then on in chunks
  // until the decoder stops.
  std::vector<float>& s = sound->samples;
  // A damaged header may claim any length: no codec packs more than about
  // 128 frames into a byte, so the up-front block never outgrows that.
  const uint64_t reported = std::min<uint64_t>(file.frames(), file.byte_size() * 128);
  s.resize(static_cast<size_t>(reported * channels));
  uint64_t frames = file.read(s.data(), reported);
  if (frames == reported) {
    // Frames past the estimate go through a side buffer, so the usual file
    // (no more frames) never moves its copy.
    constexpr uint64_t kChunk = 4096;
    std::vector<float> more(static_cast<size_t>(kChunk * channels));
    for (;;) {
      const uint64_t n = file.read(more.data(), kChunk);
      s.insert(s.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(n * channels));
      frames += n;
      if (n < kChunk) break;
    }
  }
  if (file.failed()) {
    error = file.error_text();
    if (frames == 0) return nullptr;
  }
  s.resize(static_cast<size_t>(frames * channels));
  // Only a copy far below its estimate is worth moving to a smaller block.
  if (s.capacity() > 2 * s.size() + 65536) s.shrink_to_fit();
  sound->frames = frames;
  return sound;
}

std::shared_ptr<const DecodedSound> DecodedSoundCache::get(const std::string& path, std::string& error) {
  auto it = sounds_.find(path);
  if (it != sounds_.end()) {
    if (auto alive = it->second.lock()) return alive;
  }
  std::shared_ptr<const DecodedSound> sound = decode_sound_file(path, error);
  if (sound) sounds_[path] = sound;
  return sound;
}

size_t DecodedSoundCache::live_count() {
  for (auto it = sounds_.begin(); it != sounds_.end();) {
    it = it->second.expired() ? sounds_.erase(it) : std::next(it);
  }
  return sounds_.size();
}

uint32_t DecodedSource::read(float* out, uint32_t frames, bool loop) {
  const uint32_t channels = sound_->format.channels;
  const uint64_t total = sound_->frames;
  uint32_t done = 0;
  while (done < frames) {
    if (position_ >= total) {
      if (!loop || total == 0) break;
      position_ = 0;
    }
    const uint64_t n = std::min<uint64_t>(frames - done, total - position_);
    std::memcpy(out + static_cast<size_t>(done) * channels, sound_->samples.data() + position_ * channels,
                n * channels * sizeof(float));
    done += static_cast<uint32_t>(n);
    position_ += n;
  }
  return done;
}

bool DecodedSource::seek(uint64_t frame) {
  if (frame > sound_->frames) return false;
  position_ = frame;
  return true;
}

}  // namespace game
