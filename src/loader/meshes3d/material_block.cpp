/*
 * Reads a project-shader block and passes it to the loader to build; a missing shader name gives
 * null, while bad parameters stay zero and a bad channel becomes an empty one.
 */
#include "loader/descriptor_values.h"
#include "loader/meshes3d/material_block.h"

#include "loader/scene_loader.h"
#include "platform/log.h"

namespace game {

void read_material_params(const nlohmann::json& block, std::array<float, 4>& params) {
  if (!block.is_object()) return;
  auto it = block.find("params");
  if (it == block.end() || !it->is_array() || it->size() != 4) return;
  // Four numbers or nothing: a half-read array would mix new and old values.
  for (const auto& e : *it) {
    if (!e.is_number()) return;
  }
  for (size_t k = 0; k < 4; ++k) params[k] = to_float((*it)[k]);
}

ShaderMaterial* parse_material_block(SceneLoader& loader, const nlohmann::json& block) {
  auto shader = block.is_object() ? block.find("shader") : block.end();
  // The tests run left to right, so `shader` is dereferenced only when the block is an object and
  // the key was found.
  if (!block.is_object() || shader == block.end() || !shader->is_string()) {
    platform::log_error("SceneLoader: material missing 'shader' string");
    return nullptr;
  }
  std::array<float, 4> params{0.0f, 0.0f, 0.0f, 0.0f};
  read_material_params(block, params);
  std::vector<std::pair<std::string, bool>> channels;
  auto ch = block.find("channels");
  if (ch != block.end() && ch->is_array()) {
    for (size_t i = 0; i < ch->size(); ++i) {
      std::string path, message;
      bool data = false;
      if (!read_particle_channels((*ch)[i], path, data, message)) {
        platform::log_error("SceneLoader: material.channels[%zu]: %s", i, message.c_str());
        // A bad channel keeps its place as an empty entry, so later ones do not shift: in [bad,
        // "b.png"], b.png is still channel 1.
        path.clear();
        data = false;
      }
      channels.emplace_back(std::move(path), data);
    }
  }
  return loader.build_screen_material(shader->get<std::string>(), params, channels);
}

}  // namespace game
