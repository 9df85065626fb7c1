--@layer nodes
-- The pause screen: the "pause" action (P) or the HUD's pause button opens
-- it above the scene, which then takes no input; Escape or Resume closes
-- it. Its Quit asks again in a modal confirm and ends the game on "Quit".
local M = {}
M.class = "Pause"

function M.Ready(self)
	UI.state.watch("pause.open", function(_, open)
		if open then
			UI.state.set("pause.open", false)
			self:open()
		end
	end)
	UI.state.watch("pause.ask_quit", function(_, ask)
		if ask then
			UI.state.set("pause.ask_quit", false)
			self:StartCoroutine(function()
				local quit = self.world.ui:OpenConfirm()
				print("hello: quit confirmed", quit)
				if quit then
					Engine.quit()
				end
			end)
		end
	end)
end

function M.open(self)
	if UI.current_screen() == nil then
		UI.push_screen("ui/pause.html")
		print("hello: paused")
	end
end

function M.Process(self, dt)
	if Input.is_action_just_pressed("pause") then
		self:open()
	end
end

return M
