#pragma once
// Why a mesh path gave no mesh: the loader's code and message and a fix
// for the author. The caller prints it with its own node and path keys.
#include <string>

namespace game {

struct MeshResolveError3D {
  std::string code;
  std::string message;
  std::string fix;
};

}  // namespace game
