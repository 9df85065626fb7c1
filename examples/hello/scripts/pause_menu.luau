-- Handlers of the HUD's pause button and of the pause screen. Asking
-- whether to quit waits for an answer, which only a node's coroutine can
-- do: the Pause node hears of it through UI.state.
local M = {}

function M.open(_e)
	UI.state.set("pause.open", true)
end

function M.resume(_e)
	UI.pop_screen()
end

function M.quit(_e)
	UI.state.set("pause.ask_quit", true)
end

return M
