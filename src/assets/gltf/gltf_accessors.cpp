// Accessor unpacking: floats (normalised integers scaled, sparse values
// applied) and 32-bit indices. Ranges were checked by the validation; the
// reads check again so that a reader never leaves its buffer.
#include <algorithm>
#include <cstring>

#include "assets/gltf/gltf_internal.h"

namespace game::gltf {

// Bytes per component. 0 marks a type the readers do not handle, and read_accessor_floats refuses
// the accessor on it.
uint32_t component_size(int component_type) {
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Components per element, with matrices counted in full: a MAT3 is 9. 0 stands for an unknown type
// and matches no real component count.
uint32_t component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2:
      return 4;
    case TINYGLTF_TYPE_MAT3:
      return 9;
    case TINYGLTF_TYPE_MAT4:
      return 16;
    default:
      return 0;
  }
}

namespace {

// The bytes of a buffer view, or null when it leaves its buffer.
const uint8_t* view_bytes(const tinygltf::Model& model, int view, size_t& length, size_t& stride) {
  if (view < 0 || static_cast<size_t>(view) >= model.bufferViews.size()) return nullptr;
  const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(view)];
  if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= model.buffers.size()) return nullptr;
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(v.buffer)].data;
  // The length is compared with what is left after the offset, because adding the two could wrap
  // around. With 100 bytes of data, offset 90 and length 20, 20 > 10 refuses the view.
  if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset) return nullptr;
  length = v.byteLength;
  // Passed on unchanged: 0 means tightly packed, and the callers replace it with their own element
  // size.
  stride = v.byteStride;
  return data.data() + v.byteOffset;
}

// `p` must have component_size(type) readable bytes; the callers check the range first. Wider
// types are copied with memcpy because a file offset need not be aligned for them.
float read_component(const uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const auto v = static_cast<int8_t>(*p);
      // Signed types have one more negative value than positive ones: -128 / 127 is about -1.008,
      // so the result is clamped to -1.
      return normalized ? std::max(v / 127.0f, -1.0f) : static_cast<float>(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? *p / 255.0f : static_cast<float>(*p);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0f, -1.0f) : static_cast<float>(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0f : static_cast<float>(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      // The divisor is a double, so the 32-bit value is scaled at full precision and rounded to
      // float only once.
      return normalized ? static_cast<float>(v / 4294967295.0) : static_cast<float>(v);
    }
    // Every type without a case of its own is read as a float, so unsupported types have to be
    // turned away before this call.
    default: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// The default case reads four bytes, so is_index_type has to accept the type first.
uint32_t read_index(const uint8_t* p, int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return *p;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

bool is_index_type(int type) {
  return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
         type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

// Reads `count` elements of `components` components from a view at `offset`.
bool read_elements(const tinygltf::Model& model, int view, size_t offset, size_t count, uint32_t components,
                   int type, bool normalized, float* out) {
  size_t length = 0, stride = 0;
  const uint8_t* base = view_bytes(model, view, length, stride);
  if (!base) return false;
  const size_t csize = component_size(type);
  const size_t element = csize * components;
  if (stride == 0) stride = element;
  if (count == 0) return true;
  // The last element needs only its own bytes, not a full stride. Three VEC3 floats with stride 16
  // need 2 * 16 + 12 = 44 bytes, not 48. The division comes first so that the multiplication after
  // it cannot overflow.
  if (offset > length || (count - 1) > (length - offset) / stride ||
      (count - 1) * stride + element > length - offset)
    return false;
  // Interleaved data has a stride larger than the element and must take the loop below; copying it
  // as one block would mix in its neighbours.
  if (type == TINYGLTF_COMPONENT_TYPE_FLOAT && stride == element) {
    std::memcpy(out, base + offset, count * element);  // packed floats: the common case
    return true;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = base + offset + i * stride;
    for (uint32_t c = 0; c < components; ++c) out[i * components + c] = read_component(p + c * csize, type, normalized);
  }
  return true;
}

}  // namespace

// Fills `out` with count * components floats, in two layers: the base values, then the sparse
// replacements. `components` must not be 0, as it is a divisor below. On false `out` may be partly
// filled and must not be used.
bool read_accessor_floats(const tinygltf::Model& model, const tinygltf::Accessor& accessor, uint32_t components,
                          std::vector<float>& out) {
  if (component_count(accessor.type) != components || component_size(accessor.componentType) == 0) return false;
  const size_t n = accessor.count;
  // Caps the total at 2^31 floats before anything is allocated; for three components that is
  // 715827882 elements.
  if (n > (size_t{1} << 31) / components) return false;
  // The zeros are the real base values of an accessor without a buffer view, which sparse entries
  // then overwrite.
  out.assign(n * components, 0.0f);
  if (accessor.bufferView >= 0 && !read_elements(model, accessor.bufferView, accessor.byteOffset, n, components,
                                                 accessor.componentType, accessor.normalized, out.data()))
    return false;
  if (!accessor.sparse.isSparse) return true;
  const auto& sp = accessor.sparse;
  if (sp.count < 0 || static_cast<size_t>(sp.count) > n || !is_index_type(sp.indices.componentType) ||
      sp.indices.byteOffset < 0 || sp.values.byteOffset < 0)
    return false;
  const size_t m = static_cast<size_t>(sp.count);
  size_t ilen = 0, istride = 0;
  const uint8_t* ibase = view_bytes(model, sp.indices.bufferView, ilen, istride);
  const size_t isize = component_size(sp.indices.componentType);
  const size_t ioff = static_cast<size_t>(sp.indices.byteOffset);
  // Sparse indices are stepped by their own size. With 10 bytes left and 16-bit indices, m may be
  // at most 5.
  if (!ibase || ioff > ilen || m > (ilen - ioff) / isize) return false;
  std::vector<float> values(m * components);
  if (!read_elements(model, sp.values.bufferView, static_cast<size_t>(sp.values.byteOffset), m, components,
                     accessor.componentType, accessor.normalized, values.data()))
    return false;
  for (size_t j = 0; j < m; ++j) {
    const uint32_t at = read_index(ibase + ioff + j * isize, sp.indices.componentType);
    // The index comes from the file and picks where to write, so it is checked before the copy. If
    // an index occurs twice, the later entry wins.
    if (at >= n) return false;
    std::copy_n(values.data() + j * components, components, out.data() + static_cast<size_t>(at) * components);
  }
  return true;
}

bool read_accessor_indices(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                           std::vector<uint32_t>& out) {
  // Each refusal below comes before the resize, so `out` is empty whenever the result is false. An
  // accessor with no elements also leaves it empty, but returns true.
  out.clear();
  if (accessor.sparse.isSparse || accessor.bufferView < 0 || !is_index_type(accessor.componentType) ||
      component_count(accessor.type) != 1)
    return false;
  size_t length = 0, stride = 0;
  const uint8_t* base = view_bytes(model, accessor.bufferView, length, stride);
  if (!base) return false;
  const size_t csize = component_size(accessor.componentType);
  if (stride == 0) stride = csize;
  const size_t n = accessor.count;
  if (n == 0) return true;
  const size_t offset = accessor.byteOffset;
  // The same range rule as in read_elements, for one component: 4 indices of 2 bytes need 3 * 2 +
  // 2 = 8 bytes after the offset.
  if (offset > length || (n - 1) > (length - offset) / stride || (n - 1) * stride + csize > length - offset)
    return false;
  out.resize(n);
  const uint8_t* p = base + offset;
  // Packed 32-bit indices already have the layout of `out`. Narrower or strided ones are widened
  // one at a time.
  if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && stride == 4) {
    std::memcpy(out.data(), p, n * 4);
    return true;
  }
  for (size_t i = 0; i < n; ++i) out[i] = read_index(p + i * stride, accessor.componentType);
  return true;
}

}  // namespace game::gltf
