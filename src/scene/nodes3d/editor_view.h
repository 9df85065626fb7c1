#pragma once
// What the scene tree asks of the editor session in editor mode (the
// session lives in a higher layer and implements this).
#include "core/math/mat4.h"
#include "core/math/transform3d.h"

namespace game {

class Renderer;
class SceneTree;

// The 3D view the editor camera gives the scene tree.
struct CameraView3D {
  Transform3D transform;
  Mat4d projection;
  bool orthographic = false;
  float near = 0.05f;
  float far = 200.0f;
};

class EditorView {
 public:
  virtual ~EditorView() = default;
  // The editor camera's world transform, in place of the current Camera3D's.
  virtual Transform3D camera_transform() const = 0;
  // The editor camera's view for a viewport of this aspect.
  virtual CameraView3D camera_view(float aspect) const {
    return CameraView3D{camera_transform(), Mat4d::perspective(45.0, aspect, 0.05, 200.0), false, 0.05f, 200.0f};
  }
  // Called once per frame after every 3D node was submitted: the grid,
  // helper lines, selection box and gizmo on top of the scene.
  virtual void draw_overlay(Renderer& /*renderer*/, SceneTree& /*tree*/, const CameraView3D& /*view*/) {}
};

}  // namespace game
