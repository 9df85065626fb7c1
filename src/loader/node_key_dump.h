#pragma once
// The node key tables as one JSON document, for the tools that write the
// scene schema and the node reference from them.
#include <string>

namespace game {

// {"version", "factory_types": [every type the factory builds, in its
// order], "tables": [{"type", "base", "keys": [{"key", "json_type",
// "default", "summary"}]}]}, indented.
std::string node_key_dump_json();

}  // namespace game
