/*
 * Folds meshes, materials, textures and shader sources into 64-bit hash states for the key of
 * baked probes. The hashing ends in hash64_append, which mixes bytes into a state the caller owns,
 * so the order of the calls is part of the result. hash_draw_material walks one material and hands
 * its textures to hash_texture_ref, which asks ProbeFileHashes for the contents of the files named
 * in the texture's source. That memo answers a repeated name from memory until clear() is called.
 */
#include "renderer/render3d/probes/probe_key_3d.h"

#include <cstring>

#include "assets/texture.h"
#include "core/fnv1a64.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"

namespace game {
namespace {

// The x86-64 processors the engine runs on.
constexpr uint32_t kCpuFamily = 2;

// Takes the bytes of the value as they lie in memory, so T must be a plain value without padding
// or pointers; either would make the hash differ between runs.
template <typename T>
void hash_value(uint64_t& state, const T& value) {
  hash64_append(state, &value, sizeof(T));
}

}  // namespace

// A call closes with the tail step even for zero bytes, so two appends of 4 bytes give another
// state than one append of 8. Callers must keep the split of their calls fixed, not just the
// bytes.
void hash64_append(uint64_t& state, const void* bytes, size_t count) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  size_t i = 0;
  for (; count - i >= 8; i += 8) {
    uint64_t w = 0;
    // Going from byte 7 down to byte 0 builds the little-endian value on any machine and needs no
    // aligned pointer.
    for (int k = 7; k >= 0; --k) w = (w << 8) | b[i + static_cast<size_t>(k)];
    state = (w ^ state) * kFnv1a64Prime;
    state ^= state >> 29;
  }
  // At most seven bytes are left here. Starting from the count keeps leading zero bytes
  // significant: the three bytes 61 62 63 fold as 0x03616263.
  uint64_t t = static_cast<uint64_t>(count);
  for (; i < count; ++i) t = (t << 8) | b[i];
  state = (t ^ state) * kHash64Start;
  state ^= state >> 32;
}

void hash64_u64(uint64_t& state, uint64_t value) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  hash64_append(state, b, 8);
}

void hash64_f32(uint64_t& state, float value) {
  uint32_t bits = 0;
  // The bits are compared, not the number: 0.0 and -0.0 hash differently although they compare
  // equal.
  std::memcpy(&bits, &value, 4);
  const uint8_t b[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                        static_cast<uint8_t>(bits >> 24)};
  hash64_append(state, b, 4);
}

void hash64_string(uint64_t& state, const std::string& text) {
  // The length goes first so that neighbouring strings cannot trade characters: "ab" then "c"
  // differs from "a" then "bc".
  hash64_u64(state, text.size());
  hash64_append(state, text.data(), text.size());
}

uint64_t hash_mesh_geometry(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                            uint32_t index_count) {
  static_assert(sizeof(MeshVertex3D) == 36, "the mesh vertex is 36 bytes");
  uint64_t h = kHash64Start;
  // A null or empty array adds nothing, so a mesh without vertices and indices returns
  // kHash64Start itself.
  if (vertices != nullptr && vertex_count > 0) {
    hash64_append(h, vertices, static_cast<size_t>(vertex_count) * sizeof(MeshVertex3D));
  }
  if (indices != nullptr && index_count > 0) hash64_append(h, indices, static_cast<size_t>(index_count) * 4);
  return h;
}

int32_t shader_format_from_extension(const std::string& extension) {
  if (extension == ".msl") return 1;
  if (extension == ".spv") return 2;
  if (extension == ".dxil") return 3;
  if (extension == ".dxbc") return 4;
  if (extension == ".glsl300es.json") return 5;
  return 0;
}

uint32_t probe_bake_platform_stamp(int32_t shader_format) {
  // ".spv" is format 2 and gives 2 x 256 + 2 = 514; the low byte is left to the CPU family.
  return static_cast<uint32_t>(shader_format) * 256u + kCpuFamily;
}

const std::vector<std::string>& probe_bake_shader_list() {
  static const std::vector<std::string> list = {
      "mesh3d.vert",  "mesh3d.frag",         "mesh3d_pbr.frag",        "shadow3d.vert",         "shadow3d.frag",
      "sky3d.vert",   "sky3d.frag",          "ibl3d_prefilter.frag",   "probes_integrate.frag", "probes_equirect.frag"};
  return list;
}

std::string project_shader_source_path(const std::string& stem) {
  static const std::string kPrefix = "project/";
  if (stem.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return "shaders/" + stem.substr(kPrefix.size()) + ".hlsl";
}

std::vector<std::string> split_source_list(const std::string& source) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With <= the text after the last bar is still visited, and end + 1 then steps past the size and
  // ends the loop. "a.png#2|b.png" gives "a.png" and "b.png".
  while (start <= source.size()) {
    size_t end = source.find('|', start);
    if (end == std::string::npos) end = source.size();
    std::string part = source.substr(start, end - start);
    const size_t hash = part.find('#');
    if (hash != std::string::npos) part.resize(hash);
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

uint64_t ProbeFileHashes::file(const std::string& path) {
  const auto it = memo_.find(path);
  if (it != memo_.end()) return it->second;
  uint64_t value = 0;
  std::string bytes;
  if (read_file && read_file(path, bytes)) {
    // A readable but empty file still runs the tail step and gets a nonzero hash, which keeps it
    // apart from an unreadable one.
    value = kHash64Start;
    hash64_append(value, bytes.data(), bytes.size());
  }
  memo_.emplace(path, value);
  return value;
}

uint64_t ProbeFileHashes::shader(const std::string& name) {
  // A leading 0x01 keeps blob names apart from project paths.
  std::string key = "\x01shader:" + name;
  const auto it = memo_.find(key);
  if (it != memo_.end()) return it->second;
  const uint64_t value = shader_blob_hash ? shader_blob_hash(name) : 0;
  memo_.emplace(std::move(key), value);
  return value;
}

void hash_texture_ref(uint64_t& state, const Texture* texture, ProbeFileHashes& files) {
  if (texture == nullptr) {
    hash64_u64(state, 0);
    return;
  }
  const auto wide = [](int64_t v) { return static_cast<uint64_t>(v); };
  // The fields stay apart while width and height are below 2^20 and layers below 2^16.
  const uint64_t shape = (wide(static_cast<int32_t>(texture->content)) << 56) |
                         (wide(static_cast<int32_t>(texture->layers)) << 40) | (wide(texture->height) << 20) |
                         wide(texture->width);
  hash64_u64(state, shape);
  hash64_u64(state, texture->levels);
  hash64_string(state, texture->source);
  for (const std::string& part : split_source_list(texture->source)) hash64_u64(state, files.file(part));
}

// The order of the appends is the format of the hash: adding, moving or dropping one gives
// existing materials other hashes.
void hash_draw_material(uint64_t& state, const DrawParams3D& m, ProbeFileHashes& files) {
  hash_texture_ref(state, m.albedo_texture, files);
  hash64_append(state, &m.albedo_color, 16);
  const uint8_t bytes[8] = {m.nearest, m.clamp, m.shading, m.cull, m.alpha_class, m.casts_shadows,
                            m.uv_scroll_mode, m.fog_disabled};
  hash64_append(state, bytes, 8);
  hash64_f32(state, m.alpha_threshold);
  hash_value(state, m.priority);
  hash_value(state, m.blend_mode);
  hash64_append(state, m.uv_offset, 8);
  hash64_append(state, m.uv_scroll, 8);
  hash64_f32(state, m.sway.amplitude);
  hash64_f32(state, m.sway.frequency);
  hash64_u64(state, m.sway.kind);
  hash64_f32(state, m.sway.phase);
  hash_texture_ref(state, m.normal_texture, files);
  for (const float v : {m.normal_scale, m.specular, m.roughness, m.wet_response, m.metallic}) hash64_f32(state, v);
  hash_texture_ref(state, m.metallic_roughness_texture, files);
  hash64_append(state, m.emission_color, 16);
  hash64_f32(state, m.emission_energy);
  hash_texture_ref(state, m.emission_texture, files);
  hash_texture_ref(state, m.occlusion_texture, files);
  hash64_f32(state, m.occlusion_strength);
  const std::string& stem = shader_stem_by_id(m.surface_shader.id);
  hash64_string(state, stem);
  const std::string source = project_shader_source_path(stem);
  // A project shader counts by name and by its source text, so an edit to the source shows in the
  // hash; other stems add only their name.
  if (!source.empty()) hash64_u64(state, files.file(source));
  hash64_append(state, m.surface_shader.params, sizeof(m.surface_shader.params));
  if (m.terrain_layers != nullptr) {
    hash64_append(state, m.terrain_layers->params.data(), m.terrain_layers->params.size() * 4);
    hash_texture_ref(state, m.terrain_layers->albedo_height_array, files);
    hash_texture_ref(state, m.terrain_layers->normal_array, files);
    hash_texture_ref(state, m.terrain_layers->splat_texture, files);
  } else {
    hash64_u64(state, 0);
  }
  hash64_append(state, m.backlight_color, 12);
  hash_value(state, m.backlight_word);
  hash_value(state, m.thin_occluder);
  const float tail[3] = {m.bounds_margin, m.lod_bias, m.fade};
  hash64_append(state, tail, sizeof(tail));
  hash_value(state, m.render_layers);
  hash64_u64(state, m.hidden);
}

}  // namespace game
