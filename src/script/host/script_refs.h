#pragma once
// Binding a script's declared refs (M.refs) to scene nodes when the node
// becomes ready: from the scene's "refs" paths and the UI's data-ref
// attributes, type-checked, stored as handles in the instance table's `refs`.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace game {

class Node;
class ScriptClass;
class ScriptVM;

void resolve_script_refs(ScriptVM* vm, Node* node, const ScriptClass* script, int32_t instance_ref,
                         const std::vector<std::pair<std::string, std::string>>& scene_bindings);

// A path relative to `node` ("/"-separated, "." and ".."), or from the root
// when it starts with "/".
Node* resolve_node_path(Node* node, const std::string& path);

// The UI module's data-ref collector (first element per name wins; nested
// component roots are not entered). Until it is installed there are none.
using UiDataRefCollector = std::vector<std::pair<std::string, Node*>> (*)(Node* node);
void set_ui_data_ref_collector(UiDataRefCollector fn);

// Engine node and UI class names with their bases; a name is an engine type
// when it is listed.
const std::vector<std::pair<std::string, std::string>>& engine_class_bases();
bool is_engine_class_name(const std::string& name);
// The node's most specific class name ("Node" when none is known).
std::string node_type_name(Node* node);
// True for the class and its subclasses.
bool node_is_of_type(Node* node, const std::string& class_name);
// Higher layers (UI) name their node classes through this seam.
using NodeTypeNamer = const char* (*)(Node* node);
void set_node_type_namer(NodeTypeNamer fn);
// ... and test a node against a declared ref type (node_is_of_type without one).
using NodeTypeTester = bool (*)(Node* node, const std::string& class_name);
void set_node_type_tester(NodeTypeTester fn);

}  // namespace game
