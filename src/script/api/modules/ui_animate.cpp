/*
 * Turns a Luau call with a node, a keyframe list and an options table into a running CSS
 * animation, and lets the script steer it afterwards through a tagged userdata. The call checks
 * its arguments, reads the options first because the keyframes rule takes its name from them, and
 * hands both to the tree's animation list, which answers with a 64-bit handle or 0. The userdata
 * keeps just the tree pointer and that handle, so its methods look the list up again on each call
 * and leave it alone once the handle is 0 or the list is gone.
 */
#include "script/api/modules/ui_animate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "scene/scene_tree.h"
#include "script/bind/bind_table.h"
#include "script/bind/method_metatable.h"
#include "script/bind/script_error.h"
#include "script/nodes/node_view.h"
#include "ui/css/cascade/css_declarations.h"
#include "ui/css/values/css_vars.h"
#include "ui/animation/ui_animation.h"
#include "ui/ui_node.h"

namespace game {

using namespace game::luau;

namespace {

constexpr const char* kAnimateSignature =
    "(node: UINode, keyframes: { { [string]: any } }, opts: { duration: number, delay: number?, iterations: "
    "(number | \"infinite\")?, ease: string?, direction: string?, fill: string?, name: string? }) -> any";

// The index of `text` in `names`, or `fallback` when it is none of them.
template <size_t N>
uint8_t pick(std::string_view text, const char* const (&names)[N], uint8_t fallback) {
  // The comparison is exact, so "Ease" does not match "ease" and gives the fallback.
  for (size_t i = 0; i < N; ++i) {
    if (text == names[i]) return static_cast<uint8_t>(i);
  }
  return fallback;
}

// The text of the string option `key` of the table at `index`, or false.
bool string_option(lua_State* L, int index, const char* key, std::string& out) {
  lua_getfield(L, index, key);
  // lua_isstring accepts numbers too, so name = 5 is read as "5"; the conversion changes the stack
  // copy and not the table. `out` keeps its old value when the option is missing.
  const bool present = lua_isstring(L, -1) != 0;
  if (present) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    out.assign(s, n);
  }
  lua_pop(L, 1);
  return present;
}

bool number_option(lua_State* L, int index, const char* key, double& out) {
  lua_getfield(L, index, key);
  // A numeric string passes as well: duration = "2" reads as 2.
  const bool present = lua_isnumber(L, -1) != 0;
  if (present) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return present;
}

// Maps a script number to the stored count, where -1 means endless. The range checks come before
// the cast because converting a double outside int32_t is undefined. Fractions are cut: 2.7 gives
// 2 and 0.5 gives 0, while -0.5 already counts as negative and gives -1.
int32_t iteration_count_of(double v) {
  if (v < 0) return -1;
  // NaN keeps the single iteration; a count past the integer range runs for
  // as long as the largest count does.
  if (std::isnan(v)) return 1;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// A keyframe value as CSS text: strings unchanged, numbers "%g", others empty.
std::string value_text(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return {s, n};
  }
  if (lua_type(L, index) == LUA_TNUMBER) {
    char buffer[64];
    // "%g" keeps six significant digits, so 0.1234567 is written as 0.123457.
    std::snprintf(buffer, sizeof buffer, "%g", lua_tonumber(L, index));
    return buffer;
  }
  return {};
}

int ui_animate(lua_State* L) {
  UINode* node = self_ui_node_or_null(L);
  if (!node) raise_script_error(L, "UI.animate: arg 1 must be a UI node handle");
  if (lua_type(L, 2) != LUA_TTABLE) raise_script_error(L, "UI.animate: arg 2 (keyframes) must be a table");
  SceneTree* tree = node->tree();
  // Without a tree the answer is nil before the options and keyframes are looked at, so their
  // errors are not raised in that case.
  if (!tree) {
    lua_pushnil(L);
    return 1;
  }
  const CssAnimation item = read_ui_animate_options(L, 3);
  const CssKeyframes keyframes = read_ui_animate_keyframes(L, 2, item.name);
  const uint64_t handle = ui_animation_states(*tree).start(*node, keyframes, item);
  // 0 means that nothing was started; the script gets nil instead of a handle that could do
  // nothing.
  if (handle == 0) {
    lua_pushnil(L);
  } else {
    push_ui_animation_handle(L, tree, handle);
  }
  return 1;
}

// ---- engine.AnimationHandle -------------------------------------------------------

UiAnimationHandleData* handle_at(lua_State* L) {
  // The tag lookup gives null for any other value in argument 1, so the methods need no type check
  // of their own.
  return static_cast<UiAnimationHandleData*>(lua_touserdatatagged(L, 1, kTagAnimationHandle));
}

// The tree's animation list; null for a non-handle, a cancelled handle, or a
// tree that is gone (its list leaves with it).
UIAnimationList* list_of(const UiAnimationHandleData* h) {
  return h && h->tree && h->handle != 0 ? find_ui_animation_states(h->tree) : nullptr;
}

int return_self(lua_State* L) {
  // Leaves argument 1 as the sole result, which lets calls chain, as in h:pause():resume().
  lua_settop(L, 1);
  return 1;
}

int handle_pause(lua_State* L) {
  UiAnimationHandleData* h = handle_at(L);
  // A list is found only for a non-null h, so h->handle needs no test here.
  if (UIAnimationList* list = list_of(h)) list->set_paused(h->handle, true);
  return return_self(L);
}

int handle_resume(lua_State* L) {
  UiAnimationHandleData* h = handle_at(L);
  if (UIAnimationList* list = list_of(h)) list->set_paused(h->handle, false);
  return return_self(L);
}

int handle_cancel(lua_State* L) {
  UiAnimationHandleData* h = handle_at(L);
  if (UIAnimationList* list = list_of(h)) list->cancel(*h->tree, h->handle);
  // Zeroed after the cancel, which still needs the number. From then on list_of returns null for
  // this userdata, so later calls on it change nothing and is_paused answers false.
  if (h) h->handle = 0;
  return return_self(L);
}

int handle_is_paused(lua_State* L) {
  UiAnimationHandleData* h = handle_at(L);
  UIAnimationList* list = list_of(h);
  lua_pushboolean(L, list && list->is_paused(h->handle));
  return 1;
}

void register_animation_handle_metatable(lua_State* L) {
  static constexpr BoundMethod kMethods[] = {
      {"pause", "AnimationHandle.pause", handle_pause},
      {"resume", "AnimationHandle.resume", handle_resume},
      {"cancel", "AnimationHandle.cancel", handle_cancel},
      {"is_paused", "AnimationHandle.is_paused", handle_is_paused},
  };
  register_method_metatable(L, "engine.AnimationHandle", kTagAnimationHandle, kMethods, "AnimationHandle.__index");
}

}  // namespace

UINode* self_ui_node_or_null(lua_State* L) {
  const int tag = lua_userdatatag(L, 1);
  if (tag != kTagScriptSelf && tag != kTagNodeHandle) return nullptr;
  // Both kinds start with the handle's fields.
  const auto* d = static_cast<const NodeHandleData*>(lua_touserdata(L, 1));
  // The stored node pointer is only compared here, never followed: a node that was destroyed, or
  // whose id now belongs to another node, gives null.
  if (!d || !d->tree || !d->node || d->tree->find_node(d->node_id) != d->node) return nullptr;
  return d->casts.as_ui_node;
}

CssAnimation read_ui_animate_options(lua_State* L, int index) {
  static const char* const kEases[] = {"linear", "ease", "ease-in", "ease-out", "ease-in-out"};
  static const char* const kDirections[] = {"normal", "reverse", "alternate", "alternate-reverse"};
  static const char* const kFills[] = {"none", "forwards", "backwards", "both"};
  CssAnimation item;
  item.name = "ui-animate";
  item.timing.kind = CssTimingKind::Ease;
  if (lua_type(L, index) == LUA_TTABLE) {
    double number = 0;
    std::string text;
    if (number_option(L, index, "duration", number)) item.duration = static_cast<float>(number);
    if (number_option(L, index, "delay", number)) item.delay = static_cast<float>(number);
    lua_getfield(L, index, "iterations");
    // The number test comes first, so "3" counts as 3. A string that is neither numeric nor
    // "infinite" leaves the default count.
    if (lua_isnumber(L, -1)) {
      item.iteration_count = iteration_count_of(lua_tonumber(L, -1));
    } else if (lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "infinite") == 0) {
      item.iteration_count = -1;
    }
    lua_pop(L, 1);
    // The position in kEases is cast straight to CssTimingKind, so the array must keep the enum's
    // order. "ease-in" gives 2; an unknown name gives 1, the "ease" that is also the default.
    if (string_option(L, index, "ease", text)) item.timing.kind = static_cast<CssTimingKind>(pick(text, kEases, 1));
    if (string_option(L, index, "direction", text)) item.direction = pick(text, kDirections, 0);
    if (string_option(L, index, "fill", text)) item.fill_mode = pick(text, kFills, 0);
    if (string_option(L, index, "name", text)) item.name = text;
  }
  // NaN is no duration either: it would start nothing and say nothing.
  if (!(item.duration > 0)) raise_script_error(L, "UI.animate: opts.duration must be > 0");
  return item;
}

CssKeyframes read_ui_animate_keyframes(lua_State* L, int index, const std::string& name) {
  // The pushes below would shift a relative index: with three values on the stack, -1 becomes 3
  // and stays valid.
  if (index < 0) index = lua_gettop(L) + index + 1;
  // A frozen table keeps its entries in a backing table.
  lua_pushtablecontents(L, index);
  const int frames = lua_gettop(L);
  const int count = static_cast<int>(lua_objlen(L, frames));
  // The minimum of two also keeps count - 1 above 0 for the even spacing below.
  if (count < 2) raise_script_error(L, "UI.animate: keyframes table needs at least 2 entries");
  CssKeyframes out;
  out.name = name;
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, frames, i);
    if (lua_type(L, -1) != LUA_TTABLE) raise_script_error(L, "UI.animate: keyframes[%d] must be a table", i);
    lua_pushtablecontents(L, -1);
    const int entry = lua_gettop(L);
    double offset = -1;
    std::vector<CssDeclaration> pairs;
    lua_pushnil(L);
    while (lua_next(L, entry) != 0) {
      // Only string keys count; a number key is not turned into text.
      if (lua_type(L, -2) == LUA_TSTRING) {
        size_t n = 0;
        const char* key = lua_tolstring(L, -2, &n);
        const std::string_view k(key, n);
        if (k == "offset") {
          if (lua_type(L, -1) == LUA_TNUMBER) offset = lua_tonumber(L, -1);
        } else {
          pairs.push_back(CssDeclaration{std::string(k), value_text(L, -1)});
        }
      }
      // Drops the value and keeps the key, which lua_next needs to find the next pair.
      lua_pop(L, 1);
    }
    // Two values go: the entry's contents table and the entry itself.
    lua_pop(L, 2);
    // Script offsets run from 0 to 1 and are stored as percentages: 0.25 becomes 25 and 1.5 is
    // capped at 100. Without offsets, the second of three entries gets (2 - 1) * 100 / 2 = 50.
    CssKeyframe frame;
    // Negative and NaN offsets count as none: the evenly spaced position.
    frame.offset = offset >= 0 ? static_cast<float>(std::min(offset, 1.0) * 100.0)
                               : static_cast<float>((i - 1) * 100.0 / (count - 1));
    // One var() is enough to keep the whole frame as unparsed declarations, since its value is not
    // known yet.
    const bool uses_var =
        std::any_of(pairs.begin(), pairs.end(), [](const CssDeclaration& d) { return contains_css_var(d.value); });
    if (uses_var) {
      // Resolved against the node's custom properties when it starts.
      frame.declarations = std::move(pairs);
    } else {
      std::string text;
      for (const CssDeclaration& d : pairs) text += d.name + ": " + d.value + "; ";
      frame.style = parse_css_declarations(text);
    }
    out.frames.push_back(std::move(frame));
  }
  lua_pop(L, 1);
  // The list samples frames in offset order; equal offsets keep table order.
  std::stable_sort(out.frames.begin(), out.frames.end(),
                   [](const CssKeyframe& a, const CssKeyframe& b) { return a.offset < b.offset; });
  return out;
}

void push_ui_animation_handle(lua_State* L, SceneTree* tree, uint64_t handle) {
  // The userdata memory is raw, so the struct's default initialisers do not run and both fields
  // must be assigned.
  auto* h = static_cast<UiAnimationHandleData*>(
      lua_newuserdatataggedwithmetatable(L, sizeof(UiAnimationHandleData), kTagAnimationHandle));
  h->tree = tree;
  h->handle = handle;
}

void register_ui_animate(lua_State* L, BindTable& table) {
  // Must come before the first push_ui_animation_handle, which picks up the metatable by its tag.
  register_animation_handle_metatable(L);
  table.add_function("animate", ui_animate, 0, kAnimateSignature);
}

}  // namespace game
