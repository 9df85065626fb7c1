#pragma once
// The readers the fuzz target feeds, each taking one input's bytes. A reader
// that only takes paths gets the bytes through a file in the fuzz project, a
// temporary folder made once per process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The fuzz project's root, ending in '/'.
const std::string& project_dir();
// Writes `size` bytes to project_dir() + relative (folders created).
void write_project_file(const std::string& relative, const uint8_t* data, size_t size);

void fuzz_project(const uint8_t* data, size_t size);
void fuzz_scene(const uint8_t* data, size_t size);
void fuzz_prefab(const uint8_t* data, size_t size);
void fuzz_frames(const uint8_t* data, size_t size);
void fuzz_atlas(const uint8_t* data, size_t size);
void fuzz_particles(const uint8_t* data, size_t size);
void fuzz_tileset(const uint8_t* data, size_t size);
void fuzz_tilemap(const uint8_t* data, size_t size);
void fuzz_css(const uint8_t* data, size_t size);
void fuzz_html(const uint8_t* data, size_t size);
void fuzz_flex(const uint8_t* data, size_t size);
void fuzz_fonts(const uint8_t* data, size_t size);
void fuzz_locale(const uint8_t* data, size_t size);
void fuzz_studio(const uint8_t* data, size_t size);
void fuzz_pack(const uint8_t* data, size_t size);
void fuzz_save(const uint8_t* data, size_t size);
void fuzz_gltf(const uint8_t* data, size_t size);
void fuzz_navmesh(const uint8_t* data, size_t size);
void fuzz_lod_cache(const uint8_t* data, size_t size);
void fuzz_probe_cache(const uint8_t* data, size_t size);

// Writes a valid save slot file to `path` (the seed of the save corpus).
bool write_save_seed(const std::string& path);

}  // namespace fuzz
