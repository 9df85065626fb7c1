--!strict
--@layer domain
-- The hero's jump numbers, apart from the node that uses them: how fast it
-- leaves the ground and how fast the ground pulls it back.
local SPEED = -220 -- pixels per second, upward
local GRAVITY = 600 -- pixels per second squared

-- The vertical speed after falling for dt seconds from vy.
local function fall(vy: number, dt: number): number
	return vy + GRAVITY * dt
end

return { SPEED = SPEED, GRAVITY = GRAVITY, fall = fall }
