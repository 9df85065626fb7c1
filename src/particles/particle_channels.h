#pragma once
// One texture channel of a custom material: shared by the particles renderer
// module and the scene loader's material blocks, so both accept one grammar.
#include <string>

#include <nlohmann/json.hpp>

namespace game {

struct MaterialChannel {
  std::string path;   // texture path, project-relative; empty keeps a skipped slot
  bool data = false;  // the texture holds data (sampled as-is), not colour
};

// One element of "channels": a path string, {"texture": p, "encoding": "data"},
// or null (an empty slot). False with the message for anything else.
bool read_particle_channels(const nlohmann::json& element, std::string& path, bool& data, std::string& message);
bool read_particle_channels(const nlohmann::json& element, MaterialChannel& out, std::string& message);

}  // namespace game
