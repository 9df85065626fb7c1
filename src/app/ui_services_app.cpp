/*
 * Connects the UI code to the running application through two adapters: one forwards text input
 * and coordinate mapping to the window host, the other runs UI event handlers in the installed
 * script VM. install_ui_services hands both to the scene loader. Both script paths take the same
 * course: find the function, build an event table on the Lua stack, make a protected call, and put
 * the stack back to its height at entry. The VM is looked up again for each request and never
 * kept, so a call without one reports NotFunction.
 */
#include "app/ui_services_app.h"

#include "app/window/window_host.h"
#include "app/window/window_host_canvas.h"
#include "app/window/window_host_services.h"
#include "loader/scene_loader.h"
#include "luau/runtime/luau_state.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_class.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"
#include "ui/ui_node.h"
#include "ui/ui_services.h"

namespace game {

namespace {

// Keeps only the host pointer and asks for the window at each call, so it can be installed before
// the host has created its window.
class AppUiWindowServices final : public UiWindowServices {
 public:
  WindowHost* host = nullptr;
  // Without a host (or before its window exists) text input stays off.
  void stop_text_input() override { game::stop_text_input(window()); }
  void start_text_input(const TextInputAttributes&) override { game::start_text_input(window()); }
  bool prefers_reduced_motion() const override { return game::prefers_reduced_motion(); }
  // `point` is written only on success; a false return leaves the caller's value as it was.
  bool window_to_canvas(int32_t layer, Vec2& point) override {
    CanvasMapping m;
    if (!host || !host->canvas_layer_mapping(layer, m)) return false;
    point = window_to_canvas_point(point, m);
    return true;
  }
  bool canvas_to_window(int32_t layer, Vec2& point) override {
    CanvasMapping m;
    if (!host || !host->canvas_layer_mapping(layer, m)) return false;
    point = canvas_to_window_point(point, m);
    return true;
  }
  void set_text_input_area(const Rect2& rect) override { game::set_text_input_area(window(), rect); }

 private:
  SDL_Window* window() const { return host ? host->window() : nullptr; }
};

// Expects the table on top of the stack. After the push it sits at -2, and lua_setfield pops the
// value, so the table is on top again for the next field.
void set_string_field(lua_State* L, const char* key, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

// The handler's event table, its fields in the documented order.
void push_event_table(lua_State* L, const UiHandlerEvent& ev) {
  // The 6 is a preallocation hint, not a limit: an input event whose node has both a tag and an id
  // ends with seven fields, and the table grows.
  lua_createtable(L, 0, 6);
  lua_pushstring(L, ev.type);
  lua_setfield(L, -2, "type");
  if (ev.table == UiHandlerEvent::Table::Input) {
    lua_pushnumber(L, ev.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, ev.y);
    lua_setfield(L, -2, "y");
    lua_pushinteger(L, static_cast<lua_Integer>(ev.button));
    lua_setfield(L, -2, "button");
  } else if (ev.table == UiHandlerEvent::Table::Animation) {
    set_string_field(L, "name", ev.name);
    lua_pushinteger(L, static_cast<lua_Integer>(ev.iteration));
    lua_setfield(L, -2, "iter");
  } else if (ev.table == UiHandlerEvent::Table::Transition) {
    set_string_field(L, "propertyName", ev.name);
    lua_pushnumber(L, ev.elapsed);
    lua_setfield(L, -2, "elapsedTime");
  } else {
    // With None no field is added, so a script reading `value` or `checked` gets nil.
    switch (ev.value_kind) {
      case UiHandlerEvent::Value::Text: set_string_field(L, "value", ev.text_value); break;
      case UiHandlerEvent::Value::Number:
        lua_pushnumber(L, ev.number_value);
        lua_setfield(L, -2, "value");
        break;
      case UiHandlerEvent::Value::Checked:
        lua_pushboolean(L, ev.checked);
        lua_setfield(L, -2, "checked");
        break;
      case UiHandlerEvent::Value::None: break;
    }
  }
  // Without a node the table ends here, still on top of the stack, with no tag, id or target.
  if (!ev.node) return;
  if (const std::string* tag = ev.node->find_attribute("__tag")) set_string_field(L, "tag", *tag);
  if (const std::string* id = ev.node->find_attribute("id")) set_string_field(L, "id", *id);
  push_node_or_nil(L, ev.node);
  lua_setfield(L, -2, "target");
}

// Calls the function below `nargs` values; a raised error's message goes to
// `error` ("(no message)" when the error value is not a string).
UiHandlerCall call_protected(lua_State* L, int nargs, std::string& error) {
  if (luau::lua_pcall(L, nargs, 0, 0) == 0) return UiHandlerCall::Called;
  const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
  // Copied into `error` now, because the text belongs to the Lua value that the caller drops when
  // it resets the stack.
  error = msg ? msg : "(no message)";
  return UiHandlerCall::Raised;
}

// Handler calls run in the installed VM, on the module table the script
// returned when it was loaded.
class AppUiScriptHost final : public UiScriptHost {
 public:
  bool ready() const override {
    ScriptVM* vm = installed_script_vm();
    return vm && vm->state();
  }
  // The result is opaque to the UI side. call_handler casts it back to ScriptClass, so it must be
  // given a pointer obtained here, or null.
  const void* load_handler_script(const std::string& resolved_path) override {
    ScriptVM* vm = installed_script_vm();
    return vm && vm->state() ? vm->get_script(resolved_path) : nullptr;
  }
  UiHandlerCall call_handler(const void* script, const std::string& function, const UiHandlerEvent& event,
                             std::string& error) override {
    ScriptVM* vm = installed_script_vm();
    lua_State* L = vm ? vm->state() : nullptr;
    const auto* cls = static_cast<const ScriptClass*>(script);
    if (!L || !cls || cls->methods_ref == -1) return UiHandlerCall::NotFunction;
    // Taken before the first push, so one lua_settop drops whatever is left: the methods table, a
    // value that is no function, or an error value.
    const int top = lua_gettop(L);
    luau::lua_getref(L, cls->methods_ref);
    lua_pushlstring(L, function.data(), function.size());
    // A raw lookup runs no metamethods, so finding the handler cannot run script code outside the
    // protected call.
    lua_rawget(L, -2);
    if (!lua_isfunction(L, -1)) {
      lua_settop(L, top);
      return UiHandlerCall::NotFunction;
    }
    push_event_table(L, event);
    const UiHandlerCall result = call_protected(L, 1, error);
    lua_settop(L, top);
    return result;
  }
  UiHandlerCall call_component_method(UINode& component, const std::string& method, const UiHandlerEvent& event,
                                      std::string& error) override {
    ScriptVM* vm = installed_script_vm();
    lua_State* L = vm ? vm->state() : nullptr;
    // A component with no script, or with a script of another kind, gives null here and ends as
    // NotFunction.
    auto* instance = dynamic_cast<LuauScriptInstance*>(component.script());
    if (!L || !instance) return UiHandlerCall::NotFunction;
    const int top = lua_gettop(L);
    // Leaves the function and the instance's self, ready for a method call.
    if (!instance->has_function(method.c_str())) {
      lua_settop(L, top);
      return UiHandlerCall::NotFunction;
    }
    push_event_table(L, event);
    // Two arguments, self and then the event, where call_handler passes the event alone.
    const UiHandlerCall result = call_protected(L, 2, error);
    lua_settop(L, top);
    return result;
  }
};

}  // namespace

void install_ui_services(SceneLoader& loader, WindowHost* host) {
  // Process-long: roots keep the pointers for as long as they live.
  static AppUiWindowServices window;
  // Assigned on every call, unlike the static's construction, so installing again moves roots that
  // already hold the pointer to the new host.
  window.host = host;
  static AppUiScriptHost script_host;
  loader.set_ui_services(&script_host, &window);
}

}  // namespace game
