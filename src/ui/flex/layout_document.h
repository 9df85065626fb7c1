#pragma once
// A layout test document: {"available": [w, h], "root": node}, a node being
// {"id", "style", "children", "measure", "baseline"}. build/tavric-flex and
// the tests read it, lay it out and print one JSON line per node.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/flex/config.h"
#include "ui/flex/node.h"

namespace game::flex {

class LayoutDocument {
 public:
  LayoutDocument();
  ~LayoutDocument();
  LayoutDocument(const LayoutDocument&) = delete;
  LayoutDocument& operator=(const LayoutDocument&) = delete;

  // Builds the tree; on a bad document returns false with the reason.
  bool parse(std::string_view text, std::string& error);
  void calculate();
  Node* root() const;
  // The node whose "id" is this string (or number written as text), or null.
  Node* find(std::string_view id) const;
  // {"height","id","left","top","width"} of every node, in pre-order.
  std::vector<std::string> lines() const;

  struct Entry;

 private:
  Config config_;
  float available_[2];
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace game::flex
