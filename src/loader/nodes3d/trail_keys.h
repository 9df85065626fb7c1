#pragma once
// The scene keys of a Trail3D: its two attachments, the band's lifetime,
// colour, transparency and width over its age, blending, sampling, length
// and texture.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Node;
class Node3D;

bool is_trail_type(std::string_view type);
// A trail with the defaults for "Trail3D", else null.
std::unique_ptr<Node3D> create_trail(std::string_view type, const std::string& name);
// True when every key read well (or the node is no trail). The texture path
// is cleared first and filled only from a valid 'texture'. On false `diag`
// holds the first problem and the node keeps what was read before it.
bool read_trail_keys(const nlohmann::json& d, Node& node, std::string& texture_path, Scene3DDiag& diag);
// Code "trail.<key>.<problem>".
Scene3DDiag make_trail_diag(const std::string& key, const std::string& problem, const std::string& detail,
                            const std::string& fix);

}  // namespace game
