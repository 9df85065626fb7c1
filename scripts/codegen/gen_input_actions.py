#!/usr/bin/env python3
"""The project's input actions as Luau types:
generated/luau/input_types.d.luau declares `type InputAction` over the
action names of project.json, the fixed unions of the Input module's other
names (MouseMode, GamepadButton, GamepadAxis) and the `Input` table itself.

INPUT_MEMBERS must equal what the engine's binding registry records for
"Input": a test of the engine compares them."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_input_actions.py"

MOUSE_MODES = ["visible", "hidden", "captured"]
GAMEPAD_BUTTONS = [
    "south", "east", "west", "north", "back", "guide", "start", "left_stick", "right_stick",
    "left_shoulder", "right_shoulder", "dpad_up", "dpad_down", "dpad_left", "dpad_right", "misc1",
    "right_paddle1", "left_paddle1", "right_paddle2", "left_paddle2", "touchpad", "misc2", "misc3",
    "misc4", "misc5", "misc6",
]
GAMEPAD_AXES = ["left_x", "left_y", "right_x", "right_y", "left_trigger", "right_trigger"]

# name, Luau type: the members of the Input table in registration order.
INPUT_MEMBERS = [
    ("is_action_pressed", "(action: InputAction) -> boolean"),
    ("is_action_just_pressed", "(action: InputAction) -> boolean"),
    ("is_action_just_released", "(action: InputAction) -> boolean"),
    ("get_action_strength", "(action: InputAction) -> number"),
    ("get_axis", "(negative_action: InputAction, positive_action: InputAction) -> number"),
    ("get_vector", "(negative_x: InputAction, positive_x: InputAction, negative_y: InputAction, "
                   "positive_y: InputAction, deadzone: number?) -> { x: number, y: number }"),
    ("get_mouse_delta", "() -> { x: number, y: number }"),
    ("set_mouse_mode", "(mode: MouseMode) -> boolean"),
    ("get_mouse_mode", "() -> MouseMode"),
    ("get_connected_gamepads", "() -> { number }"),
    ("get_gamepad_name", "(player: number) -> string?"),
    ("is_gamepad_button_pressed", "(player: number, button: GamepadButton) -> boolean"),
    ("get_gamepad_axis", "(player: number, axis: GamepadAxis) -> number"),
    ("start_gamepad_vibration", "(player: number, weak: number, strong: number, duration: number) -> boolean"),
    ("stop_gamepad_vibration", "(player: number) -> ()"),
    ("signals", "{ mouse_mode_changed: EngineSignal }"),
]

def action_names(project, path):
    section = project.get("input", {})
    if not isinstance(section, dict):
        raise cg.CodegenError(f"{path}: input must be an object")
    actions = section.get("actions", {})
    if not isinstance(actions, dict):
        raise cg.CodegenError(f"{path}: input.actions must be an object")
    # The engine stores the actions in byte order of their names and refuses
    # a name that is no identifier; such a name never becomes a type member.
    names = [n for n in actions if cg.is_identifier(n)]
    return sorted(names, key=lambda n: n.encode("utf-8"))


def declared_name(line):
    """The name a `declare class`, `type` or `export type` line declares, or None."""
    words = line.split()
    if words[:1] == ["export"]:
        words = words[1:]
        if words[:1] != ["type"]:
            return None
    if words[:1] == ["type"] and len(words) > 1:
        word = words[1]
    elif words[:2] == ["declare", "class"] and len(words) > 2:
        word = words[2]
    else:
        return None
    end = 0
    while end < len(word) and (word[end].isalnum() or word[end] == "_"):
        end += 1
    return word[:end] or None


def engine_declares(root, name):
    """Whether the engine definitions loaded before this file declare `name`."""
    for defs in (cg.join(root, "generated", "luau", "engine_defs.d.luau"),
                 cg.join(cg.ENGINE_ROOT, "schemas", "luau", "engine_defs.d.luau")):
        if os.path.isfile(defs):
            try:
                return any(declared_name(line) == name for line in cg.read_text(defs).splitlines())
            except OSError:
                return False
    return False


def main():
    args = cg.parse_args(__doc__)
    root = args.project
    names = action_names(cg.read_project(root), cg.join(root, "project.json"))
    text = cg.header(SCRIPT, ["The input actions of project.json and the Input table that takes them."])
    text += f"type InputAction = {cg.string_union(names)}\n"
    text += f"type MouseMode = {cg.string_union(MOUSE_MODES)}\n"
    text += f"type GamepadButton = {cg.string_union(GAMEPAD_BUTTONS)}\n"
    text += f"type GamepadAxis = {cg.string_union(GAMEPAD_AXES)}\n"
    if not engine_declares(root, "EngineSignal"):
        # The signal objects' shape is not declared yet: any keeps every use valid.
        text += "type EngineSignal = any\n"
    text += "\ndeclare Input: {\n"
    for name, luau_type in INPUT_MEMBERS:
        text += f"\t{name}: {luau_type},\n"
    text += "}\n"
    cg.write_if_changed(cg.join(root, "generated", "luau", "input_types.d.luau"), text)


if __name__ == "__main__":
    cg.run(main)
