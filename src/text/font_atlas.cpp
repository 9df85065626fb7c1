// Glyph baking, the shelf packer and the atlas pages of the font library.
#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "text/font_library.h"

namespace game {

// One record per (face, code point) pair: a cache hit returns at once, otherwise the glyph is
// measured, baked and handed to place_bitmap. An invalid face gets a cached missing record too, so
// the caller still has a reference to read.
const GlyphRecord& FontLibrary::bake_glyph(int face, uint32_t cp) {
  const uint64_t key = glyph_key(face, cp);
  if (auto it = glyph_cache.find(key); it != glyph_cache.end()) return it->second;
  GlyphRecord record;
  const FontFace* f = valid_face(face) ? &faces[face] : nullptr;
  // Glyph 0 is the font's missing-glyph slot, so an invalid face and an unmapped code point take
  // the same branch.
  const int g = f != nullptr ? f->font.find_glyph(cp) : 0;
  if (g == 0) {
    record.missing = true;
    // 0.3 em in source pixels: a 48 px face gives 14.4, which advance() scales to 0.3 of the
    // drawing size.
    record.advance = 0.3f * static_cast<float>(f != nullptr ? f->source_size_px : 48);
  } else {
    record.advance = f->font.advance(g, f->em_scale);
    const SdfBitmap bitmap = f->font.bake_sdf(g, f->em_scale, f->pixel_range);
    if (bitmap.width > 0 && bitmap.height > 0) place_bitmap(record, bitmap);
  }
  // Cached also without a bitmap, so a failed glyph is not retried.
  return glyph_cache.emplace(key, record).first->second;
}

void FontLibrary::place_bitmap(GlyphRecord& record, const SdfBitmap& bitmap) {
  const int w = bitmap.width;
  const int h = bitmap.height;
  // A bitmap too large for page_size gets a bigger square page: with 1024, a 1100x40 bitmap asks
  // for 1102x1102.
  const int dim = std::max(page_size, std::max(w, h) + 2);
  if (current_page == -1) {
    current_page = create_page(dim, dim);
    if (current_page == -1) return;
  }
  AtlasPage* page = &pages[current_page];
  // One pixel stays empty to the right of and below a bitmap. On a 1024 wide page with the cursor
  // at 1000, a 30 wide bitmap needs 1031, so a new shelf starts under the tallest bitmap of the
  // old one.
  if (page->cursor_x + w + 1 > page->width) {
    page->cursor_x = 0;
    page->cursor_y += page->row_height + 1;
    page->row_height = 0;
  }
  if (page->cursor_y + h >= page->height || w + 1 > page->width) {
    // Packing goes on in the new page and does not return to room left in the old one. On failure
    // current_page becomes -1, so the next bitmap tries again.
    current_page = create_page(dim, dim);
    if (current_page == -1) return;
    // create_page appends to pages, which may move the elements, so the old pointer must not be
    // used after it.
    page = &pages[current_page];
  }
  const int x = page->cursor_x;
  const int y = page->cursor_y;
  page->row_height = std::max(page->row_height, h);
  page->cursor_x = x + w + 1;
  upload_region(current_page, x, y, w, h, bitmap.pixels.data());
  record.page = current_page;
  record.x0 = static_cast<float>(x);
  record.y0 = static_cast<float>(y);
  record.x1 = static_cast<float>(x + w);
  record.y1 = static_cast<float>(y + h);
  record.width = static_cast<float>(w);
  record.height = static_cast<float>(h);
  record.x_offset = static_cast<float>(bitmap.x_offset);
  record.y_offset = static_cast<float>(bitmap.y_offset);
}

int FontLibrary::create_page(int width, int height) {
  AtlasPage page;
  page.width = width;
  page.height = height;
  if (create_page_fn != nullptr) {
    page.handle = create_page_fn(page_user, width, height);
    if (page.handle == 0) {
      if (!page_failure_warned) {
        page_failure_warned = true;
        platform::log_warning("[font] atlas page creation failed (%dx%d) — new glyphs will render as blanks", width,
                              height);
      }
      return -1;
    }
  } else {
    page.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  const int index = static_cast<int>(pages.size());
  pages.push_back(std::move(page));
  platform::log_info("[font] atlas page #%d created (%dx%d R8)", index, width, height);
  return index;
}

void FontLibrary::upload_region(int page, int x, int y, int width, int height, const uint8_t* pixels) {
  if (page < 0 || page >= static_cast<int>(pages.size()) || pixels == nullptr) return;
  AtlasPage& p = pages[page];
  if (p.handle != 0 && upload_region_fn != nullptr) {
    upload_region_fn(page_user, p.handle, x, y, width, height, pixels);
    return;
  }
  if (p.pixels.empty()) return;
  // A region that does not fit the page is clipped rather than written past it.
  for (int row = 0; row < height; ++row) {
    const int py = y + row;
    if (py < 0 || py >= p.height) continue;
    const int x_begin = std::max(x, 0);
    const int x_end = std::min(x + width, p.width);
    if (x_end <= x_begin) continue;
    // The source offset follows the clipping: x = -2 with width 5 starts at page column 0, skips 2
    // source bytes and copies 3.
    std::memcpy(p.pixels.data() + static_cast<size_t>(py) * p.width + x_begin,
                pixels + static_cast<size_t>(row) * width + (x_begin - x), static_cast<size_t>(x_end - x_begin));
  }
}

}  // namespace game
