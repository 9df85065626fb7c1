#pragma once
// What the scene tree asks of the editor session in editor mode (the
// session lives in a higher layer and implements this).
#include "core/math/mat4.h"
#include "core/math/transform3d.h"
#include "renderer/render3d/render_view_3d.h"

namespace game {

class EditorView {
 public:
  virtual ~EditorView() = default;
  // The editor camera's world transform, in place of the current Camera3D's.
  virtual Transform3D camera_transform() const = 0;
  // The editor camera's view for a viewport of this aspect.
  virtual RenderView3D camera_view(double aspect) const {
    return RenderView3D(camera_transform(), Mat4d::perspective(45.0, aspect, 0.05, 200.0), false, 0.05f, 200.0f);
  }
};

}  // namespace game
