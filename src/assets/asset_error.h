#pragma once
#include <string>

namespace game {

// A load failure: a dotted code ("texture.decode.failed"; empty means no
// error) and a sentence for people.
struct AssetError {
  std::string code;
  std::string message;
};

}  // namespace game
