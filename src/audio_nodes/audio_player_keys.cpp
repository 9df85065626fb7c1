/*
 * Reads audio player settings from scene JSON, checks them and writes them into the caller's
 * variables or straight into the node. The 2D and pitch readers fill a single ConfigDiagnostic,
 * while the 3D reader appends to a list of Scene3DDiag records. Reading stops at the first bad
 * key, so one call reports at most one problem and the keys after it are not looked at.
 */
#include "audio_nodes/audio_player_keys.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "audio_nodes/audio_player.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Null means the key is absent, or `object` is not a JSON object. A key written with the JSON
// value null is present and gives a real pointer, so the callers go on to reject it as a wrong
// type instead of skipping it.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A JSON number as a finite float, or false.
bool finite_float(const Json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  // The range is tested on the double because the cast below needs a value a float can hold: 1e39
  // is finite as a double but beyond the largest float, about 3.4e38, and is refused.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

constexpr const char* kPitchExpectation =
    "a number > 0 (godot pitch_scale: 1 = as recorded, 2 = an octave up and twice as fast, 0.5 = an octave down)";

// One row per 2D key with its allowed range. `open_low` leaves out the lower bound itself: a
// max_distance of 0 is refused, while an attenuation of 0 is accepted. The upper bound is
// included.
struct Key2D {
  const char* key;
  double lo;
  bool open_low;
  double hi;
  const char* expectation;
};

constexpr Key2D kKeys2D[] = {
    {"max_distance", 0.0, true, 10000000.0, "pixels > 0 (godot 2000; silent beyond it)"},
    {"attenuation", 0.0, false, 1000.0,
     "the falloff exponent >= 0 of (1 - distance / max_distance) (godot 1 = linear)"},
    {"panning_strength", 0.0, false, 3.0, "a number in [0, 3] (godot 1; x godot's 2d_panning_strength 0.5)"},
};

// The result is false in all cases, so a caller can record the problem and leave with one return
// statement.
bool fail_3d(std::vector<Scene3DDiag>& diags, const Json& object, const char* key, const std::string& expectation) {
  Scene3DDiag d;
  make_invalid_value_diag(d, object, key, expectation);
  diags.push_back(std::move(d));
  return false;
}

}  // namespace

bool read_audio_player_2d_json(const Json& object, float& max_distance, float& attenuation, float& panning_strength,
                               ConfigDiagnostic& diag) {
  // Paired with kKeys2D by index, so both must keep the same order and length; a row added to only
  // one of them would store a value in the wrong variable or read past this array.
  float* outs[] = {&max_distance, &attenuation, &panning_strength};
  for (size_t i = 0; i < std::size(kKeys2D); ++i) {
    const Key2D& k = kKeys2D[i];
    const Json* v = member(object, k.key);
    if (v == nullptr) continue;
    float f = 0.0f;
    // `f` is a scratch value, so a rejected number does not reach the caller's variable.
    const bool ok = finite_float(*v, f) && (k.open_low ? f > k.lo : f >= k.lo) && f <= k.hi;
    if (ok) {
      *outs[i] = f;
      continue;
    }
    const std::string key = k.key;
    diag.code = "scene." + key + ".invalid";
    diag.key = key;
    diag.message = "AudioPlayer2D '" + key + "' must be " + k.expectation + ", got " + diag_value_text(*v);
    diag.fix = "write '" + key + "' as " + k.expectation +
               " (godot AudioStreamPlayer2D's meaning, docs/audio-system.md \xC2\xA7" "3.2)";
    return false;
  }
  return true;
}

bool read_audio_pitch_json(const Json& object, const char* type_name, float& pitch, ConfigDiagnostic& diag) {
  const Json* v = member(object, "pitch_scale");
  if (v == nullptr) return true;
  float f = 0.0f;
  // The test is on the converted float. A tiny positive number such as 1e-60 rounds to 0 in the
  // conversion and is therefore refused too.
  if (finite_float(*v, f) && f > 0.0f) {
    pitch = f;
    return true;
  }
  diag.code = "scene.pitch_scale.invalid";
  diag.key = "pitch_scale";
  diag.message = std::string(type_name) + " 'pitch_scale' must be " + kPitchExpectation + ", got " + diag_value_text(*v);
  diag.fix = "write 'pitch_scale' as a number > 0 (Unity AudioSource.pitch / three.js playbackRate mean the same)";
  return false;
}

// Applies the keys one after another in a fixed order, not in the order of the file. There is no
// rollback: if "volume" is invalid, the stream and bus set before it stay on the node.
bool read_audio_player_3d_json(const Json& object, Node& node, std::vector<Scene3DDiag>& diags) {
  auto* p = dynamic_cast<AudioPlayer3D*>(&node);
  if (p == nullptr) return true;
  constexpr const char* kBool = "true or false";
  // Non-empty strings: the stream and the bus.
  struct StringKey {
    const char* key;
    const char* expectation;
    // A pointer to a setter, not to a field, because changing the stream or bus must also release
    // the voices made with the old one.
    void (AudioPlayer3D::*set)(const std::string&);
  };
  const StringKey strings[] = {
      {"stream", "a project-root relative audio path", &AudioPlayer3D::set_stream},
      {"bus", "a bus name from project.json audio.buses (\"Master\")", &AudioPlayer3D::set_bus},
  };
  for (const StringKey& k : strings) {
    const Json* v = member(object, k.key);
    if (v == nullptr) continue;
    if (!v->is_string() || v->get_ref<const std::string&>().empty()) return fail_3d(diags, object, k.key, k.expectation);
    (p->*k.set)(v->get<std::string>());
  }
  // Starts from the node's current volume, so when the reader stores nothing the setter below just
  // writes the same value back. max_polyphony is handled the same way.
  float volume = p->get_volume();
  if (json_read_float_in_range(object, "volume", &volume, 0.0f, 16.0f) == kJsonInvalid) {
    return fail_3d(diags, object, "volume", "a linear gain >= 0 (1 = as recorded; not decibels)");
  }
  p->set_volume(volume);
  bool flag = false;
  switch (json_read_bool(object, "loop", &flag)) {
    case kJsonInvalid: return fail_3d(diags, object, "loop", kBool);
    case kJsonRead: p->set_loop(flag); break;
    default: break;
  }
  bool autoplay = false;
  if (json_read_bool(object, "autoplay", &autoplay) == kJsonInvalid) return fail_3d(diags, object, "autoplay", kBool);
  p->set_autoplay(autoplay);
  switch (json_read_bool(object, "streamed", &flag)) {
    case kJsonInvalid: return fail_3d(diags, object, "streamed", "true or false (true = stream from disk, for BGM)");
    case kJsonRead: p->set_streamed(flag); break;
    default: break;
  }
  int32_t polyphony = p->get_max_polyphony();
  if (json_read_int_in_range(object, "max_polyphony", &polyphony, 1, 64) == kJsonInvalid) {
    return fail_3d(diags, object, "max_polyphony", "an integer in [1, 64]");
  }
  p->set_max_polyphony(polyphony);
  if (const Json* v = member(object, "pitch_scale")) {
    float f = 0.0f;
    if (!finite_float(*v, f) || !(f > 0.0f)) {
      return fail_3d(diags, object, "pitch_scale", kPitchExpectation);
    }
    p->set_pitch_scale(f);
  }
  struct FloatKey {
    const char* key;
    float lo;
    float hi;
    // These values can be written straight into public fields: update_spatial() reads them afresh
    // at each placement, so no voice has to be told.
    float AudioPlayer3D::*field;
    const char* expectation;
  };
  const FloatKey floats[] = {
      {"unit_size", 0.001f, 1000000.0f, &AudioPlayer3D::unit_size,
       "a number > 0 (metres at which the inverse attenuation is 0 dB; Godot's default 10)"},
      {"max_db", -80.0f, 24.0f, &AudioPlayer3D::max_db,
       "decibels in [-80, 24] (the loudest it gets up close; Godot's default 3)"},
      {"max_distance", 0.0f, 1000000.0f, &AudioPlayer3D::max_distance,
       "metres >= 0 (silent beyond it, faded linearly toward it; 0 = no limit)"},
  };
  for (const FloatKey& k : floats) {
    if (json_read_float_in_range(object, k.key, &(p->*k.field), k.lo, k.hi) == kJsonInvalid) {
      return fail_3d(diags, object, k.key, k.expectation);
    }
  }
  // The position in this list is cast to the model id below, so the order must match the
  // AttenuationModel enum and kModelNames in audio_player.cpp.
  static const std::vector<std::string> kModels = {"inverse", "inverse_square", "logarithmic", "disabled"};
  int32_t model = 0;
  switch (json_read_enum(object, "attenuation_model", kModels, &model)) {
    case kJsonInvalid:
      return fail_3d(diags, object, "attenuation_model",
                     "\"inverse\" (default) | \"inverse_square\" | \"logarithmic\" | \"disabled\"");
    case kJsonRead: p->attenuation_model = static_cast<uint8_t>(model); break;
    default: break;
  }
  if (json_read_float_in_range(object, "panning_strength", &p->panning_strength, 0.0f, 3.0f) == kJsonInvalid) {
    return fail_3d(diags, object, "panning_strength", "a number in [0, 3] (0 = centred, 1 = Godot's default width)");
  }
  // Keys that are refused whatever their value, with advice on what to write instead. For
  // "volume_db" the formula turns -6 dB into a volume of 10^(-0.3), about 0.5. They are checked
  // last, so the valid keys have already been applied when one of them makes the read fail.
  struct Unsupported {
    const char* key;
    const char* fix;
  };
  constexpr Unsupported unsupported[] = {
      {"attenuation", "the 3D falloff is attenuation_model (+ unit_size / max_distance), Godot's AudioStreamPlayer3D keys"},
      {"volume_db", "volume is linear in Tavric (1 = as recorded): volume = 10^(db / 20)"},
  };
  for (const Unsupported& u : unsupported) {
    if (member(object, u.key) == nullptr) continue;
    const std::string key = u.key;
    Scene3DDiag d;
    make_scene3d_diag(d, ("scene3d." + key + ".unsupported").c_str(), key, "'" + key + "' is not an AudioPlayer3D key",
                      u.fix);
    diags.push_back(std::move(d));
    return false;
  }
  return true;
}

std::unique_ptr<Node> create_audio_player_3d(const std::string& type, const std::string& name) {
  if (type != "AudioPlayer3D") return nullptr;
  return std::make_unique<AudioPlayer3D>(name);
}

}  // namespace game
