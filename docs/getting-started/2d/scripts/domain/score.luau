--!strict
--@layer domain
-- The score the coins add to. A required module's table is frozen, so the
-- count lives in a local of the module, which every requirer shares.
local Score = {}

local points = 0

function Score.add(n: number): number
	points += n
	return points
end

function Score.get(): number
	return points
end

return Score
