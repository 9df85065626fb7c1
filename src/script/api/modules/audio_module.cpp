/*
 * Exposes the mixer and one-shot sounds to scripts as the Audio table. A call first limits its
 * argument count, then reads its arguments from the last to the first, and only then fetches the
 * server, so a bad argument raises the same error in a silent run as in one with sound. Option
 * tables are read leniently into config structs that start from their own defaults, while
 * positional arguments are checked strictly. Registration pairs these functions with the signature
 * recorded for scripts and publishes the table once it is filled.
 */
#include "script/api/modules/audio_module.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "audio/audio_server.h"
#include "platform/log.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_enum_records.h"

namespace game {

using namespace game::luau;

namespace {

// A server whose engine never started answers as no server at all, so a
// silent run reads neutral values (no bus reads as muted, for one).
AudioServer* server() {
  // The global is read anew on every call, so a server that starts or goes away after registration
  // is noticed.
  AudioServer* s = active_audio_server;
  return s != nullptr && s->initialized() ? s : nullptr;
}

// Copies by length, so zero bytes inside the string survive. A number is accepted and converted to
// text; other types raise.
std::string check_string(lua_State* L, int index) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, index, &len);
  return std::string(s, len);
}

// Narrows without any range test; limits on the value are left to the server.
float check_float(lua_State* L, int index) { return static_cast<float>(luau::luaL_checknumber(L, index)); }

// Field readers of the option tables: a value that fails the test leaves the
// default, without an error.
void read_string_field(lua_State* L, int table, const char* key, std::string& out) {
  lua_getfield(L, table, key);
  // Numbers pass this test too, so bus = 3 reads as "3". The conversion changes the copy on the
  // stack, not the field in the script's table.
  if (lua_isstring(L, -1)) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    // The bytes belong to Lua, so they are copied before the pop below releases the value.
    out.assign(s, len);
  }
  lua_pop(L, 1);
}

// Returns whether out was written. Numeric strings count as numbers, so "0.5" reads as 0.5.
bool read_number_field(lua_State* L, int table, const char* key, double& out) {
  lua_getfield(L, table, key);
  const bool ok = lua_isnumber(L, -1) != 0;
  if (ok) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return ok;
}

void read_float_field(lua_State* L, int table, const char* key, float& out) {
  double v = 0;
  // The local double is dropped when the field is missing, so the caller's default stays as it
  // was.
  if (read_number_field(L, table, key, v)) out = static_cast<float>(v);
}

// Names are matched exactly, in lower case. An unknown name falls back to the low-pass filter, the
// same result as leaving the type out.
AudioEffectType effect_type_named(const std::string& name) {
  if (name == "hpf" || name == "high_pass" || name == "highpass") return AudioEffectType::HighPass;
  if (name == "reverb") return AudioEffectType::Reverb;
  return AudioEffectType::LowPass;
}

// An order far outside int32 (or not a number) would be undefined to cut.
int32_t order_from(double v) {
  if (std::isnan(v)) return 0;
  const double lo = static_cast<double>(std::numeric_limits<int32_t>::min());
  const double hi = static_cast<double>(std::numeric_limits<int32_t>::max());
  // Clamping comes before the cast, so infinities reach an end of the range: 2.9 gives 2, -2.9
  // gives -2 and 1e12 gives 2147483647.
  return static_cast<int32_t>(std::trunc(v < lo ? lo : (v > hi ? hi : v)));
}

// Starts from the config's own defaults and replaces the fields the table supplies, so a script
// may pass a single key.
AudioEffectConfig read_effect(lua_State* L, int table) {
  AudioEffectConfig e;
  std::string type = "lpf";
  read_string_field(L, table, "type", type);
  e.type = effect_type_named(type);
  read_string_field(L, table, "id", e.id);
  read_float_field(L, table, "cutoff_hz", e.cutoff_hz);
  double order = 0;
  // Read as a double rather than through the float reader, so that order_from sees the full value
  // before it is cut to an integer.
  if (read_number_field(L, table, "order", order)) e.order = order_from(order);
  read_float_field(L, table, "room_size", e.room_size);
  read_float_field(L, table, "damping", e.damping);
  read_float_field(L, table, "wet", e.wet);
  read_float_field(L, table, "dry", e.dry);
  read_float_field(L, table, "width", e.width);
  return e;
}

int audio_play(lua_State* L) {
  check_max_args(L, 2);
  float volume = 1.0f;
  std::string bus;
  // Absent and nil options both keep volume 1 and an empty bus name; anything else that is not a
  // table raises.
  if (!lua_isnoneornil(L, 2)) {
    luau::luaL_checktype(L, 2, LUA_TTABLE);
    read_float_field(L, 2, "volume", volume);
    read_string_field(L, 2, "bus", bus);
  }
  // Read after the options, so when both arguments are wrong the error is about the second one.
  const std::string path = check_string(L, 1);
  AudioServer* s = server();
  if (s == nullptr) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // Scripts reach only the project's assets: an absolute path or one that
  // climbs out is not found, and nothing outside the sources is opened.
  if (normalize_pak_path(path).empty()) {
    platform::log_info("AudioServer: play_oneshot: asset not found in override/pak/loose sources: %s", path.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  // Resolved only after the path check above has passed; the server's own refusal also reaches the
  // script as false.
  lua_pushboolean(L, s->play_oneshot(resolve_project_path(path), volume, bus) ? 1 : 0);
  return 1;
}

int audio_set_master_volume(lua_State* L) {
  check_max_args(L, 1);
  const float v = check_float(L, 1);
  if (AudioServer* s = server()) s->set_master_volume(v);
  return 0;
}

int audio_master_volume(lua_State* L) {
  check_max_args(L, 0);
  AudioServer* s = server();
  lua_pushnumber(L, s ? s->master_volume() : 0.0);
  return 1;
}

int audio_set_bus_volume(lua_State* L) {
  check_max_args(L, 2);
  const float v = check_float(L, 2);
  const std::string name = check_string(L, 1);
  if (AudioServer* s = server()) s->set_bus_volume(name, v);
  return 0;
}

int audio_bus_volume(lua_State* L) {
  check_max_args(L, 1);
  const std::string name = check_string(L, 1);
  AudioServer* s = server();
  lua_pushnumber(L, s ? s->bus_volume(name) : 0.0);
  return 1;
}

int audio_set_bus_mute(lua_State* L) {
  check_max_args(L, 2);
  const bool mute = luau::luaL_checkboolean(L, 2) != 0;
  const std::string name = check_string(L, 1);
  if (AudioServer* s = server()) s->set_bus_mute(name, mute);
  return 0;
}

int audio_bus_mute(lua_State* L) {
  check_max_args(L, 1);
  const std::string name = check_string(L, 1);
  AudioServer* s = server();
  lua_pushboolean(L, s && s->bus_mute(name) ? 1 : 0);
  return 1;
}

int audio_has_bus(lua_State* L) {
  check_max_args(L, 1);
  const std::string name = check_string(L, 1);
  AudioServer* s = server();
  lua_pushboolean(L, s && s->has_bus(name) ? 1 : 0);
  return 1;
}

int audio_add_bus_effect(lua_State* L) {
  check_max_args(L, 2);
  luau::luaL_checktype(L, 2, LUA_TTABLE);
  const AudioEffectConfig effect = read_effect(L, 2);
  const std::string bus = check_string(L, 1);
  AudioServer* s = server();
  // Without a server the script receives an empty string, not nil, which keeps the recorded string
  // result true.
  const std::string id = s ? s->add_bus_effect(bus, effect) : std::string();
  lua_pushlstring(L, id.data(), id.size());
  return 1;
}

int audio_remove_bus_effect(lua_State* L) {
  check_max_args(L, 2);
  const std::string id = check_string(L, 2);
  const std::string bus = check_string(L, 1);
  AudioServer* s = server();
  lua_pushboolean(L, s && s->remove_bus_effect(bus, id) ? 1 : 0);
  return 1;
}

int audio_clear_bus_effects(lua_State* L) {
  check_max_args(L, 1);
  const std::string bus = check_string(L, 1);
  if (AudioServer* s = server()) s->clear_bus_effects(bus);
  return 0;
}

int audio_bus_effect_count(lua_State* L) {
  check_max_args(L, 1);
  const std::string bus = check_string(L, 1);
  AudioServer* s = server();
  lua_pushinteger(L, s ? s->bus_effect_count(bus) : 0);
  return 1;
}

int audio_set_bus_effect_param(lua_State* L) {
  check_max_args(L, 4);
  const float v = check_float(L, 4);
  const std::string key = check_string(L, 3);
  const std::string id = check_string(L, 2);
  const std::string bus = check_string(L, 1);
  AudioServer* s = server();
  // False covers both a missing server and a parameter the server did not accept.
  lua_pushboolean(L, s && s->set_bus_effect_param(bus, id, key, v) ? 1 : 0);
  return 1;
}

int audio_set_ducking(lua_State* L) {
  check_max_args(L, 1);
  luau::luaL_checktype(L, 1, LUA_TTABLE);
  // Fields missing from the table keep the struct's defaults, and the rule goes to the server
  // without a check of its names here.
  AudioDuckConfig rule;
  read_string_field(L, 1, "target", rule.target);
  read_string_field(L, 1, "key", rule.key);
  read_float_field(L, 1, "depth", rule.depth);
  read_float_field(L, 1, "attack_ms", rule.attack_ms);
  read_float_field(L, 1, "release_ms", rule.release_ms);
  if (AudioServer* s = server()) s->set_ducking(rule);
  return 0;
}

int audio_clear_ducking(lua_State* L) {
  check_max_args(L, 1);
  const std::string target = check_string(L, 1);
  if (AudioServer* s = server()) s->clear_ducking(target);
  return 0;
}

int audio_ducking_gain(lua_State* L) {
  check_max_args(L, 1);
  const std::string target = check_string(L, 1);
  AudioServer* s = server();
  // The neutral value is 1 and not 0, because a gain multiplies: 1 means the bus is not lowered.
  lua_pushnumber(L, s ? s->ducking_gain(target) : 1.0);
  return 1;
}

}  // namespace

void register_audio_table(lua_State* L) {
  BindTable t(L, "Audio");
  using Text = std::string;
  // The template argument is just the signature that gets recorded; the C function reads the stack
  // itself. The two must be changed together, or scripts are told a different signature from the
  // one that runs.
  t.add_recorded<bool(Text, std::optional<PlayOptions>)>("play", {"path", "opts"}, audio_play, 0);
  t.add_recorded<void(double)>("set_master_volume", {"v"}, audio_set_master_volume, 0);
  t.add_recorded<double()>("master_volume", {}, audio_master_volume, 0);
  t.add_recorded<void(Text, double)>("set_bus_volume", {"name", "v"}, audio_set_bus_volume, 0);
  t.add_recorded<double(Text)>("bus_volume", {"name"}, audio_bus_volume, 0);
  t.add_recorded<void(Text, bool)>("set_bus_mute", {"name", "mute"}, audio_set_bus_mute, 0);
  t.add_recorded<bool(Text)>("bus_mute", {"name"}, audio_bus_mute, 0);
  t.add_recorded<bool(Text)>("has_bus", {"name"}, audio_has_bus, 0);
  t.add_recorded<Text(Text, BusEffectConfig)>("add_bus_effect", {"bus", "cfg"}, audio_add_bus_effect, 0);
  t.add_recorded<bool(Text, Text)>("remove_bus_effect", {"bus", "id"}, audio_remove_bus_effect, 0);
  t.add_recorded<void(Text)>("clear_bus_effects", {"bus"}, audio_clear_bus_effects, 0);
  t.add_recorded<double(Text)>("bus_effect_count", {"bus"}, audio_bus_effect_count, 0);
  t.add_recorded<bool(Text, Text, Text, double)>("set_bus_effect_param", {"bus", "id", "key", "v"},
                                                 audio_set_bus_effect_param, 0);
  t.add_recorded<void(DuckingConfig)>("set_ducking", {"cfg"}, audio_set_ducking, 0);
  t.add_recorded<void(Text)>("clear_ducking", {"target"}, audio_clear_ducking, 0);
  t.add_recorded<double(Text)>("ducking_gain", {"target"}, audio_ducking_gain, 0);
  t.publish();
}

}  // namespace game
