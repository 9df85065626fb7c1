// The layer texture arrays of a layered terrain and the set a node keeps.
#include "loader/terrain/terrain_layer_arrays.h"

#include <algorithm>
#include <string>

#include "assets/asset_error.h"
#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/image_decode.h"
#include "assets/texture.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "loader/terrain/terrain_load_text.h"
#include "loader/terrain/terrain_region_files.h"
#include "renderer/renderer.h"

namespace game {

namespace {

// A texture slot while building: which layer key it is and what it holds.
struct Slot {
  std::string key;
  // Empty where the layer names no texture of this kind; the slot still keeps its place, so the
  // index arithmetic holds.
  std::string path;
  // Owns the decoded image while raw pointers to it go to the packing step; null wherever path is
  // empty.
  std::shared_ptr<DecodedImage> pixels;
};

using terrain_load::fail;
using terrain_load::normalized_or_written;
using terrain_load::size_text;

// The default bytes of a missing source, per target byte.
constexpr uint8_t kAlbedoDefault[4] = {255, 255, 255, 128};
// 128, 128 is the x and y of a flat normal; the two 255s mean fully rough and not occluded.
constexpr uint8_t kNormalDefault[4] = {128, 128, 255, 255};

// Loads one slot. False with the diagnostic on a missing, unreadable or
// oversized texture or one whose size differs from the reference.
bool load_slot(SceneLoader& loader, Slot& slot, const Slot*& reference, Scene3DDiag& diag) {
  constexpr const char* kMissing = "scene3d.terrain.layers.texture_missing";
  if (!is_project_relative_path(slot.path)) {
    return fail(diag, kMissing, slot.key, terrain_unsafe_path_detail(slot.path),
                "check the path (a project-root-relative PNG)");
  }
  AssetError error;
  slot.pixels = loader.load_pixels(slot.path, error);
  if (!slot.pixels && error.code == "pixels.file.missing") {
    return fail(diag, kMissing, slot.key, "'" + slot.path + "' could not be read",
                "check the path (a project-root-relative PNG)");
  }
  // Watched before the decode check, so a file that fails to decode is on the watch list although
  // this load is refused. A file reported as missing has already returned above and is not watched
  // here.
  loader.watch_path(resolve_project_path(slot.path));
  if (!slot.pixels) return fail(diag, kMissing, slot.key, "'" + slot.path + "': " + error.message, "save the texture as a PNG");
  const int32_t w = slot.pixels->width, h = slot.pixels->height;
  const std::string limit = std::to_string(kTerrainLayerMaxSide);
  // Checked before the reference is chosen, so an oversized texture can't become the size the
  // others are measured against.
  if (w > kTerrainLayerMaxSide || h > kTerrainLayerMaxSide) {
    return fail(diag, "scene3d.terrain.layers.texture_too_large", slot.key,
                "'" + slot.path + "' is " + size_text(w, h) + " (the layers' arrays take at most " + limit +
                    " per side)",
                "resample every layer texture to one size of at most " + limit +
                    " (512 or 1024 is plenty: the layers repeat and are hex-tiled)");
  }
  // The first texture that loads sets the size for all later ones. The pointer goes into the
  // caller's slot vector, which therefore must not grow or be cleared while the reference is in
  // use.
  if (reference == nullptr) {
    reference = &slot;
    return true;
  }
  const int32_t w0 = reference->pixels->width, h0 = reference->pixels->height;
  // With a 1024 x 1024 reference, a 512 x 512 texture is refused here: the layers of one texture
  // array share their dimensions, and nothing in this loader resamples.
  if (w != w0 || h != h0) {
    return fail(diag, "scene3d.terrain.layers.texture_size", slot.key,
                "'" + slot.path + "' is " + size_text(w, h) + ", but " + reference->key + " ('" + reference->path +
                    "') is " + size_text(w0, h0) + ": every layer texture is a layer of one texture array",
                "resize every texture of every layer to one size (" + size_text(w0, h0) + ")");
  }
  return true;
}

// Without a device in a tool run the arrays keep their size only, as every
// texture of such a run does.
bool make_array(Texture& t, gpu::Device* device, int32_t w, int32_t h, const std::vector<std::vector<MipLevel>>& layers,
                TextureContent content) {
  // The empty check protects front() below; an empty list goes on to create_array_rgba8 even
  // without a device.
  if (device == nullptr && textures_without_gpu() && !layers.empty()) {
    t.release();
    t.width = w;
    t.height = h;
    // The first layer's level count stands for all, because every layer was packed with the same
    // width, height and mips flag.
    t.levels = static_cast<uint32_t>(layers.front().size());
    t.layers = static_cast<uint32_t>(layers.size());
    t.content = content;
    t.size_only = true;
    return true;
  }
  return create_array_rgba8(t, device, w, h, layers, content);
}

// Steps that build the arrays from the layers' textures; false with the
// diagnostic when a texture or the GPU refuses.
bool build_arrays(SceneLoader& loader, const TerrainLayeredMaterial3D& material, bool nearest,
                  std::shared_ptr<TerrainLayerArrays3D>& out, Scene3DDiag& diag) {
  const size_t count = material.layers.size();
  // Sized once and never grown, so the reference pointer stays valid. Layer i's texture of a kind
  // sits at i * 5 + kind: layer 2, kind 3 is slot 13.
  std::vector<Slot> slots(count * 5);
  const Slot* reference = nullptr;
  for (size_t i = 0; i < count; ++i) {
    for (int kind = 0; kind < 5; ++kind) {
      const std::string& written = terrain_layer_texture_path(material.layers[i], kind);
      // An unnamed texture is no error: its slot stays empty and the packing writes the default
      // bytes for it.
      if (written.empty()) continue;
      Slot& slot = slots[i * 5 + static_cast<size_t>(kind)];
      slot.key = "material.terrain_layers[" + std::to_string(i) + "]." + kTerrainLayerTextureKinds[kind];
      slot.path = normalized_or_written(written);
      if (!load_slot(loader, slot, reference, diag)) return false;
    }
  }
  // When no layer names a texture, small 4 x 4 arrays are still built, made entirely of the
  // default bytes.
  const int32_t w = reference ? reference->pixels->width : 4;
  const int32_t h = reference ? reference->pixels->height : 4;
  // Nearest filtering takes level 0 alone, and a 1 x 1 image has nothing further to reduce to.
  const bool mips = !nearest && (w > 1 || h > 1);

  std::vector<std::vector<MipLevel>> albedo_layers, normal_layers;
  std::string source;
  for (size_t i = 0; i < count; ++i) {
    TerrainLayerPixels3D pixels;
    for (int kind = 0; kind < 5; ++kind) {
      const Slot& slot = slots[i * 5 + static_cast<size_t>(kind)];
      pixels.textures[kind] = slot.pixels.get();
      // Joins the used paths with "|" in slot order across all layers, so "a.png" and "b.png"
      // become "a.png|b.png". Both arrays get this same source text.
      if (!slot.path.empty()) source += (source.empty() ? "" : "|") + slot.path;
    }
    TerrainLayerImages3D images = pack_terrain_layer_images(pixels, w, h, mips);
    albedo_layers.push_back(std::move(images.albedo_height));
    normal_layers.push_back(std::move(images.normal_roughness_ao));
  }
  // Gives up the decoded images before the arrays are created, since the packed bytes are all that
  // is needed now. The reference pointer dangles from here on, which is why w and h were copied
  // out earlier.
  slots.clear();

  auto arrays = std::make_shared<TerrainLayerArrays3D>();
  arrays->albedo_height = std::make_shared<Texture>();
  arrays->normal_roughness_ao = std::make_shared<Texture>();
  arrays->albedo_height->set_source(source);
  arrays->normal_roughness_ao->set_source(source);
  arrays->width = w;
  arrays->height = h;
  // Taking front() requires the material to have at least one layer.
  arrays->mip_levels = static_cast<int32_t>(albedo_layers.front().size());
  // A loader without a renderer yields a null device, which make_array can answer with size-only
  // textures.
  gpu::Device* device = loader.renderer() ? loader.renderer()->gpu_device() : nullptr;
  // Color content for the first array and Data for the second, matching how their mip chains were
  // averaged. If the first fails, the second isn't attempted, and out keeps its previous value.
  if (!make_array(*arrays->albedo_height, device, w, h, albedo_layers, TextureContent::Color) ||
      !make_array(*arrays->normal_roughness_ao, device, w, h, normal_layers, TextureContent::Data)) {
    return fail(diag, "render3d.terrain.array_unavailable", "material.terrain_layers",
                "the GPU refused the layers' texture arrays (" + size_text(w, h) + " x " + std::to_string(count) +
                    "): " + texture_array_error(),
                "use smaller layer textures (512 x 512), or report the backend (SDL_GPU / gles3 2D arrays are core)");
  }
  out = std::move(arrays);
  return true;
}

}  // namespace

// Builds each target image byte by byte through a small routing table, so four-channel sources of
// different kinds merge into two images. Non-null images must already be width x height, because
// texels are copied by index without any scaling.
TerrainLayerImages3D pack_terrain_layer_images(const TerrainLayerPixels3D& layer, int32_t width, int32_t height,
                                               bool mips) {
  const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> albedo(texels * 4), normal(texels * 4);
  // Target byte <- (source kind, source byte).
  struct Route {
    int kind;
    int byte;
  };
  // Colour comes from the first three bytes of kind 0, and alpha, the height, from the first byte
  // of kind 1.
  constexpr Route kAlbedo[4] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
  // The normal's x and y come from kind 2 and its third byte is dropped, which frees two channels:
  // byte 1 of kind 3 for roughness and byte 0 of kind 4 for occlusion.
  constexpr Route kNormal[4] = {{2, 0}, {2, 1}, {3, 1}, {4, 0}};
  const auto fill = [&](std::vector<uint8_t>& dst, const Route (&routes)[4], const uint8_t (&defaults)[4]) {
    for (int c = 0; c < 4; ++c) {
      const DecodedImage* src = layer.textures[routes[c].kind];
      // A null image, or one with fewer than four bytes per texel, falls back to the default for
      // this channel instead of being read past its end.
      const bool usable = src != nullptr && src->pixels.size() >= texels * 4;
      for (size_t t = 0; t < texels; ++t) {
        // For texel 3 of the albedo target with c = 3, dst[15] takes src byte 12, the first byte
        // of that texel in kind 1.
        dst[4 * t + static_cast<size_t>(c)] = usable ? src->pixels[4 * t + static_cast<size_t>(routes[c].byte)] : defaults[c];
      }
    }
  };
  fill(albedo, kAlbedo, kAlbedoDefault);
  fill(normal, kNormal, kNormalDefault);
  TerrainLayerImages3D out;
  // The height in alpha is data, so it must not go through the sRGB conversion the colour gets;
  // the second image has no colour and uses the plain chain.
  if (mips) {
    out.albedo_height = generate_mip_chain_srgb_data_alpha(albedo.data(), width, height);
    out.normal_roughness_ao = generate_mip_chain(normal.data(), width, height);
  } else {
    out.albedo_height.push_back({width, height, std::move(albedo)});
    out.normal_roughness_ao.push_back({width, height, std::move(normal)});
  }
  return out;
}

bool build_terrain_layers(SceneLoader& loader, const TerrainLayeredMaterial3D& material, float size_x, float size_z,
                          bool nearest, bool far_has_splat, std::shared_ptr<const TerrainLayerSet3D>& out,
                          Scene3DDiag& diag) {
  auto& cache = loader.state().terrain_layer_arrays;
  const std::string key = terrain_layer_cache_key(material, nearest);
  std::shared_ptr<const TerrainLayerArrays3D> arrays;
  // An entry holding null counts as a miss and is rebuilt.
  if (auto it = cache.find(key); it != cache.end() && it->second) arrays = it->second;
  if (!arrays) {
    std::shared_ptr<TerrainLayerArrays3D> built;
    // A failed build returns before the cache is written, so the next node with the same key tries
    // again.
    if (!build_arrays(loader, material, nearest, built, diag)) return false;
    arrays = built;
    cache[key] = arrays;
  }

  auto set = std::make_shared<TerrainLayerSet3D>();
  set->material = material;
  set->arrays = arrays;
  if (!material.splat_map.empty()) {
    const std::string path = normalized_or_written(material.splat_map);
    const bool mips = !nearest && (arrays->width > 1 || arrays->height > 1);
    // A path outside the project is not loaded at all; it becomes null and ends in the same
    // diagnostic as a failed load.
    const Texture* splat =
        is_project_relative_path(path) ? loader.load_texture_pinned(path, TextureContent::Data, mips) : nullptr;
    if (splat == nullptr || !splat->loaded()) {
      return fail(diag, "scene3d.terrain.splat_map.missing", "material.splat_map", "'" + path + "' could not be loaded",
                  "check the path (a project-root-relative RGBA PNG: R / G / B / A = the weights of layers 0 / 1 / 2 / "
                  "3)");
    }
    loader.watch_path(resolve_project_path(path));
    set->splat_width = splat->width;
    set->splat_height = splat->height;
    // A plain pointer: the set doesn't own the splat texture and relies on the loader's pin to
    // keep it alive.
    set->splat_texture = splat;
  }
  // These raw pointers stay valid because set->arrays shares ownership of the arrays they point
  // into.
  set->albedo_height_array = arrays->albedo_height.get();
  set->normal_array = arrays->normal_roughness_ao.get();
  // Must follow the splat load, whose width and height go into the parameters.
  set->params = pack_terrain_layer_params(material, size_x, size_z, set->splat_width, set->splat_height);
  // Written after the packing, because that assignment replaces the whole block and would wipe an
  // earlier value.
  if (far_has_splat) set->params[kTerrainFarSplatFloat] = 1.0f;
  out = std::move(set);
  return true;
}

}  // namespace game
