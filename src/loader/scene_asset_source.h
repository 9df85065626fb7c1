#pragma once
// What the scene loader needs of the asynchronous asset loader, as one small
// interface: queue or join a texture request, wait for it, find a resident
// texture, release handles, pump and keep the memory budget. The application
// installs the implementation over game::AssetLoader; tests install a fake.
// Requests of the pre-pass and of the blocking loads go through the same
// calls with the same keys and versions, so nothing is decoded twice.
#include <cstdint>
#include <memory>
#include <string>

#include "loader/texture_request.h"

namespace game {

struct Texture;
struct AssetReadSnapshot;

namespace gpu {
class Device;
}

class SceneAssetSource {
 public:
  using Handle = uint64_t;
  struct Error {
    std::string code;
    std::string message;
  };

  virtual ~SceneAssetSource() = default;

  // Queues the request, or joins the resident value or the in-flight request
  // of the same key and version (raising its priority). Never 0.
  virtual Handle request_texture(const TextureRequest& request, int priority,
                                 const std::shared_ptr<const AssetReadSnapshot>& snapshot, gpu::Device* device) = 0;
  // Blocks until the handle is finished; the texture, or null with `error`.
  virtual std::shared_ptr<Texture> wait_texture(Handle handle, Error& error) = 0;
  // The resident texture under "tex:" + key, whatever its version; null when none.
  virtual std::shared_ptr<Texture> find_resident_texture(const std::string& key) = 0;
  virtual void release(Handle handle) = 0;
  // The per-frame step: finalizes decoded assets within the upload budgets.
  virtual void pump() = 0;
  virtual void enforce_memory_budget() = 0;
};

}  // namespace game
