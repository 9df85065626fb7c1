// glTF materials into surface fields, and the images they use into
// GltfImage3D records. Colour factors are linear in the file and stored
// sRGB on the surface.
#include <cmath>

#include "assets/asset_paths.h"
#include "assets/gltf/gltf_internal.h"

namespace game::gltf {

namespace {

// Translates glTF materials into surface fields and gathers the images they refer to.
// SurfaceBuilder hands out one surface for a pair of material and skinned flag, filling it through
// fill_material on first use. That method asks ImageBuilder for image records, which are cached by
// image index so that materials sharing an image share its record. An image's bytes come from a
// buffer view or a base64 data URI, and otherwise the record gets a file path. Both builders
// append to vectors owned by the caller and store positions in them, so entries must not be
// removed or reordered while the builders are in use.
constexpr int kNearest = 9728;
constexpr int kClampToEdge = 33071;
constexpr int kMirroredRepeat = 33648;

// Piecewise sRGB encoding: 0.002 falls on the linear part and gives about 0.026, while 0.5 gives
// about 0.735. Nothing is clamped here.
float srgb_channel(float c) {
  return c <= 0.0031308f ? 12.92f * c : static_cast<float>(1.055 * std::pow(static_cast<double>(c), 1.0 / 2.4) - 0.055);
}

// A factor that does not have exactly four entries is replaced as a whole by the fallback, never
// mixed with it.
void factor4(const std::vector<double>& v, const float fallback[4], float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = v.size() == 4 ? static_cast<float>(v[static_cast<size_t>(i)]) : fallback[i];
}

}  // namespace

void linear_to_srgb_color(const float in[4], float out[4]) {
  for (int i = 0; i < 3; ++i) out[i] = srgb_channel(in[i]);
  // Alpha is coverage and not a colour, so it is copied without the curve.
  out[3] = in[3];
}

UvTransform read_uv_transform(const tinygltf::ExtensionMap& extensions) {
  UvTransform t;
  auto it = extensions.find("KHR_texture_transform");
  if (it == extensions.end() || !it->second.IsObject()) return t;
  const tinygltf::Value& v = it->second;
  // Set even when the object has no members, in which case the defaults describe a transform that
  // changes nothing.
  t.present = true;
  // Overwrites out only where the file has an array of two entries with a number in that place, so
  // malformed input keeps the default.
  auto pair = [&](const char* key, double out[2]) {
    if (!v.Has(key)) return;
    const tinygltf::Value& a = v.Get(key);
    if (!a.IsArray() || a.ArrayLen() != 2) return;
    for (int i = 0; i < 2; ++i)
      if (a.Get(i).IsNumber()) out[i] = a.Get(i).GetNumberAsDouble();
  };
  pair("offset", t.offset);
  pair("scale", t.scale);
  if (v.Has("rotation") && v.Get("rotation").IsNumber()) t.rotation = v.Get("rotation").GetNumberAsDouble();
  if (v.Has("texCoord") && v.Get("texCoord").IsNumber()) t.tex_coord = v.Get("texCoord").GetNumberAsInt();
  return t;
}

int32_t ImageBuilder::add_texture(int texture) {
  if (texture < 0 || static_cast<size_t>(texture) >= model_.textures.size()) return -1;
  return add(model_.textures[static_cast<size_t>(texture)].source);
}

// Caches by the file's image index, so a second request returns the first record. A record is also
// made when the image data cannot be decoded, and its bytes are then empty.
int32_t ImageBuilder::add(int image) {
  if (image < 0 || static_cast<size_t>(image) >= model_.images.size()) return -1;
  if (auto it = seen_.find(image); it != seen_.end()) return it->second;
  const tinygltf::Image& source = model_.images[static_cast<size_t>(image)];
  // The URI must come from the Document, because the model was parsed from JSON whose image URIs
  // had been emptied.
  const JsonImage json = static_cast<size_t>(image) < doc_.images.size() ? doc_.images[static_cast<size_t>(image)]
                                                                           : JsonImage{};
  const bool data_uri = json.uri.rfind("data:", 0) == 0;
  GltfImage3D out;
  if (!json.name.empty())
    out.name = json.name;
  else if (json.has_uri && !data_uri)
    out.name = gltf_decode_uri(json.uri);
  else
    out.name = "images[" + std::to_string(image) + "]";
  out.mime_type = json.mime_type;
  if (source.bufferView >= 0) {
    out.embedded = 1;
    const tinygltf::BufferView& v = model_.bufferViews[static_cast<size_t>(source.bufferView)];
    const auto& data = model_.buffers[static_cast<size_t>(v.buffer)].data;
    // The range is not checked here and relies on validate_model having checked the buffer view.
    out.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(v.byteOffset),
                     data.begin() + static_cast<std::ptrdiff_t>(v.byteOffset + v.byteLength));
  } else if (data_uri) {
    out.embedded = 1;
    const size_t comma = json.uri.find(',');
    // "data:" and ";base64" take 12 characters, so the comma can stand no earlier than 12. Testing
    // that first also keeps comma - 7 from wrapping.
    if (comma != std::string::npos && comma > 11 && json.uri.compare(comma - 7, 7, ";base64") == 0) {
      const char* payload = json.uri.data() + comma + 1;
      size_t k = json.uri.size() - comma - 1;
      const size_t full = k;
      while (k > 0 && payload[k - 1] == '=') --k;
      // Four base64 characters carry three bytes, so the decoded size follows from the unpadded
      // length: "TWFu" has k = 4 and gives 3, "TWE=" has k = 3 and gives 2.
      if (full >= 2 && gltf_decode_base64(payload, k, k * 3 / 4, out.bytes)) {
        // An explicit mimeType wins over the one in the URI. In "data:image/png;base64," the comma
        // is at 21, so 9 characters from position 5 give "image/png".
        if (out.mime_type.empty()) out.mime_type = json.uri.substr(5, comma - 7 - 5);
      } else {
        out.bytes.clear();
      }
    }
  } else {
    out.embedded = 0;
    const size_t slash = gltf_path_.rfind('/');
    // The directory keeps its trailing slash: "models/tank/a.gltf" gives "models/tank/". A file at
    // the top level gives an empty string.
    const std::string dir = slash == std::string::npos ? std::string() : gltf_path_.substr(0, slash + 1);
    std::string file;
    if (normalize_relative_path(dir + gltf_decode_uri(json.uri), file)) out.file = std::move(file);
  }
  const auto index = static_cast<int32_t>(images_.size());
  images_.push_back(std::move(out));
  seen_.emplace(image, index);
  return index;
}

// An out-of-range material is folded into -1, so such primitives share one surface with default
// fields. The returned reference lasts until the next call that adds a surface.
GltfSurface3D& SurfaceBuilder::surface_for_material(int material, bool skinned) {
  if (material < 0 || static_cast<size_t>(material) >= model_.materials.size()) material = -1;
  const auto key = std::make_pair(material, skinned);
  if (auto it = index_.find(key); it != index_.end()) return surfaces_[it->second];
  GltfSurface3D s;
  s.material_index = material;
  if (material >= 0) fill_material(model_.materials[static_cast<size_t>(material)], s);
  // Must run before push_back, while size() still equals the position the new surface will take.
  index_.emplace(key, surfaces_.size());
  surfaces_.push_back(std::move(s));
  return surfaces_.back();
}

void SurfaceBuilder::fill_material(const tinygltf::Material& m, GltfSurface3D& s) {
  s.name = m.name;
  const tinygltf::PbrMetallicRoughness& pbr = m.pbrMetallicRoughness;
  static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float linear[4];
  factor4(pbr.baseColorFactor, kWhite, linear);
  linear_to_srgb_color(linear, s.base_color);
  if (pbr.baseColorTexture.index >= 0) {
    // The texture is looked up here and not through add_texture, because its sampler is needed as
    // well. The samplers of the other textures are not consulted.
    const tinygltf::Texture& tex = model_.textures[static_cast<size_t>(pbr.baseColorTexture.index)];
    s.base_color_image = images_.add(tex.source);
    if (tex.sampler >= 0) {
      const tinygltf::Sampler& sampler = model_.samplers[static_cast<size_t>(tex.sampler)];
      s.nearest = sampler.magFilter == kNearest ? 1 : 0;
      const bool clamp_s = sampler.wrapS == kClampToEdge, clamp_t = sampler.wrapT == kClampToEdge;
      // Clamping needs both axes to agree. Clamp on S with plain repeat on T ends in the last
      // branch and repeats on both, while a mirrored axis gets the mirror warning whatever the
      // other axis is.
      if (clamp_s && clamp_t) {
        s.clamp = 1;
      } else if (sampler.wrapS == kMirroredRepeat || sampler.wrapT == kMirroredRepeat) {
        add_gltf_warning(warnings_, "gltf.unsupported.sampler", "MIRRORED_REPEAT wrap is drawn as REPEAT");
      } else if (clamp_s != clamp_t) {
        add_gltf_warning(warnings_, "gltf.unsupported.sampler",
                         "one CLAMP_TO_EDGE axis and one REPEAT axis are drawn as REPEAT on both (one wrap mode "
                         "per material)");
      }
    }
  }
  // Any other mode, OPAQUE included, leaves the surface's default alpha_mode in place.
  if (m.alphaMode == "MASK") {
    s.alpha_mode = 1;
    s.alpha_cutoff = static_cast<float>(m.alphaCutoff);
  } else if (m.alphaMode == "BLEND") {
    s.alpha_mode = 2;
  }
  s.cull = m.doubleSided ? 2 : 0;
  s.unlit = m.extensions.count("KHR_materials_unlit") ? 1 : 0;
  if (m.normalTexture.index >= 0) {
    s.normal_image = images_.add_texture(m.normalTexture.index);
    s.normal_scale = static_cast<float>(m.normalTexture.scale);
  }
  s.metallic = static_cast<float>(pbr.metallicFactor);
  s.roughness = static_cast<float>(pbr.roughnessFactor);
  if (pbr.metallicRoughnessTexture.index >= 0)
    s.metallic_roughness_image = images_.add_texture(pbr.metallicRoughnessTexture.index);
  if (m.occlusionTexture.index >= 0) {
    s.occlusion_image = images_.add_texture(m.occlusionTexture.index);
    s.occlusion_strength = static_cast<float>(m.occlusionTexture.strength);
  }
  // The fourth entry is there because linear_to_srgb_color reads and writes four values.
  float emissive[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (m.emissiveFactor.size() == 3)
    for (int i = 0; i < 3; ++i) emissive[i] = static_cast<float>(m.emissiveFactor[static_cast<size_t>(i)]);
  linear_to_srgb_color(emissive, s.emissive);
  // The strength is stored apart from the colour, which leaves the sRGB curve working on the plain
  // factor.
  if (auto it = m.extensions.find("KHR_materials_emissive_strength"); it != m.extensions.end()) {
    const tinygltf::Value& v = it->second;
    if (v.IsObject() && v.Has("emissiveStrength") && v.Get("emissiveStrength").IsNumber())
      s.emissive_strength = static_cast<float>(v.Get("emissiveStrength").GetNumberAsDouble());
  }
  if (m.emissiveTexture.index >= 0) {
    s.emissive_image = images_.add_texture(m.emissiveTexture.index);
    // Tests the linear factor as read from the file. A zero factor multiplies the texture away,
    // which is easy to miss in an asset that clearly has one.
    if (emissive[0] == 0.0f && emissive[1] == 0.0f && emissive[2] == 0.0f)
      add_gltf_warning(warnings_, "gltf.material.emissive_unused",
                       "material '" + m.name +
                           "' has an emissiveTexture but emissiveFactor [0, 0, 0] (glTF's default): it emits nothing "
                           "(write emissiveFactor [1, 1, 1] in the file to use the texture)");
  }
}

}  // namespace game::gltf
