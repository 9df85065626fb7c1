/*
 * Fills a Particles2D node from its scene descriptor and, in a separate pass over a node tree,
 * validates the links between emitters and their death sub-emitters. apply_particles2d_keys calls
 * load_particles_resource, which takes the parsed JSON from a cache in the loader state or reads
 * it from disk, converts it into the node's resource and picks a texture. Problems are printed as
 * JSON lines and no function here returns a status, so a node with a bad resource stays in the
 * tree. check_sub_emitters looks names up among siblings, so it needs the tree linked and the keys
 * of all its nodes applied first.
 */
#include "loader/nodes2d/node_keys_particles_2d.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "core/json_line.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/nodes2d/node_keys_2d.h"
#include "loader/prefab_expansion.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "particles/particles_2d.h"
#include "particles/particles_resource.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kSchemaFix = "correct the particles resource to satisfy schemas/particles.json";

void report_sprite_line(const char* code, const char* fix, const std::string& path, const std::string& sprite) {
  JsonLine line;
  line.str("code", code).str("fix", fix).str("path", path).str("sprite", sprite);
  log_json_error(line);
}

// The warning flag only selects the log level. The sub-emitter walk passes true where the setup
// may still work, and reaches the error level through report_sub_emitter_error.
void report_sub_emitter(const char* code, const std::string& detail, const char* fix, const std::string& node,
                        const std::string& path, bool warning) {
  JsonLine line;
  line.str("code", code).str("detail", detail).str("fix", fix).str("node", node).str("path", path);
  if (warning) {
    log_json_warning(line);
  } else {
    log_json_error(line);
  }
}

// One error line of the sub-emitter walk, for the node being checked.
void report_sub_emitter_error(const char* code, const std::string& detail, const char* fix, const Node& node,
                              const std::string& path) {
  report_sub_emitter(code, detail, fix, node.name(), path, false);
}

// An entry counts as trimmed when its source offset is non-zero or its source size differs from
// the packed region. With source {0, 0, 64, 64} and a region 60 wide the result is true; with
// source {0, 0, 0, 0} the size is unknown and the result is false.
bool is_trimmed(const SpriteAtlasEntry& s) {
  if (s.source[0] != 0.0f || s.source[1] != 0.0f) return true;
  if (s.source[2] > 0.0f && s.source[2] != s.region[2]) return true;
  // Only a positive source width says the source size is known at all.
  return s.source[2] > 0.0f && s.source[3] != s.region[3];
}

// The comparison with 0 is exact, so a burst at 0.01 does not count, and an empty burst list gives
// false.
bool has_zero_burst(const ParticlesResource& r) {
  for (const ParticleBurst& b : r.bursts) {
    if (b.time == 0.0f) return true;
  }
  return false;
}

}  // namespace

// Serves both particle node types, with is_3d choosing the expected dimension and the node name in
// messages. What remains after a failure depends on the step: a missing or refused file leaves the
// resource as the caller passed it, a schema or dimension error resets it to defaults, and a
// sprite error keeps the parsed resource but leaves the binding without a texture.
void SceneLoader::load_particles_resource(const std::string& particles_path, const std::string& file_path,
                                          const std::string& node_path, bool is_3d, ParticlesResource& resource,
                                          ParticleTextureBinding& binding) {
  const char* node_type = is_3d ? "Particles3D" : "Particles2D";
  if (particles_path.empty()) {
    JsonLine line;
    line.str("code", "particles.file.missing")
        .str("fix", std::string("add a 'particles' path (e.g. particles/<name>.particles.json) to the ") + node_type +
                        " node")
        .str("node", node_path)
        .str("path", file_path);
    log_json_error(line);
    return;
  }
  // A path out of the project is refused like every other path of scene data.
  if (!report_unsafe_asset_path(particles_path)) return;

  SceneLoaderState& st = state();
  const std::string resolved = resolve_project_path(particles_path);
  const Json* document = nullptr;
  // The cache is keyed by the resolved path, not the one written in the scene. It holds raw JSON
  // rather than a ParticlesResource, so a second node using the same file skips the read but still
  // runs the parser and prints its own findings.
  if (auto cached = st.particles_documents.find(resolved); cached != st.particles_documents.end()) {
    document = &cached->second;
  } else {
    Json parsed;
    // A file that fails to open is neither cached nor watched, so the next node that names it
    // tries the disk again and prints its own line with its own node path.
    if (!open_json_plain(resolved, parsed, "particles")) {
      JsonLine line;
      line.str("code", "particles.file.missing")
          .str("fix", "create the particles resource at this path")
          .str("node", node_path)
          .str("path", particles_path);
      log_json_error(line);
      return;
    }
    // The document is stored before the schema check below, so a file that is readable JSON but
    // breaks the schema is cached and watched too.
    document = &(st.particles_documents[resolved] = std::move(parsed));
    watch_path(resolved);
  }

  ParticleDiags findings;
  if (!parse_particles_document(*document, resource, findings)) {
    for (const ParticleDiag& f : findings) {
      JsonLine line;
      line.str("code", f.code).str("detail", f.message).str("fix", kSchemaFix).str("node", node_path).str("path",
                                                                                                         particles_path);
      log_json_error(line);
    }
    // Whatever the parser stored before it failed is dropped, so the node never runs on a
    // half-read resource.
    resource = ParticlesResource{};
    return;
  }

  // The dimension is known only once the document is parsed, so this check has to follow it. 2D
  // and 3D resources use different units and a different Y direction, hence a mismatch discards
  // the resource instead of converting it.
  const bool resource_3d = resource.dimension == ParticleDimension::D3;
  if (resource_3d != is_3d) {
    JsonLine line;
    line.str("code", "particles.dimension.mismatch")
        .str("detail", std::string("the resource is \"dimension\": \"") + (resource_3d ? "3d" : "2d") +
                           "\" but the node is a " + node_type)
        .str("fix", resource_3d ? "point a Particles3D node at it (a 3D resource is metres / Y up), or drop "
                                  "\"dimension\": \"3d\""
                                : "add \"dimension\": \"3d\" to the resource and write it in metres / Y up "
                                  "(docs/hd2d-look.md\xe3\x80\x8c" "3D \xe3\x83\x91\xe3\x83\xbc\xe3\x83\x86\xe3\x82\xa3"
                                  "\xe3\x82\xaf\xe3\x83\xab\xe3\x80\x8d), or use a Particles2D node")
        .str("node", node_path)
        .str("path", particles_path);
    log_json_error(line);
    resource = ParticlesResource{};
    return;
  }

  // A sprite id takes precedence over a texture path. Each way out of this block returns, so a
  // resource that names both never falls back to the texture when the sprite fails.
  if (!resource.sprite.empty()) {
    auto it = sprite_table_.sprites.find(resource.sprite);
    if (it == sprite_table_.sprites.end()) {
      report_sprite_line("sprite.reference.unknown",
                         "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)",
                         particles_path, resource.sprite);
      return;
    }
    const SpriteAtlasEntry& s = it->second;
    // Rotation and trimming are refused only together with a sheet. A plain sprite may have both,
    // because the binding below carries the rotation flag, the trim offset and the source size on
    // to the node.
    if (resource.has_sheet && (s.rotated || is_trimmed(s))) {
      report_sprite_line("particles.sheet.sprite_incompatible",
                         "texture_sheet_animation needs an untrimmed, unrotated region; disable trim/rotation for "
                         "this sprite in the atlas pack, or reference the sheet PNG via renderer.texture",
                         particles_path, resource.sprite);
      return;
    }
    const Texture* page = load_texture_pinned(s.texture_path, TextureContent::Color, false);
    if (!page) {
      report_sprite_line("sprite.reference.atlas_missing", "the atlas page failed to load; rebuild atlases (cmake --build)",
                         particles_path, resource.sprite);
      return;
    }
    binding.texture = page;
    // The region is copied in its stored order, while source is split in two: elements 0 and 1 are
    // the trim offset, 2 and 3 the untrimmed size. A source size of 0, meaning unknown, is passed
    // on unchanged.
    binding.region = {s.region[0], s.region[1], s.region[2], s.region[3]};
    binding.rotated = s.rotated;
    binding.source_offset = {s.source[0], s.source[1]};
    binding.source_size = {s.source[2], s.source[3]};
    return;
  }
  // The texture loader refuses an unsafe path and reports its own failures.
  if (!resource.texture.empty()) binding.texture = load_texture_pinned(resource.texture, TextureContent::Color, false);
}

// Visits the node and then its whole subtree. Besides reporting, it has one lasting effect: a
// valid target gets is_sub_emitter set.
void SceneLoader::check_sub_emitters(Node& node, const std::string& file_path) {
  if (auto* particles = dynamic_cast<Particles2D*>(&node); particles && !particles->sub_emitter_death.empty()) {
    const std::string& ref = particles->sub_emitter_death;
    Node* parent = node.parent();
    if (!parent) {
      // Without a parent there are no siblings to search, so the name stays unchecked and the
      // result is a warning, not an error.
      report_sub_emitter("particles.sub_emitter.dynamic_root",
                         "sub_emitters on a prefab ROOT cannot be validated at build time",
                         "wrap the pair in a parent node inside the prefab so both live in one subtree", node.name(),
                         file_path, true);
    } else if (ref == node.name()) {
      // The test compares names, not nodes, and comes before the sibling search. An emitter
      // "Smoke" that refers to "Smoke" is therefore reported here even if another sibling has that
      // name too.
      report_sub_emitter_error("particles.sub_emitter.self",
                               "a sub emitter cannot reference itself (its own pool is being iterated when the death "
                               "fires)",
                               "point sub_emitters.death at a SIBLING Particles2D node", node, file_path);
    } else {
      int count = 0;
      bool any_not_particles = false;
      Particles2D* target = nullptr;
      // The loop does not stop at the first match, because duplicates must be counted. With two
      // siblings named "Smoke" the count is 2 and the reference is reported as ambiguous, whatever
      // the types of the two nodes are.
      for (const std::unique_ptr<Node>& child : parent->children()) {
        if (child->name() != ref) continue;
        ++count;
        if (auto* p = dynamic_cast<Particles2D*>(child.get())) {
          target = p;
        } else {
          any_not_particles = true;
        }
      }
      if (count == 0) {
        report_sub_emitter_error("particles.sub_emitter.unknown_sibling", "no sibling named '" + ref + "'",
                                 "sub_emitters.death references a SIBLING node (same parent) by name; add the "
                                 "Particles2D next to this node or fix the name",
                                 node, file_path);
      } else if (count > 1) {
        report_sub_emitter_error("particles.sub_emitter.ambiguous", "several siblings are named '" + ref + "'",
                                 "rename the siblings so the reference is unique", node, file_path);
      } else if (any_not_particles || !target) {
        report_sub_emitter_error("particles.sub_emitter.not_particles", "sibling '" + ref + "' is not a Particles2D",
                                 "point sub_emitters.death at a Particles2D node", node, file_path);
      } else {
        // The mark is set before the burst check, so a target without a burst at time 0 is still a
        // sub emitter and only earns a warning.
        target->is_sub_emitter = true;
        if (!has_zero_burst(target->resource)) {
          report_sub_emitter("particles.sub_emitter.no_zero_burst",
                             "referenced sub emitter has no emission burst at time 0",
                             "add {\"time\": 0, \"count\": N} to the sub emitter's emission.bursts \xe2\x80\x94 a "
                             "death trigger fires only t=0 bursts",
                             target->name(), file_path, true);
        }
      }
    }
  }
  // The recursion stands outside the test above so that emitters below plain nodes, and below
  // emitters without a death name, are reached as well.
  for (const std::unique_ptr<Node>& child : node.children()) check_sub_emitters(*child, file_path);
}

// The loader fills a local binding that is then copied field by field. After a failed load the
// node gets a null texture and default region values, and the remaining keys are still applied.
void apply_particles2d_keys(Particles2D& node, const Json& d, const KeyTarget& t) {
  ParticleTextureBinding binding;
  t.loader.load_particles_resource(string_member(d, "particles"), t.build.file_path, t.path, false, node.resource,
                                   binding);
  node.texture = binding.texture;
  node.region = binding.region;
  node.rotated = binding.rotated;
  node.trim_offset = binding.source_offset;
  node.source_size = binding.source_size;

  const ParticlesResource& r = node.resource;
  if (r.has_material) {
    std::vector<std::pair<std::string, bool>> channels;
    // At most four channels reach the material. If the resource lists six, the first four are
    // passed in their listed order and the rest are ignored.
    for (const MaterialChannel& c : r.material_channels) {
      if (channels.size() == 4) break;
      channels.emplace_back(c.path, c.data);
    }
    const std::array<float, 4> params{r.material_params[0], r.material_params[1], r.material_params[2],
                                      r.material_params[3]};
    node.material = t.loader.build_screen_material(r.material_shader, params, channels);
  }

  node.emitting = read_bool_key(d, "emitting", true);
  node.above_ui = read_bool_key(d, "above_ui", false);

  if (const Json* subs = find_member(d, "sub_emitters")) {
    // The empty check matters: an empty object would pass through the loop untouched, and the
    // lookup of "death" below must not run on a const object that lacks the key.
    bool valid = subs->is_object() && !subs->empty();
    if (valid) {
      for (const auto& item : subs->items()) {
        // One bad entry rejects the whole object, so {"death": "Smoke", "birth": "Spark"} stores
        // nothing, although its death name is usable.
        if (item.key() != "death" || !item.value().is_string() || item.value().get<std::string>().empty()) {
          valid = false;
          break;
        }
      }
    }
    if (valid) {
      // Only the name is stored, since the siblings may not exist yet; check_sub_emitters resolves
      // it later.
      node.sub_emitter_death = (*subs)["death"].get<std::string>();
    } else {
      // An empty name makes check_sub_emitters pass over this node, so the mistake is not reported
      // a second time.
      node.sub_emitter_death.clear();
      JsonLine line;
      line.str("code", "particles.sub_emitter.invalid")
          .str("fix", "sub_emitters must be {\"death\": \"<sibling Particles2D name>\"} \xe2\x80\x94 death is the "
                      "only supported trigger")
          .str("node", t.name)
          .str("path", t.path);
      log_json_error(line);
    }
  }
}

}  // namespace game
