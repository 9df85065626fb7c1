#pragma once
// A file reader over a map of project-relative paths, recording every path
// it was asked for, so a test can show that a path was never opened.
#include <map>
#include <string>
#include <vector>

#include "text/font_manifest.h"

namespace texttest {

struct MemoryFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> asked;

  void put(const std::string& path, std::vector<uint8_t> bytes) { files[path] = std::move(bytes); }
  void put_text(const std::string& path, const std::string& text) {
    files[path] = std::vector<uint8_t>(text.begin(), text.end());
  }
  bool was_asked(const std::string& path) const {
    for (const std::string& a : asked) {
      if (a == path) return true;
    }
    return false;
  }
  game::FontFileReader reader() {
    return [this](const std::string& path, std::vector<uint8_t>& out) {
      asked.push_back(path);
      out.clear();
      auto it = files.find(path);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
  }
};

}  // namespace texttest
