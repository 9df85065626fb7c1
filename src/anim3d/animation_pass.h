#pragma once
// The fixed-tick animation pass of a scene tree: every registered player
// advances and poses its skeleton, the skeleton modifiers adjust the poses,
// the bone attachments follow them; then the tick's events go to the one
// process-wide hook. At render time skinned poses are drawn between the
// last two ticks and put back afterwards.
#include <cstdint>

#include "anim3d/animation_mixer_3d.h"
#include "scene3d/skeleton/skeleton_modifier_pass.h"  // the pass runs apply_skeleton_modifiers

namespace game {

class AnimationPlayer3D;
class SceneTree;

// Installed by the script host; an empty hook turns delivery off.
using AnimationEventHook = void (*)(SceneTree& tree, uint64_t player_id, const AnimationEvent3D& event);
void set_animation_event_hook(AnimationEventHook hook);

void update_animation_3d(SceneTree& tree, float dt);
void update_player(AnimationPlayer3D& player, float dt);
// Delivers the events of the tick whose pass just ended, once.
void dispatch_animation_events(SceneTree& tree);

void interpolate_skinned_poses(SceneTree& tree);
void restore_skinned_poses(SceneTree& tree);

// Wires the pass, the delivery and the render-time pair into the tree's
// services; slots already set are kept.
void install_animation_services(SceneTree& tree);

}  // namespace game
