#pragma once
// The vocabulary of the mixing graph: formats, result codes, ids with a
// generation, and the two kinds of node the graph runs (sources feed voices;
// effects process a bus in place).
#include <cmath>
#include <cstdint>
#include <optional>

namespace game {

inline constexpr uint32_t kMixMaxChannels = 8;
// The graph mixes in blocks of at most this many frames; every bus buffer is
// sized for one block when the bus is made, so rendering never allocates.
inline constexpr uint32_t kMixBlockFrames = 512;

// Result codes of the graph's set-up calls and, later, of the asset file
// callbacks: the values the engine's audio messages have always printed.
enum MixResult : int32_t {
  kMixSuccess = 0,
  kMixInvalidArgs = -2,
  kMixOutOfMemory = -4,
  kMixDoesNotExist = -7,
  kMixAtEnd = -17,
  kMixIoError = -20,
  kMixBadSeek = -25,
  kMixNotImplemented = -29,
};

struct MixFormat {
  uint32_t sample_rate = 48000;
  uint32_t channels = 2;
};

// A slot index and the generation the slot had when the id was handed out:
// a stale id (its object destroyed, the slot reused) is detected, never
// dereferenced. Index 0 is never used, so a zero id is "none".
struct MixId {
  uint32_t index = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  bool operator==(const MixId&) const = default;
};

struct MixGroupId : MixId {};
struct MixVoiceId : MixId {};

// What a voice plays. read() runs on the mixing thread: it copies, never
// allocates, locks or logs. Fewer frames than asked means the data ended.
class MixSource {
 public:
  virtual ~MixSource() = default;
  virtual MixFormat format() const = 0;
  // Interleaved frames of format().channels; `loop` wraps at the end.
  virtual uint32_t read(float* out, uint32_t frames, bool loop) = 0;
  // Moves the read position (main thread, under the graph's lock).
  virtual bool seek(uint64_t frame) {
    (void)frame;
    return false;
  }
  // The voice's looping changed (main thread, under the graph's lock): a
  // source that decodes ahead wraps, or stops, by the new flag from its next
  // page on.
  virtual void set_looping(bool loop) { (void)loop; }
  // Frames in the source, when it knows.
  virtual std::optional<uint64_t> length() const { return std::nullopt; }
};

// An effect processes a bus's block in place on the mixing thread; it runs
// every block, input or not, so tails ring out.
class MixEffect {
 public:
  virtual ~MixEffect() = default;
  virtual void process(float* samples, uint32_t frames) = 0;
};

// A gain the graph can use: non-finite counts as 0, so no bus fills with NaN.
inline float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace game
