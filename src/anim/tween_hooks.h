#pragma once
// Process-wide hooks through which the tween engine reaches targets whose
// classes stand above it (UI nodes, audio players, 2D shapes, lights, decals,
// the environment, physics bodies) and the post-processing settings. Each
// layer installs its own once; a missing hook makes its tweens refuse.
#include <cstdint>
#include <vector>

#include "anim/tween_types.h"

namespace game {

class Node;
class SceneTree;

// Post parameters (property ids 300 to 327); both are needed to start one.
using TweenRenderPostGetter = bool (*)(uint16_t property_id, float& out);
using TweenRenderPostSetter = bool (*)(uint16_t property_id, float value);
void set_tween_render_post_hooks(TweenRenderPostGetter getter, TweenRenderPostSetter setter);
bool tween_render_post_hooks_installed();

// UI node properties (ids 200 to 232), installed by the UI runtime.
using TweenUiGetter = bool (*)(Node& node, uint16_t property_id, TweenValue& out);
using TweenUiSetter = bool (*)(Node& node, uint16_t property_id, const TweenValue& value);
void set_tween_ui_hooks(TweenUiGetter getter, TweenUiSetter setter);

// The linear volume of an audio player (property id 1); false for a node that
// is no audio source.
using TweenAudioVolumeGetter = bool (*)(Node& node, float& out);
using TweenAudioVolumeSetter = bool (*)(Node& node, float value);
void set_tween_audio_hooks(TweenAudioVolumeGetter getter, TweenAudioVolumeSetter setter);

// The point list of a Polygon2D or Line2D for in-place edits (marks its mesh
// for rebuild); null for any other node.
using TweenShapePointsHook = std::vector<Vec2>* (*)(Node& node);
void set_tween_shape_points_hook(TweenShapePointsHook hook);

// Moves a node's physics body to where a tween put the node.
using TweenPhysicsSyncHook = void (*)(Node& node);
void set_tween_physics_sync_hooks(TweenPhysicsSyncHook sync_2d, TweenPhysicsSyncHook sync_3d);

// Light3D, PositionalLight3D and Decal nodes (ids 530 to 542) and the tree's
// environment (ids 500 to 517, node null). Light and decal values reach the
// setter already clamped; the environment's setter clamps its own.
using TweenScene3DGetter = bool (*)(SceneTree& tree, Node* node, uint16_t property_id, TweenValue& out);
using TweenScene3DSetter = bool (*)(SceneTree& tree, Node* node, uint16_t property_id, const TweenValue& value);
void set_tween_scene3d_hooks(TweenScene3DGetter getter, TweenScene3DSetter setter);

// A non-finite x gives lo, else x clamped into [lo, hi].
double clamp_finite(double x, double lo, double hi);
// Non-finite r, g, b become 0, then are clamped into [0, 1] when asked, else
// raised to at least 0; a non-finite alpha becomes 1, else clamped to [0, 1].
TweenValue clamp_light_color(const TweenValue& color, bool clamp_rgb_to_one);
// The value a light (530 to 536) or decal (540 to 542) property stores.
TweenValue clamp_scene3d_value(uint16_t property_id, const TweenValue& value);

}  // namespace game
