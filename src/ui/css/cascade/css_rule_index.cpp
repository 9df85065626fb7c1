/*
 * Sorts the rules of a style sheet into lists keyed by one feature of a selector's last compound,
 * then gathers for a node the lists that could match it. The lists hold positions in sheet.rules
 * in ascending order, and both the build and the gathering rely on that. The result is only a
 * shortlist, so a full selector match must still follow.
 */
#include "ui/css/cascade/css_rule_index.h"

#include <algorithm>

#include "ui/css/cascade/css_stylesheet.h"

namespace game {

std::shared_ptr<RuleIndex> RuleIndex::build(const CssStylesheet& sheet) {
  auto index = std::make_shared<RuleIndex>();
  index->rule_count = sheet.rules.size();
  auto add = [](std::vector<uint32_t>& list, uint32_t i) {
    // Indexes arrive in ascending order, so comparing with the last one is enough: rule 3 with
    // ".a, .a:hover" enters the list of "a" once.
    if (list.empty() || list.back() != i) list.push_back(i);
  };
  for (size_t i = 0; i < sheet.rules.size(); ++i) {
    const uint32_t ri = static_cast<uint32_t>(i);
    for (const CssSelector& s : sheet.rules[i].selectors) {
      if (s.compounds.empty()) continue;
      const CssCompoundSelector& k = s.compounds.back();
      if (k.never_matches) continue;
      // One key is enough, since a node must have them all: "div#x.y" is filed under id x alone.
      if (!k.id.empty()) add(index->by_id[k.id], ri);
      else if (!k.classes.empty()) add(index->by_class[k.classes.front()], ri);
      else if (!k.tag.empty()) add(index->by_tag[css_lower(k.tag)], ri);
      else add(index->universal, ri);
    }
  }
  return index;
}

void RuleIndex::collect_candidates(const CssMatchEntry& entry, std::vector<uint32_t>& out) const {
  out.assign(universal.begin(), universal.end());
  auto append = [&](const std::unordered_map<std::string, std::vector<uint32_t>>& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end() || it->second.empty()) return;
    // Each list is ascending: merging keeps the whole ascending without a sort.
    const auto mid = static_cast<std::ptrdiff_t>(out.size());
    out.insert(out.end(), it->second.begin(), it->second.end());
    std::inplace_merge(out.begin(), out.begin() + mid, out.end());
  };
  if (!entry.id.empty()) append(by_id, entry.id);
  if (!by_class.empty())
    for (const std::string& c : entry.classes) append(by_class, c);
  if (!entry.tag.empty() && !by_tag.empty()) {
    bool lower = true;
    for (char c : entry.tag)
      if (c >= 'A' && c <= 'Z') lower = false;
    append(by_tag, lower ? entry.tag : css_lower(entry.tag));
  }
  // A rule can arrive through several lists, as ".a, p" does for a p with class a.
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace game
