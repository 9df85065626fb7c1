/*
 * Fills a Sprite3D from its JSON object, starting with the texture source and moving on through
 * placement, look, shading and draw keys to the lit keys and the normal map. A reader that meets a
 * bad value fills the shared diagnostic and returns false, and the chain stops there, so the
 * sprite keeps whatever was set before the failure. A missing key is no error. The board check is
 * a separate later step that works on the finished node and prints its own diagnostic.
 */
#include "loader/nodes3d/sprite3d_keys.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "core/scene3d_diag_print.h"
#include "loader/meshes3d/mesh_material_loads.h"
#include "loader/nodes2d/sprite_reference.h"
#include "scene3d/meshes/render_layer_keys_3d.h"
#include "scene3d/boards/sprite_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// A key written as null still counts as present, so "region": null goes on to read_region and is
// refused as no array.
bool has_key(const Json& d, const char* key) { return d.is_object() && d.contains(key); }

// An array of exactly four numbers; the object form is not a region.
bool read_region(const Json& d, Rect2& out) {
  // at() throws on a missing key, so the caller has to test has_key first.
  const Json& v = d.at("region");
  if (!v.is_array() || v.size() != 4) return false;
  float f[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    // A number past the float range would give an infinite board.
    if (!v[i].is_number() || !narrow_to_float(v[i].get<double>(), &f[i])) return false;
  }
  // Written only after all four numbers passed, so a refused region leaves the output untouched.
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

// True means "carry on", not "a value was read": an absent key returns true as well.
bool read_bool_key(const Json& d, const char* key, bool& field, Scene3DDiag& diag) {
  if (json_read_bool(d, key, &field) != kJsonInvalid) return true;
  make_invalid_value_diag(diag, d, key, "true or false");
  return false;
}

// The expected text lists the names in the order given, not by index.
struct NameKey {
  const char* key;
  // The position in this list is the value stored in the sprite, so "nearest" in texture_filter
  // stores 1. Reordering the names changes what existing scenes mean.
  std::vector<std::string> names;  // by index
  const char* expected;
  uint8_t Sprite3D::*field;
};

bool read_name_key(const Json& d, const NameKey& k, Sprite3D& sprite, Scene3DDiag& diag) {
  int32_t index = 0;
  switch (json_read_enum(d, k.key, k.names, &index)) {
    case kJsonRead: sprite.*k.field = static_cast<uint8_t>(index); return true;
    case kJsonInvalid: make_invalid_value_diag(diag, d, k.key, k.expected); return false;
    default: return true;
  }
}

bool read_placement_keys(const Json& d, Sprite3D& sprite, Scene3DDiag& diag) {
  if (has_key(d, "region")) {
    Rect2 r;
    if (!read_region(d, r)) {
      make_invalid_value_diag(diag, d, "region", "[x, y, w, h] numbers (texels)");
      return false;
    }
    sprite.set_region(r);
  }
  // A written pivot wins over 'centered', which is then neither applied nor checked.
  if (has_key(d, "pivot")) {
    if (json_read_vec2(d, "pivot", &sprite.pivot) == kJsonInvalid) {
      make_invalid_value_diag(diag, d, "pivot", "[x, y] normalised (0.5, 1 = bottom centre)");
      return false;
    }
  } else if (has_key(d, "centered")) {
    bool centered = true;
    if (!read_bool_key(d, "centered", centered, diag)) return false;
    sprite.set_centered(centered);
  }
  if (json_read_vec2(d, "offset", &sprite.offset) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "offset", "[x, y] texels (+y is up)");
    return false;
  }
  if (!read_bool_key(d, "flip_h", sprite.flip_h, diag) || !read_bool_key(d, "flip_v", sprite.flip_v, diag)) {
    return false;
  }
  if (json_read_color(d, "modulate", &sprite.modulate) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "modulate", "[r, g, b, a] (sRGB, a in 0..1)");
    return false;
  }
  // Read into a local and passed on only when the key was read, so an absent key never hands the
  // setter this 0. The tiny lower bound is what enforces "> 0" in the message.
  float pixel_size = 0.0f;
  switch (json_read_float_in_range(d, "pixel_size", &pixel_size, 0.000001f, 1000.0f)) {
    case kJsonRead: sprite.set_pixel_size(pixel_size); break;
    case kJsonInvalid:
      make_invalid_value_diag(diag, d, "pixel_size",
                              "a number > 0 (metres per texel; default 1 / world_3d.pixels_per_unit)");
      return false;
    default: break;
  }
  return true;
}

bool read_look_keys(const Json& d, Sprite3D& sprite, Scene3DDiag& diag) {
  // Static because each table owns a vector of strings: they are built on the first call and
  // shared by every later sprite.
  static const NameKey kAlphaCut{"alpha_cut", {"disabled", "discard"}, "\"disabled\" | \"discard\"",
                                 &Sprite3D::alpha_cut};
  static const NameKey kBillboard{"billboard", {"disabled", "enabled", "y_axis"},
                                  "\"disabled\" | \"enabled\" | \"y_axis\"", &Sprite3D::billboard};
  static const NameKey kFilter{"texture_filter", {"linear", "nearest"}, "\"nearest\" | \"linear\"",
                               &Sprite3D::texture_filter};
  if (!read_name_key(d, kAlphaCut, sprite, diag)) return false;
  if (json_read_float_in_range(d, "alpha_threshold", &sprite.alpha_threshold, 0.0f, 1.0f) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "alpha_threshold", "a number in [0, 1]");
    return false;
  }
  if (!read_bool_key(d, "transparent", sprite.transparent, diag)) return false;
  if (!read_name_key(d, kBillboard, sprite, diag)) return false;
  if (!read_bool_key(d, "double_sided", sprite.double_sided, diag)) return false;
  if (!read_name_key(d, kFilter, sprite, diag)) return false;
  if (json_read_int_in_range(d, "render_priority", &sprite.render_priority, -128, 127) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "render_priority", "an integer in [-128, 127]");
    return false;
  }
  return true;
}

}  // namespace

bool read_sprite3d_keys(SceneLoader& loader, const Json& d, Sprite3D& sprite, const std::string& type,
                        const std::string& node_path, Scene3DDiag& diag) {
  // Tested before anything is loaded or set, so a refused node has not been touched.
  if (has_key(d, "material")) {
    make_scene3d_diag(diag, "scene3d.material.unsupported", "material", "'material' is not a " + type + " property",
                      "a Sprite3D draws with its texture + modulate; the inline 3D material belongs to MeshInstance3D");
    return false;
  }
  apply_sprite_source(read_sprite_source(loader, d, node_path, "Sprite3D"), sprite);
  if (!read_placement_keys(d, sprite, diag) || !read_look_keys(d, sprite, diag)) return false;
  if (!parse_shading_mode(d, sprite, diag) || !read_board_draw_keys(d, sprite.board, diag)) return false;
  LitSurfaceSpec3D lit;
  NormalMapBinding3D normal;
  // The order matters: the first call fills the lit spec that the second one takes in to load the
  // texture.
  if (!read_board_lit_keys(d, sprite.board, lit, diag) ||
      !load_normal_map_texture(loader, lit, false, "normal_texture", "scene3d.normal_texture.missing", normal, diag)) {
    return false;
  }
  // These values come from the binding on every successful read, whether or not a normal texture
  // was written, and replace what the board held. The texture is moved out last, after which the
  // binding is spent.
  sprite.board.normal_scale = normal.normal_scale;
  sprite.board.specular = normal.specular;
  sprite.board.roughness = normal.roughness;
  sprite.board.wet_response = normal.wet_response;
  sprite.normal_texture = std::move(normal.texture);
  return true;
}

bool check_sprite3d_board(SceneLoader& /*loader*/, Node& node, const std::string& node_path,
                          const std::string& node_name) {
  auto* board = dynamic_cast<Sprite3D*>(&node);
  if (!board) return true;
  // The caller passes no diagnostic, so this one lives only long enough to be printed with the
  // node's path and name.
  Scene3DDiag diag;
  if (board->check_normal_map(diag)) return true;
  print_node3d_diag(diag, node_path, node_name);
  return false;
}

}  // namespace game
