/*
 * Turns the JSON object of blend spaces into declarations on the player, or into one diagnostic
 * that says what is wrong and how to write it. Control runs from the whole key to one space to one
 * point, and a false from any level is passed straight up with the diagnostic already filled in.
 * The dimension is read before the points because it decides the form of their positions, and the
 * triangulation waits until the last point is in. Clip indices stay at -1 and mask names are not
 * looked up here.
 */
#include "anim3d/blend_space_reader.h"

#include <array>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "anim3d/anim_layers.h"
#include "anim3d/animation_player_3d.h"
#include "anim3d/blend_space_decl.h"
#include "core/scene3d_block_keys.h"
#include "core/vocab/vocab_hint.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Compared with the string's size, so it counts bytes. The message in read_space spells out 48,
// and the one for blend_points spells out 64, so a changed limit needs its text changed too.
constexpr size_t kMaxNameBytes = 48;
constexpr size_t kMaxPoints = 64;
// Applied to each axis by itself: two points clash when both their x and their y differ by less
// than this. 0.5 and 0.500001 are the same position on a line, 0.5 and 0.6 are not.
constexpr float kSamePosition = 1e-5f;

// The fix text for a space of the wrong shape or with an unknown key; read_blend_spaces_json also
// embeds it in the form of the whole key.
const char* const kSpaceForm =
    "{\"dimension\": 1 or 2, \"blend_points\": [{\"clip\": \"<asset>.<clip>\", \"position\": x (1D) or [x, y] (2D)}, "
    "...], \"blend_mode\": \"interpolated\" (default) or \"discrete\", \"priority\": \"Core\" (default) ... "
    "\"Action4\", \"mask\": \"<a bone_masks name>\"}";

// Depends on the dimension, so decl.dimension has to be settled before a point is read.
std::string point_form(int32_t dimension) {
  return std::string("{\"clip\": \"<asset>.<clip>\" (the value of Anim.<asset>.<clip>), \"position\": ") +
         (dimension == 2 ? "[x, y]}" : "x}");
}

// Returns false whatever it is given, so a reader can report and fail in one return statement.
bool unknown_key_diag(Scene3DDiag& out, const std::string& detail, const std::string& fix) {
  make_scene3d_diag(out, "scene3d.blend_spaces.unknown_key", "blend_spaces", detail, fix);
  return false;
}

// A finite number that stays finite as the f32 the weights work in.
bool read_position_number(const Json& value, float& out) {
  if (!json_is_finite_number(value)) return false;
  // A JSON number such as 1e39 is finite as a double but beyond the f32 range of about 3.4e38,
  // which is why the result is tested again. On failure out is left as it was.
  const auto f = static_cast<float>(value.get<double>());
  if (!std::isfinite(f)) return false;
  out = f;
  return true;
}

// One hint shared by up to three keys. Slots that a row does not use stay empty, and the lookup
// has to skip them.
struct HintRow {
  std::string_view keys[3];
  const char* hint;
};

// Holds keys of both levels, spaces and points, in one table: the lookup does not know at which
// level the unknown key was found. The first matching row wins.
const HintRow kHints[] = {
    {{"min_space", "max_space"},
     "godot's min_space / max_space / snap are the editor's grid: Tavric has no range (the weights only use the "
     "points' positions)"},
    {{"snap"}, "godot's snap is the editor's grid: Tavric has none"},
    {{"x_label", "y_label", "value_label"}, "godot's labels are the editor's: Tavric has none"},
    {{"sync", "sync_mode"},
     "every blend space is synced (godot 4.7 sync_mode CYCLIC_MUTABLE: one normalised phase for every point); no "
     "other sync mode yet"},
    {{"cyclic_length"},
     "the cycle length follows the weights (godot CYCLIC_MUTABLE); a fixed length (CYCLIC_CONSTANT) is not in "
     "Tavric"},
    {{"triangles", "auto_triangles"}, "the triangles are always Delaunay's (godot auto_triangles = true)"},
    {{"blend_position"},
     "the position is set from Luau each tick: space.blend_position = Vec2(x, y) (a number for a 1D space); it "
     "starts at the origin"},
    {{"points"}, "the points are \"blend_points\" (godot blend_point_*)"},
    {{"node"}, "a point names its clip with \"clip\": \"<asset>.<clip>\" (godot blend_point_N/node)"},
    {{"pos"}, "a point's position is \"position\" (godot blend_point_N/pos)"},
    {{"name"}, "a point is named by its clip; the blend space by its key in \"blend_spaces\""},
};

// Checks one point and appends it to decl.points as the last step, so a rejected point is not left
// in the declaration. q is the point's path for the messages, such as
// blend_spaces.move.blend_points[2].
bool read_point(const Json& e, const std::string& q, BlendSpaceDecl& decl, Scene3DDiag& out) {
  const std::string g = point_form(decl.dimension);
  if (!e.is_object()) return blend_space_invalid_diag(out, q, "must be an object", g);
  static constexpr std::array<std::string_view, 2> kKeys = {"clip", "position"};
  // Unknown keys are looked for before required ones, so a point written with "pos" gets the hint
  // for that key and not a complaint about a missing position.
  const std::string unknown = find_unknown_key(e, kKeys);
  if (!unknown.empty()) {
    return unknown_key_diag(out, "'" + q + "." + unknown + "' is not a blend point setting" + blend_space_key_hint(unknown),
                            g);
  }
  const auto clip = e.find("clip");
  // The order of the tests matters: get_ref throws on a value of another type, so is_string has to
  // come first.
  if (clip == e.end() || !clip->is_string() || !is_clip_id(clip->get_ref<const std::string&>())) {
    return blend_space_invalid_diag(out, q + ".clip", "must be a clip id \"<asset>.<clip>\"", g);
  }
  BlendPoint point;
  point.clip = clip->get<std::string>();
  const auto position = e.find("position");
  // A 1D point leaves y at 0, so the comparison with earlier points below works unchanged for both
  // dimensions.
  if (decl.dimension == 1) {
    if (position == e.end() || !read_position_number(*position, point.x)) {
      return blend_space_invalid_diag(out, q + ".position", "must be a finite number (a 1D space)", g);
    }
  } else if (position == e.end() || !position->is_array() || position->size() != 2 ||
             !read_position_number((*position)[0], point.x) || !read_position_number((*position)[1], point.y)) {
    return blend_space_invalid_diag(out, q + ".position", "must be [x, y] (finite numbers, a 2D space)", g);
  }
  // Compares with the points already accepted, so the later of two clashing points is reported and
  // the earlier one is named. At 64 points this is at most 2016 comparisons in total.
  for (size_t j = 0; j < decl.points.size(); ++j) {
    const BlendPoint& other = decl.points[j];
    if (std::fabs(other.x - point.x) < kSamePosition && std::fabs(other.y - point.y) < kSamePosition) {
      return blend_space_invalid_diag(out, q + ".position", "is the position of blend_points[" + std::to_string(j) + "] too",
                                      "give every point its own position (two clips at one position never both get a "
                                      "weight; blend them as two tracks instead)");
    }
  }
  decl.points.push_back(std::move(point));
  return true;
}

// Fills decl step by step and may leave it half filled on failure; the caller then drops it.
// Optional keys that are absent keep the defaults of BlendSpaceDecl.
bool read_space(const std::string& name, const Json& value, BlendSpaceDecl& decl, Scene3DDiag& out) {
  const std::string p = "blend_spaces." + name;
  if (name.empty() || name.size() > kMaxNameBytes) {
    return blend_space_invalid_diag(out, p, "is not a name (1 to 48 characters)",
                                    "name the blend space as Luau loads it: player:load_blend_space_2d(\"move\")");
  }
  if (!value.is_object()) return blend_space_invalid_diag(out, p, "must be an object", kSpaceForm);
  static constexpr std::array<std::string_view, 5> kKeys = {"dimension", "blend_points", "blend_mode", "priority", "mask"};
  const std::string unknown = find_unknown_key(value, kKeys);
  if (!unknown.empty()) {
    return unknown_key_diag(out, "'" + p + "." + unknown + "' is not a blend space setting" + blend_space_key_hint(unknown),
                            kSpaceForm);
  }
  decl.name = name;
  const auto dimension = value.find("dimension");
  // A missing or non-numeric dimension becomes 0 and fails the same test as a wrong number. 2 and
  // 2.0 both pass, 1.5 and "2" do not.
  const double dim = dimension != value.end() && dimension->is_number() ? dimension->get<double>() : 0.0;
  if (dim != 1.0 && dim != 2.0) {
    return blend_space_invalid_diag(out, p + ".dimension", "must be 1 or 2",
                                    "1 = points on a line (godot BlendSpace1D, a number position), 2 = on a plane "
                                    "(BlendSpace2D, [x, y])");
  }
  decl.dimension = dim == 2.0 ? 2 : 1;
  if (const auto mode = value.find("blend_mode"); mode != value.end()) {
    // Tested ahead of the accepted names so that it gets an answer of its own instead of the
    // general message.
    if (mode->is_string() && mode->get_ref<const std::string&>() == "discrete_carry") {
      return blend_space_invalid_diag(out, p + ".blend_mode", "\"discrete_carry\" is what \"discrete\" does here",
                                      "write \"discrete\": every point runs at the space's one phase, so a switch to "
                                      "another point keeps the cycle's position (godot's carry)");
    }
    if (mode->is_string() && mode->get_ref<const std::string&>() == "interpolated") {
      decl.blend_mode = kBlendSpaceInterpolated;
    } else if (mode->is_string() && mode->get_ref<const std::string&>() == "discrete") {
      decl.blend_mode = kBlendSpaceDiscrete;
    } else {
      return blend_space_invalid_diag(out, p + ".blend_mode",
                                      "must be \"interpolated\" or \"discrete\", got " + diag_value_text(*mode),
                                      "interpolated (default) blends the points around the position; discrete plays "
                                      "the closest point alone");
    }
  }
  if (const auto priority = value.find("priority"); priority != value.end()) {
    // parse_anim_layer writes the layer straight into decl.priority, so a valid name needs no
    // further step.
    if (!priority->is_string() || !parse_anim_layer(priority->get<std::string>(), decl.priority)) {
      return blend_space_invalid_diag(out, p + ".priority",
                                      "must be one of " + anim_layer_names_text() + ", got " + diag_value_text(*priority),
                                      "the Roblox Enum.AnimationPriority item names (Core is the default)");
    }
  }
  if (const auto mask = value.find("mask"); mask != value.end()) {
    // An empty mask in the declaration stands for every bone, so an empty string is refused here;
    // leaving the key out is how a space asks for the whole skeleton.
    if (!mask->is_string() || mask->get_ref<const std::string&>().empty()) {
      return blend_space_invalid_diag(out, p + ".mask",
                                      "must be the name of one of the player's bone_masks, got " + diag_value_text(*mask),
                                      "declare the set in the AnimationPlayer3D's \"bone_masks\" and name it here");
    }
    decl.mask = mask->get<std::string>();
  }
  // A plane needs three points for its first triangle. On a line one point is enough, since
  // weights_1d gives a lone point the full weight.
  const size_t min_points = decl.dimension == 2 ? 3 : 1;
  const auto points = value.find("blend_points");
  if (points == value.end() || !points->is_array() || points->size() < min_points || points->size() > kMaxPoints) {
    std::string fix = decl.dimension == 2 ? "a 2D space needs at least 3 points that are not on one line (a line of "
                                            "points is a \"dimension\": 1 space); "
                                          : "";
    fix += std::string("a point is {\"clip\": \"<asset>.<clip>\", \"position\": ") +
           (decl.dimension == 2 ? "[x, y]" : "x") + "}";
    return blend_space_invalid_diag(out, p + ".blend_points",
                                    "must be an array of " + std::to_string(min_points) + " to 64 points", fix);
  }
  for (size_t i = 0; i < points->size(); ++i) {
    if (!read_point((*points)[i], p + ".blend_points[" + std::to_string(i) + "]", decl, out)) return false;
  }
  if (decl.dimension == 2) {
    // The triangles hold indices into decl.points, so the points must not be reordered, added or
    // removed after this.
    decl.triangles = delaunay_triangulate(decl.points);
    if (decl.triangles.empty()) {
      return blend_space_invalid_diag(out, p + ".blend_points", "are all on one line (no triangle)",
                                      "a 2D space needs points that span an area; points on a line are a "
                                      "\"dimension\": 1 space");
    }
    // Marks the points that are a corner of some triangle. With four points and the single
    // triangle 0, 1, 2, used[3] stays false and blend_points[3] is reported; interpolation gives
    // weight to triangle corners alone.
    std::vector<bool> used(decl.points.size(), false);
    for (const int32_t v : decl.triangles) used[static_cast<size_t>(v)] = true;
    for (size_t i = 0; i < used.size(); ++i) {
      if (used[i]) continue;
      return blend_space_invalid_diag(out, p + ".blend_points[" + std::to_string(i) + "]",
                                      "is in no triangle of the space's Delaunay triangulation",
                                      "move the point off the line it shares with its neighbours (it would never get "
                                      "a weight)");
    }
  }
  return true;
}

}  // namespace

bool blend_space_invalid_diag(Scene3DDiag& out, const std::string& path, const std::string& text,
                              const std::string& fix) {
  make_scene3d_diag(out, "scene3d.blend_spaces.invalid", "blend_spaces", "'" + path + "' " + text, fix);
  return false;
}

std::string blend_space_key_hint(const std::string& key) {
  for (const HintRow& row : kHints) {
    for (const std::string_view k : row.keys) {
      // The empty test skips the unused slots of a row. The result starts with a space so that
      // callers can append it directly to their sentence.
      if (!k.empty() && k == key) return std::string(" (") + row.hint + ")";
    }
  }
  // The general vocabulary is asked only after the table above, so a hint written for blend spaces
  // takes precedence.
  const std::string hint = vocab_hint("node", key);
  return hint.empty() ? std::string() : " (" + hint + ")";
}

bool read_blend_spaces_json(const Json& object, AnimationPlayer3D& player, Scene3DDiag& out) {
  const auto spaces = object.find("blend_spaces");
  // The key is optional: without it the read succeeds and the player's declarations are unchanged.
  if (spaces == object.end()) return true;
  if (!spaces->is_object()) {
    make_invalid_value_diag(out, object, "blend_spaces", std::string("{\"<name>\": ") + kSpaceForm + "}");
    return false;
  }
  // nlohmann::json keeps object keys sorted, so the declarations are appended in the order of
  // their names, not in the order they were written.
  for (const auto& [name, value] : spaces->items()) {
    // A fresh declaration for each entry, so nothing carries over from the one before, and a
    // failed one is dropped without reaching the player.
    BlendSpaceDecl decl;
    if (!read_space(name, value, decl, out)) return false;
    player.blend_space_decls.push_back(std::move(decl));
  }
  return true;
}

}  // namespace game
