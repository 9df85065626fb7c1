#pragma once
// The node factory: one expanded node descriptor into a subtree of nodes,
// with every problem reported, left out or refused, and the node-type
// registry it asks after its built-in types.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "loader/scene_loader_state.h"

namespace game {

class Node;
class SceneLoader;

struct NodeFactoryContext {
  SceneLoader* loader = nullptr;
};

using NodeTypeFactory =
    std::function<std::unique_ptr<Node>(const std::string& name, const nlohmann::json& descriptor, NodeFactoryContext&)>;
using NodeTypeRegistry = std::unordered_map<std::string, NodeTypeFactory, PathHash>;

// The process-wide registry (empty unless something registers a type).
NodeTypeRegistry& node_type_registry();
const NodeTypeFactory* node_type_registry_find(const std::string& type);

// Null when no node is built (the reason is printed); a refusing problem
// also sets `context.rejected`.
std::unique_ptr<Node> build_node(SceneLoader& loader, const nlohmann::json& descriptor, SceneBuildContext& context,
                                 const std::string& path);

// Every type name the factory builds itself (the registry's are not among
// them): the 2D and general types in its row order, then the 3D ones.
std::vector<std::string_view> node_factory_types();

// The name a descriptor's node gets: a non-empty "name", else its "type",
// else "Node".
std::string descriptor_node_name(const nlohmann::json& descriptor);

}  // namespace game
