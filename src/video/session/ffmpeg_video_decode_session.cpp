// The decode session on FFmpeg: one demuxer over an asset stream feeds the
// video and audio decoders through two bounded packet queues, so each side
// reads at its own pace.
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/log.h"
#include "video/session/asset_avio.h"
#include "video/session/bgra_frame_exposer.h"
#include "video/session/ffmpeg_error_text.h"
#include "video/session/frame_read_loop.h"
#include "video/session/video_decode_session.h"

namespace game {
namespace {

// The containers games ship; nothing else is probed.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg";
// Counted in packets, for each of the two queues.
constexpr size_t kPacketQueueLimit = 512;
// Bounds how many rounds in a row the audio decoder may take input without giving a frame.
constexpr int kMaxEmptyAudioReads = 256;

// Media files can name other files and URLs: every nested open is refused.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Checks the whole string, including overlong forms, surrogates and the upper limit of Unicode. An
// empty string passes, so the caller tests for that itself.
bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one, such
    // as a stray continuation byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A value that would fit a shorter form is refused: C0 AF decodes to 0x2F, below the 0x80 that
    // two bytes need.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// A bounded first-in, first-out queue that owns its packets: push takes a packet over, pop hands
// it to the caller, who frees it.
class PacketQueue {
 public:
  ~PacketQueue() { clear(); }
  bool empty() const { return packets_.empty(); }
  // False when the oldest packet had to be dropped to make room.
  bool push(AVPacket* packet) {
    bool dropped = false;
    // At the limit the oldest packet makes way for the new one, so a side that is not being read
    // cannot grow memory without end.
    if (packets_.size() >= kPacketQueueLimit) {
      av_packet_free(&packets_.front());
      packets_.pop_front();
      dropped = true;
    }
    packets_.push_back(packet);
    return !dropped;
  }
  // The queue must not be empty; callers test that first.
  AVPacket* pop() {
    AVPacket* p = packets_.front();
    packets_.pop_front();
    return p;
  }
  void clear() {
    for (AVPacket*& p : packets_) av_packet_free(&p);
    packets_.clear();
  }

 private:
  std::deque<AVPacket*> packets_;
};

// Decoding is driven by the caller: asking for a video frame or for audio reads the container
// until that side has a packet. Packets of the other side met on the way wait in its queue. The
// video side holds at most one decoded frame, which advance reads and copy_frame_bgra consumes.
class FfmpegVideoDecodeSession final : public VideoDecodeSession {
 public:
  explicit FfmpegVideoDecodeSession(std::string display_path) : display_path_(std::move(display_path)) {}
  ~FfmpegVideoDecodeSession() override;

  bool open(AssetStreamPtr stream, const char* open_prefix, double start_seconds, std::string& error);

  // Repeated calls without a copy in between return the same held frame and its time.
  bool advance(double& time) override {
    if (!read_video_sample()) return false;
    time = frame_time_;
    return true;
  }
  bool copy_frame_bgra(VideoFrameView& view) override;
  // A frame still held keeps the session unfinished until it has been copied.
  bool is_finished() const override { return video_finished_ && !held_; }
  int read_audio(float* out, int frames) override;
  // From here on demux_one frees audio packets as they arrive, so playing just the video does not
  // fill the audio queue.
  void discard_audio() override {
    audio_finished_ = true;
    audio_queue_.clear();
  }
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  double duration_seconds() const override { return duration_; }
  int audio_channels() const override { return audio_channels_; }
  int audio_sample_rate() const override { return audio_sample_rate_; }

 private:
  bool open_video_decoder(std::string& error);
  void open_audio_decoder();
  void drop_audio(const char* why);
  bool demux_one();
  FramePull pull_video(double& time);
  bool read_video_sample();
  bool read_audio_sample();
  double frame_seconds(const AVFrame* frame, int stream) const;
  void log_error(const char* text, int code);
  void push_packet(PacketQueue& queue, AVPacket* packet, const char* side);

  std::string display_path_;
  std::unique_ptr<AssetAvioInput> input_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int video_stream_ = -1;
  int audio_stream_ = -1;
  PacketQueue video_queue_;
  PacketQueue audio_queue_;
  bool demux_ended_ = false;
  // Kept after a failed read, so that both sides see it once their queued packets are used up.
  int demux_error_ = 0;
  // Each decoder is told once that no more packets follow; it then gives out the frames it still
  // buffers.
  bool video_drain_sent_ = false;
  bool audio_drain_sent_ = false;
  bool overflow_logged_ = false;

  AVFrame* decoded_ = nullptr;  // frame being received
  AVFrame* held_frame_ = nullptr;  // read by advance, not yet copied
  AVFrame* exposed_frame_ = nullptr;  // exposed in place until the next copy
  bool held_ = false;
  SwsContext* scaler_ = nullptr;
  const SwsContext* colour_scaler_ = nullptr;  // the scaler the matrix below was set on
  int colour_space_ = -1;
  int colour_range_ = -1;
  std::vector<uint8_t> converted_;
  BgraFrameExposer exposer_;
  // Starts as no format, so the first decoded frame counts as a change and sets the real size.
  int frame_format_ = AV_PIX_FMT_NONE;

  SwrContext* resampler_ = nullptr;
  AVFrame* audio_frame_ = nullptr;
  std::vector<float> audio_data_;  // converted frames of the current audio frame
  size_t audio_frames_ = 0;
  size_t audio_offset_ = 0;  // frames already handed out
  int audio_format_ = AV_SAMPLE_FMT_NONE;

  double frame_time_ = 0.0;
  double duration_ = 0.0;
  // The requested start, set after a successful seek; earlier frames and samples are skipped
  // against it.
  double start_time_ = 0.0;
  // Subtracted from timestamps so that times count from the start of the media.
  double container_start_ = 0.0;
  bool video_finished_ = false;
  bool audio_finished_ = false;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int audio_channels_ = 0;
  int audio_sample_rate_ = 0;
};

// Releases whatever open managed to create; FFmpeg's free functions used here accept null, which
// makes a half-opened session fine to destroy.
FfmpegVideoDecodeSession::~FfmpegVideoDecodeSession() {
  video_queue_.clear();
  audio_queue_.clear();
  av_frame_free(&decoded_);
  av_frame_free(&held_frame_);
  av_frame_free(&exposed_frame_);
  av_frame_free(&audio_frame_);
  sws_freeContext(scaler_);
  swr_free(&resampler_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  // The demuxer closes before input_ goes, because it reads through that object's context.
  if (format_ != nullptr) avformat_close_input(&format_);
  input_.reset();  // frees the AVIO context and its current buffer
}

// Opens the container, then the decoders, then seeks. Video problems fail the call with a message
// in error; audio problems just leave the session silent. open_prefix ends in an open parenthesis,
// which the messages here close.
bool FfmpegVideoDecodeSession::open(AssetStreamPtr stream, const char* open_prefix, double start_seconds,
                                    std::string& error) {
  install_ffmpeg_log_route();
  input_ = std::make_unique<AssetAvioInput>(std::move(stream));
  format_ = avformat_alloc_context();
  decoded_ = av_frame_alloc();
  held_frame_ = av_frame_alloc();
  exposed_frame_ = av_frame_alloc();
  audio_frame_ = av_frame_alloc();
  // One test covers all allocations; the destructor frees those that succeeded.
  if (input_->context() == nullptr || format_ == nullptr || decoded_ == nullptr || held_frame_ == nullptr ||
      exposed_frame_ == nullptr || audio_frame_ == nullptr) {
    error = "MFCreateAttributes failed (" + ffmpeg_error_text(AVERROR(ENOMEM)) + ")";
    return false;
  }
  format_->pb = input_->context();
  // Tells FFmpeg that the byte context belongs to the caller, so closing the demuxer leaves it to
  // input_.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Must be an FFmpeg allocation, since the context frees the string itself.
  format_->format_whitelist = av_strdup(kFormatWhitelist);
  format_->io_open = &refuse_nested_open;
  // The path serves as a name here; the bytes come from the context set above.
  int rc = avformat_open_input(&format_, display_path_.c_str(), nullptr, nullptr);
  if (rc < 0) {
    // avformat_open_input frees the context on failure.
    error = std::string(open_prefix) + ffmpeg_error_text(rc) + ")";
    return false;
  }
  rc = avformat_find_stream_info(format_, nullptr);
  if (rc < 0) {
    error = std::string(open_prefix) + ffmpeg_error_text(rc) + ")";
    return false;
  }
  if (!open_video_decoder(error)) return false;
  open_audio_decoder();

  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
    duration_ = static_cast<double>(format_->duration) / AV_TIME_BASE;
  if (format_->start_time != AV_NOPTS_VALUE) container_start_ = static_cast<double>(format_->start_time) / AV_TIME_BASE;

  if (start_seconds > 0.0) {
    // Seek targets are in microseconds and include the container's own start: 2.5 s in a file that
    // starts at 1 s gives 2500000 + 1000000.
    int64_t target = static_cast<int64_t>(start_seconds * AV_TIME_BASE);
    if (format_->start_time != AV_NOPTS_VALUE) target += format_->start_time;
    // Going backward lands at or before the target, normally on a key frame, so decoding can start
    // there. The frames up to the requested time are dropped later.
    rc = av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      error = "SetCurrentPosition failed (" + ffmpeg_error_text(rc) + ")";
      return false;
    }
    avcodec_flush_buffers(video_);
    if (audio_ != nullptr) avcodec_flush_buffers(audio_);
    start_time_ = start_seconds;
  }
  return true;
}

// Picks the video stream and opens its decoder. Each failure leaves its reason in error, and the
// destructor cleans up.
bool FfmpegVideoDecodeSession::open_video_decoder(std::string& error) {
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0) {
    error = "no video track (" + ffmpeg_error_text(stream) + ")";
    return false;
  }
  video_stream_ = stream;
  const AVCodecParameters* par = format_->streams[stream]->codecpar;
  if (par->width <= 0 || par->height <= 0) {
    error = "invalid video dimensions";
    return false;
  }
  if (codec == nullptr) {
    error = "cannot decode this video to BGRA (" + ffmpeg_error_text(AVERROR_DECODER_NOT_FOUND) + ")";
    return false;
  }
  video_ = avcodec_alloc_context3(codec);
  if (video_ == nullptr) {
    error = "cannot decode this video to BGRA (" + ffmpeg_error_text(AVERROR(ENOMEM)) + ")";
    return false;
  }
  int rc = avcodec_parameters_to_context(video_, par);
  if (rc >= 0) {
    video_->thread_count = 0;  // the platform's decoder threads
    // Gives the decoder the unit in which the packets' timestamps count.
    video_->pkt_timebase = format_->streams[stream]->time_base;
    rc = avcodec_open2(video_, codec, nullptr);
  }
  if (rc < 0) {
    error = "cannot decode this video to BGRA (" + ffmpeg_error_text(rc) + ")";
    return false;
  }
  // The size the container declares; pull_video replaces it when decoded frames differ.
  width_ = static_cast<uint32_t>(par->width);
  height_ = static_cast<uint32_t>(par->height);
  return true;
}

// Takes the session back to the state without audio. Zero channels make read_audio return 0, and
// the stream index -1 makes demux_one free audio packets.
void FfmpegVideoDecodeSession::drop_audio(const char* why) {
  if (why != nullptr) platform::log_info("[video] %s: %s - playing silent", display_path_.c_str(), why);
  avcodec_free_context(&audio_);
  swr_free(&resampler_);
  audio_stream_ = -1;
  audio_channels_ = 0;
  audio_sample_rate_ = 0;
}

// Sets up the decoder and a converter to interleaved float. It reports no failure to the caller:
// every problem ends in a silent session.
void FfmpegVideoDecodeSession::open_audio_decoder() {
  const AVCodec* codec = nullptr;
  // Naming the video stream prefers audio that belongs with it.
  const int stream = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, video_stream_, &codec, 0);
  if (stream < 0) return;  // no audio track: silent, without a message
  audio_stream_ = stream;
  auto cannot_decode = [&](int rc) {
    const std::string why = "audio track cannot decode to f32 (" + ffmpeg_error_text(rc) + ")";
    drop_audio(why.c_str());
  };
  if (codec == nullptr) return cannot_decode(AVERROR_DECODER_NOT_FOUND);
  audio_ = avcodec_alloc_context3(codec);
  if (audio_ == nullptr) return cannot_decode(AVERROR(ENOMEM));
  int rc = avcodec_parameters_to_context(audio_, format_->streams[stream]->codecpar);
  if (rc >= 0) {
    audio_->thread_count = 0;
    audio_->pkt_timebase = format_->streams[stream]->time_base;
    rc = avcodec_open2(audio_, codec, nullptr);
  }
  if (rc < 0) return cannot_decode(rc);
  if (audio_->ch_layout.nb_channels <= 0 || audio_->sample_rate <= 0) {
    drop_audio("audio track has no usable format");
    return;
  }
  // Here the channel count is known but not the speaker order; the default layout fills it in,
  // stereo for 2. The converter below needs a definite layout.
  if (audio_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&audio_->ch_layout, audio_->ch_layout.nb_channels);
  // Layout and rate are the same on both sides, so just the sample format changes and frame counts
  // carry over.
  rc = swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, AV_SAMPLE_FMT_FLT, audio_->sample_rate, &audio_->ch_layout,
                           audio_->sample_fmt, audio_->sample_rate, 0, nullptr);
  if (rc >= 0) rc = swr_init(resampler_);
  if (rc < 0) return cannot_decode(rc);
  // Set last: a channel count above zero tells the reading side that decoder and converter both
  // work.
  audio_channels_ = audio_->ch_layout.nb_channels;
  audio_sample_rate_ = audio_->sample_rate;
  audio_format_ = audio_->sample_fmt;
}

// Besides logging, this ends the video: the held frame is released and video_finished_ stops
// further reads. Code 0 means that FFmpeg gave no error code and the text stands alone.
void FfmpegVideoDecodeSession::log_error(const char* text, int code) {
  if (code != 0)
    platform::log_info("[video] Media Foundation %s failed (%s)", text, ffmpeg_error_text(code).c_str());
  else
    platform::log_info("[video] Media Foundation: %s", text);
  if (held_) av_frame_unref(held_frame_);
  held_ = false;
  video_finished_ = true;
}

void FfmpegVideoDecodeSession::push_packet(PacketQueue& queue, AVPacket* packet, const char* side) {
  // The packet belongs to the queue after this call. The message appears once per session,
  // whichever side overflows first.
  if (!queue.push(packet) && !overflow_logged_) {
    overflow_logged_ = true;
    platform::log_info("[video] %s: %s packet queue full - dropping the oldest packets", display_path_.c_str(), side);
  }
}

// Reads one packet from the container into the queue of its side.
bool FfmpegVideoDecodeSession::demux_one() {
  // End and failure are final: later calls do not touch the container again.
  if (demux_ended_ || demux_error_ != 0) return false;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) {
    demux_error_ = AVERROR(ENOMEM);
    return false;
  }
  const int rc = av_read_frame(format_, packet);
  if (rc < 0) {
    av_packet_free(&packet);
    // A read error at the end of the input counts as a normal end, so what was read so far still
    // plays out.
    if (rc == AVERROR_EOF || avio_feof(format_->pb))
      demux_ended_ = true;
    else
      demux_error_ = rc;
    return false;
  }
  // A side that has finished gets no more packets; they are freed below. The result is true even
  // then, so callers loop until their own queue has something.
  if (packet->stream_index == video_stream_ && !video_finished_) {
    push_packet(video_queue_, packet, "video");
  } else if (packet->stream_index == audio_stream_ && audio_ != nullptr && !audio_finished_) {
    push_packet(audio_queue_, packet, "audio");
  } else {
    av_packet_free(&packet);
  }
  return true;
}

// Converts a frame's timestamp to seconds: 180000 in units of 1/90000 is 2.0, less a container
// start of 0.5 gives 1.5. Without a timestamp the result is -1.
double FfmpegVideoDecodeSession::frame_seconds(const AVFrame* frame, int stream) const {
  int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = frame->pts;
  if (ts == AV_NOPTS_VALUE) return -1.0;
  return static_cast<double>(ts) * av_q2d(format_->streams[stream]->time_base) - container_start_;
}

// One decode round: a frame if the decoder has one, else one packet fed.
FramePull FfmpegVideoDecodeSession::pull_video(double& time) {
  // The first pass may feed the decoder, the second just looks whether that produced a frame. One
  // call thus feeds at most one packet.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int rc = avcodec_receive_frame(video_, decoded_);
    if (rc == 0) {
      if (decoded_->width <= 0 || decoded_->height <= 0) {
        av_frame_unref(decoded_);
        log_error("media type changed to an unusable format", 0);
        return FramePull::Failed;
      }
      // A new size or pixel format makes the exposer look at the alpha again, because the earlier
      // answer was for other pixels.
      if (static_cast<uint32_t>(decoded_->width) != width_ || static_cast<uint32_t>(decoded_->height) != height_ ||
          decoded_->format != frame_format_) {
        width_ = static_cast<uint32_t>(decoded_->width);
        height_ = static_cast<uint32_t>(decoded_->height);
        frame_format_ = decoded_->format;
        exposer_.reset_probe();
        colour_space_ = -1;  // a new scaler may reuse the old one's address
      }
      double t = frame_seconds(decoded_, video_stream_);
      // A frame without a usable time takes that of the frame before it.
      time = t < 0.0 ? frame_time_ : t;
      return FramePull::Frame;
    }
    // Comes after the drain, when the decoder has given out its last buffered frame.
    if (rc == AVERROR_EOF) return FramePull::End;
    if (rc != AVERROR(EAGAIN)) {
      log_error("ReadSample", rc);
      return FramePull::Failed;
    }
    if (attempt == 1) break;
    // Reads on until a video packet arrives or the container has no more; audio packets passed on
    // the way are queued.
    while (video_queue_.empty() && demux_one()) {
    }
    if (!video_queue_.empty()) {
      AVPacket* packet = video_queue_.pop();
      const int sent = avcodec_send_packet(video_, packet);
      // The decoder holds its own reference to the data, so the packet is freed whatever the
      // result.
      av_packet_free(&packet);
      // A damaged packet is skipped; the empty-round limit bounds a run of them.
      if (sent == AVERROR_INVALIDDATA) return FramePull::Empty;
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        log_error("ReadSample", sent);
        return FramePull::Failed;
      }
    } else if (demux_error_ != 0) {
      // Reached with an empty queue, so packets read before the failure have been decoded first.
      log_error("ReadSample", demux_error_);
      return FramePull::Failed;
    } else if (!video_drain_sent_) {
      // The null packet starts the drain; later rounds collect the remaining frames until the
      // decoder reports its end.
      video_drain_sent_ = true;
      avcodec_send_packet(video_, nullptr);
    }
  }
  return FramePull::Empty;
}

// Makes sure a frame is held, and returns false when there is none left. A frame already held is
// kept, so advance followed by copy_frame_bgra reads one frame, not two.
bool FfmpegVideoDecodeSession::read_video_sample() {
  if (held_) return true;
  if (video_finished_) return false;
  double time = 0.0;
  // The loop gets a way to pull a frame, a way to discard one, and the start time. On success the
  // frame is still in decoded_.
  const FrameReadOutcome outcome = read_due_frame([this](double& t) { return pull_video(t); },
                                                  [this] { av_frame_unref(decoded_); }, start_time_, time);
  switch (outcome) {
    case FrameReadOutcome::Frame:
      // Moving overwrites the target without releasing it, so an old reference would leak if it
      // were not dropped first.
      av_frame_unref(held_frame_);
      av_frame_move_ref(held_frame_, decoded_);
      held_ = true;
      frame_time_ = time;
      return true;
    case FrameReadOutcome::Ended:
      video_finished_ = true;
      return false;
    case FrameReadOutcome::Stalled:
      // log_error also marks the video as finished.
      log_error("stalled: no sample and no end-of-stream", 0);
      return false;
    case FrameReadOutcome::Failed:
      // pull_video has already logged the cause.
      video_finished_ = true;
      return false;
  }
  return false;
}

// Gives the held frame as BGRA, reading one first if needed, and consumes it. The view borrows
// memory that is reused for a later frame, so it has to be used up before the next copy.
bool FfmpegVideoDecodeSession::copy_frame_bgra(VideoFrameView& view) {
  if (!read_video_sample()) return false;
  AVFrame* frame = held_frame_;
  // Read before the frame is moved, since moving resets its fields.
  const int w = frame->width;
  const int h = frame->height;
  if (frame->format == AV_PIX_FMT_BGRA || frame->format == AV_PIX_FMT_BGR0) {
    // Already 32-bit BGRA: exposed in place, kept alive until the next copy.
    if (frame->data[0] == nullptr) {
      log_error("locked a null scanline pointer", 0);
      return false;
    }
    // The frame exposed last time is released here, which ends the life of the view made from it.
    av_frame_unref(exposed_frame_);
    av_frame_move_ref(exposed_frame_, frame);
    held_ = false;
    view = exposer_.expose(exposed_frame_->data[0], exposed_frame_->linesize[0], static_cast<uint32_t>(w),
                           static_cast<uint32_t>(h), frame_time_);
    return true;
  }
  // Returns the same scaler while size and format stay equal, else replaces it. Source and target
  // size match, so this converts the pixel format and does not resize.
  scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) {
    log_error("media type changed to an unusable format", 0);
    return false;
  }
  // Setting the matrix rebuilds the scaler's tables: only when it changes.
  const int colorspace =
      frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : static_cast<int>(frame->colorspace);
  // 1 is full range, 0 limited; an unspecified range is treated as limited.
  const int src_range = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  if (scaler_ != colour_scaler_ || colorspace != colour_space_ || src_range != colour_range_) {
    // The output uses the default matrix in full range. Contrast and saturation are in 16.16 fixed
    // point, so 1 << 16 means 1.0, unchanged.
    sws_setColorspaceDetails(scaler_, sws_getCoefficients(colorspace), src_range, sws_getCoefficients(SWS_CS_DEFAULT),
                             1, 0, 1 << 16, 1 << 16);
    colour_scaler_ = scaler_;
    colour_space_ = colorspace;
    colour_range_ = src_range;
  }
  // Four bytes per pixel without padding: a width of 1920 gives 7680.
  const size_t pitch = static_cast<size_t>(w) * 4;
  converted_.resize(pitch * static_cast<size_t>(h));
  uint8_t* dst[4] = {converted_.data(), nullptr, nullptr, nullptr};
  int dst_stride[4] = {static_cast<int>(pitch), 0, 0, 0};
  sws_scale(scaler_, frame->data, frame->linesize, 0, h, dst, dst_stride);
  // The pixels now live in converted_, so the decoded frame can go.
  av_frame_unref(frame);
  held_ = false;
  view = exposer_.expose(converted_.data(), static_cast<int32_t>(pitch), static_cast<uint32_t>(w),
                         static_cast<uint32_t>(h), frame_time_);
  return true;
}

// Decodes until audio_data_ holds at least one frame of float samples due at or after the start,
// and returns true. False means that no more audio will come.
bool FfmpegVideoDecodeSession::read_audio_sample() {
  for (int empty = 0;;) {
    if (audio_finished_ || audio_channels_ == 0) return false;
    int rc = avcodec_receive_frame(audio_, audio_frame_);
    if (rc == AVERROR(EAGAIN)) {
      // The mirror of the video side: video packets met here are queued for it.
      while (audio_queue_.empty() && demux_one()) {
      }
      if (!audio_queue_.empty()) {
        AVPacket* packet = audio_queue_.pop();
        const int sent = avcodec_send_packet(audio_, packet);
        av_packet_free(&packet);
        // Damaged packets are passed over; other errors silence the rest while the video goes on.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
          platform::log_info("[video] audio ReadSample failed (%s) - rest is silent", ffmpeg_error_text(sent).c_str());
          audio_finished_ = true;
          return false;
        }
      } else if (demux_error_ != 0) {
        platform::log_info("[video] audio ReadSample failed (%s) - rest is silent",
                           ffmpeg_error_text(demux_error_).c_str());
        audio_finished_ = true;
        return false;
      } else if (!audio_drain_sent_) {
        audio_drain_sent_ = true;
        avcodec_send_packet(audio_, nullptr);
      }
      // Tries again at once, so the checks below handle the result of either attempt.
      rc = avcodec_receive_frame(audio_, audio_frame_);
      if (rc == AVERROR(EAGAIN)) {
        // The 257th empty round in a row gives up, which keeps a damaged track from looping here
        // for long.
        if (++empty > kMaxEmptyAudioReads) {
          audio_finished_ = true;
          return false;
        }
        continue;
      }
    }
    if (rc == AVERROR_EOF) {
      audio_finished_ = true;
      return false;
    }
    if (rc < 0) {
      platform::log_info("[video] audio ReadSample failed (%s) - rest is silent", ffmpeg_error_text(rc).c_str());
      audio_finished_ = true;
      return false;
    }
    // A decoded frame starts the count of empty rounds again.
    empty = 0;
    // The converter was set up for the first format and would misread samples of another.
    if (audio_frame_->format != audio_format_ || audio_frame_->ch_layout.nb_channels != audio_channels_ ||
        audio_frame_->sample_rate != audio_sample_rate_) {
      av_frame_unref(audio_frame_);
      platform::log_info("[video] audio format changed mid-stream - rest is silent");
      audio_finished_ = true;
      return false;
    }
    // An upper bound for the output; swr_convert returns the real count.
    const int capacity = swr_get_out_samples(resampler_, audio_frame_->nb_samples);
    if (capacity <= 0) {
      av_frame_unref(audio_frame_);
      continue;
    }
    audio_data_.resize(static_cast<size_t>(capacity) * audio_channels_);
    // Interleaved output needs a single plane.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(audio_data_.data())};
    const int got = swr_convert(resampler_, out, capacity, const_cast<const uint8_t**>(audio_frame_->extended_data),
                                audio_frame_->nb_samples);
    // The time is taken before the frame is released, which clears its timestamps.
    const double t = frame_seconds(audio_frame_, audio_stream_);
    av_frame_unref(audio_frame_);
    if (got <= 0) continue;
    audio_frames_ = static_cast<size_t>(got);
    audio_offset_ = 0;
    // Cuts samples from before the requested start. The lower bound keeps out the -1 of a frame
    // without a timestamp, which is played whole.
    if (start_time_ > 0.0 && t >= -0.5 && t < start_time_) {
      // With start 2.0, t 1.984375 and 48000 Hz, 750 samples per channel are skipped; a frame of
      // 1024 keeps 274. A frame that lies wholly before the start is dropped and the loop goes on.
      const auto skip = static_cast<size_t>(std::floor((start_time_ - t) * audio_sample_rate_));
      audio_offset_ = skip < audio_frames_ ? skip : audio_frames_;
      if (audio_frames_ - audio_offset_ < 1) {
        audio_frames_ = 0;
        audio_offset_ = 0;
        continue;
      }
    }
    return true;
  }
}

// Fills out with interleaved samples and returns the number of frames written, which is less than
// asked for once the audio ends. out needs room for frames times channels floats.
int FfmpegVideoDecodeSession::read_audio(float* out, int frames) {
  if (audio_channels_ == 0 || out == nullptr || frames <= 0) return 0;
  int written = 0;
  while (written < frames) {
    // Decodes again only when the last frame is used up. What one call leaves over serves the
    // next: of 1024 frames, a request for 600 leaves 424.
    if (audio_offset_ >= audio_frames_) {
      audio_frames_ = 0;
      audio_offset_ = 0;
      if (!read_audio_sample()) break;
    }
    const size_t n = std::min(audio_frames_ - audio_offset_, static_cast<size_t>(frames - written));
    // Offsets count frames, so they are multiplied by the channels to index single samples.
    std::memcpy(out + static_cast<size_t>(written) * audio_channels_,
                audio_data_.data() + audio_offset_ * audio_channels_, n * audio_channels_ * sizeof(float));
    audio_offset_ += n;
    written += static_cast<int>(n);
  }
  return written;
}

// On failure the session is destroyed here, which releases everything that open had created; error
// holds the reason.
VideoDecodeSessionPtr finish_open(std::unique_ptr<FfmpegVideoDecodeSession> session, AssetStreamPtr stream,
                                  const char* prefix, double start, std::string& error) {
  if (!session->open(std::move(stream), prefix, start, error)) return nullptr;
  return session;
}

}  // namespace

// Opens by path, which also names the video in log lines. On failure the result is null and error
// says why.
VideoDecodeSessionPtr open_video_session_by_path(const std::string& path, double start_seconds, std::string& error) {
  if (path.empty() || !valid_utf8(path)) {
    error = "path is empty or not valid UTF-8";
    return nullptr;
  }
  AssetStreamPtr stream = open_asset_stream(path);
  if (!stream) {
    error = "MFCreateSourceReaderFromURL failed (" + ffmpeg_error_text(AVERROR(ENOENT)) + ")";
    return nullptr;
  }
  return finish_open(std::make_unique<FfmpegVideoDecodeSession>(path), std::move(stream),
                     "MFCreateSourceReaderFromURL failed (", start_seconds, error);
}

// The resolved path finds the data, while the display path is what log lines show.
VideoDecodeSessionPtr open_video_session_from_asset(const std::string& resolved_path, const std::string& display_path,
                                                    double start_seconds, std::string& error) {
  AssetStreamPtr stream = open_asset_stream(resolved_path);
  if (!stream) {
    error = "asset stream unavailable (file missing, or the pak was rebuilt since the path was resolved)";
    return nullptr;
  }
  return finish_open(std::make_unique<FfmpegVideoDecodeSession>(display_path), std::move(stream),
                     "MFCreateSourceReaderFromByteStream failed (", start_seconds, error);
}

}  // namespace game
