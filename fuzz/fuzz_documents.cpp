// Readers of text documents outside the scene loader: CSS declarations and
// sheets, HTML documents, flexbox layout trees, the fonts manifest, locale
// catalogues and the studio link's messages.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/studio/studio_link.h"
#include "core/app_config.h"
#include "fuzz_readers.h"
#include "platform/atomic_file.h"
#include "text/font_library.h"
#include "text/font_manifest.h"
#include "text/l10n/locale_registry.h"
#include "text/l10n/message_format.h"
#include "ui/css/cascade/css_declarations.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/flex/layout_document.h"
#include "ui/document/html_loader.h"

namespace fuzz {
namespace {

std::string_view text_of(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

void discard(const game::UiDiagnosticAggregate&, std::string_view, void*) {}

}  // namespace

void fuzz_css(const uint8_t* data, size_t size) {
  const std::string_view text = text_of(data, size);
  game::set_ui_diagnostic_sink(&discard, nullptr);
  // The same bytes as a style attribute and as a whole sheet.
  (void)game::parse_css_declarations(text);
  const game::CssStylesheet sheet = game::parse_stylesheet(text, "ui/fuzz.css");
  (void)sheet;
  game::set_ui_diagnostic_sink(nullptr, nullptr);
}

void fuzz_html(const uint8_t* data, size_t size) {
  game::set_ui_diagnostic_sink(&discard, nullptr);
  std::unique_ptr<game::UIRoot> root = game::HtmlLoader::load(std::string(text_of(data, size)), "ui/fuzz.html", true);
  root.reset();
  game::set_ui_diagnostic_sink(nullptr, nullptr);
}

void fuzz_flex(const uint8_t* data, size_t size) {
  game::flex::LayoutDocument document;
  std::string error;
  if (!document.parse(text_of(data, size), error)) return;
  document.calculate();
  (void)document.lines();
}

void fuzz_fonts(const uint8_t* data, size_t size) {
  // The faces it names are read from the fuzz project (a copied DejaVu face
  // when the system has one, anything else as written).
  static const bool copied = [] {
    std::vector<uint8_t> bytes;
    if (game::platform::read_whole_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", bytes)) {
      write_project_file("assets/fonts/DejaVuSans.ttf", bytes.data(), bytes.size());
    }
    return true;
  }();
  (void)copied;
  const game::FontFileReader reader = [](const std::string& path, std::vector<uint8_t>& out) {
    return game::platform::read_whole_file(project_dir() + path, out);
  };
  game::FontLibrary library;
  if (!game::read_fonts_manifest(library, std::string(text_of(data, size)), reader)) return;
  for (const std::string& family : {std::string("Sans"), std::string("Mono"), std::string()}) {
    const int face = library.find_family(family, 700, true);
    if (face >= 0) (void)library.resolve_face(face, 'A');
  }
}

void fuzz_locale(const uint8_t* data, size_t size) {
  write_project_file("locale/fuzz.json", data, size);
  game::LocaleRegistry registry;
  game::LocaleCatalogue catalogue;
  game::load_locale_catalogs(registry, catalogue);
  // Every message that parsed is formatted with numbers and words for its
  // arguments, as a label would show it.
  int calls = 0;
  const game::l10n::ArgLookup lookup = [&calls](const std::string& name, game::l10n::ArgValue& out) {
    out.is_number = (++calls % 2) == 0;
    out.number = out.is_number ? 1234.5 * calls : 0;
    out.text = out.is_number ? std::to_string(out.number) : name;
    return calls % 3 != 0;
  };
  for (const auto& [key, translations] : catalogue) {
    for (const game::Translation& t : translations) {
      std::string missing;
      (void)game::l10n::format_message(t.message, t.locale, &lookup, &missing, calls % 5 == 0);
    }
  }
}

void fuzz_studio(const uint8_t* data, size_t size) {
  // One application for the process, never initialised (no window): the
  // messages reach its handlers as the frame's poll would hand them over.
  static game::Application* app = [] {
    static char program[] = "tavric";
    static char* argv[] = {program, nullptr};
    game::AppConfig config;
    config.viewport_width = 64;
    config.viewport_height = 48;
    auto* made = new game::Application(1, argv, std::move(config));
    made->install_input_hooks();
    made->studio_link().transport.sender = [](const std::string&) {};
    return made;
  }();
  game::StudioLineReader reader;
  app->studio_link().connected = (size % 2) == 0;
  const auto on_line = [](std::string& line) { app->handle_studio_link_message(line); };
  // A refused line is answered as the worker would queue it.
  const auto on_too_long = [] { app->handle_studio_link_message(nlohmann::json("line too long")); };
  reader.feed(reinterpret_cast<const char*>(data), size, on_line, on_too_long);
  // The last line, even without its line break.
  reader.feed("\n", 1, on_line, on_too_long);
}

}  // namespace fuzz
