// Text fields: keys, committed text and IME compositions edit the focused
// input's value; the clipboard; the IME candidate area that follows the caret.
#include "ui/input/ui_text_input.h"

#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_stdinc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// UTF-8 bytes of the form 10xxxxxx, which do not start a character.
bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The byte offset reached by stepping `count` characters from the start.
uint64_t offset_of_characters(const std::string& text, int64_t count) {
  uint64_t p = 0;
  for (int64_t i = 0; i < count && p < text.size(); ++i) p = next_utf8_boundary(text, p);
  return p;
}

bool sdl_read_clipboard(std::string& out) {
  char* text = SDL_GetClipboardText();
  if (!text) return false;
  // SDL hands over an allocated string, which is copied and then returned through SDL_free.
  out = text;
  SDL_free(text);
  return true;
}

// A document without window services still reaches the system clipboard.
bool clipboard_read(UiWindowServices* window, std::string& out) {
  return window ? window->read_clipboard(out) : sdl_read_clipboard(out);
}

void clipboard_write(UiWindowServices* window, const std::string& text) {
  if (window)
    window->write_clipboard(text);
  else
    SDL_SetClipboardText(text.c_str());
}

void clear_composition(UIInput& in) {
  in.composition.clear();
  in.composition_start = 0;
  in.composition_length = 0;
}

}  // namespace

bool UiWindowServices::read_clipboard(std::string& out) { return sdl_read_clipboard(out); }

void UiWindowServices::write_clipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// Steps over one byte and then any continuation bytes: in "a" followed by a two-byte letter,
// offset 1 leads to 3. At or past the end the result is the text's size.
uint64_t next_utf8_boundary(const std::string& text, uint64_t p) {
  const uint64_t n = text.size();
  p = std::min(p, n);
  if (p < n) ++p;
  while (p < n && continuation(static_cast<unsigned char>(text[p]))) ++p;
  return p;
}

uint64_t prev_utf8_boundary(const std::string& text, uint64_t p) {
  p = std::min<uint64_t>(p, text.size());
  if (p > 0) --p;
  while (p > 0 && continuation(static_cast<unsigned char>(text[p]))) --p;
  return p;
}

std::string sanitize_input_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Tabs and line breaks become one space per byte, so "\r\n" gives two, and other control bytes
    // below 0x20 vanish. The unsigned cast keeps UTF-8 bytes from 0x80 up, which would be
    // negative, and so dropped, where char is signed.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r')
      out.push_back(' ');
    else if (c >= 0x20)
      out.push_back(ch);
  }
  return out;
}

// Caret and anchor are byte offsets and may stand in either order. In "hello" with caret 1 and
// anchor 4, "ho" remains and both end at 1. False means that nothing was selected and the value is
// unchanged.
bool delete_selection(uint64_t& caret, uint64_t& anchor, std::string& value) {
  caret = std::min<uint64_t>(caret, value.size());
  anchor = std::min<uint64_t>(anchor, value.size());
  if (caret == anchor) return false;
  const uint64_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
  value.erase(lo, hi - lo);
  caret = anchor = lo;
  return true;
}

bool insert_text_at_caret(uint64_t& caret, uint64_t& anchor, std::string& value, const std::string& text) {
  const std::string clean = sanitize_input_text(text);
  // Checked before the selection is deleted, so pasting nothing but dropped control bytes leaves
  // the selected text in place.
  if (clean.empty()) return false;
  delete_selection(caret, anchor, value);
  caret = std::min<uint64_t>(caret, value.size());
  value.insert(caret, clean);
  caret = anchor = caret + clean.size();
  return true;
}

void UIInput::set_composition(const std::string& text, int64_t start, int64_t length) {
  composition = sanitize_input_text(text);
  if (composition.empty()) {
    composition_start = composition_length = 0;
  } else if (start < 0) {
    composition_start = composition.size();
    composition_length = 0;
  } else {
    // The arguments count characters while the fields hold bytes. For two characters of three
    // bytes each, start 1 and length 1 become 3 and 3.
    composition_start = offset_of_characters(composition, start);
    composition_length = length > 0 ? offset_of_characters(composition, start + length) - composition_start : 0;
  }
}

void UIRoot::edit_input_key(UIInput& in, const SDL_Event& event) {
  const SDL_Keycode key = event.key.keysym.sym;
  const uint16_t mod = event.key.keysym.mod;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool command = (mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  const uint64_t length = in.value.size();
  // Offsets past the end are pulled back before any branch uses them, since substr and erase throw
  // on a start beyond the size.
  in.caret = std::min(in.caret, length);
  in.anchor = std::min(in.anchor, length);
  // The change handler can remove the field, so each branch returns after this call without
  // touching `in` again; a new branch has to do the same.
  auto changed = [&] {
    in.set_value(true);
    dispatch_change(&in, "change");
  };
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    dispatch_change(&in, "submit");
    return;
  }
  if (command) {
    if (key == SDLK_a) {
      in.anchor = 0;
      in.caret = length;
      return;
    }
    if (key == SDLK_c || key == SDLK_x) {
      // With nothing selected the clipboard keeps what it had.
      if (in.caret == in.anchor) return;
      const uint64_t lo = std::min(in.caret, in.anchor), hi = std::max(in.caret, in.anchor);
      clipboard_write(loader_context.window, in.value.substr(lo, hi - lo));
      if (key == SDLK_x && delete_selection(in.caret, in.anchor, in.value)) changed();
      return;
    }
    if (key == SDLK_v) {
      std::string text;
      if (!clipboard_read(loader_context.window, text)) return;
      if (insert_text_at_caret(in.caret, in.anchor, in.value, text)) changed();
      return;
    }
  }
  if (key == SDLK_BACKSPACE || key == SDLK_DELETE) {
    if (delete_selection(in.caret, in.anchor, in.value)) {
      changed();
      return;
    }
    if (key == SDLK_BACKSPACE && in.caret > 0) {
      const uint64_t start = prev_utf8_boundary(in.value, in.caret);
      in.value.erase(start, in.caret - start);
      in.caret = in.anchor = start;
      changed();
    } else if (key == SDLK_DELETE && in.caret < length) {
      const uint64_t end = next_utf8_boundary(in.value, in.caret);
      in.value.erase(in.caret, end - in.caret);
      in.anchor = in.caret;
      changed();
    }
    return;
  }
  if (key == SDLK_HOME || (key == SDLK_LEFT && command)) {
    in.caret = 0;
  } else if (key == SDLK_END || (key == SDLK_RIGHT && command)) {
    in.caret = length;
  } else if (key == SDLK_LEFT) {
    // Without Shift a selection collapses to its edge instead of moving by a character: caret 5
    // and anchor 2 both end at 2 with Left and at 5 with Right.
    in.caret = !shift && in.caret != in.anchor ? std::min(in.caret, in.anchor) : prev_utf8_boundary(in.value, in.caret);
  } else if (key == SDLK_RIGHT) {
    in.caret = !shift && in.caret != in.anchor ? std::max(in.caret, in.anchor) : next_utf8_boundary(in.value, in.caret);
  } else {
    // Keys that move nothing return before the anchor is reset. A letter's key press comes before
    // its text event, and the selection must survive until that text replaces it.
    return;
  }
  in.caret = std::min(in.caret, length);
  if (!shift) in.anchor = in.caret;
}

void UIRoot::edit_input_text(UIInput& in, const SDL_Event& event) {
  if (event.type == SDL_TEXTINPUT) {
    clear_composition(in);
    if (insert_text_at_caret(in.caret, in.anchor, in.value, std::string(event.text.text))) {
      in.set_value(true);
      dispatch_change(&in, "change");
    }
    return;
  }
  // SDL_TEXTEDITING, or its long form whose text the window host frees.
  std::string text;
  int64_t start = 0, length = 0;
  if (event.type == SDL_TEXTEDITING_EXT) {
    if (event.editExt.text) text = event.editExt.text;
    start = event.editExt.start;
    length = event.editExt.length;
  } else {
    // The text sits in a fixed array, and strnlen keeps the read inside it even without a
    // terminator.
    text = std::string(event.edit.text, strnlen(event.edit.text, sizeof(event.edit.text)));
    start = event.edit.start;
    length = event.edit.length;
  }
  // Empty text ends the composition and leaves the value as it is.
  if (text.empty()) {
    clear_composition(in);
    return;
  }
  // The selection is removed only when a composition begins. Later updates find the composition
  // filled and leave the value alone.
  if (in.composition.empty() && delete_selection(in.caret, in.anchor, in.value)) {
    in.set_value(true);
    const std::shared_ptr<bool> life = alive;
    dispatch_change(&in, "change");
    // The change handler may have removed the field or the whole document.
    if (!*life || departed_during_input(&in)) return;
  }
  in.set_composition(text, start, length);
}

void UIRoot::update_text_input_area(bool force) {
  UiWindowServices* window = loader_context.window;
  auto* in = dynamic_cast<UIInput*>(focused);
  if (!window || !loader_context.renderer || !in || !in->caret_rect_valid) return;
  const std::array<float, 4>& r = in->caret_rect;
  Vec2 a{r[0], r[1]}, b{r[0] + r[2], r[1] + r[3]};
  // Both corners are converted, so a stretched canvas scales the size of the area as well as its
  // position.
  if (!window->canvas_to_window(canvas_layer, a) || !window->canvas_to_window(canvas_layer, b)) return;
  const auto floor_i = [](float v) { return static_cast<int32_t>(std::floor(v)); };
  // Rounds up and never below 1, so a thin caret still gives an area: 0.4 becomes 1 and 1.2
  // becomes 2.
  const auto extent = [](float v) { return std::max<int32_t>(1, static_cast<int32_t>(std::ceil(v))); };
  const std::array<int32_t, 4> area{floor_i(a.x), floor_i(a.y), extent(b.x - a.x), extent(b.y - a.y)};
  // An unchanged area is not sent again, except when forced, as set_focus does right after it
  // starts text input for a field.
  if (!force && text_input_area_set && area == text_input_area) return;
  text_input_area = area;
  text_input_area_set = true;
  window->set_text_input_area(Rect2{static_cast<float>(area[0]), static_cast<float>(area[1]),
                                    static_cast<float>(area[2]), static_cast<float>(area[3])});
}

}  // namespace game
