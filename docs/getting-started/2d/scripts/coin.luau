--!strict
--@layer nodes
-- A coin: when the player touches it, it adds one to the score, rings and
-- goes; the third coin takes the game to the next scene.
local Score = require("@domain/score")

local M = {}
M.class = "Coin"

function M.Process(self: Area2D, dt: number)
	for _, body in self:get_overlapping_bodies() do
		if body and body.name == "Player" then
			local points = Score.add(1)
			Audio.play("assets/coin.wav", { bus = "Sfx" })
			local label = Engine.find_ui("score")
			if label then
				label.text = "coins " .. points
			end
			print("first: picked", self.name, points)
			self:queue_free()
			if points == 3 then
				Engine.change_scene("scenes/won.json")
			end
			return
		end
	end
end

return M
