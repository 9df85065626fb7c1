#include "renderer/render3d/effects/decal_atlas.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "assets/mip_chain.h"
#include "renderer/render3d/effect_records_3d.h"

namespace game {
namespace {

// Cells an item of `side` texels takes: itself plus a gutter on both sides.
int32_t cells_for(int32_t side) { return (std::max(side, 1) + 2 * kDecalAtlasGutter + kDecalAtlasCell - 1) / kDecalAtlasCell; }

int32_t power_of_two_at_least(int64_t v) {
  int64_t p = 1;
  while (p < v) p <<= 1;
  return p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

struct CellItem {
  size_t index = 0;
  int32_t cw = 0, ch = 0;
};

// One skyline pass at `width` cells: each item's cell position, and the
// highest column reached (at least the minimum height).
int32_t skyline_pass(const std::vector<CellItem>& order, int32_t width, std::vector<DecalAtlasRect>& cells) {
  std::vector<int32_t> heights(static_cast<size_t>(width), 0);
  int32_t highest = kDecalAtlasMinCellRows;
  for (const CellItem& item : order) {
    int32_t best_base = INT32_MAX, best_x = 0;
    for (int32_t x = 0; x + item.cw <= width; ++x) {
      int32_t base = 0;
      for (int32_t c = x; c < x + item.cw && base <= best_base; ++c) base = std::max(base, heights[c]);
      if (base < best_base) {
        best_base = base;
        best_x = x;
      }
    }
    for (int32_t c = best_x; c < best_x + item.cw; ++c) heights[c] = best_base + item.ch;
    cells[item.index] = {best_x, best_base, item.cw, item.ch};
    highest = std::max(highest, best_base + item.ch);
  }
  return highest;
}

}  // namespace

std::array<float, 4> DecalAtlasPacking::uv_rect(const DecalAtlasRect& rect) const {
  if (width <= 0 || height <= 0 || rect.w <= 0 || rect.h <= 0) return {0, 0, 0, 0};
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  return {static_cast<float>(rect.x) / fw, static_cast<float>(rect.y) / fh, static_cast<float>(rect.w) / fw,
          static_cast<float>(rect.h) / fh};
}

void DecalAtlasLevel::copy_image(const DecalAtlasRect& rect, const uint8_t* pixels, int32_t w, int32_t h) {
  if (pixels == nullptr || w <= 0 || h <= 0) return;
  const int32_t x0 = std::max(rect.x - kDecalAtlasGutter, 0);
  const int32_t x1 = std::min(rect.x - kDecalAtlasGutter + cells_for(w) * kDecalAtlasCell, width);
  const int32_t y0 = std::max(rect.y - kDecalAtlasGutter, 0);
  const int32_t y1 = std::min(rect.y - kDecalAtlasGutter + cells_for(h) * kDecalAtlasCell, height);
  if (x0 >= x1 || y0 >= y1) return;
  // The image's own columns inside the block, copied whole; the gutter
  // columns either side repeat the first and last texel of the row.
  const int32_t inner0 = std::clamp(rect.x, x0, x1), inner1 = std::clamp(rect.x + w, x0, x1);
  for (int32_t j = y0; j < y1; ++j) {
    const uint8_t* src_row = pixels + static_cast<size_t>(std::clamp(j - rect.y, 0, h - 1)) * w * 4;
    uint8_t* dst_row = texels.data() + static_cast<size_t>(j) * width * 4;
    for (int32_t i = x0; i < inner0; ++i) std::memcpy(dst_row + i * 4, src_row, 4);
    if (inner1 > inner0)
      std::memcpy(dst_row + inner0 * 4, src_row + static_cast<size_t>(inner0 - rect.x) * 4,
                  static_cast<size_t>(inner1 - inner0) * 4);
    for (int32_t i = inner1; i < x1; ++i) std::memcpy(dst_row + i * 4, src_row + static_cast<size_t>(w - 1) * 4, 4);
  }
}

std::array<uint8_t, 4> DecalAtlasLevel::downsample_texel(int32_t x, int32_t y) const {
  const int32_t xs[2] = {std::min(2 * x, width - 1), std::min(2 * x + 1, width - 1)};
  const int32_t ys[2] = {std::min(2 * y, height - 1), std::min(2 * y + 1, height - 1)};
  const uint8_t* taps[4];
  for (int k = 0; k < 4; ++k) taps[k] = texels.data() + (static_cast<size_t>(ys[k / 2]) * width + xs[k % 2]) * 4;
  std::array<uint8_t, 4> out{};
  average_srgb_texel(out.data(), taps);
  return out;
}

DecalAtlasPacking pack_decal_atlas(std::span<const DecalAtlasSize> items) {
  DecalAtlasPacking result;
  if (items.empty()) {
    result.ok = true;
    result.width = result.height = kDecalAtlasCell;
    return result;
  }
  std::vector<CellItem> order(items.size());
  int32_t width = kDecalAtlasInitialCells;
  for (size_t i = 0; i < items.size(); ++i) {
    order[i] = {i, cells_for(items[i].w), cells_for(items[i].h)};
    if (order[i].cw > width) width = power_of_two_at_least(order[i].cw);
  }
  std::stable_sort(order.begin(), order.end(), [](const CellItem& a, const CellItem& b) {
    return a.ch != b.ch ? a.ch > b.ch : a.cw > b.cw;
  });

  std::vector<DecalAtlasRect> cells(items.size());
  bool fitted = false;
  int32_t highest = 0;
  for (; static_cast<int64_t>(width) * kDecalAtlasCell <= kDecalAtlasMaxSide; width *= 2) {
    highest = skyline_pass(order, width, cells);
    if (highest <= 2 * width) {
      fitted = true;
      break;
    }
  }
  if (!fitted) return result;

  result.width = width * kDecalAtlasCell;
  result.height = power_of_two_at_least(static_cast<int64_t>(highest) * kDecalAtlasCell);
  if (result.height > kDecalAtlasMaxSide) return result;
  result.rects.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    result.rects[i] = {cells[i].x * kDecalAtlasCell + kDecalAtlasGutter, cells[i].y * kDecalAtlasCell + kDecalAtlasGutter,
                       std::max(items[i].w, 1), std::max(items[i].h, 1)};
  }
  result.ok = true;
  return result;
}

std::vector<DecalAtlasLevel> build_atlas_levels(const DecalAtlasPacking& packing,
                                                std::span<const std::shared_ptr<const DecalImage3D>> images) {
  std::vector<DecalAtlasLevel> levels;
  if (packing.width <= 0 || packing.height <= 0) return levels;
  levels.reserve(kDecalAtlasLevels);
  DecalAtlasLevel& base = levels.emplace_back();
  base.width = packing.width;
  base.height = packing.height;
  base.texels.assign(static_cast<size_t>(base.width) * base.height * 4, 0);

  const uint8_t* to_srgb = linear_to_srgb_table();
  std::vector<uint8_t> converted;
  for (size_t i = 0; i < images.size() && i < packing.rects.size(); ++i) {
    const DecalImage3D* image = images[i].get();
    if (image == nullptr || image->width <= 0 || image->height <= 0) continue;
    const size_t bytes = static_cast<size_t>(image->width) * image->height * 4;
    if (image->pixels.size() < bytes) continue;
    const uint8_t* pixels = image->pixels.data();
    if (image->data) {
      converted.resize(bytes);
      for (size_t t = 0; t < bytes; t += 4) {
        converted[t] = to_srgb[pixels[t]];
        converted[t + 1] = to_srgb[pixels[t + 1]];
        converted[t + 2] = to_srgb[pixels[t + 2]];
        converted[t + 3] = 255;
      }
      pixels = converted.data();
    }
    base.copy_image(packing.rects[i], pixels, image->width, image->height);
  }

  while (static_cast<int32_t>(levels.size()) < kDecalAtlasLevels) {
    const DecalAtlasLevel& prev = levels.back();
    DecalAtlasLevel next;
    next.width = std::max(prev.width / 2, 1);
    next.height = std::max(prev.height / 2, 1);
    next.texels.resize(static_cast<size_t>(next.width) * next.height * 4);
    // The whole level at once: the same texels as downsample_texel gives.
    halve_srgb(prev.texels.data(), prev.width, prev.height, next.texels.data());
    levels.push_back(std::move(next));
  }
  return levels;
}

std::string decal_atlas_full_text(std::span<const std::shared_ptr<const DecalImage3D>> images) {
  std::string text = "the decal textures do not fit one " + std::to_string(kDecalAtlasMaxSide) + " x " +
                     std::to_string(kDecalAtlasMaxSide) + " atlas: ";
  for (size_t i = 0; i < images.size(); ++i) {
    if (i > 0) text += ", ";
    const DecalImage3D* image = images[i].get();
    if (image == nullptr) continue;
    text += image->path + " (" + std::to_string(image->width) + "x" + std::to_string(image->height) + ")";
  }
  return text;
}

}  // namespace game
