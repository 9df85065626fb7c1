/*
 * Builds UI roots from scene descriptors and run-time spawn options, and gives their nodes
 * textures and component scripts. A descriptor with an "html" key leaves a source entry in the
 * build context, which `record_top_level_ui_root` later matches by pointer and turns into a record
 * with file stamps. A run-time spawn writes its record directly, and only for a document file
 * placed under the tree's root. The records live in the loader state next to the stamps that
 * WorldUI documents leave there.
 */
#include "loader/ui_roots.h"

#include <algorithm>

#include "assets/asset_paths.h"
#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/texture.h"
#include "assets/typed_requests.h"
#include "loader/descriptor_values.h"
#include "loader/loader_paths.h"
#include "loader/nodes2d/node_keys_2d.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "platform/log.h"
#include "renderer/renderer.h"
#include "scene/scene_tree.h"
#include "scene/script_instance.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"
#include "ui/world_ui.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The document of an "html" key: null (after the path line) for a path
// that leaves the project, which is never read.
std::unique_ptr<UIRoot> load_scene_document(const std::string& written, std::string& resolved) {
  // Cleared first so a refused path leaves it empty instead of holding the caller's earlier value.
  // Null stands for both a refused path and a failed load; callers that must tell them apart test
  // the path themselves.
  resolved.clear();
  if (!report_unsafe_asset_path(written)) return nullptr;
  resolved = resolve_project_path(written);
  return HtmlLoader::load_file(resolved);
}

// The result runs parallel to `paths`: stamp i belongs to path i, so the two lists must be stored
// and replaced together.
std::vector<uint64_t> stamps_of(const std::vector<std::string>& paths) {
  std::vector<uint64_t> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) out.push_back(asset_stamp(p));
  return out;
}

void drop_gone_records(SceneLoaderState& st) {
  SceneTree* tree = st.scene_tree;
  // Without a tree no node can be looked up, so all records count as gone, as does a record whose
  // id is 0.
  auto gone = [tree](const UIRootRecord& r) { return !tree || r.node_id == 0 || !tree->find_node(r.node_id); };
  st.ui_root_records.erase(std::remove_if(st.ui_root_records.begin(), st.ui_root_records.end(), gone),
                           st.ui_root_records.end());
}

}  // namespace

// Only A-Z are folded, without the locale: 'M' is 77, and 77 - 65 + 97 = 109 is 'm', so "Modal"
// matches. Nothing is trimmed, so " hud" gives nullopt.
std::optional<UILayerKind> parse_ui_root_kind(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s == "hud") return UILayerKind::Hud;
  if (s == "screen") return UILayerKind::Screen;
  if (s == "modal") return UILayerKind::Modal;
  if (s == "toast") return UILayerKind::Toast;
  return std::nullopt;
}

// A key that is absent or of the wrong type leaves both the root's field and its flag as they
// were, so a setting the document brought along survives. Callers must start the flags at 0.
void read_ui_root_keys(UIRoot& root, const Json& d, const std::string& node_path, uint8_t* kind_given,
                       uint8_t* z_index_given, uint8_t* pass_through_given) {
  if (const Json* k = find_member(d, "kind"); k && k->is_string()) {
    const std::string text = k->get<std::string>();
    if (std::optional<UILayerKind> kind = parse_ui_root_kind(text)) {
      root.kind = static_cast<uint8_t>(*kind);
      if (kind_given) *kind_given = 1;
    } else {
      platform::log_warning("SceneLoader: UIRoot kind must be hud/screen/modal/toast (got '%s') at '%s'",
                            text.c_str(), node_path.c_str());
    }
  }
  // A fraction such as 1.5 is neither kind of integer and is skipped without a warning, unlike an
  // unknown `kind`.
  if (const Json* z = find_member(d, "z_index"); z && (z->is_number_integer() || z->is_number_unsigned())) {
    root.z_index = static_cast<int32_t>(z->is_number_unsigned() ? static_cast<int64_t>(z->get<uint64_t>())
                                                                 : z->get<int64_t>());
    if (z_index_given) *z_index_given = 1;
  }
  if (const Json* p = find_member(d, "pass_through_scene_input"); p && p->is_boolean()) {
    root.pass_through_scene_input = p->get<bool>();
    if (pass_through_given) *pass_through_given = 1;
  }
}

// Returns a root even when the document is refused or fails to load, so the rest of the scene
// still has its node. The descriptor's keys are read after the document is loaded, which is what
// lets them override the document's own settings.
std::unique_ptr<Node> build_ui_root_node(SceneLoader& loader, const Json& d, SceneBuildContext& context,
                                         const std::string& node_path, const std::string& name) {
  std::unique_ptr<UIRoot> root;
  if (const Json* html = find_member(d, "html"); html && html->is_string()) {
    const std::string written = html->get<std::string>();
    std::string resolved;
    // Tested separately because the load returns null for a refused path as well, and that one has
    // already been reported; `safe` keeps it from being logged a second time.
    const bool safe = is_project_relative_path(written);
    root = load_scene_document(written, resolved);
    if (root) {
      loader.bind_ui_textures(*root);
      loader.attach_component_scripts(*root);
    } else if (safe) {
      platform::log_error("SceneLoader: failed to load UI '%s' for node '%s'", written.c_str(), node_path.c_str());
    }
    if (!root) root = std::make_unique<UIRoot>();
    // A refused path has nothing to watch: it gets no source entry.
    if (safe) {
      // Made for a failed load too: the empty root then carries the document path with no source
      // paths, so its record still names the file. `root` is a plain pointer used for identity;
      // the node itself is owned by the returned `unique_ptr`.
      UIRootSource source;
      source.root = root.get();
      source.document_path = resolved;
      source.source_paths = root->source_files;
      context.ui_roots.push_back(std::move(source));
    }
  } else {
    root = std::make_unique<UIRoot>();
  }
  uint8_t kind_given = 0, z_given = 0, pass_given = 0;
  read_ui_root_keys(*root, d, node_path, &kind_given, &z_given, &pass_given);
  root->set_name(name);
  // The last entry belongs to this root only if it was pushed above. Without the pointer test, a
  // UIRoot with no "html" would overwrite the settings of the root built before it. The values
  // stored are the final ones, and the flags tell whether the descriptor supplied them.
  if (!context.ui_roots.empty() && context.ui_roots.back().root == root.get()) {
    UIRootSource& s = context.ui_roots.back();
    s.kind_given = kind_given;
    s.kind = root->kind;
    s.z_index_given = z_given;
    s.z_index = root->z_index;
    s.pass_through_given = pass_given;
    s.pass_through_scene_input = root->pass_through_scene_input ? 1 : 0;
  }
  loader.attach_ui_loader_context(*root);
  if (find_member(d, "canvas_layer")) {
    bool out_of_range = false;
    // A key that is present but yields no value sets layer 0; without the key the root keeps the
    // layer it has.
    root->canvas_layer = read_int32_key(d, "canvas_layer", out_of_range).value_or(0);
  }
  return root;
}

// Returns true on all paths: a document that is refused or fails to load leaves a WorldUI with its
// size, pivot and offset applied and no new subtree.
bool apply_world_ui_keys(WorldUI& node, const Json& d, const KeyTarget& t) {
  if (find_member(d, "size")) node.set_size(read_vec2_key(d, "size", {0, 0}));
  if (find_member(d, "pivot")) node.set_pivot(read_vec2_key(d, "pivot", {0.5f, 1.0f}));
  if (find_member(d, "offset")) node.set_offset(read_vec2_key(d, "offset", {0, 0}));
  const Json* html = find_member(d, "html");
  if (!html || !html->is_string()) return true;
  const std::string written = html->get<std::string>();
  std::string resolved;
  const bool safe = is_project_relative_path(written);
  std::unique_ptr<UIRoot> root = load_scene_document(written, resolved);
  if (!root) {
    if (safe) {
      platform::log_error("SceneLoader: failed to load WorldUI '%s' for node '%s'", written.c_str(), t.path.c_str());
    }
    return true;
  }
  t.loader.bind_ui_textures(*root);
  // Copied while `root` is still owned here, since `build_subtree` takes the root away below.
  // Textures are bound before that for the same reason.
  std::vector<std::string> sources = root->source_files;
  auto& stamps = t.loader.state().file_stamps;
  stamps[resolved] = asset_stamp(resolved);
  for (const std::string& s : sources) stamps[s] = asset_stamp(s);
  node.set_html_path(resolved);
  node.set_source_paths(std::move(sources));
  node.build_subtree(std::move(root));
  return true;
}

// A root built without an "html" key, or with a refused path, has no source entry; it gets no
// record and is not renamed here. Stamps are taken at this point, not when the document was
// loaded.
void record_top_level_ui_root(SceneLoader& loader, SceneBuildContext& context, Node& node, const std::string& name) {
  auto* root = dynamic_cast<UIRoot*>(&node);
  if (!root) return;
  for (const UIRootSource& s : context.ui_roots) {
    if (s.root != root) continue;
    root->set_name(name);
    UIRootRecord r;
    r.name = name;
    r.node_id = root->node_id();
    r.document_path = s.document_path;
    r.source_paths = s.source_paths;
    r.document_stamp = asset_stamp(s.document_path);
    r.source_stamps = stamps_of(s.source_paths);
    r.kind_given = s.kind_given;
    r.kind = s.kind;
    r.z_index_given = s.z_index_given;
    r.z_index = s.z_index;
    r.pass_through_given = s.pass_through_given;
    r.pass_through_scene_input = s.pass_through_scene_input;
    loader.state().ui_root_records.push_back(std::move(r));
    return;
  }
}

// ---- SceneLoader ---------------------------------------------------------------

void SceneLoader::attach_ui_loader_context(UIRoot& root) {
  root.attach_loader_context(ui_script_host_, renderer_, ui_window_);
}

// Inline markup is tried first, then the file, then an empty root. Unlike a scene descriptor, a
// document that cannot be loaded ends the spawn with null instead of an empty root.
UIRoot* SceneLoader::spawn_ui_root(SceneTree& tree, const UiRootSpawnOptions& options) {
  Node* parent = options.parent ? options.parent : tree.root();
  if (!parent || !parent->tree()) {
    platform::log_error("SceneLoader::spawn_ui_root: parent is not inside the SceneTree");
    return nullptr;
  }
  std::unique_ptr<UIRoot> root;
  std::string resolved;
  if (!options.inline_html.empty()) {
    const std::string path =
        options.inline_source_path.empty() ? std::string("ui/__inline_ui_root.html") : options.inline_source_path;
    root = HtmlLoader::load(options.inline_html, path);
    if (!root) {
      platform::log_error("SceneLoader::spawn_ui_root: failed to parse inline UI '%s'", path.c_str());
      return nullptr;
    }
  } else if (!options.html_path.empty()) {
    root = load_scene_document(options.html_path, resolved);
    if (!root) {
      platform::log_error("SceneLoader::spawn_ui_root: failed to load UI '%s'", options.html_path.c_str());
      return nullptr;
    }
  } else {
    root = std::make_unique<UIRoot>();
  }
  root->set_name(options.name.empty() ? std::string("ui_root") : options.name);
  // The options replace whatever the document set, even when they hold their defaults. That is why
  // the record below marks all three settings as given.
  root->kind = static_cast<uint8_t>(options.kind);
  root->z_index = options.z_index;
  root->pass_through_scene_input = options.pass_through_scene_input;
  attach_ui_loader_context(*root);
  bind_ui_textures(*root);
  attach_component_scripts(*root);
  // Taken before the move empties `root`, and read again only after the tree has returned a node.
  UIRoot* raw = root.get();
  Node* added = tree.add_child_deferred(parent, std::move(root));
  if (!added) return nullptr;
  // The test on `inline_html` matters when both sources are filled in: the inline text won,
  // `html_path` was not loaded and `resolved` is empty, so there is no file to record.
  if (parent == tree.root() && !options.html_path.empty() && options.inline_html.empty()) {
    SceneLoaderState& st = *state_;
    // Layers come and go: records whose node is gone are dropped first.
    drop_gone_records(st);
    UIRootRecord r;
    r.name = raw->name();
    r.node_id = added->node_id();
    r.document_path = resolved;
    r.source_paths = raw->source_files;
    r.document_stamp = asset_stamp(resolved);
    r.source_stamps = stamps_of(r.source_paths);
    r.kind_given = r.z_index_given = r.pass_through_given = 1;
    r.kind = raw->kind;
    r.z_index = raw->z_index;
    r.pass_through_scene_input = raw->pass_through_scene_input ? 1 : 0;
    st.ui_root_records.push_back(std::move(r));
  }
  return static_cast<UIRoot*>(added);
}

// `parent` stays null, so a layer goes under the tree's root and, when it comes from a file, gets
// a record.
UIRoot* SceneLoader::spawn_layer_root(SceneTree& tree, const UiLayerSpawn& spawn) {
  UiRootSpawnOptions options;
  options.name = spawn.name;
  options.html_path = spawn.html_path;
  options.inline_html = spawn.inline_html;
  options.inline_source_path = spawn.inline_source_path;
  options.kind = spawn.kind;
  options.z_index = spawn.z_index;
  options.pass_through_scene_input = spawn.pass_through_scene_input;
  return spawn_ui_root(tree, options);
}

void SceneLoader::bind_ui_textures(UINode& node) {
  // An explicit stack: documents nest as deep as the loader builds them.
  std::vector<UINode*> stack{&node};
  while (!stack.empty()) {
    UINode* n = stack.back();
    stack.pop_back();
    // The resolver captures the loader itself, so the loader must outlive the nodes or the
    // resolver must not be called after it.
    n->texture_resolver = [this](const std::string& source) { return ui_texture(source); };
    // An image that already has a texture keeps it, so binding a tree again fills in only what is
    // still empty. Inline SVG wins over `src`.
    if (auto* image = dynamic_cast<UIImage*>(n); image && !image->texture) {
      if (!image->svg_source.empty()) {
        image->texture = rasterize_inline_svg(*image);
      } else if (!image->src.empty()) {
        image->texture = load_texture_pinned(image->src, TextureContent::Color, false);
      }
    }
    const auto& kids = n->children();
    // Pushed last to first so they are popped in document order: for children A and B, A and all
    // its descendants are handled before B.
    for (size_t i = kids.size(); i-- > 0;) {
      if (auto* ui = dynamic_cast<UINode*>(kids[i].get())) stack.push_back(ui);
    }
  }
}

// The rewritten markup is the cache key, so equal drawings share one texture whatever their text
// colour. For example, `fill="currentColor"` becomes `fill="#ffffff"` and shares the texture of a
// drawing that wrote white itself, but only the first is tinted. The match is case-sensitive.
const Texture* SceneLoader::rasterize_inline_svg(UIImage& image) {
  std::string markup;
  markup.reserve(image.svg_source.size());
  bool replaced = false;
  static constexpr std::string_view kCurrent = "currentColor";
  for (size_t i = 0; i < image.svg_source.size();) {
    if (image.svg_source.compare(i, kCurrent.size(), kCurrent) == 0) {
      markup += "#ffffff";
      i += kCurrent.size();
      replaced = true;
    } else {
      markup += image.svg_source[i++];
    }
  }
  // Set before the cache lookup, because an image served from the cache needs the tint as well.
  if (replaced) image.tint_with_text_color = 1;
  const std::string key = texture_cache_key("inline-svg:" + markup);
  if (std::shared_ptr<void> v = asset_loader_->find_resident(key, 0)) {
    std::shared_ptr<Texture> t = std::static_pointer_cast<Texture>(v);
    // Read before `t` is moved from. The image holds only this plain pointer, so the reference
    // handed to `pin` is what stands for its ownership.
    const Texture* raw = t.get();
    pin(std::move(t));
    return raw;
  }
  std::shared_ptr<Texture> texture = make_shared_texture();
  gpu::Device* device = renderer_ ? renderer_->gpu_device() : nullptr;
  if (!texture->load_inline_svg(device, markup.c_str(), 3.0f)) {
    platform::log_warning("SceneLoader: failed to rasterize inline <svg>");
    return nullptr;
  }
  texture->set_source("(inline svg)");
  std::shared_ptr<void> stored =
      asset_loader_->store_resident(key, "texture", "(inline svg)", 0, texture,
                                    [](const void* p) { return texture_resident_size(static_cast<const Texture*>(p)); });
  // The object the store returns is preferred over the new one, so the image points at the cached
  // texture; the new texture serves only when nothing was stored.
  std::shared_ptr<Texture> kept = stored ? std::static_pointer_cast<Texture>(stored) : texture;
  const Texture* raw = kept.get();
  pin(std::move(kept));
  return raw;
}

// Does nothing when scripts are disabled or no script hook is installed. The walk includes `node`
// itself and uses an explicit stack, so deep markup does not deepen the call stack.
void SceneLoader::attach_component_scripts(UINode& node) {
  if (scripts_disabled || !hooks_.get_script) return;
  std::vector<UINode*> stack{&node};
  while (!stack.empty()) {
    UINode* n = stack.back();
    stack.pop_back();
    const std::string* is_root = n->find_attribute("__component_root");
    const std::string* name = n->find_attribute("__component");
    if (is_root && *is_root == "1" && name && !name->empty()) {
      const std::string path = "ui/components/" + *name + ".luau";
      if (is_project_relative_path(path) && asset_exists(path)) {
        // A component without a script file is passed over silently; an error is logged only when
        // the file exists and the hook returns no class.
        if (const ScriptClass* cls = hooks_.get_script(resolve_project_path(path))) {
          n->set_script(cls);
          if (ScriptInstance* instance = n->script(); instance && hooks_.set_script_prop) {
            Json props = Json::object();
            for (const auto& [key, value] : n->attributes) {
              // The prefix is 7 characters long, so `__prop_title` becomes `title`. Values stay
              // strings: a prop written as 3 reaches the script as "3".
              if (key.rfind("__prop_", 0) == 0) props[key.substr(7)] = value;
            }
            hooks_.set_script_prop(*instance, "props", props.dump());
          }
        } else {
          platform::log_error("SceneLoader: failed to register component script '%s'", path.c_str());
        }
      }
    }
    const auto& kids = n->children();
    for (size_t i = kids.size(); i-- > 0;) {
      if (auto* ui = dynamic_cast<UINode*>(kids[i].get())) stack.push_back(ui);
    }
  }
}

}  // namespace game
