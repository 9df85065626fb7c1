--@layer nodes
-- Shows the menu's texts in the player's language. It asks for them every
-- frame, as a label would (a missing key is reported once, not every frame);
-- the "switch_locale" action (L) toggles between English and French, and the
-- callback hears of each switch on the frame that follows it. The
-- "debug_colliders" action (F2) shows and hides the physics shapes.
local M = {}
M.class = "Greeter"

local function texts()
	return Text.menu.start(), L10n.resolve("menu.items", { count = 1000 }), L10n.resolve("menu.nope")
end

function M.Ready(self)
	self.frames_seen = 0
	self.colliders_shown = false
	self.handle = L10n.on_locale_changed(function(locale)
		print("hello: locale", locale, Text.menu.start())
	end)
end

function M.Process(self, dt)
	self.frames_seen += 1
	local start, items, nope = texts()
	if self.frames_seen == 1 then
		print("hello: texts", start, items, nope)
	end
	if Input.is_action_just_pressed("switch_locale") then
		Engine.set_locale(if Engine.locale() == "fr" then "en" else "fr")
		print("hello: switching to", Engine.locale())
	end
	if Input.is_action_just_pressed("debug_colliders") then
		self.colliders_shown = not self.colliders_shown
		Engine.set_physics_debug_draw(self.colliders_shown)
	end
end

function M.ExitTree(self)
	L10n.off_locale_changed(self.handle)
end

return M
