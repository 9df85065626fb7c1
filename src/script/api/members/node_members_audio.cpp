// The script members of the audio players and of interactive music. The
// shared player members act on the node's audio-source view; AudioPlayer3D's
// falloff members, bound on the same class record a second time, act on the
// node itself and count as absent on the other players.
#include <string>

#include "anim/tween_hooks.h"
#include "audio/audio_source.h"
#include "audio_nodes/audio_player.h"
#include "audio_nodes/interactive_music.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"

namespace game {

using namespace game::luau;

namespace {

// Members bound with this cast are typed on IAudioSource, not on the concrete player.
void* audio_source_of(const NodeView& v) { return v.casts.as_audio_source; }
// Gives an AudioPlayer3D pointer, or null for another node. As a void* it is not interchangeable
// with the result of audio_source_of: the same node can have different addresses as two different
// base or derived types, so each bind must pair its cast with the type its members name.
void* audio_player3d_of(const NodeView& v) { return dynamic_cast<AudioPlayer3D*>(v.node); }
void* music_of(const NodeView& v) { return dynamic_cast<InteractiveMusic*>(v.node); }

// The checks are handed to the binds by address, so they live at namespace scope and stay valid
// for the whole run. This row brings its own message, with one %f for the refused number; the rows
// below pass null there and give only a label.
const ValueCheck kPitch{ValueCheck::kAbove, 0.0, 0.0, false, "pitch_scale",
                        "pitch_scale must be a number > 0 (godot pitch_scale: 1 = as recorded, 2 = an octave up and "
                        "twice as fast, 0.5 = an octave down) (got %f)"};
const ValueCheck kUnitSize{ValueCheck::kAbove, 0.0, 0.0, false, "AudioPlayer3D.unit_size (metres)", nullptr};
const ValueCheck kMaxDb{ValueCheck::kInterval, -80.0, 24.0, false, "AudioPlayer3D.max_db (decibels)", nullptr};
// At least rather than above, because 0 is a meaningful setting here: no limit.
const ValueCheck kMaxDistance{ValueCheck::kAtLeast, 0.0, 0.0, false,
                              "AudioPlayer3D.max_distance (metres, 0 = no limit)", nullptr};
const ValueCheck kPanning{ValueCheck::kInterval, 0.0, 3.0, false, "AudioPlayer3D.panning_strength", nullptr};

// One set of rows serves all three player classes; only the class name and its base differ.
// Everything goes through IAudioSource, so a row added here appears on each of them.
void bind_audio_player(const char* cls, const char* base) {
  NodeClassBind b(cls, base, audio_source_of);
  b.typed_prop<IAudioSource, std::string>(
      "stream", +[](IAudioSource* a) { return a->get_stream(); },
      +[](IAudioSource* a, std::string s) { a->set_stream(s); });
  b.typed_prop<IAudioSource, std::string>(
      "bus", +[](IAudioSource* a) { return a->get_bus(); }, +[](IAudioSource* a, std::string s) { a->set_bus(s); });
  b.typed_prop<IAudioSource, float>(
      "volume", +[](IAudioSource* a) { return a->get_volume(); }, +[](IAudioSource* a, float v) { a->set_volume(v); });
  b.typed_prop<IAudioSource, bool>(
      "loop", +[](IAudioSource* a) { return a->get_loop(); }, +[](IAudioSource* a, bool on) { a->set_loop(on); });
  b.typed_prop<IAudioSource, float>(
      "pitch_scale", +[](IAudioSource* a) { return a->get_pitch_scale(); },
      +[](IAudioSource* a, float v) { a->set_pitch_scale(v); }, &kPitch);
  // Has no setter: scripts change the state through play and stop.
  b.typed_prop_read_only<IAudioSource, bool>("playing", +[](IAudioSource* a) { return a->is_playing(); });
  b.typed_method<IAudioSource, void>("play", {}, +[](IAudioSource* a) { a->play(); });
  b.typed_method<IAudioSource, void>("stop", {}, +[](IAudioSource* a) { a->stop(); });
}

// The field is a template argument, not a parameter, so the lambdas capture nothing and can turn
// into the plain function pointers typed_prop is given. A captured field would not compile with
// the unary plus.
template <float AudioPlayer3D::*Field>
void bind_3d_number(NodeClassBind& b, const char* name, const ValueCheck* check) {
  // The setter stores straight into the field, so any limit on the number has to come from check.
  b.typed_prop<AudioPlayer3D, float>(
      name, +[](AudioPlayer3D* p) { return p->*Field; }, +[](AudioPlayer3D* p, float v) { p->*Field = v; }, check);
}

// Ignores the object pointer and casts again from the view.
int attenuation_model_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  auto* p = static_cast<AudioPlayer3D*>(audio_player3d_of(v));
  // With no AudioPlayer3D behind the view, this reads as the name of model 0 instead of
  // dereferencing null.
  const char* name = attenuation_model_name(p ? p->attenuation_model : 0);
  lua_pushstring(L, name);
  return 1;
}

// The text is parsed into a local first, so an unknown name raises before the player is touched
// and the old model stays.
int attenuation_model_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 3, &len);
  uint8_t model = 0;
  // Built with the explicit length, so text holding an embedded zero byte is compared whole:
  // "inverse" followed by a zero and more letters is not cut down to "inverse".
  if (!parse_attenuation_model(std::string(s, len), model)) {
    raise_script_error(L,
                       "AudioPlayer3D.attenuation_model must be 'inverse', 'inverse_square', 'logarithmic' or "
                       "'disabled', got '%s'",
                       s);
  }
  // On a node that is not an AudioPlayer3D a valid name is dropped silently, while an invalid one
  // has already raised above.
  if (auto* p = static_cast<AudioPlayer3D*>(audio_player3d_of(v))) p->attenuation_model = model;
  return 1;
}

// The tween engine's AudioSource row: a player's linear volume.
bool tween_volume_get(Node& node, float& out) {
  // The hook gets a bare Node with no view, so it has to find the audio interface by a cast across
  // the class hierarchy. When that fails, out is left unwritten and the caller must go by the
  // false result.
  auto* source = dynamic_cast<IAudioSource*>(&node);
  if (source) out = source->get_volume();
  return source != nullptr;
}
// The result says only that the node is an audio source, not what set_volume made of the value.
bool tween_volume_set(Node& node, float value) {
  auto* source = dynamic_cast<IAudioSource*>(&node);
  if (source) source->set_volume(value);
  return source != nullptr;
}

}  // namespace

// Besides binding the three players, this installs the tween hooks; without this call the tween
// engine would not get these two functions.
void register_audio_player_members() {
  set_tween_audio_hooks(tween_volume_get, tween_volume_set);
  bind_audio_player("AudioPlayer", "Node");
  bind_audio_player("AudioPlayer2D", "Node2D");
  bind_audio_player("AudioPlayer3D", "Node3D");
}

void register_audio_player3d_class() {
  // Uses the concrete cast because the rows below reach fields of AudioPlayer3D, which the shared
  // IAudioSource rows cannot.
  NodeClassBind b("AudioPlayer3D", "Node3D", audio_player3d_of);
  bind_3d_number<&AudioPlayer3D::unit_size>(b, "unit_size", &kUnitSize);
  bind_3d_number<&AudioPlayer3D::max_db>(b, "max_db", &kMaxDb);
  bind_3d_number<&AudioPlayer3D::max_distance>(b, "max_distance", &kMaxDistance);
  bind_3d_number<&AudioPlayer3D::panning_strength>(b, "panning_strength", &kPanning);
  // A raw row because the field is a byte while scripts see text. The four names stand in this
  // type string and again in the setter's error message, and both must agree with what
  // parse_attenuation_model accepts.
  b.raw_prop("attenuation_model", "\"inverse\" | \"inverse_square\" | \"logarithmic\" | \"disabled\"",
             attenuation_model_get, attenuation_model_set);
}

// Interactive music has its own play and stop, bound on InteractiveMusic itself and not through
// the shared player rows.
void register_interactive_music_members() {
  NodeClassBind b("InteractiveMusic", "Node", music_of);
  b.typed_prop_read_only<InteractiveMusic, bool>("playing", +[](InteractiveMusic* m) { return m->is_playing(); });
  b.typed_prop_read_only<InteractiveMusic, bool>("loop", +[](InteractiveMusic* m) { return m->loop(); });
  b.typed_prop_read_only<InteractiveMusic, std::string>("bus", +[](InteractiveMusic* m) { return m->bus(); });
  // Cast to a 32-bit integer to match the value type named in the row.
  b.typed_prop_read_only<InteractiveMusic, int32_t>(
      "stem_count", +[](InteractiveMusic* m) { return static_cast<int32_t>(m->stem_count()); });
  b.typed_method<InteractiveMusic, void>("play", {}, +[](InteractiveMusic* m) { m->play(); });
  b.typed_method<InteractiveMusic, void>("stop", {}, +[](InteractiveMusic* m) { m->stop(); });
  b.typed_method<InteractiveMusic, void, std::string, float>(
      "set_stem_volume", {"name", "volume"},
      +[](InteractiveMusic* m, std::string name, float volume) { m->set_stem_volume(name, volume); });
  // Parameter names pair with the template types by position. Target and duration are both float,
  // so swapping them would still compile and would quietly exchange the two values.
  b.typed_method<InteractiveMusic, void, std::string, float, float>(
      "fade_stem", {"name", "target", "duration"},
      +[](InteractiveMusic* m, std::string name, float target, float duration) {
        m->fade_stem(name, target, duration);
      });
  // The name goes to the node unchecked here, so the answer for an unknown stem is whatever
  // stem_volume returns.
  b.typed_method<InteractiveMusic, float, std::string>(
      "stem_volume", {"name"}, +[](InteractiveMusic* m, std::string name) { return m->stem_volume(name); });
}

}  // namespace game
