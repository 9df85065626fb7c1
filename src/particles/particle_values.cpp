/*
 * Reads particle curves, gradients, colours and blend names from JSON and turns them into values
 * that are cheap to sample. The shape of the JSON picks a mode, stored as a number beside the
 * data: a constant, a random pair, or tables baked at evenly spaced times. Curve keys are checked
 * first and baked after, and the baking relies on those checks, above all on strictly ascending
 * times. A refused value adds a finding with its path, such as name.curve.keys[2], and returns
 * false. The output may then be partly filled, so callers must look at the result before using it.
 */
#include "particles/particle_values.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

namespace {

constexpr const char* kCurveInvalid = "particles.curve.invalid";
constexpr const char* kGradientInvalid = "particles.gradient.invalid";

// The parts are views, so temporaries such as std::to_string(i) must live until the call ends,
// which they do inside one expression; the result owns its text.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

bool is_two_numbers(const nlohmann::json& v) {
  return v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
}

}  // namespace

// Gives the lowest value the curve holds, with the scale already included because it is baked into
// the tables. In mode 1 the pair may come in either order, so {"random": [5, 2]} gives 2. An empty
// table counts as 0, and in mode 3 that 0 takes part in the comparison.
float ParticleCurve::min_value() const {
  auto smallest = [](const std::vector<float>& t) {
    return t.empty() ? 0.0f : *std::min_element(t.begin(), t.end());
  };
  switch (mode) {
    case 0: return value;
    case 1: return std::min(value, value_a);
    case 2: return smallest(samples);
    case 3: return std::min(smallest(samples), smallest(min_samples));
    default: return 0.0f;
  }
}

// Accepts a number (mode 0) or an object with exactly one key naming the mode; a second key beside
// it makes the whole value invalid. The output is reset first, so nothing from an earlier read
// survives, even on failure.
bool read_particle_random_curve(const nlohmann::json& value, std::string_view name, ParticleCurve& out,
                                ParticleDiags& findings) {
  out = ParticleCurve{};
  if (value.is_number()) {
    out.mode = 0;
    out.value = value.get<float>();
    return check_particle_finite(out.value, name, findings);
  }
  if (value.is_object() && value.size() == 1) {
    const std::string& key = value.begin().key();
    const nlohmann::json& body = value.begin().value();
    if (key == "random") {
      if (!is_two_numbers(body)) {
        findings.push_back({kCurveInvalid, cat({name, ".random must be a 2-number array"})});
        return false;
      }
      out.mode = 1;
      // The first number goes to value_a and the second to value: [2, 5] gives value_a 2 and value
      // 5, with no ordering required.
      out.value_a = body[0].get<float>();
      out.value = body[1].get<float>();
      return check_particle_finite(out.value_a, name, findings) &&
             check_particle_finite(out.value, name, findings);
    }
    if (key == "curve") {
      out.mode = 2;
      std::vector<ParticleCurveKey> keys;
      float scale = 1.0f;
      if (!read_particle_curve(body, cat({name, ".curve"}), keys, scale, findings)) return false;
      bake_particle_curve(keys, scale, out.samples);
      return true;
    }
    if (key == "random_curves") {
      const std::string label = cat({name, ".random_curves"});
      if (!body.is_object()) {
        findings.push_back({kCurveInvalid, cat({label, " must be an object"})});
        return false;
      }
      // The result is not looked at, so unknown keys do not stop the read here.
      report_unknown_particle_keys(body, {"min", "max", "scale"}, label, findings);
      // Both keys must be known to exist before body["min"] and body["max"] below, since
      // operator[] on a const json object has undefined behaviour for a missing key.
      if (!body.contains("min") || !body.contains("max")) {
        findings.push_back({kCurveInvalid, cat({label, " needs both 'min' and 'max'"})});
        return false;
      }
      float outer = 1.0f;
      if (auto it = body.find("scale"); it != body.end()) {
        if (!it->is_number()) {
          findings.push_back({kCurveInvalid, cat({label, ".scale must be a number"})});
          return false;
        }
        outer = it->get<float>();
      }
      out.mode = 3;
      std::vector<ParticleCurveKey> keys;
      float scale = 1.0f;
      if (!read_particle_curve(body["min"], cat({label, ".min"}), keys, scale, findings)) return false;
      // The outer scale multiplies the curve's own: an inner 2 and an outer 3 bake the values
      // times 6. The minimum has its own table, while the maximum shares samples with mode 2. The
      // reader resets keys and scale, so both variables can serve again for the second curve.
      bake_particle_curve(keys, scale * outer, out.min_samples);
      if (!read_particle_curve(body["max"], cat({label, ".max"}), keys, scale, findings)) return false;
      bake_particle_curve(keys, scale * outer, out.samples);
      return true;
    }
    findings.push_back({"particles.curve.unsupported",
                        cat({name, " has an unsupported mode key '", key,
                             "' (supported: number, random, curve, random_curves)"})});
    return false;
  }
  findings.push_back({kCurveInvalid,
                      cat({name, " must be a number, {\"random\": [a,b]}, {\"curve\": {...}} or "
                                 "{\"random_curves\": {...}}"})});
  return false;
}

// An absent key counts as success and leaves the output untouched, so a default set by the caller
// stays. A key that is present but null is not absent: it goes to the reader and is refused.
bool read_optional_particle_curve_key(const nlohmann::json& module, std::string_view key,
                                      std::string_view module_name, ParticleCurve& out,
                                      ParticleDiags& findings) {
  auto it = module.find(key);
  if (it == module.end()) return true;
  return read_particle_random_curve(*it, cat({module_name, ".", key}), out, findings);
}

bool read_particle_curve_property(const nlohmann::json& value, std::string_view name, ParticleCurve& out,
                                  ParticleDiags& findings) {
  return read_particle_random_curve(value, name, out, findings);
}

bool read_particle_gradient_property(const nlohmann::json& value, std::string_view name,
                                     ParticleGradient& out, ParticleDiags& findings) {
  return read_particle_gradient(value, name, out, findings);
}

// Fills keys in order and stops at the first bad one, leaving those before it in the list. A
// missing scale means 1. On success there is at least one key, and the times are finite, within
// [0, 1] and strictly ascending.
bool read_particle_curve(const nlohmann::json& value, std::string_view name,
                         std::vector<ParticleCurveKey>& keys, float& scale, ParticleDiags& findings) {
  keys.clear();
  if (!value.is_object()) {
    findings.push_back({kCurveInvalid, cat({name, " must be an object with a 'keys' array"})});
    return false;
  }
  report_unknown_particle_keys(value, {"keys", "scale"}, name, findings);
  scale = 1.0f;
  if (auto it = value.find("scale"); it != value.end()) {
    if (!it->is_number() || !std::isfinite(it->get<float>())) {
      findings.push_back({kCurveInvalid, cat({name, ".scale must be a finite number"})});
      return false;
    }
    scale = it->get<float>();
  }
  auto it = value.find("keys");
  if (it == value.end() || !it->is_array() || it->empty()) {
    findings.push_back({kCurveInvalid, cat({name, ".keys must be a non-empty array"})});
    return false;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    const nlohmann::json& k = (*it)[i];
    const std::string label = cat({name, ".keys[", std::to_string(i), "]"});
    if (!k.is_array() || k.size() != 4 ||
        !std::all_of(k.begin(), k.end(), [](const nlohmann::json& e) { return e.is_number(); })) {
      findings.push_back({kCurveInvalid, cat({label, " must be a 4-number [t, value, in_slope, out_slope] array"})});
      return false;
    }
    ParticleCurveKey key{k[0].get<float>(), k[1].get<float>(), k[2].get<float>(), k[3].get<float>()};
    // This comes before the range test because NaN compares false with both bounds and would pass
    // it.
    if (!std::isfinite(key.t) || !std::isfinite(key.value) || !std::isfinite(key.in_slope) ||
        !std::isfinite(key.out_slope)) {
      findings.push_back({kCurveInvalid, cat({label, " elements must be finite numbers"})});
      return false;
    }
    if (key.t < 0.0f || key.t > 1.0f) {
      findings.push_back({kCurveInvalid, cat({label, " time must be within [0, 1]"})});
      return false;
    }
    // Equal times are refused too, as two keys at the same time would make the segment length zero
    // and the baking would divide by it.
    if (!keys.empty() && key.t <= keys.back().t) {
      findings.push_back({kCurveInvalid, cat({label, " time must be strictly ascending"})});
      return false;
    }
    keys.push_back(key);
  }
  return true;
}

// Samples the curve at even steps, so a later lookup needs no key search. Before the first key and
// after the last the value is held flat and the slopes are ignored; a single key therefore gives a
// constant table, and no keys give zeros.
void bake_particle_curve(const std::vector<ParticleCurveKey>& keys, float scale, std::vector<float>& table) {
  table.resize(kParticleSampleCount);
  if (keys.empty()) {
    std::fill(table.begin(), table.end(), 0.0f);
    return;
  }
  const size_t n = keys.size();
  size_t j = 0;
  for (int i = 0; i < kParticleSampleCount; ++i) {
    // Index 0 is time 0 and index 63 is time 1. The divisor is the last index of the table, so it
    // has to change together with kParticleSampleCount, here and in the gradient.
    const float c = static_cast<float>(i) / 63.0f;
    float v = 0.0f;
    if (c <= keys[0].t) {
      v = keys[0].value;
    } else if (c >= keys[n - 1].t) {
      v = keys[n - 1].value;
    } else {
      while (j + 2 < n && c > keys[j + 1].t) ++j;
      // The segment index j carries over between samples, because c grows and an earlier segment
      // cannot be needed again. The loop's bound j + 2 < n keeps keys[j + 1] inside the list.
      const ParticleCurveKey& a = keys[j];
      const ParticleCurveKey& b = keys[j + 1];
      const float d = b.t - a.t;
      const float u = (c - a.t) / d;
      const float u2 = u * u;
      const float u3 = u2 * u;
      // Cubic Hermite blend from the out slope of one key to the in slope of the next. Slopes are
      // per unit of time while u runs from 0 to 1 over the segment, hence the factor d. Keys [0,
      // 0, 0, 0] and [1, 1, 0, 0] give 1/3 - 2/27, about 0.26, at i = 21, where u is 1/3.
      v = (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * d * a.out_slope + (3 * u2 - 2 * u3) * b.value +
          (u3 - u2) * d * b.in_slope;
    }
    table[i] = v * scale;
  }
}

// A bare array is one colour (mode 0); otherwise a single key picks a random pair (mode 1) or a
// gradient (mode 2). As with curves, the first of a random pair goes to the field ending in _a and
// the second to the plain one.
bool read_particle_gradient(const nlohmann::json& value, std::string_view name, ParticleGradient& out,
                            ParticleDiags& findings) {
  out = ParticleGradient{};
  if (value.is_array()) {
    out.mode = 0;
    return read_particle_color(value, name, out.color, findings);
  }
  if (value.is_object() && value.size() == 1) {
    const std::string& key = value.begin().key();
    const nlohmann::json& body = value.begin().value();
    if (key == "random") {
      if (!body.is_array() || body.size() != 2) {
        findings.push_back({kGradientInvalid, cat({name, ".random must be a 2-color array"})});
        return false;
      }
      out.mode = 1;
      return read_particle_color(body[0], cat({name, ".random[0]"}), out.color_a, findings) &&
             read_particle_color(body[1], cat({name, ".random[1]"}), out.color, findings);
    }
    if (key == "gradient") {
      if (!body.is_array() || body.empty()) {
        findings.push_back({kGradientInvalid, cat({name, ".gradient must be a non-empty array"})});
        return false;
      }
      std::vector<ParticleGradientKey> stops;
      for (size_t i = 0; i < body.size(); ++i) {
        const nlohmann::json& s = body[i];
        const std::string label = cat({name, ".gradient[", std::to_string(i), "]"});
        if (!s.is_array() || s.size() != 2 || !s[0].is_number()) {
          findings.push_back({kGradientInvalid, cat({label, " must be [t, [r,g,b,a]]"})});
          return false;
        }
        ParticleGradientKey stop;
        stop.t = s[0].get<float>();
        if (stop.t < 0.0f || stop.t > 1.0f) {
          findings.push_back({kGradientInvalid, cat({label, " time must be within [0, 1]"})});
          return false;
        }
        // Strictly ascending times keep the division by b.t - a.t below from meeting zero.
        if (!stops.empty() && stop.t <= stops.back().t) {
          findings.push_back({kGradientInvalid, cat({label, " time must be strictly ascending"})});
          return false;
        }
        if (!read_particle_color(s[1], cat({label, "[1]"}), stop.color, findings)) return false;
        stops.push_back(stop);
      }
      out.mode = 2;
      out.samples.resize(kParticleSampleCount);
      const size_t n = stops.size();
      size_t j = 0;
      for (int i = 0; i < kParticleSampleCount; ++i) {
        const float c = static_cast<float>(i) / 63.0f;
        if (c <= stops[0].t) {
          out.samples[i] = stops[0].color;
        } else if (c >= stops[n - 1].t) {
          out.samples[i] = stops[n - 1].color;
        } else {
          while (j + 2 < n && c > stops[j + 1].t) ++j;
          const ParticleGradientKey& a = stops[j];
          const ParticleGradientKey& b = stops[j + 1];
          // Channels blend linearly, unlike curves. Between stops at 0.2 and 0.6, sample 21 lies
          // at 1/3, so u is about 0.33 and a channel going from 0 to 1 gets 0.33.
          const float u = (c - a.t) / (b.t - a.t);
          for (int k = 0; k < 4; ++k) out.samples[i][k] = a.color[k] + (b.color[k] - a.color[k]) * u;
        }
      }
      return true;
    }
    findings.push_back({"particles.gradient.unsupported",
                        cat({name, " has an unsupported mode key '", key,
                             "' (supported: [r,g,b,a], random, gradient)"})});
    return false;
  }
  findings.push_back({kGradientInvalid,
                      cat({name, " must be an [r,g,b,a] array, {\"random\": [c0,c1]} or {\"gradient\": [[t,c],...]}"})});
  return false;
}

// Checks that all four entries are numbers before converting, since get<float>() throws on other
// types such as strings. Channel values are copied without clamping, so 2.0 stays 2.0.
bool read_particle_color(const nlohmann::json& value, std::string_view name, ParticleRgba& out,
                         ParticleDiags& findings) {
  if (!value.is_array() || value.size() != 4 ||
      !std::all_of(value.begin(), value.end(), [](const nlohmann::json& e) { return e.is_number(); })) {
    findings.push_back({"particles.parse.error", cat({name, " must be a 4-number [r,g,b,a] array"})});
    return false;
  }
  for (size_t k = 0; k < 4; ++k) out[k] = value[k].get<float>();
  return true;
}

// The position in kNames is cast straight to BlendMode, so the names must stay in the order of the
// enum's first four values. The match is exact and case-sensitive, and an unknown name leaves the
// output as it was.
bool parse_particle_blend_mode(std::string_view text, BlendMode& out) {
  static constexpr std::string_view kNames[] = {"normal", "additive", "multiply", "screen"};
  for (int i = 0; i < 4; ++i) {
    if (text == kNames[i]) {
      out = static_cast<BlendMode>(i);
      return true;
    }
  }
  return false;
}

}  // namespace game
