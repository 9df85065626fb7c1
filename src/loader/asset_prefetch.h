#pragma once
// The asset pre-pass: every asset a descriptor tree names is queued with the
// asset source before any node exists, with the same request (key and
// version) the blocking load will make later.
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game {

class SceneLoader;

// Requests every key collect_asset_keys_3d lists for `descriptor`, in list
// order, appending one handle per request.
void prefetch_assets(SceneLoader& loader, const nlohmann::json& descriptor, int priority,
                     std::vector<uint64_t>& handles);

}  // namespace game
