#pragma once
// Streamed voices: a file decoded while it plays, in pages of at least half
// a second. One server worker thread keeps every stream two pages ahead of
// its reader; the mixing thread only copies out of pages that are ready
// (silence while one is late). Offline there is no worker: the pull decodes
// a missing page itself, so a render is the same on every run.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/asset_sound_io.h"
#include "audio/mix_types.h"

namespace game {

struct StreamState;

class StreamSource final : public MixSource {
 public:
  // Opens `path` and decodes the first page on the calling thread; null with
  // the decoder's reason in `error`. `inline_decode`: no worker (offline).
  // `name` is how messages call the file.
  static std::unique_ptr<StreamSource> open(const std::string& path, const std::string& name, bool inline_decode,
                                            std::string& error);
  ~StreamSource() override;

  MixFormat format() const override;
  uint32_t read(float* out, uint32_t frames, bool loop) override;
  // Under the graph's lock: the stale pages are dropped and the decoder
  // restarts at `frame`.
  bool seek(uint64_t frame) override;
  void set_looping(bool loop) override;
  std::optional<uint64_t> length() const override;

  const std::shared_ptr<StreamState>& state() const { return state_; }
  const std::string& name() const;
  // A decode error met since the last call (main thread), once; empty otherwise.
  std::string take_error();

 private:
  explicit StreamSource(std::shared_ptr<StreamState> state) : state_(std::move(state)) {}
  std::shared_ptr<StreamState> state_;
};

// The thread that decodes ahead for every streamed voice of a server.
class StreamWorker {
 public:
  StreamWorker() = default;
  ~StreamWorker() { stop(); }
  StreamWorker(const StreamWorker&) = delete;
  StreamWorker& operator=(const StreamWorker&) = delete;

  void add(std::shared_ptr<StreamState> stream);
  // Joins the thread; streams left are dropped.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<StreamState>> streams_;
  std::thread thread_;
  bool stopping_ = false;
};

}  // namespace game
