-- The HUD's name field: what the player types is the hero's name in
-- UI.state ("hero.name"); Return keeps it and says so.
local M = {}

function M.changed(e)
	UI.state.set("hero.name", e.value)
end

function M.submitted(e)
	print("hello: name", e.value)
end

return M
