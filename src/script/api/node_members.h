#pragma once
// The per-family member registrars that register_node_classes calls in its
// fixed order.

namespace game {

// The audio players' shared members, AudioPlayer3D's own, and
// InteractiveMusic's: the first rows of the registration.
void register_audio_player_members();
void register_audio_player3d_class();
void register_interactive_music_members();
void register_node2d_members();
void register_parallax_members();
void register_sprite2d_members();
void register_animated_sprite2d_members();
void register_node3d_members();
// Camera3D's own members; register_node3d_members ends with them.
void register_camera3d_members();
// Light3D and its three light classes, right after the Node3D family.
void register_light3d_classes();
void register_node_members();
void register_physics2d_members();
void register_camera2d_members();
void register_fade_region2d_members();
void register_particles2d_members();
void register_polygon2d_members();
void register_line2d_members();
void register_video_player2d_members();
// UINode and its widgets (text, classes, attributes, scrolling, focus...),
// and the world panel's find.
void register_ui_node_members();
void register_world_ui_members();

}  // namespace game
