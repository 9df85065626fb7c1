/*
 * Turns encoded image bytes into pixel buffers in plain vectors, so no SDL or stb allocation
 * outlives a call. PNG and JPEG pass a header check against the process-wide limits, are loaded by
 * SDL_image and repacked as RGBA8, then optionally get a mip chain. SVG text is loaded twice, once
 * to learn its size and once at the scaled size. Height maps go through stb_image instead, which
 * keeps 16-bit samples. Failures return false with a reason, which the path-based entry wraps in
 * an asset error.
 */
#include "assets/image_decode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <stb/stb_image.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include "assets/asset_read.h"

namespace game {
namespace {

// SDL_image's format set-up keeps a plain counter; do it once, before any
// worker decodes.
void init_image_formats() {
  // Callers arriving during the first call wait until it has finished, so no decode starts on
  // half-initialised formats.
  static std::once_flag once;
  std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

// Copied into a string at once, because SDL reuses the thread's error buffer for its next error.
std::string sdl_error() { return SDL_GetError(); }

// Copies a surface into packed RGBA8 rows after converting it to ABGR8888
// (bytes R, G, B, A in memory). Frees `loaded` whatever happens.
bool surface_to_rgba8(SDL_Surface* loaded, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels,
                      std::string& reason) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    reason = "cannot convert to RGBA8: " + sdl_error();
    return false;
  }
  width = rgba->w;
  height = rgba->h;
  const size_t row = static_cast<size_t>(width) * 4;
  pixels.assign(row * static_cast<size_t>(height), 0);
  const bool locked = SDL_MUSTLOCK(rgba) ? SDL_LockSurface(rgba) == 0 : true;
  if (locked) {
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    // Rows are copied one at a time because the surface's pitch may exceed width x 4, while
    // `pixels` has no padding.
    for (int32_t y = 0; y < height; ++y) std::memcpy(pixels.data() + row * y, src + static_cast<size_t>(y) * rgba->pitch, row);
    if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  }
  SDL_FreeSurface(rgba);
  return true;
}

bool has_png_signature(const uint8_t* bytes, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return size >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

// Atomics, so a worker can read a limit without a lock while another thread stores a new one.
std::atomic<int32_t> g_max_dimension{ImageDecodeLimits{}.max_dimension};
std::atomic<uint64_t> g_max_bytes{ImageDecodeLimits{}.max_bytes};

// Refuses, from the header alone, an image past the limits. A header stb
// cannot read is left to the decoder, which reports its own reason.
bool header_within_limits(const uint8_t* bytes, int len, std::string& reason) {
  int w = 0, h = 0, channels = 0;
  // One copy serves both the comparisons and the messages, so a refusal quotes the limit it was
  // tested against.
  const ImageDecodeLimits limits = image_decode_limits();
  if (!stbi_info_from_memory(bytes, len, &w, &h, &channels)) {
    // stb's header reader itself refuses a PNG past 2^30 bytes of pixels;
    // read such a size from the IHDR chunk so the refusal can name it.
    if (!has_png_signature(bytes, static_cast<size_t>(len)) || len < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
      return true;
    }
    // PNG stores its sizes big-endian: bytes 00 00 80 00 read as 32768. Width sits at offset 16
    // and height at 20, hence the minimum of 24 bytes above.
    const auto be32 = [&](int at) {
      return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
             uint32_t(bytes[at + 3]);
    };
    const uint32_t pw = be32(16), ph = be32(20);
    // Tested before the casts below, since a value above INT_MAX has no int equivalent.
    if (pw > uint32_t(INT_MAX) || ph > uint32_t(INT_MAX)) {
      reason = "the header says " + std::to_string(pw) + " x " + std::to_string(ph) + " pixels; not decoded";
      return false;
    }
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
  }
  const std::string size = std::to_string(w) + " x " + std::to_string(h);
  // A side exactly at the limit passes.
  if (w > limits.max_dimension || h > limits.max_dimension) {
    reason = "the header says " + size + " pixels, larger than the texture limit of " +
             std::to_string(limits.max_dimension) + " pixels a side; not decoded";
    return false;
  }
  // Computed in 64 bits, where two int sides times 4 cannot overflow. 16384 x 16384 needs 1024
  // MiB, so it passes the default side limit but not the default 512 MiB.
  const uint64_t need = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
  if (limits.max_bytes > 0 && need > limits.max_bytes) {
    reason = "the header says " + size + " pixels (" + std::to_string(need >> 20) +
             " MiB decoded), more than the loader's memory budget of " + std::to_string(limits.max_bytes >> 20) +
             " MiB; not decoded";
    return false;
  }
  return true;
}

// stb returns a null pointer when it has no reason recorded, and a std::string must not be built
// from that.
std::string stb_reason() {
  const char* r = stbi_failure_reason();
  return r ? r : "unknown";
}

}  // namespace

void set_image_decode_limits(const ImageDecodeLimits& limits) {
  g_max_dimension = limits.max_dimension;
  g_max_bytes = limits.max_bytes;
}

ImageDecodeLimits image_decode_limits() { return {g_max_dimension.load(), g_max_bytes.load()}; }

// The outputs are reset first, so a refusal at any check before the conversion leaves a 0 x 0 size
// and no pixels.
bool decode_image_rgba8(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height,
                        std::vector<uint8_t>& pixels, std::string& reason) {
  width = 0;
  height = 0;
  pixels.clear();
  init_image_formats();
  // SDL and stb both take the length as an int, so this has to precede the casts below.
  if (size > static_cast<size_t>(INT_MAX)) {
    reason = "cannot open the bytes: the image is larger than 2 GiB";
    return false;
  }
  if (!header_within_limits(bytes, static_cast<int>(size), reason)) return false;
  SDL_RWops* stream = SDL_RWFromConstMem(bytes, static_cast<int>(size));
  if (!stream) {
    reason = "cannot open the bytes: " + sdl_error();
    return false;
  }
  // The 1 hands the stream to SDL_image, which closes it on success and on failure alike.
  SDL_Surface* loaded = IMG_Load_RW(stream, 1);
  if (!loaded) {
    reason = "not an image SDL_image reads (PNG / JPEG): " + sdl_error();
    return false;
  }
  return surface_to_rgba8(loaded, width, height, pixels, reason);
}

bool decode_image_bytes(const uint8_t* bytes, size_t size, TextureContent content, bool mips, DecodedTexture& out,
                        std::string& reason) {
  out = DecodedTexture{};
  out.content = content;
  MipLevel level;
  if (!decode_image_rgba8(bytes, size, level.width, level.height, level.pixels, reason)) return false;
  out.width = level.width;
  out.height = level.height;
  // Premultiplied colour keeps a single level whatever `mips` says, and a 1 x 1 image has nothing
  // below it to generate.
  const bool chain = mips && content != TextureContent::PremultipliedColor && (level.width > 1 || level.height > 1);
  if (chain) {
    // Data is averaged byte by byte, while colour is averaged in linear light and weighted by
    // alpha. Both generators copy the base image in as level 0.
    out.levels = content == TextureContent::Data
                     ? generate_mip_chain(level.pixels.data(), level.width, level.height)
                     : generate_mip_chain_srgb(level.pixels.data(), level.width, level.height);
  } else {
    out.levels.push_back(std::move(level));
  }
  return true;
}

bool rasterize_svg(const std::string& svg, float scale, DecodedTexture& out, std::string& reason) {
  out = DecodedTexture{};
  out.content = TextureContent::Color;
  init_image_formats();
  if (svg.size() > static_cast<size_t>(INT_MAX)) {
    reason = "nsvgParse failed";
    return false;
  }
  // The intrinsic size first: SDL_image rasterises at it and reports it.
  SDL_RWops* stream = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  if (!stream) {
    reason = "nsvgParse failed";
    return false;
  }
  SDL_Surface* intrinsic = IMG_LoadSVG_RW(stream);
  // Unlike IMG_Load_RW with its free flag, the SVG loaders leave the stream open, so it is closed
  // here whether or not the load worked.
  SDL_RWclose(stream);
  if (!intrinsic) {
    reason = "nsvgParse failed";
    return false;
  }
  const int iw = intrinsic->w, ih = intrinsic->h;
  SDL_FreeSurface(intrinsic);
  if (iw <= 0 || ih <= 0) {
    reason = "the SVG has zero intrinsic size";
    return false;
  }
  // Rounds to the nearest pixel: 33 at scale 1.5 is 49.5 and becomes 50. A side of 1 at scale 0.25
  // becomes 0 and is refused below.
  const int w = static_cast<int>(iw * scale + 0.5f), h = static_cast<int>(ih * scale + 0.5f);
  if (w <= 0 || h <= 0) {
    reason = "the SVG rasterises to zero pixels at this scale";
    return false;
  }
  // The first stream is already closed, so the same text is opened again for the sized pass.
  stream = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* sized = stream ? IMG_LoadSizedSVG_RW(stream, w, h) : nullptr;
  if (stream) SDL_RWclose(stream);
  if (!sized) {
    reason = "nsvgCreateRasterizer failed";
    return false;
  }
  MipLevel level;
  if (!surface_to_rgba8(sized, level.width, level.height, level.pixels, reason)) return false;
  out.width = level.width;
  out.height = level.height;
  out.levels.push_back(std::move(level));
  return true;
}

// `out` is marked as a KTX2 payload even though the call fails, and its raw payload stays empty,
// so decoded_texture_size gives 0 for it.
bool refuse_ktx2(const uint8_t*, size_t, TextureContent content, DecodedTexture& out, std::string& reason) {
  out = DecodedTexture{};
  out.ktx2_payload = true;
  out.content = content;
  reason = "libktx is not compiled in";
  return false;
}

bool decode_texture_bytes(const AssetReadSnapshot& snapshot, const std::string& path, TextureContent content, bool mips,
                          DecodedTexture& out, AssetError& error) {
  std::vector<uint8_t> bytes;
  AssetReadOrigin origin;
  // `origin` is used in both messages: by itself when the read fails, and together with the bytes
  // when the decode does.
  if (!snapshot.read_bytes(path, bytes, &origin)) {
    error = {"texture.file.missing", "'" + path + "' could not be read" + asset_origin_note(origin)};
    return false;
  }
  std::string reason;
  if (!decode_image_bytes(bytes.data(), bytes.size(), content, mips, out, reason)) {
    error = {"texture.decode.failed", "'" + path + "'" + asset_origin_note(origin, &bytes) + ": " + reason};
    return false;
  }
  return true;
}

bool decode_heightmap_png(const uint8_t* bytes, size_t size, HeightmapImage& out, std::string& reason) {
  out = HeightmapImage{};
  if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) {
    reason = "empty file";
    return false;
  }
  // stb_image also reads other formats, so the signature is what restricts height maps to PNG.
  if (!has_png_signature(bytes, size)) {
    reason = "not a PNG file (heightmaps are 16-bit (or 8-bit) greyscale PNGs)";
    return false;
  }
  const int len = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, len, &w, &h, &channels)) {
    reason = "not a PNG stb_image can read (" + stb_reason() + ")";
    return false;
  }
  // The check counts 4 bytes a pixel, which is also the size of the two 16-bit channels stb
  // allocates below.
  if (!header_within_limits(bytes, len, reason)) return false;
  const bool sixteen = stbi_is_16_bit_from_memory(bytes, len) != 0;
  int file_channels = 0;
  // Asking for 2 channels gives interleaved grey and alpha whatever the file holds, while
  // `file_channels` still receives the file's own count. An 8-bit grey of 200 is widened to 200 x
  // 257 = 51400.
  stbi_us* data = stbi_load_16_from_memory(bytes, len, &w, &h, &file_channels, 2);
  if (!data) {
    reason = "PNG decode failed (" + stb_reason() + ")";
    return false;
  }
  out.width = w;
  out.height = h;
  out.bit_depth = sixteen ? 16 : 8;
  out.channels = file_channels;
  const size_t count = static_cast<size_t>(w) * h;
  // stb fills in an opaque alpha for files without one, so alpha is kept only when the file itself
  // has that channel.
  const bool has_alpha = file_channels == 2 || file_channels == 4;
  out.normalized.resize(count);
  out.samples.resize(count);
  if (has_alpha) out.alpha.resize(count);
  for (size_t i = 0; i < count; ++i) {
    out.samples[i] = data[i * 2];
    out.normalized[i] = data[i * 2] / 65535.0f;
    if (has_alpha) out.alpha[i] = data[i * 2 + 1];
  }
  stbi_image_free(data);
  return true;
}

// A 4 x 4 texture with its full chain counts 64 + 16 + 4 = 84 bytes.
uint64_t decoded_texture_size(const DecodedTexture& texture) {
  if (texture.ktx2_payload) return texture.raw_payload.size();
  uint64_t total = 0;
  for (const MipLevel& level : texture.levels) total += level.pixels.size();
  return total;
}

}  // namespace game
