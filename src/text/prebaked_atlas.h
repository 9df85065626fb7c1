#pragma once
// Glyph atlases baked ahead of time by the font_baker tool into
// generated/fonts/: font_index.json lists the faces, each face's folder holds
// atlas.json and raw page files. An atlas loads only while it still matches
// its face (schema 2, the font file's FNV-1a hash, source size and range);
// anything stale, missing or malformed leaves that face to run-time baking.
#include <string>

#include "text/font_manifest.h"

namespace game {

class FontLibrary;

// Loads the pages and glyph records of every usable atlas listed in the
// index text; returns how many faces were loaded. Runs after the manifest
// and before any glyph is drawn; a glyph already cached keeps its record.
int load_prebaked_font_atlases(FontLibrary& library, const std::string& text, const FontFileReader& reader);

}  // namespace game
