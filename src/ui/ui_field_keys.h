#pragma once
// The keys a focused text field keeps from the game: a player typing a name
// must not make the hero jump. The UI routing already keeps them from the
// scene; this tells the input actions too.
union SDL_Event;

namespace game {

class Node;

// True for a key press that a focused, visible text field of some UI
// document under `root` types or edits with: keys that produce text (Space
// included), the editing keys (Return, Backspace, Delete, Home, End, Left,
// Right; with Ctrl or GUI also A, C, X, V), and every key but Escape while
// an input method is composing. Escape and the keys the field does not use
// stay the game's.
bool focused_text_field_takes_key(const Node* root, const SDL_Event& event);

}  // namespace game
