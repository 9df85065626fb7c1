#pragma once
// The one way the UI parses HTML (documents and components alike): gumbo's
// defaults with a cap on the parse errors it keeps. Nothing reads them, and
// each error holds a copy of the open-element stack, so without the cap a
// document of unclosed tags costs memory with the square of its length.
#include <memory>
#include <string_view>

#include <gumbo.h>

namespace game {

struct GumboOutputDeleter {
  void operator()(GumboOutput* out) const;
};
using GumboDocument = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

// The options every UI parse uses.
const GumboOptions& ui_gumbo_options();

// Parses `text` as a whole document; null when gumbo returns nothing.
GumboDocument parse_gumbo_document(std::string_view text);

}  // namespace game
