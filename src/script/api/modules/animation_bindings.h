#pragma once
// Scripts and the 3D animation runtime: the Anim clip-id namespace, the
// AnimationTrack and AnimationBlendSpace handles with their signal
// namespaces, the AnimationPlayer3D and BoneAttachment3D members, and the
// delivery of the tick's animation events as node signals.
#include <cstdint>

#include "luau/runtime/luau_state.h"

namespace game {

class AnimationPlayer3D;
class Node;
class SceneTree;
struct AnimationEvent3D;

// The Anim global and the animation handle metatables; records the handles'
// member signatures.
void register_anim_table(lua_State* L);
// The node members of AnimationPlayer3D and BoneAttachment3D; installs the
// event hook and the "#..." signal-name lookup.
void register_animation_player3d_class();

void push_animation_track(lua_State* L, AnimationPlayer3D& player, int32_t index);
// True when `name` is an animation signal the player can emit.
bool anim_track_signal_lookup(Node* node, const char* name);
// Emits one tick event as its node signal (the installed hook).
void deliver_animation_event(SceneTree& tree, uint64_t player_id, const AnimationEvent3D& event);

}  // namespace game
