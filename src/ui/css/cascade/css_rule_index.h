#pragma once
// The per-sheet index that narrows the rules worth testing against a node to
// those whose right-most compound could match it: by id, first class, tag,
// or universal.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/css/cascade/css_selector.h"

namespace game {

struct CssStylesheet;

class RuleIndex {
 public:
  uint64_t rule_count = 0;  // the sheet's rule count when built; another count means stale
  std::unordered_map<std::string, std::vector<uint32_t>> by_id;
  std::unordered_map<std::string, std::vector<uint32_t>> by_class;
  std::unordered_map<std::string, std::vector<uint32_t>> by_tag;  // lower-cased
  std::vector<uint32_t> universal;

  static std::shared_ptr<RuleIndex> build(const CssStylesheet& sheet);
  // Ascending, without duplicates; `out` is the caller's reused buffer.
  void collect_candidates(const CssMatchEntry& entry, std::vector<uint32_t>& out) const;
};

}  // namespace game
