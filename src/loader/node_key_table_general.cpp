#include "loader/node_key_table.h"

namespace game {

namespace {

// What every node takes, whatever its type: the factory and the prefab
// expansion read these before (or instead of) the type's own keys.
constexpr NodeKeyInfo kNodeKeys[] = {
    {"type", "string", "", "the node type; a node with \"$instance\" takes its prefab root's"},
    {"name", "string", "", "its path segment among its siblings; absent or empty: its type"},
    {"children", "array|object", "[]",
     "its child nodes in order, or an object of them by name; under \"$instance\" an object patches the prefab's "
     "children (\"+n\" adds, \"-n\" removes)"},
    {"script", "string", "", "a project-relative .luau file whose returned table is the node's script class"},
    {"props", "object", "{}", "values of the script class's props, by prop name"},
    {"refs", "object", "{}", "script refs: ref name -> a child node name or a relative node path"},
    {"$instance", "string", "",
     "a prefab: a project-relative scene file whose root is built here, the other keys overriding its root's"},
};

constexpr NodeTypeKeys kGeneral[] = {
    {"Node", "", kNodeKeys},
};

}  // namespace

std::span<const NodeTypeKeys> node_key_tables_general() { return kGeneral; }

}  // namespace game
