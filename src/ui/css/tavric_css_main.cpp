// tavric-css: the style engine's test harness.
//   tavric-css --declarations TEXT [--path DOC]
// checks each declaration of TEXT as a rule of a <style> block is, prints the
// dump of the parsed record on standard output, then flushes the UI
// diagnostics for the document DOC (default "probe.html") to standard error.
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/css/css_declarations.h"
#include "ui/css/css_property_registry.h"
#include "ui/css/css_text.h"
#include "ui/css/ui_diagnostics.h"

int main(int argc, char** argv) {
  std::string declarations;
  std::string path = "probe.html";
  bool have_declarations = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--declarations") == 0 && i + 1 < argc) {
      declarations = argv[++i];
      have_declarations = true;
    } else if (std::strcmp(argv[i], "--path") == 0 && i + 1 < argc) {
      path = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tavric-css --declarations TEXT [--path DOC]\n");
      return 2;
    }
  }
  if (!have_declarations) {
    std::fprintf(stderr, "usage: tavric-css --declarations TEXT [--path DOC]\n");
    return 2;
  }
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
  std::fflush(stdout);
  game::flush_ui_diagnostics(path);
  return 0;
}
