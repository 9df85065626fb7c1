#pragma once
// The identifier under which scripts see a name from a file (clip names,
// asset file stems): Anim.<asset>.<clip>.
#include <string>

namespace game {

// Letters, digits and '_' kept; each run of other bytes (a multi-byte
// character included) becomes one '_'; "_" for an empty name; a leading
// digit gets a '_' in front and a reserved script word a '_' behind.
std::string to_script_identifier(const std::string& name);

}  // namespace game
