#pragma once
// The decal atlas on the CPU: every decal image of a frame packed into one
// RGBA8 sRGB texture of six levels. Images sit in blocks of whole 32-texel
// cells with at least 16 texels of repeated edge around them, so the five
// smaller levels never mix two images (32 / 2^5 = 1 texel at the smallest).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace game {

struct DecalImage3D;

inline constexpr int32_t kDecalAtlasCell = 32;
inline constexpr int32_t kDecalAtlasGutter = 16;
inline constexpr int32_t kDecalAtlasMaxSide = 8192;
inline constexpr int32_t kDecalAtlasInitialCells = 8;
inline constexpr int32_t kDecalAtlasMinCellRows = 2;
inline constexpr int32_t kDecalAtlasLevels = 6;
inline constexpr int32_t kDecalCloudBlockSide = 256;

struct DecalAtlasRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const DecalAtlasRect&) const = default;
};

struct DecalAtlasSize {
  int32_t w = 0, h = 0;
};

struct DecalAtlasPacking {
  bool ok = false;
  int32_t width = 0, height = 0;
  std::vector<DecalAtlasRect> rects;  // one per packed item, in input order

  // {u, v, w, h} of `rect` in the atlas; all 0 for an empty rect or atlas.
  std::array<float, 4> uv_rect(const DecalAtlasRect& rect) const;
};

struct DecalAtlasLevel {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> texels;  // width x height RGBA8, top row first

  // Fills the whole cell block of the image placed at `rect` from its
  // `w` x `h` texels; the gutter repeats the image's edge texels.
  void copy_image(const DecalAtlasRect& rect, const uint8_t* pixels, int32_t w, int32_t h);
  // Texel (x, y) of the next smaller level, built from this one.
  std::array<uint8_t, 4> downsample_texel(int32_t x, int32_t y) const;
};

// Packs items of these sizes (cell-aligned skyline, leftmost-lowest, the
// width doubling until everything fits into a square no wider than 8192).
DecalAtlasPacking pack_decal_atlas(std::span<const DecalAtlasSize> items);

// The six levels of a packed atlas. `images` runs beside the packing's
// rects; a null entry (the cloud block) stays transparent black. Data
// images are stored through linear_to_srgb_table with alpha 255, so the
// sampler's sRGB decoding returns their bytes.
std::vector<DecalAtlasLevel> build_atlas_levels(const DecalAtlasPacking& packing,
                                                std::span<const std::shared_ptr<const DecalImage3D>> images);

// Why a set of images does not fit: the limit, then "name (WxH)" per image.
std::string decal_atlas_full_text(std::span<const std::shared_ptr<const DecalImage3D>> images);

}  // namespace game
