#pragma once
// `tavric terrain import`: cuts one greyscale heightmap PNG into the square
// regions of a terrain data directory, with terrain.json and, on request, the
// coarse far map. The files are written only where their bytes change, so
// importing the same input again leaves the directory as it was.
// tools/terrain_data.py writes the same bytes from the same arguments.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game {

struct TerrainImportOptions {
  std::string heightmap;  // the source PNG (16-bit or 8-bit grey)
  std::string out;        // the data directory
  int32_t region_size = 256;
  bool far = false;
  std::string far_splat;  // an RGBA PNG, resampled to the far map; turns the far map on
  int32_t far_step = 0;   // samples per far texel; 0 picks one
  double height_scale = 1.0;  // metres at the source's white
  bool check = false;     // compare only: status 1 when a file would change
};

// One output file: its name in the data directory and its bytes.
struct TerrainImportFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The files of the import (terrain.json last); false with `error` when the
// source cannot be read or the options do not fit it.
bool build_terrain_import(const TerrainImportOptions& options, std::vector<TerrainImportFile>& files,
                          std::string& error);

// What writing an import did.
struct TerrainWriteSummary {
  int written = 0;
  int unchanged = 0;
  std::string changed;  // the changed files' names, ", "-separated
};

// Puts `files` into the data directory `out` so that a reader, or a kill at
// any moment, sees the old import whole or the new one whole: the new folder
// is made beside it (files that stay, and any other files of the folder, are
// linked in, not copied), then exchanged with the old one in one rename, and
// the old one removed. Nothing is written when no file changes, or with
// `check`. `after_step` (tests) runs after each step that changes the disk.
bool write_terrain_import(const std::string& out, const std::vector<TerrainImportFile>& files, bool check,
                          TerrainWriteSummary& summary, std::string& error,
                          const std::function<void(const std::string& step)>& after_step = {});

// A PNG of `width` x `height` pixels, 8 or 16 bits per channel, colour type
// 0 (grey), 4 (grey + alpha) or 6 (RGBA); `samples` row by row, channels
// interleaved. Stored (uncompressed) deflate blocks: the same input always
// gives the same bytes.
std::vector<uint8_t> encode_png(int32_t width, int32_t height, int bit_depth, int color_type,
                                const std::vector<uint16_t>& samples);

// The command line after "terrain": "import" and its options. The exit status.
int run_terrain_command(int argc, char** argv, int first);

}  // namespace game
