#pragma once
// The project's font manifest, assets/fonts/fonts.json: families, the
// TrueType file of each weight and style, each family's distance-field
// parameters, a fallback order and a default family. Members are visited in
// ascending byte order of their names, so face indices follow the sorted
// family names and, within a family, the sorted face keys.
#include <functional>
#include <string>
#include <vector>

namespace game {

class FontLibrary;

// Fills `out` with the whole file at a project-relative path; false when it
// cannot be read.
using FontFileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& out)>;

// Registers the manifest's faces, fallback list and default family. True
// when at least one face was registered; every problem is logged (errors)
// and drops only what it concerns.
bool read_fonts_manifest(FontLibrary& library, const std::string& text, const FontFileReader& reader);

// A face key: a decimal weight 100..900, optionally followed by "italic" or
// "i" ("400", "700", "400italic").
bool parse_face_key(const std::string& key, int& weight, bool& italic);

}  // namespace game
