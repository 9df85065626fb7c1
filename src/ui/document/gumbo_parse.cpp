#include "ui/document/gumbo_parse.h"

namespace game {

const GumboOptions& ui_gumbo_options() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    // The tree is what a load needs; gumbo still recovers from every error.
    o.max_errors = 0;
    return o;
  }();
  return options;
}

void GumboOutputDeleter::operator()(GumboOutput* out) const { gumbo_destroy_output(&ui_gumbo_options(), out); }

GumboDocument parse_gumbo_document(std::string_view text) {
  return GumboDocument(gumbo_parse_with_options(&ui_gumbo_options(), text.data(), text.size()));
}

}  // namespace game
