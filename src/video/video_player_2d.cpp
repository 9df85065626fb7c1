/*
 * Plays videos as a scene node. process advances a clock by real frame time, passes sound to the
 * audio server, copies out the newest due picture and opens the next video shortly before the
 * current one ends; draw_2d later uploads that picture and draws it. One session decodes the
 * current video while a second waits, so chaining is a move from next_session_ to session_.
 * Pictures cross to draw_2d through frame_pixels_ and frame_pending_, and sound the feed has not
 * yet accepted waits in pending_audio_.
 */
#include "video/video_player_2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/texture.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "renderer/renderer.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"

namespace game {

namespace {

// A frame is due once the clock is within half a millisecond of its time.
constexpr double kDueSlack = 0.0005;
// The next video is opened this long before the current one ends.
constexpr double kPrerollWindow = 1.0;
// Counted in audio frames, not floats: a stereo read fills up to 4096 floats of audio_scratch_.
constexpr int kAudioChunk = 2048;

constexpr const char* kMissingDetail = "not found in any asset source";

VideoSessionOpener& opener_slot() {
  static VideoSessionOpener opener;
  return opener;
}

VideoDecodeSessionPtr open_session(const std::string& resolved, const std::string& requested, double t,
                                   std::string& error) {
  if (const VideoSessionOpener& custom = opener_slot()) return custom(resolved, requested, t, error);
  if (is_pak_entry_path(resolved)) return open_video_session_from_asset(resolved, requested, t, error);
  return open_video_session_by_path(resolved, t, error);
}

// Codes are matched by exact text, and whatever is left gets the GPU advice, which suits
// video.texture.create_failed; a new code needs its own branch here.
const char* fix_for(const std::string& code) {
  if (code == "video.play.no_source") {
    return "set the 'video' property (project-root-relative mp4 path) before calling play()";
  }
  if (code == "video.file.missing") {
    return "include the video in package.include (for dynamic paths) or check the project-relative path";
  }
  if (code == "video.open.failed") {
    return "check the path (project-root relative), that the file is an H.264/AAC mp4, and that this platform's "
           "decoder is implemented (plan/video-plan.md)";
  }
  if (code == "video.preroll.failed") {
    return "fix the queued path — playback will stop at the current video's end instead of chaining";
  }
  if (code == "video.audio_feed.failed") {
    return "audio bus missing or audio backend unavailable — video plays silent";
  }
  return "GPU texture allocation failed — check the video dimensions and GPU memory";
}

// Paths from scene data and scripts stay inside the project: an absolute
// path or one that climbs out is never opened.

AudioServer* live_audio_server() {
  AudioServer* server = active_audio_server;
  return server != nullptr && server->initialized() ? server : nullptr;
}

}  // namespace

void set_video_session_opener(VideoSessionOpener opener) { opener_slot() = std::move(opener); }

VideoPlayer2D::VideoPlayer2D(std::string name) : Node2D(std::move(name)) {}

VideoPlayer2D::~VideoPlayer2D() {
  session_.reset();
  next_session_.reset();
  destroy_feed();
}

void VideoPlayer2D::report(const char* code, const std::string& path, const std::string& detail) const {
  JsonLine line;
  line.str("code", code).str("fix", fix_for(code)).str("node", name()).str("path", path);
  if (!detail.empty()) line.str("detail", detail);
  platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.build().c_str());
}

void VideoPlayer2D::ready() {
  if (autoplay) play();
}

// Frees decoders, feed and textures but leaves the queue and cached_duration_ alone, so
// get_duration still answers without a session.
void VideoPlayer2D::exit_tree() {
  drop_pending_frame();
  session_.reset();
  next_session_.reset();
  destroy_feed();
  texture_.reset();
  retired_texture_.reset();
  next_path_.clear();
  has_frame_ = false;
  playing_ = false;
  paused_ = false;
}

// ---- script-facing ------------------------------------------------------------

void VideoPlayer2D::play() {
  if (!playing_) {
    if (video.empty()) {
      report("video.play.no_source", "", "");
      return;
    }
    // A seek made while stopped is used once, here, and reaches the opener unclamped.
    const double t = has_pending_seek_ ? pending_seek_ : 0.0;
    has_pending_seek_ = false;
    pending_seek_ = 0.0;
    start_playback(video, t);
    return;
  }
  if (paused_) set_paused(false);
}

void VideoPlayer2D::stop() {
  stop_internal(false);
  position_ = 0.0;
  has_pending_seek_ = false;
  pending_seek_ = 0.0;
}

void VideoPlayer2D::seek(double seconds) {
  double t = seconds > 0.0 ? seconds : 0.0;  // also turns NaN into 0
  if (!playing_) {
    pending_seek_ = t;
    has_pending_seek_ = true;
    return;
  }
  const double d = session_ ? session_->duration_seconds() : cached_duration_;
  if (d > 0.0) t = std::min(t, d);
  const bool was_paused = paused_;
  // Copied first, because stop_internal clears current_path_.
  const std::string path = current_path_;
  stop_internal(true);
  if (!start_playback(path, t)) return;
  paused_ = was_paused;
  if (paused_) {
    if (AudioServer* server = live_audio_server(); server && audio_feed_) server->set_pcm_feed_paused(audio_feed_, true);
    // process returns early while paused, so the picture at the new position is fetched here. The
    // nudge doubles the slack: after a seek to 2.0 the clock reads 2.0005 and frames stamped up to
    // 2.001 count as due.
    position_ += kDueSlack;
    present_due_frame();
  }
}

void VideoPlayer2D::enqueue(const std::string& path) {
  if (!path.empty()) queue_.push_back(path);
}

void VideoPlayer2D::set_paused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (AudioServer* server = active_audio_server; server && audio_feed_) server->set_pcm_feed_paused(audio_feed_, paused);
}

void VideoPlayer2D::set_volume(float volume) {
  volume_ = volume > 0.0f ? volume : 0.0f;  // NaN stores 0
  if (AudioServer* server = active_audio_server; server && audio_feed_) server->set_pcm_feed_volume(audio_feed_, volume_);
}

double VideoPlayer2D::get_duration() const { return session_ ? session_->duration_seconds() : cached_duration_; }

// ---- opening and stopping -----------------------------------------------------

bool VideoPlayer2D::start_playback(const std::string& path, double t) {
  std::string resolved;
  if (is_project_relative_path(path)) {
    resolved = asset_file_path(path);
    if (resolved.empty()) report("video.file.missing", path, kMissingDetail);
  } else {
    report("video.file.missing", path, "'" + path + "' is absolute or climbs out of the project; it is not opened");
  }
  if (resolved.empty()) {
    playing_ = false;
    return false;
  }
  return open_current(resolved, path, t);
}

bool VideoPlayer2D::open_current(const std::string& resolved, const std::string& requested, double t) {
  std::string error;
  VideoDecodeSessionPtr opened = open_session(resolved, requested, t, error);
  if (!opened) {
    report("video.open.failed", requested, error);
    playing_ = false;
    return false;
  }
  drop_pending_frame();
  session_ = std::move(opened);
  current_path_ = requested;
  next_session_.reset();
  next_path_.clear();
  position_ = t;
  playing_ = true;
  paused_ = false;
  preroll_failed_ = false;
  next_from_queue_ = false;
  // A video that ended just before may still have its delayed stop waiting; left set, these flags
  // would make a later process drop the session opened here and destroy its feed once empty.
  stop_pending_ = false;
  release_feed_when_drained_ = false;
  cached_duration_ = session_->duration_seconds();
  pending_audio_.clear();
  pending_audio_offset_ = 0;
  // A start or seek discards the old feed, so sound queued for the former position does not play
  // on; chain_or_end keeps a matching feed instead.
  destroy_feed();
  configure_audio_feed(*session_);
  return true;
}

void VideoPlayer2D::configure_audio_feed(VideoDecodeSession& session) {
  const int channels = session.audio_channels();
  const int rate = session.audio_sample_rate();
  AudioServer* server = active_audio_server;
  // A feed of the same format is kept, so samples queued from the previous video run on into the
  // next; another channel count or rate needs a new feed.
  if (audio_feed_) {
    if (channels == feed_channels_ && rate == feed_rate_) return;
    destroy_feed();
  }
  if (channels < 1 || rate < 1) return;
  // Without a feed nothing reads the sound; left queued it would fill the
  // session's packet queue and warn for nothing.
  if (server == nullptr || !server->initialized()) return session.discard_audio();
  audio_feed_ = server->create_pcm_feed(static_cast<uint32_t>(channels), static_cast<uint32_t>(rate), bus, volume_);
  if (!audio_feed_) {
    report("video.audio_feed.failed", current_path_, "");
    return session.discard_audio();
  }
  feed_channels_ = channels;
  feed_rate_ = rate;
}

void VideoPlayer2D::destroy_feed() {
  if (audio_feed_) {
    // The server's shutdown already freed its feeds.
    if (AudioServer* server = active_audio_server) server->destroy_pcm_feed(audio_feed_);
  }
  audio_feed_ = {};
  feed_channels_ = 0;
  feed_rate_ = 0;
}

// Leaves position_ and the pending seek alone: stop zeroes them itself, and seek has open_current
// set the clock. seek keeps the queue, so jumping within a video does not lose what is lined up
// behind it.
void VideoPlayer2D::stop_internal(bool keep_queue) {
  drop_pending_frame();
  session_.reset();
  next_session_.reset();
  current_path_.clear();
  next_path_.clear();
  next_from_queue_ = false;
  stop_pending_ = false;
  release_feed_when_drained_ = false;
  cached_duration_ = 0.0;
  if (!keep_queue) queue_.clear();
  destroy_feed();
  pending_audio_.clear();
  pending_audio_offset_ = 0;
  playing_ = false;
  paused_ = false;
}

// ---- one frame ----------------------------------------------------------------

void VideoPlayer2D::process(float dt) {
  // A texture replaced in draw_2d is held until here, so it outlives the draw call that swapped it
  // out.
  retired_texture_.reset();
  // Both cleanups stand before the playing_ test because chain_or_end has already cleared playing_
  // when it requests them. The feed outlives the session until its queued samples are used up, so
  // the end of the sound is not cut.
  if (stop_pending_) {
    stop_pending_ = false;
    drop_pending_frame();
    session_.reset();
  }
  if (release_feed_when_drained_ && audio_feed_) {
    AudioServer* server = active_audio_server;
    if (server == nullptr || server->pcm_feed_available_frames(audio_feed_) == 0) {
      destroy_feed();
      release_feed_when_drained_ = false;
    }
  }
  if (!playing_ || paused_ || !session_) return;
  // Real time: a video never slows with the game's time scale or hit-stops.
  const double delta = tree() != nullptr ? static_cast<double>(tree()->unscaled_frame_time()) : static_cast<double>(dt);
  position_ += delta;
  pump_audio();
  pace_frames();
  prepare_next();
  const double d = session_->duration_seconds();
  if (!session_->is_finished()) return;
  // A decoder that ends before the nominal end keeps its last picture until then.
  if (d > 0.0 && position_ < d - kDueSlack) return;
  chain_or_end();
}

void VideoPlayer2D::chain_or_end() {
  const double d = session_->duration_seconds();
  // process has just tried once; if that attempt threw out a bad queue entry, this one takes the
  // entry behind it in the same frame.
  if (!next_session_ && (loop || !queue_.empty())) prepare_next();
  if (!next_session_) {
    if (!queue_.empty() && !preroll_failed_) {
      if (d > 0.0) position_ = d;
      return;  // the queue is retried next frame
    }
    if (d > 0.0) position_ = d;
    playing_ = false;
    // pump_audio will not run again for this session, so its remaining sound, up to drain_audio's
    // limit, is offered to the feed once and the rest is discarded.
    drain_audio();
    write_pending_audio();
    pending_audio_.clear();
    pending_audio_offset_ = 0;
    stop_pending_ = true;
    release_feed_when_drained_ = true;
    return;
  }
  // Must precede the move: it reads the old session's last samples into pending_audio_, and
  // pump_audio below writes them ahead of the new video's.
  drain_audio();
  drop_pending_frame();
  session_ = std::move(next_session_);
  current_path_ = std::move(next_path_);
  next_path_.clear();
  next_from_queue_ = false;
  preroll_failed_ = false;
  cached_duration_ = session_->duration_seconds();
  // Carries the overshoot into the next video: with d at 10.0 and the clock at 10.016 it starts at
  // 0.016. The clamp covers an end reached within kDueSlack, such as 9.9996.
  position_ = d > 0.0 ? std::max(position_ - d, 0.0) : 0.0;
  const int old_channels = feed_channels_;
  const int old_rate = feed_rate_;
  configure_audio_feed(*session_);
  // Samples interleaved for the old format would be misread by a feed of another one.
  if (feed_channels_ != old_channels || feed_rate_ != old_rate) {
    pending_audio_.clear();
    pending_audio_offset_ = 0;
  }
  pump_audio();
  pace_frames();
}

void VideoPlayer2D::write_pending_audio() {
  AudioServer* server = active_audio_server;
  if (server == nullptr || !audio_feed_ || feed_channels_ < 1) return;
  // `total` and pending_audio_offset_ count audio frames and are scaled by the channel count to
  // reach floats: 4096 stereo floats are 2048 frames, and offset 500 starts at float 1000. The
  // buffer is emptied only once all of it is taken.
  const int32_t total = static_cast<int32_t>(pending_audio_.size() / static_cast<size_t>(feed_channels_));
  while (pending_audio_offset_ < total) {
    const float* from = pending_audio_.data() + static_cast<size_t>(pending_audio_offset_) * feed_channels_;
    const int32_t taken = server->write_pcm_feed(audio_feed_, from, total - pending_audio_offset_);
    if (taken <= 0) return;
    pending_audio_offset_ += taken;
  }
  pending_audio_.clear();
  pending_audio_offset_ = 0;
}

void VideoPlayer2D::pump_audio() {
  AudioServer* server = active_audio_server;
  if (server == nullptr || !audio_feed_ || !session_) return;
  // Older samples go first; reading more before they are all written would put the sound out of
  // order.
  if (!pending_audio_.empty()) {
    write_pending_audio();
    if (!pending_audio_.empty()) return;
  }
  if (session_->audio_channels() != feed_channels_) return;
  audio_scratch_.resize(static_cast<size_t>(feed_channels_) * kAudioChunk);
  for (;;) {
    const int read = session_->read_audio(audio_scratch_.data(), kAudioChunk);
    if (read <= 0) return;
    // A negative result counts as nothing taken, which keeps the whole chunk. If 1500 of 2048
    // stereo frames are taken, floats 3000 to 4095 wait for the next call.
    const int32_t taken = std::max(server->write_pcm_feed(audio_feed_, audio_scratch_.data(), read), 0);
    if (taken < read) {
      pending_audio_.assign(audio_scratch_.begin() + static_cast<ptrdiff_t>(taken) * feed_channels_,
                            audio_scratch_.begin() + static_cast<ptrdiff_t>(read) * feed_channels_);
      pending_audio_offset_ = 0;
      return;
    }
  }
}

void VideoPlayer2D::drain_audio() {
  if (!audio_feed_ || !session_ || session_->audio_channels() != feed_channels_ || feed_channels_ < 1) return;
  // A quarter of a second bounds the reading at a video's end. Whole chunks can overshoot it: at
  // 48000 Hz the target is 12000 frames, and six full chunks give 12288.
  const int target = static_cast<int>(feed_rate_ * 0.25);
  audio_scratch_.resize(static_cast<size_t>(feed_channels_) * kAudioChunk);
  int total = 0;
  while (total < target) {
    const int read = session_->read_audio(audio_scratch_.data(), kAudioChunk);
    if (read <= 0) break;
    pending_audio_.insert(pending_audio_.end(), audio_scratch_.begin(),
                          audio_scratch_.begin() + static_cast<ptrdiff_t>(read) * feed_channels_);
    total += read;
  }
}

void VideoPlayer2D::present_due_frame() { pace_frames(); }

void VideoPlayer2D::pace_frames() {
  if (!session_) return;
  double t = 0.0;
  if (!session_->advance(t)) return;
  // advance reports the held frame's time and copy_frame_bgra lets the next advance move on, so
  // the loop walks through the due frames and leaves the first later one held. With the clock at
  // 0.100 and frames at 0.04, 0.08 and 0.12, 0.08 is kept and 0.12 waits.
  VideoFrameView kept;
  bool have = false;
  while (t <= position_ + kDueSlack) {
    VideoFrameView view;
    if (!session_->copy_frame_bgra(view)) break;
    kept = view;
    have = true;
    if (!session_->advance(t)) break;
  }
  if (!have || kept.pixels == nullptr || kept.width == 0 || kept.height == 0 ||
      kept.pitch < static_cast<int32_t>(kept.width) * 4) {
    return;
  }
  // Only the last due frame is copied: a late node drops frames, never lags.
  const size_t row = static_cast<size_t>(kept.width) * 4;
  // The view's pixels last only until the session's next copy, while draw_2d runs later, so they
  // are copied, without row padding: a width of 1278 gives 5112 bytes per row even if the pitch is
  // 5120.
  frame_pixels_.resize(row * kept.height);
  for (uint32_t y = 0; y < kept.height; ++y) {
    std::memcpy(frame_pixels_.data() + row * y, kept.pixels + static_cast<size_t>(kept.pitch) * y, row);
  }
  frame_width_ = static_cast<int32_t>(kept.width);
  frame_height_ = static_cast<int32_t>(kept.height);
  frame_pitch_ = static_cast<int32_t>(row);
  frame_pending_ = true;
}

void VideoPlayer2D::prepare_next() {
  // preroll_failed_ keeps a failed open from being repeated and logged every frame; it is cleared
  // when another session takes over.
  if (next_session_ || !session_ || preroll_failed_) return;
  const double x = session_->duration_seconds();
  // A video of unknown duration (0) has no last second: it chains once its
  // decoder has finished, or a queue behind it would wait forever.
  const bool last_second = x > 0.0 ? x - position_ <= kPrerollWindow : session_->is_finished();
  if (!last_second) return;
  std::string path;
  bool from_queue = false;
  if (!queue_.empty()) {
    path = queue_.front();
    from_queue = true;
  } else if (loop) {
    path = current_path_;
  } else {
    return;
  }
  std::string resolved;
  std::string error;
  VideoDecodeSessionPtr opened;
  if (!is_project_relative_path(path)) {
    report("video.file.missing", path, "'" + path + "' is absolute or climbs out of the project; it is not opened");
  } else if (resolved = asset_file_path(path); resolved.empty()) {
    report("video.file.missing", path, kMissingDetail);
  } else {
    opened = open_session(resolved, path, 0.0, error);
    if (!opened) report("video.preroll.failed", path, error);
  }
  if (opened) {
    if (from_queue) queue_.pop_front();
    next_from_queue_ = from_queue;
    next_session_ = std::move(opened);
    next_path_ = path;
    return;
  }
  // A bad queue entry is removed so that the one behind it is tried on the next call; the flag is
  // set only when the queue has run out or reopening for a loop failed.
  if (!from_queue) {
    preroll_failed_ = true;
  } else {
    queue_.pop_front();
    if (queue_.empty()) preroll_failed_ = true;
  }
}

// ---- drawing ------------------------------------------------------------------

void VideoPlayer2D::draw_2d(Renderer& renderer) {
  if (frame_pending_ && !frame_pixels_.empty()) {
    if (gpu::Device* device = renderer.gpu_device()) {
      // A new size needs a new texture, and has_frame_ goes false with it so that a texture
      // without pixels is not drawn. If creation fails the old one stays, and the size test
      // further down keeps the mismatched frame out of it.
      if (!texture_ || texture_->width != frame_width_ || texture_->height != frame_height_) {
        auto fresh = std::make_unique<Texture>();
        if (fresh->create_dynamic(device, frame_width_, frame_height_)) {
          fresh->set_source("video:" + current_path_);
          retired_texture_ = std::move(texture_);
          texture_ = std::move(fresh);
          has_frame_ = false;
        } else if (!texture_error_reported_) {
          texture_error_reported_ = true;
          report("video.texture.create_failed", current_path_, "");
        }
      }
      if (texture_ && texture_->width == frame_width_ && texture_->height == frame_height_) {
        if (texture_->update_pixels(frame_pixels_.data(), frame_pitch_)) has_frame_ = true;
      }
    }
  }
  // Cleared even without a device or after a failed upload: each frame gets one attempt, and the
  // last uploaded picture, if there is one, goes on being drawn.
  frame_pending_ = false;
  if (!texture_ || !has_frame_) return;
  const float w = static_cast<float>(texture_->width);
  const float h = static_cast<float>(texture_->height);
  const Rect2 quad = sprite_quad_rect({0.0f, 0.0f}, {0.5f, 0.5f}, {w, h}, {0.0f, 0.0f}, {0.0f, 0.0f}, false, false,
                                      false, {0.0f, 0.0f}, false);
  renderer.draw_sprite(get_global_transform(), *texture_, Rect2{0.0f, 0.0f, 1.0f, 1.0f}, quad, modulate, nullptr, false,
                       0);
}

}  // namespace game
