#include "audio/stream_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace game {

namespace {
constexpr uint32_t kStreamPages = 3;  // the one being read and two ahead
}

struct StreamPage {
  std::vector<float> samples;
  uint64_t frames = 0;
  uint32_t generation = 0;
  bool last = false;
  std::atomic<bool> full{false};
};

// Writer side: the worker (or, offline, the pull). Reader side: the mixing
// thread, and seek() under the graph's lock. A page belongs to the writer
// while `full` is false and to the reader while it is true.
struct StreamState {
  std::string name;
  SoundFile file;
  MixFormat format;
  uint64_t length = 0;
  uint64_t page_frames = 0;
  bool inline_decode = false;
  StreamPage pages[kStreamPages];

  // writer
  uint32_t write_slot = 0;
  uint32_t writer_generation = 0;
  bool decode_done = false;

  // reader
  uint32_t read_slot = 0;
  uint64_t page_offset = 0;
  uint32_t reader_generation = 0;
  bool ended = false;

  std::atomic<uint32_t> seek_generation{0};
  std::atomic<uint64_t> seek_frame{0};
  std::atomic<bool> loop{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> failed{false};
  std::string error;  // written before `failed` is set
  bool error_taken = false;

  // Decodes the next page into the write slot when it is free; true when a
  // page was made.
  bool fill_one() {
    StreamPage& page = pages[write_slot];
    if (page.full.load(std::memory_order_acquire)) return false;
    const uint32_t generation = seek_generation.load(std::memory_order_acquire);
    if (generation != writer_generation) {
      writer_generation = generation;
      decode_done = !file.seek(seek_frame.load(std::memory_order_acquire));
    }
    if (decode_done) return false;
    const uint32_t channels = format.channels;
    uint64_t n = 0;
    bool last = false;
    bool just_wrapped = false;
    while (n < page_frames) {
      const uint64_t got = file.read(page.samples.data() + n * channels, page_frames - n);
      n += got;
      if (got > 0) just_wrapped = false;
      if (n == page_frames) break;
      if (file.failed()) {
        error = file.error_text();
        failed.store(true, std::memory_order_release);
        last = true;
        break;
      }
      // A looping stream goes back to frame 0; an empty file never loops.
      if (loop.load(std::memory_order_relaxed) && !just_wrapped && file.seek(0)) {
        just_wrapped = true;
        continue;
      }
      last = true;
      break;
    }
    page.frames = n;
    page.last = last;
    page.generation = generation;
    decode_done = last;
    write_slot = (write_slot + 1) % kStreamPages;
    page.full.store(true, std::memory_order_release);
    return true;
  }

  void release_read_page() {
    pages[read_slot].full.store(false, std::memory_order_release);
    read_slot = (read_slot + 1) % kStreamPages;
    page_offset = 0;
  }
};

std::unique_ptr<StreamSource> StreamSource::open(const std::string& path, const std::string& name, bool inline_decode,
                                                 std::string& error) {
  auto state = std::make_shared<StreamState>();
  if (!state->file.open(path, error)) return nullptr;
  state->name = name;
  state->format = state->file.format();
  state->length = state->file.frames();
  state->inline_decode = inline_decode;
  state->page_frames = std::max<uint64_t>((state->format.sample_rate + 1) / 2, kMixBlockFrames);
  for (StreamPage& page : state->pages) page.samples.assign(state->page_frames * state->format.channels, 0.0f);
  state->fill_one();
  // Nothing decodable at all is a refusal; a break later on ends the voice.
  if (state->failed.load() && state->pages[0].frames == 0) {
    error = state->error;
    return nullptr;
  }
  return std::unique_ptr<StreamSource>(new StreamSource(std::move(state)));
}

StreamSource::~StreamSource() { state_->closed.store(true, std::memory_order_release); }

const std::string& StreamSource::name() const { return state_->name; }

MixFormat StreamSource::format() const { return state_->format; }

std::optional<uint64_t> StreamSource::length() const {
  if (state_->length == 0) return std::nullopt;
  return state_->length;
}

uint32_t StreamSource::read(float* out, uint32_t frames, bool loop) {
  StreamState& s = *state_;
  s.loop.store(loop, std::memory_order_relaxed);
  const uint32_t channels = s.format.channels;
  uint32_t done = 0;
  while (done < frames && !s.ended) {
    StreamPage& page = s.pages[s.read_slot];
    if (!page.full.load(std::memory_order_acquire)) {
      if (s.inline_decode && s.fill_one()) continue;
      if (s.inline_decode) break;
      // The worker is late: silence, and the voice keeps its place.
      std::memset(out + static_cast<size_t>(done) * channels, 0,
                  static_cast<size_t>(frames - done) * channels * sizeof(float));
      return frames;
    }
    if (page.generation != s.reader_generation) {
      s.release_read_page();
      continue;
    }
    const uint64_t n = std::min<uint64_t>(frames - done, page.frames - s.page_offset);
    std::memcpy(out + static_cast<size_t>(done) * channels, page.samples.data() + s.page_offset * channels,
                n * channels * sizeof(float));
    done += static_cast<uint32_t>(n);
    s.page_offset += n;
    if (s.page_offset >= page.frames) {
      const bool last = page.last;
      s.release_read_page();
      if (last) s.ended = true;
    }
  }
  return done;
}

bool StreamSource::seek(uint64_t frame) {
  StreamState& s = *state_;
  if (s.length != 0 && frame > s.length) return false;
  s.seek_frame.store(frame, std::memory_order_release);
  const uint32_t generation = s.seek_generation.load(std::memory_order_relaxed) + 1;
  s.seek_generation.store(generation, std::memory_order_release);
  s.reader_generation = generation;
  s.ended = false;
  // Pages of the old position go back to the writer at once.
  while (s.pages[s.read_slot].full.load(std::memory_order_acquire)) s.release_read_page();
  if (s.inline_decode) s.fill_one();
  return true;
}

void StreamSource::set_looping(bool loop) { state_->loop.store(loop, std::memory_order_relaxed); }

std::string StreamSource::take_error() {
  StreamState& s = *state_;
  if (s.error_taken || !s.failed.load(std::memory_order_acquire)) return {};
  s.error_taken = true;
  return s.error.empty() ? std::string("decode error") : s.error;
}

void StreamWorker::add(std::shared_ptr<StreamState> stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  streams_.push_back(std::move(stream));
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void StreamWorker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  streams_.clear();
}

void StreamWorker::run() {
  std::vector<std::shared_ptr<StreamState>> work;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The reader never signals (the mixing thread takes no lock): pages of
      // half a second leave plenty of room for a short poll.
      wake_.wait_for(lock, std::chrono::milliseconds(5));
      if (stopping_) return;
      streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                    [](const std::shared_ptr<StreamState>& s) {
                                      return s->closed.load(std::memory_order_acquire);
                                    }),
                     streams_.end());
      work = streams_;
    }
    for (const std::shared_ptr<StreamState>& s : work) {
      while (!s->closed.load(std::memory_order_acquire) && s->fill_one()) {
      }
    }
    work.clear();
  }
}

}  // namespace game
