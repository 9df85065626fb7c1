#pragma once
// What the loader benchmarks share: files written into a throw-away project
// and textures served without decoding or GPU upload, so the figures are
// the loader's own work.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_read.h"
#include "assets/decode_jobs.h"
#include "assets/texture.h"
#include "loader/scene_loader.h"

namespace bench_loader {

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Reads the file's bytes on the worker, then hands out a 64 x 64 stand-in.
inline void install_plain_textures(game::SceneLoader& loader) {
  loader.texture_spec_factory = [](const game::TextureRequest& r, std::shared_ptr<const game::AssetReadSnapshot> snap,
                                   game::gpu::Device*) {
    game::AssetSpec spec;
    spec.key = "tex:" + r.key;
    spec.kind = "texture";
    spec.source = r.path;
    spec.version = r.version;
    spec.decode = [r, snap](game::AssetError& error) -> std::shared_ptr<void> {
      auto bytes = std::make_shared<std::vector<uint8_t>>();
      if (!snap || !snap->read_bytes(r.resolved_path, *bytes)) {
        error = {"texture.file.missing", r.path};
        return nullptr;
      }
      return bytes;
    };
    spec.finalize = [](std::shared_ptr<void>, game::AssetError&) -> std::shared_ptr<void> {
      auto t = std::make_shared<game::Texture>();
      t->texture = {1, 1};
      t->width = 64;
      t->height = 64;
      return t;
    };
    return spec;
  };
}

}  // namespace bench_loader
