// Face registration, face choice and the fallback chain.
#include "text/font_library.h"

#include "core/fnv1a64.h"
#include "platform/log.h"
#include "text/utf8.h"

namespace game {
namespace {

const char* italic_suffix(bool italic) { return italic ? " italic" : ""; }

// Lighter faces are preferred below 500, heavier ones from 500 up; the other
// direction costs 300 more.
int weight_distance(int wanted, int face) {
  if (wanted == face) return 0;
  // For a wanted 400, a 300 face scores 100 and a 500 face 400, so the lighter one wins. The
  // penalty can also tie: for a wanted 500, faces 400 and 900 both score 400.
  if (wanted < 500) return face < wanted ? wanted - face : face - wanted + 300;
  return face > wanted ? face - wanted : wanted - face + 300;
}

}  // namespace

int FontLibrary::add_face(const std::string& family, int weight, bool italic, std::vector<uint8_t> ttf,
                          SdfParams params) {
  FontFace face;
  face.family = family;
  face.weight = weight;
  face.italic = italic;
  face.source_size_px = params.source_size_px;
  face.pixel_range = params.pixel_range;
  // The hash must be taken before the bytes are moved into the font on the next line.
  face.ttf_fnv1a64 = fnv1a64(ttf.data(), ttf.size());
  face.font = TrueTypeFont(std::move(ttf));
  if (!face.font.parse()) {
    if (face.font.is_cff()) {
      platform::log_warning(
          "[font] '%s' weight %d%s uses CFF/OTF (cubic) outlines — unsupported by the SDF baker, convert to "
          "TrueType .ttf (ai/gotchas/font-usage.md)",
          family.c_str(), weight, italic_suffix(italic));
    } else {
      platform::log_warning("[font] failed to parse font for family '%s' (weight %d%s)", family.c_str(), weight,
                            italic_suffix(italic));
    }
    // Nothing has been stored yet, so a refused font uses up no face index.
    return -1;
  }
  face.em_scale = face.font.em_scale(static_cast<float>(face.source_size_px));
  face.metrics = face.font.metrics(static_cast<float>(face.source_size_px));
  const int index = static_cast<int>(faces.size());
  faces.push_back(std::move(face));
  families[family].push_back(index);
  // The first face registered is the default until something sets another, as the manifest's
  // default family does.
  if (default_face == -1) default_face = index;
  platform::log_info("[font] face #%d registered: '%s' weight %d%s (source %dpx, range %d)", index, family.c_str(),
                     weight, italic_suffix(italic), params.source_size_px, params.pixel_range);
  return index;
}

// Picks the list of faces first (the named family, else the default face's family), then scores
// that list by style and weight.
int FontLibrary::find_family(std::string_view family, int weight, bool italic) {
  if (faces.empty()) return -1;
  const std::vector<int>* list = nullptr;
  if (!family.empty()) {
    auto it = families.find(family);
    if (it != families.end()) {
      list = &it->second;
    } else if (warned_families.insert(std::string(family)).second) {
      platform::log_warning("[font] unknown font-family '%s' — falling back to default family",
                            std::string(family).c_str());
    }
  }
  if (list == nullptr) {
    if (default_face == -1) return -1;
    auto it = families.find(faces[default_face].family);
    if (it == families.end()) return default_face;
    list = &it->second;
  }
  bool any_of_style = false;
  // Style comes before weight: with one italic 400 and one upright 700, an italic 700 request gets
  // the italic 400. Without a face of the asked style, the loop below scores the whole list.
  for (int f : *list) any_of_style = any_of_style || faces[f].italic == italic;
  int best = -1;
  int best_distance = 0x100000;
  for (int f : *list) {
    if (any_of_style && faces[f].italic != italic) continue;
    const int d = weight_distance(weight, faces[f].weight);
    // The strict comparison keeps the face registered first when distances are equal.
    if (best == -1 || d < best_distance) {
      best = f;
      best_distance = d;
    }
  }
  return best;
}

bool FontLibrary::has_glyph(int face, uint32_t code_point) const {
  return valid_face(face) && faces[face].font.find_glyph(code_point) != 0;
}

// Tries the sources in order and caches the answer. Register faces and set fallback and
// default_face before the first lookup, since add_face does not clear answers already cached.
int FontLibrary::resolve_face(int face, uint32_t cp) {
  const uint64_t key = glyph_key(face, cp);
  if (auto it = face_cache.find(key); it != face_cache.end()) return it->second;
  int result = -1;
  if (has_glyph(face, cp)) {
    result = face;
  } else if (valid_face(face)) {
    // Copies: find_family may warn and so touch the library's sets, and the
    // list must not change under the loop.
    const std::vector<std::string> chain = fallback;
    const FontFace& own = faces[face];
    for (const std::string& name : chain) {
      if (name == own.family) continue;
      // The requested face's weight and style carry over, so bold text looks for a bold fallback.
      // A name that is no known family yields a face of the default family here.
      const int f = find_family(name, own.weight, own.italic);
      if (f >= 0 && has_glyph(f, cp)) {
        result = f;
        break;
      }
    }
    if (result == -1 && valid_face(default_face) && default_face != face && has_glyph(default_face, cp)) {
      result = default_face;
    }
    // The requested face is returned although it lacks cp; glyph() has to notice this and draw
    // U+FFFD in its place.
    if (result == -1 && cp != kReplacementCodePoint && has_glyph(face, kReplacementCodePoint)) result = face;
  }
  face_cache.emplace(key, result);
  return result;
}

GlyphLookup FontLibrary::glyph(int face, uint32_t cp) {
  GlyphLookup lookup;
  face = face_or_default(face);
  if (face == -1) return lookup;
  const int r = resolve_face(face, cp);
  // With no source at all, the requested face and code point are kept, and bake_glyph makes a
  // missing record with the 0.3 em advance.
  if (r == -1) {
    if (warned_code_points.insert(cp).second) {
      platform::log_warning("[font] no face provides U+%04X — drawing as missing", cp);
    }
  } else if (r == face) {
    // A glyph already baked with a record that is not missing shows that the
    // face has it, without asking the font again.
    auto it = glyph_cache.find(glyph_key(face, cp));
    const bool known = it != glyph_cache.end() && !it->second.missing;
    // resolve_face returns the requested face both for a real glyph and for its U+FFFD, so the two
    // cases are told apart here. Substituted code points then share the one U+FFFD record.
    if (!known && !has_glyph(face, cp)) cp = kReplacementCodePoint;
  } else {
    face = r;
  }
  const GlyphRecord& record = bake_glyph(face, cp);
  lookup.glyph = &record;
  // A record without a bitmap, such as a space, has page -1 and leaves the page handle and size at
  // 0.
  if (record.page >= 0 && record.page < static_cast<int>(pages.size())) {
    const AtlasPage& page = pages[record.page];
    lookup.page_handle = page.handle;
    lookup.page_width = page.width;
    lookup.page_height = page.height;
  }
  lookup.source_size_px = static_cast<float>(faces[face].source_size_px);
  lookup.pixel_range = static_cast<float>(faces[face].pixel_range);
  return lookup;
}

float FontLibrary::advance(int face, uint32_t cp, float size_px) {
  const GlyphLookup lookup = glyph(face, cp);
  if (lookup.glyph == nullptr) return 0.3f * size_px;
  // Advances are stored in source pixels: 24 at a source size of 48 becomes 8 when drawn at 16.
  return size_px / lookup.source_size_px * lookup.glyph->advance;
}

float FontLibrary::ascent(int face, float size_px) const {
  face = face_or_default(face);
  if (face == -1) return 0.8f * size_px;
  const FontFace& f = faces[face];
  return size_px / static_cast<float>(f.source_size_px) * f.metrics.ascent;
}

FontMetrics FontLibrary::face_metrics(int face) const {
  face = face_or_default(face);
  if (face == -1) return FontMetrics{};
  return faces[face].metrics;
}

float FontLibrary::source_size(int face) const {
  face = face_or_default(face);
  if (face == -1) return 48.0f;
  return static_cast<float>(faces[face].source_size_px);
}

}  // namespace game
