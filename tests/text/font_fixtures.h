#pragma once
// The DejaVu fonts of fonts-dejavu-core, read straight from the system; no
// font file is committed. DejaVu Sans has U+01C4 and U+FFFD, DejaVu Sans Mono
// lacks U+01C4; neither has kana, Han or Hangul.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace texttest {

inline std::string dejavu_path(const std::string& file) { return "/usr/share/fonts/truetype/dejavu/" + file; }

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> dejavu(const std::string& file) { return read_bytes(dejavu_path(file)); }
inline std::vector<uint8_t> sans() { return dejavu("DejaVuSans.ttf"); }
inline std::vector<uint8_t> sans_bold() { return dejavu("DejaVuSans-Bold.ttf"); }
inline std::vector<uint8_t> sans_mono() { return dejavu("DejaVuSansMono.ttf"); }

}  // namespace texttest
