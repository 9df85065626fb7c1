/*
 * Encodes a short video whose pictures can be told apart after lossy coding, and maps a decoded
 * colour back to its frame number. write_fixture sets up the muxer and encoders and opens the
 * output. Then, for each frame, it paints a BGRA picture, converts it to YUV 4:2:0 and sends it
 * through Writer::drain, followed by the sound due by then. The order is fixed: encoders open
 * before the header is written, and both are flushed before the trailer. Errors come back as text.
 */
#include "video/video_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace videotest {

// Writes the index in base 6, red as the lowest digit, with levels 40 apart from 24 to 224. Index
// 45 is 3 + 1 * 6 + 1 * 36, so r = 144, g = 64, b = 64. There are 216 colours: index 216 looks
// like index 0 again.
void frame_colour(int index, uint8_t& b, uint8_t& g, uint8_t& r) {
  r = static_cast<uint8_t>(24 + (index % 6) * 40);
  g = static_cast<uint8_t>(24 + ((index / 6) % 6) * 40);
  b = static_cast<uint8_t>(24 + ((index / 36) % 6) * 40);
}

// Compares squared distances to the colours of frames 0 to frames - 1. The strict comparison keeps
// the lowest index on a tie, so a colour that repeats after 216 frames gives its first use. With
// frames at 0 the result is -1.
int nearest_frame_index(uint8_t b, uint8_t g, uint8_t r, int frames) {
  int best = -1;
  int best_d = std::numeric_limits<int>::max();
  for (int i = 0; i < frames; ++i) {
    uint8_t cb, cg, cr;
    frame_colour(i, cb, cg, cr);
    const int d = (cb - b) * (cb - b) + (cg - g) * (cg - g) + (cr - r) * (cr - r);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

namespace {

struct Writer {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  // Runs on the early returns of write_fixture too, so any pointer may still be null. The output
  // is closed before the format context goes, because its handle is stored there; the streams
  // belong to that context.
  ~Writer() {
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (fmt != nullptr) {
      if (fmt->pb != nullptr) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }
  // Sends one frame, or null to flush, then writes the packets the encoder has ready. EAGAIN (it
  // wants more input) and EOF (flushed) are the normal ends of the loop and become 0.
  int drain(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0) return rc;
    AVPacket* pkt = av_packet_alloc();
    while ((rc = avcodec_receive_packet(enc, pkt)) == 0) {
      // The muxer may change the stream's time base when the header is written. If 1/30 became
      // 1/15360, a pts of 1 would have to become 512.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      rc = av_interleaved_write_frame(fmt, pkt);
      if (rc < 0) break;
    }
    av_packet_free(&pkt);
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? 0 : rc;
  }
};

std::string fail(const char* what, int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof(text));
  return std::string(what) + ": " + text;
}

void fill_audio(AVFrame* frame, int64_t first, int rate) {
  const int ch = frame->ch_layout.nb_channels;
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  for (int i = 0; i < frame->nb_samples; ++i) {
    // The phase comes from the absolute sample number, so consecutive blocks join without a click.
    // The peak of 0.5 gives an RMS of about 0.35.
    const double v = 0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(first + i) / rate);
    for (int c = 0; c < ch; ++c) {
      const int plane = planar ? c : 0;
      const int idx = planar ? i : i * ch + c;
      switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT:
          reinterpret_cast<float*>(frame->data[plane])[idx] = static_cast<float>(v);
          break;
        case AV_SAMPLE_FMT_S16:
          reinterpret_cast<int16_t*>(frame->data[plane])[idx] = static_cast<int16_t>(v * 32767);
          break;
        case AV_SAMPLE_FMT_S32:
          reinterpret_cast<int32_t*>(frame->data[plane])[idx] = static_cast<int32_t>(v * 2147483647.0);
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace

std::string write_fixture(const std::string& path, const FixtureSpec& spec) {
  av_log_set_level(AV_LOG_ERROR);
  Writer w;
  int rc = avformat_alloc_output_context2(&w.fmt, nullptr, spec.container, path.c_str());
  if (rc < 0 || w.fmt == nullptr) return fail("muxer", rc);
  const AVCodec* vcodec = avcodec_find_encoder_by_name(spec.video_codec);
  if (vcodec == nullptr) return "no encoder " + std::string(spec.video_codec);
  w.vst = avformat_new_stream(w.fmt, nullptr);
  w.venc = avcodec_alloc_context3(vcodec);
  w.venc->width = spec.width;
  w.venc->height = spec.height;
  w.venc->time_base = AVRational{1, spec.fps};
  w.venc->framerate = AVRational{spec.fps, 1};
  w.venc->pix_fmt = AV_PIX_FMT_YUV420P;
  w.venc->gop_size = spec.fps;
  w.venc->max_b_frames = 0;
  w.venc->bit_rate = 400000;
  w.venc->thread_count = 1;
  // Must be set before the encoder opens: these containers want the codec headers in the stream
  // parameters, which are copied from the opened encoder below.
  if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* vopts = nullptr;
  if (std::strcmp(spec.video_codec, "libx264") == 0) {
    av_dict_set(&vopts, "preset", "ultrafast", 0);
    av_dict_set(&vopts, "crf", "10", 0);
  } else if (std::strcmp(spec.video_codec, "libvpx-vp9") == 0) {
    av_dict_set(&vopts, "deadline", "realtime", 0);
    av_dict_set(&vopts, "cpu-used", "8", 0);
  }
  rc = avcodec_open2(w.venc, vcodec, &vopts);
  av_dict_free(&vopts);
  if (rc < 0) return fail("video encoder", rc);
  avcodec_parameters_from_context(w.vst->codecpar, w.venc);
  w.vst->time_base = w.venc->time_base;

  if (spec.audio_codec != nullptr) {
    const AVCodec* acodec = avcodec_find_encoder_by_name(spec.audio_codec);
    if (acodec == nullptr) return "no encoder " + std::string(spec.audio_codec);
    w.ast = avformat_new_stream(w.fmt, nullptr);
    w.aenc = avcodec_alloc_context3(acodec);
    w.aenc->sample_fmt = acodec->sample_fmts != nullptr ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    w.aenc->sample_rate = spec.sample_rate;
    av_channel_layout_default(&w.aenc->ch_layout, 2);
    w.aenc->time_base = AVRational{1, spec.sample_rate};
    w.aenc->bit_rate = 96000;
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(w.aenc, acodec, nullptr);
    if (rc < 0) return fail("audio encoder", rc);
    avcodec_parameters_from_context(w.ast->codecpar, w.aenc);
    w.ast->time_base = w.aenc->time_base;
  }

  rc = avio_open(&w.fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return fail("open", rc);
  rc = avformat_write_header(w.fmt, nullptr);
  if (rc < 0) return fail("header", rc);

  AVFrame* bgra = av_frame_alloc();
  bgra->format = AV_PIX_FMT_BGRA;
  bgra->width = spec.width;
  bgra->height = spec.height;
  av_frame_get_buffer(bgra, 0);
  AVFrame* yuv = av_frame_alloc();
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = spec.width;
  yuv->height = spec.height;
  av_frame_get_buffer(yuv, 0);
  SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  AVFrame* audio = nullptr;
  int64_t audio_next = 0;
  const int64_t audio_total = static_cast<int64_t>(spec.frames) * spec.sample_rate / spec.fps;
  if (w.aenc != nullptr) {
    audio = av_frame_alloc();
    audio->format = w.aenc->sample_fmt;
    av_channel_layout_copy(&audio->ch_layout, &w.aenc->ch_layout);
    audio->sample_rate = spec.sample_rate;
    audio->nb_samples = w.aenc->frame_size > 0 ? w.aenc->frame_size : 1024;
    av_frame_get_buffer(audio, 0);
  }
  // From here errors are kept in result instead of returned, so the frames and the scaler below
  // are always freed.
  std::string result;
  for (int i = 0; i < spec.frames && result.empty(); ++i) {
    uint8_t b, g, r;
    frame_colour(i, b, g, r);
    for (int y = 0; y < spec.height; ++y) {
      uint8_t* row = bgra->data[0] + static_cast<ptrdiff_t>(y) * bgra->linesize[0];
      for (int x = 0; x < spec.width; ++x) {
        row[x * 4 + 0] = b;
        row[x * 4 + 1] = g;
        row[x * 4 + 2] = r;
        row[x * 4 + 3] = 255;
      }
    }
    // The encoder may still hold a reference to the last picture; this gives the frame its own
    // buffer before it is overwritten.
    av_frame_make_writable(yuv);
    sws_scale(sws, bgra->data, bgra->linesize, 0, spec.height, yuv->data, yuv->linesize);
    yuv->pts = i;
    rc = w.drain(w.venc, w.vst, yuv);
    if (rc < 0) result = fail("encode video", rc);
    // Keep the sound up with the picture so the muxer interleaves them.
    const int64_t audio_due = static_cast<int64_t>(i + 1) * spec.sample_rate / spec.fps;
    while (audio != nullptr && audio_next < audio_due && audio_next < audio_total && result.empty()) {
      av_frame_make_writable(audio);
      fill_audio(audio, audio_next, spec.sample_rate);
      audio->pts = audio_next;
      // Sound goes out in whole blocks and may run past the last picture: 15 frames at 30 fps need
      // 24000 samples, which is 24 blocks of 1024, or 24576.
      audio_next += audio->nb_samples;
      rc = w.drain(w.aenc, w.ast, audio);
      if (rc < 0) result = fail("encode audio", rc);
    }
  }
  if (result.empty()) {
    rc = w.drain(w.venc, w.vst, nullptr);
    if (rc < 0) result = fail("flush video", rc);
    if (w.aenc != nullptr && (rc = w.drain(w.aenc, w.ast, nullptr)) < 0) result = fail("flush audio", rc);
  }
  if (result.empty()) {
    rc = av_write_trailer(w.fmt);
    if (rc < 0) result = fail("trailer", rc);
  }
  sws_freeContext(sws);
  av_frame_free(&bgra);
  av_frame_free(&yuv);
  av_frame_free(&audio);
  return result;
}

}  // namespace videotest
