#pragma once
// UI components: custom elements (a tag with a "-", such as <health-bar>)
// whose markup lives in the project's components directory. Expansion is a
// text-to-text step before a document is parsed: every component element is
// replaced by its markup with props substituted and slots filled, and the
// component's root element is marked ("__component", "__component_root",
// "__prop_" + name) so handlers, data-refs and component scripts find it.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class UINode;
class UIRoot;

// Expansion nested this deep fails: the document's own components sit at
// depth 0, those in their markup at 1, and so on.
inline constexpr int kMaxComponentDepth = 16;

// Lowercased, only a-z, 0-9 and "-", with at least one "-".
bool is_custom_element_name(std::string_view lowered);

// The directory a document's components come from: the part of the path
// before its last "/ui/" + "/ui/components", else the document's folder +
// "/components", else "ui/components".
std::string components_dir_for(const std::string& document_path);

// A self-closing custom element tag (and, with `slots`, a self-closing
// <slot/>) becomes an explicit open and close tag; everything else is kept
// byte for byte.
std::string expand_self_closing_tags(const std::string& text, bool slots);
// Whether any opening tag has a custom element name (the quick test that
// lets a document without components skip the rewrite).
bool has_custom_element_tag(const std::string& text);

// "{{ key }}" placeholders replaced by the escaped prop value (nothing for
// an unknown key); a "{{" without "}}" keeps the rest as written.
std::string substitute_props(const std::string& text, const std::map<std::string, std::string>& props);

struct ComponentManifest {
  bool declared = false;  // had a "props" or an "events" object
  std::set<std::string> names;
  std::map<std::string, std::string> defaults;
};

// What the one component a script spawns needs of its parse: the single
// component root, detached from the document (which is destroyed in every
// case), or null with the reason in `error`.
std::unique_ptr<UINode> take_component_root(std::unique_ptr<UIRoot> document, const std::string& name,
                                            std::string& error);

}  // namespace game
