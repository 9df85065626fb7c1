// The 3D effect volumes, the lights, the 3D sound and the animation nodes.
#include "loader/node_key_table_3d_parts.h"

namespace game::node_keys_3d {

namespace {

// Describes, as constant data, the JSON keys that effect, light, sound and animation nodes take:
// each entry holds a key path, its JSON type, its default written as JSON text and a sentence on
// its meaning and range. The key lists feed the rows of kTables, which pair a node type with its
// base type, and effect_tables() hands those rows out as a span. In a path a dot steps into an
// object, * stands for a key the author picks and [] for each element of an array. Nothing here
// applies a default or checks a range; the strings only state them.
constexpr NodeKeyInfo kFogVolumeKeys[] = {
    {"size", "array|object", "[2, 2, 2]", "[x, y, z] metres > 0 of the volume, centred on the node"},
    {"shape", "string", "\"box\"", "\"box\", \"ellipsoid\", \"cone\", \"cylinder\" or \"world\" (fog everywhere)"},
    {"material", "object", "", "the fog's look: {density, albedo, emission, height_falloff, edge_fade}"},
    {"material.density", "number", "1", "per metre in [-1024, 1024]; negative clears the environment's fog inside"},
    {"material.albedo", "array|object", "[1, 1, 1, 1]", "sRGB colour the volume scatters light with"},
    {"material.emission", "array|object", "[0, 0, 0, 1]", "sRGB light the volume gives off, x its density"},
    {"material.height_falloff", "number", "0", "in [0, 1024]: thins the fog upward from the node"},
    {"material.edge_fade", "number", "0.1", "in [0, 1024]: how softly the density falls to 0 at the edge"},
};

// The probe count follows from size and spacing together: the defaults put 20 / 2 = 10 gaps along
// each axis, and halving spacing to 1 makes that 20, so about eight times as many probes to bake.
// bounces and bounce_indirect_energy shape the bake, while energy and bias act when surfaces read
// the probes.
constexpr NodeKeyInfo kProbeGIKeys[] = {
    {"size", "array|object", "[20, 20, 20]", "[x, y, z] metres > 0 of the box the probes fill, centred on the node"},
    {"spacing", "number", "2", "metres in [0.05, 64] between neighbouring probes"},
    {"bounces", "integer", "2", "in [1, 4]: how many times the light bounces in the bake"},
    {"bounce_indirect_energy", "number", "1", "in [0, 4]: x the light of every bounce after the first"},
    {"energy", "number", "1", "in [0, 16]: x the light the surfaces read from the probes"},
    {"bias", "number", "0.3", "in [0, 2]: how far the lookup moves off the surface (raise for dark blotches)"},
};

// The distances are tied to size, which is a full extent: at the default 20 the faces lie 10
// metres from the node, so origin_offset must stay within 10 on each axis to keep the capture
// inside the box. With blend_distance 1 the reflection starts to fade in at a face and is full
// from 9 metres off the centre inward.
constexpr NodeKeyInfo kReflectionProbeKeys[] = {
    {"size", "array|object", "[20, 20, 20]", "[x, y, z] metres > 0 of the box it reflects into, centred on the node"},
    {"origin_offset", "array|object", "[0, 0, 0]", "[x, y, z] metres inside the box where the capture is taken"},
    {"box_projection", "boolean", "false", "true = reflections meet the box's walls (rooms, halls)"},
    {"intensity", "number", "1", "in [0, 1]: x the reflection"},
    {"blend_distance", "number", "1", "metres in [0, 1024] inside the faces where it fades in"},
    {"max_distance", "number", "0", "metres in [0, 262144]: the capture's far plane (0 = automatic)"},
};

// The box is projected along its own -Y, so size.y is the depth the decal reaches, and upper_fade
// and lower_fade work toward the two Y faces. texture_albedo's alpha also shapes where the normal
// map lands, which is why a decal that should only change normals keeps the texture and sets
// albedo_mix to 0. With distance fading on, the defaults start at 40 metres and end at 40 + 10 =
// 50; while it is off, the begin and length values have no effect.
constexpr NodeKeyInfo kDecalKeys[] = {
    {"size", "array|object", "[2, 2, 2]", "[x, y, z] metres > 0 of the box, projected along the node's -Y"},
    {"texture_albedo", "string", "", "project-relative image painted on the surfaces (its alpha is the shape)"},
    {"texture_normal", "string", "", "project-relative normal map applied where texture_albedo is"},
    {"texture_orm", "string", "", "project-relative occlusion / roughness / metallic image"},
    {"texture_emission", "string", "", "project-relative image of the light it gives off"},
    {"emission_energy", "number", "1", "in [0, 16]: x the emission texture"},
    {"albedo_mix", "number", "1", "in [0, 1]: how much of the albedo it paints (0 = normal / ORM only)"},
    {"normal_fade", "number", "0", "in [0, 0.999]: fade on surfaces turned away from the box's +Y"},
    {"upper_fade", "number", "0.3", "in [0, 128]: fade curve toward the box's top face"},
    {"lower_fade", "number", "0.3", "in [0, 128]: fade curve toward the box's bottom face"},
    {"distance_fade_enabled", "boolean", "false", "true fades it out from distance_fade_begin"},
    {"distance_fade_begin", "number", "40", "metres from the camera where it starts to fade"},
    {"distance_fade_length", "number", "10", "metres over which it fades out"},
    {"sorting_offset", "number", "0", "metres in [-10000, 10000]: drawn over nearer decals by this much"},
    {"modulate", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] in [0, 1]: x the albedo and emission, a x the mask"},
};

// The splits are fractions of the shadow distance, not metres: for a distance of 100 metres the
// defaults end the first three cascades at 10, 20 and 50, and the fourth covers the rest. Four
// cascades need three boundaries, two need one and the default orthogonal mode needs none, so the
// splits matter only once a cascaded mode is chosen. They should rise from 1 to 3, since each
// marks where the next cascade takes over.
constexpr NodeKeyInfo kDirectionalOwnKeys[] = {
    {"directional_shadow_mode", "string", "\"orthogonal\"",
     "\"orthogonal\" (one map), \"parallel_2_splits\" or \"parallel_4_splits\" (cascades)"},
    {"directional_shadow_split_1", "number", "0.1", "in (0, 1): where the first cascade ends, of the shadow distance"},
    {"directional_shadow_split_2", "number", "0.2", "in (0, 1): where the second cascade ends"},
    {"directional_shadow_split_3", "number", "0.5", "in (0, 1): where the third cascade ends"},
    {"directional_shadow_blend_splits", "boolean", "false", "true blends the cascades into each other"},
};
// The nine shared light keys plus the five above. The result gets a name of its own because the
// table row below refers to it and so needs a list that outlives the expression.
constexpr auto kDirectionalLight3DKeys = join(kLightKeys, kDirectionalOwnKeys);

// The light and its shadow fade over the same distance_fade_length but from separate starts. With
// fading on and the defaults, the light goes from 40 to 50 metres and the shadow from 50 to 60, so
// a shadow that should vanish before its light needs distance_fade_shadow set below
// distance_fade_begin.
constexpr NodeKeyInfo kOmniOwnKeys[] = {
    {"range", "number", "5", "metres > 0 the light reaches"},
    {"attenuation", "number", "1", "in [0, 8]: the distance exponent (2 = inverse square)"},
    {"distance_fade_enabled", "boolean", "false", "true fades the light out from distance_fade_begin"},
    {"distance_fade_begin", "number", "40", "metres from the camera where the light starts to fade"},
    {"distance_fade_shadow", "number", "50", "metres from the camera where its shadow starts to fade"},
    {"distance_fade_length", "number", "10", "metres the light and its shadow fade over"},
};
// SpotLight3D names OmniLight3D as its base, so a key added to this list reaches spot lights as
// well.
constexpr auto kOmniLight3DKeys = join(kLightKeys, kOmniOwnKeys);

// Only the cone is listed, with no join to kLightKeys: colour, shadow, range and distance fade
// come through the OmniLight3D row. Joining the light keys here too would list them twice for a
// spot light, which has 9 + 6 + 2 = 17 keys on top of Node3D's.
constexpr NodeKeyInfo kSpotLight3DKeys[] = {
    {"spot_angle", "number", "45", "degrees in (0, 180]: the cone's half angle (below 90 with shadow)"},
    {"spot_angle_attenuation", "number", "1", "in (0, 128]: falloff toward the rim (1 = linear)"},
};

// volume is a linear gain while max_db is in decibels, so the two can't be compared directly.
// Under the inverse model a unit_size of 10 gives 0 dB at 10 metres and about -6 dB at 20; at 5
// metres the falloff alone would give about +6 dB, which max_db holds at 3. max_distance is a
// separate cut-off, and its 0 means no limit rather than silence everywhere.
constexpr NodeKeyInfo kAudioPlayer3DKeys[] = {
    {"stream", "string", "", "project-relative sound file"},
    {"bus", "string", "\"Master\"", "a bus of project.json audio.buses"},
    {"volume", "number", "1", "linear gain in [0, 16] (1 = as recorded)"},
    {"loop", "boolean", "false", "true repeats the sound"},
    {"autoplay", "boolean", "false", "true plays it from the start"},
    {"streamed", "boolean", "false", "true streams from disk (music)"},
    {"max_polyphony", "integer", "1", "in [1, 64]: voices that may sound at once"},
    {"pitch_scale", "number", "1", "> 0: 2 = an octave up and twice as fast"},
    {"unit_size", "number", "10", "metres > 0 at which the inverse falloff is 0 dB"},
    {"max_db", "number", "3", "decibels in [-80, 24]: the loudest it gets up close"},
    {"max_distance", "number", "0", "metres: silent beyond it (0 = no limit)"},
    {"attenuation_model", "string", "\"inverse\"", "\"inverse\", \"inverse_square\", \"logarithmic\" or \"disabled\""},
    {"panning_strength", "number", "1", "in [0, 3]: 0 = centred"},
};

// Several keys depend on one another. A mask in clips or blend_spaces must name an entry of
// bone_masks, and root_motion_axes means something only with root_motion_bone set. Because loop
// defaults to true, clamp_when_finished takes effect only when loop is set to false as well. A
// window needs to > from, so {from: 0.2, to: 0.2} is out of range. A 2D blend space needs three
// points because fewer can't span an area, and the form of position follows dimension: a number
// for 1, a pair for 2.
constexpr NodeKeyInfo kAnimationPlayer3DKeys[] = {
    {"target", "string", "\"..\"", "NodePath to the skinned MeshInstance3D it animates"},
    {"autoplay", "string", "", "clip id \"<asset>.<clip>\" played from the start"},
    {"clips", "object", "{}",
     "{\"<asset>.<clip>\": {loop, clamp_when_finished, markers, windows, root_motion, priority, mask}}"},
    {"clips.*", "object", "", "the settings of the clip whose id is the key"},
    {"clips.*.loop", "boolean", "true", "false stops at the clip's end"},
    {"clips.*.clamp_when_finished", "boolean", "false", "true holds the last pose at the end (needs loop false)"},
    {"clips.*.markers", "array", "[]", "named moments the player signals: [{time, name, param}]"},
    {"clips.*.markers[].time", "number", "", "required: seconds >= 0 into the clip"},
    {"clips.*.markers[].name", "string", "", "required: the marker's name, up to 48 characters"},
    {"clips.*.markers[].param", "string", "", "text handed along with the marker"},
    {"clips.*.windows", "array", "[]", "named spans of the clip: [{name, from, to}] (a hit window)"},
    {"clips.*.windows[].name", "string", "", "required: unique in the clip, up to 48 characters"},
    {"clips.*.windows[].from", "number", "", "required: seconds >= 0 where the window opens"},
    {"clips.*.windows[].to", "number", "", "required: seconds > from where it closes"},
    {"clips.*.root_motion", "boolean", "true", "false keeps this clip's root motion in the drawn pose"},
    {"clips.*.priority", "string", "\"Core\"", "the clip's layer, an AnimationPriority name (higher overrides lower)"},
    {"clips.*.mask", "string", "", "the bone_masks set the clip animates; absent = every bone"},
    {"libraries", "array", "[]", "project-relative glTF files whose clips it also plays"},
    {"bone_masks", "object", "{}", "{\"<name>\": {from, bones}} bone sets a clip's mask names"},
    {"bone_masks.*", "object", "", "one bone set, named by the key"},
    {"bone_masks.*.from", "string|array", "", "the bone(s) whose subtree is in the set"},
    {"bone_masks.*.bones", "array", "", "bone names in the set"},
    {"root_motion_bone", "string", "", "the bone whose motion moves the character; absent = no root motion"},
    {"root_motion_axes", "string", "\"xz_yaw\"", "\"xz_yaw\", \"xyz_yaw\", \"xz\" or \"xyz\" (needs root_motion_bone)"},
    {"blend_spaces", "object", "{}", "{\"<name>\": blend space} clips blended by one or two parameters"},
    {"blend_spaces.*", "object", "", "one blend space, named by the key"},
    {"blend_spaces.*.dimension", "integer", "", "required: 1 (points on a line) or 2 (on a plane)"},
    {"blend_spaces.*.blend_points", "array", "", "required: 1 to 64 points (3 or more in 2D): [{clip, position}]"},
    {"blend_spaces.*.blend_points[].clip", "string", "", "required: a clip id \"<asset>.<clip>\""},
    {"blend_spaces.*.blend_points[].position", "number|array", "", "required: x (1D) or [x, y] (2D)"},
    {"blend_spaces.*.blend_mode", "string", "\"interpolated\"", "\"interpolated\" or \"discrete\" (the closest point alone)"},
    {"blend_spaces.*.priority", "string", "\"Core\"", "the space's layer, an AnimationPriority name"},
    {"blend_spaces.*.mask", "string", "", "the bone_masks set the space animates; absent = every bone"},
};

// The bone is looked up on the parent, so the node has to sit directly under the skinned
// MeshInstance3D; there is no key that points at another skeleton.
constexpr NodeKeyInfo kBoneAttachment3DKeys[] = {
    {"bone_name", "string", "", "required: the glTF bone of the parent MeshInstance3D the node follows"},
};

// Each row gives the type name, its base type and the keys it adds. A base has to be spelled as
// that type's own row spells it, as OmniLight3D is for SpotLight3D, since the name is the only
// link between them. The unnamed namespace keeps this kTables apart from the arrays of the same
// name in the other families.
constexpr NodeTypeKeys kTables[] = {
    {"FogVolume", "Node3D", kFogVolumeKeys},
    {"ProbeGI", "Node3D", kProbeGIKeys},
    {"ReflectionProbe", "Node3D", kReflectionProbeKeys},
    {"Decal", "Node3D", kDecalKeys},
    {"DirectionalLight3D", "Node3D", kDirectionalLight3DKeys},
    {"OmniLight3D", "Node3D", kOmniLight3DKeys},
    {"SpotLight3D", "OmniLight3D", kSpotLight3DKeys},
    {"AudioPlayer3D", "Node3D", kAudioPlayer3DKeys},
    {"AnimationPlayer3D", "Node3D", kAnimationPlayer3DKeys},
    {"BoneAttachment3D", "Node3D", kBoneAttachment3DKeys},
};

}  // namespace

// Returns a view and copies nothing. The rows and the key lists behind them are namespace
// constants that live as long as the program, so callers may keep the span.
std::span<const NodeTypeKeys> effect_tables() { return kTables; }

}  // namespace game::node_keys_3d
