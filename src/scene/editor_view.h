#pragma once
// What the scene tree asks of the editor session in editor mode (the
// session lives in a higher layer and implements this).
#include "core/math/transform3d.h"

namespace game {

class EditorView {
 public:
  virtual ~EditorView() = default;
  // The editor camera's world transform, in place of the current Camera3D's.
  virtual Transform3D camera_transform() const = 0;
};

}  // namespace game
