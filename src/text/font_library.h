#pragma once
// game::FontLibrary: the TrueType faces text is drawn with, and their glyph
// atlases. Faces are registered once at start-up (from the font manifest, or
// one legacy face); the library then answers which face serves a family,
// weight and style, which face draws a code point (a fallback chain across
// faces), where a glyph lies in an atlas page, and a face's metrics.
//
// Glyphs are signed-distance fields baked on first use at the face's source
// size and packed into square 8-bit pages by a shelf packer; one bitmap
// serves every drawing size. Pages become GPU textures through two callbacks
// the renderer installs; without them the library keeps page pixels in
// memory. Nothing is ever evicted. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/true_type_font.h"

namespace game {

struct SdfParams {
  int source_size_px = 48;  // pixels per em at which glyphs are baked
  int pixel_range = 16;     // distance range in source pixels
};

struct FontFace {
  std::string family;
  int weight = 400;
  bool italic = false;
  int source_size_px = 48;
  int pixel_range = 16;
  uint64_t ttf_fnv1a64 = 0;      // of the whole font file
  std::vector<std::string> prebake;  // the family's prebake list from the manifest
  std::string file;                  // project-relative font path from the manifest
  TrueTypeFont font;
  float em_scale = 0.0f;  // pixels per font unit at the source size
  FontMetrics metrics;    // at the source size
};

struct GlyphRecord {
  int page = -1;  // -1: no bitmap in any page
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;  // rectangle in page pixels
  float width = 0.0f, height = 0.0f;
  // From the pen position on the baseline to the bitmap's top-left corner,
  // source pixels, y downward.
  float x_offset = 0.0f, y_offset = 0.0f;
  float advance = 0.0f;  // source pixels
  bool missing = false;  // the face has no glyph for the code point
};

struct AtlasPage {
  uint64_t handle = 0;  // texture from the page callback; 0 for a memory page
  int width = 0;
  int height = 0;
  int cursor_x = 0;
  int cursor_y = 0;
  int row_height = 0;
  std::vector<uint8_t> pixels;  // width x height, only without a page callback
};

struct GlyphLookup {
  const GlyphRecord* glyph = nullptr;  // null when the library has no usable face
  uint64_t page_handle = 0;
  int page_width = 0;
  int page_height = 0;
  float source_size_px = 48.0f;
  float pixel_range = 16.0f;
};

// The high 32 bits name the face, the low 32 bits the code point.
inline uint64_t glyph_key(int face, uint32_t code_point) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(face)) << 32) | code_point;
}

// Hashing of family names that also takes string views.
struct FamilyNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class FontLibrary {
 public:
  // Creates a GPU page texture; 0 means failure.
  using CreatePageFn = uint64_t (*)(void* user, int width, int height);
  // Writes a rectangle of 8-bit pixels (rows of width bytes, top row first).
  using UploadRegionFn = void (*)(void* user, uint64_t handle, int x, int y, int width, int height,
                                  const uint8_t* pixels);

  // Registers a face and returns its index, or -1 (with a warning) when the
  // bytes are not a usable TrueType font. A second face with the same
  // family, weight and style stays registered; the first wins every choice.
  int add_face(const std::string& family, int weight, bool italic, std::vector<uint8_t> ttf, SdfParams params);
  // The face for a request: the family's faces of the asked style (all of
  // them when it has none), nearest in weight; the default family for an
  // empty or unknown name (unknown names are warned about once). -1 only
  // when no face is usable.
  int find_family(std::string_view family, int weight, bool italic);
  // The face that draws `code_point` for a requested face: the face itself,
  // the fallback families, the default face, or the face's U+FFFD; -1 when
  // none. Cached, negative results included.
  int resolve_face(int face, uint32_t code_point);
  // The glyph to draw, baked on first use. An invalid face means the default
  // face.
  GlyphLookup glyph(int face, uint32_t code_point);
  // Advance at a drawing size; 0.3 x size_px without a glyph.
  float advance(int face, uint32_t code_point, float size_px);
  // Ascent at a drawing size; 0.8 x size_px without a default face.
  float ascent(int face, float size_px) const;
  // Metrics at the face's source size; all zero without a default face.
  FontMetrics face_metrics(int face) const;
  // The face's source size; 48 without a default face.
  float source_size(int face) const;
  // The cached record of (face, code point), baked and packed on first call.
  // Records are never removed, so references stay valid.
  const GlyphRecord& bake_glyph(int face, uint32_t code_point);
  // Appends a page and returns its index, or -1 when the page callback fails.
  int create_page(int width, int height);
  // Writes pixels into a page (through the callback for a GPU page).
  void upload_region(int page, int x, int y, int width, int height, const uint8_t* pixels);

  std::vector<FontFace> faces;
  std::unordered_map<std::string, std::vector<int>, FamilyNameHash, std::equal_to<>> families;
  std::vector<std::string> fallback;
  int default_face = -1;
  std::vector<AtlasPage> pages;
  int page_size = 1024;
  int current_page = -1;
  std::unordered_map<uint64_t, GlyphRecord> glyph_cache;
  std::unordered_map<uint64_t, int> face_cache;
  std::unordered_set<std::string> warned_families;
  std::unordered_set<uint32_t> warned_code_points;
  bool page_failure_warned = false;
  void* page_user = nullptr;
  CreatePageFn create_page_fn = nullptr;
  UploadRegionFn upload_region_fn = nullptr;

 private:
  bool valid_face(int face) const { return face >= 0 && face < static_cast<int>(faces.size()); }
  // An invalid index becomes the default face (which may be -1).
  int face_or_default(int face) const { return valid_face(face) ? face : default_face; }
  bool has_glyph(int face, uint32_t code_point) const;
  void place_bitmap(GlyphRecord& record, const SdfBitmap& bitmap);
};

}  // namespace game
