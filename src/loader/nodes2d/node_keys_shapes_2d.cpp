/*
 * Reads and validates the descriptor keys of polygons, lines and fade regions. The two shapes
 * share a path: points are read, checked and stored, then blend mode, color and antialiasing are
 * read together, and lines go on to width, joints and caps. The first unusable value prints one
 * JSON line and returns false, which tells the caller to refuse the node; fade regions have no
 * such exit.
 */
#include "loader/nodes2d/node_keys_shapes_2d.h"

#include <cmath>

#include "core/json_line.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"
#include "loader/nodes2d/node_keys_2d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/nodes2d/stroke_mesh.h"
#include "scene/nodes2d/vector_shapes_2d.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kPointsFix =
    "points must be [[x,y], ...] with finite numbers and >= 3 entries for Polygon2D / >= 2 for Line2D (or [] to draw "
    "nothing), at most 2048";

// Returns false in every case, so a caller can report and refuse in one return statement. A caller
// may pass a line that already holds extra fields such as the detail text.
bool refuse(const char* code, const KeyTarget& t, const char* fix, JsonLine line = {}) {
  line.str("code", code).str("fix", fix).str("node", t.name).str("path", t.path);
  log_json_error(line);
  return false;
}

// The position in the table is the stored value, so "multiply" gives 2 and reordering the names
// would change the meaning of every scene. The match is case-sensitive, and out is untouched when
// nothing matches.
bool parse_blend_name(const std::string& name, int32_t& out) {
  static const char* const kNames[] = {"normal", "additive", "multiply", "screen"};
  for (int32_t i = 0; i < 4; ++i) {
    if (name == kNames[i]) {
      out = i;
      return true;
    }
  }
  return false;
}

// "points": read, bounded and (for polygons) checked to triangulate before
// anything is stored.
bool read_shape_points(const Json& d, int32_t minimum, bool polygon, const KeyTarget& t, std::vector<Vec2>& out,
                       bool& present) {
  // An absent key is not an error, but it must be told apart from an empty list: absent leaves the
  // node's points alone, while a list that is present replaces them.
  present = find_member(d, "points") != nullptr;
  if (!present) return true;
  std::string error;
  if (read_points_key(d, "points", out, error)) {
    error = validate_points(out.data(), static_cast<int32_t>(out.size()), minimum);
    // Triangulation is tried only on points that passed validation, and only for polygons; a line
    // may cross itself.
    if (error.empty() && polygon && !triangulate_to_scratch(out.data(), static_cast<int32_t>(out.size()))) {
      error = "self-intersecting polygon (the ring must be a simple polygon)";
    }
  }
  if (error.empty()) return true;
  JsonLine line;
  line.str("detail", error);
  return refuse("shape.points.invalid", t, kPointsFix, std::move(line));
}

// The keys both shapes share after "points"; false refuses the node.
bool read_shape_look(const Json& d, const KeyTarget& t, int32_t& blend, Color& color, bool& antialiased) {
  blend = 0;
  if (const Json* b = find_member(d, "blend_mode")) {
    if (!b->is_string() || !parse_blend_name(b->get<std::string>(), blend)) {
      JsonLine line;
      // The offending value is printed as raw JSON because it need not be a string; a number such
      // as 7 shows up as 7.
      line.raw("blend_mode", compact_json(*b));
      return refuse("shape.blend_mode.invalid", t,
                    "blend_mode must be one of \"normal\" | \"additive\" | \"multiply\" | \"screen\"",
                    std::move(line));
    }
  }
  color = read_color_key(d, "color", {1.0f, 1.0f, 1.0f, 1.0f});
  antialiased = read_bool_key(d, "antialiased", false);
  return true;
}

}  // namespace

// Clears the output first. An empty list succeeds with no points, since the minimum count is the
// business of the caller.
bool read_points_key(const Json& d, const char* key, std::vector<Vec2>& points, std::string& error) {
  points.clear();
  const Json* list = find_member(d, key);
  if (!list || !list->is_array()) {
    error = "points must be an array of [x,y] pairs";
    return false;
  }
  // Bounded before it is copied: a huge list is refused by its count later,
  // so no more than one past the limit is ever stored.
  points.reserve(std::min<size_t>(list->size(), kMaxShapePoints + 1));
  size_t i = 0;
  for (const Json& e : *list) {
    if (e.is_array() && e.size() == 2 && e[0].is_number() && e[1].is_number()) {
      points.push_back({to_float(e[0]), to_float(e[1])});
    } else if (const Json* x = find_member(e, "x"), *y = find_member(e, "y");
               e.is_object() && x && y && x->is_number() && y->is_number()) {
      points.push_back({to_float(*x), to_float(*y)});
    } else {
      // The index names the element at fault: [[0,0],[1,"a"]] gives "points[1] must be an [x,y]
      // number pair". The points read so far are cleared so that no partial list gets out.
      error = "points[" + std::to_string(i) + "] must be an [x,y] number pair";
      points.clear();
      return false;
    }
    ++i;
  }
  return true;
}

// Points are stored before the look keys are read, so a bad blend mode refuses a node that already
// has its new points. Color, blend mode and antialiasing are assigned only once all of them are
// read.
bool apply_polygon2d_keys(Polygon2D& p, const Json& d, const KeyTarget& t) {
  std::vector<Vec2> points;
  bool present = false;
  if (!read_shape_points(d, 3, true, t, points, present)) return false;
  if (present) p.set_points(std::move(points));
  int32_t blend = 0;
  Color color;
  bool aa = false;
  if (!read_shape_look(d, t, blend, color, aa)) return false;
  p.color = color;
  p.blend_mode = blend;
  p.antialiased = aa;
  return true;
}

// Follows the polygon's order with a minimum of two points and no triangulation, then reads the
// keys only a line has.
bool apply_line2d_keys(Line2D& l, const Json& d, const KeyTarget& t) {
  std::vector<Vec2> points;
  bool present = false;
  if (!read_shape_points(d, 2, false, t, points, present)) return false;
  if (present) l.set_points(std::move(points));
  int32_t blend = 0;
  Color color;
  bool aa = false;
  if (!read_shape_look(d, t, blend, color, aa)) return false;
  l.color = color;
  l.blend_mode = blend;
  l.antialiased = aa;
  l.closed = read_bool_key(d, "closed", false);
  if (find_member(d, "width")) {
    const float w = read_float_key(d, "width", 3.0f);
    // The finite test is needed because NaN would pass the comparison with zero. A width of
    // exactly 0 is accepted.
    if (!std::isfinite(w) || w < 0.0f) return refuse("shape.width.invalid", t, "width must be a finite number >= 0");
    l.width = w;
  }
  if (const Json* j = find_member(d, "joint_mode")) {
    // The parser writes straight into the node, and a failure refuses the node; an absent key
    // keeps the current mode. Caps below work the same way.
    if (!j->is_string() || !parse_line_joint_mode(j->get<std::string>(), l.joint_mode)) {
      return refuse("shape.joint_mode.invalid", t, "joint_mode must be one of \"miter\" | \"bevel\" | \"round\"");
    }
  }
  if (const Json* c = find_member(d, "cap_mode")) {
    if (!c->is_string() || !parse_line_cap_mode(c->get<std::string>(), l.cap_mode)) {
      return refuse("shape.cap_mode.invalid", t, "cap_mode must be one of \"butt\" | \"square\" | \"round\"");
    }
  }
  return true;
}

void apply_fade_region_keys(FadeRegion2D& r, const Json& d, const KeyTarget& /*t*/) {
  r.region_left = read_float_key(d, "region_left", 0.0f);
  r.region_right = read_float_key(d, "region_right", 0.0f);
  const float fl = read_float_key(d, "fade_left", 0.0f);
  // Written as a test for greater than zero so that a negative width and NaN both end as 0: -5
  // gives 0, 12 stays 12.
  r.fade_left = fl > 0.0f ? fl : 0.0f;
  const float fr = read_float_key(d, "fade_right", 0.0f);
  r.fade_right = fr > 0.0f ? fr : 0.0f;
  // The override is set only when the key exists, because an explicit 0 is a valid override and
  // differs from having none.
  if (find_member(d, "observer_override")) r.set_observer_override(read_float_key(d, "observer_override", 0.0f));
}

}  // namespace game
