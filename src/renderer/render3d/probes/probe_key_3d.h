#pragma once
// The pieces of the probe bake-inputs key: the 64-bit word hash every part
// appends to, the mesh geometry hash, the platform stamp, the built-in
// shader list, and the memo of file-content hashes (texture files, project
// shader sources, compiled shader blobs) through which a re-exported
// texture or a recompiled shader makes a cache stale.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/mesh_vertex_3d.h"

namespace game {

struct Texture;
struct DrawParams3D;

inline constexpr uint64_t kHash64Start = 0x9E3779B97F4A7C15ull;

// Whole little-endian words first, then the tail folded with the length.
void hash64_append(uint64_t& state, const void* bytes, size_t count);
void hash64_u64(uint64_t& state, uint64_t value);
void hash64_f32(uint64_t& state, float value);  // the bit pattern
void hash64_string(uint64_t& state, const std::string& text);

// 36 bytes a vertex, then 4 an index.
uint64_t hash_mesh_geometry(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                            uint32_t index_count);

// ".msl" 1, ".spv" 2, ".dxil" 3, ".dxbc" 4, ".glsl300es.json" 5, else 0.
int32_t shader_format_from_extension(const std::string& extension);
// Shader format x 256 + the CPU family (2, x86-64).
uint32_t probe_bake_platform_stamp(int32_t shader_format);
// The compiled shaders whose code shapes what a capture sees.
const std::vector<std::string>& probe_bake_shader_list();

// "project/<rest>" -> "shaders/<rest>.hlsl"; empty for any other stem.
std::string project_shader_source_path(const std::string& stem);
// The '|'-separated files of a texture's source, each cut at its first '#',
// empty parts skipped.
std::vector<std::string> split_source_list(const std::string& source);

// File-content hashes, kept until the next scene load: a file that changes
// while its scene stays loaded keeps its first hash. A file that cannot be
// read hashes (and is remembered) as 0.
class ProbeFileHashes {
 public:
  std::function<bool(const std::string& path, std::string& out)> read_file;
  // The hash of a compiled shader blob by name (0 when it cannot be read).
  std::function<uint64_t(const std::string& name)> shader_blob_hash;

  uint64_t file(const std::string& path);
  uint64_t shader(const std::string& name);
  void clear() { memo_.clear(); }

 private:
  std::unordered_map<std::string, uint64_t> memo_;
};

// A texture by its shape, its name and the current contents of its files.
void hash_texture_ref(uint64_t& state, const Texture* texture, ProbeFileHashes& files);
// Every material member the capture's shading reads, in declaration order.
void hash_draw_material(uint64_t& state, const DrawParams3D& material, ProbeFileHashes& files);

}  // namespace game
