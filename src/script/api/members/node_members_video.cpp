// The script members of VideoPlayer2D: the stored properties, the playback
// state read-only with a hint of what to call instead, and the controls.
#include <string>

#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "video/video_player_2d.h"

namespace game {

namespace {

// The cast is checked at run time, so a view whose node is null or of another class gives null.
// The accessors below dereference their pointer without a test and so rely on a non-null one. The
// void* holds a VideoPlayer2D address and must be cast back to that type.
void* video_player_of(const NodeView& v) { return dynamic_cast<VideoPlayer2D*>(v.node); }

}  // namespace

void register_video_player2d_members() {
  NodeClassBind b("VideoPlayer2D", "Node2D", video_player_of);
  // The leading + turns a captureless lambda into a plain function pointer, so an accessor here
  // cannot capture anything. This setter just assigns the field: the binding itself neither opens
  // nor restarts a video.
  b.typed_prop<VideoPlayer2D, std::string>(
      "video", +[](VideoPlayer2D* p) { return p->video; }, +[](VideoPlayer2D* p, std::string s) { p->video = s; });
  b.typed_prop<VideoPlayer2D, bool>(
      "loop", +[](VideoPlayer2D* p) { return p->loop; }, +[](VideoPlayer2D* p, bool on) { p->loop = on; });
  b.typed_prop<VideoPlayer2D, bool>(
      "autoplay", +[](VideoPlayer2D* p) { return p->autoplay; }, +[](VideoPlayer2D* p, bool on) { p->autoplay = on; });
  b.typed_prop<VideoPlayer2D, std::string>(
      "bus", +[](VideoPlayer2D* p) { return p->bus; }, +[](VideoPlayer2D* p, std::string s) { p->bus = s; });
  // Unlike the plain fields above, volume and paused are written through the player's setters, so
  // whatever those do besides storing the value also happens on a script write.
  b.typed_prop<VideoPlayer2D, float>(
      "volume", +[](VideoPlayer2D* p) { return p->volume(); }, +[](VideoPlayer2D* p, float v) { p->set_volume(v); });
  b.typed_prop<VideoPlayer2D, bool>(
      "paused", +[](VideoPlayer2D* p) { return p->paused(); }, +[](VideoPlayer2D* p, bool on) { p->set_paused(on); });
  b.typed_prop_read_only<VideoPlayer2D, bool>(
      "playing", +[](VideoPlayer2D* p) { return p->playing(); }, "playing is read-only (use play()/stop() or paused)");
  b.typed_prop_read_only<VideoPlayer2D, double>(
      "playback_position", +[](VideoPlayer2D* p) { return p->playback_position(); },
      "playback_position is read-only (use seek(t))");
  b.typed_prop_read_only<VideoPlayer2D, double>(
      "duration", +[](VideoPlayer2D* p) { return p->get_duration(); },
      "duration is read-only (comes from the opened video)");
  b.typed_prop_read_only<VideoPlayer2D, int32_t>(
      "queue_length", +[](VideoPlayer2D* p) { return p->queue_length(); }, "queue_length is read-only (use queue(path))");
  b.typed_method<VideoPlayer2D, void>("play", {}, +[](VideoPlayer2D* p) { p->play(); });
  b.typed_method<VideoPlayer2D, void>("stop", {}, +[](VideoPlayer2D* p) { p->stop(); });
  b.typed_method<VideoPlayer2D, void, double>("seek", {"t"}, +[](VideoPlayer2D* p, double t) { p->seek(t); });
  // The script name differs from the C++ one: queue(path) calls enqueue, and queue_length reads
  // the count back.
  b.typed_method<VideoPlayer2D, void, std::string>(
      "queue", {"path"}, +[](VideoPlayer2D* p, std::string path) { p->enqueue(path); });
}

}  // namespace game
