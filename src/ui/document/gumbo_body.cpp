/*
 * Finds the body element with an explicit stack, so a deeply nested tree does not deepen the call
 * stack.
 */
#include "ui/document/gumbo_body.h"

#include <vector>

namespace game {

const GumboNode* find_gumbo_body(const GumboNode* root) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    const GumboVector* kids = nullptr;
    if (n->type == GUMBO_NODE_DOCUMENT) {
      kids = &n->v.document.children;
    } else if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
      if (n->v.element.tag == GUMBO_TAG_BODY) return n;
      kids = &n->v.element.children;
    } else {
      continue;
    }
    // Reverse order puts the first child on top of the stack, which makes the first match the
    // first in document order.
    for (unsigned i = kids->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
  }
  return nullptr;
}

}  // namespace game
