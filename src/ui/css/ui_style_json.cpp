// ui_style_to_json: a style record as JSON for tests and the harness. Each set
// field under its name; a plain length {"unit", "value"}, an expression
// {"kind", "args", "ops"}; a colour [r, g, b, a]; numbers, integers and codes
// as numbers (NaN null); flags as booleans; texts as strings; lists as arrays;
// value records as objects keyed by their field names.
#include <cmath>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "ui/css/ui_style.h"

namespace game {
namespace {

using nlohmann::json;

// Every record overload is declared first so the list templates find them.
json j(const CssLength& l);
json j(const CssBoxNumber& n);
json j(const CssGradientStop& s);
json j(const CssGradient& g);
json j(const CssPosition& p);
json j(const CssBackgroundSize& s);
json j(const CssImageSource& s);
json j(const CssBorderImage& b);
json j(const CssBoxShadow& s);
json j(const CssTextShadow& s);
json j(const CssTextStroke& s);
json j(const CssTextDecoration& d);
json j(const CssTransformOp& o);
json j(const CssTransform& t);
json j(const CssTransformOrigin& o);
json j(const CssEffectLayer& l);
json j(const CssClipPath& c);
json j(const GridTrack& t);
json j(const CssTimingFunction& t);
json j(const CssTransition& t);
json j(const CssAnimation& a);

// Infinities become null as well as NaN, since JSON has no form for either. Other values are
// widened to double, so 0.1f prints as 0.10000000149011612; a test comparing text must expect
// that.
json j(float v) { return std::isfinite(v) ? json(v) : json(nullptr); }
// Without this overload a bool would be promoted to int and print as 1 or 0.
json j(bool v) { return v; }
json j(int32_t v) { return v; }
json j(uint8_t v) { return v; }
json j(const std::string& v) { return v; }
json j(const Color& c) { return json::array({j(c.r), j(c.g), j(c.b), j(c.a)}); }
json j(const Vec2& v) { return {{"x", j(v.x)}, {"y", j(v.y)}}; }
// The matrix is written as one flat list in storage order, under the key "m".
json j(const ColorMatrix& m) {
  json a = json::array();
  for (float v : m.m) a.push_back(j(v));
  return {{"m", a}};
}

// Scoped enums do not convert to a number by themselves, so this template catches them all. The
// output is the numeric code: renumbering an enum changes the JSON even when its names stay the
// same.
template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
json j(E e) {
  return static_cast<int64_t>(e);
}

// Recurses through the arguments of an expression until it reaches plain lengths, so nested
// expressions become nested objects.
json j(const CssLength& l) {
  if (l.is_plain()) return {{"unit", css_length_unit_name(l.unit)}, {"value", j(l.value)}};
  json args = json::array(), ops = json::array();
  for (const CssLength& a : l.args) args.push_back(j(a));
  // Each operator is wrapped in a string because a bare char would be stored as its number, 43 for
  // '+'.
  for (char op : l.ops) ops.push_back(std::string(1, op));
  return {{"kind", css_length_kind_name(l.kind)}, {"args", args}, {"ops", ops}};
}

// An unset value nested in a record or list becomes null, so its key or position stays. Unset
// fields at the top level are left out instead, by put. These templates are ordered: a body finds
// only the j overloads declared above it, so the array form must follow the HeapOptional form that
// its filter slots need.
template <typename T>
json j(const std::optional<T>& v) {
  return v ? j(*v) : json(nullptr);
}
template <typename T>
json j(const HeapOptional<T>& v) {
  return v ? j(*v) : json(nullptr);
}
template <typename T>
json j(const std::vector<T>& list) {
  // Starting from json::array() makes an empty list print as [] and not null. It also keeps a list
  // a list, where a braced initialiser of pairs that start with a string would turn into an
  // object.
  json a = json::array();
  for (const T& v : list) a.push_back(j(v));
  return a;
}
template <typename T, size_t N>
json j(const std::array<T, N>& list) {
  json a = json::array();
  for (const T& v : list) a.push_back(j(v));
  return a;
}

// The number is printed even when "set" is false, so a reader must look at the flag first.
json j(const CssBoxNumber& n) { return {{"number", j(n.number)}, {"set", n.set}}; }
json j(const CssGradientStop& s) { return {{"color", j(s.color)}, {"position", j(s.position)}}; }
// All keys are written whatever the gradient's kind. middle_color in particular is present even
// when has_middle_color is false.
json j(const CssGradient& g) {
  return {{"direction_x", j(g.direction_x)}, {"direction_y", j(g.direction_y)},
          {"first_color", j(g.first_color)}, {"middle_color", j(g.middle_color)},
          {"last_color", j(g.last_color)},   {"has_middle_color", g.has_middle_color},
          {"stops", j(g.stops)},             {"to_keywords", g.to_keywords},
          {"kind", j(g.kind)},               {"conic_from", j(g.conic_from)},
          {"circle", g.circle},              {"radial_size", j(g.radial_size)},
          {"center_x", j(g.center_x)},       {"center_y", j(g.center_y)}};
}
json j(const CssPosition& p) { return {{"x", j(p.x)}, {"y", j(p.y)}}; }
json j(const CssBackgroundSize& s) {
  return {{"kind", j(s.kind)}, {"width", j(s.width)}, {"height", j(s.height)},
          {"width_auto", s.width_auto}, {"height_auto", s.height_auto}};
}
json j(const CssImageSource& s) { return {{"url", s.url}, {"gradient", j(s.gradient)}}; }
// set_mask tells which parts were declared, with the bits that merge_border_image tests: 3 means
// source and slice. The remaining parts are printed all the same.
json j(const CssBorderImage& b) {
  json percent = json::array();
  // Converted one at a time to bool, so that the elements print as true or false.
  for (bool p : b.slice_percent) percent.push_back(p);
  return {{"set_mask", b.set_mask},         {"source", b.source},
          {"slice", j(b.slice)},            {"slice_percent", percent},
          {"fill", b.fill},                 {"width_length", j(b.width_length)},
          {"width_number", j(b.width_number)}, {"repeat_x", b.repeat_x},
          {"repeat_y", b.repeat_y}};
}
json j(const CssBoxShadow& s) {
  return {{"offset_x", j(s.offset_x)}, {"offset_y", j(s.offset_y)}, {"blur", j(s.blur)},
          {"spread", j(s.spread)},     {"color", j(s.color)},       {"inset", s.inset},
          {"tintable", s.tintable}};
}
json j(const CssTextShadow& s) {
  return {{"offset_x", j(s.offset_x)}, {"offset_y", j(s.offset_y)}, {"blur", j(s.blur)}, {"color", j(s.color)}};
}
json j(const CssTextStroke& s) { return {{"width", j(s.width)}, {"color", j(s.color)}}; }
// Unlike the other records, this one leaves out unset parts instead of writing null; with none set
// it prints {}.
json j(const CssTextDecoration& d) {
  json out = json::object();
  if (d.line) out["line"] = *d.line;
  if (d.color) out["color"] = j(*d.color);
  if (d.thickness) out["thickness"] = j(*d.thickness);
  return out;
}
json j(const CssTransformOp& o) {
  return {{"kind", j(o.kind)}, {"a", j(o.a)}, {"b", j(o.b)}, {"a_percent", o.a_percent}, {"b_percent", o.b_percent}};
}
// The op list and the separate scale, translate and rotation fields are both printed as stored;
// neither is worked out from the other.
json j(const CssTransform& t) {
  return {{"ops", j(t.ops)},
          {"scale_x", j(t.scale_x)},
          {"scale_y", j(t.scale_y)},
          {"translate_x", j(t.translate_x)},
          {"translate_y", j(t.translate_y)},
          {"rotation", j(t.rotation)},
          {"translate_x_percent", j(t.translate_x_percent)},
          {"translate_y_percent", j(t.translate_y_percent)}};
}
json j(const CssTransformOrigin& o) {
  return {{"x_fraction", j(o.x_fraction)}, {"y_fraction", j(o.y_fraction)}, {"x_px", j(o.x_px)}, {"y_px", j(o.y_px)}};
}
// The colour is written even when has_color is false.
json j(const CssEffectLayer& l) {
  return {{"kind", j(l.kind)},   {"radius", j(l.radius)},     {"offset_x", j(l.offset_x)},
          {"offset_y", j(l.offset_y)}, {"color", j(l.color)}, {"has_color", l.has_color},
          {"amount", j(l.amount)}};
}
// Every parameter is written whatever the shape, so "shape" decides which of the others matter.
json j(const CssClipPath& c) {
  return {{"shape", j(c.shape)},
          {"inset", j(c.inset)},
          {"corner_radius", j(c.corner_radius)},
          {"radius_x_kind", j(c.radius_x_kind)},
          {"radius_y_kind", j(c.radius_y_kind)},
          {"radius_x", j(c.radius_x)},
          {"radius_y", j(c.radius_y)},
          {"center_x", j(c.center_x)},
          {"center_y", j(c.center_y)}};
}
json j(const GridTrack& t) {
  return {{"kind", j(t.kind)}, {"length", j(t.length)}, {"fr", j(t.fr)}, {"min_auto", t.min_auto}};
}
json j(const CssTimingFunction& t) {
  return {{"kind", j(t.kind)}, {"x1", j(t.x1)}, {"y1", j(t.y1)}, {"x2", j(t.x2)}, {"y2", j(t.y2)}};
}
json j(const CssTransition& t) {
  return {{"property", t.property}, {"duration", j(t.duration)}, {"delay", j(t.delay)}, {"timing", j(t.timing)}};
}
json j(const CssAnimation& a) {
  return {{"name", a.name},
          {"duration", j(a.duration)},
          {"delay", j(a.delay)},
          {"iteration_count", a.iteration_count},
          {"direction", a.direction},
          {"fill_mode", a.fill_mode},
          {"play_state", a.play_state},
          {"timing", j(a.timing)}};
}

// An unset field gets no key at all. A set but empty list still prints as [], which keeps "none"
// distinct from unset.
template <typename T>
void put(json& out, const char* name, const std::optional<T>& field) {
  if (field) out[name] = j(*field);
}
template <typename T>
void put(json& out, const char* name, const HeapOptional<T>& field) {
  if (field) out[name] = j(*field);
}
// With at least one slot set, all eight are written and the unset ones are null, so the index
// still names the filter. Hue-rotate alone gives three nulls, its matrix, then four nulls.
void put(json& out, const char* name, const UiFilterSlots& slots) {
  bool any = false;
  for (const auto& s : slots) any = any || s.has_value();
  if (any) out[name] = j(slots);
}

}  // namespace

// The macro turns each field's name into its key, so renaming a field renames it in the JSON. Keys
// come out in alphabetical order, not in the order of the field list, because the JSON object
// sorts them.
std::string ui_style_to_json(const UIStyle& style) {
  json out = json::object();
#define UI_STYLE_FIELD(type, name, merge) put(out, #name, style.name);
#include "ui/css/ui_style_fields.inc"
#undef UI_STYLE_FIELD
  // These two flags are plain booleans outside the field list, so they are added by hand, and only
  // when true.
  if (style.border_image_reset) out["border_image_reset"] = true;
  if (style.utility_accepted) out["utility_accepted"] = true;
  // Compact output. The replace handler writes U+FFFD for invalid UTF-8 in a text such as a URL or
  // an animation name; the default handler would throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace game
