// The studio-link step of the tick: link state changes and the handling of
// each incoming message (hello, input, resize, editor messages), and the
// frame surface's copy of each presented frame. Malformed messages are
// answered with an error reply and otherwise ignored.
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "core/json_depth.h"
#include "editor/editor_link_messages.h"
#include "platform/log.h"

namespace game {
namespace {

// A missing member and one of another type both read as "", so callers compare against the strings
// they accept and need no separate type check.
std::string string_member(const nlohmann::json& message, const char* key) {
  const auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing member or a non-integer gives 0: 800.5 and "800" both read as 0, which the resize
// branch then ignores because it wants positive sizes.
int64_t integer_member(const nlohmann::json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                          : static_cast<int64_t>(v);
  }
  return 0;
}

// Limits instead of casting straight away, since a plain narrowing would wrap: 4294967297 would
// turn into 1, while here it becomes 2147483647.
int32_t clamp_int32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

void Application::send_link_error(const std::string& message) {
  studio_link_send(studio_link_, make_error_reply(message));
}

// Keeps the flags that depend on an accepted hello in step. The surface must already be open or
// closed when this runs, because the readback request is derived from it.
void Application::set_link_open(bool open) {
  studio_link_.connected = open;
  // process_studio_link compares this serial with the live one; a difference means another client
  // has connected since.
  studio_link_.hello_serial = studio_link_.client_serial.load();
  window_host_.renderer().request_frame_readback(open && studio_link_.surface.is_open());
  if (editor_mode) editor_session_.studio_connected = open;
}

void Application::process_studio_link() {
  // The worker thread changes both atomics at any moment, so the closed state is read once and the
  // same value serves both checks below.
  const bool closed = studio_link_.link_state.load() < 0;
  // A studio that left and another that came between two frames: the new
  // one has not said hello.
  const bool replaced = studio_link_.client_serial.load() != studio_link_.hello_serial;
  if (studio_link_.connected && (closed || replaced)) {
    close_iosurface_link(studio_link_);
    set_link_open(false);
  }
  // had_client turns true with the first line received, so a hidden editor that is still waiting
  // for its studio does not stop. The logged flag makes this run once, although the link stays
  // closed on later ticks.
  if (editor_mode && editor_hidden && studio_link_.had_client.load() && closed && !studio_link_exit_logged_) {
    studio_link_exit_logged_ = true;
    platform::log_info("editor mode: the Studio link closed \xE2\x80\x94 exiting (hidden editor engine)");
    window_host_.stop();
  }
  // Polling takes the whole queue before the first handler runs, so the worker can go on queueing
  // meanwhile; those messages wait for the next tick.
  for (const nlohmann::json& message : studio_link_poll_messages(studio_link_)) handle_studio_link_message(message);
}

void Application::handle_studio_link_message(const std::string& text) {
  nlohmann::json message = parse_project_json<nlohmann::json>(text, false);
  // Text that is not a JSON object is replaced by an empty one, so its type reads as "" and
  // neither hello, input nor resize takes it.
  if (!message.is_object()) message = nlohmann::json::object();
  handle_studio_link_message(message);
}

void Application::handle_studio_link_message(const nlohmann::json& message) {
  if (message.is_string()) {
    send_link_error(message.get<std::string>());  // a line the transport refused
    return;
  }
  const std::string type = string_member(message, "type");
  if (type == "hello") {
    const std::string mode = string_member(message, "mode");
    if (mode != "iosurface") {
      send_link_error("unsupported mode: \"" + mode +
                      "\" (only \"iosurface\" is implemented; \"pixels\" is Tier 1, not yet built)");
      return;
    }
    // A repeated hello starts over: the old surface goes first, then one is opened under the name
    // this message gives.
    close_iosurface_link(studio_link_);
    std::string error;
    if (open_iosurface_link(studio_link_, string_member(message, "service"), error)) {
      set_link_open(true);
    } else {
      // The old surface is already closed here, so copying frames back would be work with no
      // reader.
      window_host_.renderer().request_frame_readback(false);
      send_link_error(error);
    }
    return;
  }
  if (type == "input") {
    if (studio_link_.connected) handle_link_input(message);
    return;
  }
  if (type == "resize") {
    if (!studio_link_.connected) return;
    const int32_t w = clamp_int32(integer_member(message, "w"));
    const int32_t h = clamp_int32(integer_member(message, "h"));
    // Both sizes must be positive; a message with w 1280 and no h gives h 0 and changes nothing.
    if (w > 0 && h > 0) window_host_.request_window_size(w, h);
    return;
  }
  std::vector<nlohmann::json> replies;
  // Types not handled above go to the editor handler. Its replies are sent before a possible
  // unknown-type error.
  const bool handled = handle_editor_message(message, editor_context_, replies);
  for (const nlohmann::json& reply : replies) studio_link_send(studio_link_, reply);
  if (!handled) {
    send_link_error("unknown message type \"" + type + "\" (hello, input, resize, editor_*; docs/studio-link.md)");
  }
}

void Application::handle_link_input(const nlohmann::json& message) {
  const std::string kind = string_member(message, "kind");
  float x = 0.0f, y = 0.0f;
  // Only pointer events need a position. Key events go on with x and y at 0, so they are not
  // refused for lacking them.
  if (kind == "mouse_move" || kind == "mouse_down" || kind == "mouse_up" || kind == "wheel") {
    const std::optional<float> mx = read_number_field(message, "x");
    const std::optional<float> my = read_number_field(message, "y");
    if (!mx || !my) {
      send_link_error("input: " + kind + " requires finite numeric x/y; dropped: " + link_message_text(message));
      return;
    }
    x = *mx;
    y = *my;
  }
  // In editor mode the editor handler takes the input whatever its kind, and the injection hooks
  // below are not used.
  if (editor_mode) {
    std::vector<nlohmann::json> replies;
    handle_studio_input(message, x, y, editor_context_, replies);
    for (const nlohmann::json& reply : replies) studio_link_send(studio_link_, reply);
    return;
  }
  // Before start-up filled the hooks nothing is injected.
  if (!inject_mouse_motion_ || !inject_mouse_button_ || !inject_mouse_wheel_ || !inject_key_) return;
  // Optional amounts such as dx or wheel_y count as 0 when missing or not usable numbers; only x
  // and y are required.
  auto number = [&](const char* key) { return read_number_field(message, key).value_or(0.0f); };
  const std::optional<float> button_field = read_number_field(message, "button");
  // Without a usable button field the event counts as button 1.
  const uint8_t button =
      button_field ? static_cast<uint8_t>(static_cast<int64_t>(*button_field) & 0xff) : static_cast<uint8_t>(1);
  if (kind == "mouse_move") {
    inject_mouse_motion_(x, y, number("dx"), number("dy"));
  } else if (kind == "mouse_down") {
    // The position goes out first with a zero delta, so the press follows a motion event at the
    // same point and adds no relative movement.
    inject_mouse_motion_(x, y, 0.0f, 0.0f);
    inject_mouse_button_(x, y, true, button);
  } else if (kind == "mouse_up") {
    inject_mouse_button_(x, y, false, button);
  } else if (kind == "wheel") {
    inject_mouse_motion_(x, y, 0.0f, 0.0f);
    inject_mouse_wheel_(x, y, number("wheel_x"), number("wheel_y"));
  } else if (kind == "key_down" || kind == "key_up") {
    const std::string key = string_member(message, "key");
    if (!inject_key_(key, kind == "key_down")) send_link_error("input: unknown key \"" + key + "\"");
  } else {
    send_link_error("input: unknown kind \"" + kind + "\"");
  }
}

void Application::publish_studio_frame() {
  if (!studio_link_.connected || !studio_link_.surface.is_open()) return;
  SDLGpuRenderer& renderer = window_host_.renderer();
  uint32_t width = 0, height = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Invalid;
  // studio_frame_pixels_ is a member, so its storage can be reused from frame to frame. When no
  // frame could be read back, the surface keeps the previous one.
  if (!renderer.read_back_last_frame(studio_frame_pixels_, width, height, format)) return;
  // Any format other than these two is passed on as already being in B, G, R, A order and copied
  // unchanged.
  const bool rgba = format == gpu::TextureFormat::R8G8B8A8_UNORM || format == gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
  std::string error;
  // write_frame stands first in the condition, so writing is still tried on each frame after the
  // warning was logged; only the log line is limited to once.
  if (!studio_link_.surface.write_frame(studio_frame_pixels_.data(), width, height, rgba, error) &&
      !studio_frame_error_logged_) {
    studio_frame_error_logged_ = true;
    platform::log_warning("studio-link iosurface: %s", error.c_str());
  }
}

}  // namespace game
