#pragma once
// Header-only checks of the sky's image files: the Radiance .hdr panorama and
// the PNG cloud map. The scene loader runs them when a scene is read, so a
// wrong format or size is reported with the file's name long before the
// renderer decodes the pixels; the renderer's sky code reuses the same rules.
#include <cstddef>
#include <cstdint>
#include <string>

namespace game {

// Width and height of an RGBE .hdr from its header (both 0 unless the header
// was read); on false `reason` says why. Decodes no pixels.
bool read_hdr_header(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height, std::string& reason);

// Empty when a panorama of this size is usable: twice as wide as tall, at
// most 4096 x 2048; otherwise the reason.
std::string check_panorama_size(int32_t width, int32_t height);

// True when a cloud map is 2 to 8192 wide and at least 2 rows tall.
bool check_cloud_map_size(int32_t width, int32_t height, std::string& message);

// Width and height of a PNG cloud map from its header, then the size rule;
// on false `message` says why. Decodes no pixels.
bool read_cloud_map_header(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height, std::string& message);

}  // namespace game
