#pragma once
// The bits of `UINode::effect_script_flags`: the effect channels a script
// wrote (the effect_* setters, a tween of the UI ids 200-207).
#include <cstdint>

namespace game {

inline constexpr uint8_t kEffectScriptTranslate = 1;
inline constexpr uint8_t kEffectScriptScale = 2;
inline constexpr uint8_t kEffectScriptRotation = 4;
inline constexpr uint8_t kEffectScriptOpacity = 8;

}  // namespace game
