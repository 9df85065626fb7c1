#pragma once
// Editing a text field's value: UTF-8 boundaries and the caret / anchor
// selection. Offsets are bytes and always land on character starts.
#include <cstdint>
#include <string>

namespace game {

uint64_t next_utf8_boundary(const std::string& text, uint64_t offset);
uint64_t prev_utf8_boundary(const std::string& text, uint64_t offset);
// Tab and line breaks become spaces, other control bytes are dropped, so a
// field always holds one line.
std::string sanitize_input_text(const std::string& text);
// False when the selection was empty.
bool delete_selection(uint64_t& caret, uint64_t& anchor, std::string& value);
// Replaces the selection; false when the sanitised text is empty.
bool insert_text_at_caret(uint64_t& caret, uint64_t& anchor, std::string& value, const std::string& text);

}  // namespace game
