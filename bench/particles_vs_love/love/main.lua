-- The LÖVE side of run.sh: one ParticleSystem with the effect of
-- tavric_particles_main.cpp, timing only its update(1/60) calls.
--
--   love love/ [particles=10000] [frames=600] [warmup=120]
--   Prints: love particles=N frames=F ms=T alive_mean=A particles_per_ms=X
function love.run()
  local args = arg and { select(2, unpack(arg)) } or {}
  local n = tonumber(args[1] or 10000)
  local frames = tonumber(args[2] or 600)
  local warmup = tonumber(args[3] or 120)
  local data = love.image.newImageData(8, 8)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  local ps = love.graphics.newParticleSystem(love.graphics.newImage(data), n)
  ps:setEmissionRate(n / 1.5)
  ps:setParticleLifetime(1, 2)
  ps:setSpeed(50, 150)
  ps:setDirection(0)
  ps:setSpread(math.pi / 2) -- 45 degrees either side, as the cone
  ps:setLinearAcceleration(0, 98, 0, 98)
  ps:setColors(1, 0.8, 0.3, 1, 1, 0.4, 0.1, 0.8, 0.3, 0.3, 0.3, 0)
  ps:setSizes(1, 0.5)
  ps:setRotation(0, 2 * math.pi)
  ps:setSpin(math.pi / 2)
  ps:start()
  local dt = 1 / 60
  for _ = 1, warmup do ps:update(dt) end
  local seconds, alive = 0, 0
  for _ = 1, frames do
    local start = love.timer.getTime()
    ps:update(dt)
    seconds = seconds + (love.timer.getTime() - start)
    alive = alive + ps:getCount()
  end
  local ms = seconds * 1000
  print(string.format("love particles=%d frames=%d ms=%.3f alive_mean=%.0f particles_per_ms=%.1f", n, frames, ms,
    alive / frames, alive / ms))
  io.stdout:flush()
  return function() return 0 end
end
