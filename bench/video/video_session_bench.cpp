// Frames per second of the decode session against FFmpeg's own decode loop
// converting to BGRA (what `ffmpeg -i file -pix_fmt bgra -f null -` does).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "video/session/video_decode_session.h"
#include "video_bench_clip.h"

namespace {

using video_bench::clip;

// The session is opened inside the timed loop, so the cost of opening counts towards the rate. The
// inner loop runs until copy_frame_bgra returns false, and `frames` adds up over both iterations.
void BM_SessionDecodeToBgra(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) {
    std::string error;
    auto session = game::open_video_session_by_path(clip(), 0.0, error);
    if (!session) {
      state.SkipWithError(error.c_str());
      return;
    }
    game::VideoFrameView view;
    while (session->copy_frame_bgra(view)) {
      benchmark::DoNotOptimize(view.pixels);
      ++frames;
    }
  }
  // kIsRate divides the total by the elapsed time, which is wall time because of UseRealTime; work
  // on other threads therefore shows only as a shorter run.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionDecodeToBgra)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_FfmpegDecodeToBgraPeer(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, clip().c_str(), nullptr, nullptr) < 0) {
      state.SkipWithError("open");
      return;
    }
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    // Yields the stream index, used below to drop audio packets, and the matching decoder.
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    // Zero lets FFmpeg pick the number of threads; it has to be set before avcodec_open2.
    dec->thread_count = 0;
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* bgra = av_frame_alloc();
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = dec->width;
    bgra->height = dec->height;
    // Needs the format and size set above. This one buffer is overwritten by each converted frame.
    av_frame_get_buffer(bgra, 0);
    SwsContext* sws = nullptr;
    bool draining = false;
    for (;;) {
      // Frames are taken out before more input goes in, as one packet may yield no frame or
      // several.
      int rc = avcodec_receive_frame(dec, frame);
      if (rc == 0) {
        // The context is reused while size and format stay the same. Source and target sizes are
        // equal, so only the pixel format changes.
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, bgra->data, bgra->linesize);
        benchmark::DoNotOptimize(bgra->data[0]);
        ++frames;
        continue;
      }
      if (rc == AVERROR_EOF) break;
      // Once drained, there is nothing left to feed, so a result other than a frame ends the loop.
      if (draining) break;
      while ((rc = av_read_frame(fmt, pkt)) >= 0 && pkt->stream_index != stream) av_packet_unref(pkt);
      // End of file and read errors both land here. The null packet makes the decoder give up the
      // frames it still holds back.
      if (rc < 0) {
        draining = true;
        avcodec_send_packet(dec, nullptr);
      } else {
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
      }
    }
    sws_freeContext(sws);
    av_frame_free(&bgra);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecodeToBgraPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
