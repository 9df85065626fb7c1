/*
 * Turns a JSON object of named animations into SpriteAnimation values stored on the context's
 * player. Each entry passes through the same order of checks: rate, loop mode, durations, then the
 * frame list, which comes from atlas ids looked up through the loader or from plain regions. Some
 * problems log a line and end the whole read with false; others log a line, or nothing, and cost
 * only one frame or the unused form. Entries reach the player one at a time, so those accepted
 * before a failing entry stay there.
 */
#include "loader/descriptor_values.h"
#include "loader/nodes2d/sprite_frames_reader.h"

#include "core/json_line.h"
#include "loader/loader_log.h"
#include "loader/scene_loader.h"
#include "scene/nodes2d/sprite_frames.h"

namespace game {

namespace {

// Returns false in every case, so a check can log and give up in one return statement. The path
// field carries the source here, while report_non_fatal puts the node path there.
bool report_sprite_frames_error(const SpriteFramesReadContext& ctx, const std::string& animation,
                                const std::string& source, const char* code, const std::string& fix) {
  JsonLine line;
  line.str("animation", animation).str("code", code).str("fix", fix).str("node", ctx.node_name).str("path", source);
  log_json_error(line);
  return false;
}

// For problems that leave the animation usable: it returns nothing and the caller goes on. The
// sprite field appears only when an id is passed.
void report_non_fatal(const SpriteFramesReadContext& ctx, const std::string& animation, const char* code,
                      const std::string& fix, const std::string* sprite = nullptr) {
  JsonLine line;
  line.str("animation", animation).str("code", code).str("fix", fix).str("path", ctx.node_path);
  if (sprite) line.str("sprite", *sprite);
  log_json_error(line);
}

bool four_numbers(const nlohmann::json& e) {
  if (!e.is_array() || e.size() != 4) return false;
  for (const auto& v : e) {
    if (!v.is_number()) return false;
  }
  return true;
}

}  // namespace

bool read_sprite_frames(const SpriteFramesReadContext& ctx, const nlohmann::json& animations,
                        const std::string& source) {
  // Nothing to read counts as success, so the caller does not give up the node over it.
  if (!animations.is_object() || !ctx.player) return true;
  for (const auto& item : animations.items()) {
    const std::string& name = item.key();
    const nlohmann::json& v = item.value();
    if (!v.is_object()) continue;
    SpriteAnimation anim;
    auto fps_it = v.find("fps");
    const bool has_fps = fps_it != v.end();
    // A present fps that is not a number falls back to 8 without a message, yet has_fps stays
    // true, so it still conflicts with durations below.
    anim.fps = has_fps && fps_it->is_number() ? to_float(*fps_it) : 8.0f;
    anim.loop = SpriteLoopMode::Loop;

    if (auto loop = v.find("loop"); loop != v.end()) {
      // Tested before the string names so that the old form gets a message with its exact
      // replacement: true becomes "loop", false becomes "none".
      if (loop->is_boolean()) {
        const bool b = loop->get<bool>();
        return report_sprite_frames_error(
            ctx, name, source, "sprite_frames.loop.bool_removed",
            std::string("\"loop\": ") + (b ? "true" : "false") + " is the old form: write \"loop\": " +
                (b ? "\"loop\"" : "\"none\"") + " (or \"pingpong\")");
      }
      // A value that is not a string matches none of the three names, so numbers, null and objects
      // end in the invalid branch, which prints them.
      const std::string mode = loop->is_string() ? loop->get<std::string>() : std::string();
      if (mode == "none") {
        anim.loop = SpriteLoopMode::None;
      } else if (mode == "loop") {
        anim.loop = SpriteLoopMode::Loop;
      } else if (mode == "pingpong") {
        anim.loop = SpriteLoopMode::PingPong;
      } else {
        return report_sprite_frames_error(ctx, name, source, "sprite_frames.loop.invalid",
                                          "\"loop\" is \"none\", \"loop\" or \"pingpong\", got " + compact_json(*loop));
      }
    }

    std::vector<float> durations;
    if (auto d = v.find("durations"); d != v.end()) {
      if (has_fps) {
        return report_sprite_frames_error(
            ctx, name, source, "sprite_frames.animation.fps_with_durations",
            "an animation times its frames with either \"fps\" (one rate) or \"durations\" (ms per frame), not both");
      }
      // An empty array is refused, so from here on an empty durations vector can only mean that
      // the key was absent.
      bool ok = d->is_array() && !d->empty();
      if (ok) {
        for (const auto& e : *d) {
          if (!e.is_number() || !(e.get<double>() > 0.0)) {
            ok = false;
            break;
          }
          // Milliseconds in the file, seconds in the animation: 120 is stored as 0.12.
          durations.push_back(to_float(e.get<double>() / 1000.0));
        }
      }
      if (!ok) {
        return report_sprite_frames_error(
            ctx, name, source, "sprite_frames.durations.invalid",
            "\"durations\" is a non-empty array of positive milliseconds, one per frame, got " + compact_json(*d));
      }
    }

    auto sprites = v.find("sprites");
    auto frames = v.find("frames");
    const bool sprites_form = sprites != v.end() && sprites->is_array();
    const bool frames_form = frames != v.end() && frames->is_array();
    if (sprites_form && frames_form) {
      report_non_fatal(ctx, name, "sprite_frames.animation.form_conflict",
                       "an animation uses either \"sprites\" (atlas ids) or \"frames\" (regions), not both; using "
                       "\"sprites\"");
    }
    // Counts the entries as written, before bad ones are skipped below, and prefers sprites just
    // as the branches do. With neither form the count is 0, so a durations list is then refused as
    // a mismatch.
    const size_t count = sprites_form ? sprites->size() : frames_form ? frames->size() : 0;
    if (!durations.empty() && durations.size() != count) {
      return report_sprite_frames_error(ctx, name, source, "sprite_frames.durations.length_mismatch",
                                        "\"durations\" has " + std::to_string(durations.size()) + " entries for " +
                                            std::to_string(count) + " frames: give one duration (ms) per frame");
    }

    if (sprites_form) {
      for (size_t i = 0; i < sprites->size(); ++i) {
        const nlohmann::json& e = (*sprites)[i];
        if (!e.is_string()) continue;
        const std::string id = e.get<std::string>();
        const auto& table = ctx.loader->sprite_table().sprites;
        auto found = table.find(id);
        // An unknown id costs only its own frame; the rest of the animation is still built.
        if (found == table.end()) {
          report_non_fatal(ctx, name, "sprite.reference.unknown",
                           "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)", &id);
          continue;
        }
        const SpriteAtlasEntry& s = found->second;
        const Texture* page = ctx.loader->load_texture_pinned(s.texture_path, TextureContent::Color, false);
        if (!page) {
          report_non_fatal(ctx, name, "sprite.reference.atlas_missing",
                           "the atlas page failed to load; rebuild atlases (cmake --build)", &id);
          continue;
        }
        SpriteFrame f;
        f.texture = page;
        f.region = {s.region[0], s.region[1], s.region[2], s.region[3]};
        f.rotated = s.rotated;
        f.trim_offset = {s.source[0], s.source[1]};
        f.source_size = {s.source[2], s.source[3]};
        f.atlas_pivot = {s.source_origin[0], s.source_origin[1]};
        f.has_atlas_pivot = s.has_source_origin;
        anim.frames.push_back(f);
        // Indexed by the entry, not by the frames kept, so times stay with their pictures: with
        // 100, 200, 300 ms and an unknown second id, the two frames left get 0.1 and 0.3.
        if (!durations.empty()) anim.durations.push_back(durations[i]);
      }
    } else if (frames_form) {
      for (size_t i = 0; i < frames->size(); ++i) {
        const nlohmann::json& e = (*frames)[i];
        if (!four_numbers(e)) continue;
        // Only the region is set in this form; the texture and the atlas values keep their
        // defaults.
        SpriteFrame f;
        f.region = {to_float(e[0]), to_float(e[1]),
                    to_float(e[2]), to_float(e[3])};
        anim.frames.push_back(f);
        if (!durations.empty()) anim.durations.push_back(durations[i]);
      }
    }
    // Replaces an animation of the same name and leaves the player's others alone. An entry whose
    // frames were all skipped is still stored, with no frames.
    ctx.player->animations[name] = std::move(anim);
  }
  return true;
}

}  // namespace game
