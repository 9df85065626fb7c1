/*
 * Applies the JSON keys of 2D nodes: placement and sorting, sprites, parallax layers, frame
 * animations and cameras. The Node2D and sprite frames functions return false to refuse a node,
 * after a JSON error line in most shown cases; the others return nothing and correct or skip
 * values they can't use. Through the KeyTarget they also write to state shared by the load: the
 * material table keyed by node path, the cache of parsed frames documents and the build's list of
 * current cameras. Some keys are read only when present and keep the node's value otherwise, while
 * others are overwritten with a default on each call, so check which kind a key is before applying
 * a descriptor twice.
 */
#include "loader/nodes2d/node_keys_2d.h"

#include "assets/asset_resolver.h"
#include "core/json_line.h"
#include "core/sorting_layers.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/meshes3d/material_block.h"
#include "loader/prefab_expansion.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "loader/nodes2d/sprite_frames_reader.h"
#include "loader/nodes2d/sprite_reference.h"
#include "platform/log.h"
#include "renderer/rendering_settings.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/sprite_frames.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Starts an error line with the fields shared by the reports here. The caller adds its own fields,
// then either logs the line itself or hands it to refuse, which adds the fix and logs it.
JsonLine node_line(const char* code, const KeyTarget& t) {
  JsonLine line;
  line.str("code", code).str("node", t.name).str("path", t.path);
  return line;
}

bool refuse(JsonLine line, const char* fix) {
  line.str("fix", fix);
  log_json_error(line);
  return false;
}

// A hook, when set, replaces the global layer table completely; there is no fallback to the table
// if the hook doesn't know the name. A negative index means unknown to the caller.
int32_t sorting_layer_index(SceneLoader& loader, const std::string& name) {
  if (loader.hooks().sorting_layer_index) return loader.hooks().sorting_layer_index(name);
  return sorting_layers().index_of(name);
}

// A strict integer key; an out-of-range number is reported and left unread.
std::optional<int32_t> read_integer(const Json& d, const char* key, const KeyTarget& t) {
  bool out_of_range = false;
  std::optional<int32_t> v = read_int32_key(d, key, out_of_range);
  if (out_of_range) {
    JsonLine line = node_line((std::string("scene.") + key + ".out_of_range").c_str(), t);
    // Indexing a const JSON object requires the key to exist, which holds here because the flag is
    // about a number found under that key.
    line.raw(key, compact_json(d[key]));
    line.str("fix", std::string(key) + " is an integer in [-2147483648, 2147483647]; the value is not used");
    log_json_error(line);
  }
  return v;
}

// Must pass before rect_of is called, which indexes four elements and converts them without any
// check of its own.
bool four_numbers(const Json& v) {
  if (!v.is_array() || v.size() != 4) return false;
  for (const auto& e : v) {
    if (!e.is_number()) return false;
  }
  return true;
}

Rect2 rect_of(const Json& v) {
  return {to_float(v[0]), to_float(v[1]),
          to_float(v[2]), to_float(v[3])};
}

}  // namespace

// Position and rotation are overwritten on each call, with zero as the fallback, while scale is
// touched only when its key is present. A refusal further down leaves the keys before it applied.
bool apply_node2d_keys(Node2D& node, const Json& d, const KeyTarget& t) {
  node.set_position(read_vec2_key(d, "position", {0.0f, 0.0f}));
  node.set_rotation(read_float_key(d, "rotation", 0.0f));
  if (find_member(d, "scale")) node.set_scale(read_vec2_key(d, "scale", {1.0f, 1.0f}));
  // The presence of the key is enough to refuse the node, so "z_index": 0 fails too. The same goes
  // for y_sort_enabled below.
  if (find_member(d, "z_index")) {
    return refuse(node_line("scene.z_index.removed", t),
                  "z_index was replaced by the sorting layer model: use \"sorting_layer\": \"<name>\" (project.json "
                  "sorting_layers) and \"order_in_layer\": <int>");
  }
  if (find_member(d, "y_sort_enabled")) {
    return refuse(node_line("scene.y_sort_enabled.removed", t),
                  "y_sort_enabled was replaced by per-layer y_sort: declare a layer with \"y_sort\": true in "
                  "project.json sorting_layers and set \"sorting_layer\" on the node");
  }
  if (find_member(d, "sorting_layer")) {
    const std::string layer = string_member(d, "sorting_layer");
    const int32_t index = sorting_layer_index(t.loader, layer);
    if (index < 0) {
      JsonLine line = node_line("scene.sorting_layer.unknown", t);
      line.str("sorting_layer", layer);
      return refuse(line, "define the layer in project.json sorting_layers or fix the typo");
    }
    node.set_sorting_layer(index);
  }
  // Unlike an unknown sorting layer, a bad integer does not refuse the node: it is reported at
  // most, and the node keeps its current order or canvas layer.
  if (std::optional<int32_t> v = read_integer(d, "order_in_layer", t)) node.set_order_in_layer(*v);
  if (std::optional<int32_t> v = read_integer(d, "canvas_layer", t)) node.set_canvas_layer(*v);
  if (find_member(d, "opacity")) {
    const float o = read_float_key(d, "opacity", 1.0f);
    // Clamped to 0..1 without a message: 1.5 becomes 1 and -0.2 becomes 0.
    node.set_opacity(o < 0.0f ? 0.0f : o > 1.0f ? 1.0f : o);
  }
  if (const Json* f = find_member(d, "texture_filter")) {
    // A value that is not a string gives an empty optional, so it is refused in the same way as an
    // unknown word.
    const std::optional<uint32_t> filter =
        f->is_string() ? parse_texture_filter(f->get<std::string>()) : std::optional<uint32_t>();
    if (filter) {
      node.set_texture_filter(static_cast<uint8_t>(*filter));
    } else {
      JsonLine line = node_line("scene.texture_filter.invalid", t);
      line.raw("texture_filter", compact_json(*f));
      return refuse(line,
                    "texture_filter is \"inherit\" (take the parent's; the project default at the root), \"linear\" "
                    "or \"nearest\"");
    }
  }
  return true;
}

void apply_sprite_keys(Sprite2D& sprite, const Json& d, const KeyTarget& t) {
  // Runs first so that the pivot and region keys below are applied on top of whatever the source
  // set.
  apply_sprite_source(read_sprite_source(t.loader, d, t.path, "Sprite2D"), sprite);
  // An explicit pivot wins: when both keys are present, centered is not read at all. With neither,
  // the sprite keeps the pivot it has at this point.
  if (find_member(d, "pivot")) {
    sprite.pivot = read_vec2_key(d, "pivot", {0.5f, 0.5f});
  } else if (find_member(d, "centered")) {
    sprite.set_centered(read_bool_key(d, "centered", true));
  }
  sprite.offset = read_vec2_key(d, "offset", {0.0f, 0.0f});
  sprite.flip_h = read_bool_key(d, "flip_h", false);
  sprite.flip_v = read_bool_key(d, "flip_v", false);
  sprite.modulate = read_color_key(d, "modulate", {1.0f, 1.0f, 1.0f, 1.0f});
  // A region that is not an array of exactly four numbers is skipped without a message, which
  // leaves the sprite's region as it was.
  if (const Json* r = find_member(d, "region"); r && four_numbers(*r)) sprite.set_region(rect_of(*r));
  if (const Json* m = find_member(d, "material"); m && m->is_object()) {
    ShaderMaterial* material = parse_material_block(t.loader, *m);
    // Assigned even when null, so a block that yields no material also clears the sprite's
    // previous one. Only a real material is entered in the table, under the node's path.
    sprite.material = material;
    if (material) t.loader.node_materials()[t.path] = material;
  }
}

void apply_parallax_keys(ParallaxLayer& layer, const Json& d, const KeyTarget& t) {
  layer.motion_scale = read_vec2_key(d, "motion_scale", {1.0f, 1.0f});
  layer.repeat_size = read_vec2_key(d, "repeat_size", {0.0f, 0.0f});
  layer.scroll_offset = read_vec2_key(d, "scroll_offset", {0.0f, 0.0f});
  layer.autoscroll = read_vec2_key(d, "autoscroll", {0.0f, 0.0f});
  layer.repeat_mirror_x = read_bool_key(d, "repeat_mirror_x", false);
  layer.repeat_mirror_y = read_bool_key(d, "repeat_mirror_y", false);
  // Goes over pointers to the two axes so each is checked and corrected in place. (256, -1) is
  // kept, while (-2, 256) is reported and becomes (0, 256). The comparison with -1 is exact, so
  // -0.5 is rejected as well.
  for (float* axis : {&layer.repeat_size.x, &layer.repeat_size.y}) {
    if (*axis < 0.0f && *axis != -1.0f) {
      JsonLine line;
      line.str("code", "parallax.repeat_size.invalid")
          .str("fix", "repeat_size per axis must be 0 (single), > 0 (strip length in world units) or exactly -1 "
                      "(infinite)")
          .str("node", t.name)
          .str("path", t.path)
          .num("value", *axis);
      // The line has to be built before the axis is reset, or it would report 0 in place of the
      // written value.
      log_json_error(line);
      *axis = 0.0f;
    }
  }
}

// Reads the shared frames file first, then the node's own animations, both into the same player
// through ctx. texture_slot is a reference to the caller's pointer: a texture already there is
// kept, and an empty slot may be filled from the file, which the caller then sees.
bool apply_sprite_frames_keys(SpriteFramesPlayer& player, const Texture*& texture_slot, const Json& d,
                              const KeyTarget& t) {
  const SpriteFramesReadContext ctx{t.name, t.path, &t.loader, &player};
  SceneLoaderState& state = t.loader.state();
  if (const Json* frames = find_member(d, "frames"); frames && frames->is_string()) {
    const std::string written = frames->get<std::string>();
    const Json* document = nullptr;
    std::string problem = "the frames file is missing or is not valid JSON";
    if (report_unsafe_asset_path(written)) {
      const std::string resolved = resolve_project_path(written);
      // Keyed by the resolved path, so nodes that share a file parse it once. Overflow reports and
      // the file watch therefore happen only on the load that fills the cache, and the reports
      // name just that node. A failed load is not stored, so the next node tries again.
      auto cached = state.frames_documents.find(resolved);
      if (cached != state.frames_documents.end()) {
        document = &cached->second;
      } else {
        Json parsed;
        if (open_json_plain(resolved, parsed, "frames")) {
          // Anything but an object holds no animations: a failed load, not an empty one.
          if (parsed.is_object()) {
            // As on a node: a number beyond the float range is said and left out.
            Json cleaned;
            const std::vector<FloatOverflow> overflows = strip_frames_overflows(parsed, cleaned);
            for (const FloatOverflow& f : overflows) {
              JsonLine line = node_line("sprite_frames.file.out_of_range", t);
              log_json_error(line.str("file", written)
                                 .str("key", f.key)
                                 .raw("value", f.value)
                                 .str("fix", f.key + " is a number within the 32-bit float range (about +-3.4e38); "
                                                     "the value is not used"));
            }
            // The cleaned copy replaces the document only when something was stripped; otherwise
            // the parsed one is stored unchanged.
            if (!overflows.empty()) parsed = std::move(cleaned);
            // The pointer must refer to the stored document, because the local one has been moved
            // from and ends with this block.
            document = &(state.frames_documents[resolved] = std::move(parsed));
            t.loader.watch_path(resolved);
          } else {
            problem = std::string("the frames file is JSON ") + parsed.type_name() + ", not an object";
          }
        }
      }
    }
    // A file that can't be loaded does not refuse the node: it is reported, and the node's own
    // animations are still read below.
    if (!document) {
      platform::log_error("SceneLoader: failed to load frames '%s' for '%s'", written.c_str(), t.path.c_str());
      JsonLine line = node_line("sprite_frames.file.load_failed", t);
      log_json_error(line.str("file", written)
                         .str("message", problem)
                         .str("fix", "write the frames file as a JSON object of \"texture\" and \"animations\""));
    } else {
      const std::string tex = string_member(*document, "texture");
      // The file's texture is loaded only when the slot is empty, so one given earlier takes
      // precedence and spares the load.
      if (!texture_slot && !tex.empty()) texture_slot = t.loader.load_texture_pinned(tex, TextureContent::Color, false);
      if (const Json* anims = find_member(*document, "animations"); anims && anims->is_object()) {
        // Unlike a missing file, animations that the reader rejects refuse the node. This returns
        // before the playback keys and default_texture are set.
        if (!read_sprite_frames(ctx, *anims, written)) return false;
      }
    }
  }
  if (const Json* anims = find_member(d, "animations"); anims && anims->is_object()) {
    if (!read_sprite_frames(ctx, *anims, t.path)) return false;
  }
  if (const Json* a = find_member(d, "default_animation"); a && a->is_string()) player.animation = a->get<std::string>();
  if (find_member(d, "autoplay")) player.playing = read_bool_key(d, "autoplay", false);
  if (find_member(d, "speed_scale")) player.speed_scale = read_float_key(d, "speed_scale", 1.0f);
  // Set after the frames file is handled, since that step may have filled the slot.
  player.default_texture = texture_slot;
  return true;
}

// Most reads pass the camera's current value as the fallback, so an absent key changes nothing.
// Limits are taken as written, with no check that left lies below right or top below bottom.
void apply_camera2d_keys(Camera2D& c, const Json& d, const KeyTarget& t) {
  if (find_member(d, "zoom")) c.zoom = read_vec2_key(d, "zoom", {1.0f, 1.0f});
  if (find_member(d, "offset")) c.offset = read_vec2_key(d, "offset", {0.0f, 0.0f});
  c.position_smoothing_enabled = read_bool_key(d, "position_smoothing_enabled", c.position_smoothing_enabled);
  const float speed = read_float_key(d, "position_smoothing_speed", c.position_smoothing_speed);
  // Zero is the lowest speed: -3 becomes 0.
  c.position_smoothing_speed = speed > 0.0f ? speed : 0.0f;
  c.limit_enabled = read_bool_key(d, "limit_enabled", c.limit_enabled);
  c.limit_left = read_float_key(d, "limit_left", c.limit_left);
  c.limit_top = read_float_key(d, "limit_top", c.limit_top);
  c.limit_right = read_float_key(d, "limit_right", c.limit_right);
  c.limit_bottom = read_float_key(d, "limit_bottom", c.limit_bottom);
  c.limit_smoothed = read_bool_key(d, "limit_smoothed", c.limit_smoothed);
  c.drag_horizontal_enabled = read_bool_key(d, "drag_horizontal_enabled", c.drag_horizontal_enabled);
  c.drag_vertical_enabled = read_bool_key(d, "drag_vertical_enabled", c.drag_vertical_enabled);
  // Shared by the four drag margins: falls back to the current value and clamps the result to
  // 0..1, so 1.4 becomes 1 and -0.1 becomes 0.
  auto margin = [&](const char* key, float current) {
    const float v = read_float_key(d, key, current);
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
  };
  c.drag_left_margin = margin("drag_left_margin", c.drag_left_margin);
  c.drag_top_margin = margin("drag_top_margin", c.drag_top_margin);
  c.drag_right_margin = margin("drag_right_margin", c.drag_right_margin);
  c.drag_bottom_margin = margin("drag_bottom_margin", c.drag_bottom_margin);
  // The camera is only queued here, and several cameras of one scene can end up in the list, in
  // the order they were read. The list holds raw pointers, so a queued camera must outlive its
  // use.
  if (read_bool_key(d, "current", false)) t.build.current_cameras_2d.push_back(&c);
}

}  // namespace game
