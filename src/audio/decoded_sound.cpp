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
  // The reported length is a hint (MP3 and some Ogg files only estimate it):
  // read until the decoder stops, growing as needed.
  uint64_t chunk = 16384;
  std::vector<float>& s = sound->samples;
  s.reserve(static_cast<size_t>(std::min<uint64_t>(file.frames(), uint64_t{1} << 28) * channels));
  uint64_t frames = 0;
  for (;;) {
    s.resize(static_cast<size_t>((frames + chunk) * channels));
    const uint64_t n = file.read(s.data() + frames * channels, chunk);
    frames += n;
    if (n < chunk) break;
  }
  if (file.failed()) {
    error = file.error_text();
    if (frames == 0) return nullptr;
  }
  s.resize(static_cast<size_t>(frames * channels));
  s.shrink_to_fit();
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
