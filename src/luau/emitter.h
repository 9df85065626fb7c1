#pragma once
// Output buffer that places each piece of text on a given line by padding
// with line feeds; it never moves text to an earlier line.
#include <string>
#include <string_view>

namespace game::luau {

class Emitter {
 public:
  // Writes `s` on `line` (or the current line when that is already past it).
  void put(std::string_view s, int line) {
    if (line > line_) {
      out_.append(size_t(line - line_), '\n');
      line_ = line;
    } else if (!out_.empty() && out_.back() != '\n') {
      out_ += ' ';
    }
    out_ += s;
  }
  // Writes `s` on the current line.
  void put(std::string_view s) { put(s, line_); }
  std::string take() { return std::move(out_); }
  std::string& buffer() { return out_; }

 private:
  std::string out_;
  int line_ = 1;
};

}  // namespace game::luau
