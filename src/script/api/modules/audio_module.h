#pragma once
// The `Audio` table: one-shot sounds and the mixer (master volume, buses,
// their effect chains and ducking rules) over the running AudioServer. With
// no server every member does nothing and returns its neutral value.
struct lua_State;

namespace game {

void register_audio_table(lua_State* L);

}  // namespace game
