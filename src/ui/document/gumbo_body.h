#pragma once
// The parsed document's <body>, shared by the document loader and the
// component expansion, which both parse with gumbo.
#include <gumbo.h>

namespace game {

// The first <body> element in document order; null when there is none.
const GumboNode* find_gumbo_body(const GumboNode* root);

}  // namespace game
