/*
 * Holds, as compile-time data, the scene-file keys of the 2D nodes and of the audio, music, video
 * and user-interface ones. Each key list is an array of four-column rows; the type rows at the end
 * tie a list to a type name and to the one base whose keys it also takes. A type's full key set is
 * therefore gathered by following the base from row to row. The accessor returns a view of that
 * last array, with nothing built at run time. All four columns are string views, so two swapped
 * columns still compile.
 */
#include <array>
#include <cstddef>

#include "loader/node_key_table.h"

namespace game {

namespace {

// The default column is JSON text, so a string default carries its own quotes: "\"inherit\"" is
// the string inherit, while "" means there is no default to state, as for sorting_layer, whose
// fallback comes from the project. Rotation is one number in radians here; Node3D takes three in
// degrees.
constexpr NodeKeyInfo kNode2D[] = {
    {"position", "array|object", "[0, 0]", "[x, y] in pixels from the parent, or {\"x\", \"y\"}"},
    {"rotation", "number", "0", "radians"},
    {"scale", "array|object", "[1, 1]", "[x, y] factors"},
    {"sorting_layer", "string", "",
     "a layer of project.json sorting_layers (an unknown name refuses the node); absent: the project's default layer"},
    {"order_in_layer", "integer", "0", "draw order within its sorting layer"},
    {"canvas_layer", "integer", "0", "the canvas layer it draws on"},
    {"opacity", "number", "1", "0..1 (clamped)"},
    {"texture_filter", "string", "\"inherit\"", "\"inherit\" (the parent's; the project default at the root), "
                                                "\"linear\" or \"nearest\""},
};

// The sprite and texture keys exclude each other. centered is shorthand for two pivots: a 64 x 32
// image has its pivot at (32, 16) when true and at (0, 0) when false, and a written pivot
// overrides it.
constexpr NodeKeyInfo kSprite2D[] = {
    {"sprite", "string", "", "an atlas sprite id (atlas_pack.py info); not with \"texture\""},
    {"texture", "string", "", "a project-relative image file drawn whole (or its \"region\")"},
    {"pivot", "array|object", "[0.5, 0.5]", "the point of the image at the node's position, as fractions of its size"},
    {"centered", "boolean", "true", "true: pivot [0.5, 0.5]; false: [0, 0] (\"pivot\" wins when both are given)"},
    {"offset", "array|object", "[0, 0]", "pixels the image is moved from the pivot"},
    {"flip_h", "boolean", "false", "mirrors the image left to right"},
    {"flip_v", "boolean", "false", "mirrors the image top to bottom"},
    {"modulate", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] multiplied into the image"},
    {"region", "array", "", "[x, y, w, h] of the texture drawn; absent: all of it"},
    {"material", "object", "", "a screen material over the sprite"},
    {"material.shader", "string", "", "the material's shader"},
    {"material.params", "array", "[0, 0, 0, 0]", "four numbers the shader reads"},
    {"material.channels", "array", "[]", "textures the shader samples, in channel order"},
};

// Only the animation keys are listed, since the image keys come through the base Sprite2D. The *
// stands for the animation's name. fps and durations are two ways to time the same frames: the
// default 8 fps shows each for 125 ms, as durations of 125 would.
constexpr NodeKeyInfo kAnimatedSprite2D[] = {
    {"frames", "string", "", "a frames file: a JSON object of \"texture\" and \"animations\""},
    {"animations", "object", "{}", "animation name -> its frames, read after the frames file's"},
    {"animations.*.fps", "number", "8", "frames per second; not with \"durations\""},
    {"animations.*.loop", "string", "\"loop\"", "\"none\", \"loop\" or \"pingpong\""},
    {"animations.*.durations", "array", "", "milliseconds per frame, one per frame; not with \"fps\""},
    {"animations.*.sprites", "array", "", "atlas sprite ids, one per frame"},
    {"animations.*.frames", "array", "", "[x, y, w, h] regions of the texture, one per frame"},
    {"default_animation", "string", "", "the animation shown first"},
    {"autoplay", "boolean", "false", "plays the default animation from the start"},
    {"speed_scale", "number", "1", "multiplies every animation's rate"},
};

// repeat_size is read per axis: with an image 100 pixels wide, 250 in x draws two whole tiles and
// a third cut to 50, 0 draws one tile and -1 goes on without end.
constexpr NodeKeyInfo kParallaxLayer[] = {
    {"motion_scale", "array|object", "[1, 1]", "how much of the camera's motion the layer follows, per axis"},
    {"repeat_size", "array|object", "[0, 0]",
     "per axis: 0 draws one tile, > 0 is the length in pixels the tiles fill (the last tile cut to fit), -1 "
     "repeats without end"},
    {"scroll_offset", "array|object", "[0, 0]", "pixels the layer is scrolled by"},
    {"autoscroll", "array|object", "[0, 0]", "pixels per second the layer scrolls by itself"},
    {"repeat_mirror_x", "boolean", "false", "every other horizontal repeat is mirrored"},
    {"repeat_mirror_y", "boolean", "false", "every other vertical repeat is mirrored"},
};

// An empty points list is accepted as no line, but a single point is not. The width, joint and cap
// rows are what a line has beyond Polygon2D.
constexpr NodeKeyInfo kLine2D[] = {
    {"points", "array", "[]", "[[x, y], ...]: at least 2 (or none), at most 2048"},
    {"color", "array|object", "[1, 1, 1, 1]", "[r, g, b, a]"},
    {"blend_mode", "string", "\"normal\"", "\"normal\", \"additive\", \"multiply\" or \"screen\""},
    {"antialiased", "boolean", "false", "feathers the edges"},
    {"closed", "boolean", "false", "joins the last point to the first"},
    {"width", "number", "3", "pixels, >= 0"},
    {"joint_mode", "string", "\"miter\"", "\"miter\", \"bevel\" or \"round\""},
    {"cap_mode", "string", "\"butt\"", "\"butt\", \"square\" or \"round\""},
};

// The color, blend_mode and antialiased rows repeat those of kLine2D word for word, so a change to
// one list usually belongs in the other. The points row differs: a ring needs 3 points where a
// line needs 2.
constexpr NodeKeyInfo kPolygon2D[] = {
    {"points", "array", "[]", "[[x, y], ...]: a simple ring of at least 3 (or none), at most 2048"},
    {"color", "array|object", "[1, 1, 1, 1]", "[r, g, b, a]"},
    {"blend_mode", "string", "\"normal\"", "\"normal\", \"additive\", \"multiply\" or \"screen\""},
    {"antialiased", "boolean", "false", "feathers the edges"},
};

// The fades lie outside the region: with region_left 100 and fade_left 50 the fade-in runs from x
// 50 to x 100. observer_override has no default text because its fallback is a camera position,
// not a constant.
constexpr NodeKeyInfo kFadeRegion2D[] = {
    {"region_left", "number", "0", "x where the fully visible span starts"},
    {"region_right", "number", "0", "x where the fully visible span ends"},
    {"fade_left", "number", "0", "pixels over which it fades in before region_left (>= 0)"},
    {"fade_right", "number", "0", "pixels over which it fades out after region_right (>= 0)"},
    {"observer_override", "number", "", "a fixed observer x; absent: the current 2D camera's"},
};

// Limits are on by default but set so far out that they hold nothing back until a scene narrows
// them. Drag margins count from the middle of the view: 0.2 in a view 1000 pixels wide is 100
// pixels to that side.
constexpr NodeKeyInfo kCamera2D[] = {
    {"current", "boolean", "false", "makes it the scene's camera"},
    {"zoom", "array|object", "[1, 1]", "[x, y] magnification"},
    {"offset", "array|object", "[0, 0]", "pixels the view is moved from the node"},
    {"position_smoothing_enabled", "boolean", "false", "eases toward the target instead of snapping"},
    {"position_smoothing_speed", "number", "5", "the easing rate (>= 0)"},
    {"limit_enabled", "boolean", "true", "keeps the view inside the limits"},
    {"limit_left", "number", "-10000000", "the view's leftmost x"},
    {"limit_top", "number", "-10000000", "the view's topmost y"},
    {"limit_right", "number", "10000000", "the view's rightmost x"},
    {"limit_bottom", "number", "10000000", "the view's bottommost y"},
    {"limit_smoothed", "boolean", "false", "eases into the limits too"},
    {"drag_horizontal_enabled", "boolean", "false", "the target moves inside the drag margins before the view does"},
    {"drag_vertical_enabled", "boolean", "false", "the same, vertically"},
    {"drag_left_margin", "number", "0.2", "fraction of half the view, 0..1"},
    {"drag_top_margin", "number", "0.2", "fraction of half the view, 0..1"},
    {"drag_right_margin", "number", "0.2", "fraction of half the view, 0..1"},
    {"drag_bottom_margin", "number", "0.2", "fraction of half the view, 0..1"},
};

// The defaults combine, so an empty shape object stands for a circle of radius 16. radius belongs
// to the circle and size to the rectangle.
constexpr NodeKeyInfo kCollisionShape2D[] = {
    {"shape", "object", "{}", "the shape its body collides with"},
    {"shape.type", "string", "\"CircleShape2D\"", "\"CircleShape2D\" or \"RectangleShape2D\""},
    {"shape.radius", "number", "16", "the circle's radius in pixels"},
    {"shape.size", "array", "[32, 32]", "the rectangle's [w, h] in pixels"},
};

// Used by four types: StaticBody2D and Area2D take it as it is, CharacterBody2D and RigidBody2D
// through a join. A row added here appears in all of them. Layer and mask are bit sets: the two
// lowest bits together are 1 + 2 = 3.
constexpr NodeKeyInfo kBody2D[] = {
    {"collision_layer", "integer", "1", "bits of the layers it is on"},
    {"collision_mask", "integer", "1", "bits of the layers it collides with"},
    {"friction", "number", "0", "surface friction"},
};
// Kept as a plain array because join() takes built-in arrays; the std::array it returns cannot be
// passed to another join().
constexpr NodeKeyInfo kRigidOnly[] = {
    {"mass", "number", "1", "kilograms"},
    {"gravity_scale", "number", "1", "multiplies the world's gravity"},
    {"restitution", "number", "0", "bounciness, 0..1"},
    {"linear_damping", "number", "0", "slows its motion"},
    {"angular_damping", "number", "0", "slows its spin"},
    {"linear_velocity", "array|object", "[0, 0]", "pixels per second at the start"},
    {"angular_velocity", "number", "0", "radians per second at the start"},
    {"inertia", "number", "0", "moment of inertia"},
    {"ccd_enabled", "boolean", "false", "continuous collision detection, for fast bodies"},
};
// The default up is [0, -1] because y grows downward in 2D. The default floor angle is a quarter
// of pi, 45 degrees, so a 50-degree slope counts as a wall.
constexpr NodeKeyInfo kCharacterOnly[] = {
    {"motion_mode", "string", "\"floating\"", "\"floating\" (top-down) or \"grounded\" (platformer: floors and walls)"},
    {"up_direction", "array|object", "[0, -1]", "the direction of up, for floors"},
    {"floor_max_angle", "number", "0.7853982", "radians: steeper ground is a wall"},
};

// The body classes share their keys without sharing a scene type, so each
// table holds the shared ones followed by its own.
constexpr auto kRigidBody2D = join(kBody2D, kRigidOnly);
// Three shared rows and three of its own give an array of 6; join() works the size out from its
// arguments, so adding a row needs no count changed.
constexpr auto kCharacterBody2D = join(kBody2D, kCharacterOnly);

// The death emitter is named as a sibling node, so it is a separate Particles2D in the scene and
// not a resource path like particles.
constexpr NodeKeyInfo kParticles2D[] = {
    {"particles", "string", "", "the particles resource (particles/<name>.particles.json)"},
    {"emitting", "boolean", "true", "emits from the start"},
    {"above_ui", "boolean", "false", "draws over the user interface"},
    {"sub_emitters", "object", "", "emitters fired by this one's particles"},
    {"sub_emitters.death", "string", "", "a sibling Particles2D fired where each particle dies"},
};

// No tile or layer rows appear here: the node names a resource file and adds only a tint.
constexpr NodeKeyInfo kTileMap[] = {
    {"tilemap", "string", "", "the tilemap resource (assets/tilemaps/<name>.json)"},
    {"modulate", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] multiplied into the tiles"},
};

// AudioPlayer has the base Node, so it takes no position. The list is separate from the positional
// rows so that AudioPlayer2D can reuse it.
constexpr NodeKeyInfo kAudioPlayer[] = {
    {"stream", "string", "", "a project-relative audio file"},
    {"bus", "string", "\"Master\"", "a bus of project.json audio.buses"},
    {"volume", "number", "1", "linear gain (1 = as recorded)"},
    {"loop", "boolean", "false", "starts over at the end"},
    {"autoplay", "boolean", "false", "plays from the start"},
    {"streamed", "boolean", "false", "decodes from disk while playing (for music) instead of loading whole"},
    {"max_polyphony", "integer", "1", "how many plays of it may sound at once"},
    {"pitch_scale", "number", "1", "> 0: 2 plays an octave up and twice as fast"},
};
// Worked through with the defaults: at 500 pixels of 2000 the factor is 1 - 0.25 = 0.75. An
// attenuation of 2 squares that to 0.5625, and 0 keeps it at 1.
constexpr NodeKeyInfo kPositional2D[] = {
    {"max_distance", "number", "2000", "pixels > 0: silent beyond it"},
    {"attenuation", "number", "1", "falloff exponent >= 0 of (1 - distance / max_distance)"},
    {"panning_strength", "number", "1", "0..3: how far left or right it pans"},
};
// A type names only one base. AudioPlayer2D needs Node2D there for its position, so the sound keys
// are joined in instead of inherited.
constexpr auto kAudioPlayer2D = join(kAudioPlayer, kPositional2D);

// Not built from kAudioPlayer because the defaults differ: loop and streamed are true here and
// false there. Volume is set per stem, and [] in a key means each element of the stems array.
constexpr NodeKeyInfo kInteractiveMusic[] = {
    {"bus", "string", "\"Master\"", "a bus of project.json audio.buses"},
    {"loop", "boolean", "true", "starts over at the end"},
    {"autoplay", "boolean", "false", "plays from the start"},
    {"streamed", "boolean", "true", "decodes from disk while playing"},
    {"stems", "array", "[]", "the layers played in step; one without a name or stream is skipped"},
    {"stems[].name", "string", "", "the stem's name, for scripts"},
    {"stems[].stream", "string", "", "a project-relative audio file"},
    {"stems[].volume", "number", "1", "the stem's linear gain"},
};

// bus has no default text, unlike the "Master" of the audio players, so the rows cannot be shared
// with kAudioPlayer.
constexpr NodeKeyInfo kVideoPlayer2D[] = {
    {"video", "string", "", "a project-relative video file (mp4)"},
    {"autoplay", "boolean", "false", "plays from the start (needs \"video\")"},
    {"loop", "boolean", "false", "starts over at the end"},
    {"bus", "string", "", "the audio bus of its sound"},
    {"volume", "number", "1", "linear gain of its sound"},
    {"modulate", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] multiplied into the picture"},
};

// The default pivot is the bottom centre: a document of 200 x 100 pixels stands on the node's
// position, reaching 100 to either side and 100 up. With the default size of [0, 0] nothing shows,
// so a scene has to give one.
constexpr NodeKeyInfo kWorldUI[] = {
    {"html", "string", "", "a project-relative HTML document drawn at the node"},
    {"size", "array|object", "[0, 0]", "the document's layout size in pixels (nothing is drawn while either is 0)"},
    {"pivot", "array|object", "[0.5, 1]", "the point of the document at the node, as fractions of its size"},
    {"offset", "array|object", "[0, 0]", "pixels the document is moved from the pivot"},
};

// canvas_layer is listed again because UIRoot's base is Node, and the row in kNode2D does not
// reach it.
constexpr NodeKeyInfo kUIRoot[] = {
    {"html", "string", "", "a project-relative HTML document; the node becomes its root"},
    {"kind", "string", "\"hud\"", "\"hud\", \"screen\", \"modal\" or \"toast\""},
    {"z_index", "integer", "0", "order among user-interface layers (higher on top)"},
    {"pass_through_scene_input", "boolean", "false", "input it does not use reaches the scene"},
    {"canvas_layer", "integer", "0", "the canvas it draws on"},
};

// Each row gives type, base and key list. AnimatedSprite2D, for example, adds up its own keys,
// then those of Sprite2D, Node2D and Node. The base is plain text that the compiler does not
// check, so renaming a type means changing the rows that name it as well. Node has no row in this
// array.
constexpr NodeTypeKeys k2D[] = {
    {"Node2D", "Node", kNode2D},
    {"Sprite2D", "Node2D", kSprite2D},
    {"AnimatedSprite2D", "Sprite2D", kAnimatedSprite2D},
    {"ParallaxLayer", "Sprite2D", kParallaxLayer},
    {"Line2D", "Node2D", kLine2D},
    {"Polygon2D", "Node2D", kPolygon2D},
    {"FadeRegion2D", "Node2D", kFadeRegion2D},
    {"Camera2D", "Node2D", kCamera2D},
    {"CollisionShape2D", "Node2D", kCollisionShape2D},
    {"StaticBody2D", "Node2D", kBody2D},
    {"CharacterBody2D", "Node2D", kCharacterBody2D},
    {"RigidBody2D", "Node2D", kRigidBody2D},
    {"Area2D", "Node2D", kBody2D},
    {"Particles2D", "Node2D", kParticles2D},
    {"TileMap", "Node2D", kTileMap},
    {"AudioPlayer", "Node", kAudioPlayer},
    {"AudioPlayer2D", "Node2D", kAudioPlayer2D},
    {"InteractiveMusic", "Node", kInteractiveMusic},
    {"VideoPlayer2D", "Node2D", kVideoPlayer2D},
    {"WorldUI", "Node2D", kWorldUI},
    {"UIRoot", "Node", kUIRoot},
};

}  // namespace

// The array and the key lists it points to have static storage, so the span stays valid after the
// call.
std::span<const NodeTypeKeys> node_key_tables_2d() { return k2D; }

}  // namespace game
