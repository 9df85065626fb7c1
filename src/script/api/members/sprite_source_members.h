#pragma once
// What the 2D and 3D sprite members share over fields of the same names:
// the region as four numbers, the atlas sprite id, taking a found atlas
// sprite, and the line for an atlas lookup that found nothing to show.
#include <string>

#include "core/math/vec2.h"
#include "loader/scene_loader.h"
#include "loader/nodes2d/sprite_reference.h"
#include "luau/runtime/luau_state.h"
#include "script/api/arg_readers.h"
#include "script/bind/value_conversion.h"

namespace game {

// {x, y, w, h}.
template <class SpriteLike>
int push_sprite_region(lua_State* L, const SpriteLike& s) {
  const float f[4] = {s.region.x, s.region.y, s.region.w, s.region.h};
  return push_float4_array(L, f);
}

// A rectangle (read_rect_arg), stored as written through the
// sprite's set_region, which drops the atlas data.
template <class SpriteLike>
void write_sprite_region(lua_State* L, int index, SpriteLike& s) {
  float f[4];
  read_rect_arg(L, index, f);
  s.set_region(Rect2{f[0], f[1], f[2], f[3]});
}

// The atlas sprite id, nil when none.
template <class SpriteLike>
int push_sprite_id(lua_State* L, const SpriteLike& s) {
  if (s.sprite_id.empty()) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, s.sprite_id.data(), s.sprite_id.size());
  }
  return 1;
}

// Every value of a found atlas sprite, and its id.
template <class SpriteLike>
void take_atlas_sprite(const SceneLoader::FoundSprite& found, const std::string& id, SpriteLike& s) {
  SpriteSource source;
  source.kind = SpriteSource::Kind::Atlas;
  source.found = found;
  source.sprite_id = id;
  apply_sprite_source(source, s);
}

// One error line for an atlas sprite id that shows nothing: no atlas holds
// it (`known` false), or its page failed to load. An empty `node` leaves
// the node's key out.
void log_missing_atlas_sprite(bool known, const std::string& id, const std::string& node);

}  // namespace game
