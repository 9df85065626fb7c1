#pragma once
// The process-wide table of surface shader stems. Draw records name a
// surface shader by a 16-bit id from this table; id 0 is "no surface
// shader". Ids are stable for the life of the process (the table only
// grows). No lock: every user runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

// The id of `stem`, added on first use; the empty stem is 0, and so is any
// new stem once the table holds its 65535 entries.
uint16_t intern_shader_stem(std::string_view stem);
// The stem of `id`; the empty stem for 0 and for an id the table never gave.
const std::string& shader_stem_by_id(uint16_t id);
// Stems interned so far (the empty one not counted).
size_t surface_shader_stem_count();

// Empty when `stem` is a valid project surface shader name
// ("project/<name>.frag"), else one sentence naming the problem that ends
// with the stem in double quotes.
std::string validate_surface_shader_stem(std::string_view stem);

// True when a '/'-separated path has an empty, "." or ".." segment.
bool has_unsafe_segment(std::string_view path);

}  // namespace game
