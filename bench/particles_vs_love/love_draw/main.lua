-- The LÖVE side of run_draw.sh: the effect of love/main.lua drawn every frame
-- in an 800x600 window (additive, 8x8 white texture), as
-- tavric_particles_draw_vs_love draws it. Times whole frames and the draw call.
--
--   love love_draw/ [particles=10000] [frames=300] [warmup=120]
--   Prints: love particles=N frames=F fps=X draw_ms=D alive_mean=A
function love.run()
  local args = arg and { select(2, unpack(arg)) } or {}
  local n = tonumber(args[1] or 10000)
  local frames = tonumber(args[2] or 300)
  local warmup = tonumber(args[3] or 120)
  local data = love.image.newImageData(8, 8)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  local ps = love.graphics.newParticleSystem(love.graphics.newImage(data), n)
  ps:setEmissionRate(n / 1.5)
  ps:setParticleLifetime(1, 2)
  ps:setSpeed(50, 150)
  ps:setDirection(0)
  ps:setSpread(math.pi / 2)
  ps:setLinearAcceleration(0, 98, 0, 98)
  ps:setColors(1, 0.8, 0.3, 1, 0.3, 0.3, 0.3, 0)
  ps:setSizes(1, 0.5)
  ps:setRotation(0, 2 * math.pi)
  ps:setSpin(math.pi / 2)
  ps:start()
  local dt = 1 / 60
  local function frame()
    love.event.pump()
    for _ in love.event.poll() do end
    ps:update(dt)
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setBlendMode("add")
    local start = love.timer.getTime()
    love.graphics.draw(ps, 400, 300)
    local drawn = love.timer.getTime() - start
    love.graphics.present()
    return drawn
  end
  for _ = 1, warmup do ps:update(dt) end
  for _ = 1, 30 do frame() end
  local draw_seconds, alive = 0, 0
  local start = love.timer.getTime()
  for _ = 1, frames do
    draw_seconds = draw_seconds + frame()
    alive = alive + ps:getCount()
  end
  local seconds = love.timer.getTime() - start
  print(string.format("love particles=%d frames=%d fps=%.1f draw_ms=%.3f alive_mean=%.0f", n, frames,
    frames / seconds, draw_seconds * 1000 / frames, alive / frames))
  io.stdout:flush()
  return function() return 0 end
end
