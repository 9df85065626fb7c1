// tavric-css: the style engine's test harness.
//   tavric-css --declarations TEXT [--path DOC]
// checks each declaration of TEXT as a rule of a <style> block is, prints the
// dump of the parsed record on standard output, then flushes the UI
// diagnostics for the document DOC (default "probe.html") to standard error.
//   tavric-css --document FILE [--viewport WxH]
// builds the UI tree FILE describes, styles it with its sheets and <style>
// texts (first with the all-zero media context, as a document load does),
// flushes the diagnostics for the document path, and with a viewport styles
// it again in that context and lays it out; then prints one JSON line per
// node in pre-order: "id", "tag", "style" and, when laid out, "box".
//   ... --frames N [--dt S]
// puts the styled document in a scene tree and runs N UI ticks of S seconds
// (default 1/60): priming, transitions, animations. Each dispatched event is
// a JSON line with "frame" (from 1), "event", "id" and "name", plus "index"
// for an animation event and "property" and "elapsed" for a transition
// event; the node lines then show the live styles of the last frame and the
// animated "transform". The document's optional "transitions" list records
// transitions before the first tick: {"id", "property", "delay", "duration"}.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "ui/css/cascade/css_declarations.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "scene/scene_tree.h"
#include "ui/css/properties/css_motion.h"
#include "ui/style/style_to_layout.h"
#include "ui/animation/ui_animation.h"
#include "ui/animation/ui_animation_events.h"
#include "ui/style/ui_cascade.h"
#include "ui/reports/ui_utility_report.h"
#include "ui/ui_node.h"
#include "ui/style/ui_structural.h"
#include "ui/animation/ui_transition.h"

namespace {

using nlohmann::json;

int usage() {
  std::fprintf(stderr,
               "usage: tavric-css --declarations TEXT [--path DOC]\n"
               "       tavric-css --document FILE [--viewport WxH] [--frames N [--dt S]]\n");
  return 2;
}

int bad(const std::string& path, const std::string& message) {
  std::string line = game::JsonLine().str("code", "css.bad_document").str("message", message).str("path", path).build();
  // The line is passed as an argument, not as the format, because a message can quote keys from
  // the file and these may hold percent signs.
  game::platform::log_error("%s", line.c_str());
  return 1;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// The text is gone through twice: first declaration by declaration to collect issues, then as a
// whole to build the record that is dumped. Issues go to standard error and leave the exit status
// at 0.
int run_declarations(const std::string& declarations, const std::string& path) {
  {
    game::UiDiagnosticSourceScope label("");
    for (const game::CssDeclaration& d : game::split_css_declarations(declarations)) {
      const std::string_view name = game::css_trim(d.name);
      if (!game::css_property_lookup(name)) game::note_css_issue(name, "");
      game::check_css_declaration(name, d.value);
    }
  }
  const std::string dump = game::ui_style_to_json(game::parse_css_declarations(declarations));
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  std::fputc('\n', stdout);
  // Standard output is flushed before the diagnostics are written, so the dump comes first when
  // both streams share a terminal.
  std::fflush(stdout);
  game::flush_ui_diagnostics(path);
  return 0;
}

// Failure is told only by `error`, since 0 is also the result of an empty list or of the number 0.
// The caller must pass `error` in empty and test it afterwards.
uint8_t state_bits(const json& s, std::string& error) {
  // Only non-negative whole numbers count as unsigned in the parsed JSON, so 255 passes, while
  // 256, -1 and 1.5 fall through to the error at the end.
  if (s.is_number_unsigned() && s.get<uint64_t>() <= 255) return static_cast<uint8_t>(s.get<uint64_t>());
  if (s.is_array()) {
    uint8_t bits = 0;
    // Names are combined with OR, so order and repeats do not matter. After an unknown name the
    // loop runs on, and a later one replaces the message.
    for (const json& name : s) {
      std::string n = name.is_string() ? name.get<std::string>() : std::string();
      if (n == "hover") bits |= game::ui_state::Hover;
      else if (n == "focus") bits |= game::ui_state::Focus;
      else if (n == "active") bits |= game::ui_state::Active;
      else if (n == "disabled") bits |= game::ui_state::Disabled;
      else if (n == "checked") bits |= game::ui_state::Checked;
      else error = "unknown state '" + n + "'";
    }
    return bits;
  }
  error = "\"state\" must be a number from 0 to 255 or a list of state names";
  return 0;
}

// Fills `node` from a tree entry; false with `error` on a malformed entry.
bool fill_node(game::UINode& node, const json& j, const std::string& doc_path, std::string& error, int depth) {
  // The function calls itself once per level, so this cap bounds the call stack. The root enters
  // with 0, so depth 4096 is still accepted and 4097 is refused.
  if (depth > 4096) {
    error = "the tree is deeper than 4096 levels";
    return false;
  }
  if (!j.is_object()) {
    error = "a tree node must be an object";
    return false;
  }
  node.document_path = doc_path;
  // The JSON library keeps object keys sorted by default, so they arrive alphabetically and not as
  // written: "children" is handled before "class", "id" and "tag". No branch may therefore rely on
  // another key having been read.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (key == "tag" || key == "id" || key == "style" || key == "class") {
      if (!v.is_string()) {
        error = "\"" + key + "\" must be a string";
        return false;
      }
      const std::string text = v.get<std::string>();
      if (key == "tag") node.attributes["__tag"] = text;
      else if (key == "class") {
        // The class text is kept whole as an attribute and also split at whitespace: " hud  wide "
        // adds the classes hud and wide. Repeated names are kept.
        node.attributes["class"] = text;
        std::istringstream words(text);
        std::string w;
        while (words >> w) node.classes.push_back(w);
      } else {
        node.attributes[key] = text;
      }
    } else if (key == "state") {
      node.state_flags = state_bits(v, error);
      if (!error.empty()) return false;
    } else if (key == "anonymous") {
      if (!v.is_boolean()) {
        error = "\"anonymous\" must be true or false";
        return false;
      }
      // UiAttributes tracks whether this key is present, whatever its value, so false must leave
      // it out instead of storing a "0".
      if (v.get<bool>()) node.attributes["__inline_anonymous"] = "1";
    } else if (key == "children") {
      if (!v.is_array()) {
        error = "\"children\" must be a list";
        return false;
      }
      for (const json& c : v) {
        auto child = std::make_unique<game::UINode>();
        // The child is filled before it is attached. On failure its unique_ptr frees it, and the
        // tree built so far goes when run_document drops the root.
        if (!fill_node(*child, c, doc_path, error, depth + 1)) return false;
        node.add_child(std::move(child));
      }
    } else {
      error = "unknown key '" + key + "' in a tree node";
      return false;
    }
  }
  return true;
}

// Visits a node before its children, with an explicit stack in place of recursion. The children
// are read after `fn` returns, so `fn` must not destroy the node it is given.
template <typename Fn>
void pre_order(game::UINode& node, Fn&& fn) {
  std::vector<game::UINode*> stack{&node};
  while (!stack.empty()) {
    game::UINode* n = stack.back();
    stack.pop_back();
    fn(*n);
    const auto& kids = n->children();
    // Children are pushed last to first so that the first is popped next: with children A and B
    // the order is A, all below A, then B. A child that is no UINode is skipped with everything
    // under it.
    for (size_t i = kids.size(); i-- > 0;)
      if (auto* ui = dynamic_cast<game::UINode*>(kids[i].get())) stack.push_back(ui);
  }
}

struct TickOptions {
  // Set by --frames even when its count is 0: the document then still moves into a scene tree and
  // its nodes print a transform, but no tick runs.
  bool enabled = false;
  int frames = 0;
  float dt = 1.0f / 60.0f;
};

std::string node_id_text(const game::UINode& n) {
  const std::string* id = n.find_attribute("id");
  return id ? *id : std::string();
}

// The walk has no early exit; the test on `found` keeps the first match in pre-order when an id is
// used twice. Null means that no node matched.
game::UINode* find_by_id(game::UINode& root, const std::string& id) {
  game::UINode* found = nullptr;
  pre_order(root, [&](game::UINode& n) {
    if (!found && node_id_text(n) == id) found = &n;
  });
  return found;
}

json transform_json(const game::UINode& n) {
  json t = {{"translate", {n.effect_translate.x, n.effect_translate.y}},
            {"scale", {n.effect_scale.x, n.effect_scale.y}},
            {"rotation", n.effect_rotation},
            {"translate_percent", {n.effect_translate_percent.x, n.effect_translate_percent.y}}};
  if (n.effect_matrix_set) {
    const game::Transform2D& m = n.effect_matrix;
    // The two axes come first and the origin last: the identity moved by (5, 7) prints as [1, 0,
    // 0, 1, 5, 7]. The key is absent when no matrix is set.
    t["matrix"] = {m.x_axis.x, m.x_axis.y, m.y_axis.x, m.y_axis.y, m.origin.x, m.origin.y};
  }
  return t;
}

// Reads the "transitions" list; false with `error` on a malformed entry.
struct PendingTransition {
  std::string id;
  uint8_t property = 0;
  float delay = 0;
  float duration = 0;
};
bool read_transitions(const json& list, std::vector<PendingTransition>& out, std::string& error) {
  if (!list.is_array()) {
    error = "\"transitions\" must be a list";
    return false;
  }
  for (const json& t : list) {
    // Each contains() must come before the lookup of the same key: `t` is const, and operator[] on
    // a const object needs the key to exist.
    if (!t.is_object() || !t.contains("id") || !t["id"].is_string() || !t.contains("property") ||
        !t["property"].is_string() || !t.contains("duration") || !t["duration"].is_number() ||
        (t.contains("delay") && !t["delay"].is_number())) {
      error = "a transition needs \"id\", \"property\" and \"duration\" (and a numeric \"delay\")";
      return false;
    }
    PendingTransition p;
    p.id = t["id"].get<std::string>();
    const auto property = game::parse_transition_property(t["property"].get<std::string>());
    if (!property) {
      error = "unknown transition property '" + t["property"].get<std::string>() + "'";
      return false;
    }
    p.property = *property;
    p.duration = t["duration"].get<float>();
    p.delay = t.contains("delay") ? t["delay"].get<float>() : 0.0f;
    out.push_back(std::move(p));
  }
  return true;
}

// Moves the document into a scene tree and runs the UI ticks, printing the
// events; returns the root as it now lives in the tree.
game::UIRoot* run_ticks(game::SceneTree& tree, std::unique_ptr<game::UIRoot> document,
                        const std::vector<PendingTransition>& pending, const TickOptions& ticks, std::string& out) {
  auto* root = static_cast<game::UIRoot*>(tree.root()->add_child(std::move(document)));
  for (const PendingTransition& p : pending) {
    // An id the document lacks records a transition of no node (its events are dropped).
    game::UINode* n = find_by_id(*root, p.id);
    game::start_ui_transition(game::ui_transition_states(tree), n ? n->node_id() : 0, p.property, p.delay,
                              p.duration);
  }
  int frame = 0;
  auto emit = [&](json line) {
    // An indent of -1 keeps the object on one line, and `replace` substitutes a character for
    // invalid UTF-8, where the default handler would throw.
    out += line.dump(-1, ' ', false, json::error_handler_t::replace);
    out += '\n';
  };
  game::set_ui_animation_event_handler(
      [&](game::UIRoot&, game::UINode& n, std::string_view event, std::string_view name, int32_t index) {
        emit({{"frame", frame}, {"event", event}, {"id", node_id_text(n)}, {"name", name}, {"index", index}});
      });
  game::set_ui_transition_event_handler(
      [&](game::UIRoot&, game::UINode& n, std::string_view event, std::string_view property, float elapsed) {
        emit({{"frame", frame},
              {"event", event},
              {"id", node_id_text(n)},
              {"name", property},
              {"property", property},
              {"elapsed", elapsed}});
      });
  for (frame = 1; frame <= ticks.frames; ++frame) {
    // The order is the same in each frame: priming, then transitions, then animations, both with
    // the same time step. Event lines sent while the two passes run therefore list transitions
    // first.
    game::prime_ui_roots(tree);
    game::fire_transition_events(game::ui_transition_states(tree), tree, ticks.dt);
    game::fire_animation_events(game::ui_animation_states(tree), tree, ticks.dt);
  }
  // The handlers refer to `frame` and `emit`, which end with this call, so they are removed before
  // the return.
  game::set_ui_animation_event_handler(nullptr);
  game::set_ui_transition_event_handler(nullptr);
  return root;
}

// Checks the JSON, builds the node tree, loads the sheets and cascades, then optionally lays out
// and ticks. Output is gathered in one string and written at the end, so a document refused on the
// way prints nothing to standard output.
int run_document(const std::string& file, bool have_viewport, float vw, float vh, const TickOptions& ticks) {
  std::string text;
  if (!read_file(file, text)) return bad(file, "the document file cannot be read");
  json doc = game::parse_project_json<json>(text, false);
  if (doc.is_discarded() || !doc.is_object()) return bad(file, "the document is not a JSON object");
  // "tailwind": the theme configuration, a path relative to FILE.
  const json tailwind = doc.contains("tailwind") ? doc["tailwind"] : json();
  doc.erase("tailwind");
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() != "path" && it.key() != "sheets" && it.key() != "style" && it.key() != "tree" &&
        it.key() != "transitions")
      return bad(file, "unknown key '" + it.key() + "'");
  }
  if (!doc.contains("path") || !doc["path"].is_string()) return bad(file, "\"path\" must be a string");
  if (!doc.contains("tree")) return bad(file, "\"tree\" is missing");
  const std::string doc_path = doc["path"].get<std::string>();
  std::string dir;
  // Sheet and theme paths are joined to this prefix: "ui/hud.json" gives "ui/", while a bare
  // "hud.json" leaves it empty, so they are then looked up from the working directory.
  if (size_t slash = file.find_last_of('/'); slash != std::string::npos) dir = file.substr(0, slash + 1);

  auto root = std::make_unique<game::UIRoot>();
  std::string error;
  if (!fill_node(*root, doc["tree"], doc_path, error, 0)) return bad(file, error);
  std::vector<PendingTransition> pending;
  // The list is checked even without --frames, so a malformed one fails the run although no tick
  // would use it.
  if (doc.contains("transitions") && !read_transitions(doc["transitions"], pending, error)) return bad(file, error);

  std::vector<game::CssStylesheet> sheets;
  if (doc.contains("sheets")) {
    if (!doc["sheets"].is_array()) return bad(file, "\"sheets\" must be a list of paths");
    for (const json& p : doc["sheets"]) {
      if (!p.is_string()) return bad(file, "\"sheets\" must be a list of paths");
      const std::string sheet_path = p.get<std::string>();
      std::string css;
      if (!read_file(dir + sheet_path, css)) {
        // An unreadable sheet isn't fatal: it becomes a diagnostic and the remaining sheets still
        // load. A wrongly typed entry ends the run.
        game::note_stylesheet_issue("stylesheet not readable", sheet_path);
        continue;
      }
      sheets.push_back(game::parse_stylesheet(css, sheet_path));
    }
  }
  if (doc.contains("style")) {
    if (!doc["style"].is_array()) return bad(file, "\"style\" must be a list of texts");
    for (const json& t : doc["style"]) {
      if (!t.is_string()) return bad(file, "\"style\" must be a list of texts");
      game::CssStylesheet sheet = game::parse_stylesheet(t.get<std::string>(), doc_path);
      sheet.source.clear();
      sheets.push_back(std::move(sheet));
    }
  }
  // As a document load does: the theme, @apply in every sheet, the first
  // cascade, then the report of the classes that resolve to nothing.
  if (!tailwind.is_null()) {
    if (!tailwind.is_string()) return bad(file, "\"tailwind\" must be a path");
    // The asset storage reads a file outside any project root by its absolute path.
    std::error_code ec;
    const std::filesystem::path config = std::filesystem::absolute(dir + tailwind.get<std::string>(), ec);
    root->theme = game::load_tailwind_theme(config.string());
  }
  // The theme must be in place by now. Expansion also comes before the structural compounds are
  // collected, so that list is built from the expanded rules.
  for (game::CssStylesheet& sheet : sheets) game::expand_apply_rules(sheet, &root->theme);
  root->stylesheets = std::move(sheets);
  root->structural_selectors = game::collect_structural_selectors(root->stylesheets);

  game::apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, root->media_context);
  game::resolve_utility_classes(root->stylesheets, &root->theme, *root);
  // Flushed before the viewport pass, so the report covers the loading and the first cascade.
  game::flush_ui_diagnostics(doc_path);

  if (have_viewport) {
    root->media_context = game::CssMediaContext{vw, vh, false};
    game::apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, root->media_context);
    const game::CssLengthContext ctx{vw, vh, 0, 0, 0, 0, 16, 16};
    // Pre-order matters here: siblings come in document order, and inserting at child_count()
    // appends, so the flex children keep that order. The parent() test keeps a node that is
    // already attached from being inserted twice.
    pre_order(*root, [&](game::UINode& n) {
      if (!n.flex_node) return;
      game::apply_style_to_flex(*n.flex_node, n.style, ctx);
      // Nodes whose parent is a UI node joined its flex node when attached.
      if (game::UINode* p = n.parent_ui_node(); p && p->flex_node && !n.flex_node->parent())
        p->flex_node->insert_child(n.flex_node.get(), p->flex_node->child_count());
    });
    if (root->flex_node) root->flex_node->calculate_layout(vw, vh);
  }

  std::string out;
  // Declared first: it outlives the document it takes in.
  std::unique_ptr<game::SceneTree> tree;
  // Stays valid whoever owns the document: `root` until the ticks, `tree` after the move, when
  // `root` is null.
  game::UIRoot* doc_root = root.get();
  if (ticks.enabled) {
    tree = std::make_unique<game::SceneTree>();
    doc_root = run_ticks(*tree, std::move(root), pending, ticks, out);
  }
  pre_order(*doc_root, [&](game::UINode& n) {
    json line = json::object();
    const std::string* id = n.find_attribute("id");
    const std::string* tag = n.find_attribute("__tag");
    line["id"] = id ? *id : std::string();
    line["tag"] = tag ? *tag : std::string();
    line["style"] = json::parse(game::ui_style_to_json(n.style));
    if (have_viewport && n.flex_node) {
      const game::flex::Layout& l = n.flex_node->layout();
      line["box"] = {l.left, l.top, l.width, l.height};
    }
    if (ticks.enabled) line["transform"] = transform_json(n);
    out += line.dump(-1, ' ', false, json::error_handler_t::replace);
    out += '\n';
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

// Options are read left to right, and a repeated one overrides the earlier. A flag that comes last
// without its value fails `i + 1 < argc` and ends in usage(); --help wins only if no bad argument
// stands before it.
int main(int argc, char** argv) {
  std::string declarations, path = "probe.html", document;
  bool have_declarations = false, have_document = false, have_viewport = false;
  float vw = 0, vh = 0;
  TickOptions ticks;
  bool have_dt = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: tavric-css --declarations TEXT [--path DOC]\n"
          "       tavric-css --document FILE [--viewport WxH] [--frames N [--dt S]]\n"
          "--declarations parses one CSS declaration block (\"color: red; margin: 4px\") and prints its values.\n"
          "--document reads a JSON description of a UI document: its element tree, its <style> texts and its\n"
          "sheets (paths relative to FILE), e.g.\n"
          "  {\"path\": \"ui/hud.html\", \"style\": [\".hud { display: flex; padding: 4px }\"],\n"
          "   \"tree\": {\"tag\": \"body\", \"children\": [{\"tag\": \"div\", \"class\": \"hud\",\n"
          "             \"children\": [{\"tag\": \"p\", \"id\": \"score\"}]}]}}\n"
          "(a node also takes \"style\" (its attribute), \"state\" and \"children\"; the document \"sheets\",\n"
          "\"tailwind\" and \"transitions\"), cascades it as a UIRoot does and prints one JSON line per element;\n"
          "--viewport lays it out and adds \"box\", --frames runs its transitions and animations N frames of\n"
          "--dt seconds.\n",
          stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--declarations") == 0 && i + 1 < argc) {
      declarations = argv[++i];
      have_declarations = true;
    } else if (std::strcmp(argv[i], "--path") == 0 && i + 1 < argc) {
      path = argv[++i];
    } else if (std::strcmp(argv[i], "--document") == 0 && i + 1 < argc) {
      document = argv[++i];
      have_document = true;
    } else if (std::strcmp(argv[i], "--viewport") == 0 && i + 1 < argc) {
      // `extra` catches trailing text: "800x600" converts two items, "800x600px" three and "800"
      // one, and only two is accepted. Writing `!(vw >= 0)` refuses NaN as well as negative sizes,
      // and the upper bound refuses infinity.
      char extra = 0;
      if (std::sscanf(argv[++i], "%fx%f%c", &vw, &vh, &extra) != 2 || !(vw >= 0) || !(vh >= 0) || vw > 1e6f ||
          vh > 1e6f)
        return usage();
      have_viewport = true;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char extra = 0;
      if (std::sscanf(argv[++i], "%d%c", &ticks.frames, &extra) != 1 || ticks.frames < 0 || ticks.frames > 1000000)
        return usage();
      ticks.enabled = true;
    } else if (std::strcmp(argv[i], "--dt") == 0 && i + 1 < argc) {
      char extra = 0;
      // The %f conversion also reads "inf" and "nan", which isfinite() refuses.
      if (std::sscanf(argv[++i], "%f%c", &ticks.dt, &extra) != 1 || !std::isfinite(ticks.dt)) return usage();
      have_dt = true;
    } else {
      return usage();
    }
  }
  // Equal flags mean both modes or neither, so exactly one is required. --dt needs --frames, and
  // --frames needs --document.
  if (have_document == have_declarations || (have_dt && !ticks.enabled) || (ticks.enabled && !have_document))
    return usage();
  if (have_document) return run_document(document, have_viewport, vw, vh, ticks);
  return run_declarations(declarations, path);
}
