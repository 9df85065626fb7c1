--@layer nodes
-- A pickup is an area: when the hero walks into it, it says so, banks a
-- coin in the saved wallet, bursts the sparkle where it was and goes.
local M = {}
M.class = "Pickup"

function M.Process(self, dt)
	for _, body in self:get_overlapping_bodies() do
		if body and body.name == "Hero" then
			print("hello: picked", self.name)
			Save.section.wallet.coins += 1
			local toast = UI.toast("+1 " .. self.name, { position = "top", duration = 1.5 })
			print("hello: toast", toast.name)
			local fx = self:get_node_or_null("../PickupSparkle")
			if fx then
				fx.position = self.position
				fx:burst(16)
				print("hello: sparkle", self.name, fx.alive_count)
			end
			self:queue_free()
			return
		end
	end
end

return M
